/*
 * Checks confidence levels and evaluates Student's t and Fisher's F in extended through
 * Boost.Math. Arguments out of range return NaN before Boost is called, and the quiet policy keeps
 * Boost's own failures from throwing, so only CheckConfidenceLevel throws here.
 */
#include "regression/Confidence.h"

#include "base/CommandErrors.h"

#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/students_t.hpp>

#include <cmath>
#include <limits>

namespace {

// Domain and evaluation problems give NaN (and overflow infinity) instead of exceptions:
// the statistics then say "not defined".
using namespace boost::math::policies;
using QuietPolicy = policy<domain_error<ignore_error>, pole_error<ignore_error>, overflow_error<ignore_error>,
                           underflow_error<ignore_error>, evaluation_error<ignore_error>, rounding_error<ignore_error>,
                           indeterminate_result_error<ignore_error>>;

constexpr long double NaN = std::numeric_limits<long double>::quiet_NaN();

} // namespace

bool IsConfidenceLevel(double level)
{
    // A NaN level fails the comparison and is refused like 0 and 1.
    return level > 0 && level < 1;
}

void CheckConfidenceLevel(double level)
{
    if (!IsConfidenceLevel(level))
        throw CommandError(ConfidenceLevelText);
}

long double StudentQuantile(double level, int degreesOfFreedom)
{
    if (!IsConfidenceLevel(level) || degreesOfFreedom < 1)
        return NaN;
    // Declared first, so it outlives the evaluation in the return statement.
    KeptFloatingPointEnvironment kept;
    const boost::math::students_t_distribution<long double, QuietPolicy> student(static_cast<long double>(degreesOfFreedom));
    // Level 0.95 leaves 0.025 in the upper tail, hence the 0.975 quantile; the complement takes
    // that tail directly, without rounding 1 - 0.025.
    return boost::math::quantile(boost::math::complement(student, (1 - static_cast<long double>(level)) / 2));
}

long double FisherUpperTail(long double f, int d1, int d2)
{
    // Negated so that a NaN f is caught too.
    if (!(f >= 0) || d1 < 1 || d2 < 1)
        return NaN;
    if (std::isinf(f))
        return 0;
    KeptFloatingPointEnvironment kept;
    const boost::math::fisher_f_distribution<long double, QuietPolicy> fisher(static_cast<long double>(d1),
                                                                            static_cast<long double>(d2));
    // Subtracting the lower tail from 1 would cancel away very small p-values.
    return boost::math::cdf(boost::math::complement(fisher, f));
}
