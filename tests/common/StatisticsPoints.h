// Points read from a data file for the tests of the statistics built on the stable solve,
// and those statistics.
#pragma once

#include "base/CommandErrors.h"
#include "input/DataFileReader.h"
#include "regression/FitStatistics.h"

#include <cmath>
#include <string>
#include <vector>

struct Points {
    std::vector<double> x, y;
    int n() const { return int(x.size()); }
};

// The points of a data file, read as the open command reads them; with `logarithms` the
// natural logarithms of Y, as the exponential model fits them.
inline Points Load(const std::string& path, bool logarithms = false)
{
    ClearFloatingPointFlags();
    const LoadedData loaded = LoadDataFile(path);
    Points points;
    if (loaded.outcome != LoadOutcome::Loaded)
        return points;
    points.x = loaded.points.x;
    for (double y : loaded.points.y)
        points.y.push_back(logarithms ? double(std::log(static_cast<long double>(y))) : y);
    return points;
}

inline FitStatistics StatisticsOf(const Points& points, int terms, bool exponential = false, double level = 0.95)
{
    const StableSolution stable = SolveStable(points.x.data(), points.y.data(), points.n(), terms);
    return ComputeFitStatistics(stable, points.x.data(), points.n(), terms, exponential, level);
}

// 1 001 points over 1E9 - 1 .. 1E9 + 1 on cos(5 t), t from -1 to 1, with a little noise:
// their stable solve at degree 40 falls short of 6 right digits.
inline Points FarFromZero()
{
    Points points;
    for (int i = 0; i < 1001; ++i) {
        points.x.push_back(1e9 - 1 + 2.0 * i / 1000);
        points.y.push_back(std::cos(5 * (-1 + 2.0 * i / 1000)) + 0.01 * std::sin(37.0 * i));
    }
    return points;
}

// The mean of `values` and the sum of the squares of their deviations from it, in extended.
struct Spread {
    long double mean = 0, sumSq = 0;
};

inline Spread SpreadOf(const std::vector<double>& values)
{
    Spread spread;
    for (double v : values)
        spread.mean += v;
    spread.mean /= static_cast<long double>(values.size());
    for (double v : values)
        spread.sumSq += (v - spread.mean) * (v - spread.mean);
    return spread;
}
