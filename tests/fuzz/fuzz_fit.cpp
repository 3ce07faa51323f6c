// Load, fit and ranges on fuzzed points: the solver against the plain solver bit for bit
// (or the same floating-point error), then the report, the automatic
// ranges, the exponential model and the accuracy verdict, none of which may fail other
// than by a command error; then the stable solve of the points and the statistics on it.
#include "FuzzedValues.h"
#include "base/CommandErrors.h"
#include "base/UserInterface.h"
#include "graph/AutoScale.h"
#include "regression/FitCommand.h"
#include "regression/FitStatistics.h"
#include "regression/LeastSquares.h"
#include "regression/PlainLeastSquares.h"
#include "regression/StableFit.h"
#include "regression/WorkerPool.h"

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct SilentUi : StderrUserInterface {
    void ShowMessage(const std::string&, const std::string&) override {}
};

constexpr int MaxFuzzedDegree = 8;  // keeps each run fast

bool SameBits(long double a, long double b)
{
    return std::memcmp(&a, &b, 10) == 0;
}

bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

[[noreturn]] void Differ(const char* what, int index)
{
    std::fprintf(stderr, "the fit differs from the plain solver's in %s[%d]\n", what, index);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SilentUi silent;
    SetDialogs(&silent);
    static const bool oneThread = (WorkerPool::Instance().SetThreadCount(1), true);
    (void)oneThread;
    if (size < 4)
        return 0;
    // Byte 0: the number of points; 1: the degree; 2: the model; 3: small values or raw doubles.
    const bool raw = data[3] & 1;
    const int n = std::min<int>(2 + data[0] % 60, int((size - 4) / (2 * FuzzedValues::Size(raw))));
    if (n < 2)
        return 0;
    const int degree = 1 + data[1] % std::min(MaxFuzzedDegree, n - 1);
    const bool exponential = data[2] & 1;
    std::vector<double> x(n), y(n);
    FuzzedValues values(data + 4, raw, FuzzedValues::NotFinite::Zero);
    for (int i = 0; i < n; ++i) {
        x[i] = values.Next();
        y[i] = values.Next();
    }

    DataPoints points;
    points.x = x;
    points.y = y;

    LeastSquaresSolution want;
    std::string wantError;
    ClearFloatingPointFlags();
    try {
        want = FitPlainly(x.data(), y.data(), n, degree + 1);
    } catch (const FloatingPointError& error) {
        wantError = error.what();
    }
    LeastSquaresSolution got;
    std::string error;
    ClearFloatingPointFlags();
    try {
        if (FitLeastSquares(x.data(), y.data(), n, degree + 1, got) != want.outcome && wantError.empty()) {
            std::fprintf(stderr, "the fit and the plain solver differ on whether the system is singular\n");
            std::abort();
        }
    } catch (const FloatingPointError& raised) {
        error = raised.what();
    }
    if (error != wantError) {
        std::fprintf(stderr, "the fit ended with \"%s\", the plain solver with \"%s\"\n", error.c_str(), wantError.c_str());
        std::abort();
    }
    if (error.empty()) {
        for (int k = 0; k <= degree; ++k)
            if (!SameBits(got.coefficients[k], want.coefficients[k]))
                Differ("Coeffs", k);
        for (int i = 0; i < n; ++i) {
            if (!SameBits(got.fitted[i], want.fitted[i]))
                Differ("FitY", i);
            if (!SameBits(got.residuals[i], want.residuals[i]))
                Differ("Residual", i);
        }
        if (!SameBits(got.residualSumSq, want.residualSumSq))
            Differ("ResidualSumSq", 0);
    }

    // The commands as the window runs them: the report, then the ranges.
    try {
        ClearFloatingPointFlags();
        const Fit fit = exponential && FirstPointWithoutPositiveY(points.y) < 0 ? FitExponential(points)
                                                                                : FitPolynomial(points, degree);
        FitReportLines(points, fit, "fuzz.dat");
        AutoScale(points.x, points.y);
        CheckFloatingPoint();
        StableOnDemand stable = StableSolveOf(fit);
        const AccuracyVerdict verdict = WarnIfUnreliable(fit, stable);
        if (verdict.estimated && !(verdict.digits >= 0 && verdict.digits <= 17)) {
            std::fprintf(stderr, "the verdict gives %g digits\n", verdict.digits);
            std::abort();
        }
    } catch (const CommandError&) {
    }

    // The stable solve of the same points: its shape, its digits, the flags as they were.
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(FE_INEXACT);
    const StableSolution stable = SolveStable(x.data(), y.data(), n, degree + 1);
    if (std::fetestexcept(FE_ALL_EXCEPT) != FE_INEXACT) {
        std::fprintf(stderr, "the stable solve changed the floating-point flags\n");
        std::abort();
    }
    if (stable.solved
        && (stable.coefficients.size() != std::size_t(degree + 1) || stable.standardErrors.size() != std::size_t(degree + 1)
            || !(stable.digits >= 0 && stable.digits <= 17))) {
        std::fprintf(stderr, "the stable solve gives %zu coefficients, %zu errors, %g digits\n", stable.coefficients.size(),
                     stable.standardErrors.size(), stable.digits);
        std::abort();
    }

    // The statistics on it: the flags as they were, every interval in order where defined.
    const FitStatistics statistics = ComputeFitStatistics(stable, x.data(), n, degree + 1, false,
                                                          0.5 + 0.49 * (data[2] >> 1) / 127.0);
    auto ordered = [](const ConfidenceInterval& interval) {
        return std::isnan(interval.lower) || std::isnan(interval.upper) || interval.lower <= interval.upper;
    };
    const std::vector<long double> at{x[0], 0.5L * x[0] + 0.5L * x[n - 1], 2.0L * x[n - 1] - x[0]};
    bool inOrder = statistics.coefficients.size() == std::size_t(degree + 1);
    for (const CoefficientStatistics& c : statistics.coefficients)
        inOrder = inOrder && ordered(c.interval);
    for (long double point : at) {
        const Prediction prediction = PredictAt(statistics, point);
        inOrder = inOrder && ordered(prediction.confidence) && ordered(prediction.prediction);
    }
    const std::vector<BandValues> bands = BandsAt(statistics, at);
    if (!inOrder || (statistics.gap == StatisticsGap::None) != (bands.size() == at.size())) {
        std::fprintf(stderr, "the statistics give an interval out of order or bands at the wrong points\n");
        std::abort();
    }
    if (std::fetestexcept(FE_ALL_EXCEPT) != FE_INEXACT) {
        std::fprintf(stderr, "the statistics changed the floating-point flags\n");
        std::abort();
    }
    ClearFloatingPointFlags();
    return 0;
}
