"""What happens at the edges of a stream's life: an unplug mid-stream, an exception in the loop body,
a stream left to the garbage collector."""

import gc
import threading

import pytest

import tarvex
from tarvex import sim

from conftest import STOP_SEQUENCE, traffic, until_the_pool_is_full


def test_an_unplug_mid_stream_ends_the_iteration_with_camera_lost(opened):
    camera, sim_camera = opened
    sequences = []
    with pytest.raises(tarvex.CameraLostError) as raised:
        with camera.stream(buffers=4) as frames:
            for frame in frames:
                sequences.append(frame.sequence)
                if frame.sequence == 5:
                    sim_camera.detach()
    assert raised.value.name == "TARVEX_GRAB_E_CAMERA_LOST"
    # Every frame fetched before the unplug came first, in order.
    assert sequences == list(range(1, len(sequences) + 1)) and len(sequences) >= 5
    assert camera._stream is None
    camera.close()  # the handle is gone with the camera: closing still frees the record
    assert tarvex.camera_count() == 0


def test_an_exception_in_the_loop_stops_the_stream_and_closes_the_camera(camera_ua):
    with pytest.raises(RuntimeError, match="processing failed"):
        with tarvex.Camera(1) as camera:
            camera_ua.clear_log()
            with camera.stream(buffers=2) as frames:
                for frame in frames:
                    if frame.sequence == 3:
                        until_the_pool_is_full(frames)  # so that the stop is all that follows
                        raise RuntimeError("processing failed")
    lines = traffic(camera_ua)
    stop = len(lines) - len(STOP_SEQUENCE) - 1
    assert lines[stop:] == STOP_SEQUENCE + ["close"]
    assert "code 350 n=1310720" not in lines[stop:]
    assert camera_ua.get(sim.Property.STREAMING) == 0
    assert camera_ua.get(sim.Property.OPEN_HANDLES) == 0
    assert camera.closed


def test_closing_a_streaming_camera_stops_the_stream_first(opened):
    camera, sim_camera = opened
    frames = camera.stream(buffers=2).__enter__()
    held = frames.next()
    until_the_pool_is_full(frames)
    camera.close()
    assert held.released and sim_camera.get(sim.Property.OPEN_HANDLES) == 0
    lines = traffic(sim_camera)
    assert lines[-len(STOP_SEQUENCE) - 1:] == STOP_SEQUENCE + ["close"]


def test_a_forgotten_camera_is_closed_by_the_garbage_collector(camera_ua):
    camera = tarvex.Camera(1)
    camera.stream(buffers=2).start()
    assert camera_ua.get(sim.Property.STREAMING) == 1
    del camera
    gc.collect()
    assert camera_ua.get(sim.Property.STREAMING) == 0
    assert camera_ua.get(sim.Property.OPEN_HANDLES) == 0


def test_settings_that_make_the_frame_size_wait_for_the_stream_to_end(opened):
    camera, _ = opened
    with camera.stream(buffers=2):
        with pytest.raises(RuntimeError):
            camera.set_window(0, 0, 640, 480)
        with pytest.raises(RuntimeError):
            camera.snap()
        camera.set_exposure(700)  # the rest may change while the engine streams
    camera.set_window(0, 0, 640, 480)
    assert camera.snap().shape == (480, 640)


def test_closing_from_another_thread_ends_a_waiting_loop(opened):
    camera, sim_camera = opened
    camera.set_snap_mode(1)  # no trigger comes: the loop waits
    ended = []

    def loop(frames):
        ended.extend(frames)  # the iteration ends when the stream is closed
        ended.append("end")

    with camera.stream(buffers=2, failures_to_give_up=0) as frames:
        waiter = threading.Thread(target=loop, args=(frames,))
        waiter.start()
        frames.close()
        waiter.join(10)
        assert not waiter.is_alive() and ended == ["end"]
    assert sim_camera.get(sim.Property.STREAMING) == 0
