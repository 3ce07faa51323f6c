#include "regression/AccuracyVerdict.h"

#include "base/ProgramState.h"
#include "regression/LeastSquares.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

namespace {

// The sums of the second look in four lanes, as two pairs of reals that the processor
// takes in one instruction each: the deviations' products with T = t^(m-1) (by squaring),
// T's squares and the deviations' squares.
constexpr int Lanes = 4;
using Pair = double __attribute__((vector_size(2 * sizeof(double))));

struct Orthogonality {
    const double* x;
    const double* r;
    double centre, scale;
    int m;
    Pair alongT[2] = {}, tt[2] = {}, deviations[2] = {};

    // Points first .. first + 3.
    void AddFour(int first)
    {
        Pair power[2], base[2], deviation[2];
        for (int h = 0; h < 2; ++h) {
            const int i = first + 2 * h;
            base[h] = (Pair{x[i], x[i + 1]} - centre) * scale;
            power[h] = Pair{1, 1};
            deviation[h] = Pair{r[i], r[i + 1]};
        }
        for (int e = m - 1; e > 0; e >>= 1) {
            if (e & 1)
                for (int h = 0; h < 2; ++h)
                    power[h] *= base[h];
            for (int h = 0; h < 2; ++h)
                base[h] *= base[h];
        }
        for (int h = 0; h < 2; ++h) {
            alongT[h] += deviation[h] * power[h];
            tt[h] += power[h] * power[h];
            deviations[h] += deviation[h] * deviation[h];
        }
    }

    // One point, in the first lane.
    void AddOne(int i)
    {
        double power = 1, base = (x[i] - centre) * scale;
        for (int e = m - 1; e > 0; e >>= 1) {
            if (e & 1)
                power *= base;
            base *= base;
        }
        alongT[0][0] += r[i] * power;
        tt[0][0] += power * power;
        deviations[0][0] += r[i] * r[i];
    }
};

double LaneSum(const Pair* lanes)
{
    return (lanes[0][0] + lanes[0][1]) + (lanes[1][0] + lanes[1][1]);
}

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
    const double* r = Program.Residual.data();
    // Four points at a time, each in a lane of its own, so that the lanes' chains of
    // operations overlap; the last points fill lane 0.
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
    const double lowest = std::min(std::min(low[0], low[1]), std::min(low[2], low[3]));
    const double highest = std::max(std::max(high[0], high[1]), std::max(high[2], high[3]));
    const double centre = (lowest + highest) / 2;
    const double halfWidth = (highest - lowest) / 2;
    if (!(halfWidth > 0))
        return 17;
    const double scale = 1 / halfWidth;
    Orthogonality sums{x, r, centre, scale, m};
    for (i = 0; i + Lanes <= n; i += Lanes)
        sums.AddFour(i);
    for (; i < n; ++i)
        sums.AddOne(i);
    const double sumAlongT = LaneSum(sums.alongT);
    const double sumTT = LaneSum(sums.tt);
    const double sumDeviations = LaneSum(sums.deviations);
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
    const long double root = s2r > 0 ? probes.scale[r] * (probes.scale[r] / s2r) : 0;  // sqrt of the count
    long double effective = s2r > 0 ? root * root : Program.PointCount;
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
