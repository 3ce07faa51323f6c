#include "graph/AutoScale.h"

#include "base/ValueRange.h"

#include <cmath>
#include <cstdint>

namespace {

enum class Axis { X, Y };

// Scaled ends below 2^63 in magnitude convert to signed 64-bit whole numbers.
constexpr long double WholeLimit = 9223372036854775808.0L;  // 2^63

bool FitsWhole(long double x)
{
    return std::fabs(x) < WholeLimit;
}

// One axis: the extent min .. max (min <= max) widened to whole-number ends at the
// data's decimal scale, with a span of four whole steps.
void ScaleAxis(long double& min, long double& max, Axis axis)
{
    const long double dataMin = min;
    const long double dataMax = max;
    bool guarded = false;  // a range outside the plain rule: make sure it holds the data

    if (max == min) {
        // All values equal: value - 1 .. value + 1, or a relative margin where 1 would
        // vanish against the value.
        const long double v = min;
        const long double margin = std::fabs(v) < 0x1p40L ? 1.0L : std::ldexp(std::fabs(v), -40);
        min = v - margin;
        max = v + margin;
        guarded = true;
    }

    // Decimal scale: k > 0 multiplies by 10 while the span is below 10. For data whose
    // ends are too large for whole numbers k goes below 0 and divides instead. The span
    // of two distinct reals is at least 2^-52 of their magnitude, so both loops end
    // after a few hundred rounds at most.
    int k = 0;
    while (max - min < 10) {
        ++k;
        max *= 10;
        min *= 10;
    }
    while (!FitsWhole(max) || !FitsWhole(min)) {
        --k;
        max /= 10;
        min /= 10;
        guarded = true;
    }

    // The whole numbers go on in extended, which holds every whole number up to 2^64
    // exactly: the ends may pass 2^63 by the few units added here, and their difference
    // may reach 2^64.
    max = static_cast<long double>(static_cast<std::int64_t>(max)) + 1;  // truncated toward zero, plus 1
    if (axis == Axis::X)
        min = std::floor(min);
    else
        min = static_cast<long double>(std::llrint(min)) - 1;  // nearest, halves to the even neighbour
    // max - min is a multiple of 4 when the two ends leave the same remainder.
    while (std::fmod(std::fmod(max, 4.0L) - std::fmod(min, 4.0L), 4.0L) != 0)
        max += 1;

    for (int i = 0; i < k; ++i) {
        max /= 10;
        min /= 10;
    }
    for (int i = 0; i > k; --i) {
        max *= 10;
        min *= 10;
    }

    if (guarded) {
        // Rounding of the many scaling steps must not cut off a point.
        if (max < dataMax)
            max = dataMax;
        if (min > dataMin)
            min = dataMin;
    }
}

} // namespace

GraphRanges AutoScale(std::span<const double> xs, std::span<const double> ys)
{
    const ValueRange x = RangeOf(xs.data(), static_cast<int>(xs.size()));
    const ValueRange y = RangeOf(ys.data(), static_cast<int>(ys.size()));
    GraphRanges ranges{x.Min, x.Max, y.Min, y.Max};
    ScaleAxis(ranges.xMin, ranges.xMax, Axis::X);
    ScaleAxis(ranges.yMin, ranges.yMax, Axis::Y);
    return ranges;
}
