// A least-squares polynomial fit that never forms the normal equations: Householder QR of
// the Vandermonde matrix of X centred and scaled onto -1 .. 1, in extended precision.
// It stands beside the report's fit (which it never replaces) and gives what scripts ask
// for: coefficients that stay right on ill-conditioned data, their standard errors and R².
#pragma once

#include <vector>

struct StableSolution {
    // False when the columns are dependent (fewer distinct X than coefficients): then
    // nothing else is meaningful.
    bool solved = false;
    // Coefficients of x^0 .. x^(m-1), as reals (infinite where one is beyond the real range).
    std::vector<double> coefficients;
    // The standard error of every coefficient, sqrt of the diagonal of s² (VᵀV)⁻¹ with
    // s² = residual sum of squares / (N - m); NaN when N <= m.
    std::vector<double> standardErrors;
    // 1 - residual sum of squares / the sum of squares of Y about its mean; NaN when every
    // Y is the same.
    double rSquared = 0;
    long double residualSumSq = 0;
};

// Fits m coefficients (1 <= m <= n) to the n points (x[i], y[i]). Allocates its working
// storage; leaves the floating-point flags as they were.
StableSolution SolveStable(const double* x, const double* y, int n, int m);
