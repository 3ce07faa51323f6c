#include "regression/AccuracyVerdict.h"

#include "base/ProgramState.h"
#include "regression/LeastSquares.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

namespace {

// The points' T values, formed a pass at a time so that each pass is a plain loop over
// the points.
double Base[MaxPoints];
double PowerOfT[MaxPoints];

// The deviations of a least-squares fit are orthogonal to every polynomial of degree below
// m over the points, so also to T = t^(m-1), t = X scaled onto -1 .. 1. Their component
// along T, against what rounding the fitted values to reals leaves (2^-26 sqrt(m) max_j
// z_j + 2^-29 |deviations|, scaled on the corpus of the tests), gives a second estimate of
// the digits. The probes miss such errors when the elimination's last pivots are rounding
// noise themselves (nearly collinear powers of X far from 0); they then still promise a few
// digits where none is right.
long double OrthogonalityDigits(long double largestTerm)
{
    // In reals: the components that matter lie far above their rounding, and reals keep
    // this to a few percent of the fit's time.
    const int n = Program.PointCount;
    const int m = Program.TermCount;
    const double* x = Program.DataX.data();
    double low = x[0], high = x[0];
    for (int i = 1; i < n; ++i) {
        low = x[i] < low ? x[i] : low;
        high = x[i] > high ? x[i] : high;
    }
    const double centre = (low + high) / 2;
    const double halfWidth = (high - low) / 2;
    if (!(halfWidth > 0))
        return 17;
    const double scale = 1 / halfWidth;
    for (int i = 0; i < n; ++i) {
        Base[i] = (x[i] - centre) * scale;
        PowerOfT[i] = 1;
    }
    for (int e = m - 1; e > 0; e >>= 1) {  // T = t^(m-1) by squaring
        if (e & 1)
            for (int i = 0; i < n; ++i)
                PowerOfT[i] *= Base[i];
        if (e > 1)
            for (int i = 0; i < n; ++i)
                Base[i] *= Base[i];
    }
    // Four partial sums of each, for the four lanes of the loop.
    const double* r = Program.Residual.data();
    double alongT[4] = {}, tt[4] = {}, deviations[4] = {};
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int l = 0; l < 4; ++l) {
            alongT[l] += r[i + l] * PowerOfT[i + l];
            tt[l] += PowerOfT[i + l] * PowerOfT[i + l];
            deviations[l] += r[i + l] * r[i + l];
        }
    for (; i < n; ++i) {
        alongT[0] += r[i] * PowerOfT[i];
        tt[0] += PowerOfT[i] * PowerOfT[i];
        deviations[0] += r[i] * r[i];
    }
    const double sumAlongT = (alongT[0] + alongT[1]) + (alongT[2] + alongT[3]);
    const double sumTT = (tt[0] + tt[1]) + (tt[2] + tt[3]);
    const double sumDeviations = (deviations[0] + deviations[1]) + (deviations[2] + deviations[3]);
    if (!(sumTT > 0))
        return 17;
    const long double component = std::fabs(sumAlongT) / std::sqrt(static_cast<long double>(sumTT));
    const long double rounding = std::ldexp(1.0L, -26) * std::sqrt(static_cast<long double>(m)) * largestTerm
                                 + std::ldexp(1.0L, -29) * std::sqrt(static_cast<long double>(sumDeviations));
    return component > 0 ? -std::log10(component / rounding) : 17;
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
            const long double probe = std::max(std::fabs(probes.solution[0][k]), std::fabs(probes.solution[1][k]));
            growth = std::max(growth, probe / size);
        }
    const long double u = std::ldexp(1.0L, -64);
    // The power sums' rounding grows with the root of the number of terms that count: the
    // effective count of x^(2r), (sum x^(2r))^2 / sum x^(4r), taken from the probes' scales.
    const int r = (m - 1) / 2;
    const long double s2r = probes.scale[2 * r];
    long double effective = s2r > 0 ? std::pow(probes.scale[r], 4) / (s2r * s2r) : Program.PointCount;
    if (!(effective >= 1))
        effective = 1;
    const long double relative =
        0.17L * std::sqrt(effective) * u * largestTerm * growth + std::ldexp(1.0L, -53);
    long double digits = -std::log10(relative);
    // Only fits that the probes rate just above the limit need the second look.
    if (digits >= ReliableDigits && digits < 8 && m >= 2)
        digits = std::min(digits, OrthogonalityDigits(largestTerm));
    verdict.digits = std::isfinite(digits) ? double(std::clamp(digits, 0.0L, 17.0L)) : 0.0;
    std::fesetenv(&environment);
    return verdict;
}

std::string UnreliableCoefficientsText(double digits)
{
    return "Коэффициенты ненадёжны: система нормальных уравнений плохо обусловлена (верных значащих цифр: около "
           + std::to_string(int(std::floor(digits))) + ").";
}
