// The value table: the fitted function at evenly spaced X values, from the inputs of the
// panel valueTablePanel (first X, last X, step or number of points).
#pragma once

#include "regression/FittedFunction.h"

#include <optional>
#include <string>
#include <vector>

// The longest table that is built.
inline constexpr int MaxTableRows = 100000;

// The table's inputs, as the panel keeps them between its uses: the table is built from
// xFrom, step and steps (rows i = 0 .. steps at i * step + xFrom); xTo only serves to
// derive the step from the count and the count from the step. steps 0 means that the
// inputs have not been set up yet.
struct TableInputs {
    long double xFrom = 0;
    long double xTo = 0;
    long double step = 0;
    int steps = 0;
};

// The texts of the panel's four boxes.
struct TableBoxTexts {
    std::string xFrom;  // tableFromBox
    std::string xTo;    // tableToBox
    std::string step;   // tableStepBox
    std::string count;  // tableCountBox
};

// Opening the panel (OnValueTableClicked): while steps is 0 the inputs are set up from the
// graph's X range (xMin to xMax in 8 steps). Returns the boxes' texts: the three X values
// by RealToText(3, 3, ...) and the number of points steps + 1.
TableBoxTexts OpenValueTable(TableInputs& inputs, long double xMin, long double xMax);

// Leaving a box (OnTableBoxLeft) with its text. On a text that is not a number
// "Нечисловое значение" (caption "Error") has been shown, the box's input keeps its
// earlier value and the result is false / nothing: the focus goes back into the box.
// A division by zero or an invalid operation throws FloatingPointError and changes
// nothing beyond the box's own input.
bool LeaveTableXFrom(TableInputs& inputs, const std::string& text);
bool LeaveTableXTo(TableInputs& inputs, const std::string& text);
// step; steps = (xTo - xFrom) / step rounded half to even (a quotient beyond the 32-bit
// range counts as not a number). Returns the count box's new text.
std::optional<std::string> LeaveTableStep(TableInputs& inputs, const std::string& text);
// The number of points N (whole-number syntax of WholeNumberFromText), as SetTableCount.
// Returns the step box's new text.
std::optional<std::string> LeaveTableCount(TableInputs& inputs, const std::string& text);

// N points from xFrom to xTo: steps = N - 1 and step = (xTo - xFrom) / (N - 1) in extended.
// A division by zero or an invalid operation throws FloatingPointError, steps already set.
void SetTableCount(TableInputs& inputs, int count);

// The table itself (OnTableOkClicked, approxia-fit --table) of `function` at the rows of
// `inputs`: when it would have more than MaxTableRows rows, shows "Слишком много строк в
// таблице: не более 100000" (caption "Error") and returns false with `lines` untouched.
// Otherwise `lines` becomes the heading (DataFileLine(dataFileName), the coefficient lines
// without mirroring, " №\t" + xAxisName + "\t" + yAxisName) and one row per
// i = 0 .. steps: i + 1, x = i * step + xFrom and y = the fitted value at x,
// tab-separated, x and y by RealToText(4, 1, ...); returns true.
// A floating-point error in a row throws FloatingPointError; `lines` then holds the
// heading and the rows before it (the window shows them).
struct TableHeading {
    std::string dataFileName;
    std::string xAxisName;
    std::string yAxisName;
};
bool ValueTable(const FittedFunction& function, const TableInputs& inputs, const TableHeading& heading,
                std::vector<std::string>& lines);
