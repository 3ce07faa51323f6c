#include "regression/StableFit.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>

// The basis is the Chebyshev polynomials T_j(t) of t = (x - centre) / halfWidth, which lie
// in -1 .. 1 over the data: their Vandermonde-like matrix is well conditioned where the
// plain powers of x are not. Householder QR solves the least-squares problem in that basis
// without squaring its condition; only the last step, writing the polynomial back in
// powers of x, meets the sensitivity of the power coefficients themselves.

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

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

// Reflects column `target` (rows j .. n-1) with the Householder vector v stored in
// `reflector` rows j .. n-1, whose squared length is vv.
void Reflect(const long double* reflector, long double vv, long double* target, int j, int n)
{
    long double dot = 0;
    for (int i = j; i < n; ++i)
        dot += reflector[i] * target[i];
    const long double f = 2 * dot / vv;
    for (int i = j; i < n; ++i)
        target[i] -= f * reflector[i];
}

} // namespace

StableSolution SolveStable(const double* x, const double* y, int n, int m)
{
    StableSolution result;
    if (m < 1 || n < m || DistinctValues(x, n) < m)
        return result;

    std::fenv_t environment;
    std::feholdexcept(&environment);

    const auto [low, high] = std::minmax_element(x, x + n);
    const long double centre = (static_cast<long double>(*low) + *high) / 2;
    long double halfWidth = (static_cast<long double>(*high) - *low) / 2;
    if (halfWidth == 0)
        halfWidth = 1;

    // Basis values at the points, and the right-hand side.
    Columns a(n, m);
    std::vector<long double> b(y, y + n);
    for (int i = 0; i < n; ++i) {
        const long double t = (x[i] - centre) / halfWidth;
        a[0][i] = 1;
        if (m > 1)
            a[1][i] = t;
        for (int j = 2; j < m; ++j)
            a[j][i] = 2 * t * a[j - 1][i] - a[j - 2][i];
    }

    // Householder QR: R on and above the diagonal, Qᵀb in b.
    std::vector<long double> diagonal(m);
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
        column[j] -= alpha;
        const long double vv = 2 * norm * (norm + std::fabs(column[j] + alpha));
        for (int l = j + 1; l < m; ++l)
            Reflect(column, vv, a[l], j, n);
        Reflect(column, vv, b.data(), j, n);
    }
    auto r = [&](int row, int column) { return row == column ? diagonal[row] : a[column][row]; };
    for (int j = 0; j < m; ++j)
        if (diagonal[j] == 0) {
            std::fesetenv(&environment);
            return result;
        }

    // Chebyshev coefficients by back substitution.
    std::vector<long double> chebyshev(m);
    for (int j = m - 1; j >= 0; --j) {
        long double sum = b[j];
        for (int l = j + 1; l < m; ++l)
            sum -= r(j, l) * chebyshev[l];
        chebyshev[j] = sum / r(j, j);
    }

    // power[j][k]: the coefficient of x^k in T_j((x - centre) / halfWidth).
    const long double scale = 1 / halfWidth;
    const long double shift = -centre / halfWidth;
    Columns power(m, m);
    std::fill(power.cells.begin(), power.cells.end(), 0.0L);
    power[0][0] = 1;
    if (m > 1) {
        power[1][0] = shift;
        power[1][1] = scale;
    }
    for (int j = 2; j < m; ++j)
        for (int k = 0; k <= j; ++k) {
            long double term = 2 * shift * power[j - 1][k] - power[j - 2][k];
            if (k > 0)
                term += 2 * scale * power[j - 1][k - 1];
            power[j][k] = term;
        }

    result.coefficients.resize(m);
    for (int k = 0; k < m; ++k) {
        long double sum = 0;
        for (int j = k; j < m; ++j)
            sum += power[j][k] * chebyshev[j];
        result.coefficients[k] = static_cast<double>(sum);
    }

    long double rss = 0;
    for (int i = m; i < n; ++i)
        rss += b[i] * b[i];
    result.residualSumSq = rss;

    long double mean = 0;
    for (int i = 0; i < n; ++i)
        mean += y[i];
    mean /= n;
    long double total = 0;
    for (int i = 0; i < n; ++i)
        total += (y[i] - mean) * (y[i] - mean);
    result.rSquared = total > 0 ? static_cast<double>(1 - rss / total) : NaN;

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
                long double sum = power[j][k];
                for (int l = k; l < j; ++l)
                    sum -= r(l, j) * w[l];
                w[j] = sum / r(j, j);
                length2 += w[j] * w[j];
            }
            result.standardErrors[k] = static_cast<double>(std::sqrt(variance * length2));
        }
    }
    result.solved = true;
    std::fesetenv(&environment);
    return result;
}
