#include "regression/StableFit.h"

#include "base/ValueRange.h"
#include "regression/ChebyshevPowers.h"
#include "regression/LargePages.h"
#include "regression/RealPair.h"
#include "regression/WorkerPool.h"

#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>
#include <type_traits>

// The fast form of the solve (real pairs for the x87 unit, SSE2 twins, the worker pool)
// gives the plain form's results bit for bit; a build with APPROXIA_PORTABLE, or for
// another processor, takes the plain form alone.
#if defined(__x86_64__) && !defined(APPROXIA_PORTABLE)
#define APPROXIA_STABLE_FAST 1
#include <emmintrin.h>
#else
#define APPROXIA_STABLE_FAST 0
#endif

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

#if APPROXIA_STABLE_FAST
// Two reals side by side in an SSE2 register: every operation acts on each of them as on a
// real alone, so that two independent pairs of reals go through the same formulas at once
// and come out the same bit for bit.
struct Twin {
    __m128d v;
    Twin(double both = 0) : v(_mm_set1_pd(both)) {}
    Twin(__m128d both) : v(both) {}
    static Twin Load(const double* at) { return {_mm_loadu_pd(at)}; }
    void Store(double* at) const { _mm_storeu_pd(at, v); }
    double First() const { return _mm_cvtsd_f64(v); }
    double Second() const { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
};
inline Twin operator+(Twin a, Twin b) { return {_mm_add_pd(a.v, b.v)}; }
inline Twin operator-(Twin a, Twin b) { return {_mm_sub_pd(a.v, b.v)}; }
inline Twin operator*(Twin a, Twin b) { return {_mm_mul_pd(a.v, b.v)}; }
inline Twin operator-(Twin a) { return {_mm_xor_pd(a.v, _mm_set1_pd(-0.0))}; }
inline Twin& operator+=(Twin& a, Twin b) { return a = a + b; }
using TwinPair = PairOf<Twin>;
#endif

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
    F splitter;
    if constexpr (std::is_same_v<F, long double>)
        splitter = 4294967297.0L;
    else
        splitter = F(134217729.0);
    const F c = splitter * a;
    high = c - (c - a);
    low = a - high;
}

// a.hi and b.hi, and their halves: a loop that multiplies by the same value again and
// again splits it once.
template <typename F>
struct SplitPair {
    PairOf<F> value;
    F high, low;  // of value.hi
};

template <typename F>
inline SplitPair<F> Halved(PairOf<F> v)
{
    SplitPair<F> out{v, F(0), F(0)};
    Split(v.hi, out.high, out.low);
    return out;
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

// The exact product of a.hi and b.hi as a pair, the cross terms added to its error.
template <typename F>
inline PairOf<F> operator*(const SplitPair<F>& a, const SplitPair<F>& b)
{
    const F p = a.value.hi * b.value.hi;
    F error = ((a.high * b.high - p) + a.high * b.low + a.low * b.high) + a.low * b.low;
    error += a.value.hi * b.value.lo + a.value.lo * b.value.hi;
    return FastTwoSum(p, error);
}

template <typename F>
inline PairOf<F> operator*(PairOf<F> a, PairOf<F> b)
{
    return Halved(a) * Halved(b);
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
    struct Column {
        long double* cells;
        long double operator[](int i) const { return cells[i]; }
        void Set(int i, long double v) const { cells[i] = v; }
    };
    int rows;
    std::vector<long double> cells;
    Columns(int n, int m) : rows(n), cells(std::size_t(n) * m) {}
    Column operator[](int column) { return {cells.data() + std::size_t(column) * rows}; }
    Column operator[](int column) const { return {const_cast<long double*>(cells.data()) + std::size_t(column) * rows}; }
};

// The same, each value held as a real pair (RealPair.h): exact while no pair store raises
// one of RealPairLossFlags.
// Each pair's two reals lie side by side: in two arrays of their own, a store to one and
// a load from the other at the same offset would look alike to the processor (their
// addresses 4 KiB apart) and wait for each other.
struct SplitColumns {
    struct Column {
        double* pairs;
        long double operator[](int i) const { return FromRealPair(pairs[2 * i], pairs[2 * i + 1]); }
        void Set(int i, long double v) const { ToRealPair(v, pairs[2 * i], pairs[2 * i + 1]); }
    };
    int rows;
    std::vector<double> pairs;  // high and low of row 0 of column 0, of row 1, ...
    SplitColumns(int n, int m) : rows(n)
    {
        const std::size_t count = 2 * std::size_t(n) * m;
        pairs.reserve(count);
        AdviseLargePages(pairs.data(), pairs.data() + count);
        pairs.resize(count);
    }
    Column operator[](int column) const { return {const_cast<double*>(pairs.data()) + 2 * std::size_t(column) * rows}; }
};

// An output iterator that only counts what it is given.
struct CountingOutput {
    using iterator_category = std::output_iterator_tag;
    using value_type = void;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = void;
    std::size_t count = 0;
    CountingOutput& operator*() { return *this; }
    CountingOutput& operator=(double) { return ++count, *this; }
    CountingOutput& operator++() { return *this; }
    CountingOutput operator++(int) { return *this; }
};

// The coefficients in powers of x of T_0 .. T_(m-1) of t = s x + d: (j, k) multiplies x^k
// in T_j, for k <= j (the others are 0), row after row. Made a few rows at a time
// (MakeRows), so that the factorization's steps can take them along.
template <typename Real>
struct PowerRows {
    std::vector<Real> cells;  // row j from j (j + 1) / 2 on
    std::vector<Real> rows[3];  // three rows in turn, as long as the longest
    Real* previous;
    Real* current;
    Real* next;
    Real twoS, twoD;
    int m, made = 0;

    PowerRows(int m_, const Real& s, const Real& d, const Real& zero, const Real& one)
        : cells(std::size_t(m_) * (m_ + 1) / 2, zero), twoS(s + s), twoD(d + d), m(m_)
    {
        for (std::vector<Real>& row : rows)
            row.assign(m + 1, zero);
        previous = rows[0].data();
        current = rows[1].data();
        next = rows[2].data();
        previous[0] = one;
        cells[0] = one;
        made = 1;
        if (m > 1) {
            current[0] = d;
            current[1] = s;
            std::copy(current, current + 2, &cells[1]);
            made = 2;
        }
    }
    // Entries first .. last - 1 of row `made` (of made + 1), any part of the row alone.
    void MakeEntries(int first, int last)
    {
        const int j = made - 1;
        NextChebyshevEntries(previous, current, next, j, first, last, [&](int) { return twoS; }, twoD);
        std::copy(next + first, next + last, &cells[std::size_t(j + 1) * (j + 2) / 2 + first]);
    }
    // Once every entry of row `made` is made.
    void Advance()
    {
        std::swap(previous, current);  // a row never holds entries above its own degree
        std::swap(current, next);
        ++made;
    }
    void MakeRows()
    {
        while (made < m) {
            MakeEntries(0, made + 1);
            Advance();
        }
    }
    const Real& operator()(int j, int k) const { return cells[std::size_t(j) * (j + 1) / 2 + k]; }
};

std::atomic<long> MpfrSolves{0};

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

// The basis at the points in pairs of reals: for each point t = s x + d, T_0 = 1, T_1 = t
// and T_(j+1) = 2 t T_j - T_(j-1), formed anew wherever it is needed (it is cheaper than
// the memory it would take), over reals (F = double) or over two points at once (F =
// Twin), always with the same operations.
template <typename F>
struct ChebyshevRun {
    PairOf<F> t, twoT, before, current;
    int j = 0;  // the degree that Next() gives
    ChebyshevRun(PairOf<F> s, PairOf<F> d, F x) : t(s * PairOf<F>{x, F(0)} + d), twoT(t + t), before{F(1), F(0)}, current(t) {}
    PairOf<F> Next()
    {
        if (j++ < 2)
            return j == 1 ? before : current;
        const PairOf<F> next = twoT * current - before;
        before = current;
        current = next;
        return next;
    }
};

// The definition of the basis: s and d, pairs of reals exactly the same over the points
// and in writing back.
struct BasisScale {
    Pair s, d;
};

// Householder QR in extended precision. Reflector j (column j below the diagonal, with
// column[j] - alpha on it) is found from column j once every reflector before it has been
// applied to that column; then it is applied to every later column: its dot product with
// the column, summed from row j down, and the column less 2 dot / |v|^2 times it.
//
// The plain form (over Columns) does just that, one reflector and one column at a time.
// The fast form (over SplitColumns) gives every column exactly these operations in this
// order, with fewer loads and stores: once reflector j is known, one pass over each later
// column applies it and sums the dot product with reflector j + 1 (that column brought up
// to date, and its squares summed, first); two columns share a pass, so that each element
// of the two reflectors is loaded once for both. Within a step the later columns are
// independent of one another.
template <typename Store>
struct Householder {
    static constexpr bool Plain = std::is_same_v<Store, Columns>;
    using Column = typename Store::Column;
    int n, m;
    Store a;  // R above the diagonal, the reflectors on and below it
    std::vector<long double> diagonal, lengths;  // R's diagonal; |v|^2 of each reflector (0: none)
    bool lost = false;  // a pair store on another thread lost (see FactorSteps)
    bool onesFirst = false;  // column 0 is 1 in every row

    // The fast form may make rows of `powers` on the side.
    Householder(Store basis, int n_, int m_, PowerRows<Wide>* powers) : n(n_), m(m_), a(std::move(basis)), diagonal(m_), lengths(m_)
    {
        if constexpr (Plain) {
            FactorPlainly();
        } else {
            const Column first = a[0];
            onesFirst = true;
            for (int i = 0; i < n && onesFirst; ++i)
                onesFirst = first[i] == 1;
            Factor(powers);
        }
    }
    void FactorPlainly()
    {
        for (int j = 0; j < m; ++j) {
            const Column column = a[j];
            long double norm2 = 0;
            for (int i = j; i < n; ++i)
                norm2 += column[i] * column[i];
            MakeReflector(j, norm2);
            for (int l = j + 1; l < m; ++l)
                Reflect(j, a[l]);
        }
    }
    // Reflector j from column j and the sum of its squares from row j down.
    void MakeReflector(int j, long double norm2)
    {
        const Column column = a[j];
        const long double norm = std::sqrt(norm2);
        const long double alpha = column[j] > 0 ? -norm : norm;
        diagonal[j] = alpha;
        if (norm == 0)
            return;
        lengths[j] = 2 * norm * (norm + std::fabs(column[j]));
        column.Set(j, column[j] - alpha);
    }
    // Column j brought up to date (reflector j - 1 applied, its dot product with the
    // column in dots[j]) and its squares summed; then reflector j.
    void NextReflector(int j, const long double* dots)
    {
        ByOnes(j, [&](auto ones) { NextReflectorWith<ones()>(j, dots); });
    }
    // Where column 0 is 1 in every row (the basis's T_0), reflector 0 is 1 below row 0, and
    // multiplying by it there is left out: x times 1 is x, exactly, in every case.
    static constexpr int NoOnes = 0, OnesHere = 1, OnesBefore = 2;  // in reflector j, in j - 1
    // call(ones) for step j, `ones` a constant: which of reflectors j and j - 1 is ones.
    template <typename Call>
    void ByOnes(int j, Call call) const
    {
        if (j == 0 && onesFirst)
            call(std::integral_constant<int, OnesHere>());
        else if (j == 1 && onesFirst)
            call(std::integral_constant<int, OnesBefore>());
        else
            call(std::integral_constant<int, NoOnes>());
    }
    template <int Ones>
    void NextReflectorWith(int j, const long double* dots)
    {
        const Column column = a[j];
        long double norm2 = 0;
        if (j > 0 && lengths[j - 1] != 0) {
            const Column previous = a[j - 1];
            const long double f = 2 * dots[j] / lengths[j - 1];
            column.Set(j - 1, column[j - 1] - f * previous[j - 1]);
            for (int i = j; i < n; ++i) {
                const long double c = column[i] - f * (Ones == OnesBefore ? 1.0L : previous[i]);
                column.Set(i, c);
                norm2 += c * c;
            }
        } else {
            for (int i = j; i < n; ++i)
                norm2 += column[i] * column[i];
        }
        MakeReflector(j, norm2);
    }
    void Factor(PowerRows<Wide>* powers);
    // Columns first .. last - 1 (all after j): reflector j - 1 applied (their dot products
    // with it in dots[]), then their dot products with reflector j put in dots[].
    void AdvanceColumns(int j, int first, int last, long double* dots)
    {
        ByOnes(j, [&](auto ones) { AdvanceColumnsWith<ones()>(j, first, last, dots); });
    }
    template <int Ones>
    void AdvanceColumnsWith(int j, int first, int last, long double* dots)
    {
        const bool apply = j > 0 && lengths[j - 1] != 0, sum = lengths[j] != 0;
        if (!apply && !sum)
            return;
        const Column previous = a[apply ? j - 1 : j], reflector = a[j];
        const int n = this->n;  // in a register: stores through the columns might alias it
        auto p = [&](int i) { return Ones == OnesBefore ? 1.0L : previous[i]; };
        auto r = [&](int i) { return Ones == OnesHere ? 1.0L : reflector[i]; };  // below row 0
        // With reflector 0 itself (j = 0), its row 0 first.
        const int from = Ones == OnesHere ? j + 1 : j;
        int l = first;
        for (; l + 1 < last; l += 2) {
            const Column t = a[l], u = a[l + 1];
            long double dt = 0, du = 0;
            if (!apply) {
                if (Ones == OnesHere) {
                    const long double r0 = reflector[j];
                    dt += r0 * t[j];
                    du += r0 * u[j];
                }
                for (int i = from; i < n; ++i) {
                    const long double ri = r(i);
                    dt += ri * t[i];
                    du += ri * u[i];
                }
            } else {
                const long double ft = 2 * dots[l] / lengths[j - 1], fu = 2 * dots[l + 1] / lengths[j - 1];
                t.Set(j - 1, t[j - 1] - ft * previous[j - 1]);
                u.Set(j - 1, u[j - 1] - fu * previous[j - 1]);
                if (!sum) {
                    for (int i = j; i < n; ++i) {
                        const long double pi = p(i);
                        t.Set(i, t[i] - ft * pi);
                        u.Set(i, u[i] - fu * pi);
                    }
                    continue;
                }
                for (int i = j; i < n; ++i) {
                    const long double pi = p(i), ri = reflector[i];
                    const long double ti = t[i] - ft * pi, ui = u[i] - fu * pi;
                    t.Set(i, ti);
                    u.Set(i, ui);
                    dt += ri * ti;
                    du += ri * ui;
                }
            }
            dots[l] = dt, dots[l + 1] = du;
        }
        for (; l < last; ++l) {
            const Column t = a[l];
            long double d = 0;
            if (!apply) {
                if (Ones == OnesHere)
                    d += reflector[j] * t[j];
                for (int i = from; i < n; ++i)
                    d += r(i) * t[i];
            } else {
                const long double f = 2 * dots[l] / lengths[j - 1];
                t.Set(j - 1, t[j - 1] - f * previous[j - 1]);
                for (int i = j; i < n; ++i) {
                    const long double ti = t[i] - f * p(i);
                    t.Set(i, ti);
                    if (sum)
                        d += reflector[i] * ti;
                }
            }
            dots[l] = d;
        }
    }
    long double R(int row, int column) const { return row == column ? diagonal[row] : a[column][row]; }
    bool FullRank() const
    {
        return std::none_of(diagonal.begin(), diagonal.end(), [](long double d) { return d == 0; });
    }
    template <typename Target>
    void Reflect(int j, const Target& target) const
    {
        if (lengths[j] == 0)
            return;
        const Column reflector = a[j];
        long double dot = 0;
        for (int i = j; i < n; ++i)
            dot += reflector[i] * target[i];
        const long double f = 2 * dot / lengths[j];
        for (int i = j; i < n; ++i)
            target.Set(i, target[i] - f * reflector[i]);
    }
    // Qᵀ v (reflectors 0 .. m - 1 in turn) and Q v (m - 1 .. 0); in the fast form each
    // reflector's update goes with the next one's dot product, as in the factorization,
    // and reflector 0's ones (onesFirst) are no factors.
    template <typename V>
    void ApplyTransposed(const V& v) const
    {
        if constexpr (Plain) {
            for (int j = 0; j < m; ++j)
                Reflect(j, v);
            return;
        }
        long double dot = 0;  // of reflector j with v, when `pending`
        bool pending = false;
        for (int j = 0; j < m; ++j)
            ByOnes(j, [&](auto ones) { PassTransposed<ones()>(j, v, dot, pending); });
    }
    // Reflector j's dot product with v, r(i) its entry in row i > j.
    template <typename V, typename Entry>
    long double DotFrom(int j, const V& v, Entry r) const
    {
        const int n = this->n;
        long double dot = 0;
        dot += a[j][j] * v[j];
        for (int i = j + 1; i < n; ++i)
            dot += r(i) * v[i];
        return dot;
    }
    template <int Ones, typename V>
    void PassTransposed(int j, const V& v, long double& dot, bool& pending) const
    {
        if (lengths[j] == 0)
            return;
        const int n = this->n;  // in a register: stores through v might alias it
        const Column reflector = a[j];
        auto r = [&](int i) { return Ones == OnesHere ? 1.0L : reflector[i]; };  // for i > j
        const long double f = 2 * (pending ? dot : DotFrom(j, v, r)) / lengths[j];
        pending = j + 1 < m && lengths[j + 1] != 0;
        v.Set(j, v[j] - f * reflector[j]);
        if (!pending) {
            for (int i = j + 1; i < n; ++i)
                v.Set(i, v[i] - f * r(i));
            return;
        }
        const Column next = a[j + 1];
        long double d = 0;
        for (int i = j + 1; i < n; ++i) {
            const long double e = v[i] - f * r(i);
            v.Set(i, e);
            d += next[i] * e;
        }
        dot = d;
    }
    template <typename V>
    void Apply(const V& v) const
    {
        if constexpr (Plain) {
            for (int j = m - 1; j >= 0; --j)
                Reflect(j, v);
            return;
        }
        long double dot = 0;
        bool pending = false;
        for (int j = m - 1; j >= 0; --j)
            ByOnes(j, [&](auto ones) { Pass<ones()>(j, v, dot, pending); });
    }
    template <int Ones, typename V>
    void Pass(int j, const V& v, long double& dot, bool& pending) const
    {
        if (lengths[j] == 0)
            return;
        const int n = this->n;
        const Column reflector = a[j];
        auto r = [&](int i) { return Ones == OnesHere ? 1.0L : reflector[i]; };  // for i > j
        const long double f = 2 * (pending ? dot : DotFrom(j, v, r)) / lengths[j];
        pending = j > 0 && lengths[j - 1] != 0;
        if (!pending) {
            v.Set(j, v[j] - f * reflector[j]);
            for (int i = j + 1; i < n; ++i)
                v.Set(i, v[i] - f * r(i));
            return;
        }
        // Reflector j - 1's dot product starts at row j - 1, which reflector j leaves be.
        const Column before = a[j - 1];
        auto b = [&](int i) { return Ones == OnesBefore ? 1.0L : before[i]; };  // for i >= j
        long double d = 0;
        d += before[j - 1] * v[j - 1];
        const long double e = v[j] - f * reflector[j];
        v.Set(j, e);
        d += b(j) * e;
        for (int i = j + 1; i < n; ++i) {
            const long double e = v[i] - f * r(i);
            v.Set(i, e);
            d += b(i) * e;
        }
        dot = d;
    }
    // The correction (dt, dr) of the augmented system [I A; Aᵀ 0] [dr; dt] = [f; g]:
    // h = R⁻ᵀ g, d = Qᵀ f, dt = R⁻¹ (d_top - h), dr = Q [h; d_bottom]. f becomes dr.
    // The fast form keeps f as real pairs where they hold it exactly, else goes the plain
    // way from the start.
    // `rotated`, if not null, receives Qᵀ f.
    void Correct(std::vector<long double>& f, const std::vector<long double>& g, std::vector<long double>& dt,
                 std::vector<long double>* rotated = nullptr) const
    {
        std::vector<long double> h(m);
        SolveTransposed(0, [&](int j) { return g[j]; }, h.data(), [](int) {});
        if constexpr (!Plain) {
            SplitColumns pairs(n, 1);
            if (CorrectInPairs(h, [&](int i) { return f[i]; }, dt, rotated, pairs[0])) {
                for (int i = 0; i < n; ++i)
                    f[i] = pairs[0][i];
                return;
            }
        }
        const Columns::Column v{f.data()};
        ApplyTransposed(v);
        if (rotated)
            *rotated = f;
        SolveUpper(f, h, dt);
        std::copy(h.begin(), h.end(), f.begin());
        Apply(v);
    }
    // The fast form of Correct with f_i = fAt(i): dr left in v as real pairs, unless a pair
    // store lost (RealPair.h; then false, and Correct must go the plain way from f).
    template <typename F>
    bool CorrectInPairs(F fAt, const std::vector<long double>& g, std::vector<long double>& dt, std::vector<long double>* rotated,
                        const SplitColumns::Column& v) const
    {
        if constexpr (Plain) {
            return false;
        } else {
            std::vector<long double> h(m);
            SolveTransposed(0, [&](int j) { return g[j]; }, h.data(), [](int) {});
            return CorrectInPairs(h, fAt, dt, rotated, v);
        }
    }
    template <typename F>
    bool CorrectInPairs(const std::vector<long double>& h, F fAt, std::vector<long double>& dt,
                        std::vector<long double>* rotated, const SplitColumns::Column& v) const
    {
        const int seen = std::fetestexcept(RealPairLossFlags);  // kept for the caller
        std::feclearexcept(RealPairLossFlags);
        for (int i = 0; i < n; ++i)
            v.Set(i, fAt(i));
        ApplyTransposed(v);
        if (rotated)
            for (int i = 0; i < n; ++i)
                (*rotated)[i] = v[i];
        std::vector<long double> top(m);
        for (int j = 0; j < m; ++j)
            top[j] = v[j];
        SolveUpper(top, h, dt);
        for (int j = 0; j < m; ++j)
            v.Set(j, h[j]);
        Apply(v);
        const bool lost = std::fetestexcept(RealPairLossFlags);
        std::feclearexcept(RealPairLossFlags);
        std::feraiseexcept(seen);
        return !lost;
    }
    // dt = R⁻¹ (d_top - h).
    void SolveUpper(const std::vector<long double>& d, const std::vector<long double>& h, std::vector<long double>& dt) const
    {
        for (int j = m - 1; j >= 0; --j) {
            long double sum = d[j] - h[j];
            for (int l = j + 1; l < m; ++l)
                sum -= R(j, l) * dt[l];
            dt[j] = sum / R(j, j);
        }
    }
    // w = R⁻ᵀ b from row `first` on: w_j = (b_j - sum_(l = first .. j-1) R_lj w_l) / R_jj,
    // each sum in the order of l, for j = first .. m - 1; each(j) is called as soon as w_j
    // is there, in the order of j. The fast form sums four w_j at once (each w_l loaded
    // once for the four, the terms of w_j .. w_(j+2) itself added after, in their turn).
    template <typename Right, typename Each>
    void SolveTransposed(int first, Right b, long double* w, Each each) const
    {
        int j = first;
        if constexpr (!Plain) {
            for (; j + 3 < m; j += 4) {
                const Column c0 = a[j], c1 = a[j + 1], c2 = a[j + 2], c3 = a[j + 3];
                long double s0 = b(j), s1 = b(j + 1), s2 = b(j + 2), s3 = b(j + 3);
                for (int l = first; l < j; ++l) {
                    const long double v = w[l];
                    s0 -= c0[l] * v;
                    s1 -= c1[l] * v;
                    s2 -= c2[l] * v;
                    s3 -= c3[l] * v;
                }
                w[j] = s0 / diagonal[j];
                each(j);
                s1 -= c1[j] * w[j];
                w[j + 1] = s1 / diagonal[j + 1];
                each(j + 1);
                s2 -= c2[j] * w[j];
                s2 -= c2[j + 1] * w[j + 1];
                w[j + 2] = s2 / diagonal[j + 2];
                each(j + 2);
                s3 -= c3[j] * w[j];
                s3 -= c3[j + 1] * w[j + 1];
                s3 -= c3[j + 2] * w[j + 2];
                w[j + 3] = s3 / diagonal[j + 3];
                each(j + 3);
            }
        }
        for (; j < m; ++j) {
            long double sum = b(j);
            for (int l = first; l < j; ++l)
                sum -= R(l, j) * w[l];
            w[j] = sum / R(j, j);
            each(j);
        }
    }
    // An upper bound of |R⁻¹|₂: the Frobenius norm of R⁻¹ for a few dozen columns, above
    // that twice what a few steps of the power method show.
    long double InverseNorm() const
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
            SolveTransposed(0, [&](int j) { return v[j]; }, w.data(), [](int) {});  // w = R⁻ᵀ v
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
    std::vector<long double> rotatedY;  // Qᵀ y
    long double errorBound = HUGE_VALL;  // of every Chebyshev coefficient
};

// How many threads a step of `cells` operations on elements is worth: the pool hands a
// step over to threads still spinning from the step before in well under a microsecond,
// so a few thousand (a few microseconds) each pay for it.
constexpr long long CellsPerThread = 4000;

int PartsFor(long long cells)
{
    if (cells < 2 * CellsPerThread)
        return 1;
    return int(std::min<long long>(cells / CellsPerThread, WorkerPool::Instance().ThreadCount()));
}

// The same for the first step of a chain (of `cells` in all): the workers are mostly asleep
// by then, and waking them costs the calling thread some 10 us for two threads and 60 to
// 110 us for fifteen, so a chain of less than about 0.15 ms of one thread's work runs on
// that thread alone. Where no chain has had more than one thread yet, the workers may not
// even have started (a process of approxia-fit whose fit ran on one thread): starting
// fourteen takes some 0.7 ms, which only a chain of a millisecond or more wins back.
constexpr long long MostCellsAlone = 100000, MostCellsToStart = 600000;

int ChainPartsFor(long long cells)
{
    if (cells < MostCellsAlone || (cells < MostCellsToStart && WorkerPool::Instance().LastChainThreads() <= 1))
        return 1;
    return PartsFor(cells);
}

// The factorization as a chain of steps on the worker pool. Between two steps (alone)
// reflector j is found; step j's blocks then advance runs of the later columns, each run
// an even number of columns but the last. Whichever thread runs a block, every column
// gets the same operations. A pair store that loses (RealPair.h) is noted in `lost`: the
// pool does not carry the underflow flag over from its threads.
template <typename Store>
struct FactorSteps {
    Householder<Store>& qr;
    PowerRows<Wide>* powers;  // a row more in each step, by blocks of their own, if any
    std::vector<long double> dots;  // of the last reflector with each later column
    int j = -1, blocks = 0, powerBlocks = 0;
    std::atomic<bool> lost{false};

    FactorSteps(Householder<Store>& q, PowerRows<Wide>* p) : qr(q), powers(p), dots(q.m) {}
    void NoteLoss()
    {
        if (std::fetestexcept(RealPairLossFlags))
            lost.store(true, std::memory_order_relaxed);
    }
    bool Prepare(WorkerPool::Step& next)
    {
        if (powerBlocks > 0)
            powers->Advance();
        if (++j == qr.m)
            return false;
        std::feclearexcept(RealPairLossFlags);
        qr.NextReflector(j, dots.data());
        NoteLoss();
        const int later = qr.m - j - 1, pairs = (later + 1) / 2;
        // An entry of the powers takes about as long as 16 of the columns' elements.
        const int entries = powers && powers->made < powers->m ? powers->made + 1 : 0;
        next.parts = PartsFor((long long)later * (qr.n - j) + 16LL * entries);
        blocks = later == 0 ? 0 : next.parts == 1 ? 1 : std::min({pairs, 4 * next.parts, WorkerPool::MaxBlocks / 2});
        powerBlocks = entries == 0 ? 0 : std::min(entries, std::max(1, PartsFor(16LL * entries)));
        next.blocks = blocks + powerBlocks;
        return true;
    }
    void Block(int block)
    {
        if (block >= blocks) {
            const int entries = powers->made + 1;
            powers->MakeEntries(WorkerPool::Begin(entries, block - blocks, powerBlocks),
                                WorkerPool::Begin(entries, block - blocks + 1, powerBlocks));
            return;
        }
        const int pairs = (qr.m - j) / 2;
        const int first = j + 1 + 2 * WorkerPool::Begin(pairs, block, blocks);
        const int last = std::min(qr.m, j + 1 + 2 * WorkerPool::Begin(pairs, block + 1, blocks));
        std::feclearexcept(RealPairLossFlags);
        qr.AdvanceColumns(j, first, last, dots.data());
        NoteLoss();
    }
};

template <typename Store>
void Householder<Store>::Factor(PowerRows<Wide>* powers)
{
    if (ChainPartsFor((long long)m * m / 2 * n) > 1 && PartsFor((long long)(m - 1) * n) > 1) {
        FactorSteps<Store> steps(*this, powers);
        WorkerPool::Instance().RunSteps(steps);
        lost = steps.lost.load(std::memory_order_relaxed);
        return;
    }
    std::vector<long double> dots(m);  // of the last reflector with each later column
    for (int j = 0; j < m; ++j) {
        NextReflector(j, dots.data());
        AdvanceColumns(j, j + 1, m, dots.data());
    }
}

#if APPROXIA_STABLE_FAST
// The basis at the points as FillBasis keeps it for the refinement, where it takes no more
// than 8 MiB (up to degree 500 on 1001 points): row pair p (rows 2p and 2p + 1), column j
// at 4 (p m + j), the two rows' highs and then their lows, as twins.
constexpr long long MostKeptBasis = 1LL << 18;  // row pairs times columns

bool KeepsBasis(int n, int m)
{
    return (long long)((n + 1) / 2) * m <= MostKeptBasis;
}

// Storage that a thread keeps from one solve to the next, so that solves of about the same
// size do not ask the system for fresh pages each time: taken for the time of a solve (a
// solve within that time, if any, has one of its own) and left uninitialized.
class Scratch {
public:
    explicit Scratch(std::size_t count) : held_(std::move(Kept()))
    {
        if (held_.count < count) {
            held_ = {std::make_unique_for_overwrite<double[]>(count), count};
            AdviseLargePages(held_.values.get(), held_.values.get() + count);
        }
    }
    ~Scratch() { Kept() = std::move(held_); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    double* Data() { return held_.values.get(); }

private:
    struct Held {
        std::unique_ptr<double[]> values;
        std::size_t count = 0;
    };
    static Held& Kept()
    {
        thread_local Held kept;
        return kept;
    }
    Held held_;
};

// The fast form of Residuals: the points two at a time (rows i and i + 1 in the two halves
// of twins), two row pairs at once where a block has them. Each term's product for g is
// made in the rows' halves as well, and two columns' products then change halves, so that
// g_j and g_(j+1) take their terms in the two halves of twins. The basis comes from
// FillBasis where it kept it, else each row pair makes it anew (its run of T_j kept
// between blocks). A block takes a run of row pairs and a run of columns; each row pair
// keeps its sum between blocks. Blocks of the same rows go through the columns in turn,
// and blocks of the same columns through the rows in turn, so that every f_i and g_j gets
// its terms in the plain order: on the worker pool they go in a wavefront, block (row run
// p, column run q) in step p + q.
struct TwinResiduals {
    const double* kept;  // the basis, or null
    const std::vector<Pair>& residual;
    std::vector<ChebyshevRun<Twin>> runs;  // of each row pair, where the basis was not kept
    std::vector<TwinPair> sums;
    std::vector<SplitPair<Twin>> rows;  // the residual of each row pair, halved
    std::vector<SplitPair<Twin>> columns;  // t_j in both halves, halved
    int m;
    std::vector<double> gHigh, gLow;  // g_j, one more for the twins of an odd count

    TwinResiduals(const BasisScale& basis, const double* basisKept, const double* x, const double* y, int pairs,
                  const std::vector<Pair>& r, const std::vector<Pair>& t)
        : kept(basisKept), residual(r), m(int(t.size())), gHigh(m + 1), gLow(m + 1)
    {
        const TwinPair s{Twin(basis.s.hi), Twin(basis.s.lo)}, d{Twin(basis.d.hi), Twin(basis.d.lo)};
        if (!kept)
            runs.reserve(pairs);
        sums.reserve(pairs);
        rows.reserve(pairs);
        for (int p = 0; p < pairs; ++p) {
            const int i = 2 * p;
            if (!kept)
                runs.emplace_back(s, d, Twin::Load(x + i));
            const TwinPair ri{_mm_set_pd(r[i + 1].hi, r[i].hi), _mm_set_pd(r[i + 1].lo, r[i].lo)};
            sums.push_back(TwinPair{Twin::Load(y + i), Twin(0)} - ri);
            rows.push_back(Halved(ri));
        }
        columns.reserve(m);
        for (const Pair& v : t)
            columns.push_back(Halved(TwinPair{Twin(v.hi), Twin(v.lo)}));
    }
    TwinPair Column(int p, int j)
    {
        if (!kept)
            return runs[p].Next();
        const double* at = kept + 4 * (std::size_t(p) * m + j);
        return {Twin::Load(at), Twin::Load(at + 2)};
    }
    // Row pairs firstPair .. lastPair - 1 through columns first .. last - 1 (first even):
    // their terms of f (their sums), of g, or of both.
    template <bool OfF = true, bool OfG = true>
    void Block(int firstPair, int lastPair, int first, int last)
    {
        int p = firstPair;
        for (; p + 1 < lastPair; p += 2)
            Rows<2, OfF, OfG>(p, first, last);
        if (p < lastPair)
            Rows<1, OfF, OfG>(p, first, last);
    }
    // Row pairs p0 .. p0 + K - 1 at once: their sums apart, their terms of each g_j in the
    // order of the rows.
    template <int K, bool OfF, bool OfG>
    void Rows(int p0, int first, int last)
    {
        TwinPair sum[K];
        for (int k = 0; k < K; ++k)
            sum[k] = sums[p0 + k];
        int j = first;
        for (; j + 1 < last; j += 2) {
            TwinPair g{Twin::Load(&gHigh[j]), Twin::Load(&gLow[j])};
            for (int k = 0; k < K; ++k) {
                const SplitPair<Twin> a = Halved(Column(p0 + k, j)), b = Halved(Column(p0 + k, j + 1));
                if (OfF) {
                    sum[k] = sum[k] - a * columns[j];
                    sum[k] = sum[k] - b * columns[j + 1];
                }
                if (OfG) {
                    const TwinPair ga = a * rows[p0 + k], gb = b * rows[p0 + k];
                    // Columns j and j + 1 of the first row, then of the second.
                    g = g - TwinPair{_mm_unpacklo_pd(ga.hi.v, gb.hi.v), _mm_unpacklo_pd(ga.lo.v, gb.lo.v)};
                    g = g - TwinPair{_mm_unpackhi_pd(ga.hi.v, gb.hi.v), _mm_unpackhi_pd(ga.lo.v, gb.lo.v)};
                }
            }
            if (OfG) {
                g.hi.Store(&gHigh[j]);
                g.lo.Store(&gLow[j]);
            }
        }
        if (j < last) {
            Pair g{gHigh[j], gLow[j]};
            for (int k = 0; k < K; ++k) {
                const SplitPair<Twin> a = Halved(Column(p0 + k, j));
                if (OfF)
                    sum[k] = sum[k] - a * columns[j];
                if (OfG) {
                    const TwinPair ga = a * rows[p0 + k];
                    g = g - Pair{ga.hi.First(), ga.lo.First()};
                    g = g - Pair{ga.hi.Second(), ga.lo.Second()};
                }
            }
            if (OfG)
                gHigh[j] = g.hi, gLow[j] = g.lo;
        }
        if (OfF)
            for (int k = 0; k < K; ++k)
                sums[p0 + k] = sum[k];
    }
};

// TwinResiduals of a kept basis on the worker pool: f and g apart, each shared out, in one
// step: blocks of runs of row pairs through every column for f, blocks of runs of columns
// through every row for g.
struct ResidualShares {
    TwinResiduals& work;
    int pairs, rowRuns, columnRuns, parts;
    bool announced = false;
    bool Prepare(WorkerPool::Step& next)
    {
        next = {rowRuns + columnRuns, parts};
        return !std::exchange(announced, true);
    }
    void Block(int block)
    {
        if (block < rowRuns) {
            work.Block<true, false>(WorkerPool::Begin(pairs, block, rowRuns), WorkerPool::Begin(pairs, block + 1, rowRuns),
                                    0, work.m);
            return;
        }
        const int q = block - rowRuns, columnPairs = (work.m + 1) / 2;
        work.Block<false, true>(0, pairs, 2 * WorkerPool::Begin(columnPairs, q, columnRuns),
                                std::min(work.m, 2 * WorkerPool::Begin(columnPairs, q + 1, columnRuns)));
    }
};

// The wavefront of TwinResiduals on the worker pool: `rowRuns` runs of row pairs, as many
// runs of column pairs.
struct ResidualWave {
    TwinResiduals& work;
    int pairs, rowRuns, columnRuns, parts;
    int step = -1;
    bool Prepare(WorkerPool::Step& next)
    {
        if (++step == rowRuns + columnRuns - 1)
            return false;
        const int lowest = std::max(0, step - columnRuns + 1), highest = std::min(rowRuns - 1, step);
        next = {highest - lowest + 1, std::min(parts, highest - lowest + 1)};
        return true;
    }
    void Block(int block)
    {
        const int p = std::max(0, step - columnRuns + 1) + block, q = step - p;
        const int columnPairs = (work.m + 1) / 2;
        work.Block(WorkerPool::Begin(pairs, p, rowRuns), WorkerPool::Begin(pairs, p + 1, rowRuns),
                   2 * WorkerPool::Begin(columnPairs, q, columnRuns),
                   std::min(work.m, 2 * WorkerPool::Begin(columnPairs, q + 1, columnRuns)));
    }
};
#endif

// f = y - r - A t and g = -Aᵀ r, both summed in pairs: f_i over j = 0 .. m - 1 and g_j
// over i = 0 .. n - 1, each term in turn; g rounded to extended, f left as the pairs
// (Refine rounds them). The fast form takes two rows and two columns at a
// time in the two halves of twins, the same operations in the same order for every f_i
// and g_j.
template <bool Plain>
void Residuals(const BasisScale& basis, const double* kept, const double* x, const double* y, int n,
               const std::vector<Pair>& residual, const std::vector<Pair>& t, std::vector<Pair>& f,
               std::vector<long double>& g)
{
    (void)kept;
    const int m = int(t.size());
    std::vector<Pair> gw(m), row(m);
    int i = 0;
#if APPROXIA_STABLE_FAST
    if constexpr (!Plain) {
        const int pairs = n / 2;
        TwinResiduals work(basis, kept, x, y, pairs, residual, t);
        // A term takes about as long as two of the factorization's elements from the kept
        // basis, ten where it is made anew.
        const int parts = ChainPartsFor((kept ? 2LL : 10LL) * n * m);
        if (parts == 1) {
            work.Block(0, pairs, 0, m);
        } else if (kept) {
            // A run of columns takes every row: a few column pairs each, for the pace of g.
            const int columnRuns = std::max(1, std::min(2 * parts, (m + 1) / 8));
            ResidualShares shares{work, pairs, std::min(pairs, 2 * parts), columnRuns, parts};
            WorkerPool::Instance().RunSteps(shares);
        } else {
            const int runs = std::min({pairs, (m + 1) / 2, 4 * parts});
            ResidualWave wave{work, pairs, runs, runs, parts};
            WorkerPool::Instance().RunSteps(wave);
        }
        for (int p = 0; p < pairs; ++p) {
            const TwinPair& sum = work.sums[p];
            f[2 * p] = {sum.hi.First(), sum.lo.First()};
            f[2 * p + 1] = {sum.hi.Second(), sum.lo.Second()};
        }
        for (int j = 0; j < m; ++j)
            gw[j] = {work.gHigh[j], work.gLow[j]};
        i = 2 * pairs;
    }
#endif
    for (; i < n; ++i) {
        ChebyshevRun<double> chebyshev(basis.s, basis.d, x[i]);
        for (Pair& v : row)
            v = chebyshev.Next();
        const Pair r = residual[i];
        Pair sum = Pair{y[i], 0} - r;
        for (int j = 0; j < m; ++j) {
            sum = sum - row[j] * t[j];
            gw[j] = gw[j] - row[j] * r;
        }
        f[i] = sum;
    }
    for (int j = 0; j < m; ++j)
        g[j] = static_cast<long double>(gw[j].hi) + gw[j].lo;
}

// Refinement of the augmented system, residuals in pairs. beside(correction) runs the
// first step's correction, with what else it runs beside it; `needOf(first solution)` is
// the error of the Chebyshev coefficients, against their largest, below which going on
// gains nothing; `reach` the least that the pairs can resolve.
template <typename Store, typename Beside, typename Need>
Refined Refine(const Householder<Store>& qr, const BasisScale& basis, const double* kept, const double* x, const double* y,
               Beside beside, Need needOf, long double reach)
{
    const int n = qr.n, m = qr.m;
    Refined out;
    out.chebyshev.assign(m, Wide{});
    out.residual.assign(n, Pair{});
    out.rotatedY.resize(n);
    std::vector<Pair> sums(n), t(m);  // f of Residuals
    std::vector<long double> f, g(m, 0.0L), dt(m);
    // The fast form keeps f as real pairs from Residuals to the correction of the residual
    // where they hold it exactly (Householder::CorrectInPairs), else takes it in extended.
    SplitColumns pairs(Householder<Store>::Plain ? 0 : n, 1);
    long double previous = 0, need = 0;
    constexpr int MostSteps = 8;
    for (int step = 0; step < MostSteps; ++step) {
        if (step > 0) {  // f = y - r - A t, g = -Aᵀ r
            for (int j = 0; j < m; ++j)
                t[j] = Narrowed(out.chebyshev[j]);
            Residuals<Householder<Store>::Plain>(basis, kept, x, y, n, out.residual, t, sums, g);
        }
        auto fAt = [&](int i) {  // f_i rounded to extended
            return step == 0 ? static_cast<long double>(y[i]) : static_cast<long double>(sums[i].hi) + sums[i].lo;
        };
        std::vector<long double>* rotated = step == 0 ? &out.rotatedY : nullptr;
        bool inPairs = false;
        const std::function<void()> correction = [&] { inPairs = qr.CorrectInPairs(fAt, g, dt, rotated, pairs[0]); };
        if (step == 0)
            beside(correction);
        else
            correction();
        if (!inPairs) {
            f.resize(n);
            for (int i = 0; i < n; ++i)
                f[i] = fAt(i);
            qr.Correct(f, g, dt, rotated);
            for (int i = 0; i < n; ++i)
                out.residual[i] = out.residual[i] + PairOfReals(f[i]);
        } else {
            // PairOfReals of the extended value high - low is (high, -low), +0 where low is 0.
            const double* v = pairs.pairs.data();
            for (int i = 0; i < n; ++i)
                out.residual[i] = out.residual[i] + Pair{v[2 * i], 0.0 - v[2 * i + 1]};
        }
        long double size = 0, largest = 0;
        for (int j = 0; j < m; ++j) {
            out.chebyshev[j] = out.chebyshev[j] + Wide{dt[j], 0};
            size = std::max(size, std::fabs(dt[j]));
            largest = std::max(largest, std::fabs(out.chebyshev[j].hi));
        }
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


// run(first, last) for runs of the items 0 .. count - 1 that take about equal work (item
// k takes cost(k) operations), shared among the worker pool's threads where that pays;
// side(), if given, beside them as a block of its own, the first (and first where they
// share a thread): it may take longer than the runs.
template <typename Cost, typename Run>
void ShareRuns(int count, Cost cost, Run& run, const std::function<void()>& side = nullptr)
{
    long long work = 0;
    for (int k = 0; k < count; ++k)
        work += cost(k);
    const int parts = ChainPartsFor(work);
    if (parts == 1 || count < 2) {
        if (side)
            side();
        run(0, count);
        return;
    }
    const int blocks = std::min({count, WorkerPool::MaxBlocks - 1, 8 * parts});
    std::vector<int> first(blocks + 1, count);  // block b takes first[b] .. first[b + 1] - 1
    long long done = 0;
    for (int k = 0, b = 0; k < count && b < blocks; ++k) {
        if (done >= work * b / blocks)
            first[b++] = k;
        done += cost(k);
    }
    struct Share {
        Run& run;
        const std::function<void()>& side;
        const std::vector<int>& first;
        int blocks, parts;
        bool announced = false;
        bool Prepare(WorkerPool::Step& next)
        {
            next = {blocks + (side ? 1 : 0), parts};
            return !std::exchange(announced, true);
        }
        void Block(int block)
        {
            const int runBlock = side ? block - 1 : block;
            if (runBlock < 0)
                side();
            else
                run(first[runBlock], first[runBlock + 1]);
        }
    } share{run, side, first, blocks, parts};
    WorkerPool::Instance().RunSteps(share);
}

// The covariance of the power coefficients is s² K R⁻¹ R⁻ᵀ Kᵀ, K = power as a matrix
// (row k, column j): the standard error of x^k is s times the length of row k of K R⁻¹,
// that is of w with Rᵀw = (row k of K)ᵀ. K is upper triangular, so w starts at k:
// w_j = (K_kj - sum_(l = k .. j-1) R_lj w_l) / R_jj, the length's square summed in the
// order of j. The fast form shares the rows k among threads, in runs of about equal work.
template <typename Store>
long double RowLength2(const Householder<Store>& qr, const PowerRows<Wide>& power, int k, long double* w)
{
    long double length2 = 0;
    qr.SolveTransposed(k, [&](int j) { return power(j, k).hi; }, w, [&](int j) { length2 += w[j] * w[j]; });
    return length2;
}

// What the standard errors and the error bound take of R alone: RowLength2 of every row k
// (where n > m) and the bound of |R⁻¹|₂ (InverseNorm). They take no less time at high
// degrees than the refinement's first correction, which reflects on one thread, so the
// fast form makes them beside it (`correction`), in one step of the worker pool.
struct OfR {
    std::vector<long double> lengths2;
    long double inverse = 0;
};

template <typename Store>
void MakeOfR(const Householder<Store>& qr, const PowerRows<Wide>& power, int n, OfR& out, const std::function<void()>& correction)
{
    const int m = qr.m, rows = n > m ? m : 0;
    out.lengths2.assign(rows, 0.0L);
    auto items = [&](int first, int last) {  // item k < rows: row k; item rows: the bound
        std::vector<long double> w(m);
        for (int k = first; k < last; ++k) {
            if (k < rows)
                out.lengths2[k] = RowLength2(qr, power, k, w.data());
            else
                out.inverse = qr.InverseNorm();
        }
    };
    if constexpr (Householder<Store>::Plain) {
        correction();
        items(0, rows + 1);
    } else {
        const long long bound = m <= 64 ? (long long)m * m * m / 6 : 16LL * m * m;
        ShareRuns(rows + 1, [m, rows, bound](int k) { return k < rows ? (long long)(m - k) * (m - k) / 2 : bound; }, items,
                  correction);
    }
}

#if APPROXIA_STABLE_FAST
// The basis at the points into `a`, rounded to extended, column after column: the points
// two at a time in twins (2t halved once), the pairs of T_j kept for the next two columns,
// in `kept` (if not null: every column, as TwinResiduals reads them) or else in turn in
// three columns of their own. Rows first .. last - 1 (first even) of it.
void FillBasisRows(const BasisScale& basis, const double* x, int first, int last, int m, SplitColumns& a, double* kept)
{
    const int count = last - first, pairs = count / 2;
    std::vector<SplitPair<Twin>> twos(pairs);
    std::vector<double> recent(kept ? 0 : 12 * std::size_t(pairs));
    const int stride = kept ? m : 3;  // columns of a row pair
    double* const cells = kept ? kept + 4 * std::size_t(first / 2) * m : recent.data();
    auto column = [&](int j) { return cells + 4 * (kept ? j : j % 3); };  // of row pair 0
    auto set = [&](double* at, int j, int q, const TwinPair& v) {  // at: the pairs of T_j of row pair q
        v.hi.Store(at);
        v.lo.Store(at + 2);
        const int i = first + 2 * q;
        a[j].Set(i, static_cast<long double>(at[0]) + at[2]);
        a[j].Set(i + 1, static_cast<long double>(at[1]) + at[3]);
    };
    const TwinPair s{Twin(basis.s.hi), Twin(basis.s.lo)}, d{Twin(basis.d.hi), Twin(basis.d.lo)};
    for (int q = 0; q < pairs; ++q) {  // T_0 and T_1
        const ChebyshevRun<Twin> run(s, d, Twin::Load(x + first + 2 * q));
        twos[q] = Halved(run.twoT);
        set(column(0) + 4 * std::size_t(q) * stride, 0, q, TwinPair{Twin(1), Twin(0)});
        if (m > 1)
            set(column(1) + 4 * std::size_t(q) * stride, 1, q, run.t);
    }
    for (int j = 2; j < m; ++j) {
        const double *before = column(j - 2), *current = column(j - 1);
        double* next = column(j);
        for (int q = 0; q < pairs; ++q) {
            const std::size_t at = 4 * std::size_t(q) * stride;
            const TwinPair c{Twin::Load(current + at), Twin::Load(current + at + 2)};
            const TwinPair b{Twin::Load(before + at), Twin::Load(before + at + 2)};
            set(next + at, j, q, twos[q] * Halved(c) - b);
        }
    }
    if (count % 2 != 0) {  // an odd row at the end, alone
        ChebyshevRun<double> alone(basis.s, basis.d, x[last - 1]);
        for (int j = 0; j < m; ++j) {
            const Pair v = alone.Next();
            a[j].Set(last - 1, static_cast<long double>(v.hi) + v.lo);
        }
    }
}

// All rows, in runs of row pairs shared among threads; true where a pair store lost
// (RealPair.h) on any of them.
bool FillBasis(const BasisScale& basis, const double* x, int n, int m, SplitColumns& a, double* kept)
{
    std::atomic<bool> lost{false};
    const int pairs = (n + 1) / 2;
    auto rows = [&](int firstPair, int lastPair) {
        const int saved = std::fetestexcept(RealPairLossFlags);
        std::feclearexcept(RealPairLossFlags);
        FillBasisRows(basis, x, 2 * firstPair, std::min(n, 2 * lastPair), m, a, kept);
        if (std::fetestexcept(RealPairLossFlags))
            lost.store(true, std::memory_order_relaxed);
        std::feraiseexcept(saved);
    };
    // A row pair's element takes about as long as one and a half of the factorization's.
    ShareRuns(pairs, [m](int) { return 3LL * m; }, rows);
    return lost.load(std::memory_order_relaxed);
}
#endif

// The solve itself, the QR over Store; nothing where SplitColumns did not hold the basis
// exactly through the factorization (then Columns must).
template <typename Store>
std::optional<StableSolution> SolveWith(const double* x, const double* y, int n, int m)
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

    // The basis at the points, rounded to extended for the factorization. The fast form
    // makes it column after column, two points at a time in twins.
    const BasisScale basis{sp, dp};
    Store a(n, m);
    std::feclearexcept(RealPairLossFlags);
    // The largest |s x| + |d| over the points (leaving out any NaN), for the rounding of t
    // itself: where it is finite, that of the largest |x|, as the rounding of a product and
    // of a sum never makes a larger value smaller.
    long double reachOfT = 0;
    double farthest = -1;
    for (int i = 0; i < n; ++i)
        farthest = std::max(farthest, std::fabs(x[i]));
    if (farthest >= 0)
        reachOfT = std::fabs(s.hi * farthest) + std::fabs(d.hi);
    if (!std::isfinite(reachOfT)) {
        reachOfT = 0;
        for (int i = 0; i < n; ++i)
            reachOfT = std::max(reachOfT, std::fabs(s.hi * x[i]) + std::fabs(d.hi));
    }
    if constexpr (std::is_same_v<Store, Columns>) {
        for (int i = 0; i < n; ++i) {
            ChebyshevRun<double> chebyshev(sp, dp, x[i]);
            for (int j = 0; j < m; ++j) {
                const Pair v = chebyshev.Next();
                a[j].Set(i, static_cast<long double>(v.hi) + v.lo);
            }
        }
    }
    bool basisLost = false;
    double* kept = nullptr;  // the basis for the refinement, as FillBasis keeps it
#if APPROXIA_STABLE_FAST
    std::optional<Scratch> keptBasis;
    if constexpr (!std::is_same_v<Store, Columns>) {
        if (KeepsBasis(n, m))
            kept = keptBasis.emplace(4 * std::size_t((n + 1) / 2) * m).Data();
        basisLost = FillBasis(basis, x, n, m, a, kept);
    }
#endif
    basisLost = basisLost || std::fetestexcept(RealPairLossFlags);
    PowerRows<Wide> power(m, s, d, Wide{}, Wide{1, 0});
    Householder<Store> qr(std::move(a), n, m, &power);
    power.MakeRows();
    if (!std::is_same_v<Store, Columns> && (basisLost || qr.lost || std::fetestexcept(RealPairLossFlags))) {
        std::fesetenv(&environment);
        return std::nullopt;
    }
    if (!qr.FullRank()) {
        std::fesetenv(&environment);
        return result;
    }

    // How much writing back in powers can cancel: the least of |c_k| / sum_j |K_kj t_j|
    // asks for that much more accuracy of the Chebyshev coefficients.
    auto toPowers = [&](const std::vector<Wide>& chebyshev, std::vector<Wide>& c, std::vector<long double>& magnitude,
                        std::vector<long double>& weight) {
        c.assign(m, Wide{});
        magnitude.assign(m, 0.0L);
        weight.assign(m, 0.0L);
        auto powers = [&](int first, int last) {
            for (int k = first; k < last; ++k)
                for (int j = k; j < m; ++j) {
                    c[k] = c[k] + power(j, k) * chebyshev[j];
                    magnitude[k] += std::fabs(power(j, k).hi * chebyshev[j].hi);
                    weight[k] += std::fabs(power(j, k).hi);
                }
        };
        if constexpr (std::is_same_v<Store, Columns>)
            powers(0, m);
        else  // the fast form shares the coefficients among threads
            ShareRuns(m, [m](int k) { return 40LL * (m - k); }, powers);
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
    OfR ofR;
    const Refined refined = Refine(qr, basis, kept, x, y,
                                   [&](const std::function<void()>& correction) { MakeOfR(qr, power, n, ofR, correction); }, [&](const std::vector<Wide>& first) { return target / cancellationOf(first); },
                                   std::ldexp(1.0L, -100));

    // The residual sum of squares; beside it the sum of Y, for R² (TSS, its squared
    // deviations about their mean), and the largest |Y| and |residual|, for the bound.
    long double rss = 0, ySum = 0;
    double yLargest = 0, rLargest = 0;  // exact in reals, NaN left out
    for (int i = 0; i < n; ++i) {
        const Pair& v = refined.residual[i];
        const long double r = static_cast<long double>(v.hi) + v.lo;
        rss += r * r;
        ySum += y[i];
    }
    for (int i = 0; i < n; ++i) {
        yLargest = std::max(yLargest, std::fabs(y[i]));
        rLargest = std::max(rLargest, std::fabs(refined.residual[i].hi));
    }
    const long double ymax = yLargest, rmax = rLargest;
    const long double yMean = ySum / n;
    long double tss = 0;
    for (int i = 0; i < n; ++i)
        tss += (y[i] - yMean) * (y[i] - yMean);
    result.residualSumSq = rss;
    // The standard errors, s times the length of row k of K R⁻¹ (where n > m, else NaN).
    result.standardErrors.assign(m, NaN);
    for (int k = 0; k < int(ofR.lengths2.size()); ++k)
        result.standardErrors[k] = static_cast<double>(std::sqrt(rss / (n - m) * ofR.lengths2[k]));
    const long double inverse = ofR.inverse;

    std::vector<Wide> c;
    std::vector<long double> magnitude, weight;
    toPowers(refined.chebyshev, c, magnitude, weight);
    // The bound: the steps not taken, and the pairs' own rounding of the residuals (t itself
    // to 2^-125 of its reach, which T_j magnifies up to j^2), of the solution in the basis
    // (through |R⁻¹|) and of writing back.
    long double tsum = 0;
    for (const Wide& v : refined.chebyshev)
        tsum += std::fabs(v.hi);
    const long double unit = std::ldexp(1.0L, -104);
    const long double basisRounding = 1 + static_cast<long double>(m) * m * reachOfT;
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
        std::vector<long double> logTerm(m);
        for (int k = 0; k < m; ++k) {
            logTerm[k] = std::log2(std::fabs(wide[k])) + (k == 0 ? 0 : k * logX);
            largest = std::max(largest, logTerm[k]);
        }
        for (int k = 0; k < m; ++k) {
            const long double logError = std::log2(errors[k]) + (k == 0 ? 0 : k * logX);
            if (errors[k] > 0)
                bound = std::max(bound, std::exp2(logError - std::max(logTerm[k], largest - 100)));
        }
        if (!refined.converged || std::isnan(bound))
            bound = HUGE_VALL;
    }

    result.digits = DigitsOf(bound);

    // Short of 15 digits at a degree of at most 30: MPFR, from a precision that the normal
    // equations ask for (the square of the powers' condition: the basis's, and how far the
    // powers are from the basis), doubled until two agree.
    if (m <= ExactStableTerms && !(bound <= std::ldexp(1.0L, -56))) {
        result.fromMpfr = true;
        MpfrSolves.fetch_add(1, std::memory_order_relaxed);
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

    // The factor for the statistics: the factorization's own storage.
    auto factor = std::make_shared<StableFactor>();
    factor->terms = m;
    factor->points = n;
    factor->centre = centre;
    factor->halfWidth = halfWidth;
    factor->scaleHigh = sp.hi, factor->scaleLow = sp.lo, factor->shiftHigh = dp.hi, factor->shiftLow = dp.lo;
    factor->rotatedY = refined.rotatedY;
    factor->diagonal = qr.diagonal;
    if constexpr (std::is_same_v<Store, Columns>) {
        factor->extended = std::move(qr.a.cells);
    } else {
        factor->pairs = std::move(qr.a.pairs);
    }
    result.factor = std::move(factor);

    result.rSquared = tss > 0 ? static_cast<double>(1 - result.residualSumSq / tss) : NaN;
    result.residualSd = n > m ? static_cast<double>(std::sqrt(result.residualSumSq / (n - m))) : NaN;
    result.solved = true;
    std::fesetenv(&environment);
    return result;
}

// The fast form where its storage holds, else the plain one.
StableSolution Solve(const double* x, const double* y, int n, int m, bool plain)
{
#if APPROXIA_STABLE_FAST
    if (!plain)
        if (std::optional<StableSolution> fast = SolveWith<SplitColumns>(x, y, n, m))
            return *fast;
#else
    (void)plain;
#endif
    return *SolveWith<Columns>(x, y, n, m);
}

} // namespace

int DistinctValues(const double* x, int n)
{
    if (std::is_sorted(x, x + n))  // as data files mostly are: no copy, no sort
        return int(std::unique_copy(x, x + n, CountingOutput{}).count);
    std::vector<double> sorted(x, x + n);
    std::sort(sorted.begin(), sorted.end());
    return int(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
}

long StableSolvesInMpfr()
{
    return MpfrSolves.load(std::memory_order_relaxed);
}

StableSolution SolveStable(const double* x, const double* y, int n, int m)
{
    return Solve(x, y, n, m, false);
}

StableSolution SolveStablePlainly(const double* x, const double* y, int n, int m)
{
    return Solve(x, y, n, m, true);
}

StableOnDemand::StableOnDemand(std::vector<double> x, std::vector<double> y, int m)
    : x_(std::move(x)), y_(std::move(y)), m_(m)
{
}

StableOnDemand::StableOnDemand(std::vector<double> x, std::vector<double> y, int m, StableSolution made)
    : x_(std::move(x)), y_(std::move(y)), m_(m), made_(std::move(made))
{
}

const StableSolution& StableOnDemand::Solution()
{
    if (!made_)
        made_ = SolveStable(x_.data(), y_.data(), int(x_.size()), m_);
    return *made_;
}

long double StableFactor::Stored(int i, int j) const
{
    const std::size_t at = std::size_t(j) * points + i;
    return extended.empty() ? FromRealPair(pairs[2 * at], pairs[2 * at + 1]) : extended[at];
}

long double StableFactor::R(int i, int j) const
{
    return i == j ? diagonal[i] : Stored(i, j);
}

void StableFactor::ApplyQTransposed(std::vector<long double>& v) const
{
    for (int j = 0; j < terms; ++j) {
        // Reflector j: its first entry is the column's less R's diagonal, so that |v|² is
        // 2 |R_jj| |v_j| (as the factorization had it).
        const long double head = Stored(j, j);
        const long double length = 2 * std::fabs(diagonal[j]) * std::fabs(head);
        if (length == 0)
            continue;
        long double dot = head * v[j];
        for (int i = j + 1; i < points; ++i)
            dot += Stored(i, j) * v[i];
        const long double f = 2 * dot / length;
        v[j] -= f * head;
        for (int i = j + 1; i < points; ++i)
            v[i] -= f * Stored(i, j);
    }
}

std::vector<long double> StableFactor::Basis(double x0, int count) const
{
    std::vector<long double> c(count);
    ChebyshevRun<double> chebyshev({scaleHigh, scaleLow}, {shiftHigh, shiftLow}, x0);
    for (long double& v : c) {
        const Pair p = chebyshev.Next();
        v = static_cast<long double>(p.hi) + p.lo;
    }
    return c;
}

long double StableFactor::Leverage(double x0, int count) const
{
    std::vector<long double> w = Basis(x0, count);
    long double h = 0;
    for (int j = 0; j < count; ++j) {  // w = R⁻ᵀ c
        long double sum = w[j];
        for (int l = 0; l < j; ++l)
            sum -= R(l, j) * w[l];
        w[j] = sum / R(j, j);
        h += w[j] * w[j];
    }
    return h;
}
