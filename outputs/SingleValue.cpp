#include "outputs/SingleValue.h"

#include "base/CommandErrors.h"
#include "input/NumberText.h"

std::string SingleValueLine(const FittedFunction& function, long double x)
{
    const long double y = FittedValue(function, x);
    CheckFloatingPoint();
    return "X = " + RealToText(4, 1, x) + "   Y = " + RealToText(4, 1, y);
}
