// The derived outputs at their largest: a value table of the most rows OK builds, from a
// degree-10 polynomial, and a graph-sized GIF file with the graph's handful of colours.
#include "graph/GifFile.h"
#include "outputs/ValueTable.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void ValueTableOfMostRows(benchmark::State& state)
{
    std::vector<double> coefficients(11);
    for (int k = 0; k < 11; ++k)
        coefficients[k] = 1.0 / (k + 1);
    TableInputs inputs;
    inputs.xFrom = -5;
    inputs.step = 1e-4L;
    inputs.steps = MaxTableRows - 1;
    std::vector<std::string> lines;
    for (auto _ : state) {
        ValueTable({Model::Polynomial, coefficients}, inputs, {"/lab/run1.dat", "X", "Y"}, lines);
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(ValueTableOfMostRows)->Unit(benchmark::kMillisecond);

void GraphSizedGif(benchmark::State& state)
{
    constexpr int width = 622, height = 476;
    std::vector<std::uint32_t> pixels(std::size_t(width) * height, 0xFFFFFFFFu);
    for (int y = 10; y < 450; y += 55)
        for (int x = 40; x < 600; ++x)
            pixels[std::size_t(y) * width + x] = 0xFF808080u;
    for (int i = 0; i < 560; ++i)
        pixels[std::size_t(450 - i * 440 / 560) * width + 40 + i] = 0xFFFF0000u;
    const std::string path = (std::filesystem::temp_directory_path()
                              / ("approxia_bench_" + std::to_string(getpid()) + ".gif")).string();
    for (auto _ : state)
        WriteGifFile(path, PixelView{pixels.data(), width, height, width});
    std::filesystem::remove(path);
}
BENCHMARK(GraphSizedGif)->Unit(benchmark::kMillisecond);

} // namespace
