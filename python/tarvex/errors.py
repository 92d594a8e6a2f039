"""Result codes as exceptions.

Every failing call raises a subclass of TarvexError carrying the C result
(`.code`), the name of its C constant (`.name`, "ERR_DRIVER_CALL",
"TARVEX_GRAB_E_CAMERA_LOST"; None for a status the driver passed through) and
the C function that returned it (`.function`).
"""


class TarvexError(Exception):
    """A call of the camera library or of the acquisition engine failed."""

    code = None
    name = None

    def __init__(self, code, function=None, message=None):
        self.code = code
        self.function = function
        name = _NAMES.get(code)
        self.name = name
        if message is None:
            meaning = _MEANINGS.get(code, "a status the driver passed through")
            message = f"{name or code}: {meaning}"
        if function:
            message = f"{function}: {message}"
        super().__init__(message)


class NoDeviceError(TarvexError):
    """ERR_NO_DEVICE: the camera index is outside 1..(number of cameras attached)."""


class InvalidHandleError(TarvexError):
    """ERR_INVALID_HANDLE: the handle cannot be locked, or the camera's driver cannot be opened."""


class UnrecognisedDeviceError(TarvexError):
    """ERR_UNRECOGNISED_DEVICE: the identification string names no known variant."""


class NoMemoryError(TarvexError):
    """ERR_NO_MEMORY (and TARVEX_GRAB_E_NO_MEMORY): memory or a thread could not be obtained."""


class RequestFailedError(TarvexError):
    """ERR_REQUEST_FAILED: a vendor request failed or moved the wrong byte count."""


class BusyTimeoutError(TarvexError):
    """ERR_BUSY_TIMEOUT: a busy bit of the camera's status byte stayed set for 1000 ms."""


class DriverCallError(TarvexError):
    """ERR_DRIVER_CALL: a driver call failed, reported a negative status or moved a wrong byte count."""


class NotSupportedError(TarvexError):
    """ERR_NOT_SUPPORTED: the operation needs variant 2, the camera with the peripheral port."""


class BadSelectorError(TarvexError, ValueError):
    """ERR_BAD_SELECTOR: unrecognised selector, type, command or sub-mode."""


class OutOfRangeError(TarvexError, ValueError):
    """ERR_OUT_OF_RANGE: an argument outside its range."""


class StatusQueryError(TarvexError):
    """ERR_STATUS_QUERY: a driver status or last-error query failed."""


class GrabTimeoutError(TarvexError, TimeoutError):
    """TARVEX_GRAB_E_TIMEOUT: no frame came within the time-out; the stream goes on."""


class StreamStoppedError(TarvexError):
    """TARVEX_GRAB_E_STOPPED: the stream was stopped (iteration ends quietly instead)."""


class CameraLostError(TarvexError):
    """TARVEX_GRAB_E_CAMERA_LOST: unplugged, handle closed, or the driver kept failing."""


class InterruptedWaitError(TarvexError):
    """TARVEX_GRAB_E_INTERRUPTED: Stream.interrupt() woke the wait."""


class InvalidArgumentError(TarvexError, ValueError):
    """TARVEX_GRAB_E_INVALID: a bad argument for the acquisition engine."""


class StateError(TarvexError):
    """TARVEX_GRAB_E_STATE: not possible now; nothing changed."""


# code: (name, meaning, class)
_TABLE = {
    -1: ("ERR_NO_DEVICE", "the camera index is outside 1..(number of cameras attached)", NoDeviceError),
    -2: (
        "ERR_INVALID_HANDLE",
        "the camera handle cannot be locked, or the camera's driver cannot be opened",
        InvalidHandleError,
    ),
    -3: (
        "ERR_UNRECOGNISED_DEVICE",
        "the camera's identification string cannot be read or names no known variant",
        UnrecognisedDeviceError,
    ),
    -6: ("ERR_NO_MEMORY", "memory for the camera record or an I2C frame cannot be obtained", NoMemoryError),
    -7: (
        "ERR_REQUEST_FAILED",
        "a vendor request failed or moved a byte count other than the one asked for",
        RequestFailedError,
    ),
    -8: ("ERR_BUSY_TIMEOUT", "a busy bit of the camera's status byte stayed set for 1000 ms", BusyTimeoutError),
    -9: (
        "ERR_DRIVER_CALL",
        "a driver device-control call failed, reported a negative status or moved a wrong byte count",
        DriverCallError,
    ),
    -11: (
        "ERR_NOT_SUPPORTED",
        "the operation needs hardware variant 2 (the camera with the peripheral port)",
        NotSupportedError,
    ),
    -12: ("ERR_BAD_SELECTOR", "unrecognised selector, type, command or sub-mode", BadSelectorError),
    -13: (
        "ERR_OUT_OF_RANGE",
        "an argument outside its range, or a register outside the mirrored map",
        OutOfRangeError,
    ),
    -17: ("ERR_STATUS_QUERY", "a driver status or last-error query failed", StatusQueryError),
    -100: ("TARVEX_GRAB_E_TIMEOUT", "no frame came within the time-out", GrabTimeoutError),
    -101: ("TARVEX_GRAB_E_STOPPED", "the stream was stopped", StreamStoppedError),
    -102: (
        "TARVEX_GRAB_E_CAMERA_LOST",
        "the camera was lost (unplugged, handle closed, driver failing)",
        CameraLostError,
    ),
    -103: ("TARVEX_GRAB_E_INTERRUPTED", "the wait was interrupted", InterruptedWaitError),
    -104: ("TARVEX_GRAB_E_INVALID", "a bad argument", InvalidArgumentError),
    -105: ("TARVEX_GRAB_E_STATE", "not possible in the grabber's present state", StateError),
    -106: ("TARVEX_GRAB_E_NO_MEMORY", "memory or a thread could not be obtained", NoMemoryError),
}
_NAMES = {code: entry[0] for code, entry in _TABLE.items()}
_MEANINGS = {code: entry[1] for code, entry in _TABLE.items()}


def error_for(code, function=None, message=None):
    """The exception for a failed call's result `code`."""
    entry = _TABLE.get(code)
    cls = entry[2] if entry else TarvexError
    return cls(code, function, message)


def check(code, function):
    """Raises the exception for `code` when it is negative; returns it otherwise."""
    if code < 0:
        raise error_for(code, function)
    return code
