// The data-line parser against its ten steps transcribed literally, with the reference
// number reader: the same lines give points, the same values, the same decimal-comma flag.
#include "Reference.h"

#include "base/CommandErrors.h"
#include "input/DataFileReader.h"

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    bool wantComma = false;
    const reference::DataLine want = reference::ParseDataLine(line, wantComma);
    bool comma = false;
    bool overflow = false;
    std::optional<DataPoint> point;
    try {
        point = ParseDataLine(line, comma);
    } catch (const FloatingPointError&) {
        overflow = true;
    }
    bool same = overflow == want.overflow;
    if (same && !overflow)
        same = comma == wantComma && point.has_value() == want.point
            && (!point || (reference::Same(point->X, want.x) && reference::Same(point->Y, want.y)));
    if (!same) {
        std::fprintf(stderr, "line '%s': point %d/%d comma %d/%d overflow %d/%d\n", line.c_str(), point.has_value(),
                     want.point, comma, wantComma, overflow, want.overflow);
        std::abort();
    }
    return 0;
}
