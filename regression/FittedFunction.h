// The fitted function as the graph's curve, the value table and the single value
// evaluate it, all in extended precision, and its values at the points as the report
// shows them.
#pragma once

// x to the whole power k (k >= 0) by repeated squaring from the lowest bit of k up:
// result = 1, base = x; for each bit of k, if it is set result *= base, then base *= base.
// x^0 is 1, also for x = 0.
long double IntegerPower(long double x, int k);

// The value of the current fit at x. Polynomial: the sum over k = 0 .. TermCount - 1 of
// x^k * Coeffs[k], accumulated from 0 in increasing k. Exponential: e^Coeffs[0] * e^(x * Coeffs[1]).
long double FittedValue(long double x, bool exponential);

// FitY, Residual and ResidualSumSq of the PointCount points from Coeffs[0 .. TermCount-1],
// as FitLeastSquares leaves them after its elimination: for point i, FitY[i] is the sum
// over k = 0 .. TermCount-1 of x^k * Coeffs[k] (x^k in extended, formed as x^(k-1) * x),
// rounded to a real after every term; Residual[i] = FitY[i] - DataY[i] in extended,
// rounded to a real; ResidualSumSq the extended sum, in point order, of the squares of the
// deviations, each rounded to a real. For coefficients that did not come from the
// elimination. A floating-point error on the way throws FloatingPointError.
void TakeFittedValues();
