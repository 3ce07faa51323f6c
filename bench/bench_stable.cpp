// The stable solve (approxia-fit's stable_coefficients, and the verdict's measure up to
// degree 30) on 1001 points: x evenly over -1 .. 1 as in bench_fit.cpp, calendar years
// 1900 .. 2025, and 1000 points within 10^-3 of 1 with one at 10^4, where the basis is
// nearly dependent over the points and MPFR takes over (the counter `mpfr`: the share of
// solves that went on to MPFR; tst_accuracyverdict prints how often its corpora do).
// And small fits, where fixed costs count.
//   build/bench/approxia_bench --benchmark_filter='Stable'
#include "regression/StableFit.h"
#include "regression/WorkerPool.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Two sets of Y one unit of the last place apart in turn, so that no call repeats the one
// before it.
void SolveEach(benchmark::State& state, const std::vector<double>& x, std::vector<double> y, int m)
{
    std::vector<double> other = y;
    other[0] = std::nextafter(other[0], HUGE_VAL);
    bool flip = false;
    const int n = int(x.size());
    const long before = StableSolvesInMpfr();
    for (auto _ : state) {
        benchmark::DoNotOptimize(SolveStable(x.data(), (flip ? other : y).data(), n, m));
        flip = !flip;
    }
    // The share of the solves that MPFR finished (1 where the cost is MPFR's).
    state.counters["mpfr"] = double(StableSolvesInMpfr() - before) / double(state.iterations());
}

void SolveOn(benchmark::State& state, double low, double high)
{
    std::vector<double> x(1001), y(1001);
    for (int i = 0; i < 1001; ++i) {
        x[i] = low + (high - low) * i / 1000;
        y[i] = std::cos(5 * (-1 + 2.0 * i / 1000)) + 2 + 0.01 * std::sin(37.0 * i);
    }
    SolveEach(state, x, y, int(state.range(0)) + 1);
}

// A small fit as approxia-fit --json sees many of: N points over 0 .. 10 (argument 0) at
// degree 2 or 5 (argument 1), where fixed costs (allocations, sorting, set-up) count.
void StableSmall(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = 10.0 * i / (n - 1);
        y[i] = 1.5 + 0.3 * x[i] - 0.02 * x[i] * x[i] + 0.05 * std::sin(37.0 * i);
    }
    SolveEach(state, x, y, int(state.range(1)) + 1);
}
BENCHMARK(StableSmall)->Args({200, 2})->Args({21, 5})->Unit(benchmark::kMicrosecond);

// On one thread.
void StableAtDegree(benchmark::State& state)
{
    WorkerPool::Instance().SetThreadCount(1);
    SolveOn(state, -1, 1);
    WorkerPool::Instance().SetThreadCount(0);
}
BENCHMARK(StableAtDegree)->Arg(10)->Arg(30)->Arg(100)->Unit(benchmark::kMicrosecond);

// Degree (argument 0) on 1001 points over -1 .. 1 on a number of threads (argument 1; 0:
// the pool's default).
void StableOnThreads(benchmark::State& state)
{
    WorkerPool::Instance().SetThreadCount(int(state.range(1)));
    SolveOn(state, -1, 1);
    WorkerPool::Instance().SetThreadCount(0);
}
BENCHMARK(StableOnThreads)->ArgNames({"degree", "threads"})->ArgsProduct({{30, 100, 300, 999}, {1, 4, 0}})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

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
    SolveEach(state, x, y, int(state.range(0)) + 1);
}
BENCHMARK(StableOnCluster)->Arg(4)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

} // namespace
