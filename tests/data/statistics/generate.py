#!/usr/bin/env python3
"""Writes the data sets of the fit statistics' checks against R. Deterministic: the same
files every run, each from its own seed.

    python3 tests/data/statistics/generate.py      (from the source tree's top folder)

None of these seeds set a constant of regression/FitStatistics.cpp: they check it.
"""
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, header, points, seed, model, noise):
    rnd = random.Random(seed)
    with open(os.path.join(HERE, name), "w", encoding="utf-8", newline="\n") as f:
        f.write("# " + header + "\n")
        for x in points:
            f.write("%.6g\t%.6g\n" % (x, model(x) + rnd.gauss(0, noise)))


# A cubic on unevenly spaced X.
write("cubic.dat", "1 - 2*x + 0.5*x^2 + 0.3*x^3, noise 0.4, uneven X", [0.35 * i + 0.02 * i * i for i in range(25)],
      4101, lambda x: 1 - 2 * x + 0.5 * x ** 2 + 0.3 * x ** 3, 0.4)

# A quadratic measured three times at each of six X.
write("replicates.dat", "3 + 0.8*x - 0.05*x^2, noise 0.2, three readings at each X",
      [x for x in range(0, 12, 2) for _ in range(3)], 4102, lambda x: 3 + 0.8 * x - 0.05 * x * x, 0.2)

# A straight line through four points: two degrees of freedom, where t is far from the normal.
write("four.dat", "2 + 0.5*x, noise 0.3, four points", [1, 2, 4, 7], 4103, lambda x: 2 + 0.5 * x, 0.3)

# Far from x = 0: a quadratic over 1000 .. 1010.
write("shifted.dat", "5 + 0.2*(x - 1000) - 0.01*(x - 1000)^2, noise 0.02", [1000 + 0.5 * i for i in range(21)], 4104,
      lambda x: 5 + 0.2 * (x - 1000) - 0.01 * (x - 1000) ** 2, 0.02)

# For the calibration: an S-shaped cubic that Y = 10 crosses three times between 0 and 10.
write("scurve.dat", "10 + 0.2*(x - 2)(x - 5)(x - 8), noise 0.3", [0.25 * i for i in range(41)], 3201,
      lambda x: 10 + 0.2 * (x - 2) * (x - 5) * (x - 8), 0.3)

# For the calibration: a straight line whose slope the noise hides (unbounded intervals).
write("flat.dat", "3 + 0.02*x, noise 1, ten points", list(range(10)), 3202, lambda x: 3 + 0.02 * x, 1.0)
