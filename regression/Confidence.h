// The confidence level of the statistics, and the quantiles and tail of Student's t and
// Fisher's F that go with it (Boost.Math, in extended).
#pragma once

struct ConfidenceInterval {
    double lower = 0;
    double upper = 0;
};

inline constexpr double DefaultConfidenceLevel = 0.95;

// What a level that is not strictly between 0 and 1 is refused with.
inline constexpr const char* ConfidenceLevelText = "Доверительная вероятность должна лежать между 0 и 1.";

// Whether `level` lies strictly between 0 and 1.
bool IsConfidenceLevel(double level);

// Throws CommandError(ConfidenceLevelText) unless IsConfidenceLevel(level).
void CheckConfidenceLevel(double level);

// The two-sided quantile of Student's t with `degreesOfFreedom` (at least 1) for `level`:
// t(1 - (1 - level) / 2), as R's qt(1 - alpha / 2, df) gives it. NaN for a level or a
// number of degrees of freedom outside their range; raises no floating-point flag it
// did not find.
long double StudentQuantile(double level, int degreesOfFreedom);

// The upper tail P(F > f) of Fisher's F with (d1, d2) degrees of freedom, as R's
// pf(f, d1, d2, lower.tail = FALSE): 0 for an infinite f, NaN for a NaN or negative f or
// degrees of freedom below 1.
long double FisherUpperTail(long double f, int d1, int d2);
