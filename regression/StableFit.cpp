#include "regression/StableFit.h"

#include "base/ValueRange.h"
#include "regression/ChebyshevPowers.h"

#include <mpfr.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>

// The basis is the Chebyshev polynomials T_j(t) of t = s x + d, s = 1 / halfWidth and
// d = -centre / halfWidth, which lie in -1 .. 1 over the data: their matrix is well
// conditioned where the plain powers of x are not. Householder QR in extended precision
// solves the least-squares problem in that basis; iterative refinement of the augmented
// system (residual and coefficients together), both of its residuals formed in pairs of
// reals (about 106 bits), drives it to the exact solution for the basis as s and d define
// it, which pairs of extended numbers then write back in powers of x. An error bound
// follows the refinement; where it does not reach 15 digits (a basis nearly dependent
// over the points, as with clusters) and the degree is at most 30, the normal equations
// of the powers of x are formed and solved in MPFR at a precision doubled until two
// precisions agree.

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr mpfr_prec_t MostBits = 16384;

// --- Pairs of numbers: hi + lo with |lo| <= ulp(hi) / 2 ------------------------------
// Pairs of extended numbers (about 128 bits) write the solution back in powers of x;
// pairs of reals (about 106 bits, and faster) form the residuals over the points.

template <typename F>
struct PairOf {
    F hi = 0, lo = 0;
};
using Wide = PairOf<long double>;
using Pair = PairOf<double>;

template <typename F>
inline PairOf<F> TwoSum(F a, F b)
{
    const F s = a + b;
    const F bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

template <typename F>
inline PairOf<F> FastTwoSum(F a, F b)  // |a| >= |b| or a == 0
{
    const F s = a + b;
    return {s, b - (s - a)};
}

// The two halves of the significand: 2^32 + 1 for 64 bits, 2^27 + 1 for 53.
template <typename F>
inline void Split(F a, F& high, F& low)
{
    constexpr F Splitter = std::numeric_limits<F>::digits == 64 ? F(4294967297.0L) : F(134217729.0);
    const F c = Splitter * a;
    high = c - (c - a);
    low = a - high;
}

template <typename F>
inline PairOf<F> TwoProduct(F a, F b)
{
    const F p = a * b;
    F ah, al, bh, bl;
    Split(a, ah, al);
    Split(b, bh, bl);
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

// The error of a sum is within a few units of the last place of |a| + |b| (not of the sum
// itself, where a and b nearly cancel): what the error bounds below assume.
template <typename F>
inline PairOf<F> operator+(PairOf<F> a, PairOf<F> b)
{
    PairOf<F> s = TwoSum(a.hi, b.hi);
    s.lo += a.lo + b.lo;
    return FastTwoSum(s.hi, s.lo);
}

template <typename F>
inline PairOf<F> operator-(PairOf<F> a)
{
    return {-a.hi, -a.lo};
}

template <typename F>
inline PairOf<F> operator-(PairOf<F> a, PairOf<F> b)
{
    return a + -b;
}

template <typename F>
inline PairOf<F> operator*(PairOf<F> a, PairOf<F> b)
{
    PairOf<F> p = TwoProduct(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return FastTwoSum(p.hi, p.lo);
}

template <typename F>
inline PairOf<F> operator/(PairOf<F> a, PairOf<F> b)
{
    const F q1 = a.hi / b.hi;
    PairOf<F> rest = a - b * PairOf<F>{q1, 0};
    const F q2 = rest.hi / b.hi;
    rest = rest - b * PairOf<F>{q2, 0};
    const F q3 = rest.hi / b.hi;
    return FastTwoSum(q1, q2) + PairOf<F>{q3, 0};
}

// Exact: an extended number as a pair of reals, a pair of reals as one of extended numbers.
inline Pair PairOfReals(long double v)
{
    const double hi = static_cast<double>(v);
    return {hi, static_cast<double>(v - hi)};
}

inline Wide Widened(Pair v)
{
    return TwoSum(static_cast<long double>(v.hi), static_cast<long double>(v.lo));
}

// Rounded to about 106 bits.
inline Pair Narrowed(Wide v)
{
    const double hi = static_cast<double>(v.hi);
    return {hi, static_cast<double>((v.hi - hi) + v.lo)};
}

// The real nearest to hi + lo.
double ToReal(Wide v)
{
    double d = static_cast<double>(v.hi);
    if (!std::isfinite(d))
        return d;
    const long double rest = (v.hi - d) + v.lo;
    if (rest == 0)
        return d;
    const double beyond = std::nextafter(d, rest > 0 ? HUGE_VAL : -HUGE_VAL);
    if (std::fabs(rest) > std::fabs(static_cast<long double>(beyond) - d) / 2)
        d = beyond;
    return d;
}

// --- MPFR numbers ------------------------------------------------------------------

// n MPFR numbers at one precision.
class BigArray {
public:
    BigArray(std::size_t count, mpfr_prec_t bits) : values_(count)
    {
        for (mpfr_t& v : values_)
            mpfr_init2(v, bits), mpfr_set_zero(v, 1);
    }
    ~BigArray()
    {
        for (mpfr_t& v : values_)
            mpfr_clear(v);
    }
    BigArray(const BigArray&) = delete;
    BigArray& operator=(const BigArray&) = delete;
    mpfr_ptr operator[](std::size_t i) { return values_[i]; }

private:
    std::vector<mpfr_t> values_;
};

// --- Shared pieces ------------------------------------------------------------------

// Column-major n x m matrix of extended values.
struct Columns {
    int rows;
    std::vector<long double> cells;
    Columns(int n, int m) : rows(n), cells(std::size_t(n) * m) {}
    long double* operator[](int column) { return cells.data() + std::size_t(column) * rows; }
};

// The number of distinct values among x[0 .. n-1].
int DistinctValues(const double* x, int n)
{
    std::vector<double> sorted(x, x + n);
    std::sort(sorted.begin(), sorted.end());
    return int(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
}

// The coefficients in powers of x of T_0 .. T_(m-1) of t = s x + d: rows[j][k] multiplies
// x^k in T_j.
template <typename Real>
std::vector<std::vector<Real>> PowerRows(int m, const Real& s, const Real& d, const Real& zero, const Real& one)
{
    std::vector<std::vector<Real>> rows(m, std::vector<Real>(m + 1, zero));
    rows[0][0] = one;
    if (m > 1) {
        rows[1][0] = d;
        rows[1][1] = s;
    }
    const Real twoS = s + s, twoD = d + d;
    for (int j = 1; j + 1 < m; ++j)
        NextChebyshevRow(rows[j - 1].data(), rows[j].data(), rows[j + 1].data(), j, [&](int) { return twoS; }, twoD);
    return rows;
}

// How far `got` is from `want`: the largest relative error, where a coefficient whose
// term |want[k]| * X^k (X the largest |x|) is below 2^-100 of the largest term counts
// against that term instead.
long double WorstDifference(const std::vector<long double>& got, const std::vector<long double>& want, long double logX)
{
    const int m = int(want.size());
    std::vector<long double> logTerm(m);
    long double largest = -HUGE_VALL;
    for (int k = 0; k < m; ++k) {
        logTerm[k] = std::log2(std::fabs(want[k])) + (k == 0 ? 0 : k * logX);
        largest = std::max(largest, logTerm[k]);
    }
    long double worst = 0;
    for (int k = 0; k < m; ++k) {
        const long double error = std::fabs(got[k] - want[k]);
        if (error == 0)
            continue;
        const long double logError = std::log2(error) + (k == 0 ? 0 : k * logX);
        const long double against = std::max(logTerm[k], largest - 100);
        worst = std::max(worst, std::exp2(logError - against));
    }
    return std::isnan(worst) ? HUGE_VALL : worst;
}

double DigitsOf(long double relative)
{
    const long double digits = -std::log10(relative + std::ldexp(1.0L, -53));
    return std::isfinite(digits) ? double(std::clamp(digits, 0.0L, 17.0L)) : 0.0;
}

// --- The solve in extended precision, refined in pairs ---------------------------------

struct Householder {
    int n, m;
    Columns a;                       // R above the diagonal, the reflectors on and below it
    std::vector<long double> diagonal, lengths;  // R's diagonal; |v|^2 of each reflector (0: none)

    Householder(Columns basis, int n_, int m_) : n(n_), m(m_), a(std::move(basis)), diagonal(m_), lengths(m_)
    {
        for (int j = 0; j < m; ++j) {
            long double* column = a[j];
            long double norm2 = 0;
            for (int i = j; i < n; ++i)
                norm2 += column[i] * column[i];
            const long double norm = std::sqrt(norm2);
            const long double alpha = column[j] > 0 ? -norm : norm;
            diagonal[j] = alpha;
            if (norm == 0)
                continue;
            lengths[j] = 2 * norm * (norm + std::fabs(column[j]));
            column[j] -= alpha;
            for (int l = j + 1; l < m; ++l)
                Reflect(j, a[l]);
        }
    }
    long double R(int row, int column) { return row == column ? diagonal[row] : a[column][row]; }
    bool FullRank() const
    {
        return std::none_of(diagonal.begin(), diagonal.end(), [](long double d) { return d == 0; });
    }
    void Reflect(int j, long double* target)
    {
        if (lengths[j] == 0)
            return;
        const long double* reflector = a[j];
        long double dot = 0;
        for (int i = j; i < n; ++i)
            dot += reflector[i] * target[i];
        const long double f = 2 * dot / lengths[j];
        for (int i = j; i < n; ++i)
            target[i] -= f * reflector[i];
    }
    // The correction (dt, dr) of the augmented system [I A; Aᵀ 0] [dr; dt] = [f; g]:
    // h = R⁻ᵀ g, d = Qᵀ f, dt = R⁻¹ (d_top - h), dr = Q [h; d_bottom]. f becomes dr.
    void Correct(std::vector<long double>& f, const std::vector<long double>& g, std::vector<long double>& dt)
    {
        std::vector<long double> h(m);
        for (int j = 0; j < m; ++j) {
            long double sum = g[j];
            for (int l = 0; l < j; ++l)
                sum -= R(l, j) * h[l];
            h[j] = sum / R(j, j);
        }
        for (int j = 0; j < m; ++j)
            Reflect(j, f.data());
        for (int j = m - 1; j >= 0; --j) {
            long double sum = f[j] - h[j];
            for (int l = j + 1; l < m; ++l)
                sum -= R(j, l) * dt[l];
            dt[j] = sum / R(j, j);
        }
        std::copy(h.begin(), h.end(), f.begin());
        for (int j = m - 1; j >= 0; --j)
            Reflect(j, f.data());
    }
    // An upper bound of |R⁻¹|₂: the Frobenius norm of R⁻¹ for a few dozen columns, above
    // that twice what a few steps of the power method show.
    long double InverseNorm()
    {
        std::vector<long double> w(m);
        if (m <= 64) {
            long double sum = 0;
            for (int k = 0; k < m; ++k) {  // column k of R⁻¹
                std::fill(w.begin(), w.end(), 0.0L);
                for (int j = k; j >= 0; --j) {
                    long double s = j == k ? 1 : 0;
                    for (int l = j + 1; l <= k; ++l)
                        s -= R(j, l) * w[l];
                    w[j] = s / R(j, j);
                    sum += w[j] * w[j];
                }
            }
            return std::sqrt(sum);
        }
        std::vector<long double> v(m);
        for (int j = 0; j < m; ++j)
            v[j] = (j % 3 == 0 ? 1 : -0.6L) / (1 + j % 7);
        long double growth = 0;
        for (int step = 0; step < 8; ++step) {
            long double before = 0, after = 0;
            for (long double e : v)
                before += e * e;
            for (int j = 0; j < m; ++j) {  // w = R⁻ᵀ v
                long double s = v[j];
                for (int l = 0; l < j; ++l)
                    s -= R(l, j) * w[l];
                w[j] = s / R(j, j);
            }
            for (int j = m - 1; j >= 0; --j) {  // v = R⁻¹ w
                long double s = w[j];
                for (int l = j + 1; l < m; ++l)
                    s -= R(j, l) * v[l];
                v[j] = s / R(j, j);
            }
            for (long double e : v)
                after += e * e;
            growth = std::sqrt(std::sqrt(after / before));
            const long double length = std::sqrt(after);
            for (long double& e : v)
                e /= length;
        }
        return 2 * growth;
    }
};

struct Refined {
    bool converged = false;
    std::vector<Wide> chebyshev;   // the solution in the basis
    std::vector<Pair> residual;    // y - A t
    long double errorBound = HUGE_VALL;  // of every Chebyshev coefficient
};

// Refinement of the augmented system, residuals in pairs. `needOf(first solution)` is the
// error of the Chebyshev coefficients, against their largest, below which going on gains
// nothing; `reach` the least that the pairs can resolve.
template <typename Need>
Refined Refine(Householder& qr, const std::vector<Pair>& basis, const double* y, Need needOf, long double reach)
{
    const int n = qr.n, m = qr.m;
    Refined out;
    out.chebyshev.assign(m, Wide{});
    out.residual.assign(n, Pair{});
    std::vector<long double> f(y, y + n), g(m, 0.0L), dt(m);
    long double previous = 0, need = 0;
    constexpr int MostSteps = 8;
    for (int step = 0; step < MostSteps; ++step) {
        if (step > 0) {  // f = y - r - A t, g = -Aᵀ r
            std::vector<Pair> gw(m), t(m);
            for (int j = 0; j < m; ++j)
                t[j] = Narrowed(out.chebyshev[j]);
            for (int i = 0; i < n; ++i) {
                const Pair* row = basis.data() + std::size_t(i) * m;
                const Pair r = out.residual[i];
                Pair sum = Pair{y[i], 0} - r;
                for (int j = 0; j < m; ++j) {
                    sum = sum - row[j] * t[j];
                    gw[j] = gw[j] - row[j] * r;
                }
                f[i] = static_cast<long double>(sum.hi) + sum.lo;
            }
            for (int j = 0; j < m; ++j)
                g[j] = static_cast<long double>(gw[j].hi) + gw[j].lo;
        }
        qr.Correct(f, g, dt);
        long double size = 0, largest = 0;
        for (int j = 0; j < m; ++j) {
            out.chebyshev[j] = out.chebyshev[j] + Wide{dt[j], 0};
            size = std::max(size, std::fabs(dt[j]));
            largest = std::max(largest, std::fabs(out.chebyshev[j].hi));
        }
        for (int i = 0; i < n; ++i)
            out.residual[i] = out.residual[i] + PairOfReals(f[i]);
        if (!std::isfinite(size))
            return out;
        if (step == 0)
            need = needOf(out.chebyshev);
        if (step > 0) {
            const long double ratio = previous > 0 ? size / previous : 0;
            if (ratio > 0.5L)
                return out;  // not contracting: the basis is too nearly dependent
            // What the steps not taken could still change, with room for an uneven pace.
            const long double left = 4 * size * ratio / (1 - ratio);
            if (left <= need * largest || size <= reach * largest) {
                out.converged = true;
                out.errorBound = left;
                return out;
            }
        }
        previous = size;
    }
    return out;
}

// --- The solve in MPFR -------------------------------------------------------------

struct BigFit {
    bool solved = false;
    std::vector<long double> coefficients;
    std::vector<double> reals, standardErrors;
    long double residualSumSq = 0;
};

// The normal equations of the powers of x formed and solved by Gauss-Jordan elimination
// with partial pivoting, all at `bits` of precision: what they lose to their condition a
// higher precision gives back, and they cost N (2m - 1) products where QR would take N m².
BigFit SolveInMpfr(const double* x, const double* y, int n, int m, mpfr_prec_t bits)
{
    BigFit out;
    const int sums = 2 * m - 1;
    const int width = 2 * m + 1;  // [G | b | I]
    BigArray power(sums, bits), system(std::size_t(m) * width, bits), work(3, bits);
    auto at = [&](int row, int column) { return system[std::size_t(row) * width + column]; };
    mpfr_ptr t = work[0], p = work[1], f = work[2];
    for (int i = 0; i < n; ++i) {  // sum x^k and sum x^k y, with the running power p = x^k
        mpfr_set_ui(p, 1, MPFR_RNDN);
        for (int k = 0; k < sums; ++k) {
            mpfr_add(power[k], power[k], p, MPFR_RNDN);
            if (k < m) {
                mpfr_mul_d(t, p, y[i], MPFR_RNDN);
                mpfr_add(at(k, m), at(k, m), t, MPFR_RNDN);
            }
            if (k + 1 < sums)
                mpfr_mul_d(p, p, x[i], MPFR_RNDN);
        }
    }
    for (int r = 0; r < m; ++r) {
        for (int c = 0; c < m; ++c)
            mpfr_set(at(r, c), power[r + c], MPFR_RNDN);
        mpfr_set_ui(at(r, m + 1 + r), 1, MPFR_RNDN);
    }
    for (int k = 0; k < m; ++k) {
        int pivot = k;
        for (int r = k + 1; r < m; ++r)
            if (mpfr_cmpabs(at(r, k), at(pivot, k)) > 0)
                pivot = r;
        if (mpfr_zero_p(at(pivot, k)))
            return out;
        if (pivot != k)
            for (int c = k; c < width; ++c)
                mpfr_swap(at(k, c), at(pivot, c));
        for (int c = width - 1; c >= k; --c)
            mpfr_div(at(k, c), at(k, c), at(k, k), MPFR_RNDN);
        for (int r = 0; r < m; ++r) {
            if (r == k || mpfr_zero_p(at(r, k)))
                continue;
            mpfr_set(f, at(r, k), MPFR_RNDN);
            for (int c = k; c < width; ++c) {
                mpfr_mul(t, f, at(k, c), MPFR_RNDN);
                mpfr_sub(at(r, c), at(r, c), t, MPFR_RNDN);
            }
        }
    }
    out.coefficients.resize(m);
    out.reals.resize(m);
    for (int k = 0; k < m; ++k) {
        out.coefficients[k] = mpfr_get_ld(at(k, m), MPFR_RNDN);
        out.reals[k] = mpfr_get_d(at(k, m), MPFR_RNDN);
    }
    mpfr_set_zero(f, 1);  // the residual sum of squares, Horner at each point
    for (int i = 0; i < n; ++i) {
        mpfr_set(p, at(m - 1, m), MPFR_RNDN);
        for (int k = m - 2; k >= 0; --k) {
            mpfr_mul_d(p, p, x[i], MPFR_RNDN);
            mpfr_add(p, p, at(k, m), MPFR_RNDN);
        }
        mpfr_sub_d(p, p, y[i], MPFR_RNDN);
        mpfr_fma(f, p, p, f, MPFR_RNDN);
    }
    out.residualSumSq = mpfr_get_ld(f, MPFR_RNDN);
    // The standard error of x^k: s sqrt((VᵀV)⁻¹_kk), the inverse beside the solution.
    out.standardErrors.assign(m, NaN);
    if (n > m)
        for (int k = 0; k < m; ++k)
            out.standardErrors[k] =
                static_cast<double>(std::sqrt(out.residualSumSq / (n - m) * mpfr_get_ld(at(k, m + 1 + k), MPFR_RNDN)));
    out.solved = true;
    return out;
}

// The squared deviations about the mean of y, for R².
long double TotalSumSq(const double* y, int n)
{
    long double mean = 0;
    for (int i = 0; i < n; ++i)
        mean += y[i];
    mean /= n;
    long double total = 0;
    for (int i = 0; i < n; ++i)
        total += (y[i] - mean) * (y[i] - mean);
    return total;
}

// The solve itself; SolveStable keeps the last answer.
StableSolution Solve(const double* x, const double* y, int n, int m)
{
    StableSolution result;
    if (m < 1 || n < m || DistinctValues(x, n) < m)
        return result;

    std::fenv_t environment;
    std::feholdexcept(&environment);

    const ValueRange range = RangeOf(x, n);
    const long double centre = (static_cast<long double>(range.Min) + range.Max) / 2;
    long double halfWidth = (static_cast<long double>(range.Max) - range.Min) / 2;
    if (halfWidth == 0)
        halfWidth = 1;
    // The basis is defined by s and d as pairs of reals, exactly the same over the points
    // and in writing back.
    const Pair sp = Pair{1, 0} / PairOfReals(halfWidth);
    const Pair dp = -(PairOfReals(centre) / PairOfReals(halfWidth));
    const Wide s = Widened(sp), d = Widened(dp);
    const long double largestX = std::max(std::fabs(static_cast<long double>(range.Min)), std::fabs(static_cast<long double>(range.Max)));
    const long double logX = std::log2(largestX);

    // The basis at the points, in pairs and rounded to extended for the factorization.
    std::vector<Pair> basis(std::size_t(n) * m);
    Columns a(n, m);
    long double reachOfT = 0;  // the largest |s x| + |d|, for the rounding of t itself
    for (int i = 0; i < n; ++i) {
        Pair* row = basis.data() + std::size_t(i) * m;
        const Pair t = sp * Pair{x[i], 0} + dp;
        reachOfT = std::max(reachOfT, std::fabs(s.hi * x[i]) + std::fabs(d.hi));
        row[0] = Pair{1, 0};
        if (m > 1)
            row[1] = t;
        const Pair twoT = t + t;
        for (int j = 2; j < m; ++j)
            row[j] = twoT * row[j - 1] - row[j - 2];
        for (int j = 0; j < m; ++j)
            a[j][i] = static_cast<long double>(row[j].hi) + row[j].lo;
    }
    Householder qr(std::move(a), n, m);
    if (!qr.FullRank()) {
        std::fesetenv(&environment);
        return result;
    }
    const std::vector<std::vector<Wide>> power = PowerRows(m, s, d, Wide{}, Wide{1, 0});

    // How much writing back in powers can cancel: the least of |c_k| / sum_j |K_kj t_j|
    // asks for that much more accuracy of the Chebyshev coefficients.
    auto toPowers = [&](const std::vector<Wide>& chebyshev, std::vector<Wide>& c, std::vector<long double>& magnitude,
                        std::vector<long double>& weight) {
        c.assign(m, Wide{});
        magnitude.assign(m, 0.0L);
        weight.assign(m, 0.0L);
        for (int k = 0; k < m; ++k)
            for (int j = k; j < m; ++j) {
                c[k] = c[k] + power[j][k] * chebyshev[j];
                magnitude[k] += std::fabs(power[j][k].hi * chebyshev[j].hi);
                weight[k] += std::fabs(power[j][k].hi);
            }
    };
    long double cancellation = 1;
    auto cancellationOf = [&](const std::vector<Wide>& first) {
        std::vector<Wide> c;
        std::vector<long double> magnitude, weight;
        toPowers(first, c, magnitude, weight);
        for (int k = 0; k < m; ++k)
            if (magnitude[k] > 0)
                cancellation = std::max(cancellation, magnitude[k] / std::max(std::fabs(c[k].hi), std::ldexp(magnitude[k], -100)));
        return cancellation;
    };
    const long double target = std::ldexp(1.0L, -62);
    const Refined refined = Refine(qr, basis, y, [&](const std::vector<Wide>& first) { return target / cancellationOf(first); },
                                   std::ldexp(1.0L, -100));

    std::vector<Wide> c;
    std::vector<long double> magnitude, weight;
    toPowers(refined.chebyshev, c, magnitude, weight);
    // The bound: the steps not taken, and the pairs' own rounding of the residuals (t itself
    // to 2^-125 of its reach, which T_j magnifies up to j^2), of the solution in the basis
    // (through |R⁻¹|) and of writing back.
    long double ymax = 0, rmax = 0, tsum = 0;
    for (int i = 0; i < n; ++i) {
        ymax = std::max(ymax, std::fabs(static_cast<long double>(y[i])));
        rmax = std::max(rmax, static_cast<long double>(std::fabs(refined.residual[i].hi)));
    }
    for (const Wide& v : refined.chebyshev)
        tsum += std::fabs(v.hi);
    const long double unit = std::ldexp(1.0L, -104);
    const long double basisRounding = 1 + static_cast<long double>(m) * m * reachOfT;
    const long double inverse = qr.InverseNorm();
    const long double fError = std::sqrt(static_cast<long double>(n)) * unit * (m + 2) * (ymax + rmax + basisRounding * tsum);
    const long double gError = std::sqrt(static_cast<long double>(m)) * unit * n * (n * rmax) * basisRounding;
    const long double tError = refined.errorBound + inverse * fError + inverse * inverse * gError;
    // A coefficient beyond the range of reals, or below that of normal ones, is the
    // farther from the exact answer.
    result.coefficients.resize(m);
    std::vector<long double> wide(m), errors(m);
    for (int k = 0; k < m; ++k) {
        wide[k] = c[k].hi;
        result.coefficients[k] = ToReal(c[k]);
        const long double rounding = std::fabs(result.coefficients[k] - wide[k]);
        errors[k] = weight[k] * tError + 4 * unit * m * magnitude[k] + (rounding > std::ldexp(std::fabs(wide[k]), -52) ? rounding : 0);
    }
    // The relative error bound, with the measure of WorstDifference.
    long double bound = 0;
    {
        long double largest = -HUGE_VALL;
        for (int k = 0; k < m; ++k)
            largest = std::max(largest, std::log2(std::fabs(wide[k])) + (k == 0 ? 0 : k * logX));
        for (int k = 0; k < m; ++k) {
            const long double logTerm = std::log2(std::fabs(wide[k])) + (k == 0 ? 0 : k * logX);
            const long double logError = std::log2(errors[k]) + (k == 0 ? 0 : k * logX);
            if (errors[k] > 0)
                bound = std::max(bound, std::exp2(logError - std::max(logTerm, largest - 100)));
        }
        if (!refined.converged || std::isnan(bound))
            bound = HUGE_VALL;
    }

    result.digits = DigitsOf(bound);
    long double rss = 0;
    for (const Pair& v : refined.residual) {
        const long double r = static_cast<long double>(v.hi) + v.lo;
        rss += r * r;
    }
    result.residualSumSq = rss;

    // The covariance of the power coefficients is s² K R⁻¹ R⁻ᵀ Kᵀ, K = power as a matrix
    // (row k, column j): the standard error of x^k is s times the length of row k of
    // K R⁻¹, that is of w with Rᵀw = (row k of K)ᵀ. K is upper triangular, so w starts at k.
    result.standardErrors.assign(m, NaN);
    if (n > m) {
        const long double variance = rss / (n - m);
        std::vector<long double> w(m);
        for (int k = 0; k < m; ++k) {
            long double length2 = 0;
            for (int j = k; j < m; ++j) {
                long double sum = power[j][k].hi;
                for (int l = k; l < j; ++l)
                    sum -= qr.R(l, j) * w[l];
                w[j] = sum / qr.R(j, j);
                length2 += w[j] * w[j];
            }
            result.standardErrors[k] = static_cast<double>(std::sqrt(variance * length2));
        }
    }

    // Short of 15 digits at a degree of at most 30: MPFR, from a precision that the normal
    // equations ask for (the square of the powers' condition: the basis's, and how far the
    // powers are from the basis), doubled until two agree.
    if (m <= ExactStableTerms && !(bound <= std::ldexp(1.0L, -56))) {
        long double powers = 1;
        for (int k = 0; k < m; ++k)
            powers = std::max(powers, std::exp2(std::log2(weight[k]) + k * logX));
        const long double condition = std::max(1.0L, inverse * std::sqrt(static_cast<long double>(n))) * powers;
        const long double asked = 64 + 2 * std::log2(condition);
        mpfr_prec_t bits = 128;
        while (bits < MostBits && !(bits >= asked))
            bits *= 2;
        std::vector<long double> previous = wide;
        long double difference = HUGE_VALL;
        for (; bits <= MostBits; bits *= 2) {
            BigFit fit = SolveInMpfr(x, y, n, m, bits);
            if (!fit.solved)
                continue;
            difference = WorstDifference(previous, fit.coefficients, logX);
            previous = fit.coefficients;
            result.coefficients = fit.reals;
            result.standardErrors = fit.standardErrors;
            result.residualSumSq = fit.residualSumSq;
            if (difference <= std::ldexp(1.0L, -62))
                break;
        }
        mpfr_free_cache();
        // The last precision is at least as good as the one before, whose distance from it
        // is the bound; reals beyond the range, or below that of normal ones, add theirs.
        std::vector<long double> reals(m);
        for (int k = 0; k < m; ++k) {
            const long double rounding = std::fabs(result.coefficients[k] - previous[k]);
            reals[k] = rounding > std::ldexp(std::fabs(previous[k]), -52) ? result.coefficients[k] : previous[k];
        }
        result.digits = DigitsOf(std::max(difference, WorstDifference(reals, previous, logX)));
    }

    const long double total = TotalSumSq(y, n);
    result.rSquared = total > 0 ? static_cast<double>(1 - result.residualSumSq / total) : NaN;
    result.residualSd = n > m ? static_cast<double>(std::sqrt(result.residualSumSq / (n - m))) : NaN;
    result.solved = true;
    std::fesetenv(&environment);
    return result;
}

// The last solve of this thread, for the same points asked again (the verdict and
// approxia-fit --json both ask for the fit just made).
struct LastSolve {
    std::vector<double> x, y;
    int m = 0;
    StableSolution solution;
};

thread_local LastSolve Last;

} // namespace

void ForgetStableSolution()
{
    Last.m = 0;
}

StableSolution SolveStable(const double* x, const double* y, int n, int m)
{
    LastSolve& last = Last;
    const auto same = [n](const std::vector<double>& kept, const double* values) {
        return int(kept.size()) == n && std::equal(kept.begin(), kept.end(), values, [](double a, double b) {
                   return std::memcmp(&a, &b, sizeof a) == 0;  // bit for bit: -0 and NaN apart
               });
    };
    if (m == last.m && same(last.x, x) && same(last.y, y))
        return last.solution;
    StableSolution solution = Solve(x, y, n, m);
    last.m = 0;  // nothing is kept should the copies below fail
    last.x.assign(x, x + n);
    last.y.assign(y, y + n);
    last.solution = solution;
    last.m = m;
    return solution;
}
