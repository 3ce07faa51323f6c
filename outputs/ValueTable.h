// The value table: the fitted function at evenly spaced X values, from the inputs of the
// panel valueTablePanel (first X, last X, step or number of points) kept in
// Program.TableXFrom, TableXTo, TableStep and TableSteps.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The longest table OK builds.
inline constexpr int MaxTableRows = 100000;

// The texts of the panel's four boxes.
struct TableBoxTexts {
    std::string xFrom;  // tableFromBox
    std::string xTo;    // tableToBox
    std::string step;   // tableStepBox
    std::string count;  // tableCountBox
};

// Opening the panel (OnValueTableClicked): while TableSteps is 0 the inputs are set up
// from the graph's X range (XMin to XMax in 8 steps). Returns the boxes' texts: the three
// X values by RealToText(3, 3, ...) and the number of points TableSteps + 1.
TableBoxTexts OpenValueTable();

// Leaving a box (OnTableBoxLeft) with its text. On a text that is not a number
// "Нечисловое значение" (caption "Error") has been shown, the box's variable keeps its
// earlier value and the result is false / nothing: the focus goes back into the box.
// A division by zero or an invalid operation throws FloatingPointError and changes
// nothing beyond the box's own variable.
bool LeaveTableXFrom(const std::string& text);  // TableXFrom
bool LeaveTableXTo(const std::string& text);    // TableXTo
// TableStep; TableSteps = (TableXTo - TableXFrom) / TableStep rounded half to even
// (a quotient beyond the 32-bit range counts as not a number). Returns the count box's
// new text.
std::optional<std::string> LeaveTableStep(const std::string& text);
// The number of points N (whole-number syntax of WholeNumberFromText); TableSteps = N - 1 and
// TableStep = (TableXTo - TableXFrom) / (N - 1). Returns the step box's new text.
std::optional<std::string> LeaveTableCount(const std::string& text);


// The table itself (OnTableOkClicked): when it would have more than MaxTableRows rows,
// shows "Слишком много строк в таблице: не более 100000" (caption "Error") and returns
// false with `memo` untouched. Otherwise `memo` becomes the heading (data file name, the
// coefficient lines without mirroring, " №\t" + XAxisName + "\t" + YAxisName) and one
// row per i = 0 .. TableSteps: i + 1, x = i * TableStep + TableXFrom and y = the fitted
// value at x, tab-separated, x and y by RealToText(4, 1, ...); returns true.
// A floating-point error in a row throws FloatingPointError; `memo` then holds the
// heading and the rows before it.
bool BuildValueTable(bool exponential, std::vector<std::string>& memo);
