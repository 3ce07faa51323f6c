// Least squares on Y itself for the exponential: Y = A*exp(B*x) and Y = A*exp(B*x) + C
// fitted to the points as they are, beside the report's fit of ln Y (which they never
// replace), and which of the three the data support.
//
// Variable projection: for a fixed B the linear parameters (A, or A and C) are the
// least-squares solution of a one- or two-column QR in extended precision, so the fit is
// a minimisation of RSS(B) alone. It starts from the fit of ln Y on x when every Y is
// above 0, else from the means of Y over the three thirds of the range of X; it brackets
// the minimum, narrows it with Brent's method and ends on the root of dRSS/dB, where the
// gradient is 0 within its own rounding in extended. Internally x is centred and scaled
// onto the range, and each exponential is taken from the end of the range where it is
// largest, so that no value overflows; A, B and C are those of the user's x. The standard
// errors come from the QR of the Jacobian at the minimum, as R's summary(nls) gives them.
#pragma once

#include "regression/Confidence.h"

#include <limits>
#include <string>
#include <vector>

enum class ExponentialOnYModel {
    Scaled,  // Y = A*exp(B*x): A and B
    Offset,  // Y = A*exp(B*x) + C: A, B and C
};

// The value of `model` in approxia-fit's JSON: "exponential-y" or "exponential-offset".
const char* ModelKey(ExponentialOnYModel model);
// "Y = A*exp(B*x)" or "Y = A*exp(B*x) + C".
const char* ModelFormula(ExponentialOnYModel model);

// Why a fit on Y was refused. Every refusal comes with a message; none with a number.
enum class ExponentialOnYRefusal {
    None,             // fitted: the values are those of the minimum
    TooFewPoints,     // N must exceed the number of parameters
    TooFewDistinctX,  // fewer distinct X than parameters
    FlatDirection,    // RSS does not change along some direction at the minimum: the
                      // parameters are not determined (Y all alike, or a term that only
                      // one end point feels)
    StraightLine,     // Y = A*exp(B*x) + C: the points lie on a straight line to the
                      // precision of the data, the limit B -> 0 with A -> infinity
    UnboundedB,       // RSS keeps falling as |B| grows: there is no minimum at a finite B
    NotConverged,     // the search for B ended without a minimum
    OutOfRange,       // a value not finite in the data, or A, C or an error beyond the reals
};

// One least-squares fit on Y. Refused, `converged` is false, `message` says why and every
// number below is NaN (the vectors empty), except `points`, `parameters` and `iterations`.
struct ExponentialFitOnY {
    ExponentialOnYModel model = ExponentialOnYModel::Scaled;
    bool converged = false;
    ExponentialOnYRefusal refusal = ExponentialOnYRefusal::NotConverged;
    std::string message;  // the refusal, in Russian (empty when converged)
    int points = 0;       // N
    int parameters = 0;   // 2 (A, B) or 3 (A, B, C)
    int iterations = 0;   // steps of the search in B, each one linear solve
    // In extended, each within the range of reals (else OutOfRange).
    long double a = std::numeric_limits<long double>::quiet_NaN();
    long double b = std::numeric_limits<long double>::quiet_NaN();
    long double c = std::numeric_limits<long double>::quiet_NaN();  // 0 for Y = A*exp(B*x)
    // A, B and (for the offset model) C, as the two vectors below list them.
    std::vector<long double> parameterValues() const;
    // Of A, B[, C]: sqrt of the diagonal of s² (JᵀJ)⁻¹, J the Jacobian at the minimum (from
    // its QR), s² = RSS / (N - p); 0 for an exact fit.
    std::vector<double> standardErrors;
    // Of A, B[, C]: value ± t * standard error, t the Student quantile of N - p degrees of
    // freedom for `confidenceLevel` (two-sided).
    std::vector<ConfidenceInterval> confidenceIntervals;
    double confidenceLevel = DefaultConfidenceLevel;
    long double residualSumSq = std::numeric_limits<long double>::quiet_NaN();
    double residualSd = std::numeric_limits<double>::quiet_NaN();  // s = sqrt(RSS / (N - p))
    // 1 - RSS / the sum of squares of Y about its mean (below 0 where Y = A*exp(B*x) does
    // worse than the mean); NaN when every Y is the same.
    double rSquared = std::numeric_limits<double>::quiet_NaN();
    // N ln(RSS/N) + 2k + 2k(k+1)/(N-k-1) with k = parameters + 1 (σ counted, as R's logLik
    // does); NaN where N - k - 1 <= 0, -infinity for an exact fit.
    double aicc = std::numeric_limits<double>::quiet_NaN();
};

// The arithmetic of the search up to Brent's method: reals (quicker), or extended (the
// plain form). The root of dRSS/dB that ends it, and all that follows, is in extended
// either way, so that both give the same minimum to the last bits.
enum class ExponentialSearch { Real, Extended };

// Fits `model` to the n points (x[i], y[i]) by least squares on Y. `confidenceLevel` lies
// strictly between 0 and 1 (else CommandError with ConfidenceLevelText). Allocates its
// working storage; leaves the floating-point flags as they were.
ExponentialFitOnY FitExponentialOnY(const double* x, const double* y, int n, ExponentialOnYModel model,
                                    double confidenceLevel = DefaultConfidenceLevel,
                                    ExponentialSearch search = ExponentialSearch::Real);

// The report's fit of ln Y on x (multiplicative noise: Y = A*exp(B*x)*exp(e)), taken to the
// exact least-squares answer, and what it leaves on Y.
struct LinearisedExponential {
    bool fitted = false;  // false when some Y <= 0 or every X is the same
    long double a = std::numeric_limits<long double>::quiet_NaN();
    long double b = std::numeric_limits<long double>::quiet_NaN();
    long double residualSumSqOnLnY = std::numeric_limits<long double>::quiet_NaN();
    long double residualSumSqOnY = std::numeric_limits<long double>::quiet_NaN();
    double residualSdOnY = std::numeric_limits<double>::quiet_NaN();  // sqrt(RSS on Y / (N - 2))
    // AICc of its likelihood for Y: that of ln Y plus the Jacobian of the logarithm,
    // N ln(RSS_lnY / N) + 2 Σ ln Y + 2k + 2k(k+1)/(N-k-1), k = 3. This puts it on the same
    // footing as the fits on Y; their smaller RSS on Y alone would always win.
    double aicc = std::numeric_limits<double>::quiet_NaN();
};

enum class ExponentialChoice {
    None,        // no model could be compared
    Linearised,  // the report's fit of ln Y
    Scaled,      // Y = A*exp(B*x) on Y
    Offset,      // Y = A*exp(B*x) + C on Y
};

// The three models side by side, and which one the data support by AICc: the least AICc,
// except that a simpler model (the fit of ln Y first, then Y = A*exp(B*x) on Y) within 2 of
// it is taken instead, since so small a difference gives no cause to leave it.
struct ExponentialComparison {
    LinearisedExponential linearised;
    ExponentialFitOnY scaled;
    ExponentialFitOnY offset;
    ExponentialChoice supported = ExponentialChoice::None;
    // Every other model that has an AICc lies at least 2 above the one supported.
    bool clear = false;
    // One line, in Russian: the model supported and by how much, or why none is.
    std::string verdict;
};

// Both fits on Y (at `confidenceLevel`) and the fit of ln Y of the n points, compared.
ExponentialComparison CompareExponentials(const double* x, const double* y, int n,
                                          double confidenceLevel = DefaultConfidenceLevel);

// The title of a model in the verdict: "Y = A*exp(B*x) по ln Y", "Y = A*exp(B*x) по Y",
// "Y = A*exp(B*x) + C по Y"; empty for None.
std::string ChoiceTitle(ExponentialChoice choice);
