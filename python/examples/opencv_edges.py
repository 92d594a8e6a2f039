#!/usr/bin/python3
"""Frames of a Tarvex camera into OpenCV, with no copy: edges of each frame, the last one saved.

OpenCV takes the stream's frames as they are (`frame.array` is a numpy array the engine filled in
place); its results are arrays of OpenCV's own, made into buffers allocated once, before the loop.

    /usr/bin/python3 python/examples/opencv_edges.py --sim --frames 90 --output edges.png
    /usr/bin/python3 python/examples/opencv_edges.py --show          # a window; Esc or q ends it
"""

import argparse
import os
import sys
import time

import cv2
import numpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

import tarvex  # noqa: E402
from tarvex import sim  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description="Edges of a camera's frames with OpenCV")
    parser.add_argument("--camera", type=int, default=1, help="camera index (default 1)")
    parser.add_argument("--sim", action="store_true", help="attach a simulated camera (paced) for this run")
    parser.add_argument("--frames", type=int, default=90, help="frames to process (default 90)")
    parser.add_argument("--resolution", type=int, default=0, choices=(0, 1, 2), help="resolution mode")
    parser.add_argument("--output", help="save the last frame's edges here (PNG)")
    parser.add_argument("--show", action="store_true", help="show the edges in a window")
    args = parser.parse_args()

    if args.sim:
        sim.attach("UA:paced=1")
    with tarvex.Camera(args.camera) as camera:
        camera.set_resolution(args.resolution)
        _, _, width, height = camera.window
        blurred = numpy.empty((height, width), dtype=numpy.uint8)  # OpenCV's outputs, made once
        edges = numpy.empty((height, width), dtype=numpy.uint8)
        lost = 0
        start = time.monotonic()
        with camera.stream(buffers=4) as frames:
            for count, frame in enumerate(frames, start=1):
                cv2.GaussianBlur(frame.array, (5, 5), 0, dst=blurred)
                cv2.Canny(blurred, 50, 150, edges=edges)
                lost += frame.lost
                if args.show:
                    cv2.imshow("tarvex edges", edges)
                    if cv2.waitKey(1) in (27, ord("q")):
                        break
                if count == args.frames:
                    break
        elapsed = time.monotonic() - start
        print(f"{count} frames of {width} x {height} in {elapsed:.2f} s: {count / elapsed:.1f} fps, "
              f"{lost} lost, {numpy.count_nonzero(edges)} edge pixels in the last")
        if args.output:
            cv2.imwrite(args.output, edges)


if __name__ == "__main__":
    main()
