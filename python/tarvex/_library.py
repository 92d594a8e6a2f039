"""Finding and loading the C libraries, and the prototypes of their functions.

The libraries are looked up in this order:
  1. TARVEX_LIBRARY, the path of libtarvex.so (tarvex.dll): the acquisition
     engine is taken from beside it (or from the build tree's grab/ folder), the
     simulated camera's module from its drivers folder, tarvex/drivers/;
  2. beside the package (the folder that holds the package, then the package's
     own folder);
  3. the system's loader (ldconfig, LD_LIBRARY_PATH, PATH on Windows).
Nothing is loaded until the first call that needs a library.
"""

import ctypes
import os
import threading

_WINDOWS = os.name == "nt"
if _WINDOWS:
    _NAMES = {"core": ("tarvex.dll",), "grab": ("tarvex_grab.dll",), "sim": ()}
else:
    _NAMES = {
        "core": ("libtarvex.so", "libtarvex.so.1"),
        "grab": ("libtarvex_grab.so", "libtarvex_grab.so.1"),
        "sim": ("libtarvexsim.so",),
    }

_DRIVERS_FOLDER = os.path.join("tarvex", "drivers")


class LibraryNotFound(OSError):
    """A library of the SDK could not be found or loaded; the message says where it was looked for."""


def _candidates(kind, core_folder):
    """The paths to try for library `kind`, then bare names for the system's loader."""
    names = _NAMES[kind]
    folders = []
    if core_folder is not None:
        if kind == "sim":
            folders.append(os.path.join(core_folder, _DRIVERS_FOLDER))
        else:
            folders += [core_folder, os.path.join(core_folder, "grab")]
    package_folder = os.path.dirname(os.path.abspath(__file__))
    for folder in (os.path.dirname(package_folder), package_folder):
        folders.append(os.path.join(folder, _DRIVERS_FOLDER) if kind == "sim" else folder)
    paths = [os.path.join(folder, name) for folder in folders for name in names]
    return [path for path in paths if os.path.isfile(path)] + list(names)


class _Libraries:
    """The three libraries, loaded once, on first use, from any thread."""

    def __init__(self):
        self._lock = threading.Lock()
        self._loaded = {}

    def _core_path(self):
        path = os.environ.get("TARVEX_LIBRARY")
        if path:
            if not os.path.isfile(path):
                raise LibraryNotFound(f"TARVEX_LIBRARY names {path!r}, which is no file")
            return os.path.abspath(path)  # the other libraries are looked up beside it
        return None

    def get(self, kind):
        library = self._loaded.get(kind)
        if library is not None:
            return library
        with self._lock:
            if kind not in self._loaded:
                if kind != "core":
                    self.get_locked("core")
                self.get_locked(kind)
            return self._loaded[kind]

    def get_locked(self, kind):
        if kind in self._loaded:
            return self._loaded[kind]
        if kind == "sim" and _WINDOWS:
            raise LibraryNotFound(
                "simulated cameras are controlled through the static client of the simulated driver "
                "on Windows, which Python cannot load; use the tarvex tool's --sim there"
            )
        core_path = self._core_path()
        if kind == "core":
            tried = [core_path] if core_path else _candidates("core", None)
        else:
            core_folder = os.path.dirname(self._loaded["core"]._name)
            tried = _candidates(kind, core_folder if os.path.isabs(self._loaded["core"]._name) else None)
        # The camera library uses the standard calling convention on 32-bit Windows.
        loader = ctypes.WinDLL if (_WINDOWS and kind == "core") else ctypes.CDLL
        errors = []
        for candidate in tried:
            try:
                library = loader(candidate)
            except OSError as error:
                errors.append(f"{candidate}: {error}")
                continue
            _PROTOTYPES[kind](library)
            self._loaded[kind] = library
            return library
        raise LibraryNotFound(f"cannot load the {kind} library; tried " + "; ".join(errors))


_libraries = _Libraries()


def core():
    """libtarvex.so / tarvex.dll."""
    return _libraries.get("core")


def grab():
    """libtarvex_grab.so / tarvex_grab.dll, the acquisition engine."""
    return _libraries.get("grab")


def sim():
    """libtarvexsim.so, the simulated camera's driver module (the one the camera library loaded)."""
    return _libraries.get("sim")


# ---- Types of the C interfaces -------------------------------------------------------

c_int32, c_uint32, c_int64, c_uint64 = ctypes.c_int32, ctypes.c_uint32, ctypes.c_int64, ctypes.c_uint64
c_void_p, c_char_p, c_uint8, c_uint16 = ctypes.c_void_p, ctypes.c_char_p, ctypes.c_uint8, ctypes.c_uint16
POINTER = ctypes.POINTER


class GrabFrame(ctypes.Structure):
    """tarvex_grab_frame."""

    _fields_ = [
        ("data", c_void_p),
        ("user", c_void_p),
        ("sequence", c_uint64),
        ("timestamp_ns", c_uint64),
        ("buffer_index", c_uint32),
        ("capacity", c_uint32),
        ("bytes", c_uint32),
        ("width", c_uint32),
        ("height", c_uint32),
        ("status", c_int32),
        ("lost_by_camera", c_uint32),
        ("lost_by_pool", c_uint32),
    ]


GRAB_CALLBACK = ctypes.CFUNCTYPE(None, c_void_p, POINTER(GrabFrame), c_int32)


class GrabConfig(ctypes.Structure):
    """tarvex_grab_config."""

    _fields_ = [
        ("size", c_uint32),
        ("mode", c_int32),
        ("x", c_int32),
        ("y", c_int32),
        ("width", c_uint32),
        ("height", c_uint32),
        ("buffer_count", c_uint32),
        ("failures_to_give_up", c_uint32),
        ("callback", c_void_p),
        ("callback_context", c_void_p),
    ]


class GrabFailureCount(ctypes.Structure):
    """tarvex_grab_failure_count."""

    _fields_ = [("result", c_int32), ("count", c_uint32)]


GRAB_FAILURE_KINDS = 8


class GrabStats(ctypes.Structure):
    """tarvex_grab_stats."""

    _fields_ = [
        ("transfers", c_uint64),
        ("delivered", c_uint64),
        ("lost_by_camera", c_uint64),
        ("lost_by_pool", c_uint64),
        ("failed", c_uint64),
        ("short_frames", c_uint64),
        ("last_sequence", c_uint64),
        ("running", c_int32),
        ("end_result", c_int32),
        ("end_cause", c_int32),
        ("failed_in_a_row", c_uint32),
        ("buffers", c_uint32),
        ("ready", c_uint32),
        ("held", c_uint32),
        ("waiting_for_buffer", c_uint32),
        ("failures", GrabFailureCount * GRAB_FAILURE_KINDS),
    ]


class SimFault(ctypes.Structure):
    """tarvex_sim_fault."""

    _fields_ = [
        ("kind", c_int32),
        ("code", c_int32),
        ("request", c_int32),
        ("nth", c_uint32),
        ("count", c_uint32),
        ("error", c_uint32),
        ("short_by", c_uint32),
        ("status", c_int32),
        ("hold_ms", c_uint32),
    ]


class SimCall(ctypes.Structure):
    """tarvex_sim_call."""

    _fields_ = [
        ("sequence", c_uint64),
        ("time_us", c_uint64),
        ("code", c_uint32),
        ("request", c_int32),
        ("value", c_uint16),
        ("index", c_uint16),
        ("in_size", c_uint32),
        ("out_size", c_uint32),
        ("bytes_returned", c_uint32),
        ("error", c_uint32),
        ("input", c_uint8 * 32),
        ("data", c_uint8 * 64),
    ]


class CommandQuery(ctypes.Structure):
    """CommandQuery, the data of TarvexCommand's command 256."""

    _fields_ = [
        ("queryCode", c_int32),
        ("inBuffer", POINTER(c_int32)),
        ("inBufferSize", c_uint32),
        ("outBuffer", POINTER(c_uint32)),
        ("outBufferSize", c_uint32),
        ("bytesReturned", POINTER(c_uint32)),
    ]


def _declare(library, table):
    for name, restype, argtypes in table:
        function = getattr(library, name)
        function.restype = restype
        function.argtypes = argtypes


_H = c_void_p  # CameraHandle
_P = c_void_p  # any buffer: bytes, a ctypes array or an address

_CORE = [
    ("TarvexGetDeviceNumber", c_int32, []),
    ("BeginTarvex", c_int32, [c_int32, POINTER(c_void_p)]),
    ("EndTarvex", c_int32, [_H]),
    ("TarvexStartSnap", c_int32, [_H]),
    ("TarvexStopSnap", c_int32, [_H]),
    ("TarvexTransfer", c_int32, [_H, _P, POINTER(c_uint32)]),
    ("TarvexGetLastError", c_int32, [_H, POINTER(c_int32)]),
    ("TarvexSetSnapMode", c_int32, [_H, c_uint32]),
    ("TarvexTriggerShot", c_int32, [_H]),
    ("TarvexSetTriggerPolarity", c_int32, [_H, c_uint32]),
    ("TarvexSetStrobePolarity", c_int32, [_H, c_uint32]),
    ("TarvexSetSnapSpeed", c_int32, [_H, c_uint32]),
    ("TarvexWaitSync", c_int32, [_H]),
    ("TarvexPeriDeviceControl", c_int32, [_H, c_uint32, c_uint32]),
    ("TarvexGetArriveStatus", c_int32, [_H, POINTER(c_uint8)]),
    ("TarvexSetResolution", c_int32, [_H, c_uint32]),
    ("TarvexSetOutputWindow", c_int32, [_H, c_int32, c_int32, c_int32, c_int32]),
    ("TarvexSetDelay", c_int32, [_H, c_int32, c_int32]),
    ("TarvexEnableVideoMirror", c_int32, [_H, c_int32, c_int32]),
    ("TarvexADCControl", c_int32, [_H, c_uint32, c_int32]),
    ("TarvexAGCControl", c_int32, [_H, c_uint32, c_int32]),
    ("TarvexAECControl", c_int32, [_H, c_uint32, c_int32]),
    ("TarvexGetDeviceInfo", c_int32, [_H, c_uint32, _P, POINTER(c_int32)]),
    ("TarvexGetSlotInfo", c_int32, [_H, _P]),
    ("TarvexDeviceControl", c_int32, [_H, c_uint32, _P, POINTER(c_int32)]),
    ("TarvexCommand", c_int32, [_H, c_uint32, _P, POINTER(c_uint32)]),
    ("Tarvex8051Hold", c_int32, [_H]),
    ("Tarvex8051Run", c_int32, [_H]),
    ("TarvexAnchorDownload", c_int32, [_H, _P, c_uint32]),
    ("TarvexLoadEEPROM", c_int32, [_H, _P, c_uint32]),
    ("TarvexDeviceMemRead", c_int32, [_H, c_uint32, _P, c_uint32]),
    ("TarvexDeviceMemWrite", c_int32, [_H, c_uint32, _P, c_uint32]),
    ("TarvexI2CRead", c_int32, [_H, c_uint32, _P, c_uint32]),
    ("TarvexI2CWrite", c_int32, [_H, c_uint32, _P, c_uint32]),
    ("TarvexBulkRead", c_int32, [_H, _P, c_uint32]),
    ("TarvexBulkWrite", c_int32, [_H, _P, c_uint32]),
]

_GRAB = [
    ("tarvex_grab_config_init", None, [POINTER(GrabConfig)]),
    ("tarvex_grab_create", c_int32, [_H, POINTER(GrabConfig), POINTER(c_void_p)]),
    ("tarvex_grab_add_buffer", c_int32, [c_void_p, c_void_p, c_uint32, c_void_p]),
    ("tarvex_grab_start", c_int32, [c_void_p]),
    ("tarvex_grab_stop", c_int32, [c_void_p]),
    # The frame comes back as an address (an int), read with GrabFrame.from_address.
    ("tarvex_grab_wait", c_int32, [c_void_p, c_int32, POINTER(c_void_p)]),
    ("tarvex_grab_release", c_int32, [c_void_p, c_void_p]),
    ("tarvex_grab_interrupt", c_int32, [c_void_p]),
    ("tarvex_grab_get_stats", c_int32, [c_void_p, POINTER(GrabStats), c_uint32]),
    ("tarvex_grab_destroy", None, [c_void_p]),
    ("tarvex_grab_clock_ns", c_uint64, []),
    ("tarvex_grab_result_name", c_char_p, [c_int32]),
]

_SIM = [
    ("tarvex_sim_attach", c_int32, [c_char_p]),
    ("tarvex_sim_attach_list", c_int32, [c_char_p]),
    ("tarvex_sim_detach", c_int32, [c_int32]),
    ("tarvex_sim_detach_all", c_int32, []),
    ("tarvex_sim_cameras", c_int32, [POINTER(c_int32), c_int32]),
    ("tarvex_sim_get", c_int32, [c_int32, c_int32, POINTER(c_int64)]),
    ("tarvex_sim_set", c_int32, [c_int32, c_int32, c_int64]),
    ("tarvex_sim_wait_property", c_int32, [c_int32, c_int32, c_int64, c_uint32]),
    ("tarvex_sim_read_memory", c_int32, [c_int32, c_int32, c_uint32, _P, c_uint32]),
    ("tarvex_sim_write_memory", c_int32, [c_int32, c_int32, c_uint32, _P, c_uint32]),
    ("tarvex_sim_add_fault", c_int32, [c_int32, POINTER(SimFault)]),
    ("tarvex_sim_clear_faults", c_int32, [c_int32]),
    ("tarvex_sim_script_sync", c_int32, [c_int32, _P, c_uint32]),
    ("tarvex_sim_log_count", c_int64, [c_int32]),
    ("tarvex_sim_log_read", c_int32, [c_int32, c_int64, POINTER(SimCall), c_int32]),
    ("tarvex_sim_log_clear", c_int32, [c_int32]),
    ("tarvex_sim_log_pause", c_int32, [c_int32, c_int32]),
    ("tarvex_sim_clock_virtual", c_int32, [c_int32, c_uint32, c_uint32]),
    ("tarvex_sim_clock_ms", c_int64, []),
    ("tarvex_sim_clock_advance_us", c_int32, [c_uint64]),
]

_PROTOTYPES = {
    "core": lambda library: _declare(library, _CORE),
    "grab": lambda library: _declare(library, _GRAB),
    "sim": lambda library: _declare(library, _SIM),
}

__all__ = ["core", "grab", "sim", "LibraryNotFound"]
