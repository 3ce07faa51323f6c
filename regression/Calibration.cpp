#include "regression/Calibration.h"

#include "base/CommandErrors.h"
#include "regression/SignChanges.h"

#include <boost/math/policies/policy.hpp>
#include <boost/math/tools/toms748_solve.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

int Sign(long double v)
{
    return (v > 0) - (v < 0);
}

// A Chebyshev series in t = scale x + shift: sum c[l] T_l(t).
using Series = std::vector<long double>;

long double ValueAt(const Series& c, long double t)
{
    long double above = 0, current = 0;  // Clenshaw: b_(l+2), b_(l+1)
    for (std::size_t l = c.size(); l-- > 1;) {
        const long double next = c[l] + 2 * t * current - above;
        above = current;
        current = next;
    }
    return c.empty() ? 0 : c[0] + t * current - above;
}

// The product of two series: T_i T_j = (T_(i+j) + T_|i-j|) / 2.
Series Product(const Series& a, const Series& b)
{
    Series c(a.size() + b.size() - 1, 0);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j) {
            const long double half = a[i] * b[j] / 2;
            c[i + j] += half;
            c[i > j ? i - j : j - i] += half;
        }
    return c;
}

// The derivative by t of a series.
Series Derivative(const Series& c)
{
    const int n = int(c.size()) - 1;
    Series d(std::size_t(std::max(n, 1)), 0);
    long double above = 0, current = 0;
    for (int l = n; l >= 1; --l) {
        const long double next = above + 2 * l * c[std::size_t(l)];
        above = current;
        current = next;
        d[std::size_t(l - 1)] = next;
    }
    d[0] /= 2;
    return d;
}

// The leverage as a series: h(t) = |R⁻ᵀ T(t)|² = sum over k of w_k(t)², where w_k = sum
// over j <= k of L(k, j) T_j and L = R⁻ᵀ, row k from the rows before it.
Series LeverageSeries(const StableFactor& factor, int m)
{
    std::vector<Series> rows(static_cast<std::size_t>(m));
    Series h(std::size_t(2 * m - 1), 0);
    for (int k = 0; k < m; ++k) {
        Series row(std::size_t(k + 1), 0);
        row[std::size_t(k)] = 1;
        for (int j = 0; j < k; ++j) {
            const long double r = factor.R(j, k);
            const Series& above = rows[std::size_t(j)];
            for (int i = 0; i <= j; ++i)
                row[std::size_t(i)] -= r * above[std::size_t(i)];
        }
        const long double diagonal = factor.R(k, k);
        for (long double& v : row)
            v /= diagonal;
        const Series square = Product(row, row);
        for (std::size_t l = 0; l < square.size(); ++l)
            h[l] += square[l];
        rows[std::size_t(k)] = std::move(row);
    }
    return h;
}

// u^n times the series at t = side (2/u - 1), u from 1 (t = ±1, an end of the range) to 0
// (t = ±inf): a polynomial in u of degree n, the size of the series less one, that
// keeps the series' sign for u > 0. With S_l = u^l T_l(t): S_0 = 1, S_1 = u t =
// side (2 - u), S_(l+1) = 2 u t S_l - u² S_(l-1); the value is sum c[l] u^(n-l) S_l,
// summed as Horner's rule in u over the terms c[l] S_l.
long double BeyondRange(const Series& c, int side, long double u)
{
    const long double ut = side * (2 - u), uu = u * u;
    long double before = 0, current = 1;  // S_(l-1), S_l
    long double sum = 0;
    for (std::size_t l = 0; l < c.size(); ++l) {
        sum = sum * u + c[l] * current;
        const long double next = l == 0 ? ut : 2 * ut * current - uu * before;
        before = current;
        current = next;
    }
    return sum;
}

// The sign of a series at t, beyond [-3, 3] through the form above.
int SignOfSeries(const Series& c, long double t)
{
    if (std::fabs(t) <= 3)
        return Sign(ValueAt(c, t));
    const int side = t > 0 ? 1 : -1;
    return Sign(BeyondRange(c, side, std::isinf(t) ? 0 : 2 / (side * t + 1)));
}

using Boost = boost::math::policies::policy<boost::math::policies::domain_error<boost::math::policies::ignore_error>,
                                            boost::math::policies::evaluation_error<boost::math::policies::ignore_error>>;

// Two neighbouring reals (or one, where the value is 0) between which the values change
// sign.
struct RealBracket {
    double lower, upper;
    long double atLower, atUpper;
};

// Narrows [a, b], over which `value` (a function of reals) changes sign, to neighbouring
// reals: TOMS 748 on extended points, each evaluated at the real nearest it, until the
// ends round to neighbours; then halving over the reals.
RealBracket NarrowToReals(const std::function<long double(double)>& value, double a, double b, long double fa,
                          long double fb)
{
    if (fa == 0)
        return {a, a, fa, fa};
    if (fb == 0)
        return {b, b, fb, fb};
    auto f = [&](long double x) { return value(static_cast<double>(x)); };
    auto neighbours = [](long double l, long double h) {
        const double dl = static_cast<double>(l), dh = static_cast<double>(h);
        return dl == dh || std::nextafter(dl, Infinity) >= dh;
    };
    std::uintmax_t steps = 200;
    const auto [l, h] = boost::math::tools::toms748_solve(f, static_cast<long double>(a), static_cast<long double>(b), fa, fb,
                                                          neighbours, steps, Boost());
    RealBracket bracket{static_cast<double>(l), static_cast<double>(h), 0, 0};
    bracket.atLower = value(bracket.lower);
    bracket.atUpper = value(bracket.upper);
    if (bracket.atLower == 0)
        return {bracket.lower, bracket.lower, 0, 0};
    if (bracket.atUpper == 0)
        return {bracket.upper, bracket.upper, 0, 0};
    while (std::nextafter(bracket.lower, Infinity) < bracket.upper) {
        double middle = bracket.lower / 2 + bracket.upper / 2;
        if (middle <= bracket.lower || middle >= bracket.upper)
            middle = std::nextafter(bracket.lower, Infinity);
        const long double at = value(middle);
        if (at == 0)
            return {middle, middle, 0, 0};
        if (Sign(at) == Sign(bracket.atLower))
            bracket.lower = middle, bracket.atLower = at;
        else
            bracket.upper = middle, bracket.atUpper = at;
    }
    return bracket;
}

// A root of `value` (a series, in t or in u beyond the range) between a and b, to the
// precision of extended: where the defining values cannot bracket it.
long double SeriesRoot(const std::function<long double(long double)>& value, long double a, long double b)
{
    const long double fa = value(a), fb = value(b);
    if (fa == 0 || !(Sign(fa) * Sign(fb) < 0))
        return fb == 0 ? b : a;
    auto close = [](long double l, long double h) {
        return h - l <= std::numeric_limits<long double>::epsilon() * std::max(std::fabs(l), std::fabs(h));
    };
    std::uintmax_t steps = 200;
    const auto [l, h] = boost::math::tools::toms748_solve(value, a, b, fa, fb, close, steps, Boost());
    return l / 2 + h / 2;
}

// One calibration: the fit, Y0 in the model's Y and k.
class Inversion {
public:
    Inversion(const FitStatistics& statistics, long double target, int replicates)
        : statistics_(statistics), factor_(*statistics.factor), target_(target), replicates_(replicates),
          m_(statistics.terms), scale_(static_cast<long double>(factor_.scaleHigh) + factor_.scaleLow),
          shift_(static_cast<long double>(factor_.shiftHigh) + factor_.shiftLow)
    {
        difference_ = statistics.basisCoefficients;  // f - Y0
        difference_[0] -= target;
    }

    long double T(long double x) const { return scale_ * x + shift_; }
    long double X(long double t) const { return factor_.centre + factor_.halfWidth * t; }
    long double RangeWidth() const { return static_cast<long double>(statistics_.xMax) - statistics_.xMin; }
    // A bound on the rounding of f over the range: 32 m units of the last place of
    // extended times the sum of |a_j|.
    long double Rounding() const
    {
        long double sum = 0;
        for (long double a : statistics_.basisCoefficients)
            sum += std::fabs(a);
        return 32 * m_ * std::numeric_limits<long double>::epsilon() * sum;
    }

    // f(x) - Y0 as the statistics evaluate f.
    long double Difference(double x) const { return StableFittedValue(statistics_, x) - target_; }

    // The roots of f - Y0 over t from `lower` to `upper` (the range: -1 .. 1; beyond it
    // by one width: -3 .. -1 and 1 .. 3), as reals, in increasing order.
    std::vector<double> Roots(long double lower, long double upper, bool& complete) const
    {
        std::vector<double> roots;
        const SignChanges changes =
            FindSignChanges([this](long double t) { return ValueAt(difference_, t); }, m_ - 1, lower, upper);
        complete &= changes.complete;
        auto difference = [this](double x) { return Difference(x); };
        const std::function<long double(long double)> series = [this](long double t) { return ValueAt(difference_, t); };
        for (const SignChange& change : changes.changes) {
            auto tRoot = [&] { return SeriesRoot(series, change.lower, change.upper); };
            const std::optional<RealBracket> bracket = RealBracketAbout(difference, X(change.lower), X(change.upper), tRoot, *this);
            if (!bracket) {
                roots.push_back(static_cast<double>(X(tRoot())));
                continue;
            }
            roots.push_back(std::fabs(bracket->atLower) <= std::fabs(bracket->atUpper) ? bracket->lower : bracket->upper);
        }
        return Unique(roots);
    }

    // The inversion interval's pieces over the whole line, given the half width t s
    // (s > 0): those that hold one of `estimates`, meet the range or are unbounded, in
    // increasing order; `leftOut` counts the others. Only the bounds of the pieces that
    // may be given are refined.
    std::vector<XInterval> Pieces(long double ts, const std::vector<double>& estimates, int& leftOut, bool& complete) const
    {
        const long double q = ts * ts;
        const long double perReading = 1.0L / replicates_;
        Series g = Product(difference_, difference_);
        const Series h = LeverageSeries(factor_, m_);
        for (std::size_t l = 0; l < h.size(); ++l)
            g[l] -= q * h[l];
        g[0] -= q * perReading;
        const int n = 2 * (m_ - 1);

        // The changes of sign, each bracketed in t (infinite at the far end of a bracket
        // that reaches u = 0), with the series' root in it on demand.
        struct Change {
            long double lower, upper;
            bool zeroAtLower, zeroAtUpper;
            std::function<long double()> root;
        };
        std::vector<Change> changes;
        const std::function<long double(long double)> inside = [&g](long double t) { return ValueAt(g, t); };
        const SignChanges central = FindSignChanges(inside, n, -1, 1);
        complete &= central.complete;
        for (const SignChange& change : central.changes)
            changes.push_back({change.lower, change.upper, change.atLower == 0, change.atUpper == 0,
                               [&inside, change] { return SeriesRoot(inside, change.lower, change.upper); }});
        for (const int side : {-1, 1}) {
            // u from 0 to 1 runs from the far end to the range: t = side (2/u - 1).
            auto t = [side](long double u) { return u == 0 ? side * HUGE_VALL : side * (2 / u - 1); };
            const std::function<long double(long double)> beyond = [&g, side](long double u) { return BeyondRange(g, side, u); };
            const SignChanges outer = FindSignChanges(beyond, n, 0, 1);
            complete &= outer.complete;
            for (const SignChange& change : outer.changes) {
                const long double near = t(change.upper), far = t(change.lower);
                const bool zeroNear = change.atUpper == 0, zeroFar = change.atLower == 0;
                changes.push_back({std::min(near, far), std::max(near, far), side > 0 ? zeroNear : zeroFar,
                                   side > 0 ? zeroFar : zeroNear,
                                   [&g, side, change, t] {
                                       const std::function<long double(long double)> beyond = [&g, side](long double u) {
                                           return BeyondRange(g, side, u);
                                       };
                                       return t(SeriesRoot(beyond, change.lower, change.upper));
                                   }});
            }
        }
        std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.lower < b.lower; });
        // A 0 at an end of the range is found on both sides of it.
        for (std::size_t i = 1; i < changes.size();)
            if (changes[i].lower == changes[i - 1].upper && changes[i].zeroAtLower && changes[i - 1].zeroAtUpper)
                changes.erase(changes.begin() + std::ptrdiff_t(i));
            else
                ++i;

        // The sign between changes: the pieces are the runs where it is not positive.
        const std::ptrdiff_t count = std::ptrdiff_t(changes.size());
        auto inGap = [&](std::ptrdiff_t gap) {  // gap i lies between changes i - 1 and i
            const long double at = count == 0 ? 0
                                 : gap == 0   ? -HUGE_VALL
                                 : gap == count ? HUGE_VALL
                                                : changes[std::size_t(gap - 1)].upper / 2 + changes[std::size_t(gap)].lower / 2;
            return SignOfSeries(g, at) <= 0;
        };
        // Each piece as the changes at its ends (-1 and count for none).
        std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>> runs;
        std::ptrdiff_t from = -2;
        for (std::ptrdiff_t gap = 0; gap <= count; ++gap) {
            const bool in = inGap(gap);
            if (in && from == -2)
                from = gap - 1;
            else if (!in && from != -2) {
                runs.push_back({from, gap - 1});
                from = -2;
            }
        }
        if (from != -2)
            runs.push_back({from, count});

        // The bound at a change: the outermost real inside, found on the defining values.
        auto direct = [this, q, perReading](double x) {
            const long double d = Difference(x);
            return d * d - q * (perReading + factor_.Leverage(x, m_));
        };
        auto bound = [&](const Change& change) {
            const std::optional<RealBracket> bracket = RealBracketAbout(direct, X(change.lower), X(change.upper), change.root, *this);
            if (!bracket)
                return static_cast<double>(X(change.root()));
            return bracket->atLower <= 0 ? bracket->lower : bracket->upper;
        };
        std::vector<XInterval> pieces;
        for (const auto& [low, high] : runs) {
            const bool unbounded = low < 0 || high >= count;
            const double outerLow = low < 0 ? -Infinity : static_cast<double>(X(changes[std::size_t(low)].lower));
            const double outerHigh = high >= count ? Infinity : static_cast<double>(X(changes[std::size_t(high)].upper));
            auto holds = [&estimates](double lower, double upper) {
                return std::any_of(estimates.begin(), estimates.end(), [&](double x) { return lower <= x && x <= upper; });
            };
            auto meets = [this](double lower, double upper) { return lower <= statistics_.xMax && upper >= statistics_.xMin; };
            if (!unbounded && !holds(outerLow, outerHigh) && !meets(outerLow, outerHigh)) {
                ++leftOut;
                continue;
            }
            const XInterval piece{low < 0 ? -Infinity : bound(changes[std::size_t(low)]),
                                  high >= count ? Infinity : bound(changes[std::size_t(high)])};
            if (unbounded || holds(piece.lower, piece.upper) || meets(piece.lower, piece.upper))
                pieces.push_back(piece);
            else
                ++leftOut;
        }
        return pieces;
    }

    // f'(x) and its standard error s |R⁻ᵀ c'(x)|, c'(x) the derivative of the basis.
    struct Slope {
        long double value, standardError;
    };
    Slope SlopeAt(double x) const
    {
        const long double t = T(x);
        const long double value = scale_ * ValueAt(Derivative(statistics_.basisCoefficients), t);
        // dT_j/dx = scale j U_(j-1)(t), U_0 = 1, U_1 = 2t, U_(j+1) = 2t U_j - U_(j-1).
        std::vector<long double> w(std::size_t(m_), 0);
        long double before = 0, current = 1;
        for (int j = 1; j < m_; ++j) {
            w[std::size_t(j)] = scale_ * j * current;
            const long double next = 2 * t * current - before;
            before = current;
            current = next;
        }
        long double sumSq = 0;
        for (int j = 0; j < m_; ++j) {  // w = R⁻ᵀ c'
            long double sum = w[std::size_t(j)];
            for (int l = 0; l < j; ++l)
                sum -= factor_.R(l, j) * w[std::size_t(l)];
            w[std::size_t(j)] = sum / factor_.R(j, j);
            sumSq += w[std::size_t(j)] * w[std::size_t(j)];
        }
        return {value, statistics_.residualSdExtended * std::sqrt(sumSq)};
    }

    XInterval Wald(double x, long double ts) const
    {
        const long double half = ts * std::sqrt(1.0L / replicates_ + factor_.Leverage(x, m_)) / std::fabs(SlopeAt(x).value);
        return {static_cast<double>(x - half), static_cast<double>(x + half)};
    }

private:
    static std::vector<double> Unique(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        return values;
    }

    // The neighbouring reals about a root that the series has between x `lower` and
    // `upper`, where `value`, the defining function, changes sign: first over those ends
    // (one step wider), then about the series' own root `tRoot` (a parameter t), a little
    // and then more; none when the defining function does not change sign there (it and
    // the series part in their last digits) or cannot be had (beyond the reals).
    static std::optional<RealBracket> RealBracketAbout(const std::function<long double(double)>& value, long double lower,
                                                       long double upper, const std::function<long double()>& tRoot,
                                                       const Inversion& inversion)
    {
        auto tryBracket = [&](double a, double b) -> std::optional<RealBracket> {
            if (!(std::isfinite(a) && std::isfinite(b) && a < b))
                return std::nullopt;
            const long double fa = value(a), fb = value(b);
            if (std::isfinite(fa) && std::isfinite(fb) && (fa == 0 || fb == 0 || Sign(fa) * Sign(fb) < 0))
                return NarrowToReals(value, a, b, fa, fb);
            return std::nullopt;
        };
        const double max = std::numeric_limits<double>::max();
        if (std::fabs(lower) <= max && std::fabs(upper) <= max)
            if (auto bracket = tryBracket(std::nextafter(static_cast<double>(lower), -Infinity),
                                          std::nextafter(static_cast<double>(upper), Infinity)))
                return bracket;
        const long double guess = inversion.X(tRoot());
        if (!(std::fabs(guess) <= max))
            return std::nullopt;
        const double g = static_cast<double>(guess);
        double widen = std::max(std::fabs(g), static_cast<double>(inversion.RangeWidth())) * 1e-15;
        for (int attempt = 0; attempt < 8; ++attempt, widen *= 8)
            if (auto bracket = tryBracket(g - widen, g + widen))
                return bracket;
        return std::nullopt;
    }

    const FitStatistics& statistics_;
    const StableFactor& factor_;
    long double target_;
    int replicates_;
    int m_;
    long double scale_, shift_;
    Series difference_;
};

void AddNote(std::string& note, const std::string& clause)
{
    if (clause.empty())
        return;
    if (!note.empty())
        note += "; ";
    note += clause;
}

// The nearest of the roots beyond the range within one range width of it.
std::optional<double> NearestOutside(const std::vector<double>& roots, double xMin, double xMax)
{
    const long double width = static_cast<long double>(xMax) - xMin;
    std::optional<double> nearest;
    long double best = 0;
    for (double x : roots) {
        const long double distance = x < xMin ? xMin - static_cast<long double>(x) : x - static_cast<long double>(xMax);
        if (distance > 0 && distance <= width && (!nearest || distance < best))
            nearest = x, best = distance;
    }
    return nearest;
}

} // namespace

InversePrediction PredictX(const FitStatistics& statistics, long double y, int replicates)
{
    KeptFloatingPointEnvironment kept;
    InversePrediction result;
    result.y = y;
    result.replicates = replicates = std::max(replicates, 1);
    result.level = statistics.level;
    const bool solved = statistics.gap == StatisticsGap::None || statistics.gap == StatisticsGap::NoDegreesOfFreedom;
    if (!solved || !statistics.factor || statistics.terms < 2) {
        result.note = statistics.warning;
        return result;
    }
    const long double target = statistics.exponential ? (y > 0 ? std::log(y) : NAN) : y;
    if (!std::isfinite(target)) {
        result.intervalsDefined = statistics.gap == StatisticsGap::None;
        result.note = NoSolutionText;
        return result;
    }
    const Inversion inversion(statistics, target, replicates);

    // X̂.
    std::vector<double> roots;
    if (statistics.exponential) {
        const long double b = statistics.coefficients[1].value;
        const long double x = (target - statistics.coefficients[0].value) / b;
        if (std::isfinite(x) && std::fabs(x) <= std::numeric_limits<double>::max())
            roots.push_back(static_cast<double>(x));
    } else {
        roots = inversion.Roots(-1, 1, result.complete);
    }
    auto inRange = [&](double x) { return x >= statistics.xMin && x <= statistics.xMax; };
    if (!statistics.exponential && std::none_of(roots.begin(), roots.end(), inRange)) {
        // Within one range width of it (where a root at an end may also turn up).
        for (const auto& [lower, upper] : {std::pair{-3.0L, -1.0L}, std::pair{1.0L, 3.0L}}) {
            const std::vector<double> beyond = inversion.Roots(lower, upper, result.complete);
            roots.insert(roots.end(), beyond.begin(), beyond.end());
        }
        std::sort(roots.begin(), roots.end());
        roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    }
    std::copy_if(roots.begin(), roots.end(), std::back_inserter(result.x), inRange);
    if (result.x.empty()) {
        if (const std::optional<double> nearest = NearestOutside(roots, statistics.xMin, statistics.xMax)) {
            result.x.push_back(*nearest);
            result.extrapolated = true;
            AddNote(result.note, std::string(NoSolutionText) + "; " + ExtrapolatedText);
        } else {
            AddNote(result.note, NoSolutionText);
        }
    }

    if (statistics.gap != StatisticsGap::None) {
        AddNote(result.note, statistics.warning);
        if (!result.complete)
            AddNote(result.note, IncompleteText);
        return result;
    }
    result.intervalsDefined = true;
    const long double ts = statistics.studentQuantile * statistics.residualSdExtended;

    // The slope at each X̂ (anywhere for a straight line), and the Wald form.
    for (double x : result.x) {
        const Inversion::Slope slope = inversion.SlopeAt(x);
        result.slopeNotSignificant |= !(std::fabs(slope.value) > statistics.studentQuantile * slope.standardError);
        result.wald.push_back(inversion.Wald(x, ts));
    }
    if (result.x.empty() && statistics.terms == 2) {
        const Inversion::Slope slope = inversion.SlopeAt(statistics.xMin / 2 + statistics.xMax / 2);
        result.slopeNotSignificant = !(std::fabs(slope.value) > statistics.studentQuantile * slope.standardError);
    }

    // The inversion interval. Where t s is within the rounding of f itself (points on the
    // curve to the last digits), the inequality is all rounding: its pieces are then the
    // Wald intervals, which it comes down to as t s goes to 0.
    int leftOut = 0;
    if (ts / std::sqrt(static_cast<long double>(replicates)) > inversion.Rounding())
        result.intervals = inversion.Pieces(ts, result.x, leftOut, result.complete);
    else
        result.intervals = result.wald;
    if (result.slopeNotSignificant)
        AddNote(result.note, SlopeNotSignificantText);
    if (leftOut > 0)
        AddNote(result.note, PiecesLeftOutText);
    if (!result.complete)
        AddNote(result.note, IncompleteText);
    return result;
}

DetectionLimits DetectionLimitsOf(const FitStatistics& statistics)
{
    DetectionLimits limits;
    limits.straightLine = !statistics.exponential && statistics.terms == 2;
    if (!limits.straightLine || statistics.gap != StatisticsGap::None)
        return limits;
    KeptFloatingPointEnvironment kept;
    const long double ratio = statistics.residualSdExtended / std::fabs(static_cast<long double>(statistics.coefficients[1].value));
    if (std::isfinite(ratio)) {
        limits.detection = static_cast<double>(3.3L * ratio);
        limits.quantification = static_cast<double>(10 * ratio);
    }
    return limits;
}
