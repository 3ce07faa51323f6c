// The solver and the report: FitLeastSquares at 1001 points spread over -1 .. 1 (degree
// 10 and degree 999), and the fit reports of 1001 points. numpy's time for the same fit
// comes from bench/numpy_polyfit.py, run in the same session:
//   build/bench/approxia_bench --benchmark_filter='Fit|Report'
//   env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE /usr/bin/python3 bench/numpy_polyfit.py
#include "base/CommandErrors.h"
#include "base/UserInterface.h"
#include "regression/AccuracyVerdict.h"
#include "regression/FitCommand.h"
#include "regression/LeastSquares.h"
#include "regression/StableFit.h"
#include "regression/WorkerPool.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

struct SilentUi : StderrUserInterface {
    void ShowMessage(const std::string&, const std::string&) override {}
};

// The points of the benchmark at hand.
DataPoints Points;

// The data set of bench/numpy_polyfit.py: x evenly over -1 .. 1, a smooth curve with a
// little deterministic noise.
void Load1001Points()
{
    Points = DataPoints{};
    for (int i = 0; i < 1001; ++i) {
        const double x = -1 + 2.0 * i / 1000;
        Points.x.push_back(x);
        Points.y.push_back(std::cos(5 * x) + 2 + 0.01 * std::sin(37.0 * i));
    }
}

// The solver's fit of m terms to the points, as the verdict judges it.
Fit SolverFit(int m)
{
    Fit fit;
    fit.degree = m - 1;
    fit.x = Points.x;
    fit.modelY = Points.y;
    ClearFloatingPointFlags();
    FitLeastSquares(fit.x.data(), fit.modelY.data(), fit.PointCount(), m, fit);
    return fit;
}

void RunFits(benchmark::State& state, int degree)
{
    SilentUi silent;
    UserInterface* previous = SetDialogs(&silent);
    Load1001Points();
    LeastSquaresSolution solution;
    for (auto _ : state) {
        ClearFloatingPointFlags();
        FitLeastSquares(Points.x.data(), Points.y.data(), 1001, degree + 1, solution);
        benchmark::DoNotOptimize(solution.coefficients.data());
    }
    SetDialogs(previous);
}

void FitAtDegree(benchmark::State& state)
{
    RunFits(state, int(state.range(0)));
}
BENCHMARK(FitAtDegree)->Arg(10)->Arg(30)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(FitAtDegree)->Arg(999)->Unit(benchmark::kMillisecond)->UseRealTime();

// The accuracy verdict after a fit (the probes ride along in FitAtDegree itself; compare
// with FitAtDegree of a build without them for their share).
void VerdictAtDegree(benchmark::State& state)
{
    SilentUi silent;
    UserInterface* previous = SetDialogs(&silent);
    Load1001Points();
    const Fit fit = SolverFit(int(state.range(0)) + 1);
    for (auto _ : state) {
        StableOnDemand stable = StableSolveOf(fit);  // as after every new fit
        benchmark::DoNotOptimize(EstimateAccuracy(fit, stable));
    }
    SetDialogs(previous);
}
BENCHMARK(VerdictAtDegree)->Arg(10)->Arg(100)->Arg(999)->Unit(benchmark::kNanosecond);

// The fit of the points loaded (argument 0) or its verdict (argument 1), m terms.
void FitOrVerdict(benchmark::State& state, int m)
{
    SilentUi silent;
    UserInterface* previous = SetDialogs(&silent);
    Fit fit = SolverFit(m);
    for (auto _ : state) {
        if (state.range(0) == 0) {
            FitLeastSquares(fit.x.data(), fit.modelY.data(), fit.PointCount(), m, fit);
            benchmark::DoNotOptimize(fit.coefficients.data());
        } else {
            StableOnDemand stable = StableSolveOf(fit);  // as after every new fit
            benchmark::DoNotOptimize(EstimateAccuracy(fit, stable));
        }
    }
    SetDialogs(previous);
}

// The verdict where the probes' own elimination is lost in rounding and the Chebyshev
// bound decides: degree 3 on 1001 points over 1000 .. 1001, against the fit itself.
void VerdictFarFromZero(benchmark::State& state)
{
    Points = DataPoints{};
    for (int i = 0; i < 1001; ++i) {
        Points.x.push_back(1000 + i / 1000.0);
        Points.y.push_back(std::cos(5.0 * i / 1000) + 0.01 * std::sin(37.0 * i));
    }
    FitOrVerdict(state, 4);
}
BENCHMARK(VerdictFarFromZero)->ArgName("verdict")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The verdict on a small fit: 21 points over 0 .. 20 at degree 5, against the fit itself
// (up to degree 30 the verdict is proved from the fit's normal equations where it can, as
// here, and a stable solve of the same points where it cannot).
void VerdictSmallFit(benchmark::State& state)
{
    Points = DataPoints{};
    for (int i = 0; i < 21; ++i) {
        Points.x.push_back(i);
        Points.y.push_back(1 + i * (1 + i * (1 + i * (1 + i * (1 + i)))) + 0.01 * std::sin(37.0 * i));
    }
    FitOrVerdict(state, 6);
}
BENCHMARK(VerdictSmallFit)->ArgName("verdict")->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

// Degree 999 on a given number of threads, to see how the work divides.
void FitDegree999OnThreads(benchmark::State& state)
{
    WorkerPool::Instance().SetThreadCount(int(state.range(0)));
    RunFits(state, 999);
    WorkerPool::Instance().SetThreadCount(0);
}
BENCHMARK(FitDegree999OnThreads)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// A mid-size fit (degree, threads), to see what threads buy there.
void FitOnThreads(benchmark::State& state)
{
    WorkerPool::Instance().SetThreadCount(int(state.range(1)));
    RunFits(state, int(state.range(0)));
    WorkerPool::Instance().SetThreadCount(0);
}
BENCHMARK(FitOnThreads)->ArgNames({"degree", "threads"})->ArgsProduct({{30, 100, 200}, {1, 2, 4, 8, 15}})
    ->Unit(benchmark::kMicrosecond)->UseRealTime();

// The fit command's work for 1001 points at degree 1, nearly all of it the report text.
void PolynomialReport(benchmark::State& state)
{
    Load1001Points();
    for (auto _ : state) {
        ClearFloatingPointFlags();
        auto lines = FitReportLines(Points, FitPolynomial(Points, 1), "/bench/1001.dat");
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(PolynomialReport)->Unit(benchmark::kMicrosecond);

void ExponentialReport(benchmark::State& state)
{
    Load1001Points();
    for (auto _ : state) {
        ClearFloatingPointFlags();
        auto lines = FitReportLines(Points, FitExponential(Points), "/bench/1001.dat");
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(ExponentialReport)->Unit(benchmark::kMicrosecond);

} // namespace
