/*
 * Derives standard errors, confidence intervals, R², the F-test and prediction bands from the
 * stable QR solve of a fit. ComputeFitStatistics fills a FitStatistics in stages and records in
 * its gap where it had to stop; PredictAt and BandsAt then evaluate the kept factor and basis
 * coefficients at new x, as far as that gap allows. The work is done in the model's Y, which is ln
 * Y for the exponential, and exponentiated only at the end. Extended values are narrowed to reals
 * when stored as results, while the bands stay extended.
 */
#include "regression/FitStatistics.h"

#include "base/CommandErrors.h"
#include "base/ValueRange.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr long double NaN = std::numeric_limits<long double>::quiet_NaN();

std::string GapText(StatisticsGap gap, double digits)
{
    switch (gap) {
    case StatisticsGap::None:
        return {};
    case StatisticsGap::DependentColumns:
        return "Статистика не определена: различных значений X меньше, чем коэффициентов.";
    case StatisticsGap::Inexact:
        // Rounded down so that the text does not overstate the accuracy: 6.9 digits are told as 6,
        // and a negative estimate as 0.
        return "Статистика не определена: у устойчивого решения меньше "
               + std::to_string(int(TrustedStableDigits)) + " верных значащих цифр (около "
               + std::to_string(int(std::floor(std::max(digits, 0.0)))) + ").";
    case StatisticsGap::NoDegreesOfFreedom:
        return "Стандартные ошибки, интервалы и F-критерий не определены: точек столько же, сколько коэффициентов "
               "(нет степеней свободы).";
    }
    return {};
}

// A value beyond the reals, such as 1E400, turns infinite in the conversion and is reported as
// NotDefined, like an infinity or a NaN. The isnan tests on its results rely on NotDefined being a
// NaN.
double AsReal(long double value)
{
    const double real = static_cast<double>(value);
    return std::isfinite(real) ? real : NotDefined;
}

ConfidenceInterval Interval(long double lower, long double upper)
{
    const double lo = AsReal(lower), hi = AsReal(upper);
    // One end out of range voids the whole interval, so a reader never meets a bound with no
    // partner.
    if (std::isnan(lo) || std::isnan(hi))
        return {NotDefined, NotDefined};
    return {lo, hi};
}

// The sum of squares of Y about its mean: the residual sum of squares of the constant
// alone, the first term of the basis (T_0 = 1), from Qᵀ y of its QR.
long double TotalSumSq(const StableFactor& factor)
{
    // Rotation by Qᵀ keeps the sum of squares, and element 0 carries the part due to the mean, so
    // the sum starts at 1. For Y = 1, 2, 3 the squares sum to 14, element 0 accounts for 12, and
    // the remaining 2 is the sum about the mean.
    long double total = 0;
    for (std::size_t i = 1; i < factor.rotatedY.size(); ++i)
        total += factor.rotatedY[i] * factor.rotatedY[i];
    return total;
}

// The solution of R a = (Qᵀ y)[0 .. m-1], by back substitution in extended.
std::vector<long double> BasisCoefficients(const StableFactor& factor, int terms)
{
    std::vector<long double> a(static_cast<std::size_t>(terms));
    // Runs from the last row upwards, since row j needs the coefficients after it. Every R(j, j)
    // must differ from 0, so the caller tests stable.solved first.
    for (int j = terms - 1; j >= 0; --j) {
        long double sum = factor.rotatedY[std::size_t(j)];
        for (int l = j + 1; l < terms; ++l)
            sum -= factor.R(j, l) * a[std::size_t(l)];
        a[std::size_t(j)] = sum / factor.R(j, j);
    }
    return a;
}

// The half widths of the two intervals at x in the model's Y: t s sqrt(h0) and
// t s sqrt(1 + h0), and the standard error s sqrt(h0) of the fitted value.
struct HalfWidths {
    long double standardError, mean, reading;
};

HalfWidths HalfWidthsAt(const FitStatistics& statistics, long double x)
{
    const long double leverage = statistics.factor->Leverage(static_cast<double>(x), statistics.terms);
    const long double s = statistics.residualSdExtended, t = statistics.studentQuantile;
    // With s = 2, t = 2 and leverage 0.25 the standard error is 1, the half width for the mean is
    // 2 and that for a reading is 2 * 2 * sqrt(1.25), about 4.47. The added 1 is the scatter of a
    // single new reading.
    const long double error = s * std::sqrt(leverage);
    return {error, t * error, t * (s * std::sqrt(1 + leverage))};
}

// The bounds of the two intervals about `fitted`, exponentiated for the exponential model.
BandValues Bands(const FitStatistics& statistics, long double fitted, const HalfWidths& half)
{
    BandValues bands{fitted - half.mean, fitted + half.mean, fitted - half.reading, fitted + half.reading};
    // The exponential rises throughout, so lower bounds stay lower, but the interval is no longer
    // symmetric: 0 ± 1 in ln Y becomes 0.37 to 2.72 about 1.
    if (statistics.exponential) {
        bands.confidenceLower = std::exp(bands.confidenceLower);
        bands.confidenceUpper = std::exp(bands.confidenceUpper);
        bands.predictionLower = std::exp(bands.predictionLower);
        bands.predictionUpper = std::exp(bands.predictionUpper);
    }
    return bands;
}

} // namespace

std::string StatisticsCoefficientName(int k, bool exponential)
{
    // Named ln A because the value, error and interval of coefficient 0 are those of the
    // logarithm; those of A itself are in amplitude.
    if (exponential)
        return k == 0 ? "ln A" : "B";
    return "A" + std::to_string(k);
}

FitStatistics ComputeFitStatistics(const StableSolution& stable, const double* x, int n, int terms,
                                   bool exponential, double level)
{
    CheckConfidenceLevel(level);
    KeptFloatingPointEnvironment kept;
    FitStatistics statistics;
    statistics.exponential = exponential;
    statistics.level = level;
    statistics.points = n;
    statistics.terms = terms;
    statistics.degreesOfFreedom = n - terms;
    // A negative count is raised to 0, as its conversion to size_t would ask for an enormous
    // vector.
    statistics.coefficients.assign(std::size_t(std::max(terms, 0)), CoefficientStatistics{});
    if (n >= 1) {
        const ValueRange range = RangeOf(x, n);
        statistics.xMin = range.Min;
        statistics.xMax = range.Max;
    }
    // The size test also guards the loops below, which index the stable coefficients up to terms.
    if (!stable.solved || !stable.factor || int(stable.coefficients.size()) != terms) {
        statistics.gap = StatisticsGap::DependentColumns;
        statistics.warning = GapText(statistics.gap, 0);
        return statistics;
    }
    statistics.stableDigits = stable.digits;
    // Returning here leaves the factor unset, and StableFittedValue answers NaN without one.
    if (!(stable.digits >= TrustedStableDigits)) {
        statistics.gap = StatisticsGap::Inexact;
        statistics.warning = GapText(statistics.gap, stable.digits);
        return statistics;
    }
    // Set before the test for degrees of freedom, so that PredictAt can still give Y when there
    // are as many points as coefficients.
    statistics.factor = stable.factor;
    statistics.basisCoefficients = BasisCoefficients(*stable.factor, terms);
    for (int k = 0; k < terms; ++k)
        statistics.coefficients[std::size_t(k)].value = AsReal(stable.coefficients[std::size_t(k)]);
    statistics.rSquared = AsReal(stable.rSquared);
    if (exponential && terms == 2)
        statistics.amplitude.value = AsReal(std::exp(static_cast<long double>(stable.coefficients[0])));

    // With n equal to terms the division of RSS by nu would be by 0. The coefficient values, R²
    // and the amplitude's value are already stored by now and remain valid.
    const int nu = statistics.degreesOfFreedom;
    if (nu < 1) {
        statistics.gap = StatisticsGap::NoDegreesOfFreedom;
        statistics.warning = GapText(statistics.gap, stable.digits);
        return statistics;
    }
    statistics.gap = StatisticsGap::None;

    const long double rss = stable.residualSumSq;
    const long double variance = rss / nu;
    const long double s = std::sqrt(variance);
    // The unrounded s is kept beside the real one because HalfWidthsAt computes the bands in
    // extended.
    statistics.residualSdExtended = s;
    statistics.residualSd = AsReal(s);
    const long double t = StudentQuantile(level, nu);
    statistics.studentQuantile = t;

    for (int k = 0; k < terms; ++k) {
        CoefficientStatistics& c = statistics.coefficients[std::size_t(k)];
        const double error = stable.standardErrors[std::size_t(k)];
        // A coefficient or error outside the reals leaves its remaining entries at their defaults;
        // the other coefficients go on.
        if (std::isnan(c.value))
            continue;
        c.standardError = AsReal(error);
        if (std::isnan(c.standardError))
            continue;
        const long double b = stable.coefficients[std::size_t(k)];
        c.interval = Interval(b - t * error, b + t * error);
        // The error of A follows from the derivative of the exponential, A times the error of ln
        // A, while the interval exponentiates the bounds of ln A and so stays above 0. For ln A =
        // 0, error 0.1 and t = 2: A = 1, its error 0.1, its interval 0.82 to 1.22.
        if (exponential && k == 0) {
            const long double a = std::exp(b);
            statistics.amplitude.standardError = AsReal(a * error);
            statistics.amplitude.interval = Interval(std::exp(b - t * error), std::exp(b + t * error));
        }
    }

    const long double total = TotalSumSq(*stable.factor);
    // When every Y is the same there is no variation to explain, and R² adjusted and F are left
    // undefined.
    if (total > 0) {
        statistics.adjustedRSquared = AsReal(1 - rss / total * (n - 1) / nu);
        // A constant alone has no further terms to test, and terms - 1 would divide by 0.
        if (terms > 1) {
            // Rounding can leave RSS slightly above the total, hence the floor at 0. With total
            // 10, RSS 2, 11 points and 2 terms, the variance is 2/9 and F = 8 / 1 / (2/9) = 36.
            const long double explained = std::max(total - rss, 0.0L);
            const long double f = explained / (terms - 1) / variance;  // infinite for an exact fit
            statistics.fStatistic = AsReal(f);
            // Takes the extended f and not the stored real, which is NotDefined when f is
            // infinite.
            statistics.fPValue = AsReal(FisherUpperTail(f, terms - 1, nu));
        }
    }
    return statistics;
}

FitStatistics ComputeFitStatistics(const Fit& fit, const StableSolution& stable, double level)
{
    // The exponential has degree 1, so degree + 1 gives its two terms as well. The stable solution
    // must be that of the same fit.
    return ComputeFitStatistics(stable, fit.x.data(), fit.PointCount(), fit.degree + 1, fit.model == Model::Exponential,
                                level);
}

long double StableFittedValue(const FitStatistics& statistics, long double x)
{
    if (!statistics.factor)
        return NaN;
    const std::vector<long double> c = statistics.factor->Basis(static_cast<double>(x), statistics.terms);
    long double fitted = 0;
    for (int j = 0; j < statistics.terms; ++j)
        fitted += statistics.basisCoefficients[std::size_t(j)] * c[std::size_t(j)];
    return fitted;
}

Prediction PredictAt(const FitStatistics& statistics, long double x)
{
    KeptFloatingPointEnvironment kept;
    Prediction prediction;
    prediction.x = x;
    // Set before any return, so the flag is there even when no value can be given.
    prediction.extrapolated = x < statistics.xMin || x > statistics.xMax;
    // Without degrees of freedom the curve is still known and Y is given; only the error and the
    // intervals, which need s and t, are left out below.
    if (statistics.gap != StatisticsGap::None && statistics.gap != StatisticsGap::NoDegreesOfFreedom)
        return prediction;
    const long double fitted = StableFittedValue(statistics, x);
    const long double y = statistics.exponential ? std::exp(fitted) : fitted;
    prediction.y = AsReal(y);
    if (statistics.gap != StatisticsGap::None)
        return prediction;

    const HalfWidths half = HalfWidthsAt(statistics, x);
    const BandValues bands = Bands(statistics, fitted, half);
    // For the exponential the error of ln Y is carried over to Y by the derivative, as for the
    // amplitude; the intervals come from exponentiated bounds instead.
    prediction.standardError = AsReal(statistics.exponential ? y * half.standardError : half.standardError);
    prediction.confidence = Interval(bands.confidenceLower, bands.confidenceUpper);
    prediction.prediction = Interval(bands.predictionLower, bands.predictionUpper);
    return prediction;
}

std::vector<BandValues> BandsAt(const FitStatistics& statistics, const std::vector<long double>& x)
{
    std::vector<BandValues> bands;
    // Stricter than PredictAt: any gap gives an empty result, so a caller must not assume one
    // entry per x. Otherwise the entries follow the order of x.
    if (statistics.gap != StatisticsGap::None)
        return bands;
    KeptFloatingPointEnvironment kept;
    bands.reserve(x.size());
    for (long double at : x)
        bands.push_back(Bands(statistics, StableFittedValue(statistics, at), HalfWidthsAt(statistics, at)));
    return bands;
}
