"""The maintenance calls take bytes (or anything bytes-like) in and give bytes out, and send what the
C functions send."""

import numpy
import pytest

from tarvex import sim

from conftest import traffic

# (name, call, the camera traffic)
CALLS = [
    ("device memory from a bytearray", lambda cam: cam.write_memory(16, bytearray(b"\x01\x02\x03")),
     ["to BA v=3 i=16 [01 02 03]"]),
    ("sensor registers from a list", lambda cam: cam.write_registers(0x09, [500]), ["to B0 v=3 i=0 [09 01 F4]"]),
    ("the bulk pipe from a numpy array", lambda cam: cam.bulk_write(numpy.arange(5, dtype=numpy.uint8)),
     ["code 329 (1) n=5"]),
    ("an EEPROM image from bytes", lambda cam: cam.load_eeprom(bytes(range(4))),
     ["to A2 v=0 i=48879 [00 01 02 03]"]),
    ("firmware in 64-byte chunks", lambda cam: cam.download_firmware(bytes(70)),
     ["to A0 v=0 i=0 [" + " ".join(["00"] * 64) + "]", "to A0 v=64 i=0 [00 00 00 00 00 00]"]),
]


@pytest.mark.parametrize("call, lines", [c[1:] for c in CALLS], ids=[c[0] for c in CALLS])
def test_writes_send_the_bytes_given(opened, call, lines):
    camera, sim_camera = opened
    call(camera)
    assert traffic(sim_camera) == lines


def test_reads_return_what_the_camera_holds(opened):
    camera, sim_camera = opened
    sim_camera.write_memory(sim.Memory.DEVICE, 16, b"\x07\x08\x09")
    assert camera.read_memory(16, 3) == b"\x07\x08\x09"
    camera.bulk_write(b"abc")
    assert camera.bulk_read(3) == b"abc"
    registers = camera.read_registers(0x09, 2)
    assert registers.dtype == numpy.uint16 and list(registers) == [1049, 0]  # the exposure at open
    assert camera.slot_info() == sim_camera.read_memory(sim.Memory.SLOT, 0, 12)
    assert traffic(sim_camera) == ["from BB v=3 i=16 n=3", "code 329 (1) n=3", "code 326 (1) n=3",
                                   "to B0 v=1 i=0 [09]", "from B1 v=4 i=0 n=4", "code 448 n=12"]
