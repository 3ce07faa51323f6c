#!/usr/bin/python3
"""Times numpy.polynomial.Polynomial.fit(x, y, 999) on the data set of bench_fit.cpp
(1001 points, x evenly over -1 .. 1), for comparison with FitAtDegree/999."""
import sys
import time
import warnings

import numpy as np
from numpy.polynomial import Polynomial


def main():
    degree = int(sys.argv[1]) if len(sys.argv) > 1 else 999
    repetitions = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    i = np.arange(1001, dtype=float)
    x = -1 + 2.0 * i / 1000
    y = np.cos(5 * x) + 2 + 0.01 * np.sin(37.0 * i)
    times = []
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # RankWarning: the fit is ill-conditioned at this degree
        for _ in range(repetitions):
            start = time.perf_counter()
            Polynomial.fit(x, y, degree)
            times.append(time.perf_counter() - start)
    print(f"numpy Polynomial.fit degree {degree}, 1001 points: "
          f"best {min(times) * 1000:.1f} ms, median {sorted(times)[len(times) // 2] * 1000:.1f} ms "
          f"over {repetitions} runs")


if __name__ == "__main__":
    main()
