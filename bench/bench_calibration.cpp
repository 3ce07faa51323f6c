// X from a measured Y (regression/Calibration.h) on 1001 points, x evenly over -1 .. 1 as
// in bench_stable.cpp and bench_statistics.cpp. Target: one inverse prediction at degree
// 10 (the statistics it stands on, X̂, the inversion interval over the whole line and the
// Wald form) within 0.5 ms beyond the stable solve itself (InverseAfterSolve/10 against
// StableAtDegree/10). Y0 = 2.5 crosses cos(5x) + 2 twice. Higher degrees show the growth.
//   build/bench/approxia_bench --benchmark_filter='InverseAfterSolve|StableAtDegree/10'
#include "regression/Calibration.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void InverseAfterSolve(benchmark::State& state)
{
    const int degree = int(state.range(0));
    std::vector<double> x, y;
    for (int i = 0; i < 1001; ++i) {
        x.push_back(-1 + 2.0 * i / 1000);
        y.push_back(std::cos(5 * x.back()) + 2 + 0.01 * std::sin(37.0 * i));
    }
    const StableSolution stable = SolveStable(x.data(), y.data(), 1001, degree + 1);
    std::size_t pieces = 0;
    for (auto _ : state) {
        const FitStatistics statistics = ComputeFitStatistics(stable, x.data(), 1001, degree + 1, false);
        const InversePrediction inverse = PredictX(statistics, 2.5L, 1);
        pieces = inverse.intervals.size();
        benchmark::DoNotOptimize(inverse);
    }
    state.counters["pieces"] = double(pieces);
}
BENCHMARK(InverseAfterSolve)->Arg(1)->Arg(3)->Arg(10)->Arg(30)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace
