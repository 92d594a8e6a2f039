"""Streams: a grabber of the acquisition engine whose pool is made of numpy arrays.

The package allocates the pool as numpy arrays of shape (height, width) and hands their memory to the
engine (tarvex_grab_add_buffer), which has the driver write each frame straight into one of them. A
Frame's `.array` is that pool array itself: nothing is allocated or copied per frame. The stream keeps
the arrays until its grabber is destroyed, and each Frame keeps its array, so no array is freed while
the engine may write into it, and an array outlives the stream for as long as anybody holds it.
"""

import ctypes
import struct
import threading
import time
from dataclasses import dataclass
from typing import Tuple

import numpy

from . import _library
from .errors import GrabTimeoutError, StreamStoppedError, check, error_for

_OK = 0
_TIMEOUT = -100
_CAMERA_LOST = -102
_INTERRUPTED = -103
_WAIT_SLICE_MS = 100
# tarvex_grab_frame: data, user, sequence, timestamp_ns, buffer_index, capacity, bytes, width, height,
# status, lost_by_camera, lost_by_pool (native layout).
_RECORD = struct.Struct("@PPQQIIIIIiII")  # a wait without limit returns to Python this often, so that Ctrl-C works


class Frame:
    """One frame of a stream, the caller's from the moment it is handed out until it is released.

    While it is held the engine writes nothing into its buffer. It goes back to the pool
      - when the loop body ends: iterating a Stream releases the previous frame as it fetches the next;
      - with `.release()` (also at the end of a `with frame:` block);
      - with `.copy()`, which returns the pixels in a new array of their own and releases the frame;
      - when the stream ends.
    After that `.array` raises ValueError: the pool array it named is being written again. An array
    taken from `.array` and kept beyond the release is the same memory: keep `.copy()` instead.
    The metadata (`sequence`, `timestamp`, `lost`, ...) stays readable after the release.
    """

    __slots__ = (
        "_stream",
        "_address",
        "_array",
        "sequence",
        "timestamp_ns",
        "lost_by_camera",
        "lost_by_pool",
        "bytes",
        "status",
        "buffer_index",
    )

    # sequence: the camera's frame number, 1 for the first after the start, counting the frames lost.
    # timestamp_ns: monotonic host time when the frame's transfer returned (time.monotonic_ns()'s clock).
    # lost_by_camera, lost_by_pool: the frames lost just before this one, and why.
    # bytes: bytes the driver placed (width x height, fewer for a short frame).
    # status: the transfer's result, 0 or the driver's positive count of frames it dropped.
    # buffer_index: the buffer's place in the pool (frames.arrays).
    def __init__(self, stream, address, array, record):
        self._stream = stream
        self._address = address
        self._array = array
        (_, _, self.sequence, self.timestamp_ns, self.buffer_index, _, self.bytes, _, _, self.status,
         self.lost_by_camera, self.lost_by_pool) = record

    @property
    def array(self):
        """The pixels, a (height, width) uint8 array the engine filled in place (a pool array)."""
        if self._address is None:
            raise ValueError(f"frame {self.sequence} was released: its buffer belongs to the pool again")
        return self._array

    @property
    def timestamp(self):
        """timestamp_ns in seconds, on the clock of time.monotonic()."""
        return self.timestamp_ns / 1e9

    @property
    def lost(self):
        """Frames lost just before this one: lost_by_camera + lost_by_pool."""
        return self.lost_by_camera + self.lost_by_pool

    @property
    def released(self):
        return self._address is None

    def release(self):
        """Hands the buffer back to the pool. Releasing twice does nothing."""
        if self._address is not None:
            self._stream._release(self)

    def copy(self):
        """The pixels in a new array of their own; the frame is released."""
        pixels = self.array.copy()
        self.release()
        return pixels

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.release()
        return False

    def __repr__(self):
        state = "released" if self._address is None else "held"
        return f"<tarvex.Frame {self.sequence} lost={self.lost} {state}>"


@dataclass(frozen=True)
class StreamStats:
    """What a stream has done so far (tarvex_grab_stats)."""

    transfers: int
    delivered: int
    lost_by_camera: int
    lost_by_pool: int
    failed: int
    short_frames: int
    last_sequence: int
    running: bool
    end_result: int
    end_cause: int
    failed_in_a_row: int
    buffers: int
    ready: int
    held: int
    waiting_for_buffer: bool
    failures: Tuple[Tuple[int, int], ...]  # (result, count) of the failed transfers


class Stream:
    """Frames of a camera through the acquisition engine. Made by Camera.stream(); use it in a `with`.

        with camera.stream(buffers=4) as frames:
            for frame in frames:                      # until frames.stop(), from any thread
                use(frame.array, frame.sequence, frame.lost)

    The `with` starts the stream (the camera's window, frames of its size) and at its end stops it and
    destroys the grabber, also when an exception leaves the block. In latest-only mode only the newest
    frame waits to be taken. Iteration ends when the stream is stopped and raises CameraLostError when
    the camera is lost (its last frames first); with a `timeout` (seconds) a wait that gets no frame
    raises GrabTimeoutError. next() takes one frame and leaves its release to the caller.
    """

    def __init__(self, camera, buffers, latest_only, timeout, failures_to_give_up):
        if buffers < 1:
            raise ValueError("a stream needs at least one buffer")
        self._camera = camera
        self._grab = _library.grab()
        self._timeout = timeout
        self._grabber = None
        self._held = None  # the frame the iteration handed out last
        self._holding = {}  # address: frame, every frame handed out and not released
        # The grabber goes (close) only when no thread is inside a wait or a release on it.
        self._guard = threading.Condition(threading.Lock())
        self._waiting = 0
        self._closing = False
        x, y, width, height = camera.window
        self.width, self.height = width, height

        config = _library.GrabConfig()
        self._grab.tarvex_grab_config_init(ctypes.byref(config))
        config.mode = 1 if latest_only else 0
        config.x, config.y, config.width, config.height = x, y, width, height
        config.buffer_count = 0  # the pool is ours: numpy arrays
        config.failures_to_give_up = failures_to_give_up
        grabber = ctypes.c_void_p()
        check(self._grab.tarvex_grab_create(camera.handle, ctypes.byref(config), ctypes.byref(grabber)),
              "tarvex_grab_create")
        self._grabber = grabber.value
        try:
            self._arrays = tuple(numpy.empty((height, width), dtype=numpy.uint8) for _ in range(buffers))
            for array in self._arrays:
                check(self._grab.tarvex_grab_add_buffer(self._grabber, array.ctypes.data, array.nbytes, None),
                      "tarvex_grab_add_buffer")
        except BaseException:
            self._destroy()
            raise
        # Bound once: the per-frame path makes no ctypes objects but the frame record's view.
        self._slots = threading.local()  # each thread's place for the address tarvex_grab_wait gives
        self._wait = self._grab.tarvex_grab_wait
        self._release_call = self._grab.tarvex_grab_release
        self._records = {}  # address: a view of the engine's frame record there (one per buffer)

    # ---- Life ---------------------------------------------------------------------------

    def start(self):
        """Sets the window and starts the camera's stream and the grab thread (tarvex_grab_start)."""
        self._require_grabber()
        check(self._grab.tarvex_grab_start(self._grabber), "tarvex_grab_start")

    def stop(self):
        """Ends the stream, from any thread; frames already fetched can still be taken."""
        with self._guard:  # not beside the grabber's destruction
            if self._grabber is not None:
                check(self._grab.tarvex_grab_stop(self._grabber), "tarvex_grab_stop")

    def interrupt(self):
        """Wakes a thread waiting for a frame: its next() returns None. The stream goes on."""
        with self._guard:
            if self._grabber is not None:
                self._grab.tarvex_grab_interrupt(self._grabber)

    def close(self):
        """Stops the stream and destroys the grabber; every frame still held is released. From any
        thread: a thread waiting for a frame is woken (its loop ends) before the grabber goes."""
        with self._guard:
            grabber = self._grabber
            if grabber is None or self._closing:
                return
            self._closing = True
        try:
            self._grab.tarvex_grab_stop(grabber)
            with self._guard:
                while self._waiting:
                    self._grab.tarvex_grab_interrupt(grabber)
                    self._guard.wait(0.01)
                self._destroy()
        finally:
            self._camera._stream_closed(self)

    def _destroy(self):
        grabber, self._grabber = self._grabber, None
        for frame in self._holding.values():
            frame._address = None
        self._holding.clear()
        self._held = None
        self._grab.tarvex_grab_destroy(grabber)  # stops the stream first

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __del__(self):
        if getattr(self, "_grabber", None) is not None:
            self.close()

    @property
    def arrays(self):
        """The pool: the numpy arrays the engine writes the frames into."""
        return self._arrays

    def _require_grabber(self):
        if self._grabber is None:
            raise ValueError("the stream is closed")

    # ---- Frames ---------------------------------------------------------------------------

    def next(self, timeout=None):
        """Takes the oldest frame waiting, or waits for one: None after `timeout` seconds (None: no
        limit) or an interrupt(). The frame is the caller's until its release(). Raises
        StreamStoppedError once a stopped stream has no frame left, CameraLostError for a lost camera."""
        self._require_grabber()
        if timeout is None:
            deadline = None
            slice_ms = _WAIT_SLICE_MS
        else:
            deadline = time.monotonic() + timeout
            slice_ms = max(0, min(_WAIT_SLICE_MS, int(timeout * 1000)))
        while True:
            with self._guard:
                if self._closing:
                    raise StreamStoppedError(-101, "tarvex_grab_wait", "the stream was closed")
                self._waiting += 1
            try:
                slot = self._out_slot()
                result = self._wait(self._grabber, slice_ms, slot[1])
                if result == _OK:
                    return self._take(slot[0].value)
            finally:
                with self._guard:
                    self._waiting -= 1
                    if self._closing:
                        self._guard.notify_all()
            if result == _TIMEOUT:
                if deadline is None:
                    continue
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                slice_ms = max(1, min(_WAIT_SLICE_MS, int(left * 1000)))
                continue
            if result == _INTERRUPTED:
                return None
            if result == _CAMERA_LOST:
                raise error_for(result, "tarvex_grab_wait", self._lost_message())
            raise error_for(result, "tarvex_grab_wait")

    def _lost_message(self):
        try:
            cause = self.stats().end_cause
        except ValueError:  # closed meanwhile by another thread
            return None
        return f"the camera was lost (the transfer that showed it returned {cause})"

    def _out_slot(self):
        try:
            return self._slots.slot
        except AttributeError:
            out = ctypes.c_void_p()
            self._slots.slot = (out, ctypes.byref(out))
            return self._slots.slot

    def _take(self, address):
        """The frame whose record the engine handed out at `address`: its fields in one unpack."""
        view = self._records.get(address)
        if view is None:
            if len(self._records) > len(self._arrays):
                self._records.clear()
            view = self._records[address] = (ctypes.c_char * _RECORD.size).from_address(address)
        record = _RECORD.unpack_from(view)
        frame = Frame(self, address, self._arrays[record[4]], record)
        self._holding[address] = frame
        return frame

    def _release(self, frame):
        with self._guard:
            address, frame._address = frame._address, None
            if self._holding.pop(address, None) is frame:
                self._release_call(self._grabber, address)

    def __iter__(self):
        return self

    def __next__(self):
        held = self._held
        if held is not None:
            self._held = None
            if held._address is not None:
                self._release(held)
        while True:
            try:
                frame = self.next(self._timeout)
            except StreamStoppedError:
                raise StopIteration from None
            if frame is not None:
                self._held = frame
                return frame
            if self._timeout is not None:
                raise GrabTimeoutError(_TIMEOUT, "tarvex_grab_wait", f"no frame within {self._timeout} s")

    def stats(self):
        """The engine's statistics of the stream (tarvex_grab_get_stats)."""
        raw = _library.GrabStats()
        with self._guard:
            self._require_grabber()
            self._grab.tarvex_grab_get_stats(self._grabber, ctypes.byref(raw), ctypes.sizeof(raw))
        return StreamStats(
            transfers=raw.transfers,
            delivered=raw.delivered,
            lost_by_camera=raw.lost_by_camera,
            lost_by_pool=raw.lost_by_pool,
            failed=raw.failed,
            short_frames=raw.short_frames,
            last_sequence=raw.last_sequence,
            running=bool(raw.running),
            end_result=raw.end_result,
            end_cause=raw.end_cause,
            failed_in_a_row=raw.failed_in_a_row,
            buffers=raw.buffers,
            ready=raw.ready,
            held=raw.held,
            waiting_for_buffer=bool(raw.waiting_for_buffer),
            failures=tuple((f.result, f.count) for f in raw.failures if f.count != 0),
        )
