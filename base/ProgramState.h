// The process-wide state of Approxia's window: the loaded points, the current fit, the
// graph ranges and captions and the value-table inputs. The window's commands read and
// write the one instance `Program`; the engine takes values and returns values
// (app/ProgramValues turns the one into the other).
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
};

extern ProgramState Program;

// The values that start-up sets before the settings are read: the axis names "X" and
// "Y" and the value-table inputs 0.
void SetStartupValues();

// Puts every variable back to its start-up value (all numbers 0, texts empty, flags
// false). For tests and for nothing else.
void ResetProgramState();
