// Every place where a polynomial changes sign on an interval, each bracketed apart from
// the others, for a root finder to refine: the calibration's roots of f(x) - Y0 and the
// bounds of its intervals.
//
// The polynomial is given by its values (any way of computing it) and a bound on its
// degree n. On a part [u, v] of the interval its values at the n + 1 Chebyshev points
// u + (v - u) (1 + cos(j pi / n)) / 2 (the ends among them) determine it exactly: their
// interpolant p(s) = sum b_l T_l(s), s from -1 to 1 over the part, is the polynomial.
// Since |T_l| <= 1 there:
//   - |b_0| > sum of |b_l| over l >= 1: p has no zero on the part;
//   - the same of the derivative's coefficients: p is monotonic there, with one zero or
//     none, which the signs at the ends tell;
//   - up to degree 40, the same two questions of p's Bernstein form over the part (its
//     coefficients all of one sign beyond their rounding: no zero; its differences all of
//     one sign: monotonic), which also settle parts over which p grows by orders of
//     magnitude, as it does beyond the points of a fit;
//   - none of these: the part is halved and each half looked at in the same way.
// Halving ends: near a simple zero the tests pass once the part is small against the
// distance to the next zero, and far from zeros the first ones do; a zero of even
// multiplicity (a touch without a change of sign) stops the halving after at most 90
// halvings, where the signs at the points are all that is left to go by. A value that
// is wrong by its rounding can hide or add a change of sign only where the polynomial
// is within that rounding of 0 (n + 1 times it at most, through the coefficients). The
// work is bounded: after MaxParts(n) parts the rest is given by the signs at their ends,
// and the answer says it is not complete. Each part costs some (n + 1)² operations and
// n + 1 values; a simple root takes two to four parts once the halving has come down to
// it, so that the bound allows every root of degrees up to 100 or so (T_100's 100 take
// some 450 parts), a few at degree 800 and none to speak of at 2 000, where a part costs
// as much as a whole search at degree 10.
#pragma once

#include <functional>
#include <vector>

struct SignChange {
    long double lower = 0, upper = 0;      // lower < upper
    long double atLower = 0, atUpper = 0;  // the values there: of opposite signs, or one 0
};

struct SignChanges {
    // In increasing order and apart (a 0 shared by two parts counts once).
    std::vector<SignChange> changes;
    // False when the work ran out before every part was decided: a part then counts as
    // one change when the signs at its ends differ, and it may hide others.
    bool complete = true;
};

// How many parts FindSignChanges looks at, at most, for degree n: about 1E8 / (n + 1)²,
// 16 .. 20 000.
int MaxParts(int degree);

// The changes of sign of `value`, a polynomial of degree at most `degree` (>= 1), on
// [lower, upper] (lower < upper, both finite): the ends count, so a 0 at an end is a
// change. Values that are not finite make a part undecided. `value` is called only with
// points of [lower, upper].
SignChanges FindSignChanges(const std::function<long double(long double)>& value, int degree, long double lower,
                            long double upper);
