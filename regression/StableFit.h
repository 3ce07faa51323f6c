// A least-squares polynomial fit that never forms the normal equations and whose
// coefficients are the exact least-squares solution of the data as read, rounded to reals.
// It stands beside the report's fit (which it never replaces) and gives what scripts ask
// for: coefficients that stay right on ill-conditioned data, how many of their digits are
// right, their standard errors, R² and the residual standard deviation.
#pragma once

#include <optional>
#include <vector>

struct StableSolution {
    // False when the columns are dependent (fewer distinct X than coefficients): then
    // nothing else is meaningful.
    bool solved = false;
    // Coefficients of x^0 .. x^(m-1), as reals (infinite where one is beyond the real range).
    std::vector<double> coefficients;
    // Significant digits of `coefficients` that agree with the exact least-squares
    // solution, the worst coefficient counting, 0 .. 17: 15.9 when each is the exact answer
    // rounded to a real. A coefficient whose term over the points is below 2^-100 of the
    // largest term is measured against that largest term.
    double digits = 0;
    // The standard error of every coefficient, sqrt of the diagonal of s² (VᵀV)⁻¹ with
    // s² = residual sum of squares / (N - m); NaN when N <= m.
    std::vector<double> standardErrors;
    // 1 - residual sum of squares / the sum of squares of Y about its mean; NaN when every
    // Y is the same.
    double rSquared = 0;
    // Of the solution above: the sum of squared deviations, and sqrt of it / (N - m)
    // (NaN when N <= m).
    long double residualSumSq = 0;
    double residualSd = 0;
};

// The largest number of coefficients whose solution is exact (degree 30); above it the
// digits are an estimate of how far the coefficients are from the exact solution.
inline constexpr int ExactStableTerms = 31;

// Fits m coefficients (1 <= m <= n) to the n points (x[i], y[i]). Allocates its working
// storage; leaves the floating-point flags as they were. Keeps nothing: a caller that wants
// the answer twice keeps it (StableOnDemand).
StableSolution SolveStable(const double* x, const double* y, int n, int m);

// The same solve in its plain form, one operation after another as its comments describe
// them, without the fast paths' arrangement of the work: SolveStable's answer must be the
// same bit for bit (its tests run on both).
StableSolution SolveStablePlainly(const double* x, const double* y, int n, int m);

// The stable solve of one fit's points, made the first time it is asked for and kept for
// the next asker: the accuracy verdict of a fit and approxia-fit's JSON members of it share
// one. It holds its own copy of the points.
class StableOnDemand {
public:
    // The points (x[i], y[i]) and the number of coefficients m, as SolveStable takes them.
    StableOnDemand(std::vector<double> x, std::vector<double> y, int m);
    // The same, with the solve of those points already made.
    StableOnDemand(std::vector<double> x, std::vector<double> y, int m, StableSolution made);

    // SolveStable of the points, made on the first call.
    const StableSolution& Solution();
    bool Made() const { return made_.has_value(); }

private:
    std::vector<double> x_, y_;
    int m_;
    std::optional<StableSolution> made_;
};
