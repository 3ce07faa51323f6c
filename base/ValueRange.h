// The smallest and the largest of a run of values: the graph's automatic ranges, the
// stable fit's scaling of X and the verdict's Chebyshev bound all start from it.
#pragma once

#include <algorithm>

struct ValueRange {
    double Min = 0;
    double Max = 0;
};

// Over values[0 .. n-1], n at least 1. Of equal values (0 and -0) the first one counts.
inline ValueRange RangeOf(const double* values, int n)
{
    return {*std::min_element(values, values + n), *std::max_element(values, values + n)};
}
