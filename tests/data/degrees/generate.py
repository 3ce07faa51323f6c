#!/usr/bin/env python3
"""Writes the data sets of the degree table's checks against R. Deterministic: the same
files every run, each from its own seed.

    python3 tests/data/degrees/generate.py      (from the source tree's top folder)

None of these seeds set a constant of regression/DegreeTable.cpp: they check it.
"""
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, header, points, seed, model, noise, digits=6):
    rnd = random.Random(seed)
    with open(os.path.join(HERE, name), "w", encoding="utf-8", newline="\n") as f:
        f.write("# " + header + "\n")
        for x in points:
            y = model(x) + (rnd.gauss(0, noise) if noise > 0 else 0)
            f.write("%.*g\t%.*g\n" % (digits, x, digits, y))


# A quintic on unevenly spaced X over -2 .. 2.
write("quintic.dat", "1 + x - 0.5*x^2 - 0.8*x^3 + 0.1*x^4 + 0.15*x^5, noise 0.05, uneven X",
      [-2 + 4 * (i / 39) ** 1.3 for i in range(40)], 3311,
      lambda x: 1 + x - 0.5 * x ** 2 - 0.8 * x ** 3 + 0.1 * x ** 4 + 0.15 * x ** 5, 0.05)

# Calendar years: a cubic trend over 1950 .. 2025, far from x = 0.
write("years.dat", "12 + 0.3*(x - 1990) - 0.004*(x - 1990)^2 + 0.0002*(x - 1990)^3, noise 0.3, years",
      list(range(1950, 2026)), 3312,
      lambda x: 12 + 0.3 * (x - 1990) - 0.004 * (x - 1990) ** 2 + 0.0002 * (x - 1990) ** 3, 0.3)

# A quadratic with no noise, every value exact as a real: the fit of degree 2 goes through
# every point.
write("exact.dat", "3 - 2*x + 0.5*x^2 exactly", list(range(10)), 0, lambda x: 3 - 2 * x + 0.5 * x * x, 0)
