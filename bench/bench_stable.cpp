// The stable solve (approxia-fit's stable_coefficients, and the verdict's measure up to
// degree 30) on 1001 points: x evenly over -1 .. 1 as in bench_fit.cpp, calendar years
// 1900 .. 2025, and 1000 points within 10^-3 of 1 with one at 10^4, where the basis is
// nearly dependent over the points and MPFR takes over.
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

void StableOnCluster(benchmark::State& state)
{
    std::vector<double> x, y;
    for (int i = 0; i < 1000; ++i)
        x.push_back(1 + 1e-3 * i / 999);
    x.push_back(1e4);
    for (double v : x)
        y.push_back(std::cos(v) + 1e-3 * std::sin(91 * v));
    const int m = int(state.range(0)) + 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(SolveStable(x.data(), y.data(), 1001, m));
}
BENCHMARK(StableOnCluster)->Arg(4)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

} // namespace
