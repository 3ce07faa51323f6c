// Data on which the normal equations go wrong while the least-squares answer is well
// defined, as points and as the text of a data file.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

struct FaultPoints {
    std::vector<double> x, y;
};

// n X log-spaced from 10^lowest to 10^highest (concentrations in mol/L), Y a smooth
// response with a little scatter. With 9 points, at degree 5 over 10^-7 .. 10^-3 or at
// degree 4 over 10^-8 .. 10^-4, the solver's pivot falls below its 1E-37 threshold (at
// degree 4 over 10^-7 .. 10^-3 it stays above: 2.8E-31, and 3.5E-37 with 5 points).
inline FaultPoints LogSpacedX(double lowest, double highest, int n)
{
    FaultPoints points;
    for (int i = 0; i < n; ++i) {
        const double x = std::pow(10.0, lowest + (highest - lowest) * i / (n - 1));
        points.x.push_back(x);
        points.y.push_back(2 + 3e3 * x / (1 + 2e3 * x) + 0.01 * std::sin(7.0 * i));
    }
    return points;
}

// 30 X evenly over 0 .. 1E-3 (times of a fast signal in seconds), Y = cos(2000 x) with a
// little scatter: at degree 6 the pivot falls below the threshold.
inline FaultPoints MilliScaleX()
{
    FaultPoints points;
    for (int i = 0; i < 30; ++i) {
        const double x = 1e-3 * i / 29;
        points.x.push_back(x);
        points.y.push_back(std::cos(2000 * x) + 0.001 * std::sin(13.0 * i));
    }
    return points;
}

// X = 0, 0.1, ..., 3 (31 points), Y the Taylor polynomial of e^-x up to x^10 without the
// powers in `without`: at degree 10 the verdict finds 4 right digits, while the
// coefficients of the missing powers (0 in truth, to rounding) come out as 1E-9 or so.
inline FaultPoints ExponentialSeriesWithout(const std::vector<int>& without)
{
    FaultPoints points;
    for (int i = 0; i <= 30; ++i) {
        const double x = i / 10.0;
        double y = 0, term = 1;
        for (int k = 0; k <= 10; ++k) {
            bool left = false;
            for (int w : without)
                left = left || w == k;
            if (!left)
                y += term;
            term *= -x / (k + 1);
        }
        points.x.push_back(x);
        points.y.push_back(y);
    }
    return points;
}

// "X Y" per line, each read back to the same real.
inline std::string DataText(const FaultPoints& points)
{
    std::string text;
    char line[64];
    for (std::size_t i = 0; i < points.x.size(); ++i) {
        std::snprintf(line, sizeof line, "%.17g %.17g\n", points.x[i], points.y[i]);
        text += line;
    }
    return text;
}
