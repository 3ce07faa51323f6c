// The least-squares solver written out step by step, as plainly as possible, with no
// shortcut: the yardstick that the program's solver must match bit for bit.
#pragma once

#include <vector>

struct LiteralFit {
    bool singular = false;
    int raisedFlags = 0;  // overflow, division by zero, invalid operation raised on the way
    std::vector<double> coeffs;
    std::vector<double> fitY;
    std::vector<double> residual;
    long double residualSumSq = 0;
};

// Fits m coefficients to the n points x, y.
LiteralFit FitLiterally(const double* x, const double* y, int n, int m);
