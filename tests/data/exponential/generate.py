#!/usr/bin/env python3
"""Writes the data sets of the exponential fitted on Y. Deterministic: the same files every
run, each from its own seed.

    python3 tests/data/exponential/generate.py      (from the source tree's top folder)

None of these seeds set a constant of regression/ExponentialOnY.cpp: they check it.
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
            f.write("%.6g\t%.6f\n" % (x, model(x) + rnd.gauss(0, noise)))


# A decay on a baseline: 5 exp(-0.5 x) + 1, additive noise 0.03. The fit of ln Y misses
# the baseline and the decay rate with it.
write("baseline.dat", "5*exp(-0.5*x) + 1, noise 0.03", [0.25 * i for i in range(41)], 3301,
      lambda x: 5 * math.exp(-0.5 * x) + 1, 0.03)

# A decay to 0 whose tail the noise takes below 0: no logarithm, a start from three points.
write("tail.dat", "3*exp(-0.8*x), noise 0.05", [0.2 * i for i in range(41)], 3302,
      lambda x: 3 * math.exp(-0.8 * x), 0.05)

# Growth with additive noise.
write("growth.dat", "0.5*exp(0.3*x), noise 0.2", [0.5 * i for i in range(31)], 3303,
      lambda x: 0.5 * math.exp(0.3 * x), 0.2)

# Charging towards a level: a negative A on an offset.
write("charging.dat", "10 - 7*exp(-0.4*x), noise 0.05", [0.3 * i for i in range(34)], 3304,
      lambda x: 10 - 7 * math.exp(-0.4 * x), 0.05)

# Far from x = 0: A is huge for the user's x, the fit in centred x is not.
write("far.dat", "2*exp(-0.3*(x - 1000)) + 0.5, noise 0.01", [1000 + 0.5 * i for i in range(25)], 3305,
      lambda x: 2 * math.exp(-0.3 * (x - 1000)) + 0.5, 0.01)
