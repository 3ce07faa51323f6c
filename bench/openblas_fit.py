#!/usr/bin/python3
"""numpy.polynomial.Polynomial.fit on the points of process_bench.py (1001 points, X evenly
over -1 .. 1) with OpenBLAS on one thread, for process_bench.py's --json comparison: it
reads a degree a line from standard input and answers each with the seconds that one fit
took (the call only). Its first line names the BLAS that numpy loaded and its kernel.
process_bench.py starts it with Debian's libopenblas0-pthread in LD_LIBRARY_PATH, so that
OpenBLAS serves this comparison alone, whatever BLAS the system chose."""
import ctypes
import sys
import time
import warnings

import numpy as np
from numpy.polynomial import Polynomial


def blas_name():
    with open("/proc/self/maps") as maps:
        paths = {line.split()[-1] for line in maps if ".so" in line}
    openblas = [p for p in paths if "openblas" in p]
    if not openblas:
        return "reference BLAS (OpenBLAS not loaded)"
    library = ctypes.CDLL(sorted(openblas)[0])
    library.openblas_get_corename.restype = ctypes.c_char_p
    library.openblas_get_num_threads.restype = ctypes.c_int
    return (f"OpenBLAS {sorted(openblas)[0]}, kernel {library.openblas_get_corename().decode()}, "
            f"{library.openblas_get_num_threads()} thread(s)")


def main():
    i = np.arange(1001, dtype=float)
    x = -1 + 2.0 * i / 1000
    y = np.cos(5 * x) + 2 + 0.01 * np.sin(37.0 * i)
    warnings.simplefilter("ignore")  # RankWarning: ill-conditioned at high degrees
    Polynomial.fit(x, y, 10)  # the libraries loaded
    print(blas_name(), flush=True)
    for line in sys.stdin:
        degree = int(line)
        start = time.perf_counter()
        Polynomial.fit(x, y, degree)
        print(time.perf_counter() - start, flush=True)


if __name__ == "__main__":
    main()
