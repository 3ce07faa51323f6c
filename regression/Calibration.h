// Calibration: the X of an unknown from its measured Y, read off a fitted curve, with the
// interval that goes with it, and the detection and quantification limits of a straight
// line.
//
// The fitted function inverted is the stable solution, as the statistics evaluate it
// (StableFittedValue: the solve's own basis, the leverage from the same factor), so that
// the interval and the statistics of a Y at X agree: with one reading, X lies in the
// inversion interval exactly when Y0 lies in the prediction interval at X that PredictAt
// gives. The cost is that of the search: some 0.3 ms at degree 10, 5 ms at 30, 0.2 s at
// 100, and about 2 s (with some roots perhaps not found, and said so) in the hundreds. The report's coefficients (which the single value and the graph use) come from
// the normal equations and may differ from it in their last digits, or by more on
// ill-conditioned data. The exponential model is its line in ln Y: ln Y0 is read on it.
//
// For a reading Y0, the mean of k replicates (k >= 1):
//   - X̂: every X in [x_min, x_max] (the points' range) where f(X) = Y0, in increasing
//     order. With none there, the nearest root outside within one range width of it,
//     marked extrapolated. Each root is bracketed by the changes of sign of f - Y0 on
//     the range, then beyond it by one width w if need be (FindSignChanges,
//     regression/SignChanges.h, on the function's Chebyshev series), and refined with
//     TOMS 748 in extended on StableFittedValue to the real nearest to it. The
//     exponential model has the closed form X̂ = (ln Y0 - ln A) / B.
//   - The inversion interval: {x : (Y0 - f(x))² <= t² s² (1/k + h(x))}, t = t(1 - α/2, ν),
//     h the leverage. Its pieces are the runs between the changes of sign of the left side
//     less the right, a polynomial of degree 2 (m - 1) in x (its Chebyshev series from
//     those of f and h), found over the whole line: on the range itself, and beyond each
//     end through x = end ± w (1/u - 1), u from 1 to 0, under which u^(2m-2) times it is
//     a polynomial in u too. Each bound is refined on the defining values
//     (StableFittedValue and StableFactor::Leverage) to the outermost real that meets the
//     inequality. Given are the pieces that hold an X̂, meet the range or are unbounded
//     (an unbounded end is infinite); a bounded piece beyond the range with no X̂
//     (another arm of a curve, out where it was never calibrated) is left out, and the
//     note says so. Where t s is within the rounding of f itself (points on the curve to their last
//     digits) the inequality is all rounding, and its pieces are the Wald intervals, to
//     which it comes down as t s goes to 0.
//   - The Wald interval X̂ ± t s sqrt(1/k + h(X̂)) / |f'(X̂)| about each X̂, the second form.
//   - A note when the slope is not significant at the level: |f'(X̂)| <= t SE(f'(X̂)), for
//     a straight line |b| <= t SE(b), that is g = t² s² / (b² Sxx) >= 1, where the
//     inversion interval is unbounded or everything.
#pragma once

#include "regression/FitStatistics.h"

#include <string>
#include <vector>

// A piece of an interval of X; -inf or +inf where it is unbounded.
struct XInterval {
    double lower = 0;
    double upper = 0;
};

struct InversePrediction {
    long double y = 0;   // Y0
    int replicates = 1;  // k
    double level = DefaultConfidenceLevel;
    // X̂ in increasing order: the roots in the range, or the one extrapolated root.
    std::vector<double> x;
    bool extrapolated = false;
    // False where the statistics cannot give intervals (a gap, or ν = 0): then both lists
    // are empty.
    bool intervalsDefined = false;
    std::vector<XInterval> intervals;  // the inversion interval's pieces, increasing
    std::vector<XInterval> wald;       // one about each X̂
    bool slopeNotSignificant = false;
    // False when finding the roots ran out of work (degrees in the hundreds): some may be
    // missing.
    bool complete = true;
    // What the numbers alone do not say, in Russian, one clause after another ("; "):
    // no solution in the range, an extrapolated root, a slope that is not significant,
    // pieces left out, why there are no intervals. Empty when there is nothing to say.
    std::string note;
};

// The texts of the note.
inline constexpr const char* NoSolutionText = "нет решения в диапазоне X";
inline constexpr const char* ExtrapolatedText = "экстраполяция: корень вне диапазона X";
inline constexpr const char* SlopeNotSignificantText = "наклон незначим";
inline constexpr const char* PiecesLeftOutText = "части интервала вдали от диапазона X не показаны";
inline constexpr const char* IncompleteText = "поиск корней прерван, часть корней может быть не найдена";

// X from Y0 = `y`, the mean of `replicates` readings (at least 1), on the fit whose
// statistics these are, at their level. Without statistics to stand on (a gap other than
// NoDegreesOfFreedom) there is no X̂ and the note is the statistics' warning. Raises no
// floating-point flag.
InversePrediction PredictX(const FitStatistics& statistics, long double y, int replicates = 1);

// The detection and quantification limits by the rules of ICH Q2 for a straight line:
// LOD = 3.3 s / |b|, LOQ = 10 s / |b|, s the residual standard deviation and b the slope.
struct DetectionLimits {
    bool straightLine = false;  // a polynomial of degree 1: the rules apply
    double detection = NotDefined;
    double quantification = NotDefined;
};

inline constexpr const char* DetectionRuleText = "3,3·s/|b|";
inline constexpr const char* QuantificationRuleText = "10·s/|b|";
inline constexpr const char* DetectionLimitsOnlyForLineText =
    "Пределы обнаружения (3,3·s/|b|) и количественного определения (10·s/|b|) определены только для прямой";

// NaN limits where the statistics have a gap or the slope is 0.
DetectionLimits DetectionLimitsOf(const FitStatistics& statistics);
