#include "graph/AutoScale.h"

#include "base/ProgramState.h"

#include <cmath>
#include <cstdint>

namespace {

enum class Axis { X, Y };

// Scaled ends stay below 2^61 in magnitude, so that the whole-number steps, their
// difference and the widening never leave a signed 64-bit integer.
constexpr long double WholeLimit = 2305843009213693952.0L;  // 2^61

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

    std::int64_t wholeMax = static_cast<std::int64_t>(max) + 1;  // truncated toward zero, plus 1
    std::int64_t wholeMin;
    if (axis == Axis::X)
        wholeMin = static_cast<std::int64_t>(std::floor(min));
    else
        wholeMin = std::llrint(min) - 1;  // nearest, halves to the even neighbour
    while ((wholeMax - wholeMin) % 4 != 0)
        ++wholeMax;

    max = static_cast<long double>(wholeMax);
    min = static_cast<long double>(wholeMin);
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

void AutoScale()
{
    const int n = Program.PointCount;
    long double xMax = Program.DataX[0], xMin = Program.DataX[0];
    long double yMax = Program.DataY[0], yMin = Program.DataY[0];
    for (int i = 1; i < n; ++i) {
        if (Program.DataX[i] > xMax)
            xMax = Program.DataX[i];
        if (Program.DataX[i] < xMin)
            xMin = Program.DataX[i];
        if (Program.DataY[i] > yMax)
            yMax = Program.DataY[i];
        if (Program.DataY[i] < yMin)
            yMin = Program.DataY[i];
    }
    ScaleAxis(xMin, xMax, Axis::X);
    ScaleAxis(yMin, yMax, Axis::Y);
    Program.XMin = xMin;
    Program.XMax = xMax;
    Program.YMin = yMin;
    Program.YMax = yMax;
}
