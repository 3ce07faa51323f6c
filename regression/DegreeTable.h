// Which degree the data support: for every polynomial degree 1 .. K the numbers that weigh
// the fit against its number of coefficients, and the degree they recommend.
//
// All of it comes from one stable solve, at degree K (regression/StableFit.h). Its QR is
// nested: the factor of the first k columns of the Chebyshev basis is the leading k x k
// block of R, so Qᵀy gives the residual sum of squares of every lower degree (the sum of
// the squares of its entries from k on), and one triangular solve per point, w = R⁻ᵀ c(x),
// gives row i of Q, whose first k entries give that point's leverage (their squares
// summed) and fitted value (their products with Qᵀy summed) at k coefficients.
//
// With m = degree + 1 coefficients and p = m + 1 parameters (σ counted, as R's logLik
// counts it) the criteria are those of R without its constant N (ln 2π + 1), which is the
// same at every degree and so changes no choice:
//   AICc = N ln(RSS/N) + 2p + 2p(p + 1)/(N - p - 1),   BIC = N ln(RSS/N) + p ln N.
// R's AIC(lm) is AICc - 2p(p + 1)/(N - p - 1) + N (ln 2π + 1), its BIC the BIC + N (ln 2π + 1).
#pragma once

#include "regression/StableFit.h"

#include <limits>
#include <string>
#include <vector>

// The highest degree a table goes to: 30 (the stable solve is exact up to it), and never
// above N - 2 (one degree of freedom left) nor above the number of distinct X less 1.
inline constexpr int MostTableDegree = ExactStableTerms - 1;
int HighestTableDegree(const double* x, int n);

// Above this p-value of its F test the highest term of a degree is not significant.
inline constexpr double SignificanceLevel = 0.05;
// Below this many points per coefficient a fit is called too short of points.
inline constexpr double LeastPointsPerCoefficient = 3;

struct DegreeRow {
    static constexpr double NotDefined = std::numeric_limits<double>::quiet_NaN();
    int degree = 0;
    // The residual sum of squares; 0 where the fit goes through the points to the rounding
    // of the solve (exact).
    long double residualSumSq = 0;
    double residualSd = NotDefined;        // s = sqrt(RSS / (N - m))
    double rSquared = NotDefined;          // 1 - RSS / TSS; NaN when every Y is the same
    double adjustedRSquared = NotDefined;  // 1 - (1 - R²)(N - 1) / (N - m)
    // -infinity for an exact fit; AICc is NaN where N - p - 1 <= 0.
    double aicc = NotDefined;
    double bic = NotDefined;
    // The leave-one-out sum of squares, sum of (r_i / (1 - h_ii))²; NaN where some point
    // has leverage 1 (the fit passes through it whatever its Y).
    double press = NotDefined;
    // The highest term against the degree below: F = (RSS(d - 1) - RSS(d)) / s², with 1 and
    // N - m degrees of freedom, and P(F(1, N - m) > F). NaN when both fits are exact.
    double fStatistic = NotDefined;
    double fPValue = NotDefined;
    // The accuracy verdict's digits for the report's own fit at this degree (the normal
    // equations' fit); NaN until the caller fills them in.
    double digits = NotDefined;
};

enum class DegreeTableGap {
    None,
    TooFewPoints,     // fewer than 3 points: no degree leaves a degree of freedom
    TooFewDistinctX,  // every X the same: not even a straight line can be fitted
};

struct DegreeTable {
    int points = 0;  // N
    DegreeTableGap gap = DegreeTableGap::TooFewPoints;
    std::vector<DegreeRow> rows;  // degrees 1 .. K, in order
    // The least AICc, the lowest degree among equals; where some degree fits the points
    // exactly, the lowest such degree. 0 where no AICc is defined (N < 5) or no row.
    int recommendedDegree = 0;
    bool exact = false;  // the recommended degree fits the points exactly

    int HighestDegree() const { return rows.empty() ? 0 : rows.back().degree; }
    // The row of `degree`, or null beyond the table.
    const DegreeRow* Row(int degree) const;
};

// The verdict's digits of a table: none (NaN), the window's verdict, or the verdict that
// always measures (approxia-fit --json's), as EstimateAccuracy's `exact` chooses.
enum class TableDigits { None, Verdict, ExactVerdict };

// The table of degrees 1 .. K for the n points (x[i], y[i]), K = `highestDegree` where it
// is at least 1 and at most HighestTableDegree, else HighestTableDegree. With `digits`,
// each row's digits are those of the report's fit at that degree (FitLeastSquares on the
// normal equations) and the accuracy verdict on it, as the fit command would find them;
// where the solver finds the system singular and the stable solve stands in, that solve's
// own digits; NaN where the fit ends with a floating-point error. Raises no floating-point
// flag.
DegreeTable MakeDegreeTable(const double* x, const double* y, int n, int highestDegree = 0,
                            TableDigits digits = TableDigits::None);

// The table without digits from `stable`, the stable solve of those points at K + 1
// coefficients (solved).
DegreeTable MakeDegreeTable(const StableSolution& stable, const double* x, const double* y, int n);

// What the table says, in Russian, one line each: the degree recommended (or why none is),
// and about `fittedDegree` (0: none) when its highest term is not significant
// (p > SignificanceLevel) or it has fewer than LeastPointsPerCoefficient points per
// coefficient.
std::vector<std::string> DegreeAdvice(const DegreeTable& table, int fittedDegree);
