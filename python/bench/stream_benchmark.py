#!/usr/bin/python3
"""Unpaced full frames through the Python iterator against the acquisition engine driven from C.

In one run, in alternating rounds: frames of an unpaced simulated camera (call log off) through
`for frame in camera.stream(buffers=4)`, each frame given back as the loop goes on, and the engine's
own benchmark, grab_benchmark's BM_GrabberEveryFrame (the same camera, 4 buffers, a C consumer that
gives each frame back at once), run as a program. Prints both rates per round, their medians and the
share of the Python rate in the C rate.

    TARVEX_LIBRARY=build/libtarvex.so /usr/bin/python3 python/bench/stream_benchmark.py [--rounds 5]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

import tarvex  # noqa: E402
from tarvex import sim  # noqa: E402

FRAME_BYTES = 1280 * 1024


def python_rate(frames):
    """Frames a second through the Python iterator, after every buffer was written once, and the
    process's CPU time per frame (both threads), in microseconds."""
    sim.detach_all()
    camera_sim = sim.attach("UA:paced=0")
    camera_sim.pause_log()
    with tarvex.Camera(1) as camera, camera.stream(buffers=4) as stream:
        count = 0
        for frame in stream:
            count += 1
            if count == 8:
                start, cpu = time.perf_counter(), time.process_time()
            elif count == 8 + frames:
                elapsed, cpu = time.perf_counter() - start, time.process_time() - cpu
                break
    sim.detach_all()
    return frames / elapsed, cpu / frames * 1e6


def c_rate(program, min_time):
    """Frames a second of BM_GrabberEveryFrame, and its process CPU time per frame in microseconds."""
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "grab.json")
        subprocess.run(
            [program, "--benchmark_filter=^BM_GrabberEveryFrame/", f"--benchmark_out={out}",
             "--benchmark_out_format=json", f"--benchmark_min_time={min_time}"],
            capture_output=True, text=True, check=True, env={**os.environ, "TARVEX_SIM": ""})
        with open(out, encoding="utf-8") as file:
            run = json.load(file)["benchmarks"][0]
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[run["time_unit"]]
    return 1.0 / (run["real_time"] * scale), run["process_cpu_us_per_frame"]


def main():
    library = os.environ.get("TARVEX_LIBRARY", "")
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--frames", type=int, default=3000, help="frames per Python round")
    parser.add_argument("--min-time", type=float, default=0.5, help="seconds per C round")
    parser.add_argument("--c-benchmark", default=os.path.join(os.path.dirname(library), "bench", "grab_benchmark"),
                        help="the grab_benchmark program (default: bench/ beside TARVEX_LIBRARY)")
    args = parser.parse_args()
    if not os.path.isfile(args.c_benchmark):
        parser.error(f"no grab_benchmark at {args.c_benchmark}: build the benchmarks or pass --c-benchmark")

    python_rates, c_rates, python_cpu, c_cpu = [], [], [], []
    for round_number in range(1, args.rounds + 1):
        rate, cpu = python_rate(args.frames)
        python_rates.append(rate)
        python_cpu.append(cpu)
        rate, cpu = c_rate(args.c_benchmark, args.min_time)
        c_rates.append(rate)
        c_cpu.append(cpu)
        print(f"round {round_number}: Python {python_rates[-1]:6.0f} frames/s, {python_cpu[-1]:5.1f} us CPU/frame"
              f"   C {c_rates[-1]:6.0f} frames/s, {c_cpu[-1]:5.1f} us CPU/frame"
              f"   rate {python_rates[-1] / c_rates[-1]:6.1%}", flush=True)
    python_median, c_median = statistics.median(python_rates), statistics.median(c_rates)
    print(f"median: Python {python_median:.0f} frames/s ({python_median * FRAME_BYTES / 1e9:.1f} GB/s), "
          f"C {c_median:.0f} frames/s: Python at {python_median / c_median:.1%} of the C engine's rate; "
          f"process CPU per frame {statistics.median(python_cpu):.1f} us against {statistics.median(c_cpu):.1f} us")


if __name__ == "__main__":
    main()
