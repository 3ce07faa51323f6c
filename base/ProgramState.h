// The process-wide state of Approxia: the loaded points, the current fit, the graph
// ranges and captions, the value-table inputs and the values exchanged with the file
// browser. Every command reads and writes the one instance `Program` directly.
#pragma once

#include "base/Capacity.h"

#include <array>
#include <string>

using RealArray = std::array<double, MaxPoints>;

struct ProgramState {
    // Loaded data (the data file reader).
    RealArray DataX{};
    RealArray DataY{};
    int PointCount = 0;
    std::string DataFileName;
    bool DecimalComma = false;

    // Fit (the fit command and the solver).
    int TermCount = 0;
    RealArray Coeffs{};
    RealArray FitY{};
    RealArray Residual{};
    long double ResidualSumSq = 0;

    // Graph.
    long double XMin = 0, XMax = 0, YMin = 0, YMax = 0;
    std::string XAxisName;
    std::string YAxisName;

    // Value table.
    long double TableXFrom = 0;
    long double TableXTo = 0;
    long double TableStep = 0;
    int TableSteps = 0;

    // File browser exchange.
    std::string BrowseFilter;
    std::string BrowseFileName;
};

extern ProgramState Program;

// The values that start-up sets before the settings are read: the axis names "X" and
// "Y" and the value-table inputs 0.
void SetStartupValues();

// Puts every variable back to its start-up value (all numbers 0, texts empty, flags
// false). For tests and for nothing else.
void ResetProgramState();
