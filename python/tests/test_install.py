"""The package as a user gets it: from an installed prefix, and installed with pip without a network.

Both need the build tree (TARVEX_BUILD_DIR, set by the build's test) and run in programs of their own,
so that nothing of this process's loaded libraries is reused."""

import os
import shutil
import subprocess
import sys

import pytest

PACKAGE_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
BUILD = os.environ.get("TARVEX_BUILD_DIR")
needs_build = pytest.mark.skipif(not BUILD or not os.path.isfile(os.path.join(BUILD or "", "CMakeCache.txt")),
                                 reason="needs the build tree (TARVEX_BUILD_DIR)")

# Attach a simulated camera, open it, snap a full frame, stream 30 frames.
PROGRAM = """
import tarvex
from tarvex import sim
sim.attach("UA")
with tarvex.Camera(1) as camera:
    assert camera.snap().shape == (1024, 1280)
    with camera.stream(buffers=4) as frames:
        sequences, blocks = [], set()
        for frame in frames:
            sequences.append(frame.sequence)
            blocks.add(frame.array.ctypes.data)
            if len(sequences) == 30:
                break
assert sequences == list(range(1, 31)), sequences
assert len(blocks) <= 4
print("ok", tarvex.__file__)
"""


def run(environment, cwd):
    env = {key: value for key, value in os.environ.items() if not key.startswith(("TARVEX_", "PYTHON"))}
    env.update(environment)
    result = subprocess.run([sys.executable, "-c", PROGRAM], env=env, cwd=cwd, capture_output=True, text=True,
                            timeout=120)
    assert result.returncode == 0, result.stdout + result.stderr
    return result.stdout


@needs_build
def test_from_an_installed_prefix(tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", BUILD, "--prefix", str(prefix)], check=True, capture_output=True)
    library = next(prefix.glob("lib*/libtarvex.so"))
    out = run({"PYTHONPATH": os.path.abspath(PACKAGE_SOURCE), "TARVEX_LIBRARY": str(library)}, tmp_path)
    assert out.startswith("ok")


@needs_build
def test_pip_installs_it_without_a_network(tmp_path):
    # A copy, so that the build leaves nothing in the source tree.
    source = tmp_path / "source"
    shutil.copytree(PACKAGE_SOURCE, source, ignore=shutil.ignore_patterns("__pycache__", "*.egg-info", "build"))
    target = tmp_path / "site"
    result = subprocess.run(
        [sys.executable, "-m", "pip", "install", "--no-index", "--no-deps", "--target", str(target), str(source)],
        capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stdout + result.stderr
    library = os.path.join(BUILD, "libtarvex.so")
    out = run({"PYTHONPATH": str(target), "TARVEX_LIBRARY": library}, tmp_path)
    assert out.startswith("ok") and str(target) in out


@needs_build
def test_a_relative_library_path_finds_the_engine_and_the_simulator_beside_it():
    out = run({"PYTHONPATH": os.path.abspath(PACKAGE_SOURCE), "TARVEX_LIBRARY": "libtarvex.so"}, BUILD)
    assert out.startswith("ok")


def test_a_library_path_that_names_no_file_is_reported():
    env = {key: value for key, value in os.environ.items() if not key.startswith("TARVEX_")}
    env.update({"PYTHONPATH": os.path.abspath(PACKAGE_SOURCE), "TARVEX_LIBRARY": "/nowhere/libtarvex.so"})
    result = subprocess.run([sys.executable, "-c", "import tarvex; tarvex.camera_count()"], env=env,
                            capture_output=True, text=True, timeout=60)
    assert result.returncode != 0
    assert "LibraryNotFound: TARVEX_LIBRARY names '/nowhere/libtarvex.so', which is no file" in result.stderr
