// The statistics of a fit (regression/FitStatistics.h) on 1001 points, x evenly over
// -1 .. 1 as in bench_stable.cpp. Targets: every statistic of a degree-10 fit (the
// coefficients' errors and intervals, s, R², adjusted R², F and its p-value, and a value
// at one X with both intervals) within 0.3 ms beyond the stable solve itself
// (StatisticsOfFit against StableAtDegree/10); both bands across the graph's 622 columns
// within 2 ms (BandsAcrossGraph/10). Higher degrees show how the bands grow (m² a column).
//   build/bench/approxia_bench --benchmark_filter='StatisticsOfFit|BandsAcrossGraph'
#include "graph/DrawGraph.h"
#include "regression/FitStatistics.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

struct Fit {
    std::vector<double> x, y;
    StableSolution stable;
};

Fit FitOfDegree(int degree)
{
    Fit fit;
    for (int i = 0; i < 1001; ++i) {
        fit.x.push_back(-1 + 2.0 * i / 1000);
        fit.y.push_back(std::cos(5 * fit.x.back()) + 2 + 0.01 * std::sin(37.0 * i));
    }
    fit.stable = SolveStable(fit.x.data(), fit.y.data(), 1001, degree + 1);
    return fit;
}

void StatisticsOfFit(benchmark::State& state)
{
    const int degree = int(state.range(0));
    const Fit fit = FitOfDegree(degree);
    for (auto _ : state) {
        const FitStatistics statistics = ComputeFitStatistics(fit.stable, fit.x.data(), 1001, degree + 1, false);
        benchmark::DoNotOptimize(statistics);
        benchmark::DoNotOptimize(PredictAt(statistics, 0.3L));
    }
}
BENCHMARK(StatisticsOfFit)->Arg(10)->Unit(benchmark::kMicrosecond);

void BandsAcrossGraph(benchmark::State& state)
{
    const int degree = int(state.range(0));
    const Fit fit = FitOfDegree(degree);
    const FitStatistics statistics = ComputeFitStatistics(fit.stable, fit.x.data(), 1001, degree + 1, false);
    std::vector<long double> x;
    for (int column = 0; column < GraphWidth; ++column)
        x.push_back(-1.1L + 2.2L * column / (GraphWidth - 1));
    for (auto _ : state)
        benchmark::DoNotOptimize(BandsAt(statistics, x));
}
BENCHMARK(BandsAcrossGraph)->Arg(10)->Arg(30)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);

} // namespace
