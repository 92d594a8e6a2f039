"""Simulated cameras: attach and unplug them, inspect and fault them, read their call log, run the
virtual clock. They play the camera's driver, controller firmware and sensor, so that programs and
tests work without hardware (Linux: the simulated camera's driver module, the one the camera library
loaded from its drivers folder).

    from tarvex import sim
    camera = sim.attach("UA")            # a camera of variant 2, unpaced; "UA:paced=1" paces it
    with tarvex.Camera(1) as cam: ...
    print("\\n".join(str(call) for call in camera.log()))
    camera.detach()
"""

import ctypes
import enum
from dataclasses import dataclass

from . import _library


class SimError(Exception):
    """A call of the simulated camera's control failed; `.code` is its TARVEX_SIM_E* result."""

    NAMES = {-1: "TARVEX_SIM_EINVAL", -2: "TARVEX_SIM_ENOCAMERA", -3: "TARVEX_SIM_ENOSPACE",
             -4: "TARVEX_SIM_ENODRIVER", -5: "TARVEX_SIM_ETIMEOUT"}

    def __init__(self, code, function):
        self.code = code
        self.name = self.NAMES.get(code)
        super().__init__(f"{function}: {self.name or code}")


def _check(result, function):
    if result < 0:
        raise SimError(result, function)
    return result


def _lib():
    # The camera library loads the module; tarvex_sim_* then reach the same simulator.
    return _library.sim()


class Property(enum.IntEnum):
    """The properties of a simulated camera (tarvex_sim_property)."""

    VARIANT = 1
    NUMBER = 2
    BUSY_READS_BIT0 = 3
    BUSY_READS_BIT1 = 4
    CPU_HELD = 5
    FIRMWARE_BYTES = 6
    OPEN_HANDLES = 7
    STREAMING = 8
    ARMED_BYTES = 9
    FRAMES_DELIVERED = 10
    TRANSFER_STATUS = 11
    LAST_ERROR = 12
    PACED = 13
    PERIPHERAL_OUTPUTS = 14
    PERIPHERAL_ACTIONS = 15
    PERIPHERAL_INPUTS = 16
    SYNC_MODE = 17
    SNAPSHOT_PENDING = 18
    FRAME_TIMEOUT_MS = 19
    SENSOR_READS = 20
    EEPROM_BYTES = 21
    RING_FRAMES = 22
    FRAMES_LOST = 23
    CALLS_WAITING = 24


class Memory(enum.IntEnum):
    """The memories of a simulated camera (tarvex_sim_memory)."""

    CONTROLLER = 1
    DEVICE = 2
    EEPROM = 3
    SENSOR = 4
    SLOT = 5
    FIRMWARE_BLOCK = 6
    BULK = 7
    STRING1 = 8
    STRING2 = 9
    DEVICE_DESCRIPTOR = 10


class Fault(enum.IntEnum):
    """What a fault does to the call it hits (tarvex_sim_fault_kind)."""

    FAIL = 1  # the call fails with `error` (default 31)
    SHORT = 2  # the call succeeds but reports `short_by` bytes fewer
    DETACH = 3  # the camera is unplugged instead of answering
    STATUS = 4  # the call succeeds and writes `status` as its status word
    HOLD = 5  # the driver holds the call `hold_ms` ms of camera time, then answers it


ANY = -1  # any device-control code or vendor request, in a fault


@dataclass(frozen=True)
class Call:
    """One device-control call as the camera saw it (tarvex_sim_call). str() gives a short line:

    "open \\\\.\\...", "close", "to B0 v=3 i=0 [1E 86 00]" (vendor request to the camera and its data),
    "from B4 v=1 i=0 n=1" (from the camera, n bytes asked), "cpu 1", "code 20 (1)" (a 32-bit input),
    "code 350 n=1310720" (no input, n bytes asked), "code 80 [01 00] n=6"; " !E" ends a failed call."""

    sequence: int
    time_us: int
    code: int
    request: int
    value: int
    index: int
    in_size: int
    out_size: int
    bytes_returned: int
    error: int
    input: bytes
    data: bytes

    def __str__(self):
        if self.code == 0:
            line = "open " + self.input.split(b"\0", 1)[0].decode("latin-1")
        elif self.code == 1:
            line = "close"
        elif self.code == 9:
            shown = min(self.out_size, len(self.data))
            line = f"to {self.request:02X} v={self.value} i={self.index} " + _hex(self.data[:shown])
            if shown < self.out_size:
                line += "..."
        elif self.code == 6:
            line = f"from {self.request:02X} v={self.value} i={self.index} n={self.out_size}"
        elif self.code == 12:
            line = f"cpu {self.input[9]}"
        elif self.in_size == 4 and self.code != 80:
            value = int.from_bytes(self.input[:4], "little")
            line = f"{_code(self.code)} ({value})"
            if self.code in (326, 329):
                line += f" n={self.out_size}"
        elif self.in_size == 0:
            line = _code(self.code)
            if self.out_size not in (0, 4):
                line += f" n={self.out_size}"
        else:
            line = f"{_code(self.code)} {_hex(self.input[: min(self.in_size, len(self.input))])} n={self.out_size}"
        if self.error:
            line += f" !{self.error}"
        return line


def _hex(data):
    return "[" + " ".join(f"{byte:02X}" for byte in data) + "]"


def _code(code):
    return f"code 0x{code:X}" if code > 0xFFFF else f"code {code}"


class SimCamera:
    """One attached simulated camera, by its id."""

    def __init__(self, camera_id):
        self.id = camera_id

    def __repr__(self):
        return f"<tarvex.sim.SimCamera {self.id}>"

    def __eq__(self, other):
        return isinstance(other, SimCamera) and other.id == self.id

    def __hash__(self):
        return hash(self.id)

    def detach(self):
        """Unplugs the camera: it disappears from enumeration and its open handles fail."""
        _check(_lib().tarvex_sim_detach(self.id), "tarvex_sim_detach")

    def get(self, prop):
        """A property's value (Property)."""
        value = ctypes.c_int64()
        _check(_lib().tarvex_sim_get(self.id, int(prop), ctypes.byref(value)), "tarvex_sim_get")
        return value.value

    def set(self, prop, value):
        """Sets a property that can be set."""
        _check(_lib().tarvex_sim_set(self.id, int(prop), value), "tarvex_sim_set")

    def wait_property(self, prop, value, timeout_ms=1000):
        """Waits (real time) until a property has `value`; False when the time ran out."""
        result = _lib().tarvex_sim_wait_property(self.id, int(prop), value, timeout_ms)
        if result == -5:
            return False
        _check(result, "tarvex_sim_wait_property")
        return True

    def read_memory(self, memory, offset, length):
        """`length` bytes of a memory (Memory) at `offset`; fewer at its end."""
        buffer = ctypes.create_string_buffer(length)
        moved = _check(_lib().tarvex_sim_read_memory(self.id, int(memory), offset, buffer, length),
                       "tarvex_sim_read_memory")
        return buffer.raw[:moved]

    def write_memory(self, memory, offset, data):
        """Writes bytes into a memory; returns how many were written."""
        data = bytes(data)
        return _check(_lib().tarvex_sim_write_memory(self.id, int(memory), offset, data, len(data)),
                      "tarvex_sim_write_memory")

    def add_fault(self, kind, code=ANY, request=ANY, nth=1, count=1, error=0, short_by=0, status=0,
                  hold_ms=0):
        """Adds a fault (Fault) on the `nth` matching call from now and `count` in all (0: every one).

        `code` is a device-control code (0: opening a handle; ANY: any call), `request` the vendor
        request of codes 6 and 9."""
        fault = _library.SimFault(int(kind), code, request, nth, count, error, short_by, status, hold_ms)
        _check(_lib().tarvex_sim_add_fault(self.id, ctypes.byref(fault)), "tarvex_sim_add_fault")

    def clear_faults(self):
        _check(_lib().tarvex_sim_clear_faults(self.id), "tarvex_sim_clear_faults")

    def script_sync(self, levels):
        """Scripts the sync levels of the next reads (0 low, else high)."""
        data = bytes(1 if level else 0 for level in levels)
        _check(_lib().tarvex_sim_script_sync(self.id, data, len(data)), "tarvex_sim_script_sync")

    def log(self, first=0):
        """The calls logged since attach or the last clear_log(), from the `first` on, as Call records."""
        library = _lib()
        count = library.tarvex_sim_log_count(self.id)
        _check(count, "tarvex_sim_log_count")
        wanted = max(0, count - first)
        if wanted == 0:
            return []
        raw = (_library.SimCall * wanted)()
        copied = _check(library.tarvex_sim_log_read(self.id, first, raw, wanted), "tarvex_sim_log_read")
        return [
            Call(c.sequence, c.time_us, c.code, c.request, c.value, c.index, c.in_size, c.out_size,
                 c.bytes_returned, c.error, bytes(c.input), bytes(c.data))
            for c in raw[:copied]
        ]

    def log_count(self):
        """Calls logged since attach or the last clear_log()."""
        return _check(_lib().tarvex_sim_log_count(self.id), "tarvex_sim_log_count")

    def clear_log(self):
        _check(_lib().tarvex_sim_log_clear(self.id), "tarvex_sim_log_clear")

    def pause_log(self, paused=True):
        """Switches the log off (for benchmarks) or on again."""
        _check(_lib().tarvex_sim_log_pause(self.id, 1 if paused else 0), "tarvex_sim_log_pause")


def attach(description="UA"):
    """Attaches one camera described by "IDENT[:key=value]..." ("UA", "S4:paced=1", "UA:ring=8")."""
    return SimCamera(_check(_lib().tarvex_sim_attach(description.encode()), "tarvex_sim_attach"))


def attach_list(cameras):
    """Attaches a list in the syntax of TARVEX_SIM ("2", "S4,UA:serial=0042"); returns how many."""
    return _check(_lib().tarvex_sim_attach_list(cameras.encode()), "tarvex_sim_attach_list")


def detach_all():
    """Unplugs every simulated camera and restores the real clock."""
    _check(_lib().tarvex_sim_detach_all(), "tarvex_sim_detach_all")


def cameras():
    """The attached simulated cameras, in attach order."""
    ids = (ctypes.c_int32 * 64)()
    count = _check(_lib().tarvex_sim_cameras(ids, len(ids)), "tarvex_sim_cameras")
    return [SimCamera(ids[i]) for i in range(min(count, len(ids)))]


def virtual_clock(start_ms=1_000_000, step_us=1000):
    """Switches to a virtual clock: every device-control call advances it by `step_us`, and waits
    (the 1000 ms busy poll, the 5000 ms sync wait, a paced camera's frames) jump ahead instead of
    sleeping. Linux."""
    _check(_lib().tarvex_sim_clock_virtual(1, start_ms, step_us), "tarvex_sim_clock_virtual")


def real_clock():
    """Returns to real time."""
    _check(_lib().tarvex_sim_clock_virtual(0, 0, 0), "tarvex_sim_clock_virtual")


def clock_ms():
    """The cameras' clock in milliseconds."""
    return _lib().tarvex_sim_clock_ms()


def advance_clock(microseconds):
    """Advances the virtual clock."""
    _check(_lib().tarvex_sim_clock_advance_us(microseconds), "tarvex_sim_clock_advance_us")
