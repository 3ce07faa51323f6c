// How many significant digits of the last fit's coefficients can be trusted, estimated
// from the accuracy probes that the solver carries through its elimination.
#pragma once

#include <string>

struct AccuracyVerdict {
    bool estimated = false;  // false after a singular system, an error or before any fit
    double digits = 0;       // of the worst coefficient, 0 .. 17
};

// Below this many digits the coefficients are called unreliable.
inline constexpr double ReliableDigits = 3;

// A coefficient whose term, |Coeffs[k]| * scale[k], is at most this fraction of the largest
// term counts as 0: its error is measured against the scale of the others.
inline constexpr long double ZeroTermFraction = 0x1p-44L;

// The verdict on the last FitLeastSquares: with z_j = |Coeffs[j]| * scale[j] and
// u = 2^-64, the relative error of the worst coefficient is estimated as
//   0.1 * sqrt(Ne) * u * max_j z_j * max_k (g_k / |Coeffs[k]|) + 2^-53
// where g_k is the larger of max_p |solution[p][k]| and what the Chebyshev polynomial of
// degree m-1 over X's range shows of the normal equations' inverse (a bound that holds
// however the elimination went: it catches an elimination lost in rounding itself), and
// Ne = scale[r]^4 / scale[2r]^2, r = (m-1)/2, is the number of points that carry the high
// power sums (N when all X are alike in size)
// (a coefficient whose term is at most ZeroTermFraction of the largest is a 0 and counts
// against the scale of the others: its error against max_j z_j / scale[k]), and digits is
// -log10 of it, limited to 0 .. 17; 0 when a probe overflowed.
AccuracyVerdict EstimateAccuracy();

// "Коэффициенты ненадёжны: система нормальных уравнений плохо обусловлена (верных
// значащих цифр: около <digits, rounded down>)."
std::string UnreliableCoefficientsText(double digits);
