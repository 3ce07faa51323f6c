#include "regression/AccuracyVerdict.h"

#include "base/ProgramState.h"
#include "regression/LeastSquares.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

namespace {

// The least and the largest X, four points at a time, each in a lane of its own, so that
// the lanes' chains of comparisons overlap; the last points fill lane 0.
void XRange(double& lowest, double& highest)
{
    const int n = Program.PointCount;
    const double* x = Program.DataX.data();
    constexpr int Lanes = 4;
    double low[Lanes], high[Lanes];
    for (int l = 0; l < Lanes; ++l)
        low[l] = high[l] = x[0];
    int i = 0;
    for (; i + Lanes <= n; i += Lanes)
        for (int l = 0; l < Lanes; ++l) {
            low[l] = x[i + l] < low[l] ? x[i + l] : low[l];
            high[l] = x[i + l] > high[l] ? x[i + l] : high[l];
        }
    for (; i < n; ++i) {
        low[0] = x[i] < low[0] ? x[i] : low[0];
        high[0] = x[i] > high[0] ? x[i] : high[0];
    }
    lowest = std::min(std::min(low[0], low[1]), std::min(low[2], low[3]));
    highest = std::max(std::max(high[0], high[1]), std::max(high[2], high[3]));
}

// The size each coefficient's error is measured against.
long double CoefficientSize[MatrixSize];

// The Chebyshev polynomials of X's range, T_j((x - centre) / half width) = sum_k c_k x^k,
// as a_k = c_k scale[k], three degrees in turn.
long double ChebyshevRows[3][MatrixSize];
long double ShiftFactor[MatrixSize];  // 2 / half width * scale[k] / scale[k-1]

// The magnification that the Chebyshev polynomial of degree m - 1 of X's range shows, in
// the probes' measure, max_k |a_k| |a| / (N scale[k] size[k]): the normal equations scaled
// to a unit diagonal have the Rayleigh quotient sum T(x_i)^2 / |a|^2 <= N / |a|^2 along
// a / |a|, so their inverse magnifies that direction at least |a|^2 / N, whatever the
// elimination computed. Infinite when a lower degree already shows more than 2^100 N
// (nothing can be right then); at most min(m, a few dozen) degrees are formed.
long double ChebyshevGrowth(const AccuracyProbes& probes, int m, const long double* size, double lowest, double highest)
{
    const long double centre = (static_cast<long double>(lowest) + highest) / 2;
    const long double half = (static_cast<long double>(highest) - lowest) / 2;
    const int n = Program.PointCount;
    if (!(half > 0) || m < 2)
        return 0;
    for (int k = 0; k < m; ++k)
        if (!(probes.scale[k] > 0))
            return 0;
    long double* previous = ChebyshevRows[0];
    long double* current = ChebyshevRows[1];
    long double* next = ChebyshevRows[2];
    for (long double* row : ChebyshevRows)
        std::fill_n(row, m, 0.0L);  // the degrees above a polynomial's own stay 0
    previous[0] = probes.scale[0];                 // T_0 = 1
    current[0] = -centre / half * probes.scale[0];  // T_1 = (x - centre) / half
    current[1] = probes.scale[1] / half;
    ShiftFactor[1] = 2 / half * (probes.scale[1] / probes.scale[0]);
    const long double shift = 2 * centre / half;
    const long double limit = std::ldexp(1.0L, 100) * n;
    long double norm2 = 0;
    for (int j = 1;; ++j) {
        norm2 = 0;
        for (int k = 0; k <= j; ++k)
            norm2 += current[k] * current[k];
        if (j == m - 1)
            break;
        if (!(norm2 <= limit))
            return HUGE_VALL;
        // T_(j+1) = 2 t T_j - T_(j-1), t = (x - centre) / half
        ShiftFactor[j + 1] = 2 / half * (probes.scale[j + 1] / probes.scale[j]);
        next[0] = -shift * current[0] - previous[0];
        for (int k = 1; k <= j; ++k)
            next[k] = ShiftFactor[k] * current[k - 1] - shift * current[k] - previous[k];
        next[j + 1] = ShiftFactor[j + 1] * current[j] - previous[j + 1];
        std::swap(previous, current);
        std::swap(current, next);
    }
    if (!(norm2 <= limit * limit))
        return HUGE_VALL;
    const long double root = std::sqrt(norm2);
    long double growth = 0;
    for (int k = 0; k < m; ++k)
        growth = std::max(growth, std::fabs(current[k]) * root / (n * probes.scale[k] * size[k]));
    return growth;
}

} // namespace

AccuracyVerdict EstimateAccuracy()
{
    const AccuracyProbes& probes = LastAccuracyProbes();
    AccuracyVerdict verdict;
    if (!probes.valid || probes.terms != Program.TermCount)
        return verdict;
    verdict.estimated = true;
    if (probes.overflowed)
        return verdict;

    // Nothing here may leave a floating-point error for the command to report.
    std::fenv_t environment;
    std::feholdexcept(&environment);
    const int m = probes.terms;
    long double largestTerm = 0;  // max_j |Coeffs[j]| * scale[j]
    for (int j = 0; j < m; ++j)
        largestTerm = std::max(largestTerm, std::fabs(static_cast<long double>(Program.Coeffs[j])) * probes.scale[j]);
    long double growth = 0;  // max_k of the probes' size against the coefficient's
    if (largestTerm > 0)
        for (int k = 0; k < m; ++k) {
            // A coefficient whose term is nothing against the others (a true 0) counts
            // against their scale, as the calibration measures it.
            long double size = std::fabs(static_cast<long double>(Program.Coeffs[k]));
            if (size * probes.scale[k] <= ZeroTermFraction * largestTerm)
                size = largestTerm / probes.scale[k];
            CoefficientSize[k] = size;
            const long double probe = std::max(std::fabs(probes.solution[0][k]), std::fabs(probes.solution[1][k]));
            growth = std::max(growth, probe / size);
        }
    double lowest, highest;
    XRange(lowest, highest);
    const long double chebyshev = largestTerm > 0 ? ChebyshevGrowth(probes, m, CoefficientSize, lowest, highest) : 0;
    // The probes' elimination can itself be lost in rounding (powers of X far from 0 at a
    // degree too high for the extended precision); the Chebyshev polynomial shows that.
    growth = std::max(growth, chebyshev);
    const long double u = std::ldexp(1.0L, -64);
    // Fitted on the calibration corpus: over the fits that keep some but not all digits
    // the estimate is then about half a digit above the truth on the median, so that a
    // warning near the limit is seldom needless, while no fit without one right digit has
    // yet been rated 3 or more (the most optimistic 2.94).
    constexpr long double RoundingFactor = 0.1L;
    // The power sums' rounding grows with the root of the number of terms that count: the
    // effective count of x^(2r), (sum x^(2r))^2 / sum x^(4r), taken from the probes' scales.
    const int r = (m - 1) / 2;
    const long double s2r = probes.scale[2 * r];
    const long double root = s2r > 0 ? probes.scale[r] * (probes.scale[r] / s2r) : 0;  // sqrt of the count
    long double effective = s2r > 0 ? root * root : Program.PointCount;
    if (!(effective >= 1))
        effective = 1;
    const long double relative =
        RoundingFactor * std::sqrt(effective) * u * largestTerm * growth + std::ldexp(1.0L, -53);
    long double digits = -std::log10(relative);
    verdict.digits = std::isfinite(digits) ? double(std::clamp(digits, 0.0L, 17.0L)) : 0.0;
    std::fesetenv(&environment);
    return verdict;
}

std::string UnreliableCoefficientsText(double digits)
{
    return "Коэффициенты ненадёжны: система нормальных уравнений плохо обусловлена (верных значащих цифр: около "
           + std::to_string(int(std::floor(digits))) + ").";
}
