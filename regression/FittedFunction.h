// The fitted function as the graph's curve, the value table and the single value
// evaluate it, all in extended precision, and its values at the points as the report
// shows them.
#pragma once

#include "regression/LeastSquares.h"

#include <span>

// The two models that the fit command fits.
enum class Model {
    Polynomial,   // y = c[0] + c[1] x + ... + c[m-1] x^(m-1)
    Exponential,  // y = A e^(B x), fitted as ln y = ln A + B x: c[0] = ln A, c[1] = B
};

// A fitted function: its model and its coefficients, which the caller keeps.
struct FittedFunction {
    Model model = Model::Polynomial;
    std::span<const double> coefficients;
};

// x to the whole power k (k >= 0) by repeated squaring from the lowest bit of k up:
// result = 1, base = x; for each bit of k, if it is set result *= base, then base *= base.
// x^0 is 1, also for x = 0.
long double IntegerPower(long double x, int k);

// The value of the function at x. Polynomial: the sum over k of x^k * c[k], accumulated
// from 0 in increasing k. Exponential: e^c[0] * e^(x * c[1]).
long double FittedValue(const FittedFunction& function, long double x);

// The fitted values, residuals and residual sum of squares of `solution` on the points
// (x[i], y[i]), i below solution.fitted.size(), from its coefficients, as FitLeastSquares
// makes them after its elimination: for point i, fitted[i] is the sum over k of
// x^k * c[k] (x^k in extended, formed as x^(k-1) * x), rounded to a real after every term;
// residuals[i] = fitted[i] - y[i] in extended, rounded to a real; residualSumSq the
// extended sum, in point order, of the squares of the residuals, each rounded to a real.
// The plain solver's last step, and the one for coefficients that did not come from the
// elimination. A floating-point error on the way throws FloatingPointError.
void TakeFittedValues(const double* x, const double* y, LeastSquaresSolution& solution);
