"""Cameras: counting them, opening one, its settings and its maintenance calls."""

import ctypes
import threading
from dataclasses import dataclass
from typing import Optional

import numpy

from . import _library
from .errors import TarvexError, check

SENSOR_WIDTH = 1280
SENSOR_HEIGHT = 1024

# Output size of each resolution mode; mode 3 has none.
_MODE_SIZES = {0: (1280, 1024), 1: (640, 512), 2: (320, 256)}

INFO_IDENTIFICATION = 0
INFO_MODEL = 1
INFO_CONSTANT_ONE = 2
INFO_SENSOR_ID = 3
INFO_RELEASE = 4
INFO_RESOLUTIONS = 16
INFO_DELAY_RANGE = 18


@dataclass(frozen=True)
class CameraInfo:
    """One attached camera, as cameras() found it. `error` is set when it could not be opened or read."""

    index: int
    variant: int = 0
    identification: str = ""
    model: str = ""
    release: int = 0
    sensor_id: int = 0
    error: Optional[TarvexError] = None

    @property
    def release_text(self):
        """The release number as the camera's maker writes it: 0x0102 is "1.02"."""
        return f"{self.release >> 8:x}.{self.release & 0xFF:02x}"


# Counting and opening are made one at a time (TarvexGetDeviceNumber must not run beside BeginTarvex).
_open_lock = threading.Lock()


def camera_count():
    """Counts the attached cameras again (TarvexGetDeviceNumber)."""
    with _open_lock:
        return _library.core().TarvexGetDeviceNumber()


def cameras():
    """Every attached camera with its identity: each one is opened, read and closed in turn."""
    found = []
    for index in range(1, camera_count() + 1):
        try:
            with Camera(index) as camera:
                identification = camera.identification
                found.append(
                    CameraInfo(
                        index=index,
                        variant=_variant_of(identification),
                        identification=identification,
                        model=camera.model,
                        release=camera.release,
                        sensor_id=camera.sensor_id,
                    )
                )
        except TarvexError as error:
            found.append(CameraInfo(index=index, error=error))
    return found


def _variant_of(identification):
    if identification.startswith("UA"):
        return 2
    if identification.startswith("S4"):
        return 1
    return 0


def _readable(data, what):
    """A C-contiguous buffer of bytes (bytes, bytearray, a numpy array) and its length."""
    view = memoryview(data)
    if not view.c_contiguous:
        raise ValueError(f"{what} must be contiguous")
    return view.nbytes


class Camera:
    """An open camera, opened by the constructor and closed by close() or at the end of a `with` block.

    The methods are the functions of tarvex.h with the handle bound; each raises the TarvexError
    subclass of a failed result. Calls on one Camera are serialised by a lock, so that several
    Python threads may share it (a running stream's transfers are the engine's and need no lock).
    Closing a camera that streams stops the stream first.
    """

    def __init__(self, index=1):
        self._lib = _library.core()
        self._lock = threading.RLock()
        self._handle = None
        self._stream = None
        handle = ctypes.c_void_p()
        with _open_lock:
            # Counted first, so that a camera attached since the last count can be opened.
            self._lib.TarvexGetDeviceNumber()
            check(self._lib.BeginTarvex(index, ctypes.byref(handle)), "BeginTarvex")
        self._handle = handle.value
        self.index = index
        self._resolution = 0
        self._window = None  # None: the full output of the resolution mode

    # ---- Life -----------------------------------------------------------------------

    def close(self):
        """Stops a stream that runs, then closes the camera (EndTarvex). Closing twice does nothing."""
        with self._lock:
            if self._stream is not None:
                self._stream.close()
            if self._handle is not None:
                handle, self._handle = self._handle, None
                check(self._lib.EndTarvex(handle), "EndTarvex")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __del__(self):
        if getattr(self, "_handle", None) is not None:
            try:
                self.close()
            except Exception:  # noqa: BLE001 - nothing can be raised from a finaliser
                pass

    @property
    def closed(self):
        return self._handle is None

    @property
    def handle(self):
        """The CameraHandle as an int, for calls through ctypes of your own."""
        self._require_open()
        return self._handle

    def _require_open(self):
        if self._handle is None:
            raise ValueError("the camera is closed")

    def _call(self, name, *args):
        with self._lock:
            self._require_open()
            return check(getattr(self._lib, name)(self._handle, *args), name)

    def _call_idle(self, name, *args):
        """A call that the running stream owns (window, resolution, start, stop, transfer)."""
        with self._lock:
            if self._stream is not None:
                raise RuntimeError(f"{name}: the camera streams; end the stream first")
            return self._call(name, *args)

    # ---- Geometry -------------------------------------------------------------------

    def set_resolution(self, mode):
        """Resolution mode: 0 = 1280 x 1024, 1 = 640 x 512, 2 = 320 x 256 (TarvexSetResolution).

        The window the package frames with becomes the whole output of the new mode (a window set
        before was in pixels of the old one); set_window sets another. Mode 3 has no output size:
        set a window before the next snap or stream (the camera then refuses it)."""
        self._call_idle("TarvexSetResolution", mode)
        self._resolution = mode & 0xFF
        self._window = None

    @property
    def resolution(self):
        """The resolution mode last set through this object (0 at open)."""
        return self._resolution

    def set_window(self, x, y, width, height):
        """Places and sizes the output window in output pixels of the mode (TarvexSetOutputWindow)."""
        self._call_idle("TarvexSetOutputWindow", x, y, width, height)
        self._window = (x, y, width, height)

    @property
    def window(self):
        """(x, y, width, height) of the frames: the window last set, else the mode's whole output."""
        if self._window is not None:
            return self._window
        size = _MODE_SIZES.get(self._resolution)
        if size is None:
            raise ValueError("resolution mode 3 has no output size: set a window")
        return (0, 0) + size

    def set_delay(self, horizontal, vertical):
        """Horizontal and vertical blanking (TarvexSetDelay)."""
        self._call("TarvexSetDelay", horizontal, vertical)

    def set_mirror(self, enable):
        """Mirroring on or off (TarvexEnableVideoMirror)."""
        self._call("TarvexEnableVideoMirror", 0, 1 if enable else 0)

    # ---- Analog controls ------------------------------------------------------------

    def set_exposure(self, value):
        """Exposure, 14 bits (TarvexAECControl selector 1)."""
        self._call("TarvexAECControl", 1, value)

    def set_exposure_delay(self, value):
        """Exposure delay, 11 bits (TarvexAECControl selector 2)."""
        self._call("TarvexAECControl", 2, value)

    def set_gain(self, channel, value):
        """Gain of channel 0-3 of the 2 x 2 pattern, 7 bits (TarvexAGCControl selector 16 + channel)."""
        self._call("TarvexAGCControl", 16 + channel, value)

    def set_adc_mode(self, value):
        """ADC mode (TarvexADCControl selector 0)."""
        self._call("TarvexADCControl", 0, value)

    def set_adc_flag(self, value):
        """ADC flag, 1 bit (TarvexADCControl selector 1)."""
        self._call("TarvexADCControl", 1, value)

    def set_adc_level(self, channel, value):
        """Level of channel 0-3, 9 bits (TarvexADCControl selector 16 + channel)."""
        self._call("TarvexADCControl", 16 + channel, value)

    # ---- Snapshot, trigger, strobe, sync ----------------------------------------------

    def set_snap_mode(self, mode):
        """0 continuous, 1-3 snapshot modes: one frame per trigger (TarvexSetSnapMode)."""
        self._call("TarvexSetSnapMode", mode)
        self._snap_mode = mode & 0xFF

    _snap_mode = 0

    def trigger(self):
        """Fires the trigger once: one frame in a snapshot mode (TarvexTriggerShot)."""
        self._call("TarvexTriggerShot")

    def set_trigger_polarity(self, polarity):
        self._call("TarvexSetTriggerPolarity", polarity)

    def set_strobe_polarity(self, polarity):
        self._call("TarvexSetStrobePolarity", polarity)

    def set_snap_speed(self, speed):
        self._call("TarvexSetSnapSpeed", speed)

    def wait_sync(self):
        """Waits for the frame sync to fall, at most about 5 s (TarvexWaitSync)."""
        self._call("TarvexWaitSync")

    # ---- Peripheral port (variant 2) --------------------------------------------------

    def set_port_output(self, selector, value):
        """Sets output `selector` (0-3, 5, 6) of the peripheral port (TarvexPeriDeviceControl)."""
        self._call("TarvexPeriDeviceControl", selector, value)

    def fire_port_action(self):
        """Fires the port's action (TarvexPeriDeviceControl selector 4)."""
        self._call("TarvexPeriDeviceControl", 4, 0)

    def port_inputs(self):
        """The three inputs of the port, bits 0-2 (TarvexGetArriveStatus)."""
        status = ctypes.c_uint8()
        self._call("TarvexGetArriveStatus", ctypes.byref(status))
        return status.value

    # ---- Device information -----------------------------------------------------------

    def device_info(self, record_type):
        """Record `record_type` of TarvexGetDeviceInfo as bytes (its size negotiated first)."""
        size = ctypes.c_int32(0)
        self._call("TarvexGetDeviceInfo", record_type, None, ctypes.byref(size))
        buffer = ctypes.create_string_buffer(size.value)
        wanted = size.value
        self._call("TarvexGetDeviceInfo", record_type, buffer, ctypes.byref(size))
        if size.value != wanted:
            raise RuntimeError(f"TarvexGetDeviceInfo: record {record_type} is {size.value} bytes, not {wanted}")
        return buffer.raw

    @property
    def identification(self):
        """The identification string, 2 characters ("UA" is variant 2, "S4" variant 1)."""
        return self.device_info(INFO_IDENTIFICATION).decode("latin-1")

    @property
    def model(self):
        """The model string, trailing blanks and zeros removed."""
        return self.device_info(INFO_MODEL).decode("latin-1").rstrip("\0 ")

    @property
    def sensor_id(self):
        return int.from_bytes(self.device_info(INFO_SENSOR_ID), "little")

    @property
    def release(self):
        """The device release number (0x0102 for 1.02)."""
        return int.from_bytes(self.device_info(INFO_RELEASE), "little")

    def slot_info(self):
        """The driver's 12-byte slot record (TarvexGetSlotInfo). A positive result is a system error."""
        buffer = ctypes.create_string_buffer(12)
        with self._lock:
            self._require_open()
            result = self._lib.TarvexGetSlotInfo(self._handle, buffer)
        if result > 0:
            raise TarvexError(result, "TarvexGetSlotInfo", f"the driver call failed with system error {result}")
        check(result, "TarvexGetSlotInfo")
        return buffer.raw

    def last_error(self):
        """The driver's last-error value (TarvexGetLastError)."""
        value = ctypes.c_int32()
        self._call("TarvexGetLastError", ctypes.byref(value))
        return value.value

    # ---- Maintenance ------------------------------------------------------------------

    def hold_cpu(self):
        """Holds the controller's CPU (Tarvex8051Hold)."""
        self._call("Tarvex8051Hold")

    def run_cpu(self):
        """Lets the controller's CPU run (Tarvex8051Run)."""
        self._call("Tarvex8051Run")

    def download_firmware(self, image):
        """Loads `image` into controller memory from address 0 (TarvexAnchorDownload); hold the CPU first."""
        self._call("TarvexAnchorDownload", _pointer(image), _readable(image, "image"))

    def load_eeprom(self, image):
        """Sends an EEPROM image in one transfer (TarvexLoadEEPROM)."""
        self._call("TarvexLoadEEPROM", _pointer(image), _readable(image, "image"))

    def read_memory(self, address, length):
        """`length` bytes of device memory at `address` (TarvexDeviceMemRead)."""
        buffer = ctypes.create_string_buffer(length)
        self._call("TarvexDeviceMemRead", address, buffer, length)
        return buffer.raw

    def write_memory(self, address, data):
        """Writes device memory, addresses 0-1023 (TarvexDeviceMemWrite)."""
        self._call("TarvexDeviceMemWrite", address, _pointer(data), _readable(data, "data"))

    def read_registers(self, start, count):
        """`count` sensor registers from `start`, as a numpy uint16 array (TarvexI2CRead)."""
        values = numpy.zeros(count, dtype=numpy.uint16)
        self._call("TarvexI2CRead", start, values.ctypes.data, count)
        return values

    def write_registers(self, start, values):
        """Writes consecutive sensor registers from `start` in one frame (TarvexI2CWrite)."""
        array = numpy.ascontiguousarray(values, dtype=numpy.uint16)
        self._call("TarvexI2CWrite", start, array.ctypes.data, array.size)

    def bulk_read(self, length):
        """`length` bytes from the raw bulk pipe (TarvexBulkRead)."""
        buffer = ctypes.create_string_buffer(length)
        self._call("TarvexBulkRead", buffer, length)
        return buffer.raw

    def bulk_write(self, data):
        """Writes bytes to the raw bulk pipe (TarvexBulkWrite)."""
        self._call("TarvexBulkWrite", _pointer(data), _readable(data, "data"))

    def controller_read(self, length):
        """`length` controller bytes (TarvexDeviceControl type 2)."""
        buffer = ctypes.create_string_buffer(max(length, 1))
        size = ctypes.c_int32(length)
        self._call("TarvexDeviceControl", 2, buffer, ctypes.byref(size))
        return buffer.raw[:length]

    def controller_command(self, command, data=b""):
        """TarvexCommand with a block of bytes in (commands 0, 1, 3) or a size to read (2, 48).

        Commands 0 and 1 send `data` and wait until the firmware took it; 2 reads len(data) bytes
        (pass a bytes-like of that length, or an int) and returns them; 3 sends data[0]; 48 returns
        2 bytes. For the strobe setup (37), the pulse (40) and queries (256) use the named methods."""
        if isinstance(data, int):
            data = bytes(data)
        if command == 48:
            data = bytes(2)
        buffer = ctypes.create_string_buffer(bytes(data), max(len(data), 1))
        size = ctypes.c_uint32(len(data))
        self._call("TarvexCommand", command, buffer, ctypes.byref(size))
        return buffer.raw[: len(data)]

    def set_strobe(self, polarity, mode):
        """Strobe setup (TarvexCommand 37): mode 0 or 1."""
        setup = (ctypes.c_int32 * 2)(polarity, mode)
        self._call("TarvexCommand", 37, setup, None)

    def query(self, selector):
        """A status of the driver (TarvexCommand 256, query 14): 0 last error, 1 transfer status,
        2 the last transfer's result."""
        selected = ctypes.c_int32(selector)
        answer = ctypes.c_uint32()
        returned = ctypes.c_uint32()
        query = _library.CommandQuery(
            14, ctypes.pointer(selected), 4, ctypes.pointer(answer), 4, ctypes.pointer(returned)
        )
        size = ctypes.c_uint32()
        self._call("TarvexCommand", 256, ctypes.byref(query), ctypes.byref(size))
        return ctypes.c_int32(answer.value).value

    # ---- Frames -------------------------------------------------------------------------

    def snap(self, out=None):
        """One frame as a numpy array of shape (height, width), dtype uint8.

        Sets the window (so that the frame has the size of the array), starts the stream, fetches
        one frame (firing the trigger first in a snapshot mode) and stops. `out`, a C-contiguous
        uint8 array of that shape, takes the frame instead of a new array. Not while a stream()
        runs."""
        x, y, width, height = self.window
        if out is None:
            out = numpy.empty((height, width), dtype=numpy.uint8)
        elif out.dtype != numpy.uint8 or out.shape != (height, width) or not out.flags.c_contiguous:
            raise ValueError(f"out must be a C-contiguous uint8 array of shape {(height, width)}")
        with self._lock:
            # The frame size follows the window at the start: set here, it is the array's size.
            self._call_idle("TarvexSetOutputWindow", x, y, width, height)
            try:
                self._call("TarvexStartSnap")
                if self._snap_mode != 0:
                    self._call("TarvexTriggerShot")
                count = ctypes.c_uint32()
                self._call("TarvexTransfer", out.ctypes.data, ctypes.byref(count))
            finally:
                self._lib.TarvexStopSnap(self._handle)
        if count.value != out.nbytes:
            raise TarvexError(-9, "TarvexTransfer", f"a short frame: {count.value} of {out.nbytes} bytes")
        return out

    def stream(self, buffers=4, latest_only=False, timeout=None, failures_to_give_up=50):
        """A stream of frames through the acquisition engine, as a context manager; see Stream."""
        from .stream import Stream

        with self._lock:
            self._require_open()
            if self._stream is not None:
                raise RuntimeError("the camera streams already")
            stream = Stream(self, buffers, latest_only, timeout, failures_to_give_up)
            self._stream = stream
        return stream

    def _stream_closed(self, stream):
        with self._lock:
            if self._stream is stream:
                self._stream = None


def _pointer(data):
    """The address of a bytes-like object's memory, for a call that only reads it."""
    if isinstance(data, bytes):
        return data
    view = memoryview(data)
    if view.readonly:
        return bytes(view)
    return ctypes.addressof(ctypes.c_char.from_buffer(view)) if view.nbytes else None
