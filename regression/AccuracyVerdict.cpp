#include "regression/AccuracyVerdict.h"

#include "base/ProgramState.h"
#include "regression/ChebyshevPowers.h"
#include "regression/FitCommand.h"
#include "regression/LeastSquares.h"
#include "regression/StableFit.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <vector>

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

// The Chebyshev polynomial of degree m - 1 of X's range in the probes' measure, and its
// length: what ChebyshevGrowth weighs against the coefficients.
struct ChebyshevTop {
    const long double* row = nullptr;  // null: nothing to bound (one term, no spread)
    long double root = 0;
    bool hopeless = false;  // a lower degree already shows more than 2^100 N
};

// The normal equations scaled to a unit diagonal have the Rayleigh quotient
// sum T(x_i)^2 / |a|^2 <= N / |a|^2 along a / |a|, so their inverse magnifies that
// direction at least |a|^2 / N, whatever the elimination computed. At most min(m, a few
// dozen) degrees are formed before the growth shows.
ChebyshevTop ChebyshevRow(const AccuracyProbes& probes, int m, double lowest, double highest)
{
    ChebyshevTop top;
    const long double centre = (static_cast<long double>(lowest) + highest) / 2;
    const long double half = (static_cast<long double>(highest) - lowest) / 2;
    const int n = Program.PointCount;
    if (!(half > 0) || m < 2)
        return top;
    for (int k = 0; k < m; ++k)
        if (!(probes.scale[k] > 0))
            return top;
    long double* previous = ChebyshevRows[0];
    long double* current = ChebyshevRows[1];
    long double* next = ChebyshevRows[2];
    for (long double* row : ChebyshevRows)
        std::fill_n(row, m, 0.0L);  // the degrees above a polynomial's own stay 0
    previous[0] = probes.scale[0];                 // T_0 = 1
    current[0] = -centre / half * probes.scale[0];  // T_1 = (x - centre) / half
    current[1] = probes.scale[1] / half;
    ShiftFactor[1] = 2 / half * (probes.scale[1] / probes.scale[0]);
    const long double twoShift = -(2 * centre / half);
    const long double limit = std::ldexp(1.0L, 100) * n;
    long double norm2 = 0;
    for (int j = 1;; ++j) {
        norm2 = 0;
        for (int k = 0; k <= j; ++k)
            norm2 += current[k] * current[k];
        if (j == m - 1)
            break;
        if (!(norm2 <= limit)) {
            top.hopeless = true;
            return top;
        }
        ShiftFactor[j + 1] = 2 / half * (probes.scale[j + 1] / probes.scale[j]);
        NextChebyshevRow(previous, current, next, j, [](int k) { return ShiftFactor[k]; }, twoShift);
        std::swap(previous, current);
        std::swap(current, next);
    }
    if (!(norm2 <= limit * limit)) {
        top.hopeless = true;
        return top;
    }
    top.row = current;
    top.root = std::sqrt(norm2);
    return top;
}

// The magnification that the row shows, in the probes' measure:
// max_k |a_k| |a| / (N scale[k] size[k]); infinite when the row is hopeless.
long double ChebyshevGrowth(const ChebyshevTop& top, const AccuracyProbes& probes, int m, const long double* size)
{
    if (top.hopeless)
        return HUGE_VALL;
    if (!top.row)
        return 0;
    const int n = Program.PointCount;
    long double growth = 0;
    for (int k = 0; k < m; ++k)
        growth = std::max(growth, std::fabs(top.row[k]) * top.root / (n * probes.scale[k] * size[k]));
    return growth;
}

// Fitted on the calibration corpus: over the fits that keep some but not all digits the
// estimate is then about half a digit above the truth on the median, so that a warning
// near the limit is seldom needless, while no fit without one right digit has yet been
// rated 3 or more.
constexpr long double RoundingFactor = 0.1L;

// The probes' estimate of the relative error, every coefficient whose term is at most
// `zeroBelow` of the largest counting against the largest term: with z_j = |Coeffs[j]|
// scale[j] and u = 2^-64,
//   RoundingFactor * sqrt(Ne) * u * max_j z_j * max_k (g_k / size_k) + 2^-53.
long double ProbeEstimate(const AccuracyProbes& probes, int m, long double largestTerm, long double zeroBelow,
                          const ChebyshevTop& top)
{
    long double growth = 0;  // max_k of the probes' size against the coefficient's
    for (int k = 0; k < m; ++k) {
        long double size = std::fabs(static_cast<long double>(Program.Coeffs[k]));
        if (size * probes.scale[k] <= zeroBelow * largestTerm)
            size = largestTerm / probes.scale[k];
        CoefficientSize[k] = size;
        const long double probe = std::max(std::fabs(probes.solution[0][k]), std::fabs(probes.solution[1][k]));
        growth = std::max(growth, probe / size);
    }
    // The probes' elimination can itself be lost in rounding (powers of X far from 0 at a
    // degree too high for the extended precision); the Chebyshev polynomial shows that.
    growth = std::max(growth, ChebyshevGrowth(top, probes, m, CoefficientSize));
    const long double u = std::ldexp(1.0L, -64);
    // The power sums' rounding grows with the root of the number of terms that count: the
    // effective count of x^(2r), (sum x^(2r))^2 / sum x^(4r), taken from the probes' scales.
    const int r = (m - 1) / 2;
    const long double s2r = probes.scale[2 * r];
    const long double root = s2r > 0 ? probes.scale[r] * (probes.scale[r] / s2r) : 0;  // sqrt of the count
    long double effective = s2r > 0 ? root * root : Program.PointCount;
    if (!(effective >= 1))
        effective = 1;
    return RoundingFactor * std::sqrt(effective) * u * largestTerm * growth + std::ldexp(1.0L, -53);
}

// The Y values that the last fit went through, told apart by the deviations it left
// (Residual[i] is FitY[i] - y[i] in extended, rounded): DataY itself, or for the
// exponential model their logarithms. Empty when neither matches.
std::vector<double> FittedY()
{
    const int n = Program.PointCount;
    auto matches = [&](const std::vector<double>& y) {
        for (int i = 0; i < n; ++i)
            if (static_cast<double>(static_cast<long double>(Program.FitY[i]) - y[i]) != Program.Residual[i])
                return false;
        return true;
    };
    for (bool exponential : {false, true}) {
        if (exponential && FirstPointWithoutPositiveY() >= 0)
            break;
        std::vector<double> y = ModelY(exponential);
        if (matches(y))
            return y;
    }
    return {};
}

// The fit's coefficients against the stable solve's, which are exact to 15 digits at
// these degrees: the error of every coefficient whose term lies below the error of the
// fit as a whole (against its largest term) counts against that term. False when the
// stable solve has nothing to say (dependent columns, Y not known).
bool MeasureAgainstStable(const AccuracyProbes& probes, int m, AccuracyVerdict& verdict)
{
    const std::vector<double> y = FittedY();
    if (y.empty())
        return false;
    const StableSolution stable = SolveStable(Program.DataX.data(), y.data(), Program.PointCount, m);
    if (!stable.solved)
        return false;
    long double largest = 0, normwise = 0;
    for (int k = 0; k < m; ++k)
        largest = std::max(largest, std::fabs(static_cast<long double>(stable.coefficients[k])) * probes.scale[k]);
    for (int k = 0; k < m; ++k) {
        const long double error = std::fabs(static_cast<long double>(Program.Coeffs[k]) - stable.coefficients[k]);
        normwise = std::max(normwise, largest > 0 ? error * probes.scale[k] / largest : error);
    }
    const long double zeroBelow = std::max(ZeroTermFraction, normwise);
    long double worst = 0;
    for (int k = 0; k < m; ++k) {
        const long double want = std::fabs(static_cast<long double>(stable.coefficients[k]));
        const long double error = std::fabs(static_cast<long double>(Program.Coeffs[k]) - stable.coefficients[k]);
        if (want * probes.scale[k] <= zeroBelow * largest)
            worst = std::max(worst, largest > 0 ? error * probes.scale[k] / largest : error);
        else
            worst = std::max(worst, error / want);
    }
    long double digits = -std::log10(worst + std::ldexp(1.0L, -56));
    if (!std::isfinite(digits))
        digits = 0;
    verdict.digits = double(std::clamp(std::min(digits, static_cast<long double>(stable.digits)), 0.0L, 17.0L));
    verdict.zeroBelow = double(zeroBelow);
    verdict.measured = true;
    return true;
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
    if (m <= ExactStableTerms && MeasureAgainstStable(probes, m, verdict)) {
        std::fesetenv(&environment);
        return verdict;
    }
    long double largestTerm = 0;  // max_j |Coeffs[j]| * scale[j]
    for (int j = 0; j < m; ++j)
        largestTerm = std::max(largestTerm, std::fabs(static_cast<long double>(Program.Coeffs[j])) * probes.scale[j]);
    long double relative = std::ldexp(1.0L, -53);
    long double zeroBelow = ZeroTermFraction;
    if (largestTerm > 0) {
        double lowest, highest;
        XRange(lowest, highest);
        const ChebyshevTop top = ChebyshevRow(probes, m, lowest, highest);
        // The error of the fit as a whole, every term against the largest; a coefficient
        // whose term lies below it is a 0 within the fit's error.
        const long double normwise = ProbeEstimate(probes, m, largestTerm, HUGE_VALL, top);
        zeroBelow = std::max(ZeroTermFraction, normwise);
        relative = ProbeEstimate(probes, m, largestTerm, zeroBelow, top);
    }
    long double digits = -std::log10(relative);
    verdict.digits = std::isfinite(digits) ? double(std::clamp(digits, 0.0L, 17.0L)) : 0.0;
    verdict.zeroBelow = double(zeroBelow);
    std::fesetenv(&environment);
    return verdict;
}

std::string UnreliableCoefficientsText(double digits)
{
    return "Коэффициенты ненадёжны: система нормальных уравнений плохо обусловлена (верных значащих цифр: около "
           + std::to_string(int(std::floor(digits))) + ").";
}
