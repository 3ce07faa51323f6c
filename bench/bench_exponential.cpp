// The exponential fitted on Y on 1001 points: a heating curve, 21.4 + 63 (1 - exp(-t/310))
// over t = 0 .. 1000 with a little deterministic noise (examples/points1001.dat has the
// same curve), fitted as Y = A*exp(B*x) and as Y = A*exp(B*x) + C, with the search in reals
// (argument 0, as the program runs it) or in extended (argument 1, the plain form); then
// the comparison of the three models. Every fit starts from the ln Y fit of its own
// stable solve.
//   build/bench/approxia_bench --benchmark_filter=ExponentialOnY
#include "regression/ExponentialOnY.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

struct HeatingCurve {
    std::vector<double> x, y;
    HeatingCurve()
    {
        for (int i = 0; i <= 1000; ++i) {
            x.push_back(i);
            y.push_back(21.4 + 63.0 * (1 - std::exp(-i / 310.0)) + 0.25 * std::sin(37.0 * i));
        }
    }
};

void FitOnY(benchmark::State& state, ExponentialOnYModel model)
{
    const HeatingCurve curve;
    const ExponentialSearch search = state.range(0) == 0 ? ExponentialSearch::Real : ExponentialSearch::Extended;
    int iterations = 0;
    for (auto _ : state) {
        const ExponentialFitOnY fit = FitExponentialOnY(curve.x.data(), curve.y.data(), 1001, model, 0.95, search);
        if (!fit.converged)
            state.SkipWithError(fit.message.c_str());
        iterations = fit.iterations;
        benchmark::DoNotOptimize(fit.b);
    }
    state.counters["steps"] = iterations;
}

void ExponentialOnYScaled(benchmark::State& state)
{
    FitOnY(state, ExponentialOnYModel::Scaled);
}
BENCHMARK(ExponentialOnYScaled)->ArgName("extended")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void ExponentialOnYOffset(benchmark::State& state)
{
    FitOnY(state, ExponentialOnYModel::Offset);
}
BENCHMARK(ExponentialOnYOffset)->ArgName("extended")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Both fits and the ln Y fit with its AICc.
void ExponentialOnYCompared(benchmark::State& state)
{
    const HeatingCurve curve;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CompareExponentials(curve.x.data(), curve.y.data(), 1001).supported);
    }
}
BENCHMARK(ExponentialOnYCompared)->Unit(benchmark::kMicrosecond);

} // namespace
