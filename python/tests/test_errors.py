"""Failed calls become exceptions derived from TarvexError, with the C result, its name and the
traffic the C function makes for it (nothing at all for a refused argument)."""

import pytest

import tarvex
from tarvex import sim

from conftest import traffic

# (name, call, exception class, code, name of the C constant, traffic: None, or "nothing")
CASES = [
    ("a window too small", lambda cam: cam.set_window(0, 0, 2, 2),
     tarvex.OutOfRangeError, -13, "ERR_OUT_OF_RANGE", "nothing"),
    ("a resolution mode above 3", lambda cam: cam.set_resolution(4),
     tarvex.OutOfRangeError, -13, "ERR_OUT_OF_RANGE", "nothing"),
    ("a gain channel that is none", lambda cam: cam.set_gain(5, 10),
     tarvex.BadSelectorError, -12, "ERR_BAD_SELECTOR", "nothing"),
    ("device memory beyond 1024", lambda cam: cam.write_memory(1020, b"12345678"),
     tarvex.OutOfRangeError, -13, "ERR_OUT_OF_RANGE", "nothing"),
    ("a device-info record that is none", lambda cam: cam.device_info(99),
     tarvex.BadSelectorError, -12, "ERR_BAD_SELECTOR", "nothing"),
]


@pytest.mark.parametrize("call, cls, code, name, sent", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_refused_arguments_raise_and_send_nothing(opened, call, cls, code, name, sent):
    camera, sim_camera = opened
    with pytest.raises(cls) as raised:
        call(camera)
    error = raised.value
    assert isinstance(error, tarvex.TarvexError) and isinstance(error, ValueError)
    assert (error.code, error.name) == (code, name)
    assert name in str(error)
    assert traffic(sim_camera, polls=True) == []


def test_a_request_the_camera_fails_raises_request_failed(opened):
    camera, sim_camera = opened
    sim_camera.add_fault(sim.Fault.FAIL, code=9, request=0xD3)  # the port's action request
    with pytest.raises(tarvex.RequestFailedError) as raised:
        camera.fire_port_action()
    assert (raised.value.code, raised.value.name, raised.value.function) == (
        -7, "ERR_REQUEST_FAILED", "TarvexPeriDeviceControl")
    assert traffic(sim_camera) == ["to D3 v=0 i=0 [00] !31"]


def test_a_busy_camera_times_out_on_the_virtual_clock(opened):
    camera, sim_camera = opened
    sim_camera.set(sim.Property.BUSY_READS_BIT0, -1)  # the busy bit never clears
    before = sim.clock_ms()
    with pytest.raises(tarvex.BusyTimeoutError) as raised:
        camera.set_exposure(500)
    assert raised.value.name == "ERR_BUSY_TIMEOUT"
    assert sim.clock_ms() - before >= 1000
    assert traffic(sim_camera)[0] == "to B0 v=3 i=0 [09 01 F4]"


def test_cameras_that_are_not_there_or_lack_the_port(camera_ua):
    with pytest.raises(tarvex.NoDeviceError) as raised:
        tarvex.Camera(2)
    assert (raised.value.code, raised.value.name) == (-1, "ERR_NO_DEVICE")

    sim.attach("S4")
    with tarvex.Camera(2) as variant1:
        with pytest.raises(tarvex.NotSupportedError):
            variant1.port_inputs()


def test_a_closed_camera_refuses_calls_and_closes_once(opened):
    camera, sim_camera = opened
    camera.close()
    camera.close()
    with pytest.raises(ValueError):
        camera.set_exposure(100)
    assert traffic(sim_camera) == ["close"]
