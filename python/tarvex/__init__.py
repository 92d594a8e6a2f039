"""The Tarvex USB industrial camera from Python: numpy frames with no copy.

    import tarvex
    with tarvex.Camera(1) as camera:
        picture = camera.snap()                       # (1024, 1280) uint8
        with camera.stream(buffers=4) as frames:
            for frame in frames:                      # frame.array: a pool array the engine filled
                print(frame.sequence, frame.lost, frame.array.mean())
                if frame.sequence == 100:
                    break

Failures raise subclasses of TarvexError. `tarvex.sim` attaches simulated cameras.
"""

from ._library import LibraryNotFound
from .camera import SENSOR_HEIGHT, SENSOR_WIDTH, Camera, CameraInfo, camera_count, cameras
from .errors import (
    BadSelectorError,
    BusyTimeoutError,
    CameraLostError,
    DriverCallError,
    GrabTimeoutError,
    InterruptedWaitError,
    InvalidArgumentError,
    InvalidHandleError,
    NoDeviceError,
    NoMemoryError,
    NotSupportedError,
    OutOfRangeError,
    RequestFailedError,
    StateError,
    StatusQueryError,
    StreamStoppedError,
    TarvexError,
    UnrecognisedDeviceError,
)
from .stream import Frame, Stream, StreamStats
from . import sim  # noqa: E402 - loads nothing until a simulated camera is used

__version__ = "1.0.0"

__all__ = [
    "BadSelectorError",
    "BusyTimeoutError",
    "Camera",
    "CameraInfo",
    "CameraLostError",
    "DriverCallError",
    "Frame",
    "GrabTimeoutError",
    "InterruptedWaitError",
    "InvalidArgumentError",
    "InvalidHandleError",
    "LibraryNotFound",
    "NoDeviceError",
    "NoMemoryError",
    "NotSupportedError",
    "OutOfRangeError",
    "RequestFailedError",
    "SENSOR_HEIGHT",
    "SENSOR_WIDTH",
    "StateError",
    "StatusQueryError",
    "Stream",
    "StreamStats",
    "StreamStoppedError",
    "TarvexError",
    "UnrecognisedDeviceError",
    "camera_count",
    "cameras",
    "sim",
]
