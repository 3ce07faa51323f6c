#include "outputs/SingleValue.h"

#include "base/CommandErrors.h"
#include "input/NumberText.h"
#include "regression/FittedFunction.h"

std::string SingleValueLine(long double x, bool exponential)
{
    const long double y = FittedValue(x, exponential);
    CheckFloatingPoint();
    return "X = " + RealToText(4, 1, x) + "   Y = " + RealToText(4, 1, y);
}
