// The window keeps what its commands read in the Program state; the engine takes values
// and returns values. These turn the one into the other, so that the commands fill the
// Program state from what the engine returns and hand it what the state holds.
#pragma once

#include "graph/AutoScale.h"
#include "graph/DrawGraph.h"
#include "input/DataFileReader.h"
#include "outputs/ValueTable.h"
#include "regression/Fit.h"
#include "regression/FittedFunction.h"

#include <span>

// The loaded points: DataX, DataY and PointCount, with DecimalComma.
DataPoints ProgramPoints();

// The open command's reading of Program.DataFileName: DecimalComma as the file showed it,
// and with two or more points DataX, DataY and PointCount; a file that gives fewer leaves
// PointCount and the points at those of the file loaded before. Errors as LoadDataFile's.
LoadOutcome LoadIntoProgram(DataFileKinds kinds);

// The loaded points' Y: DataY[0 .. PointCount - 1].
std::span<const double> ProgramY();

// A fit into the Program state: TermCount, Coeffs, FitY, Residual and ResidualSumSq. A
// fit that has not begun (degree 0) changes nothing.
void StoreFit(const Fit& fit);

// Runs `fitting` on a new Fit and stores it (StoreFit), also when it ends in an error: the
// Program state then shows what the fit had reached, the solver's zeros or every value it
// had written.
template <typename Fitting>
Fit FitIntoProgram(Fitting&& fitting)
{
    struct StoreAtEnd {
        Fit fit;
        ~StoreAtEnd() { StoreFit(fit); }
    } kept;
    fitting(kept.fit);
    return kept.fit;
}

// The current fit's function: Coeffs[0 .. TermCount - 1] (for the exponential model at
// least ln A and B) under `model`, which the window takes from "Экспонента" as it runs.
FittedFunction ProgramFunction(Model model);

// The graph's ranges XMin .. YMax, and the automatic ranges of the loaded points put there.
GraphRanges ProgramRanges();
void SetAutomaticRanges();

// What the graph shows: the loaded points, the current fit's function under `model`, the
// ranges and the axis names.
GraphContent ProgramGraphContent(Model model);

// The value table's inputs TableXFrom, TableXTo, TableStep and TableSteps, and its heading
// (DataFileName, XAxisName, YAxisName).
TableInputs ProgramTableInputs();
void StoreTableInputs(const TableInputs& inputs);
TableHeading ProgramTableHeading();

// Runs `change` on the value table's inputs and stores them again, also when it ends in an
// error: what it changed before the error stays changed, as in the panel's boxes.
template <typename Change>
decltype(auto) ChangeProgramTableInputs(Change&& change)
{
    struct StoreAtEnd {
        TableInputs inputs = ProgramTableInputs();
        ~StoreAtEnd() { StoreTableInputs(inputs); }
    } kept;
    return change(kept.inputs);
}
