#!/usr/bin/python3
"""Batch work: 1000 files of 200 points fitted at degree 2, by one approxia-fit call and by
a numpy loop (loadtxt + Polynomial.fit + print per file) in one python process, measured in
the same run. Prints both times and the ratio against the target of 5x.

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

FILES = 1000
POINTS = 200
TARGET = 5.0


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


def time_approxia(program, paths):
    start = time.perf_counter()
    subprocess.run([program, "--degree", "2"] + paths, stdout=subprocess.DEVNULL, check=True)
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


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    program = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "approxia-fit")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with tempfile.TemporaryDirectory() as folder:
        paths = write_files(folder)
        approxia, numpy_times = [], []
        for _ in range(rounds):  # interleaved, so that both see the same machine
            approxia.append(time_approxia(program, paths))
            numpy_times.append(time_numpy(paths))
    a = sorted(approxia)[len(approxia) // 2]
    n = sorted(numpy_times)[len(numpy_times) // 2]
    print(f"{FILES} files of {POINTS} points, degree 2 (median of {rounds}):")
    print(f"  approxia-fit, one call: {a * 1000:.0f} ms")
    print(f"  numpy loop, one process: {n * 1000:.0f} ms")
    print(f"  ratio {n / a:.1f}x (target >= {TARGET:.0f}x): {'met' if n / a >= TARGET else 'NOT met'}")


if __name__ == "__main__":
    main()
