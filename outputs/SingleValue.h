// The single value: the fitted function at one X typed into singleValueBox, as a line
// that the window appends to the text area.
//
// Enter in singleValueBox (OnSingleValueEnter): read the text with ReadNumberEntry
// (outputs/NumberEntry.h), which shows "Нечисловое значение" (caption "Error") and
// returns false on a text that is not a number (the focus stays in singleValueBox, the
// panel open); otherwise hide the panel and append SingleValueLine(function, x).
#pragma once

#include "outputs/NumberEntry.h"
#include "regression/FittedFunction.h"

#include <string>

// "X = " + RealToText(4, 1, x) + "   Y = " + RealToText(4, 1, y) with y the value of
// `function` at x. A floating-point error throws FloatingPointError.
std::string SingleValueLine(const FittedFunction& function, long double x);
