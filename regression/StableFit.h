// A least-squares polynomial fit that never forms the normal equations and whose
// coefficients are the exact least-squares solution of the data as read, rounded to reals.
// It stands beside the report's fit (which it never replaces) and gives what scripts ask
// for: coefficients that stay right on ill-conditioned data, how many of their digits are
// right, their standard errors, R² and the residual standard deviation.
#pragma once

#include <memory>
#include <optional>
#include <vector>

// What the statistics read of the solve (leverages, confidence and prediction bands,
// calibration intervals, PRESS, the residual sum of squares of every lower degree): the
// basis, the triangular factor of its QR and Y rotated by that QR's Q.
// The basis is T_0(t) .. T_(m-1)(t), the Chebyshev polynomials of t = scale x + shift,
// which maps X's range onto -1 .. 1 (scale = 1 / half width, shift = -centre / half width,
// centre and half width those of the range; each a pair of reals, high + low). Its matrix
// at the points, column j = T_j(t_i) with no further scaling of the columns, is Q R
// (Householder QR in extended precision), R upper triangular, m x m; the factor of the
// first k columns is the leading k x k block of R.
struct StableFactor {
    int terms = 0;   // m
    int points = 0;  // n
    // X's range: its centre and half width (1 where every X is the same), from which the
    // solve made scale = 1 / half width and shift = -centre / half width, as pairs of reals.
    long double centre = 0, halfWidth = 0;
    double scaleHigh = 0, scaleLow = 0, shiftHigh = 0, shiftLow = 0;
    // Qᵀ y, n values: the residual sum of squares of the first k terms' least-squares fit
    // is the sum of the squares of entries k .. n - 1.
    std::vector<long double> rotatedY;

    // R(i, j), i <= j.
    long double R(int i, int j) const;
    // Qᵀ v for n values v (the full Q, n x n): the reflectors applied in turn, one after
    // another. Entries k .. n - 1 of Qᵀ e_i are row i of the complement of the first k
    // columns of Q: the sum of their squares is 1 less the leverage of point i at k terms,
    // without the cancellation of 1 - h where h is near 1.
    void ApplyQTransposed(std::vector<long double>& v) const;
    // T_0 .. T_(terms - 1) at x0, formed as the solve forms its basis (in pairs of reals),
    // rounded to extended: the c(x0) of the leverage.
    std::vector<long double> Basis(double x0, int terms) const;
    // The leverage of a point at x0 in the fit of the first `terms` terms,
    // h(x0) = |R⁻ᵀ c(x0)|², R the leading terms x terms block.
    long double Leverage(double x0, int terms) const;

    // The factorization as the solve left it, n x m column after column: R above the
    // diagonal, the Householder vectors on and below it (so Q too), each value held as a
    // real pair (`pairs`, high then low, the value high - low: the fast form) or in
    // extended (`extended`, the plain form); R's diagonal apart.
    std::vector<double> pairs;
    std::vector<long double> extended;
    std::vector<long double> diagonal;

    // The value at row i, column j as the factorization stored it: R above the diagonal,
    // reflector j on and below it.
    long double Stored(int i, int j) const;
};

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
    // The error bound fell short at a degree of at most 30, and MPFR gave the answer.
    bool fromMpfr = false;
    // The basis and its factor (null when not solved); shared by the copies of an answer.
    std::shared_ptr<const StableFactor> factor;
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

// The number of distinct values among x[0 .. n-1]: with fewer distinct X than
// coefficients the columns are dependent and the solve has no answer.
int DistinctValues(const double* x, int n);

// How many solves of this process went on to MPFR (for measurements).
long StableSolvesInMpfr();
