// The exponential fitted on Y on fuzzed points: each fit either converges, with every
// number finite and each interval around its value, or is refused with a message and no
// number; nothing else escapes, and the floating-point flags stay as they were.
#include "FuzzedValues.h"
#include "regression/ExponentialOnY.h"

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what, const ExponentialFitOnY& fit)
{
    std::fprintf(stderr, "%s: %s (%s)\n", ModelKey(fit.model), what, fit.message.c_str());
    std::abort();
}

void Check(const ExponentialFitOnY& fit, int n)
{
    if (fit.points != n)
        Fail("wrong point count", fit);
    if (!fit.converged) {
        if (fit.message.empty() || fit.refusal == ExponentialOnYRefusal::None)
            Fail("refused without a reason", fit);
        if (!std::isnan(fit.b) || !fit.standardErrors.empty() || !fit.confidenceIntervals.empty())
            Fail("refused with numbers", fit);
        return;
    }
    const std::vector<long double> values = fit.parameterValues();
    if (values.size() != std::size_t(fit.parameters) || fit.standardErrors.size() != values.size()
        || fit.confidenceIntervals.size() != values.size())
        Fail("wrong parameter count", fit);
    for (std::size_t k = 0; k < values.size(); ++k) {
        const ConfidenceInterval interval = fit.confidenceIntervals[k];
        if (!std::isfinite(values[k]) || !std::isfinite(fit.standardErrors[k]) || !(fit.standardErrors[k] >= 0)
            || !(interval.lower <= double(values[k]) && double(values[k]) <= interval.upper))
            Fail("a number not finite or outside its interval", fit);
    }
    if (!(fit.residualSumSq >= 0) || !std::isfinite(fit.residualSumSq) || !(fit.residualSd >= 0))
        Fail("no residual sum of squares", fit);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // Byte 0: the number of points; 1: small values or raw doubles.
    const bool raw = data[1] & 1;
    const int n = std::min<int>(data[0] % 64, int((size - 2) / (2 * FuzzedValues::Size(raw))));
    std::vector<double> x(n), y(n);
    FuzzedValues values(data + 2, raw, FuzzedValues::NotFinite::Kept);
    for (int i = 0; i < n; ++i) {
        x[i] = values.Next();
        y[i] = values.Next();
    }
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(FE_INEXACT);
    const ExponentialFitOnY scaled = FitExponentialOnY(x.data(), y.data(), n, ExponentialOnYModel::Scaled);
    const ExponentialFitOnY offset = FitExponentialOnY(x.data(), y.data(), n, ExponentialOnYModel::Offset);
    const ExponentialComparison comparison = CompareExponentials(x.data(), y.data(), n, 0.99);
    if (std::fetestexcept(FE_ALL_EXCEPT) != FE_INEXACT) {
        std::fprintf(stderr, "the fit changed the floating-point flags: %#x\n", unsigned(std::fetestexcept(FE_ALL_EXCEPT)));
        std::abort();
    }
    Check(scaled, n);
    Check(offset, n);
    Check(comparison.scaled, n);
    Check(comparison.offset, n);
    if (comparison.verdict.empty()) {
        std::fprintf(stderr, "no verdict\n");
        std::abort();
    }
    return 0;
}
