"""The OpenCV example runs as the README shows it, on a simulated camera, in a program of its own."""

import os
import subprocess
import sys

import cv2
import numpy

EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "opencv_edges.py")


def test_the_opencv_example_saves_the_edges_of_the_scene(tmp_path):
    output = tmp_path / "edges.png"
    result = subprocess.run([sys.executable, EXAMPLE, "--sim", "--frames", "5", "--resolution", "1",
                             "--output", str(output)], capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stdout + result.stderr
    assert result.stdout.startswith("5 frames of 640 x 512")
    edges = cv2.imread(str(output), cv2.IMREAD_GRAYSCALE)
    assert edges.shape == (512, 640)
    # The grid lines of the scene, every 64 output pixels, are edges: a column crossing one is lit.
    assert numpy.count_nonzero(edges[100:200, 300]) > 0 and numpy.count_nonzero(edges) > 5000
