#include "regression/FittedFunction.h"

#include "base/ProgramState.h"

#include <cmath>

long double IntegerPower(long double x, int k)
{
    long double result = 1;
    long double base = x;
    unsigned bits = static_cast<unsigned>(k);
    while (bits != 0) {
        if (bits & 1u)
            result *= base;
        bits >>= 1;
        if (bits != 0)
            base *= base;
    }
    return result;
}

long double FittedValue(long double x, bool exponential)
{
    if (exponential)
        return std::exp(static_cast<long double>(Program.Coeffs[0])) * std::exp(x * Program.Coeffs[1]);
    long double sum = 0;
    for (int k = 0; k < Program.TermCount; ++k)
        sum += IntegerPower(x, k) * Program.Coeffs[k];
    return sum;
}
