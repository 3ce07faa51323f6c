// How many significant digits of a fit's coefficients can be trusted: measured
// against the stable solve up to degree 30, above it estimated from the accuracy probes
// that the solver carries through its elimination.
#pragma once

#include "regression/Fit.h"
#include "regression/StableFit.h"

#include <string>
#include <vector>

struct AccuracyVerdict {
    bool estimated = false;  // false after a singular system, an error or before any fit
    double digits = 0;       // of the worst coefficient, 0 .. 17
    // A coefficient whose term (|coefficient| * scale[k]) is at most this fraction of the
    // largest term is a 0 within the fit's error: its error counts against the largest term.
    double zeroBelow = 0;
    // Measured against the stable solve, or proved by the bound on the fit's own normal
    // equations, rather than only estimated from the probes.
    bool measured = false;
    // The bound shows each coefficient right to at least one significant digit of its own
    // (0.09 of itself), so that none needs measuring to know that (CoefficientDigits).
    bool eachCoefficientProved = false;
};

// Below this many digits the coefficients are called unreliable.
inline constexpr double ReliableDigits = 3;

// The least fraction below which a term counts as 0 (zeroBelow is never smaller).
inline constexpr long double ZeroTermFraction = 0x1p-44L;

// The verdict on the solver's fit `fit`, with scale[k] = sqrt(sum x^(2k)) as its probes
// carry it. `stable` is the stable solve of the points as the fit took them (fit.x and
// fit.modelY), made only where the verdict needs it.
// Up to degree 30 (ExactStableTerms) it is measured: the coefficients against the stable
// solve of the same points, exact to 15 digits, a coefficient whose term lies below the
// fit's error against the largest term (normwise) counting against that term.
// Unless `exact`, a bound that holds comes first there, at a small part of the fit's cost:
// the fit's normal equations as formed, with the rounding that forming them may have done,
// show how far the coefficients can be from the exact solution. Where that proves at least
// ReliableDigits + 3 right digits (no warning either way), the digits are the larger of
// that proof and the probes' estimate below, and the stable solve is not run. `exact`
// always measures (the digits approxia-fit --json prints).
// Above it, or where the stable solve has nothing to say, it is estimated from the probes:
// with z_j = |c_j| * scale[j] and u = 2^-64, the relative error of the worst
// coefficient is
//   0.1 * sqrt(Ne) * u * max_j z_j * max_k (g_k / size_k) + 2^-53
// where g_k is the larger of max_p |solution[p][k]| and what the Chebyshev polynomial of
// degree m-1 over X's range shows of the normal equations' inverse (a bound that holds
// however the elimination went), Ne = scale[r]^4 / scale[2r]^2, r = (m-1)/2, is the
// number of points that carry the high power sums, and size_k is |c_k|, or
// max_j z_j / scale[k] for a coefficient whose term is below the same estimate taken
// normwise (every size the latter). digits is -log10 of it, limited to 0 .. 17; 0 when a
// probe overflowed.
AccuracyVerdict EstimateAccuracy(const Fit& fit, StableOnDemand& stable, bool exact = false);

// The significant digits of each of the fit's coefficients that agree with the
// stable solve of the same points, 0 .. 17: -log10 of |c_k - s_k| / |s_k| (plus
// 2^-56), never more than the stable solve's own digits; 0 for a coefficient off by its
// own size or more (a wrong sign, s_k = 0). Where the term of s_k over the points,
// |s_k| sqrt(sum x^2k), is below 2^-100 of the largest, s_k is a 0 to its own rounding,
// which only a coefficient whose term is as small matches (17 digits, else 0). Up to
// degree 30 the stable solve is the exact least-squares answer to 15 digits, so these are
// the coefficients' right digits; above it they are measured against an answer right to
// its `digits` only, and empty where that is below 2. Empty too where the stable solve has
// nothing to say (dependent columns). `stable` as for EstimateAccuracy. Leaves the
// floating-point flags as they were.
std::vector<double> CoefficientDigits(const Fit& fit, StableOnDemand& stable);

// "Коэффициенты ненадёжны: система нормальных уравнений плохо обусловлена (верных
// значащих цифр: около <digits, rounded down>)."
std::string UnreliableCoefficientsText(double digits);
