// The data-file reader against a reference that holds the whole file in memory and splits
// it the plain way: the same points, the same decimal-comma flag, the same outcome. The
// input can be placed just before the edge of the reader's buffer, and a marker byte
// expands to a long run, so that lines cross the edge and pass the longest data line.
#include "Reference.h"

#include "base/CommandErrors.h"
#include "base/UserInterface.h"
#include "input/DataFileReader.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

struct SilentUi : StderrUserInterface {
    void ShowMessage(const std::string&, const std::string&) override {}
};

// Byte 0: bit 0 set puts the rest just before the buffer's edge, bytes 1 and 2 saying how
// far before it. After that, 0xFE n1 n2 b stands for n1 * 256 + n2 bytes b.
std::string FileContent(const std::uint8_t* data, std::size_t size)
{
    std::string content;
    if (size < 3)
        return content;
    if (data[0] & 1) {
        // Comment lines up to just before the edge, few of them, so that each run is quick.
        const std::size_t filler = DataReadChunkSize - (std::size_t(data[1]) << 8 | data[2]) % 2048;
        for (std::size_t line = 0; line < filler; line += 4096) {
            const std::size_t length = std::min<std::size_t>(4096, filler - line);
            content.append(length - 1, '#');
            content += '\n';
        }
    }
    for (std::size_t i = 3; i < size; ++i) {
        if (data[i] == 0xFE && i + 3 < size) {
            content.append(std::size_t(data[i + 1]) << 8 | data[i + 2], char(data[i + 3]));
            i += 3;
        } else {
            content += char(data[i]);
        }
    }
    return content;
}

struct Loaded {
    bool overflow = false;
    int points = 0;
    bool decimalComma = false;
    std::vector<double> x, y;
};

bool BeyondReal(long double v)
{
    return std::isinf(static_cast<double>(v)) && std::isfinite(v);
}

Loaded ReferenceLoad(std::string content)
{
    Loaded loaded;
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0)
        content.erase(0, 3);
    content = content.substr(0, content.find('\x1A'));
    std::size_t start = 0;
    while (start < content.size() && loaded.points < MaxPoints) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(start, end - start);
        start = end + 1;
        if (line.size() > MaxDataLineLength)
            continue;
        if (line.find('\r') != std::string::npos)  // (the test alone is quick on long lines)
            std::erase(line, '\r');
        const reference::DataLine parsed = reference::ParseDataLine(line, loaded.decimalComma);
        if (parsed.overflow || (parsed.point && (BeyondReal(parsed.x) || BeyondReal(parsed.y)))) {
            loaded.overflow = true;
            return loaded;
        }
        if (parsed.point) {
            loaded.x.push_back(static_cast<double>(parsed.x));
            loaded.y.push_back(static_cast<double>(parsed.y));
            ++loaded.points;
        }
    }
    return loaded;
}

int memoryFile = -1;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SilentUi silent;
    SetDialogs(&silent);
    if (memoryFile < 0)
        memoryFile = memfd_create("approxia-fuzz-data", 0);
    const std::string content = FileContent(data, size);
    if (ftruncate(memoryFile, 0) != 0 || pwrite(memoryFile, content.data(), content.size(), 0) != ssize_t(content.size()))
        std::abort();

    const Loaded want = ReferenceLoad(content);
    Loaded got;
    try {
        const LoadedData loaded = LoadDataFile("/proc/self/fd/" + std::to_string(memoryFile));
        got.points = loaded.points.Count();
        got.decimalComma = loaded.points.decimalComma;
        if (loaded.outcome != LoadOutcome::Loaded && got.points > 1) {
            std::fprintf(stderr, "%d points, yet not loaded\n", got.points);
            std::abort();
        }
        got.x = loaded.points.x;
        got.y = loaded.points.y;
    } catch (const FloatingPointError&) {
        got.overflow = true;
    }
    bool same = got.overflow == want.overflow;
    if (same && !got.overflow) {
        same = got.points == want.points && got.decimalComma == want.decimalComma;
        for (int i = 0; same && got.points > 1 && i < got.points; ++i)
            same = reference::Same(got.x[i], want.x[i]) && reference::Same(got.y[i], want.y[i]);
    }
    if (!same) {
        std::fprintf(stderr, "%zu bytes: points %d/%d comma %d/%d overflow %d/%d\n", content.size(), got.points,
                     want.points, got.decimalComma, want.decimalComma, got.overflow, want.overflow);
        std::abort();
    }
    return 0;
}
