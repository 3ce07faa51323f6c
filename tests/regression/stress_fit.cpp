// Stress of the shared elimination and of the shared stable solve: random large fits on
// many threads crowded onto two processors, with threads that burn the same processors so
// that the system interrupts the workers in the middle of their blocks, each compared bit
// for bit with the same fit on one thread (coefficients, fitted values, residuals, their
// sum and the probes; the stable solve's every field).
//   stress_fit [SECONDS [SEED]]     (default 3 seconds, seed from the clock)
// Prints every trial that differs and ends with status 1 if any did.
#include "base/CommandErrors.h"
#include "regression/LeastSquares.h"
#include "regression/StableFit.h"
#include "regression/WorkerPool.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <sched.h>

namespace {

struct Result {
    FitOutcome outcome = FitOutcome::Fitted;
    bool failed = false;
    std::vector<double> coeffs, fitY, residual;
    long double sumSq = 0;
    AccuracyProbes probes;
};

// The points of the current round.
std::vector<double> X, Y;

Result FitNow(int m)
{
    Result r;
    LeastSquaresSolution solution;
    ClearFloatingPointFlags();
    try {
        r.outcome = FitLeastSquares(X.data(), Y.data(), int(X.size()), m, solution);
    } catch (const FloatingPointError&) {
        r.failed = true;
    }
    r.coeffs = solution.coefficients;
    r.fitY = solution.fitted;
    r.residual = solution.residuals;
    r.sumSq = solution.residualSumSq;
    r.probes = solution.probes;
    return r;
}

template <typename T>
bool SameBytes(const T& a, const T& b, std::size_t size = sizeof(T))
{
    return std::memcmp(&a, &b, size) == 0;
}

// Where two results differ, or nullptr.
const char* Difference(const Result& a, const Result& b)
{
    if (a.outcome != b.outcome || a.failed != b.failed)
        return "outcome";
    if (std::memcmp(a.coeffs.data(), b.coeffs.data(), a.coeffs.size() * sizeof(double)) != 0)
        return "coefficients";
    if (std::memcmp(a.fitY.data(), b.fitY.data(), a.fitY.size() * sizeof(double)) != 0)
        return "fitted values";
    if (std::memcmp(a.residual.data(), b.residual.data(), a.residual.size() * sizeof(double)) != 0)
        return "residuals";
    if (!SameBytes(a.sumSq, b.sumSq, 10))
        return "residual sum";
    if (a.probes.valid != b.probes.valid || a.probes.overflowed != b.probes.overflowed)
        return "probe state";
    for (int p = 0; p < 2; ++p)
        for (int k = 0; k < a.probes.terms; ++k)
            if (!SameBytes(a.probes.solution[p][k], b.probes.solution[p][k], 10))
                return "probes";
    return nullptr;
}

// Where two stable solutions differ (any two NaNs alike), or nullptr.
const char* StableDifference(const StableSolution& a, const StableSolution& b)
{
    auto same = [](auto u, auto v, std::size_t size) { return std::memcmp(&u, &v, size) == 0 || (std::isnan(u) && std::isnan(v)); };
    if (a.solved != b.solved || a.coefficients.size() != b.coefficients.size())
        return "stable solve";
    for (std::size_t k = 0; k < a.coefficients.size(); ++k)
        if (!same(a.coefficients[k], b.coefficients[k], 8) || !same(a.standardErrors[k], b.standardErrors[k], 8))
            return "stable coefficients or standard errors";
    if (!same(a.digits, b.digits, 8) || !same(a.rSquared, b.rSquared, 8) || !same(a.residualSd, b.residualSd, 8)
        || !same(a.residualSumSq, b.residualSumSq, 10))
        return "stable digits, R², residual";
    return nullptr;
}

StableSolution StableNow(int m)
{
    return SolveStable(X.data(), Y.data(), int(X.size()), m);
}

void LoadRandom(std::mt19937_64& random, int n)
{
    std::uniform_real_distribution<double> unit(-1, 1);
    const int family = int(random() % 4);
    X.resize(std::size_t(n));
    Y.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        double x = unit(random);
        if (family == 1)
            x = -1 + 2.0 * i / (n - 1);
        else if (family == 2)
            x = std::round(5 * x);  // ties among the pivots
        else if (family == 3)
            x = 3 + 0.5 * x;
        X[std::size_t(i)] = x;
        Y[std::size_t(i)] = std::cos(4 * x) + 0.1 * unit(random);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3;
    const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10)
                                        : std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    std::printf("stress_fit: %.0f s, seed %llu\n", seconds, (unsigned long long)seed);
    std::mt19937_64 random(seed);

    // Two processors (the first two that the process may use) for everything.
    cpu_set_t all, two;
    CPU_ZERO(&two);
    if (sched_getaffinity(0, sizeof all, &all) == 0)
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &two);
                ++taken;
            }
    sched_setaffinity(0, sizeof two, &two);

    // Burners: they run in bursts of random length on the same processors.
    std::atomic<bool> stop{false};
    std::vector<std::thread> burners;
    for (int b = 0; b < 2; ++b)
        burners.emplace_back([&stop, b, seed] {
            std::mt19937 local(unsigned(seed) + b);
            while (!stop.load(std::memory_order_relaxed)) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(local() % 3000);
                while (std::chrono::steady_clock::now() < until)
                    ;
                std::this_thread::sleep_for(std::chrono::microseconds(local() % 2000));
            }
        });

    const int threadCounts[] = {2, 3, 5, 8, 16, 33};
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int trials = 0, differing = 0;
    while (std::chrono::steady_clock::now() < end || trials == 0) {
        const int n = int(150 + random() % 852);
        const int degree = int(100 + random() % std::min(900, n - 100));
        LoadRandom(random, n);
        WorkerPool::Instance().SetThreadCount(1);
        const Result alone = FitNow(degree + 1);
        const int threads = threadCounts[random() % std::size(threadCounts)];
        WorkerPool::Instance().SetThreadCount(threads);
        const Result shared = FitNow(degree + 1);
        ++trials;
        if (const char* where = Difference(alone, shared)) {
            ++differing;
            std::printf("differs (%s): n %d, degree %d, %d threads\n", where, n, degree, threads);
        }
        // The stable solve at a lower degree, where its steps are many and short.
        const int stableDegree = int(20 + random() % std::min(400, n - 20));
        WorkerPool::Instance().SetThreadCount(1);
        const StableSolution stableAlone = StableNow(stableDegree + 1);
        WorkerPool::Instance().SetThreadCount(threads);
        if (const char* where = StableDifference(stableAlone, StableNow(stableDegree + 1))) {
            ++differing;
            std::printf("differs (%s): n %d, degree %d, %d threads\n", where, n, stableDegree, threads);
        }
    }
    stop = true;
    for (std::thread& burner : burners)
        burner.join();
    std::printf("stress_fit: %d trials, %d differing\n", trials, differing);
    return differing == 0 ? 0 : 1;
}
