// The window keeps what its commands read in the Program state; the engine takes values
// and returns values. These turn the one into the other, so that the commands fill the
// Program state from what the engine returns and hand it what the state holds.
#pragma once

#include "input/DataFileReader.h"

// The loaded points: DataX, DataY and PointCount, with DecimalComma.
DataPoints ProgramPoints();

// The open command's reading of Program.DataFileName: DecimalComma as the file showed it,
// and with two or more points DataX, DataY and PointCount; a file that gives fewer leaves
// PointCount and the points at those of the file loaded before. Errors as LoadDataFile's.
LoadOutcome LoadIntoProgram(DataFileKinds kinds);
