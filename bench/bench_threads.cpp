// What the worker threads buy: FitLeastSquares on 1001 points (X evenly over -1 .. 1, as
// bench_fit.cpp) on the default threads against one thread, and the pool with each part
// of its scheduling left out against the whole pool, every pair interleaved (A B B A ...)
// so that both sides see the same machine. Prints the load average before and after, and
// for every degree the median wall time of a fit, its range over the rounds, the process's
// CPU time per fit (all threads) and the parts that the fit's steps had on average (the
// threads that shared them).
//
//   approxia_thread_bench [--burners N] [--rounds R] [--degrees D,D,...] [--threads T] [--parts]
//
// --burners N starts N processes that keep a processor busy each, beside the fits (14 on a
// machine of 15 processors: every processor but one busy). --parts measures the parts of
// the pool instead of default against one thread; --threads T puts T threads (every chain,
// however busy the machine) in place of the default.
#include "base/CommandErrors.h"
#include "regression/LeastSquares.h"
#include "regression/WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

std::vector<double> X, Y;
LeastSquaresSolution Solution;

void Load1001Points()
{
    X.clear();
    Y.clear();
    for (int i = 0; i < 1001; ++i) {
        const double x = -1 + 2.0 * i / 1000;
        X.push_back(x);
        Y.push_back(std::cos(5 * x) + 2 + 0.01 * std::sin(37.0 * i));
    }
}

double Seconds(clockid_t clock)
{
    timespec now;
    clock_gettime(clock, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen, tasks;
    in >> one >> five >> fifteen >> tasks;
    return one + " " + five + " " + fifteen + " (runnable/all " + tasks + ")";
}

struct Sample {
    double wall = 0;  // per fit, seconds
    double cpu = 0;   // per fit, seconds of all threads
    double parts = 0;  // of a step, on average
};

void Fit(int degree)
{
    ClearFloatingPointFlags();
    FitLeastSquares(X.data(), Y.data(), 1001, degree + 1, Solution);
}

// `fits` fits of the degree after one that is not timed (it starts the workers).
Sample Measure(int degree, int fits)
{
    Fit(degree);
    const WorkerPool::StepCount steps = WorkerPool::Instance().StepsRun();
    const double wall = Seconds(CLOCK_MONOTONIC), cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    for (int f = 0; f < fits; ++f)
        Fit(degree);
    Sample sample;
    sample.wall = (Seconds(CLOCK_MONOTONIC) - wall) / fits;
    sample.cpu = (Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu) / fits;
    const WorkerPool::StepCount after = WorkerPool::Instance().StepsRun();
    sample.parts = double(after.parts - steps.parts) / double(std::max(1L, after.steps - steps.steps));
    return sample;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Side {
    const char* name;
    std::function<void()> set;  // puts the pool into this side's state
    std::vector<Sample> samples;
};

// Both sides `rounds` times, A B B A A B ..., each sample about 30 ms of fits.
void Compare(int degree, int rounds, Side& a, Side& b)
{
    a.set();
    Fit(degree);
    const double start = Seconds(CLOCK_MONOTONIC);
    Fit(degree);
    const double once = std::max(Seconds(CLOCK_MONOTONIC) - start, 1e-6);
    const int fits = std::clamp(int(0.03 / once), 1, 2000);
    for (int r = 0; r < rounds; ++r)
        for (Side* side : r % 2 == 0 ? std::vector<Side*>{&a, &b} : std::vector<Side*>{&b, &a}) {
            side->set();
            side->samples.push_back(Measure(degree, fits));
        }
}

std::string Figures(const Side& side)
{
    std::vector<double> wall, cpu, parts;
    for (const Sample& s : side.samples) {
        wall.push_back(s.wall * 1e3);
        cpu.push_back(s.cpu * 1e3);
        parts.push_back(s.parts);
    }
    char text[200];
    std::snprintf(text, sizeof text, "%9.3f ms (%.3f-%.3f) cpu %9.3f ms, %4.1f parts a step", Median(wall),
                  *std::min_element(wall.begin(), wall.end()), *std::max_element(wall.begin(), wall.end()),
                  Median(cpu), Median(parts));
    return text;
}

double MedianWall(const Side& side)
{
    std::vector<double> wall;
    for (const Sample& s : side.samples)
        wall.push_back(s.wall * 1e3);
    return Median(wall);
}

double MedianCpu(const Side& side)
{
    std::vector<double> cpu;
    for (const Sample& s : side.samples)
        cpu.push_back(s.cpu * 1e3);
    return Median(cpu);
}

std::vector<pid_t> StartBurners(int count)
{
    std::vector<pid_t> burners;
    for (int b = 0; b < count; ++b) {
        const pid_t pid = fork();
        if (pid == 0) {
            volatile unsigned long spin = 0;
            for (;;)
                spin = spin + 1;
        }
        if (pid > 0)
            burners.push_back(pid);
    }
    return burners;
}

void StopBurners(const std::vector<pid_t>& burners)
{
    for (pid_t pid : burners)
        kill(pid, SIGKILL);
    for (pid_t pid : burners)
        waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char** argv)
{
    int burnerCount = 0, rounds = 9, threads = 0;
    bool parts = false;
    std::vector<int> degrees{40, 60, 100, 300, 999};
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--burners" && a + 1 < argc)
            burnerCount = std::atoi(argv[++a]);
        else if (arg == "--rounds" && a + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++a]));
        else if (arg == "--degrees" && a + 1 < argc) {
            degrees.clear();
            for (const char* p = argv[++a]; *p;) {
                degrees.push_back(std::clamp(std::atoi(p), 1, 999));
                p = std::strchr(p, ',');
                p = p ? p + 1 : "";
            }
        } else if (arg == "--threads" && a + 1 < argc) {
            threads = std::max(0, std::atoi(argv[++a]));
        } else if (arg == "--parts") {
            parts = true;
        } else {
            std::fprintf(stderr, "usage: %s [--burners N] [--rounds R] [--degrees D,D,...] [--threads T] [--parts]\n",
                         argv[0]);
            return 2;
        }
    }
    Load1001Points();
    const std::vector<pid_t> burners = StartBurners(burnerCount);
    std::printf("load average before: %s; %d burners, %d rounds, %d usable threads\n", LoadAverage().c_str(),
                burnerCount, rounds, WorkerPool::Instance().ThreadCount());
    WorkerPool& pool = WorkerPool::Instance();
    const WorkerPool::Features whole;
    for (int degree : degrees) {
        if (!parts) {
            Side byDefault{"default", [&] { pool.SetThreadCount(threads); }, {}};
            Side one{"1 thread", [&] { pool.SetThreadCount(1); }, {}};
            Compare(degree, rounds, byDefault, one);
            std::printf("degree %3d  %s %s | 1 thread %s | ratio: wall %.2f cpu %.2f\n", degree,
                        threads ? (std::to_string(threads) + " threads").c_str() : "default",
                        Figures(byDefault).c_str(), Figures(one).c_str(), MedianWall(byDefault) / MedianWall(one),
                        MedianCpu(byDefault) / MedianCpu(one));
            std::fflush(stdout);
            continue;
        }
        struct Part {
            const char* name;
            bool WorkerPool::Features::*flag;
        };
        const Part all[] = {{"own runs", &WorkerPool::Features::ownRuns},
                            {"stealing", &WorkerPool::Features::steal},
                            {"own run counted at once", &WorkerPool::Features::countRunAtOnce},
                            {"spin for the last step", &WorkerPool::Features::spinForLastStep},
                            {"wake only the parts", &WorkerPool::Features::wakeOnlyParts},
                            {"free processors only", &WorkerPool::Features::freeProcessorsOnly},
                            {"fewer when idle", &WorkerPool::Features::fewerWhenIdle}};
        for (const Part& part : all) {
            WorkerPool::Features without = whole;
            without.*part.flag = false;
            Side with{"whole", [&] { pool.SetThreadCount(0); pool.SetFeatures(whole); }, {}};
            Side lacking{"without", [&, without] { pool.SetThreadCount(0); pool.SetFeatures(without); }, {}};
            Compare(degree, rounds, with, lacking);
            std::printf("degree %3d  without %-24s %+8.3f ms wall (%+6.1f %%), %+8.3f ms cpu  [whole %s]\n", degree,
                        part.name, MedianWall(lacking) - MedianWall(with),
                        100 * (MedianWall(lacking) / MedianWall(with) - 1), MedianCpu(lacking) - MedianCpu(with),
                        Figures(with).c_str());
            std::fflush(stdout);
        }
        pool.SetFeatures(whole);
    }
    StopBurners(burners);
    std::printf("load average after: %s\n", LoadAverage().c_str());
    return 0;
}
