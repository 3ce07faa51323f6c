// The fitted function as the graph's curve, the value table and the single value
// evaluate it, all in extended precision.
#pragma once

// x to the whole power k (k >= 0) by repeated squaring from the lowest bit of k up:
// result = 1, base = x; for each bit of k, if it is set result *= base, then base *= base.
// x^0 is 1, also for x = 0.
long double IntegerPower(long double x, int k);

// The value of the current fit at x. Polynomial: the sum over k = 0 .. TermCount - 1 of
// x^k * Coeffs[k], accumulated from 0 in increasing k. Exponential: e^Coeffs[0] * e^(x * Coeffs[1]).
long double FittedValue(long double x, bool exponential);
