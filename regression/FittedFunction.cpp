#include "regression/FittedFunction.h"

#include "base/CommandErrors.h"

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

long double FittedValue(const FittedFunction& function, long double x)
{
    const std::span<const double> c = function.coefficients;
    if (function.model == Model::Exponential)
        return std::exp(static_cast<long double>(c[0])) * std::exp(x * c[1]);
    long double sum = 0;
    for (std::size_t k = 0; k < c.size(); ++k)
        sum += IntegerPower(x, static_cast<int>(k)) * c[k];
    return sum;
}

void TakeFittedValues(const double* x, const double* y, LeastSquaresSolution& solution)
{
    const std::vector<double>& c = solution.coefficients;
    const std::size_t m = c.size();
    long double sumSq = 0;
    for (std::size_t i = 0; i < solution.fitted.size(); ++i) {
        long double power = 1;
        double fitted = 0;
        for (std::size_t k = 0; k < m; ++k) {
            if (k > 0)
                power *= x[i];
            fitted = static_cast<double>(power * c[k] + fitted);
        }
        solution.fitted[i] = fitted;
        const double residual = static_cast<double>(static_cast<long double>(fitted) - y[i]);
        solution.residuals[i] = residual;
        sumSq += static_cast<double>(static_cast<long double>(residual) * residual);
    }
    solution.residualSumSq = sumSq;
    CheckFloatingPoint();
}
