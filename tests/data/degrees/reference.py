#!/usr/bin/env python3
"""The degree table at 60 significant digits (mpmath), for the degrees where R's double
precision falls short (R's poly() works on the raw powers of x):

    python3 tests/data/degrees/reference.py FILE:K ... > tests/data/degrees/exact.tsv

(from the source tree's top folder). The columns are those of reference.R. The points are
read as reals, as Approxia reads them; the basis is the Chebyshev polynomials of X mapped
onto -1 .. 1, whose normal equations (at 60 digits, far beyond their condition) have a
Cholesky factor nested as a QR is: one factor at degree K gives every lower degree.
"""
import re
import sys

import mpmath as mp

mp.mp.dps = 60


def read(path):
    points = []
    for line in open(path, encoding="utf-8", errors="replace"):
        fields = re.split(r"[ \t;]+", line.strip().replace(",", "."))
        if len(fields) == 2:
            try:
                points.append((float(fields[0]), float(fields[1])))
            except ValueError:
                pass
    return points


def table(path, K):
    points = read(path)
    n = len(points)
    xs = [mp.mpf(p[0]) for p in points]
    ys = [mp.mpf(p[1]) for p in points]
    lo, hi = min(xs), max(xs)
    M = K + 1
    basis = []
    for x in xs:
        t = (2 * x - lo - hi) / (hi - lo)
        row = [mp.mpf(1), t]
        for _ in range(2, M):
            row.append(2 * t * row[-1] - row[-2])
        basis.append(row[:M])
    G = [[mp.mpf(0)] * M for _ in range(M)]
    b = [mp.mpf(0)] * M
    for row, y in zip(basis, ys):
        for i in range(M):
            b[i] += row[i] * y
            for j in range(i + 1):
                G[i][j] += row[i] * row[j]
    L = [[mp.mpf(0)] * M for _ in range(M)]
    for i in range(M):
        for j in range(i + 1):
            s = G[i][j] - sum(L[i][l] * L[j][l] for l in range(j))
            L[i][j] = mp.sqrt(s) if i == j else s / L[j][j]

    def forward(v):
        z = []
        for i in range(M):
            z.append((v[i] - sum(L[i][l] * z[l] for l in range(i))) / L[i][i])
        return z

    qb = forward(b)
    yy = sum(y * y for y in ys)
    rss = [yy - sum(qb[j] ** 2 for j in range(k)) for k in range(M + 1)]  # of k terms
    press = [mp.mpf(0)] * (M + 1)
    for row, y in zip(basis, ys):
        z = forward(row)
        h = f = mp.mpf(0)
        for j in range(M):
            h += z[j] ** 2
            f += z[j] * qb[j]
            press[j + 1] += ((y - f) / (1 - h)) ** 2
    for k in range(1, K + 1):
        m = k + 1
        r, nu, p = rss[m], n - m, m + 1
        s = mp.sqrt(r / nu)
        r2 = 1 - r / rss[1]
        adjusted = 1 - (1 - r2) * (n - 1) / nu
        likelihood = n * mp.log(r / n)
        aicc = likelihood + 2 * p + mp.mpf(2 * p * (p + 1)) / (n - p - 1) if n - p - 1 > 0 else None
        bic = likelihood + p * mp.log(n)
        F = (rss[m - 1] - r) / (r / nu)
        pvalue = mp.betainc(mp.mpf(nu) / 2, mp.mpf(1) / 2, 0, nu / (nu + F), regularized=True)
        values = (s, r2, adjusted, aicc, bic, press[m], pvalue)
        print("\t".join([path, str(k)] + ["NaN" if v is None else mp.nstr(v, 20) for v in values]))


for argument in sys.argv[1:]:
    name, K = argument.rsplit(":", 1)
    table(name, int(K))
