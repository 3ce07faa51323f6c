#include "app/ProgramValues.h"

#include "base/ProgramState.h"

#include <algorithm>

DataPoints ProgramPoints()
{
    const int n = Program.PointCount;
    DataPoints points;
    points.x.assign(Program.DataX.begin(), Program.DataX.begin() + n);
    points.y.assign(Program.DataY.begin(), Program.DataY.begin() + n);
    points.decimalComma = Program.DecimalComma;
    return points;
}

LoadOutcome LoadIntoProgram(DataFileKinds kinds)
{
    const LoadedData loaded = LoadDataFile(Program.DataFileName, kinds);
    const DataPoints& points = loaded.points;
    Program.DecimalComma = points.decimalComma;
    if (loaded.outcome == LoadOutcome::Loaded) {
        std::copy(points.x.begin(), points.x.end(), Program.DataX.begin());
        std::copy(points.y.begin(), points.y.end(), Program.DataY.begin());
        Program.PointCount = points.Count();
    }
    return loaded.outcome;
}
