// Automatic graph ranges: the data's extent widened to whole-number ends at the data's
// own decimal scale, with a span of four whole steps.
#pragma once

#include <span>

// The rectangle the graph shows, in extended precision.
struct GraphRanges {
    long double xMin = 0, xMax = 0;
    long double yMin = 0, yMax = 0;
};

// The automatic ranges of the points (x[i], y[i]), at least one.
GraphRanges AutoScale(std::span<const double> x, std::span<const double> y);
