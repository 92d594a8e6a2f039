"""Frames from a simulated camera: the scene the sensor sees, written in place into the pool's arrays."""

import time

import numpy
import pytest

import tarvex
from tarvex import sim

from conftest import STOP_SEQUENCE, traffic, until_the_pool_is_full
from scene import expected_frame, frame_number, outside_counter

# (name, resolution, window or None, mirrored, expected window in output pixels and the scale)
PICTURES = [
    ("full frame at open", 0, None, False, (0, 0, 1280, 1024), 1),
    ("a window", 0, (100, 50, 320, 240), False, (100, 50, 320, 240), 1),
    ("quarter size scales the position", 2, (10, 20, 160, 128), False, (10, 20, 160, 128), 4),
    ("half size mirrored", 1, (0, 0, 640, 512), True, (0, 0, 640, 512), 2),
    ("half size, whole output without a window", 1, None, False, (0, 0, 640, 512), 2),
]


@pytest.mark.parametrize("resolution, window, mirrored, expected, scale",
                         [case[1:] for case in PICTURES], ids=[case[0] for case in PICTURES])
def test_snap_and_stream_show_the_scene(opened, resolution, window, mirrored, expected, scale):
    camera, _ = opened
    if resolution:
        camera.set_resolution(resolution)
    if window:
        camera.set_window(*window)
    camera.set_mirror(mirrored)
    want = outside_counter(expected_frame(*expected, scale=scale, mirrored=mirrored))

    picture = camera.snap()
    assert picture.shape == (expected[3], expected[2]) and picture.dtype == numpy.uint8
    numpy.testing.assert_array_equal(outside_counter(picture), want)
    assert frame_number(picture) == 1

    with camera.stream(buffers=2) as frames:
        frame = next(frames)
        numpy.testing.assert_array_equal(outside_counter(frame.array), want)


def test_snap_traffic_is_one_start_one_transfer_one_stop(opened):
    camera, sim_camera = opened
    picture = camera.snap()
    lines = traffic(sim_camera)
    assert "code 350 n=1310720" in lines
    assert lines[-len(STOP_SEQUENCE):] == STOP_SEQUENCE
    assert sim_camera.get(sim.Property.FRAMES_DELIVERED) == 1
    # A second snap into the same array writes into it: no new array.
    assert camera.snap(out=picture) is picture
    assert frame_number(picture) == 1  # each start counts from 1 again


def test_thirty_frames_in_order_written_into_the_pool_arrays(opened):
    camera, sim_camera = opened
    with camera.stream(buffers=4) as frames:
        pool = {array.ctypes.data for array in frames.arrays}
        assert len(pool) == 4
        sequences, addresses = [], set()
        for frame in frames:
            assert frame.array.shape == (1024, 1280) and frame.array.dtype == numpy.uint8
            assert frame.array.base is None and frame.array is frames.arrays[frame.buffer_index]
            assert frame_number(frame.array) == frame.sequence
            assert frame.lost == 0 and frame.bytes == 1280 * 1024
            sequences.append(frame.sequence)
            addresses.add(frame.array.ctypes.data)
            if len(sequences) == 30:
                break
    assert sequences == list(range(1, 31))
    assert addresses <= pool
    assert sim_camera.get(sim.Property.STREAMING) == 0
    # The engine's reads went straight into the arrays: one read of a whole frame per frame delivered.
    reads = [line for line in traffic(sim_camera) if line == "code 350 n=1310720"]
    assert len(reads) == sim_camera.get(sim.Property.FRAMES_DELIVERED)


def test_a_held_frame_is_not_overwritten_until_released(opened):
    camera, _ = opened
    with camera.stream(buffers=2) as frames:
        held = frames.next()
        first_pixels = held.array.copy()
        later = []
        for _ in range(12):  # the other buffer goes round and round meanwhile
            frame = frames.next()
            later.append((frame.buffer_index, frame.sequence))
            frame.release()
        assert held.buffer_index not in {index for index, _ in later}
        numpy.testing.assert_array_equal(held.array, first_pixels)
        assert frame_number(held.array) == held.sequence == 1

        held.release()
        with pytest.raises(ValueError):
            held.array  # noqa: B018 - the property refuses a released frame
        assert held.sequence == 1  # the metadata stays
        # Its buffer is the pool's again: two frames held at once now fill both buffers.
        both = [frames.next(), frames.next()]
        assert {frame.buffer_index for frame in both} == {0, 1}


def test_copy_and_the_loop_body_release_the_frame(opened):
    camera, _ = opened
    with camera.stream(buffers=2) as frames:
        taken = frames.next()
        pixels = taken.copy()
        assert taken.released and frame_number(pixels) == taken.sequence
        assert pixels.ctypes.data not in {array.ctypes.data for array in frames.arrays}

        iterated = []
        for frame in frames:
            iterated.append(frame)
            if len(iterated) == 3:
                break
        # Each frame went back to the pool when the next was taken; the last one is still held.
        assert [frame.released for frame in iterated] == [True, True, False]
        assert frames.stats().held == 1
    assert iterated[-1].released  # the end of the stream releases it


def wait_for_transfers(frames, count):
    """Waits (a bounded while) until the engine has made `count` transfers in all."""
    for _ in range(5000):
        if frames.stats().transfers >= count:
            return
        time.sleep(0.001)
    raise AssertionError(f"the engine made {frames.stats().transfers} transfers, not {count}")


def test_latest_only_recycles_unclaimed_frames_and_counts_them(opened):
    camera, _ = opened
    with camera.stream(buffers=3, latest_only=True) as frames:
        previous = lost = taken = 0
        for frame in frames:
            taken += 1
            assert frame.sequence == previous + 1 + frame.lost
            assert frame_number(frame.array) == frame.sequence
            previous = frame.sequence
            lost += frame.lost
            # A slow consumer: the engine fetches more frames meanwhile, only the newest waits.
            wait_for_transfers(frames, frames.stats().transfers + 3)
            if frame.sequence >= 30:
                break
        assert lost >= 2 * (taken - 1)  # two recycled behind each frame but the first
        stats = frames.stats()  # the engine went on recycling after the last frame taken
        assert stats.delivered == taken and stats.lost_by_pool >= lost and stats.lost_by_camera == 0


def test_frames_of_a_stopped_stream_end_the_iteration(opened):
    camera, sim_camera = opened
    with camera.stream(buffers=4) as frames:
        first = next(frames)
        until_the_pool_is_full(frames)
        frames.stop()
        rest = [frame.sequence for frame in frames]  # the frames fetched before the stop, then the end
        assert first.sequence == 1 and rest == [2, 3, 4]
        with pytest.raises(tarvex.StreamStoppedError) as stopped:
            frames.next()
        assert stopped.value.name == "TARVEX_GRAB_E_STOPPED"
    assert traffic(sim_camera)[-len(STOP_SEQUENCE):] == STOP_SEQUENCE
