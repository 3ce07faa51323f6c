// Loading a data file into the Program state, for the tests of commands that fit what it
// holds.
#pragma once

#include "base/ProgramState.h"
#include "input/DataFileReader.h"

#include <algorithm>
#include <string>

// DataFileName, DecimalComma, and with two or more points DataX, DataY and PointCount;
// true when the file loaded.
inline bool LoadIntoProgramState(const std::string& path)
{
    Program.DataFileName = path;
    const LoadedData loaded = LoadDataFile(path);
    Program.DecimalComma = loaded.points.decimalComma;
    if (loaded.outcome != LoadOutcome::Loaded)
        return false;
    std::copy(loaded.points.x.begin(), loaded.points.x.end(), Program.DataX.begin());
    std::copy(loaded.points.y.begin(), loaded.points.y.end(), Program.DataY.begin());
    Program.PointCount = loaded.points.Count();
    return true;
}
