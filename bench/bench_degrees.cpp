// The table of degrees (regression/DegreeTable.h) on 1001 points, x evenly over -1 .. 1 as
// in bench_stable.cpp. Targets: the table up to degree 30 within 5 ms for its statistics
// (DegreeTableStatistics/30: the stable solve at degree 30 included; DegreeTableFromSolve/30
// is what it takes beyond that solve), and within 20 ms with the verdict's digits of every
// degree (DegreeTableWithDigits/30, the window's verdict; with exact:1 approxia-fit
// --json's, which always measures against a stable solve of each degree).
//   build/bench/approxia_bench --benchmark_filter='DegreeTable'
#include "regression/DegreeTable.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

struct Points {
    std::vector<double> x, y;
    Points()
    {
        for (int i = 0; i < 1001; ++i) {
            x.push_back(-1 + 2.0 * i / 1000);
            y.push_back(std::cos(5 * x.back()) + 2 + 0.01 * std::sin(37.0 * i));
        }
    }
};

void DegreeTableStatistics(benchmark::State& state)
{
    const Points points;
    const int highest = int(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(MakeDegreeTable(points.x.data(), points.y.data(), 1001, highest).recommendedDegree);
}
BENCHMARK(DegreeTableStatistics)->Arg(10)->Arg(30)->Unit(benchmark::kMicrosecond);

void DegreeTableFromSolve(benchmark::State& state)
{
    const Points points;
    const int highest = int(state.range(0));
    const StableSolution stable = SolveStable(points.x.data(), points.y.data(), 1001, highest + 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(MakeDegreeTable(stable, points.x.data(), points.y.data(), 1001).recommendedDegree);
}
BENCHMARK(DegreeTableFromSolve)->Arg(10)->Arg(30)->Unit(benchmark::kMicrosecond);

void DegreeTableWithDigits(benchmark::State& state)
{
    const Points points;
    const int highest = int(state.range(0));
    const bool exact = state.range(1) != 0;
    for (auto _ : state) {
        const DegreeTable table = MakeDegreeTable(points.x.data(), points.y.data(), 1001, highest,
                                                  exact ? TableDigits::ExactVerdict : TableDigits::Verdict);
        benchmark::DoNotOptimize(table.rows.back().digits);
    }
}
BENCHMARK(DegreeTableWithDigits)->ArgNames({"degree", "exact"})->ArgsProduct({{10, 30}, {0, 1}})->Unit(benchmark::kMillisecond);

} // namespace
