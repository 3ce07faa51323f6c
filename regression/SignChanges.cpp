#include "regression/SignChanges.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <numbers>

namespace {

// Halvings of a part at most: below that the part is a few units of the last place of
// extended wide whatever the interval.
constexpr int MaxDepth = 90;

int Sign(long double v)
{
    return (v > 0) - (v < 0);
}

// Degrees up to which the Bernstein form is used: the matrix from the Chebyshev form
// grows as 2^n (7E5 at n = 20, 8E11 at n = 40), and with it the rounding of the form.
constexpr int MaxBernsteinDegree = 40;

// The Chebyshev points of the second kind for degree n, the transform from values at
// them to the coefficients of their interpolant, and from those to its Bernstein form.
class ChebyshevPoints {
public:
    explicit ChebyshevPoints(int n) : n_(n), cosine_(std::size_t(2 * n))
    {
        for (int k = 0; k < 2 * n; ++k)
            cosine_[std::size_t(k)] = std::cos(std::numbers::pi_v<long double> * k / n);
        if (n <= MaxBernsteinDegree)
            MakeBernstein();
    }
    // cos(j pi / n): s of point j, from 1 (j = 0) down to -1 (j = n).
    long double S(int j) const { return cosine_[std::size_t(j)]; }

    // b[0 .. n] with p(s) = sum b_l T_l(s) through values[j] at S(j):
    // b_l = (2 / n) sum'' values[j] cos(l j pi / n), the ends of the sum halved, and b_0,
    // b_n halved too.
    void Coefficients(const std::vector<long double>& values, std::vector<long double>& b) const
    {
        const int n = n_;
        b.assign(std::size_t(n + 1), 0);
        if (!transform_.empty()) {
            Times(transform_, values, b);
            return;
        }
        for (int l = 0; l <= n; ++l) {
            long double sum = (values[0] + (l % 2 == 0 ? values[std::size_t(n)] : -values[std::size_t(n)])) / 2;
            long long at = 0;
            for (int j = 1; j < n; ++j) {
                at += l;
                if (at >= 2 * n)
                    at -= 2 * n;
                sum += values[std::size_t(j)] * cosine_[std::size_t(at)];
            }
            b[std::size_t(l)] = 2 * sum / n;
        }
        b[0] /= 2;
        b[std::size_t(n)] /= 2;
    }

    bool HasBernstein() const { return !bernstein_.empty(); }

    // The Bernstein coefficients over the part (tau = (1 + s) / 2 from 0 to 1) of the
    // series c, and a bound on the rounding of each: that of the product and that which
    // c carries from values as large as `largest`, both at most 16 (n + 1) units of the
    // last place of the largest of them times the row's sum of |M(k, l)|.
    void Bernstein(const std::vector<long double>& c, long double largest, std::vector<long double>& b,
                   std::vector<long double>& rounding) const
    {
        const int n = n_;
        b.assign(std::size_t(n + 1), 0);
        rounding.assign(std::size_t(n + 1), 0);
        long double size = largest;
        for (long double v : c)
            size = std::max(size, std::fabs(v));
        const long double unit = 16 * (n + 1) * std::numeric_limits<long double>::epsilon() * size;
        Times(bernstein_, c, b);
        for (int k = 0; k <= n; ++k)
            rounding[std::size_t(k)] = unit * rowWeight_[std::size_t(k)];
    }

private:
    // out = matrix v, the matrix (n + 1) x (n + 1) row after row.
    void Times(const std::vector<long double>& matrix, const std::vector<long double>& v, std::vector<long double>& out) const
    {
        const std::size_t size = std::size_t(n_ + 1);
        for (std::size_t k = 0; k < size; ++k) {
            long double sum = 0;
            for (std::size_t l = 0; l < size; ++l)
                sum += matrix[k * size + l] * v[l];
            out[k] = sum;
        }
    }

    // T_l(2 tau - 1) = sum over k of M(k, l) C(n, k) tau^k (1 - tau)^(n - k), with
    // M(k, l) = sum over i of (-1)^(l - i) C(2l, 2i) C(n - l, k - i) / C(n, k): T_l's own
    // Bernstein form of degree l raised to degree n.
    void MakeBernstein()
    {
        const int n = n_;
        auto choose = [](int a, int b) {
            long double c = 1;
            for (int i = 1; i <= b; ++i)
                c = c * (a - b + i) / i;
            return c;
        };
        bernstein_.assign(std::size_t(n + 1) * (n + 1), 0);
        rowWeight_.assign(std::size_t(n + 1), 0);
        for (int k = 0; k <= n; ++k)
            for (int l = 0; l <= n; ++l) {
                long double sum = 0;
                for (int i = std::max(0, k + l - n); i <= std::min(k, l); ++i)
                    sum += ((l - i) % 2 ? -1 : 1) * choose(2 * l, 2 * i) * choose(n - l, k - i);
                bernstein_[std::size_t(k) * (n + 1) + l] = sum / choose(n, k);
                rowWeight_[std::size_t(k)] += std::fabs(sum / choose(n, k));
            }
        // The transform from values to coefficients as a matrix, for these small degrees.
        transform_.assign(std::size_t(n + 1) * (n + 1), 0);
        for (int l = 0; l <= n; ++l)
            for (int j = 0; j <= n; ++j) {
                const long double end = (j == 0 || j == n) ? 0.5L : 1;
                const long double top = (l == 0 || l == n) ? 0.5L : 1;
                transform_[std::size_t(l) * (n + 1) + j] = 2 * end * top * cosine_[std::size_t(l * j % (2 * n))] / n;
            }
    }

    int n_;
    std::vector<long double> cosine_;
    std::vector<long double> bernstein_;  // M, row after row
    std::vector<long double> rowWeight_;  // sum over l of |M(k, l)|
    std::vector<long double> transform_;  // values to coefficients, row after row
};

// Whether every value exceeds its rounding in the same direction.
bool OneSign(const std::vector<long double>& values, const std::vector<long double>& rounding)
{
    bool positive = true, negative = true;
    for (std::size_t k = 0; k < values.size(); ++k) {
        positive &= values[k] > rounding[k];
        negative &= values[k] < -rounding[k];
    }
    return positive || negative;
}

// Whether |c_0| > sum of |c_l| over l >= 1: the series has no zero on -1 .. 1.
bool ClearOfZero(const std::vector<long double>& c)
{
    long double rest = 0;
    for (std::size_t l = 1; l < c.size(); ++l)
        rest += std::fabs(c[l]);
    return std::fabs(c[0]) > rest;
}

// The coefficients of the derivative (by s) of sum b_l T_l(s): d_(l-1) = d_(l+1) + 2 l b_l
// from the top down, d_0 halved.
void Derivative(const std::vector<long double>& b, std::vector<long double>& d)
{
    const int n = int(b.size()) - 1;
    d.assign(std::size_t(std::max(n, 1)), 0);
    long double above = 0, current = 0;  // d_(l+1), d_l
    for (int l = n; l >= 1; --l) {
        const long double next = above + 2 * l * b[std::size_t(l)];  // d_(l-1)
        above = current;
        current = next;
        d[std::size_t(l - 1)] = next;
    }
    d[0] /= 2;
}

// The tables of degree n, made once for each degree a thread asks for: they depend on
// nothing else.
const ChebyshevPoints& PointsOfDegree(int n)
{
    thread_local std::map<int, std::unique_ptr<const ChebyshevPoints>> made;
    std::unique_ptr<const ChebyshevPoints>& points = made[n];
    if (!points)
        points = std::make_unique<const ChebyshevPoints>(n);
    return *points;
}

struct Part {
    long double lower, upper;
    int depth;
};

} // namespace

int MaxParts(int degree)
{
    const double n1 = degree + 1.0;
    return int(std::clamp(1e8 / (n1 * n1), 16.0, 20000.0));
}

SignChanges FindSignChanges(const std::function<long double(long double)>& value, int degree, long double lower,
                            long double upper)
{
    const int n = std::max(degree, 1);
    const ChebyshevPoints& points = PointsOfDegree(n);
    SignChanges found;
    std::vector<Part> parts{{lower, upper, 0}};
    std::vector<long double> values(std::size_t(n + 1)), b, d, bernstein, rounding, slope, slopeRounding;
    int looked = 0;
    const int most = MaxParts(n);

    // Parts are looked at from left to right, so a 0 at the end that a part shares with
    // the one before is already there.
    auto add = [&](long double u, long double v, long double fu, long double fv) {
        if (!((Sign(fu) * Sign(fv) < 0) || ((fu == 0) != (fv == 0))))
            return;
        if (fu == 0 && !found.changes.empty() && found.changes.back().upper == u && found.changes.back().atUpper == 0)
            return;
        found.changes.push_back({u, v, fu, fv});
    };

    while (!parts.empty()) {
        const Part part = parts.back();
        parts.pop_back();
        const long double u = part.lower, v = part.upper;
        if (looked++ >= most) {
            found.complete = false;
            add(u, v, value(u), value(v));
            continue;
        }
        const long double middle = u + (v - u) / 2, half = (v - u) / 2;
        bool finite = true;
        for (int j = 0; j <= n; ++j) {
            const long double x = j == 0 ? v : j == n ? u : middle + half * points.S(j);
            values[std::size_t(j)] = value(x);
            finite &= std::isfinite(values[std::size_t(j)]);
        }
        if (finite) {
            points.Coefficients(values, b);
            if (ClearOfZero(b))
                continue;
            Derivative(b, d);
            bool monotonic = ClearOfZero(d);
            if (!monotonic && points.HasBernstein()) {
                // The Bernstein form of the polynomial, and of its derivative
                // n (B_(k+1) - B_k): one sign means no zero, or a monotonic part.
                long double largest = 0;
                for (long double value : values)
                    largest = std::max(largest, std::fabs(value));
                points.Bernstein(b, largest, bernstein, rounding);
                if (OneSign(bernstein, rounding))
                    continue;
                slope.resize(std::size_t(n));
                slopeRounding.resize(std::size_t(n));
                for (int k = 0; k < n; ++k) {
                    slope[std::size_t(k)] = bernstein[std::size_t(k + 1)] - bernstein[std::size_t(k)];
                    slopeRounding[std::size_t(k)] = rounding[std::size_t(k + 1)] + rounding[std::size_t(k)];
                }
                monotonic = OneSign(slope, slopeRounding);
            }
            if (monotonic) {
                add(u, v, values[std::size_t(n)], values[0]);
                continue;
            }
        }
        if (part.depth >= MaxDepth || middle <= u || middle >= v) {
            // Nothing smaller to look at: the changes of sign between neighbouring points.
            for (int j = n; j >= 1; --j) {
                const long double xj = j == n ? u : middle + half * points.S(j);
                const long double xk = j == 1 ? v : middle + half * points.S(j - 1);
                if (xj < xk && std::isfinite(values[std::size_t(j)]) && std::isfinite(values[std::size_t(j - 1)]))
                    add(xj, xk, values[std::size_t(j)], values[std::size_t(j - 1)]);
            }
            continue;
        }
        parts.push_back({middle, v, part.depth + 1});
        parts.push_back({u, middle, part.depth + 1});
    }
    return found;
}
