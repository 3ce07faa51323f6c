#include "base/CommandErrors.h"

#include <cfenv>
#include <cmath>
#include <cstring>

FileError FileError::FromErrno(const std::string& action, const std::string& path, int errorNumber)
{
    return FileError("Cannot " + action + " file " + path + ": " + std::strerror(errorNumber));
}

void ClearFloatingPointFlags()
{
    std::feclearexcept(FE_ALL_EXCEPT);
}

void CheckFloatingPoint()
{
    const int raised = std::fetestexcept(FloatingPointErrorFlags);
    if (raised == 0)
        return;
    std::feclearexcept(FE_ALL_EXCEPT);
    if (raised & FE_OVERFLOW)
        throw FloatingPointError(OverflowText);
    if (raised & FE_DIVBYZERO)
        throw FloatingPointError(DivisionByZeroText);
    throw FloatingPointError(InvalidOperationText);
}

void RaiseFloatingPointOverflow()
{
    std::feclearexcept(FE_ALL_EXCEPT);
    throw FloatingPointError(OverflowText);
}

double ToReal(long double x)
{
    const double real = static_cast<double>(x);
    if (std::isinf(real) && std::isfinite(x))
        RaiseFloatingPointOverflow();
    return real;
}
