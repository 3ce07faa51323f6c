#!/usr/bin/env python3
"""Writes the example data files of this folder. Deterministic: the same files every run.

    python3 examples/generate.py        (from the source tree's top folder)
"""
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, header, rows, encoding="utf-8"):
    with open(os.path.join(HERE, name), "w", encoding=encoding, newline="\n") as f:
        for line in header:
            f.write(line + "\n")
        for row in rows:
            f.write(row + "\n")


rnd = random.Random(20240607)

# Pressure sensor calibration: reference pressure, kPa, against the output, mV.
write("calibration.dat",
      ["# Калибровка датчика давления", "# X: эталонное давление, кПа   Y: выходной сигнал, мВ"],
      ["%5.1f  %8.3f" % (p, 2.05 + 0.3984 * p + rnd.gauss(0, 0.04))
       for p in [10.0 * i for i in range(12)]])

# A falling body timed by photogates: time, s, against the distance, m.
write("quadratic.dat",
      ["t\ts", "Путь при равноускоренном движении: t, с; s, м"],
      ["%.2f\t%.3f" % (t, 0.12 + 1.35 * t + 4.87 * t * t + rnd.gauss(0, 0.15))
       for t in [0.2 * i for i in range(16)]])

# Capacitor discharge through a resistor: time, s, against the voltage, V; every Y > 0.
write("decay.dat",
      ["# Разряд конденсатора: t, с; U, В"],
      ["%.1f; %.4f" % (t, 9.80 * math.exp(-0.347 * t) * (1 + rnd.gauss(0, 0.008)))
       for t in [0.5 * i for i in range(21)]])

# Platinum resistance thermometer, written with decimal commas as a spreadsheet exports it.
write("comma.txt",
      ["Температура, °C;Сопротивление, Ом"],
      [("%g;%.3f" % (T, 100 * (1 + 3.9083e-3 * T - 5.775e-7 * T * T) + rnd.gauss(0, 0.02))).replace(".", ",")
       for T in [10.0 * i for i in range(11)]])

# A thermocouple logged once a second while an oven heats up: 1001 points, the most
# the program reads.
write("points1001.dat",
      ["# Нагрев печи: время, с; температура, °C (1001 точка)"],
      ["%d\t%.2f" % (t, 21.4 + 63.0 * (1 - math.exp(-t / 310.0)) + rnd.gauss(0, 0.25))
       for t in range(1001)])
