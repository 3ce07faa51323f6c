// How sure each number of a fit is, as R's summary.lm, confint and predict.lm give it:
// the standard error and the confidence interval of every coefficient, the residual
// standard deviation s, R², adjusted R², the degrees of freedom ν = N - m and the overall
// F test; at any X the fitted value with its standard error, the confidence interval of
// the mean and the prediction interval of one new reading; and the two bands those
// intervals draw over a range of X. Student's t with ν degrees of freedom, pointwise.
//
// Everything is built on the stable solve (regression/StableFit.h), never on the normal
// equations: its coefficients (the exact least-squares answer rounded to reals), its
// residual sum of squares and standard errors, and the triangular factor R of its
// Chebyshev-basis QR, from which the leverage of a point at x0 is h0 = |R⁻ᵀ c(x0)|², c(x0)
// the basis at x0; it stays accurate where the powers' (XᵀX)⁻¹ is useless.
//
// The exponential model Y = A*exp(B*x) is fitted as ln Y = ln A + B*x: its statistics are
// those of that straight line, A's interval is exp of ln A's (not symmetric about A),
// SE(A) = A SE(ln A), and the intervals of Y at x0 are those of ln Y exponentiated.
//
// Where the stable solution is not right to TrustedStableDigits digits there are no
// statistics at all, and a warning says why: above degree 30 its standard errors, R² and s
// can be far off while its digits are the only hint, and where coefficients underflow as
// reals their standard errors do too (to 0). So it is where there is no solution (fewer
// distinct X than coefficients). A statistic that is not finite as a real is NaN ("not
// defined").
#pragma once

#include "regression/Confidence.h"
#include "regression/Fit.h"
#include "regression/StableFit.h"

#include <limits>
#include <memory>
#include <string>
#include <vector>

// Why statistics are missing.
enum class StatisticsGap {
    None,
    DependentColumns,    // fewer distinct X than coefficients: no solution, no statistics
    Inexact,             // the stable solution has fewer than TrustedStableDigits right
                         // digits: no statistics
    NoDegreesOfFreedom,  // N = m: the fit goes through every point; the coefficients, R² and
                         // the fitted values stand, s and all that needs it is not defined
};

// Right digits of the stable solution below which nothing is built on it.
inline constexpr double TrustedStableDigits = 6;

inline constexpr double NotDefined = std::numeric_limits<double>::quiet_NaN();

struct CoefficientStatistics {
    double value = NotDefined;
    double standardError = NotDefined;
    ConfidenceInterval interval{NotDefined, NotDefined};  // value ± t SE
};

struct FitStatistics {
    bool exponential = false;  // of ln Y = ln A + B*x
    double level = DefaultConfidenceLevel;
    int points = 0;            // N
    int terms = 0;             // m
    int degreesOfFreedom = 0;  // ν = N - m
    StatisticsGap gap = StatisticsGap::DependentColumns;
    double stableDigits = NotDefined;  // of the stable solution; NaN without one
    // Why statistics are missing: the gap's line, in Russian; empty without a gap.
    std::string warning;
    // Of x^0 .. x^(m-1); for the exponential model ln A and B.
    std::vector<CoefficientStatistics> coefficients;
    // The exponential model's A = e^(ln A): SE(A) = A SE(ln A), the interval exp of ln A's.
    // Not defined for a polynomial.
    CoefficientStatistics amplitude;
    double residualSd = NotDefined;        // s = sqrt(RSS / ν)
    double rSquared = NotDefined;          // 1 - RSS / TSS
    double adjustedRSquared = NotDefined;  // 1 - (1 - R²)(N - 1) / ν
    double fStatistic = NotDefined;        // ((TSS - RSS) / (m - 1)) / (RSS / ν)
    double fPValue = NotDefined;           // P(F(m - 1, ν) > fStatistic)
    long double studentQuantile = NotDefined;  // t(1 - (1 - level) / 2, ν)

    // What the predictions read.
    double xMin = NotDefined, xMax = NotDefined;  // of the points
    long double residualSdExtended = NotDefined;
    std::shared_ptr<const StableFactor> factor;
    // The stable solution in the factor's own basis: the fitted function is
    // sum a[j] T_j(t), a = R⁻¹ (Qᵀ y)[0 .. m-1], in extended (empty without a factor).
    std::vector<long double> basisCoefficients;
};

// The statistics of the fit of `terms` coefficients to the n points (x[i], y[i]) at
// `level`, from `stable`, the stable solve of those same points (SolveStable(x, y, n,
// terms), y as the model fits it: ln Y for the exponential). `level` strictly between 0
// and 1, else CommandError (ConfidenceLevelText). Raises no floating-point flag.
FitStatistics ComputeFitStatistics(const StableSolution& stable, const double* x, int n, int terms,
                                   bool exponential, double level = DefaultConfidenceLevel);

// The same for `fit`, from `stable`, the stable solve of its points (StableSolveOf(fit)).
FitStatistics ComputeFitStatistics(const Fit& fit, const StableSolution& stable, double level = DefaultConfidenceLevel);

// The name of coefficient k in the statistics: "A<k>", or "ln A" and "B" for the
// exponential model (whose A is "A").
std::string StatisticsCoefficientName(int k, bool exponential);

// The stable solution at x in the model's Y (ln Y for the exponential): sum a[j] c_j(x)
// with c(x) the basis at x as the leverage forms it, so that the fitted value and its
// leverage come from the one factor. The powers' coefficients rounded to reals cannot
// stand in for it: summed at x they lose everything from degree 50 or so, where the basis
// loses nothing. NaN without a factor (a gap other than NoDegreesOfFreedom).
long double StableFittedValue(const FitStatistics& statistics, long double x);

// The fit at one X.
struct Prediction {
    long double x = 0;
    double y = NotDefined;              // ŷ0 = StableFittedValue at x (exponential: e^(ln ŷ0))
    double standardError = NotDefined;  // se_fit = s sqrt(h0); exponential: ŷ0 s sqrt(h0)
    ConfidenceInterval confidence{NotDefined, NotDefined};  // of the mean: ŷ0 ± t s sqrt(h0)
    ConfidenceInterval prediction{NotDefined, NotDefined};  // of a new reading: ŷ0 ± t s sqrt(1 + h0)
    bool extrapolated = false;          // x outside [x_min, x_max] of the points
};

// The prediction at x. ŷ0 is defined without a gap or with NoDegreesOfFreedom; the rest
// only without a gap. The exponential model's intervals are those of ln Y exponentiated.
// Raises no floating-point flag.
Prediction PredictAt(const FitStatistics& statistics, long double x);

// The two bands at one X, in the model's Y (the exponential model's exponentiated); not
// finite where a bound is beyond the extended range.
struct BandValues {
    long double confidenceLower, confidenceUpper;
    long double predictionLower, predictionUpper;
};

// The confidence band of the mean and the prediction band at each X of `x`, in order;
// empty when the statistics have a gap. Raises no floating-point flag.
std::vector<BandValues> BandsAt(const FitStatistics& statistics, const std::vector<long double>& x);
