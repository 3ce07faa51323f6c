// Reading data files: a full 1001-point file with its listing, and scanning large files
// that hold no data line, or one line of 1 GB (throughput and flat memory).
#include "base/UserInterface.h"
#include "input/DataFileReader.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The file without data ends with a message; keep it off the terminal.
struct SilentUi : StderrUserInterface {
    void ShowMessage(const std::string&, const std::string&) override {}
};

std::string TempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::string("approxia_bench_") + std::to_string(getpid()) + "_" + name)).string();
}

long PeakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Loads the file at `path` at every iteration, with its throughput and the growth of the
// peak memory; removes the file afterwards.
void LoadRepeatedly(benchmark::State& state, const std::string& path)
{
    SilentUi silent;
    UserInterface* previous = SetDialogs(&silent);
    const long rssBefore = PeakRssKiB();
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadDataFile(path));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
    state.counters["peak_rss_growth_KiB"] = double(PeakRssKiB() - rssBefore);
    SetDialogs(previous);
    std::filesystem::remove(path);
}

void ReadAndList1001Points(benchmark::State& state)
{
    const std::string path = TempPath("1001.dat");
    {
        std::ofstream out(path);
        std::mt19937_64 random(1);
        std::uniform_real_distribution<double> value(-1000, 1000);
        out << "X Y\n";
        for (int i = 0; i < 1001; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "%.6f\t%.9g\r\n", value(random), value(random));
            out << line;
        }
    }
    for (auto _ : state) {
        auto listing = DataListing(LoadDataFile(path).points);
        benchmark::DoNotOptimize(listing.data());
    }
    std::filesystem::remove(path);
}
BENCHMARK(ReadAndList1001Points)->Unit(benchmark::kMicrosecond);

void ScanFileWithoutData(benchmark::State& state)
{
    const std::string path = TempPath("nodata.txt");
    const std::size_t size = 100u << 20;
    {
        std::ofstream out(path, std::ios::binary);
        const std::string lines[] = {"# calibration run, detector B, no values recorded\n",
                                     "Experiment 12 aborted after warm-up\n",
                                     "12.5\n",
                                     "1 2 3\n",
                                     "\n"};
        std::size_t written = 0;
        for (std::size_t i = 0; written < size; ++i) {
            const std::string& line = lines[i % 5];
            out << line;
            written += line.size();
        }
    }
    LoadRepeatedly(state, path);
}
BENCHMARK(ScanFileWithoutData)->Unit(benchmark::kMillisecond);

// A 1 GB file without a single line feed (sparse, so it costs no disk): one line far
// beyond any data line, passed over at scanning speed in the memory of the read buffer.
void ScanGigabyteWithoutLineFeed(benchmark::State& state)
{
    const std::string path = TempPath("nolf.bin");
    const std::size_t size = std::size_t(1) << 30;
    {
        std::ofstream out(path, std::ios::binary);
        out << "1 2\n3 4\n";
    }
    std::filesystem::resize_file(path, size);
    LoadRepeatedly(state, path);
}
BENCHMARK(ScanGigabyteWithoutLineFeed)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
