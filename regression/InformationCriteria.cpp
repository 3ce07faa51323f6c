/*
 * Scores a fit by a shared likelihood term plus a penalty growing with the parameter count; lower
 * is better.
 */
#include "regression/InformationCriteria.h"

#include "input/NumberText.h"

#include <cmath>
#include <limits>

namespace {

long double LikelihoodTerm(long double rss, int n)
{
    return n * std::log(rss / n);
}

} // namespace

long double Aicc(long double rss, int n, int parameters)
{
    const int k = parameters + 1;
    // With n = 5 and two parameters, k = 3 and the divisor below is 1; with n = 4 it would be 0.
    if (n - k - 1 <= 0)
        return std::numeric_limits<long double>::quiet_NaN();
    return LikelihoodTerm(rss, n) + 2 * k + static_cast<long double>(2 * k * (k + 1)) / (n - k - 1);
}

long double Bic(long double rss, int n, int parameters)
{
    const int k = parameters + 1;
    return LikelihoodTerm(rss, n) + k * std::log(static_cast<long double>(n));
}

std::string CriterionDifferenceText(double difference)
{
    return RealToText(4, 1, std::round(static_cast<long double>(difference) * 10) / 10);
}
