#!/usr/bin/python3
"""Batch work: 1000 files of 200 points fitted at degree 2, by one approxia-fit call and by
a numpy loop (loadtxt + Polynomial.fit + print per file) in one python process, measured
interleaved in the same run: the text report on one process (-j 1) against the target of
5x, and --json on the default worker processes (the usable processors) against 10x. Also
shown: --json on one process and the text on the default workers. Prints the load average.

    /usr/bin/python3 bench/batch_vs_numpy.py [build/approxia-fit] [rounds]
"""
import io
import os
import subprocess
import sys
import tempfile
import time
import contextlib

import numpy as np
from numpy.polynomial import Polynomial

from figures import shown  # bench/figures.py, beside this script

FILES = 1000
POINTS = 200
# (label, options, target ratio against numpy or None)
RUNS = [
    ("text, -j 1", ["-j", "1"], 5.0),
    ("--json, default -j", ["--json"], 10.0),
    ("--json, -j 1", ["--json", "-j", "1"], None),
    ("text, default -j", [], None),
]


def write_files(folder):
    rng = np.random.default_rng(20261222)
    paths = []
    for f in range(FILES):
        x = np.sort(rng.uniform(0, 10, POINTS))
        y = 1.5 + 0.3 * x - 0.02 * x * x + rng.normal(0, 0.05, POINTS)
        path = os.path.join(folder, "run%04d.dat" % f)
        with open(path, "w") as out:
            out.write("X Y\n")
            for a, b in zip(x, y):
                out.write("%.6f %.6f\n" % (a, b))
        paths.append(path)
    return paths


def time_approxia(program, options, paths):
    start = time.perf_counter()
    subprocess.run([program, "--degree", "2"] + options + paths, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def time_numpy(paths):
    sink = io.StringIO()
    start = time.perf_counter()
    with contextlib.redirect_stdout(sink):
        for path in paths:
            data = np.loadtxt(path, skiprows=1)
            fit = Polynomial.fit(data[:, 0], data[:, 1], 2).convert()
            print(path, *fit.coef)
    return time.perf_counter() - start


def median(values):
    return sorted(values)[len(values) // 2]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "approxia-fit")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    with tempfile.TemporaryDirectory() as folder:
        paths = write_files(folder)
        times = {label: [] for label, _, _ in RUNS}
        numpy_times = []
        for _ in range(rounds):  # interleaved, so that all see the same machine
            numpy_times.append(time_numpy(paths))
            for label, options, _ in RUNS:
                times[label].append(time_approxia(program, options, paths))
    n = median(numpy_times)
    print(f"{FILES} files of {POINTS} points, degree 2 (median of {rounds}, {os.cpu_count()} processors,"
          f" load average {os.getloadavg()[0]:.2f} {os.getloadavg()[1]:.2f} {os.getloadavg()[2]:.2f}):")
    print(f"  numpy loop, one process: {n * 1000:.0f} ms")
    for label, _, target in RUNS:
        a = median(times[label])
        ratio = shown(n / a, 2)
        line = f"  approxia-fit {label}: {a * 1000:.0f} ms, ratio {ratio:.2f}x"
        if target is not None:
            line += f" (target >= {target:.0f}x: {'met' if ratio >= target else 'NOT met'})"
        print(line)


if __name__ == "__main__":
    main()
