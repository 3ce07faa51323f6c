// The accuracy verdict and the stable solve against the true digit loss: corpora of fits,
// each measured against least-squares coefficients computed with MPFR at a precision
// raised until it no longer matters. The verdict's constant was fitted on one corpus (the
// NIST sets at their degrees and one either side, the examples and noisy polynomials of
// seed 20261222); that corpus only reports its figures (APPROXIA_LARGE_CORPORA=1). The
// checks run on held-out corpora: other seeds of the same generator and other families of
// data, small by default and larger with APPROXIA_LARGE_CORPORA=1. Then the message where
// the fit command ends.
#include "base/CommandErrors.h"
#include "common/NistData.h"
#include "common/CountedAllocations.h"
#include "common/NormalEquationsFaults.h"
#include "common/ScriptedUi.h"
#include "input/DataFileReader.h"
#include "regression/AccuracyVerdict.h"
#include "regression/FitCommand.h"
#include "regression/LeastSquares.h"
#include "regression/StableFit.h"
#include "regression/WorkerPool.h"

#include <QtTest>

#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <thread>

namespace {

// SplitMix64: the same corpus on every machine.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    double Uniform() { return double(Next() >> 11) * 0x1p-53; }               // [0, 1)
    double Between(double low, double high) { return low + (high - low) * Uniform(); }
    int Whole(int low, int high) { return low + int(Next() % std::uint64_t(high - low + 1)); }  // low .. high

private:
    std::uint64_t state_;
};

struct Case {
    std::string name;
    std::vector<double> x, y;  // y as the solver fits it (ln Y for the exponential model)
    int terms = 0;
    std::vector<double> coeffs;  // as the solver left them
    double estimate = 0;
    double exactEstimate = 0;  // EstimateAccuracy(true): always against the stable solve
    double zeroBelow = 0;  // the verdict's own: a term below it is a 0 within the fit's error
    double truth = 0;      // -1: no reference
    StableSolution stable;
    double stableTruth = 0;
    std::vector<double> coefficientDigits;  // CoefficientDigits(): measured against the stable solve
    std::vector<double> coefficientTruth;   // each coefficient's own right digits
    bool eachProved = false;  // the fast verdict's eachCoefficientProved
    bool verdictInMpfr = false;  // the verdict's own stable solve (the bound fell short) went to MPFR
};

// Relative error of the worst coefficient of `a` against the reference `r`; a reference
// coefficient whose term is at most `zeroBelow` of the largest counts against the largest
// term, the size of each term measured over the points.
long double WorstError(const std::vector<long double>& a, const std::vector<long double>& r,
                       const std::vector<long double>& scale, long double zeroBelow)
{
    long double largest = 0;
    for (std::size_t k = 0; k < r.size(); ++k)
        largest = std::max(largest, std::fabs(r[k]) * scale[k]);
    long double worst = 0;
    for (std::size_t k = 0; k < r.size(); ++k) {
        const long double error = std::fabs(a[k] - r[k]);
        if (std::fabs(r[k]) * scale[k] <= zeroBelow * largest)
            worst = std::max(worst, largest > 0 ? error * scale[k] / largest : error);
        else
            worst = std::max(worst, error / std::fabs(r[k]));
    }
    return worst;
}

// The stable solve is held to every coefficient itself, down to 2^-100 of the largest term.
constexpr long double StrictZero = 0x1p-100L;

// MPFR numbers that free themselves.
class Numbers {
public:
    Numbers(std::size_t count, mpfr_prec_t bits) : values_(count)
    {
        for (mpfr_t& v : values_)
            mpfr_init2(v, bits);
    }
    ~Numbers()
    {
        for (mpfr_t& v : values_)
            mpfr_clear(v);
    }
    Numbers(const Numbers&) = delete;
    Numbers& operator=(const Numbers&) = delete;
    mpfr_ptr operator[](std::size_t i) { return values_[i]; }

private:
    std::vector<mpfr_t> values_;
};

// The least-squares coefficients of x^0 .. x^(m-1) at `bits` of precision, by the
// polynomials orthogonal over the points (Stieltjes), built up in powers of x alongside.
std::vector<long double> ReferenceCoefficients(const Case& fit, mpfr_prec_t bits)
{
    const int n = int(fit.x.size());
    const int m = fit.terms;
    Numbers previous(n, bits), current(n, bits), next(n, bits);
    Numbers previousPower(m, bits), currentPower(m, bits), nextPower(m, bits), result(m, bits);
    Numbers s(8, bits);
    mpfr_ptr norm = s[0], lastNorm = s[1], alpha = s[2], beta = s[3], projection = s[4], t = s[5], u = s[6];
    for (int i = 0; i < n; ++i) {
        mpfr_set_ui(current[i], 1, MPFR_RNDN);
        mpfr_set_ui(previous[i], 0, MPFR_RNDN);
    }
    for (int k = 0; k < m; ++k) {
        mpfr_set_ui(previousPower[k], 0, MPFR_RNDN);
        mpfr_set_ui(currentPower[k], k == 0 ? 1 : 0, MPFR_RNDN);
        mpfr_set_ui(nextPower[k], 0, MPFR_RNDN);  // its high entries pass on as 0
        mpfr_set_ui(result[k], 0, MPFR_RNDN);
    }
    mpfr_set_ui(lastNorm, 1, MPFR_RNDN);
    for (int j = 0; j < m; ++j) {
        mpfr_set_ui(norm, 0, MPFR_RNDN);
        mpfr_set_ui(projection, 0, MPFR_RNDN);
        mpfr_set_ui(alpha, 0, MPFR_RNDN);
        for (int i = 0; i < n; ++i) {
            mpfr_sqr(t, current[i], MPFR_RNDN);
            mpfr_add(norm, norm, t, MPFR_RNDN);
            mpfr_mul_d(u, t, fit.x[i], MPFR_RNDN);
            mpfr_add(alpha, alpha, u, MPFR_RNDN);
            mpfr_mul_d(u, current[i], fit.y[i], MPFR_RNDN);
            mpfr_add(projection, projection, u, MPFR_RNDN);
        }
        mpfr_div(projection, projection, norm, MPFR_RNDN);
        for (int k = 0; k <= j; ++k) {
            mpfr_mul(t, projection, currentPower[k], MPFR_RNDN);
            mpfr_add(result[k], result[k], t, MPFR_RNDN);
        }
        if (j + 1 == m)
            break;
        mpfr_div(alpha, alpha, norm, MPFR_RNDN);
        if (j == 0)
            mpfr_set_ui(beta, 0, MPFR_RNDN);
        else
            mpfr_div(beta, norm, lastNorm, MPFR_RNDN);
        mpfr_set(lastNorm, norm, MPFR_RNDN);
        for (int i = 0; i < n; ++i) {  // p_next = (x - alpha) p - beta p_previous
            mpfr_sub_d(t, alpha, fit.x[i], MPFR_RNDN);
            mpfr_mul(t, t, current[i], MPFR_RNDN);
            mpfr_fma(next[i], beta, previous[i], t, MPFR_RNDN);
            mpfr_neg(next[i], next[i], MPFR_RNDN);
        }
        for (int k = 0; k <= j + 1; ++k) {
            mpfr_mul(t, alpha, currentPower[k], MPFR_RNDN);
            mpfr_fma(t, beta, previousPower[k], t, MPFR_RNDN);
            if (k > 0)
                mpfr_sub(nextPower[k], currentPower[k - 1], t, MPFR_RNDN);
            else
                mpfr_neg(nextPower[k], t, MPFR_RNDN);
        }
        for (int i = 0; i < n; ++i) {
            mpfr_swap(previous[i], current[i]);
            mpfr_swap(current[i], next[i]);
        }
        for (int k = 0; k < m; ++k) {
            mpfr_swap(previousPower[k], currentPower[k]);
            mpfr_swap(currentPower[k], nextPower[k]);
        }
    }
    std::vector<long double> coefficients(m);
    for (int k = 0; k < m; ++k)
        coefficients[k] = mpfr_get_ld(result[k], MPFR_RNDN);
    return coefficients;
}

double DigitsFrom(long double error)
{
    return error == 0 ? 17.0 : double(std::clamp(-std::log10(error), 0.0L, 17.0L));
}

// The right digits of every coefficient of `a` on its own against the reference `r`; a
// reference coefficient whose term is at most StrictZero of the largest is a 0 (the
// reference's own rounding), which only as small a coefficient matches.
std::vector<double> EachDigits(const std::vector<long double>& a, const std::vector<long double>& r,
                               const std::vector<long double>& scale)
{
    long double largest = 0;
    for (std::size_t k = 0; k < r.size(); ++k)
        largest = std::max(largest, std::fabs(r[k]) * scale[k]);
    std::vector<double> digits;
    for (std::size_t k = 0; k < r.size(); ++k) {
        const long double error = std::fabs(a[k] - r[k]);
        if (std::fabs(r[k]) * scale[k] <= StrictZero * largest)
            digits.push_back(std::fabs(a[k]) * scale[k] <= StrictZero * largest ? 17.0 : 0.0);
        else
            digits.push_back(error == 0 ? 17.0 : DigitsFrom(error / std::fabs(r[k])));
    }
    return digits;
}

// The digits of the fit's coefficients (with the verdict's zeroBelow) and of the stable
// solve's (strictly) that are right, 0 .. 17: the precision of the reference is doubled
// until the last doubling changed it by far less than either error and by 10^-19 at most.
// -1 when no reference exists or no precision was enough.
void TrueDigits(Case& fit)
{
    fit.truth = fit.stableTruth = -1;
    std::vector<long double> scale(fit.terms);
    for (int k = 0; k < fit.terms; ++k) {
        long double sum = 0;
        for (double x : fit.x)
            sum += std::pow(static_cast<long double>(x), 2 * k);
        scale[k] = std::sqrt(sum);
    }
    const std::vector<long double> got(fit.coeffs.begin(), fit.coeffs.end());
    const std::vector<long double> stable(fit.stable.coefficients.begin(), fit.stable.coefficients.end());
    std::vector<long double> before = ReferenceCoefficients(fit, 128);
    for (mpfr_prec_t bits = 256; bits <= 65536; bits *= 2) {
        const std::vector<long double> reference = ReferenceCoefficients(fit, bits);
        for (long double r : reference)
            if (!std::isfinite(r)) {
                mpfr_free_cache();
                return;  // a reference that does not exist measures nothing
            }
        const long double error = WorstError(got, reference, scale, fit.zeroBelow);
        const long double stableError = fit.stable.solved ? WorstError(stable, reference, scale, StrictZero) : 1;
        const long double change = WorstError(before, reference, scale, StrictZero);
        if (change <= std::max(1e-19L, 0.01L * std::min(error, stableError))) {
            mpfr_free_cache();
            fit.truth = DigitsFrom(error);
            fit.stableTruth = DigitsFrom(stableError);
            fit.coefficientTruth = EachDigits(got, reference, scale);
            return;
        }
        before = reference;
    }
    mpfr_free_cache();
}

// The solver's fit of m coefficients to the points, as the verdict judges it.
Fit SolverFit(const std::vector<double>& x, const std::vector<double>& y, int m)
{
    Fit fit;
    fit.degree = m - 1;
    fit.x = x;
    fit.modelY = y;
    FitLeastSquares(x.data(), y.data(), int(x.size()), m, fit);
    return fit;
}

// Fits the points with the solver as the fit command runs it, and with the stable solve;
// false after a singular system or a floating-point error (not part of the corpus).
bool RunSolver(Case& fit)
{
    ScriptedUi ui;
    ClearFloatingPointFlags();
    Fit solved;
    try {
        solved = SolverFit(fit.x, fit.y, fit.terms);
    } catch (const FloatingPointError&) {
        return false;
    }
    StableOnDemand stable(fit.x, fit.y, fit.terms);
    const AccuracyVerdict verdict = EstimateAccuracy(solved, stable);
    if (!verdict.estimated)
        return false;
    fit.verdictInMpfr = stable.Made() && stable.Solution().fromMpfr;
    fit.coeffs = solved.coefficients;
    fit.estimate = verdict.digits;
    fit.eachProved = verdict.eachCoefficientProved;
    fit.coefficientDigits = CoefficientDigits(solved, stable);
    fit.exactEstimate = EstimateAccuracy(solved, stable, true).digits;
    fit.zeroBelow = verdict.zeroBelow;
    fit.stable = stable.Solution();
    return true;
}

// A data file, with y as the model fits it.
Case FromFile(const std::string& path, const std::string& name, int degree, bool exponential)
{
    ClearFloatingPointFlags();
    const LoadedData loaded = LoadDataFile(path);
    if (loaded.outcome != LoadOutcome::Loaded)
        qFatal("cannot load %s", path.c_str());
    Case fit;
    fit.name = name + (exponential ? " exp" : " degree " + std::to_string(degree));
    fit.x = loaded.points.x;
    fit.y = ModelY(loaded.points, exponential ? Model::Exponential : Model::Polynomial);
    fit.terms = exponential ? 2 : degree + 1;
    return fit;
}

// Y of a random polynomial of `degree` in t = 2 (x - low) / (high - low) - 1, of a random
// size, with noise of the relative size given (0: none).
void NoisyPolynomial(Random& random, Case& fit, int degree, double noise)
{
    const auto [lowest, highest] = std::minmax_element(fit.x.begin(), fit.x.end());
    const double low = *lowest, high = *highest > *lowest ? *highest : *lowest + 1;
    std::vector<double> a(degree + 1);
    for (int j = 0; j <= degree; ++j)
        a[j] = random.Between(-1, 1) / (1 + j / 4.0);
    const double size = std::pow(10.0, random.Between(-3, 3));
    for (double x : fit.x) {
        const double t = 2 * (x - low) / (high - low) - 1;
        double p = 0;
        for (int j = degree; j >= 0; --j)
            p = p * t + a[j];
        fit.y.push_back(size * (p + noise * random.Between(-1, 1)));
    }
}

// Y = a exp(b (x - low)) with relative noise, as its logarithm (the exponential model).
void NoisyExponential(Random& random, Case& fit, double noise)
{
    const auto [lowest, highest] = std::minmax_element(fit.x.begin(), fit.x.end());
    const double low = *lowest, width = *highest > *lowest ? *highest - *lowest : 1;
    const double a = std::pow(10.0, random.Between(-3, 3));
    const double b = random.Between(-5, 5) / width;
    for (double x : fit.x) {
        const double y = a * std::exp(b * (x - low)) * (1 + noise * random.Between(-1, 1));
        fit.y.push_back(double(std::log(static_cast<long double>(y))));
    }
    fit.terms = 2;
}

// Noisy polynomials of degree 1 .. 200 and noisy exponentials, on 10 .. 1001 points: the
// generator whose seed 20261222 set the verdict's constant.
Case Generated(Random& random, int number)
{
    static const double Ranges[][2] = {{0, 1}, {-1, 1}, {0, 1000}, {1000, 1001}, {-9, -3}};
    const double* range = Ranges[random.Whole(0, 4)];
    const double low = range[0], high = range[1];
    const int n = int(std::lround(10 * std::pow(100.1, random.Uniform())));
    const int spread = random.Whole(0, 2);  // even, uniform at random, crowded at one end
    Case fit;
    for (int i = 0; i < n; ++i) {
        double at = n == 1 ? 0 : double(i) / (n - 1);
        if (spread == 1)
            at = random.Uniform();
        else if (spread == 2)
            at = std::pow(random.Uniform(), 3);
        fit.x.push_back(low + (high - low) * at);
    }
    std::sort(fit.x.begin(), fit.x.end());
    const double noise = std::pow(10.0, -random.Between(1, 10));
    const bool exponential = random.Uniform() < 0.1;
    if (exponential) {
        NoisyExponential(random, fit, noise);
    } else {
        const double pick = random.Uniform();
        int degree = pick < 0.6 ? random.Whole(1, 15) : pick < 0.92 ? random.Whole(16, 50) : random.Whole(51, 200);
        degree = std::min(degree, n - 1);
        NoisyPolynomial(random, fit, degree, noise);
        fit.terms = degree + 1;
    }
    fit.name = "generated " + std::to_string(number) + (exponential ? " exp" : " degree " + std::to_string(fit.terms - 1))
               + " N " + std::to_string(n) + " on " + std::to_string(low) + " .. " + std::to_string(high);
    return fit;
}

// The families of data a user might fit, beside the generator above.
enum class Family { Generated, Years, Timestamps, Tiny, Offset, Cluster, Exact, NearlySingular, Exponential, Duplicated, Sizes };

// Evenly spread, with a little jitter at random.
void Spread(Random& random, Case& fit, int n, double low, double high, bool jitter)
{
    for (int i = 0; i < n; ++i) {
        double at = n == 1 ? 0 : double(i) / (n - 1);
        if (jitter)
            at = std::clamp(at + random.Between(-0.3, 0.3) / n, 0.0, 1.0);
        fit.x.push_back(low + (high - low) * at);
    }
}

// A polynomial fit of `degree` (limited by the distinct X) with a true degree near it.
void PolynomialOf(Random& random, Case& fit, int degree, double noise)
{
    std::vector<double> sorted = fit.x;
    std::sort(sorted.begin(), sorted.end());
    const int distinct = int(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
    degree = std::clamp(degree, 1, std::max(1, distinct - 1));
    NoisyPolynomial(random, fit, std::max(1, degree + random.Whole(-1, 1)), noise);
    fit.terms = degree + 1;
}

Case OfFamily(Family family, Random& random)
{
    Case fit;
    const double noise = std::pow(10.0, -random.Between(1, 10));
    std::string what;
    switch (family) {
    case Family::Generated:
        return Generated(random, 0);
    case Family::Years: {  // calendar years, whole or in months
        const int start = random.Whole(1900, 2020), span = random.Whole(3, 100);
        const bool whole = random.Uniform() < 0.5;
        const int n = whole ? span + 1 : random.Whole(4, 300);
        Spread(random, fit, n, start, start + span, false);
        PolynomialOf(random, fit, random.Whole(1, std::min(15, n - 1)), noise);
        what = "years " + std::to_string(start) + " + " + std::to_string(span);
        break;
    }
    case Family::Timestamps: {  // seconds since 1970, a step of a second to a day
        const double start = std::floor(1.6e9 + random.Between(0, 2e8));
        const double step = std::round(std::pow(10.0, random.Between(0, 5)));
        const int n = random.Whole(4, 400);
        Spread(random, fit, n, start, start + step * (n - 1), false);
        PolynomialOf(random, fit, random.Whole(1, std::min(10, n - 1)), noise);
        what = "timestamps step " + std::to_string(step);
        break;
    }
    case Family::Tiny: {
        // Small enough to matter, not so small that the power sums fall below the
        // solver's singularity threshold.
        const int n = random.Whole(4, 300);
        const int degree = random.Whole(1, std::min(7, n - 1));
        const double size = std::pow(10.0, -random.Between(1, std::max(2.0, std::min(12.0, 15.0 / degree))));
        Spread(random, fit, n, 0, size, random.Uniform() < 0.5);
        PolynomialOf(random, fit, degree, noise);
        what = "tiny " + std::to_string(size);
        break;
    }
    case Family::Offset: {
        const double offset = (random.Uniform() < 0.5 ? -1 : 1) * std::pow(10.0, random.Between(2, 7));
        const double width = std::fabs(offset) * std::pow(10.0, -random.Between(1, 6));
        const int n = random.Whole(4, 400);
        Spread(random, fit, n, offset, offset + width, random.Uniform() < 0.5);
        PolynomialOf(random, fit, random.Whole(1, std::min(12, n - 1)), noise);
        what = "offset " + std::to_string(offset) + " width " + std::to_string(width);
        break;
    }
    case Family::Cluster: {  // most X in a tight cluster, one or two far away
        const int k = random.Whole(3, 12);
        const double at = std::pow(10.0, random.Between(-1, 3));
        const double spread = at * std::pow(10.0, -random.Between(2, 6));
        for (int i = 0; i < k; ++i)
            fit.x.push_back(at + spread * i / (k - 1));
        const int far = random.Whole(1, 2);
        for (int i = 0; i < far; ++i)
            fit.x.push_back((random.Uniform() < 0.8 ? 1 : -1) * at * std::pow(10.0, random.Between(2, 4)));
        PolynomialOf(random, fit, random.Whole(1, 4), noise);
        what = "cluster " + std::to_string(k) + " at " + std::to_string(at) + " spread " + std::to_string(spread);
        break;
    }
    case Family::Exact: {  // an exact (or nearly exact) polynomial fitted above its degree
        const int n = random.Whole(6, 60);
        const double step = random.Uniform() < 0.5 ? 0.125 : random.Uniform() < 0.5 ? 1 : 0.1;
        for (int i = 0; i < n; ++i)
            fit.x.push_back(step * i);
        const int own = random.Whole(1, 4);
        std::vector<double> a(own + 1);
        for (double& c : a)
            c = random.Whole(-9, 9);
        a[own] = random.Whole(1, 9);
        const double jitter = random.Uniform() < 0.3 ? 0.1 : 0;
        for (double x : fit.x) {
            double p = 0;
            for (int j = own; j >= 0; --j)
                p = p * x + a[j];
            fit.y.push_back(p + jitter * random.Between(-1, 1));
        }
        fit.terms = std::min(n - 1, own + random.Whole(1, 6)) + 1;
        what = "exact degree " + std::to_string(own) + (jitter > 0 ? " +-0.1" : "") + " step " + std::to_string(step);
        break;
    }
    case Family::NearlySingular: {  // pairs of X that nearly coincide
        const int pairs = random.Whole(3, 40);
        const double scale = std::pow(10.0, random.Between(-8, -13));
        for (int i = 0; i < pairs; ++i) {
            const double x = random.Between(0, 10);
            fit.x.push_back(x);
            fit.x.push_back(x * (1 + scale));
        }
        PolynomialOf(random, fit, random.Whole(1, std::min(8, 2 * pairs - 1)), noise);
        what = "nearly singular " + std::to_string(pairs) + " pairs " + std::to_string(scale);
        break;
    }
    case Family::Exponential: {
        static const double Ranges[][2] = {{0, 1}, {-5, 5}, {1990, 2025}, {1e6, 1e6 + 10}, {1e-6, 2e-6}};
        const double* range = Ranges[random.Whole(0, 4)];
        const int n = random.Whole(3, 1001);
        Spread(random, fit, n, range[0], range[1], random.Uniform() < 0.5);
        NoisyExponential(random, fit, noise);
        what = "exponential on " + std::to_string(range[0]);
        break;
    }
    case Family::Duplicated: {  // every X several times
        const int distinct = random.Whole(3, 50);
        const double low = random.Between(-100, 100), width = std::pow(10.0, random.Between(-2, 3));
        for (int i = 0; i < distinct; ++i) {
            const int copies = random.Whole(1, 5);
            for (int c = 0; c < copies; ++c)
                fit.x.push_back(low + width * i / (distinct - 1));
        }
        PolynomialOf(random, fit, random.Whole(1, std::min(15, distinct - 1)), noise);
        what = "duplicated " + std::to_string(distinct);
        break;
    }
    case Family::Sizes: {  // N 3 .. 1001, degrees 1 .. 30 and a few high ones
        static const double Ranges[][2] = {{0, 1}, {-1, 1}, {0, 100}, {10, 11}, {-3, 7}};
        const double* range = Ranges[random.Whole(0, 4)];
        const int n = int(std::lround(3 * std::pow(1001.0 / 3, random.Uniform())));
        Spread(random, fit, n, range[0], range[1], random.Uniform() < 0.5);
        const int degree = random.Uniform() < 0.9 || n < 33 ? random.Whole(1, std::min(30, n - 1)) : random.Whole(31, std::min(200, n - 1));
        PolynomialOf(random, fit, degree, noise);
        what = "sizes on " + std::to_string(range[0]) + " .. " + std::to_string(range[1]);
        break;
    }
    }
    fit.name = what + " N " + std::to_string(fit.x.size()) + " degree " + std::to_string(fit.terms - 1);
    return fit;
}

// What a corpus shows.
struct Figures {
    int fits = 0, left = 0, warned = 0, falseAlarms = 0, unwarnedHopeless = 0, close = 0;
    int nearFallOff = 0, nearFallOffGood = 0;  // warned with the truth within 2 digits of the limit
    // The fast road against the stable solve: a different warning, or different digits
    // where the stable solve's warn.
    int roadsDiffer = 0;
    double median = 0, sd = 0;
    // The same above degree 30, where the probes estimate.
    int estimated = 0, estimatedWarned = 0, estimatedFalseAlarms = 0;
    double estimatedMedian = 0, estimatedSd = 0;
    double stableWorst = 17;    // the least right digits of the stable solve, degree <= 30
    double stableClaimed = 17;  // the least stable_digits it claimed there
    double stableOverclaim = -17;  // the most stable_digits above its true digits, any degree
    // Coefficients below one right digit while the verdict stays quiet, which its message
    // names: the fits that name some; named coefficients with 1.5 or more right digits,
    // unnamed ones with less than 0.5; names where the bound proved each coefficient.
    int named = 0, needlessNames = 0, missedNames = 0, provedButNamed = 0;
    double coefficientOverclaim = -17;  // the most coefficient_digits above the truth
    // Fits whose stable solve (--json) went to MPFR, and those whose verdict did.
    int stableInMpfr = 0, verdictInMpfr = 0;
};

void MedianAndSd(std::vector<double>& values, double& median, double& sd)
{
    std::sort(values.begin(), values.end());
    double mean = 0, square = 0;
    for (double d : values)
        mean += d / values.size();
    for (double d : values)
        square += (d - mean) * (d - mean) / values.size();
    median = values.empty() ? 0 : values[values.size() / 2];
    sd = std::sqrt(square);
}

// Runs the corpus: solver, verdict, stable solve, references on several threads (MPFR
// keeps its caches per thread).
Figures Measure(std::vector<Case>& corpus, const char* label)
{
    Figures figures;
    std::vector<Case> fits;
    for (Case& fit : corpus) {
        if (RunSolver(fit))
            fits.push_back(std::move(fit));
        else
            ++figures.left;
    }
    std::atomic<std::size_t> nextFit{0};
    std::vector<std::thread> threads;
    const unsigned threadCount = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    for (unsigned t = 0; t < threadCount; ++t)
        threads.emplace_back([&] {
            for (std::size_t i; (i = nextFit.fetch_add(1)) < fits.size();)
                TrueDigits(fits[i]);
        });
    for (std::thread& thread : threads)
        thread.join();

    std::vector<double> differences, estimatedDifferences;
    for (const Case& fit : fits) {
        if (fit.truth < 0) {
            qWarning("%s: %s: no reference", label, fit.name.c_str());
            ++figures.left;
            continue;
        }
        ++figures.fits;
        const bool warning = fit.estimate < ReliableDigits;
        if (warning != (fit.exactEstimate < ReliableDigits) || (warning && fit.estimate != fit.exactEstimate)) {
            ++figures.roadsDiffer;
            qWarning("%s: %s: estimate %.2f, against the stable solve %.2f", label, fit.name.c_str(), fit.estimate,
                     fit.exactEstimate);
        }
        const double difference = fit.estimate - fit.truth;
        differences.push_back(difference);
        figures.close += std::fabs(difference) <= 2;
        if (fit.terms > ExactStableTerms) {
            ++figures.estimated;
            estimatedDifferences.push_back(difference);
            figures.estimatedWarned += warning;
            figures.estimatedFalseAlarms += warning && fit.truth >= 3;
        }
        if (fit.truth < 1 && !warning) {
            ++figures.unwarnedHopeless;
            qWarning("%s: no warning: %s, estimate %.2f, truth %.2f", label, fit.name.c_str(), fit.estimate, fit.truth);
        }
        if (warning) {
            ++figures.warned;
            figures.falseAlarms += fit.truth >= 3;
            if (fit.truth >= 1 && fit.truth < 5) {
                ++figures.nearFallOff;
                figures.nearFallOffGood += fit.truth >= 3;
            }
            if (fit.truth >= 3)
                qInfo("%s: needless warning: %s, estimate %.2f, truth %.2f", label, fit.name.c_str(), fit.estimate, fit.truth);
        }
        bool someNamed = false;
        for (std::size_t k = 0; k < fit.coefficientDigits.size(); ++k) {
            const bool named = fit.coefficientDigits[k] < 1;
            const double truth = fit.coefficientTruth[k];
            figures.coefficientOverclaim = std::max(figures.coefficientOverclaim, fit.coefficientDigits[k] - truth);
            if (fit.coefficientDigits[k] > truth + 0.5)
                qWarning("%s: %s: A%zu claims %.2f digits, has %.2f", label, fit.name.c_str(), k,
                         fit.coefficientDigits[k], truth);
            someNamed = someNamed || named;
            if (warning)
                continue;
            if (named && truth >= 1.5) {
                ++figures.needlessNames;
                qWarning("%s: %s: A%zu named with %.2f right digits", label, fit.name.c_str(), k, truth);
            }
            if (!named && truth < 0.5) {
                ++figures.missedNames;
                qWarning("%s: %s: A%zu not named with %.2f right digits", label, fit.name.c_str(), k, truth);
            }
        }
        figures.named += someNamed && !warning;
        if (someNamed && fit.eachProved) {
            ++figures.provedButNamed;
            qWarning("%s: %s: each coefficient proved, yet one is named", label, fit.name.c_str());
        }
        figures.stableInMpfr += fit.stable.fromMpfr;
        figures.verdictInMpfr += fit.verdictInMpfr;
        if (fit.stable.solved) {
            if (fit.terms <= ExactStableTerms) {
                if (fit.stableTruth < 15)
                    qWarning("%s: stable %.2f digits (claims %.2f): %s", label, fit.stableTruth, fit.stable.digits,
                             fit.name.c_str());
                figures.stableWorst = std::min(figures.stableWorst, fit.stableTruth);
                figures.stableClaimed = std::min(figures.stableClaimed, fit.stable.digits);
            }
            if (fit.stable.digits > fit.stableTruth + 0.5)
                qWarning("%s: stable claims %.2f digits, has %.2f: %s", label, fit.stable.digits, fit.stableTruth,
                         fit.name.c_str());
            figures.stableOverclaim = std::max(figures.stableOverclaim, fit.stable.digits - fit.stableTruth);
        }
    }
    MedianAndSd(differences, figures.median, figures.sd);
    MedianAndSd(estimatedDifferences, figures.estimatedMedian, figures.estimatedSd);
    qInfo("%s: %d fits (%d left out); %d warned, %d with 3 or more right digits (%.1f %%); unwarned with less than 1 "
          "digit: %d; within 2 digits %.1f %%; estimate - truth: median %.2f, sd %.2f; stable (degree <= 30) worst %.2f "
          "digits, claimed at least %.2f; stable_digits above the truth at most %.2f",
          label, figures.fits, figures.left, figures.warned, figures.falseAlarms,
          100.0 * figures.falseAlarms / std::max(figures.warned, 1), figures.unwarnedHopeless,
          100.0 * figures.close / std::max(figures.fits, 1), figures.median, figures.sd, figures.stableWorst,
          figures.stableClaimed, figures.stableOverclaim);
    qInfo("%s: the stable solve went to MPFR for %d of %d fits (--json), the verdict's for %d", label,
          figures.stableInMpfr, figures.fits, figures.verdictInMpfr);
    qInfo("%s: unwarned fits naming coefficients below 1 digit: %d (needlessly named %d, missed %d, named where each "
          "was proved %d); coefficient_digits above the truth at most %.2f",
          label, figures.named, figures.needlessNames, figures.missedNames, figures.provedButNamed,
          figures.coefficientOverclaim);
    if (figures.estimated > 0)
        qInfo("%s: above degree 30 (the probes' estimate) %d fits, %d warned, %d with 3 or more right digits; estimate "
              "- truth: median %.2f, sd %.2f",
              label, figures.estimated, figures.estimatedWarned, figures.estimatedFalseAlarms, figures.estimatedMedian,
              figures.estimatedSd);
    return figures;
}

bool LargeCorpora()
{
    return qEnvironmentVariableIntValue("APPROXIA_LARGE_CORPORA") != 0;
}

const char* const ExampleFiles[] = {"calibration.dat", "quadratic.dat", "decay.dat", "comma.txt", "points1001.dat"};
const char* const NistSets[] = {"norris", "pontius", "filip", "wampler1", "wampler2", "wampler3", "wampler4", "wampler5"};

// Totals over the held-out corpora, for the share of needless warnings.
Figures HeldOutTotal;

} // namespace

class TestAccuracyVerdict : public QObject {
    Q_OBJECT

private slots:
    void tuningCorpus();
    void heldOut_data();
    void heldOut();
    void fewNeedlessWarningsOverAll();
    void families_data();
    void families();
    void messageWhereTheFitEnds_data();
    void messageWhereTheFitEnds();
    void noVerdictAfterSingularSystem();
    void undeterminedCoefficients_data();
    void undeterminedCoefficients();
    void verdictAllocatesNothing();
    void provedWithoutTheStableSolve_data();
    void provedWithoutTheStableSolve();
};

// The corpus that set RoundingFactor: its figures only, never a check of the constant.
void TestAccuracyVerdict::tuningCorpus()
{
    if (!LargeCorpora())
        QSKIP("the tuning corpus runs with APPROXIA_LARGE_CORPORA=1");
    std::vector<Case> corpus;
    for (const char* set : NistSets) {
        const NistCertified nist = ReadNistCertified(set);
        for (int degree : {nist.degree - 1, nist.degree, nist.degree + 1})
            corpus.push_back(FromFile(nist.dataFile, set, degree, false));
    }
    for (const char* file : ExampleFiles) {
        const std::string path = std::string(APPROXIA_EXAMPLES "/") + file;
        for (int degree = 1; degree <= 4; ++degree)
            corpus.push_back(FromFile(path, file, degree, false));
        if (FirstPointWithoutPositiveY(corpus.back().y) < 0)  // the file's own Y
            corpus.push_back(FromFile(path, file, 1, true));
    }
    Random random(20261222);
    for (int number = 0; corpus.size() < 2500; ++number)
        corpus.push_back(Generated(random, number));
    Measure(corpus, "tuning");
}

// Held-out corpora: seeds that set nothing, of the tuning generator and of every family.
void TestAccuracyVerdict::heldOut_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("seed");
    QTest::addColumn<int>("count");
    const bool large = LargeCorpora();
    const struct {
        const char* name;
        Family family;
        int count, largeCount;
    } Corpora[] = {
        {"generated", Family::Generated, 150, 1000},   {"years", Family::Years, 50, 300},
        {"timestamps", Family::Timestamps, 40, 300},   {"tiny", Family::Tiny, 40, 300},
        {"offset", Family::Offset, 50, 300},           {"cluster", Family::Cluster, 80, 500},
        {"exact", Family::Exact, 60, 400},             {"nearly singular", Family::NearlySingular, 40, 300},
        {"exponential", Family::Exponential, 30, 200}, {"duplicated", Family::Duplicated, 40, 300},
        {"sizes", Family::Sizes, 60, 400},
    };
    const std::vector<int> seeds = large ? std::vector<int>{7, 8, 9, 10, 11} : std::vector<int>{7, 8};
    for (const auto& corpus : Corpora)
        for (int seed : seeds)
            QTest::addRow("%s seed %d", corpus.name, seed)
                << int(corpus.family) << seed << (large ? corpus.largeCount : corpus.count);
}

// Every fit without one right digit is warned about; the estimate is within 2 digits of
// the truth almost always; the stable solve is exact to 15 digits up to degree 30 and
// never claims more than it has.
void TestAccuracyVerdict::heldOut()
{
    QFETCH(int, family);
    QFETCH(int, seed);
    QFETCH(int, count);
    Random random(std::uint64_t(seed) * 1000003u + std::uint64_t(family));
    std::vector<Case> corpus;
    for (int i = 0; i < count; ++i)
        corpus.push_back(OfFamily(Family(family), random));
    const Figures figures = Measure(corpus, QTest::currentDataTag());
    HeldOutTotal.fits += figures.fits;
    HeldOutTotal.warned += figures.warned;
    HeldOutTotal.falseAlarms += figures.falseAlarms;
    HeldOutTotal.nearFallOff += figures.nearFallOff;
    HeldOutTotal.nearFallOffGood += figures.nearFallOffGood;
    QVERIFY(figures.fits >= count / 2);
    QCOMPARE(figures.unwarnedHopeless, 0);
    QCOMPARE(figures.roadsDiffer, 0);
    QVERIFY(figures.close >= 0.90 * figures.fits);
    QVERIFY(figures.stableWorst >= 15);
    QVERIFY(figures.stableClaimed >= 15);
    QVERIFY(figures.stableOverclaim <= 0.5);
    QCOMPARE(figures.needlessNames, 0);
    QCOMPARE(figures.missedNames, 0);
    QCOMPARE(figures.provedButNamed, 0);
    QVERIFY(figures.coefficientOverclaim <= 0.5);
}

// Over all held-out corpora at most 3 % of the warnings are needless (3 or more digits),
// near the fall-off (truth 1 .. 5) too.
void TestAccuracyVerdict::fewNeedlessWarningsOverAll()
{
    if (HeldOutTotal.fits == 0)
        QSKIP("no held-out corpus ran");
    qInfo("held-out: %d fits, %d warned, %d needlessly (%.1f %%); near the fall-off %d warned, %d needlessly",
          HeldOutTotal.fits, HeldOutTotal.warned, HeldOutTotal.falseAlarms,
          100.0 * HeldOutTotal.falseAlarms / std::max(HeldOutTotal.warned, 1), HeldOutTotal.nearFallOff,
          HeldOutTotal.nearFallOffGood);
    QVERIFY(HeldOutTotal.falseAlarms <= 0.03 * HeldOutTotal.warned);
    QVERIFY(HeldOutTotal.nearFallOffGood <= 0.03 * HeldOutTotal.nearFallOff);
}

// Cases that fooled the estimate: most X in a tight cluster with one far away (warned:
// not one digit is right), exact and nearly exact data fitted above their degree (not
// warned: the weighty coefficients are right, the others are a 0 within the fit's error);
// and cases where the stable solve once fell short of a digit. The stable solve is exact
// to 15 digits on all.
void TestAccuracyVerdict::families_data()
{
    QTest::addColumn<std::vector<double>>("x");
    QTest::addColumn<std::vector<double>>("y");
    QTest::addColumn<int>("degree");
    QTest::addColumn<int>("warning");  // 1 warned, 0 not, -1 whatever the truth above 1
    {
        const std::vector<double> x = {1, 1.000001, 1.000002, 1.000003, 1.000004, 1.000005, 10000};
        std::vector<double> y;
        for (double v : x)
            y.push_back(3 - 2 * v + 0.5 * v * v + 1e-3 * std::sin(7 * v));
        QTest::newRow("cluster at 1 and 10000, degree 2") << x << y << 2 << 1;
        QTest::newRow("cluster at 1 and 10000, degree 3") << x << y << 3 << 1;
    }
    {
        std::vector<double> x, y;
        for (int i = 0; i < 24; ++i) {
            x.push_back(i / 8.0);
            y.push_back(1 - 2 * x.back() + 3 * x.back() * x.back() * x.back());
        }
        QTest::newRow("exact cubic on i/8, degree 6") << x << y << 6 << 0;
    }
    {
        std::vector<double> x, y;
        for (int i = 0; i < 10; ++i) {
            x.push_back(i);
            y.push_back(2 * i + 1 + (i % 3 == 0 ? 0.1 : i % 3 == 1 ? -0.1 : 0));
        }
        QTest::newRow("2x + 1 +- 0.1, degree 6") << x << y << 6 << 0;
        QTest::newRow("2x + 1 +- 0.1, degree 8") << x << y << 8 << 0;
    }
    // Where the stable solve once fell short of 15 digits (13.5 and none).
    auto smooth = [](const std::vector<double>& x) {
        std::vector<double> y;
        for (double v : x)
            y.push_back(std::cos(v / 7) + 1e-3 * std::sin(91 * v));
        return y;
    };
    {
        std::vector<double> x;
        for (int year = 2000; year <= 2024; ++year)
            x.push_back(year);
        QTest::newRow("calendar years, degree 10") << x << smooth(x) << 10 << -1;
    }
    {
        std::vector<double> x;
        for (int i = 0; i < 20; ++i)
            x.push_back(100 + 1e-3 * i);
        for (double far : {1000, 2000, 3000})
            x.push_back(far);
        QTest::newRow("clustered X, degree 8") << x << smooth(x) << 8 << -1;
    }
    {
        std::vector<double> x, y;
        for (int i = 0; i < 8; ++i) {
            x.push_back(1 + i * 0.37);
            x.push_back((1 + i * 0.37) * (1 + 1e-10));
        }
        for (double v : x)
            y.push_back(std::exp(v / 3) + 1e-6 * std::sin(13 * v));
        QTest::newRow("nearly singular, degree 4") << x << y << 4 << -1;
    }
}

void TestAccuracyVerdict::families()
{
    QFETCH(std::vector<double>, x);
    QFETCH(std::vector<double>, y);
    QFETCH(int, degree);
    QFETCH(int, warning);
    Case fit;
    fit.name = QTest::currentDataTag();
    fit.x = x;
    fit.y = y;
    fit.terms = degree + 1;
    QVERIFY(RunSolver(fit));
    TrueDigits(fit);
    qInfo("estimate %.2f, truth %.2f; stable %.2f digits (claims %.2f)", fit.estimate, fit.truth, fit.stableTruth,
          fit.stable.digits);
    if (warning >= 0) {
        QCOMPARE(fit.estimate < ReliableDigits, warning == 1);
        QCOMPARE(fit.truth < ReliableDigits, warning == 1);
    }
    QVERIFY(fit.truth >= 1 || fit.estimate < ReliableDigits);
    QVERIFY(fit.stableTruth >= 15);
    QVERIFY(fit.stable.digits >= 15);
}

// The message comes where the fit command ends, on Filip only.
void TestAccuracyVerdict::messageWhereTheFitEnds_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("degree");  // 0: the exponential model
    QTest::addColumn<bool>("warning");
    for (const char* set : NistSets) {
        const NistCertified nist = ReadNistCertified(set);
        QTest::newRow(set) << QString::fromStdString(nist.dataFile) << nist.degree << (std::string(set) == "filip");
    }
    for (const char* file : ExampleFiles) {
        const QString path = QString(APPROXIA_EXAMPLES "/") + file;
        for (int degree = 1; degree <= 3; ++degree)
            QTest::addRow("%s degree %d", file, degree) << path << degree << false;
    }
    QTest::newRow("decay.dat exp") << QString(APPROXIA_EXAMPLES "/decay.dat") << 0 << false;
}

void TestAccuracyVerdict::messageWhereTheFitEnds()
{
    QFETCH(QString, path);
    QFETCH(int, degree);
    QFETCH(bool, warning);
    ScriptedUi ui;
    ClearFloatingPointFlags();
    const LoadedData loaded = LoadDataFile(path.toStdString());
    QVERIFY(loaded.outcome == LoadOutcome::Loaded);
    const Fit fit = degree == 0 ? FitExponential(loaded.points) : FitPolynomial(loaded.points, degree);
    const std::vector<std::string> report = FitReportLines(loaded.points, fit, path.toStdString());
    QVERIFY(ui.messages.empty());  // the report comes first
    StableOnDemand stable = StableSolveOf(fit);
    const AccuracyVerdict verdict = WarnIfUnreliable(fit, stable);
    QVERIFY(verdict.estimated);
    QVERIFY(verdict.measured);  // the exponential model's Y as well
    qInfo("%.2f digits", verdict.digits);
    QCOMPARE(int(ui.messages.size()), warning ? 1 : 0);
    if (warning) {
        QCOMPARE(ui.messages[0].caption, std::string("Error"));
        QCOMPARE(QString::fromStdString(ui.messages[0].text),
                 QString::fromUtf8("Коэффициенты ненадёжны: система нормальных уравнений плохо обусловлена (верных "
                                   "значащих цифр: около %1).")
                     .arg(int(std::floor(verdict.digits))));
    }
    CheckFloatingPoint();  // the verdict leaves no error behind
}

void TestAccuracyVerdict::noVerdictAfterSingularSystem()
{
    ScriptedUi ui;
    DataPoints points;
    for (int i = 0; i < 3; ++i) {
        points.x.push_back(4);
        points.y.push_back(i + 1);
    }
    const Fit fit = FitPolynomial(points, 1);
    QCOMPARE(int(ui.messages.size()), 1);  // the solver's own
    StableOnDemand stable = StableSolveOf(fit);
    QVERIFY(!WarnIfUnreliable(fit, stable).estimated);
    QCOMPARE(int(ui.messages.size()), 1);
}

Q_DECLARE_METATYPE(FaultPoints)

void TestAccuracyVerdict::undeterminedCoefficients_data()
{
    QTest::addColumn<FaultPoints>("points");
    QTest::addColumn<QList<int>>("named");
    QTest::addColumn<QString>("message");  // after a quiet verdict
    QTest::newRow("e^-x series without x^8 and x^9")
        << ExponentialSeriesWithout({8, 9}) << QList<int>{8, 9}
        << QString::fromUtf8("Коэффициенты A8, A9 не определены: их вклад меньше погрешности подгонки.");
    QTest::newRow("e^-x series without x^8")
        << ExponentialSeriesWithout({8}) << QList<int>{8}
        << QString::fromUtf8("Коэффициент A8 не определён: его вклад меньше погрешности подгонки.");
    QTest::newRow("the whole e^-x series") << ExponentialSeriesWithout({}) << QList<int>{} << QString();
    // A1 lies within the fit's error (the verdict counts it as 0), yet it is right to 4
    // digits: nothing to name.
    FaultPoints cosine;
    for (int i = 0; i <= 20; ++i) {
        cosine.x.push_back(i / 2.0);
        cosine.y.push_back(std::cos(cosine.x.back() / 2.8));
    }
    QTest::newRow("cos(x / 2.8) on 0 .. 10") << cosine << QList<int>{} << QString();
}

// At degree 10 the verdict finds about 4 right digits, which the weighty coefficients have;
// the coefficients of the powers that the data lack come out as 1E-9 or so where the exact
// answer is 0 to rounding (a wrong sign as often as not). The message names them, as the
// truth does, whichever way the verdict went.
void TestAccuracyVerdict::undeterminedCoefficients()
{
    QFETCH(FaultPoints, points);
    QFETCH(QList<int>, named);
    QFETCH(QString, message);
    const int n = int(points.x.size());
    DataPoints data;
    data.x = points.x;
    data.y = points.y;
    for (bool exact : {false, true}) {
        ScriptedUi ui;
        ClearFloatingPointFlags();
        const Fit solved = FitPolynomial(data, 10);
        std::vector<double> digits;
        StableOnDemand stable = StableSolveOf(solved);
        const AccuracyVerdict verdict = WarnIfUnreliable(solved, stable, exact, &digits);
        QVERIFY(verdict.digits >= ReliableDigits && verdict.digits < 6);
        QCOMPARE(int(ui.messages.size()), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) {
            QCOMPARE(QString::fromStdString(ui.messages[0].text), message);
            QCOMPARE(ui.messages[0].caption, std::string("Error"));
        }

        Case fit;
        fit.x = points.x;
        fit.y = points.y;
        fit.terms = 11;
        fit.coeffs = solved.coefficients;
        fit.zeroBelow = verdict.zeroBelow;
        fit.stable = SolveStable(fit.x.data(), fit.y.data(), n, 11);
        TrueDigits(fit);
        QCOMPARE(int(digits.size()), 11);
        for (int k = 0; k <= 10; ++k) {
            QCOMPARE(digits[k] < 1, named.contains(k));
            QCOMPARE(fit.coefficientTruth[k] < 1, named.contains(k));
            QVERIFY(std::fabs(digits[k] - std::min(fit.coefficientTruth[k], 15.9)) <= 0.2);
        }
        if (QTest::currentDataTag() == QString("cos(x / 2.8) on 0 .. 10") && exact) {
            long double scale1 = 0, largest = 0;
            for (double x : points.x)
                scale1 += static_cast<long double>(x) * x;
            for (int k = 0; k <= 10; ++k) {
                long double scale = 0;
                for (double x : points.x)
                    scale += std::pow(static_cast<long double>(x), 2 * k);
                largest = std::max(largest, std::fabs(fit.stable.coefficients[k]) * std::sqrt(scale));
            }
            QVERIFY(std::fabs(fit.stable.coefficients[1]) * std::sqrt(scale1) <= verdict.zeroBelow * largest);
            QVERIFY(digits[1] >= 3);
        }
    }
}

// The fit stays free of allocations; so does the probes' estimate above degree 30, X far
// from 0 (the Chebyshev bound) too. (Up to degree 30 the verdict runs the stable solve.)
void TestAccuracyVerdict::verdictAllocatesNothing()
{
    ScriptedUi ui;
    WorkerPool::Instance().StartWorkers();  // however busy the machine
    std::vector<double> x(1001), y(1001);
    for (int terms : {4, 11, 40, 300}) {
        for (int i = 0; i < 1001; ++i) {
            x[i] = (terms == 4 || terms == 40 ? 1000 : 0) + i / 1000.0;
            y[i] = std::cos(5.0 * i / 1000) + 0.01 * std::sin(37.0 * i);
        }
        ClearFloatingPointFlags();
        Fit fit = SolverFit(x, y, terms);
        StableOnDemand stable(x, y, terms);
        CountAllocations = true;
        FitLeastSquares(x.data(), y.data(), 1001, terms, fit);  // into the storage it has
        CountAllocations = terms > ExactStableTerms;
        const AccuracyVerdict verdict = EstimateAccuracy(fit, stable);
        CountAllocations = false;
        QVERIFY(verdict.estimated);
        QCOMPARE(verdict.measured, terms <= ExactStableTerms);
        QCOMPARE(Allocations.load(), 0L);
    }
}

void TestAccuracyVerdict::provedWithoutTheStableSolve_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("degree");
    QTest::addColumn<bool>("proved");
    QTest::newRow("1001 points over -1 .. 1, degree 10") << -1.0 << 1.0 << 1001 << 10 << true;
    QTest::newRow("21 points over 0 .. 20, degree 5") << 0.0 << 20.0 << 21 << 5 << true;
    QTest::newRow("200 points over 0 .. 10, degree 2") << 0.0 << 10.0 << 200 << 2 << true;
    QTest::newRow("calendar years, degree 3") << 1900.0 << 2025.0 << 126 << 3 << false;
    QTest::newRow("1001 points over 1000 .. 1001, degree 3") << 1000.0 << 1001.0 << 1001 << 3 << false;
}

// Well-conditioned fits are proved from the fit's own normal equations, without the stable
// solve (so without an allocation) and without a warning, as the stable solve finds too;
// where the bound falls short the stable solve measures, the same as when asked to.
void TestAccuracyVerdict::provedWithoutTheStableSolve()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(int, n);
    QFETCH(int, degree);
    QFETCH(bool, proved);
    ScriptedUi ui;
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = low + (high - low) * i / (n - 1);
        const double t = 2.0 * i / (n - 1) - 1;
        y[i] = std::cos(5 * t) + 2 + 0.01 * std::sin(37.0 * i);
    }
    ClearFloatingPointFlags();
    const Fit fit = SolverFit(x, y, degree + 1);
    StableOnDemand stable(x, y, degree + 1);
    Allocations = 0;
    CountAllocations = true;
    const AccuracyVerdict fast = EstimateAccuracy(fit, stable);
    CountAllocations = false;
    const long fastAllocations = Allocations.exchange(0);
    const AccuracyVerdict exact = EstimateAccuracy(fit, stable, true);
    QVERIFY(fast.estimated && fast.measured && exact.measured);
    QCOMPARE(fastAllocations == 0, proved);
    if (proved) {
        QVERIFY(fast.digits >= ReliableDigits + 2);
        QVERIFY(exact.digits >= ReliableDigits);
    } else {
        QCOMPARE(fast.digits, exact.digits);
        QCOMPARE(fast.zeroBelow, exact.zeroBelow);
    }
}

QTEST_APPLESS_MAIN(TestAccuracyVerdict)
#include "tst_accuracyverdict.moc"
