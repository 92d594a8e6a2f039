"""Fixtures over simulated cameras: the clock runs virtually, each test starts with no camera attached.

The package is taken from the source tree (python/) and the libraries from TARVEX_LIBRARY, which the
build's test sets to the built libtarvex.so; without it the package looks beside itself and then
asks the system's loader.
"""

import os
import sys
import time

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

import tarvex  # noqa: E402
from tarvex import sim  # noqa: E402


@pytest.fixture(autouse=True)
def no_cameras():
    """Every test begins and ends with no simulated camera and the virtual clock on."""
    sim.detach_all()
    sim.virtual_clock()
    yield
    sim.detach_all()


@pytest.fixture
def camera_ua():
    """One simulated camera of variant 2, unpaced."""
    return sim.attach("UA")


@pytest.fixture
def opened(camera_ua):
    """The camera of variant 2 opened, its log cleared after the open."""
    with tarvex.Camera(1) as camera:
        camera_ua.clear_log()
        yield camera, camera_ua


def traffic(sim_camera, polls=False):
    """The camera's call log as short lines; the status polls of the busy wait ("from B4") left out."""
    return [str(call) for call in sim_camera.log() if polls or not str(call).startswith("from B4")]


STOP_SEQUENCE = ["to BC v=0 i=0 [00]", "code 320 (1)", "code 456", "code 344", "to D0 v=0 i=0 [00]"]


def until_the_pool_is_full(frames):
    """Waits (bounded, real time) until the engine waits for a buffer: every buffer is held or waiting
    to be taken, so it makes no camera traffic until one comes back."""
    for _ in range(10000):
        if frames.stats().waiting_for_buffer:
            return
        time.sleep(0.001)
    raise AssertionError("the engine never filled its pool")
