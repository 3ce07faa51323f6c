#include "regression/ExponentialOnY.h"

#include "base/CommandErrors.h"
#include "regression/InformationCriteria.h"
#include "regression/StableFit.h"

#include <boost/math/tools/minima.hpp>
#include <boost/math/tools/toms748_solve.hpp>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <utility>

// The search works on u = (x - end) / h, h half the range of X and `end` the end of the
// range where exp(beta * u) is largest: the highest X for beta > 0, the lowest otherwise.
// Then beta * u <= 0 at every point, no exponential exceeds 1, and B = beta / h.
//   Y = A*exp(B*x):      f = a * exp(beta*u),            A = a * exp(-B*end)
//   Y = A*exp(B*x) + C:  f = a * psi + d,                A = (a/beta) * exp(-B*end),
//                        psi = (exp(beta*u) - 1) / beta,  C = d - a/beta
// psi tends to u as beta tends to 0, so that RSS(beta) of the offset model is smooth
// through 0, where it is the straight line's.

namespace {

using Real = long double;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr Real Epsilon = std::numeric_limits<Real>::epsilon();

// Brent's method narrows beta to about 2^-23 of it; the root of dRSS/dbeta takes it from
// there to the last bits.
constexpr int BrentBits = 24;
constexpr std::uintmax_t MostBrentSteps = 200;
constexpr std::uintmax_t MostRootSteps = 100;
constexpr int MostBracketSteps = 100;
// Beyond beta * (gap to the next distinct end point) = this, the exponential term is
// below the extended rounding everywhere but at the end point: RSS no longer changes.
constexpr Real IsolatingExponent = 64;
// A Jacobian whose columns, scaled to length 1, have a condition number above this does
// not determine the parameters to the precision of a real.
constexpr Real MostCondition = 0x1p52L;
// A minimum within this share of RSS in the limit |B| -> infinity is that limit.
constexpr Real LimitMargin = 0x1p-32L;
// The rounding of dRSS/dbeta, in units of its scale (Projection::gradientScale) times the
// unit roundoff.
constexpr Real GradientRounding = 16;

// (exp(z) - 1) / z for z <= 0, from em1 = expm1(z).
template <typename F>
F ExpM1OverZ(F z, F em1)
{
    if (std::fabs(z) < F(0x1p-20))
        return 1 + z * (F(1) / 2 + z * (F(1) / 6 + z / 24));
    return em1 / z;
}

// d/dbeta of psi, over u²: (z exp(z) - (exp(z) - 1)) / z², z = beta * u <= 0, from
// em1 = expm1(z); by its series sum (j + 1) z^j / (j + 2)! near 0, where the closed form
// cancels.
template <typename F>
F PsiSlopeOverU2(F z, F em1)
{
    if (std::fabs(z) < F(0.5)) {
        // Terms j = 0 .. 21: the last is below 2^-80 of the first for |z| < 1/2.
        static const auto coefficients = [] {
            std::array<F, 22> c{};
            F factorial = 2;  // (j + 2)!
            for (int j = 0; j < 22; ++j) {
                c[j] = (j + 1) / factorial;
                factorial *= j + 3;
            }
            return c;
        }();
        F sum = coefficients[21];
        for (int j = 20; j >= 0; --j)
            sum = sum * z + coefficients[j];
        return sum;
    }
    return (z * (em1 + 1) - em1) / (z * z);
}

int ParameterCount(ExponentialOnYModel model)
{
    return model == ExponentialOnYModel::Scaled ? 2 : 3;
}

// What the projection reads of the points, in extended or (for the search) in reals.
template <typename F>
struct Samples {
    std::vector<F> y;
    std::vector<F> yCentred;  // y - mean
    std::vector<F> uLow;      // (x - xMin) / h >= 0
    std::vector<F> uHigh;     // (x - xMax) / h <= 0
    F yMean = 0;

    const std::vector<F>& U(Real beta) const { return beta > 0 ? uHigh : uLow; }
};

struct Points {
    int n = 0;
    Samples<Real> extended;
    Samples<double> real;
    Real xMin = 0, xMax = 0, h = 0;
    Real totalSumSq = 0;  // of y about its mean
    Real maxAbsY = 0;
    int distinctX = 0;
    Real betaLimitLow = 0;   // beta below this isolates the lowest X
    Real betaLimitHigh = 0;  // beta above this isolates the highest X
    // RSS in the limits beta -> -infinity and +infinity, where the exponential term fits
    // the points at the lowest (highest) X alone.
    Real limitRssLow = 0, limitRssHigh = 0;
    bool allFinite = true;
    bool everyYPositive = true;

    Real End(Real beta) const { return beta > 0 ? xMax : xMin; }
};

// Of the points at X = `end` and of the others: their sums of squares about their means,
// or about 0 for the others without a constant.
Real LimitRss(const double* x, const Samples<Real>& s, int n, double end, bool constant)
{
    Real sum[2] = {}, count[2] = {};
    for (int i = 0; i < n; ++i) {
        const int group = x[i] == end ? 0 : 1;
        sum[group] += s.y[i];
        ++count[group];
    }
    const Real mean[2] = {sum[0] / count[0], constant && count[1] > 0 ? sum[1] / count[1] : 0};
    Real rss = 0;
    for (int i = 0; i < n; ++i) {
        const Real r = s.y[i] - mean[x[i] == end ? 0 : 1];
        rss += r * r;
    }
    return rss;
}

Points PreparePoints(const double* x, const double* y, int n, ExponentialOnYModel model)
{
    Points p;
    p.n = n;
    if (n <= 0)
        return p;
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]))
            p.allFinite = false;
    if (!p.allFinite)
        return p;
    std::vector<double> sorted(x, x + n);
    std::sort(sorted.begin(), sorted.end());
    p.distinctX = int(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
    p.xMin = sorted.front();
    p.xMax = sorted[p.distinctX - 1];
    p.h = (p.xMax - p.xMin) / 2;
    Samples<Real>& e = p.extended;
    e.y.assign(y, y + n);
    e.yCentred.resize(n);
    e.uLow.resize(n);
    e.uHigh.resize(n);
    Real sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += e.y[i];
        p.maxAbsY = std::max(p.maxAbsY, std::fabs(e.y[i]));
        if (!(y[i] > 0))
            p.everyYPositive = false;
    }
    e.yMean = sum / n;
    for (int i = 0; i < n; ++i) {
        e.yCentred[i] = e.y[i] - e.yMean;
        p.totalSumSq += e.yCentred[i] * e.yCentred[i];
    }
    if (p.distinctX < 2)
        return p;
    for (int i = 0; i < n; ++i) {
        e.uLow[i] = (x[i] - p.xMin) / p.h;
        e.uHigh[i] = (x[i] - p.xMax) / p.h;
    }
    // The search in reals sees Y scaled by a power of 2 near 1 / max |Y|, so that no square
    // leaves their range; it only compares values of RSS.
    const int yScale = p.maxAbsY > 0 ? -std::ilogb(p.maxAbsY) : 0;
    auto rounded = [](const std::vector<Real>& values, int scale) {
        std::vector<double> reals(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            reals[i] = double(std::ldexp(values[i], scale));
        return reals;
    };
    p.real.y = rounded(e.y, yScale);
    p.real.yCentred = rounded(e.yCentred, yScale);
    p.real.uLow = rounded(e.uLow, 0);
    p.real.uHigh = rounded(e.uHigh, 0);
    p.real.yMean = double(std::ldexp(e.yMean, yScale));
    const Real gapLow = (Real(sorted[1]) - p.xMin) / p.h;
    const Real gapHigh = (p.xMax - Real(sorted[p.distinctX - 2])) / p.h;
    p.betaLimitLow = -IsolatingExponent / gapLow;
    p.betaLimitHigh = IsolatingExponent / gapHigh;
    const bool constant = model == ExponentialOnYModel::Offset;
    p.limitRssLow = LimitRss(x, e, n, sorted.front(), constant);
    p.limitRssHigh = LimitRss(x, e, n, sorted[p.distinctX - 1], constant);
    return p;
}

// The linear parameters for one beta and what they leave.
struct Projection {
    Real beta = 0;
    Real rss = 0;
    Real a = 0;         // of the exponential column
    Real d = 0;         // the constant of the offset model
    Real gradient = 0;  // dRSS/dbeta, where asked for
    // What the rounding of `gradient` may reach: 2|a| sum (|y| + |r|) |d column / d beta|,
    // times the unit roundoff and a small factor.
    Real gradientScale = 0;
};

// RSS(beta) and the rest, in the arithmetic of F; each evaluation counts a step.
template <typename F>
class Projector {
public:
    Projector(const Samples<F>& samples, int n, ExponentialOnYModel model, int& steps)
        : s_(samples), n_(n), model_(model), steps_(steps), column_(static_cast<std::size_t>(n)),
          em1_(static_cast<std::size_t>(n))
    {
    }

    Projection At(Real beta, bool withGradient)
    {
        ++steps_;
        return model_ == ExponentialOnYModel::Scaled ? Scaled(F(beta), withGradient) : Offset(F(beta), withGradient);
    }

private:
    // One column: a = <y, phi> / <phi, phi>, the QR of a single column.
    Projection Scaled(F beta, bool withGradient)
    {
        const std::vector<F>& u = s_.U(beta);
        F yPhi = 0, phiPhi = 0;
        for (int i = 0; i < n_; ++i) {
            const F phi = std::exp(beta * u[i]);
            column_[i] = phi;
            yPhi += s_.y[i] * phi;
            phiPhi += phi * phi;
        }
        const F a = yPhi / phiPhi;
        return Residuals(beta, s_.y, a, 0, withGradient, [&](int i) { return u[i] * column_[i]; });
    }

    // Two columns, the constant first: modified Gram-Schmidt of [1, psi, y], which is
    // backward stable for least squares.
    Projection Offset(F beta, bool withGradient)
    {
        const std::vector<F>& u = s_.U(beta);
        F sum = 0;
        for (int i = 0; i < n_; ++i) {
            const F z = beta * u[i];
            const F em1 = std::expm1(z);
            em1_[i] = em1;
            const F psi = u[i] * ExpM1OverZ(z, em1);
            column_[i] = psi;
            sum += psi;
        }
        const F mean = sum / n_;
        F yPsi = 0, psiPsi = 0;
        for (int i = 0; i < n_; ++i) {
            const F centred = column_[i] - mean;
            column_[i] = centred;
            yPsi += s_.yCentred[i] * centred;
            psiPsi += centred * centred;
        }
        const F a = yPsi / psiPsi;
        return Residuals(beta, s_.yCentred, a, s_.yMean - a * mean, withGradient,
                         [&](int i) { return u[i] * u[i] * PsiSlopeOverU2(beta * u[i], em1_[i]); });
    }

    // RSS of target - a * column, and dRSS/dbeta from d column / d beta at each point.
    template <typename ColumnSlope>
    Projection Residuals(F beta, const std::vector<F>& target, F a, F d, bool withGradient, ColumnSlope columnSlope)
    {
        F rss = 0, slope = 0, scale = 0;
        for (int i = 0; i < n_; ++i) {
            const F r = target[i] - a * column_[i];
            rss += r * r;
            if (withGradient) {
                const F derivative = columnSlope(i);
                slope += r * derivative;
                scale += (std::fabs(s_.y[i]) + std::fabs(r)) * std::fabs(derivative);
            }
        }
        return {beta, rss, a, d, -2 * Real(a) * slope, 2 * std::fabs(Real(a)) * scale};
    }

    const Samples<F>& s_;
    int n_;
    ExponentialOnYModel model_;
    int& steps_;
    std::vector<F> column_;
    std::vector<F> em1_;
};

// The start: the slope of ln Y on x where every Y is above 0, else the means of Y over the
// thirds of the range, S1, S2, S3, read as A*exp(B*x) + C at the thirds' mean X.
Real StartingBeta(const Points& p, const double* x)
{
    if (p.everyYPositive) {
        std::vector<double> logarithms(static_cast<std::size_t>(p.n));
        for (int i = 0; i < p.n; ++i)
            logarithms[i] = static_cast<double>(std::log(p.extended.y[i]));
        const StableSolution line = SolveStable(x, logarithms.data(), p.n, 2);
        if (line.solved && std::isfinite(line.coefficients[1]))
            return line.coefficients[1] * p.h;
    }
    Real sumU[3] = {}, sumY[3] = {};
    int count[3] = {};
    for (int i = 0; i < p.n; ++i) {
        const Real u = p.extended.uLow[i];
        const int third = std::min(2, int(u * 3 / 2));
        sumU[third] += u;
        sumY[third] += p.extended.y[i];
        ++count[third];
    }
    if (count[0] == 0 || count[1] == 0 || count[2] == 0)
        return 0;
    const Real s1 = sumY[0] / count[0], s2 = sumY[1] / count[1], s3 = sumY[2] / count[2];
    const Real ratio = (s3 - s2) / (s2 - s1);
    const Real spacing = (sumU[2] / count[2] - sumU[0] / count[0]) / 2;
    if (!(ratio > 0) || !std::isfinite(ratio) || !(spacing > 0))
        return 0;
    return std::log(ratio) / spacing;
}

std::string RefusalText(ExponentialOnYModel model, ExponentialOnYRefusal refusal, int steps)
{
    const std::string parameters = std::to_string(ParameterCount(model));
    std::string reason;
    switch (refusal) {
    case ExponentialOnYRefusal::None:
        return {};
    case ExponentialOnYRefusal::TooFewPoints:
        reason = "точек должно быть больше, чем параметров (" + parameters + ").";
        break;
    case ExponentialOnYRefusal::TooFewDistinctX:
        reason = "различных значений X должно быть не меньше, чем параметров (" + parameters + ").";
        break;
    case ExponentialOnYRefusal::FlatDirection:
        reason = "параметры не определяются данными, сумма квадратов отклонений не меняется "
                 "вдоль одного из направлений.";
        break;
    case ExponentialOnYRefusal::StraightLine:
        reason = "точки лежат на прямой, минимум лишь в пределе B = 0 при бесконечных A и C.";
        break;
    case ExponentialOnYRefusal::UnboundedB:
        reason = "сумма квадратов отклонений убывает при неограниченном росте |B|, минимума нет.";
        break;
    case ExponentialOnYRefusal::NotConverged:
        reason = "поиск минимума не сошёлся (шагов: " + std::to_string(steps) + ").";
        break;
    case ExponentialOnYRefusal::OutOfRange:
        reason = "числа выходят за пределы допустимого диапазона.";
        break;
    }
    return std::string("Экспонента ") + ModelFormula(model) + " по Y не подобрана: " + reason;
}

ExponentialFitOnY Refused(ExponentialFitOnY fit, ExponentialOnYRefusal refusal)
{
    ExponentialFitOnY refused;
    refused.model = fit.model;
    refused.points = fit.points;
    refused.parameters = fit.parameters;
    refused.iterations = fit.iterations;
    refused.confidenceLevel = fit.confidenceLevel;
    refused.converged = false;
    refused.refusal = refusal;
    refused.message = RefusalText(fit.model, refusal, fit.iterations);
    return refused;
}

// The QR of the n x p Jacobian (columns `columns[j]`, each scaled to length 1 first) and
// from it s² (JᵀJ)⁻¹ of the parameters the columns belong to; false where the columns
// do not determine them (a zero column, or a condition number above MostCondition).
bool Covariance(std::vector<std::vector<Real>> columns, Real s2, Real covariance[3][3])
{
    const int p = int(columns.size());
    const int n = int(columns[0].size());
    Real norms[3] = {};
    for (int j = 0; j < p; ++j) {
        Real sum = 0;
        for (Real v : columns[j])
            sum += v * v;
        norms[j] = std::sqrt(sum);
        if (!(norms[j] > 0) || !std::isfinite(norms[j]))
            return false;
        for (Real& v : columns[j])
            v /= norms[j];
    }
    // Householder QR: R in the upper triangle of r.
    Real r[3][3] = {};
    for (int k = 0; k < p; ++k) {
        std::vector<Real>& v = columns[k];
        Real sum = 0;
        for (int i = k; i < n; ++i)
            sum += v[i] * v[i];
        const Real norm = std::sqrt(sum);
        if (!(norm > 0))
            return false;
        const Real top = v[k];
        const Real alpha = top > 0 ? -norm : norm;
        // v - alpha e_k over rows k..n-1 is the reflector; its length² is 2 norm (norm + |top|).
        v[k] = top - alpha;
        const Real vv = 2 * norm * (norm + std::fabs(top));
        for (int j = k + 1; j < p; ++j) {
            std::vector<Real>& w = columns[j];
            Real dot = 0;
            for (int i = k; i < n; ++i)
                dot += v[i] * w[i];
            const Real factor = 2 * dot / vv;
            for (int i = k; i < n; ++i)
                w[i] -= factor * v[i];
        }
        r[k][k] = alpha;
        for (int j = k + 1; j < p; ++j)
            r[k][j] = columns[j][k];
    }
    // R⁻¹, upper triangular.
    Real inverse[3][3] = {};
    for (int j = p - 1; j >= 0; --j) {
        inverse[j][j] = 1 / r[j][j];
        for (int i = j - 1; i >= 0; --i) {
            Real sum = 0;
            for (int k = i + 1; k <= j; ++k)
                sum += r[i][k] * inverse[k][j];
            inverse[i][j] = -sum / r[i][i];
        }
    }
    Real normR = 0, normInverse = 0;
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < p; ++j) {
            normR += r[i][j] * r[i][j];
            normInverse += inverse[i][j] * inverse[i][j];
        }
    const Real condition = std::sqrt(normR * normInverse);
    if (!(condition <= MostCondition))
        return false;
    // (JᵀJ)⁻¹ = D⁻¹ R⁻¹ R⁻ᵀ D⁻¹.
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < p; ++j) {
            Real sum = 0;
            for (int k = std::max(i, j); k < p; ++k)
                sum += inverse[i][k] * inverse[j][k];
            covariance[i][j] = s2 * sum / (norms[i] * norms[j]);
        }
    return true;
}

bool RealRange(Real v)
{
    return std::isfinite(v) && std::fabs(v) <= DBL_MAX;
}

} // namespace

const char* ModelKey(ExponentialOnYModel model)
{
    return model == ExponentialOnYModel::Scaled ? "exponential-y" : "exponential-offset";
}

const char* ModelFormula(ExponentialOnYModel model)
{
    return model == ExponentialOnYModel::Scaled ? "Y = A*exp(B*x)" : "Y = A*exp(B*x) + C";
}

std::vector<long double> ExponentialFitOnY::parameterValues() const
{
    if (parameters == 3)
        return {a, b, c};
    if (parameters == 2)
        return {a, b};
    return {};
}

ExponentialFitOnY FitExponentialOnY(const double* x, const double* y, int n, ExponentialOnYModel model,
                                    double confidenceLevel, ExponentialSearch search)
{
    CheckConfidenceLevel(confidenceLevel);
    if (n < 0)
        throw CommandError("Число точек не может быть отрицательным.");
    KeptFloatingPointEnvironment keptEnvironment;

    ExponentialFitOnY fit;
    fit.model = model;
    fit.points = n;
    fit.parameters = ParameterCount(model);
    fit.confidenceLevel = confidenceLevel;
    const int p = fit.parameters;
    auto refuse = [&](ExponentialOnYRefusal refusal) { return Refused(fit, refusal); };

    if (n <= p)
        return refuse(ExponentialOnYRefusal::TooFewPoints);
    const Points points = PreparePoints(x, y, n, model);
    if (!points.allFinite)
        return refuse(ExponentialOnYRefusal::OutOfRange);
    if (points.distinctX < p)
        return refuse(ExponentialOnYRefusal::TooFewDistinctX);
    // Every Y 0 (A = 0 for any B), or for the offset model every Y alike (C alone fits).
    if (model == ExponentialOnYModel::Scaled ? points.maxAbsY == 0 : points.totalSumSq == 0)
        return refuse(ExponentialOnYRefusal::FlatDirection);

    int& steps = fit.iterations;
    Projector<Real> extended(points.extended, n, model, steps);
    Projector<double> real(points.real, n, model, steps);
    auto rss = [&](Real beta) {
        return search == ExponentialSearch::Extended ? extended.At(beta, false).rss : real.At(beta, false).rss;
    };
    const Real low = points.betaLimitLow, high = points.betaLimitHigh;
    auto clamp = [&](Real beta) { return std::min(high, std::max(low, beta)); };

    // Bracket: a < b < c (or a > b > c) with RSS(b) below both, the step growing by the
    // golden ratio downhill.
    constexpr Real Golden = 1.6180339887498948482L;
    Real a = clamp(StartingBeta(points, x));
    const Real firstStep = std::max(Real(0.1), std::fabs(a) / 10);
    Real b = clamp(a + firstStep);
    if (b == a)
        b = clamp(a - firstStep);
    Real fa = rss(a), fb = rss(b);
    if (fb > fa) {
        std::swap(a, b);
        std::swap(fa, fb);
    }
    Real c = clamp(b + Golden * (b - a));
    Real fc = rss(c);
    // RSS no lower but no higher either is a plateau, where the exponential term has left
    // every point but one: go on, to the limit.
    for (int bracketSteps = 0; fc <= fb; ++bracketSteps) {
        if (c == low || c == high || bracketSteps == MostBracketSteps)
            return refuse(ExponentialOnYRefusal::UnboundedB);
        a = b;
        fa = fb;
        b = c;
        fb = fc;
        c = clamp(b + Golden * (b - a));
        fc = rss(c);
    }
    if (!(fb < fa))
        return refuse(ExponentialOnYRefusal::NotConverged);

    // Narrow it down.
    std::uintmax_t brentSteps = MostBrentSteps;
    const Real brentBeta =
        boost::math::tools::brent_find_minima(rss, std::min(a, c), std::max(a, c), BrentBits, brentSteps).first;
    if (brentSteps >= MostBrentSteps)
        return refuse(ExponentialOnYRefusal::NotConverged);

    // The root of dRSS/dbeta next to it, in extended, bracketed by a falling and a rising
    // RSS.
    Projection best;
    bool haveBest = false;
    auto gradientAt = [&](Real beta) {
        const Projection at = extended.At(beta, true);
        if (!haveBest || std::fabs(at.gradient) < std::fabs(best.gradient)) {
            best = at;
            haveBest = true;
        }
        return at;
    };
    // A gradient within its own rounding is 0: the root is found.
    auto zeroed = [](const Projection& at) {
        return std::fabs(at.gradient) <= GradientRounding * Epsilon * at.gradientScale ? Real(0) : at.gradient;
    };
    auto gradient = [&](Real beta) { return zeroed(gradientAt(beta)); };
    Real delta = 4 * std::ldexp(Real(1), 1 - BrentBits) * (std::fabs(brentBeta) + Real(0.25));
    Projection lowEnd = gradientAt(brentBeta - delta), highEnd = gradientAt(brentBeta + delta);
    for (int widen = 0; widen < 8 && (zeroed(lowEnd) > 0 || zeroed(highEnd) < 0); ++widen) {
        delta *= 4;
        if (zeroed(lowEnd) > 0)
            lowEnd = gradientAt(brentBeta - delta);
        if (zeroed(highEnd) < 0)
            highEnd = gradientAt(brentBeta + delta);
    }
    const Real gLow = zeroed(lowEnd), gHigh = zeroed(highEnd);
    if (gLow > 0 || gHigh < 0)
        return refuse(ExponentialOnYRefusal::NotConverged);
    if (gLow < 0 && gHigh > 0) {
        std::uintmax_t rootSteps = MostRootSteps;
        auto tolerance = [](Real l, Real r) {
            return std::fabs(l - r) <= 4 * Epsilon * std::max(std::min(std::fabs(l), std::fabs(r)), Real(0x1p-10));
        };
        boost::math::tools::toms748_solve(gradient, lowEnd.beta, highEnd.beta, gLow, gHigh, tolerance, rootSteps);
        if (rootSteps >= MostRootSteps)
            return refuse(ExponentialOnYRefusal::NotConverged);
    }
    const Projection minimum = best;
    const Real beta = minimum.beta;
    // RSS falls towards the root from both ends of its bracket: it is a minimum.
    const Real endRss = std::min(lowEnd.rss, highEnd.rss);
    if (!(minimum.rss <= endRss + 64 * Epsilon * (endRss + Epsilon * points.totalSumSq)))
        return refuse(ExponentialOnYRefusal::NotConverged);

    if (model == ExponentialOnYModel::Offset) {
        // The straight line, which the offset model reaches only as B -> 0, fits as well as
        // the data can tell.
        const Real lineRss = extended.At(0, false).rss;
        const Real dataRounding = 8 * DBL_EPSILON * points.maxAbsY;
        if (beta == 0 || lineRss <= n * dataRounding * dataRounding)
            return refuse(ExponentialOnYRefusal::StraightLine);
    }
    // A minimum no lower than the limit of an infinite |B| (beyond the last digits of
    // RSS) is that limit, found where RSS has stopped changing.
    const Real limit = beta > 0 ? points.limitRssHigh : points.limitRssLow;
    if (beta != 0 && minimum.rss >= limit * (1 - LimitMargin))
        return refuse(ExponentialOnYRefusal::UnboundedB);

    // The Jacobian in (a, beta[, d]) at the minimum.
    const std::vector<Real>& u = points.extended.U(beta);
    std::vector<std::vector<Real>> columns(static_cast<std::size_t>(p), std::vector<Real>(static_cast<std::size_t>(n)));
    for (int i = 0; i < n; ++i) {
        const Real z = beta * u[i];
        if (model == ExponentialOnYModel::Scaled) {
            const Real phi = std::exp(z);
            columns[0][i] = phi;
            columns[1][i] = minimum.a * u[i] * phi;
        } else {
            const Real em1 = std::expm1(z);
            columns[0][i] = u[i] * ExpM1OverZ(z, em1);
            columns[1][i] = minimum.a * u[i] * u[i] * PsiSlopeOverU2(z, em1);
            columns[2][i] = 1;
        }
    }
    const Real s2 = minimum.rss / (n - p);
    Real covariance[3][3] = {};
    if (!Covariance(std::move(columns), s2, covariance))
        return refuse(ExponentialOnYRefusal::FlatDirection);

    // To the user's A, B, C: values, and T with cov(A, B, C) = T cov(a, beta, d) Tᵀ.
    const Real end = points.End(beta);
    const Real bValue = beta / points.h;
    const Real scale = std::exp(-bValue * end);
    Real t[3][3] = {};
    Real values[3] = {};
    if (model == ExponentialOnYModel::Scaled) {
        values[0] = minimum.a * scale;
        values[1] = bValue;
        t[0][0] = scale;
        t[0][1] = -values[0] * end / points.h;
        t[1][1] = 1 / points.h;
    } else {
        const Real amplitude = minimum.a / beta;  // A at the end of the range
        values[0] = amplitude * scale;
        values[1] = bValue;
        values[2] = minimum.d - amplitude;
        t[0][0] = scale / beta;
        t[0][1] = -values[0] / beta - values[0] * end / points.h;
        t[1][1] = 1 / points.h;
        t[2][0] = -1 / beta;
        t[2][1] = amplitude / beta;
        t[2][2] = 1;
    }

    const Real quantile = StudentQuantile(confidenceLevel, n - p);
    std::vector<double> errors;
    std::vector<ConfidenceInterval> intervals;
    for (int i = 0; i < p; ++i) {
        Real variance = 0;
        for (int k = 0; k < p; ++k)
            for (int l = 0; l < p; ++l)
                variance += t[i][k] * covariance[k][l] * t[i][l];
        const Real error = std::sqrt(std::max(variance, Real(0)));
        const Real lower = values[i] - quantile * error, upper = values[i] + quantile * error;
        if (!RealRange(values[i]) || !RealRange(error) || !RealRange(lower) || !RealRange(upper))
            return refuse(ExponentialOnYRefusal::OutOfRange);
        errors.push_back(double(error));
        intervals.push_back({double(lower), double(upper)});
    }
    fit.a = values[0];
    fit.b = values[1];
    fit.c = model == ExponentialOnYModel::Scaled ? 0 : values[2];
    fit.standardErrors = std::move(errors);
    fit.confidenceIntervals = std::move(intervals);
    fit.residualSumSq = minimum.rss;
    fit.residualSd = double(std::sqrt(s2));
    fit.rSquared = points.totalSumSq > 0 ? double(1 - minimum.rss / points.totalSumSq) : NaN;
    fit.aicc = double(Aicc(minimum.rss, n, p));
    fit.converged = true;
    fit.refusal = ExponentialOnYRefusal::None;
    return fit;
}

std::string ChoiceTitle(ExponentialChoice choice)
{
    switch (choice) {
    case ExponentialChoice::None:
        return {};
    case ExponentialChoice::Linearised:
        return "Y = A*exp(B*x) по ln Y";
    case ExponentialChoice::Scaled:
        return std::string(ModelFormula(ExponentialOnYModel::Scaled)) + " по Y";
    case ExponentialChoice::Offset:
        return std::string(ModelFormula(ExponentialOnYModel::Offset)) + " по Y";
    }
    return {};
}

namespace {

LinearisedExponential FitLinearised(const double* x, const double* y, int n)
{
    LinearisedExponential line;
    if (n < 2)
        return line;
    std::vector<double> logarithms(static_cast<std::size_t>(n));
    Real sumLog = 0;
    for (int i = 0; i < n; ++i) {
        if (!(y[i] > 0) || !std::isfinite(y[i]) || !std::isfinite(x[i]))
            return line;
        const Real logarithm = std::log(Real(y[i]));
        logarithms[i] = static_cast<double>(logarithm);
        sumLog += logarithm;
    }
    const StableSolution solution = SolveStable(x, logarithms.data(), n, 2);
    if (!solution.solved || !std::isfinite(solution.coefficients[0]) || !std::isfinite(solution.coefficients[1]))
        return line;
    line.fitted = true;
    line.a = std::exp(Real(solution.coefficients[0]));
    line.b = solution.coefficients[1];
    line.residualSumSqOnLnY = solution.residualSumSq;
    Real onY = 0;
    for (int i = 0; i < n; ++i) {
        const Real r = y[i] - line.a * std::exp(line.b * x[i]);
        onY += r * r;
    }
    line.residualSumSqOnY = onY;
    line.residualSdOnY = n > 2 ? double(std::sqrt(onY / (n - 2))) : NaN;
    const double aicc = double(Aicc(line.residualSumSqOnLnY, n, 2));
    line.aicc = std::isnan(aicc) ? NaN : aicc + double(2 * sumLog);
    return line;
}

} // namespace

ExponentialComparison CompareExponentials(const double* x, const double* y, int n, double confidenceLevel)
{
    ExponentialComparison comparison;
    comparison.scaled = FitExponentialOnY(x, y, n, ExponentialOnYModel::Scaled, confidenceLevel);
    comparison.offset = FitExponentialOnY(x, y, n, ExponentialOnYModel::Offset, confidenceLevel);
    {
        KeptFloatingPointEnvironment keptEnvironment;
        comparison.linearised = FitLinearised(x, y, n);
    }

    // In the order of preference among models that differ by less than 2.
    struct Candidate {
        ExponentialChoice choice;
        double aicc;
    };
    std::vector<Candidate> candidates;
    if (comparison.linearised.fitted && !std::isnan(comparison.linearised.aicc))
        candidates.push_back({ExponentialChoice::Linearised, comparison.linearised.aicc});
    if (comparison.scaled.converged && !std::isnan(comparison.scaled.aicc))
        candidates.push_back({ExponentialChoice::Scaled, comparison.scaled.aicc});
    if (comparison.offset.converged && !std::isnan(comparison.offset.aicc))
        candidates.push_back({ExponentialChoice::Offset, comparison.offset.aicc});

    if (candidates.empty()) {
        comparison.verdict = "По AICc сравнить модели нельзя: ни одна из них не подобрана так, чтобы "
                             "её AICc был определён.";
        return comparison;
    }
    if (candidates.size() == 1) {
        comparison.supported = candidates[0].choice;
        comparison.verdict = "По AICc сравнивать не с чем: AICc определён только у " + ChoiceTitle(candidates[0].choice) + ".";
        return comparison;
    }
    double least = candidates[0].aicc;
    for (const Candidate& candidate : candidates)
        least = std::min(least, candidate.aicc);
    // Exact fits have an AICc of -infinity, which no difference can measure.
    auto margin = [](double above, double below) { return above == below ? 0.0 : above - below; };
    std::size_t chosen = 0;
    while (!(margin(candidates[chosen].aicc, least) < 2))
        ++chosen;
    // The nearest rival: the least AICc among the others.
    std::size_t rival = chosen == 0 ? 1 : 0;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (i != chosen && candidates[i].aicc < candidates[rival].aicc)
            rival = i;
    const double difference = margin(candidates[rival].aicc, candidates[chosen].aicc);
    comparison.supported = candidates[chosen].choice;
    comparison.clear = difference >= 2;
    const std::string title = ChoiceTitle(candidates[chosen].choice);
    const std::string rivalTitle = ChoiceTitle(candidates[rival].choice);
    if (comparison.clear)
        comparison.verdict = "По AICc данные поддерживают " + title + ": у " + rivalTitle + " AICc больше на " +
                             CriterionDifferenceText(difference) + ".";
    else if (difference == 0)
        comparison.verdict = "По AICc данные поддерживают " + title + ", но не уверенно: у " + rivalTitle + " AICc тот же.";
    else
        comparison.verdict = "По AICc данные поддерживают " + title + ", но не уверенно: у " + rivalTitle + " AICc " +
                             (difference > 0 ? "больше" : "меньше") + " лишь на " + CriterionDifferenceText(std::fabs(difference)) + ".";
    return comparison;
}
