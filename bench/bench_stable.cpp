// The stable solve (approxia-fit's stable_coefficients, and the verdict's measure up to
// degree 30) on 1001 points: x evenly over -1 .. 1 as in bench_fit.cpp, and calendar years
// 1900 .. 2025, where writing back in powers of x cancels and MPFR takes over.
//   build/bench/approxia_bench --benchmark_filter='Stable'
#include "regression/StableFit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void SolveOn(benchmark::State& state, double low, double high)
{
    std::vector<double> x(1001), y(1001);
    for (int i = 0; i < 1001; ++i) {
        x[i] = low + (high - low) * i / 1000;
        y[i] = std::cos(5 * (-1 + 2.0 * i / 1000)) + 2 + 0.01 * std::sin(37.0 * i);
    }
    const int m = int(state.range(0)) + 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(SolveStable(x.data(), y.data(), 1001, m));
}

void StableAtDegree(benchmark::State& state)
{
    SolveOn(state, -1, 1);
}
BENCHMARK(StableAtDegree)->Arg(10)->Arg(30)->Unit(benchmark::kMicrosecond);

void StableOnYears(benchmark::State& state)
{
    SolveOn(state, 1900, 2025);
}
BENCHMARK(StableOnYears)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

} // namespace
