#include "regression/AccuracyVerdict.h"

#include "base/ValueRange.h"
#include "regression/ChebyshevPowers.h"
#include "regression/LeastSquares.h"
#include "regression/StableFit.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <vector>

namespace {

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
ChebyshevTop ChebyshevRow(const Fit& fit, int m, double lowest, double highest)
{
    const AccuracyProbes& probes = fit.probes;
    ChebyshevTop top;
    const long double centre = (static_cast<long double>(lowest) + highest) / 2;
    const long double half = (static_cast<long double>(highest) - lowest) / 2;
    const int n = fit.PointCount();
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
long double ChebyshevGrowth(const ChebyshevTop& top, const Fit& fit, int m, const long double* size)
{
    const AccuracyProbes& probes = fit.probes;
    if (top.hopeless)
        return HUGE_VALL;
    if (!top.row)
        return 0;
    const int n = fit.PointCount();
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
// `zeroBelow` of the largest counting against the largest term: with z_j = |c_j|
// scale[j] and u = 2^-64,
//   RoundingFactor * sqrt(Ne) * u * max_j z_j * max_k (g_k / size_k) + 2^-53.
long double ProbeEstimate(const Fit& fit, int m, long double largestTerm, long double zeroBelow,
                          const ChebyshevTop& top)
{
    const AccuracyProbes& probes = fit.probes;
    long double growth = 0;  // max_k of the probes' size against the coefficient's
    for (int k = 0; k < m; ++k) {
        long double size = std::fabs(static_cast<long double>(fit.coefficients[k]));
        if (size * probes.scale[k] <= zeroBelow * largestTerm)
            size = largestTerm / probes.scale[k];
        CoefficientSize[k] = size;
        const long double probe = std::max(std::fabs(probes.solution[0][k]), std::fabs(probes.solution[1][k]));
        growth = std::max(growth, probe / size);
    }
    // The probes' elimination can itself be lost in rounding (powers of X far from 0 at a
    // degree too high for the extended precision); the Chebyshev polynomial shows that.
    growth = std::max(growth, ChebyshevGrowth(top, fit, m, CoefficientSize));
    const long double u = std::ldexp(1.0L, -64);
    // The power sums' rounding grows with the root of the number of terms that count: the
    // effective count of x^(2r), (sum x^(2r))^2 / sum x^(4r), taken from the probes' scales.
    const int r = (m - 1) / 2;
    const long double s2r = probes.scale[2 * r];
    const long double root = s2r > 0 ? probes.scale[r] * (probes.scale[r] / s2r) : 0;  // sqrt of the count
    long double effective = s2r > 0 ? root * root : fit.PointCount();
    if (!(effective >= 1))
        effective = 1;
    return RoundingFactor * std::sqrt(effective) * u * largestTerm * growth + std::ldexp(1.0L, -53);
}

// The fit's coefficients against the stable solve's, which are exact to 15 digits at
// these degrees: the error of every coefficient whose term lies below the error of the
// fit as a whole (against its largest term) counts against that term. False when the
// stable solve has nothing to say (dependent columns).
bool MeasureAgainstStable(const Fit& fit, int m, StableOnDemand& stableSolve, AccuracyVerdict& verdict)
{
    const AccuracyProbes& probes = fit.probes;
    const StableSolution& stable = stableSolve.Solution();
    if (!stable.solved)
        return false;
    long double largest = 0, normwise = 0;
    for (int k = 0; k < m; ++k)
        largest = std::max(largest, std::fabs(static_cast<long double>(stable.coefficients[k])) * probes.scale[k]);
    for (int k = 0; k < m; ++k) {
        const long double error = std::fabs(static_cast<long double>(fit.coefficients[k]) - stable.coefficients[k]);
        normwise = std::max(normwise, largest > 0 ? error * probes.scale[k] / largest : error);
    }
    const long double zeroBelow = std::max(ZeroTermFraction, normwise);
    long double worst = 0;
    for (int k = 0; k < m; ++k) {
        const long double want = std::fabs(static_cast<long double>(stable.coefficients[k]));
        const long double error = std::fabs(static_cast<long double>(fit.coefficients[k]) - stable.coefficients[k]);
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

// --- The fit's own normal equations, with a bound that holds -------------------------
// With D = diag(scale), c~ = D c and H = D^-1 M D^-1 (unit diagonal) of the normal
// equations M c = b as formed, the exact least-squares solution c* solves
// H* c~* = D^-1 b* with the exact power sums. Every sum of n terms x^p (each the product of
// p factors) is within (n + p) u sum |x|^p of the exact one, and sum |x|^(j+k) <=
// scale[j] scale[k] (Cauchy-Schwarz), so with the rounding of the scaling and of the
// Cholesky factor L (L L^T = H + E, |E| <= (m + 1) u) each entry of H* - L L^T is within
// g = (n + 3m + 8) u, and each entry of the exact residual rho* = D^-1 (M* c - b*) within
// g (|c~|_1 + |y|) of the one computed here: rho (|y| itself bounded from the fit's
// coefficients and deviations). With X the computed L^-1 (in reals), correct to a
// relative d, F = |X|_F^2 (1 + d)^2 and lambda = 1 / F <= lambda_min(L L^T),
//   |c~ - c~*|_2 <= B = |rho|_2 / (lambda - m g),
//   |c~_k - c~*_k| <= (|X^T| |X| rho)_k + (2d + (m + 2) 2^-53) F |rho|_2 + m g B / lambda,
// from (L L^T)^-1 - H*^-1 = (L L^T)^-1 (H* - L L^T) H*^-1. All of it is O(m^3) on the
// sums the fit formed anyway.

// Scratch of the bound: the Cholesky factor, its inverse, the bound of every coefficient.
long double BoundMatrix[ExactStableTerms][ExactStableTerms];
double BoundInverse[ExactStableTerms][ExactStableTerms];  // in reals: it needs no more
double BoundFactor[ExactStableTerms][ExactStableTerms];    // L in reals, for the inverse
long double BoundResidual[ExactStableTerms], BoundScratch[ExactStableTerms];
long double InverseScale[ExactStableTerms], InverseDiagonal[ExactStableTerms];
long double CoefficientBound[ExactStableTerms];  // of |c~_k - c~*_k|

// Fills CoefficientBound; false where the bound proves nothing (a system too nearly
// singular for it, sums near the ends of the extended range).
bool NormalEquationsBound(const Fit& fit, int m)
{
    const AccuracyProbes& probes = fit.probes;
    const NormalSums& sums = fit.sums;
    const int n = fit.PointCount();
    const long double u = std::ldexp(1.0L, -64);
    const long double least = std::ldexp(1.0L, -8000), most = std::ldexp(1.0L, 8000);
    long double smallest = HUGE_VALL, norm1 = 0;
    for (int k = 0; k < m; ++k) {
        const long double s = probes.scale[k];
        if (!(s >= least && s <= most))
            return false;  // where a power sum may have lost digits to underflow
        smallest = std::min(smallest, s);
        norm1 += std::fabs(fit.coefficients[k] * s);
        InverseScale[k] = 1 / s;
    }
    const long double g = (n + 3 * m + 8) * u * 1.01L;
    // |y| <= |f| + |fitted - f| + |fitted - y|, f the fitted polynomial in exact arithmetic:
    // |f|^2 = c^T M* c, the fitted values within m 2^-53 |c~|_1 of f (a rounding after
    // every term), and |fitted - y| within a rounding of the deviations the fit left.
    long double quadratic = 0;
    for (int j = 0; j < m; ++j) {
        long double row = 0;
        for (int k = 0; k < m; ++k)
            row += sums.powerSums[j + k] * static_cast<long double>(fit.coefficients[k]);
        quadratic += row * static_cast<long double>(fit.coefficients[j]);
    }
    const long double fitted2 = std::max(0.0L, quadratic) + 2 * (g + m * m * u) * norm1 * norm1;
    const long double yNorm = (std::sqrt(fitted2) + m * 0x1p-52L * norm1
                               + std::sqrt(static_cast<long double>(fit.residualSumSq) * (1 + 4 * (n + 8) * u)))
                              * (1 + 0x1p-50L);
    if (!std::isfinite(yNorm) || !std::isfinite(norm1) || (yNorm > 0 && yNorm * smallest < least * least))
        return false;

    long double residual2 = 0;
    for (int j = 0; j < m; ++j) {
        long double sum = -sums.right[j];
        for (int k = 0; k < m; ++k)
            sum += sums.powerSums[j + k] * static_cast<long double>(fit.coefficients[k]);
        BoundResidual[j] = std::fabs(sum * InverseScale[j]) + g * (norm1 + yNorm);
        residual2 += BoundResidual[j] * BoundResidual[j];
    }
    const long double residual = std::sqrt(residual2);
    for (int j = 0; j < m; ++j) {  // H = L L^T, L in the lower triangle
        for (int k = 0; k <= j; ++k) {
            long double sum = sums.powerSums[j + k] * InverseScale[j] * InverseScale[k];
            for (int l = 0; l < k; ++l)
                sum -= BoundMatrix[j][l] * BoundMatrix[k][l];
            if (k < j) {
                BoundMatrix[j][k] = sum * InverseDiagonal[k];
            } else {
                if (!(sum > 0))
                    return false;
                BoundMatrix[j][j] = std::sqrt(sum);
                InverseDiagonal[j] = 1 / BoundMatrix[j][j];
            }
            BoundFactor[j][k] = static_cast<double>(BoundMatrix[j][k]);
        }
    }
    double frobenius2 = 0;  // |L^-1|_F^2, column by column of the inverse
    for (int k = 0; k < m; ++k)
        for (int j = k; j < m; ++j) {
            double sum = j == k ? 1 : 0;
            for (int l = k; l < j; ++l)
                sum -= BoundFactor[j][l] * BoundInverse[l][k];
            BoundInverse[j][k] = sum / BoundFactor[j][j];
            frobenius2 += BoundInverse[j][k] * BoundInverse[j][k];
        }
    // The inverse of L is computed in reals (L rounded to them first): its relative error
    // is within m^2 cond(L) 2^-53 and that rounding's, cond(L) <= sqrt(m |L^-1|_F^2)
    // (|L|_F^2 = trace H = m).
    const long double d = 8.0L * m * m * std::sqrt(m * static_cast<long double>(frobenius2)) * 0x1p-53L;
    if (!(d <= 0.01L))
        return false;
    const long double lambda = 1 / (frobenius2 * (1 + d) * (1 + d));
    const long double shift = m * g;
    if (!(shift <= lambda / 2))
        return false;
    const long double normwise = residual / (lambda - shift);
    const long double common = (2 * d + (m + 2) * 0x1p-53L) * frobenius2 * (1 + d) * (1 + d) * residual + shift * normwise / lambda;
    // |P| rho <= |L^-T| (|L^-1| rho), in two triangular passes.
    for (int l = 0; l < m; ++l) {
        long double sum = 0;
        for (int j = 0; j <= l; ++j)
            sum += std::fabs(BoundInverse[l][j]) * BoundResidual[j];
        BoundScratch[l] = sum;
    }
    for (int k = 0; k < m; ++k) {
        long double sum = 0;
        for (int l = k; l < m; ++l)
            sum += std::fabs(BoundInverse[l][k]) * BoundScratch[l];
        CoefficientBound[k] = std::min(normwise, sum * (1 + 4 * m * 0x1p-53L) + common);
    }
    return std::all_of(CoefficientBound, CoefficientBound + m, [](long double e) { return std::isfinite(e); });
}

// The verdict's relative error bound from CoefficientBound, in the measure of
// MeasureAgainstStable with the given zeroBelow (a coefficient that may lie on either side
// of it counting the worse way).
long double BoundedWorst(const Fit& fit, int m, long double zeroBelow)
{
    const AccuracyProbes& probes = fit.probes;
    long double lowest = 0, highest = 0;  // what the exact solution's largest term can be
    for (int k = 0; k < m; ++k) {
        const long double term = std::fabs(static_cast<long double>(fit.coefficients[k])) * probes.scale[k];
        lowest = std::max(lowest, term - CoefficientBound[k]);
        highest = std::max(highest, term + CoefficientBound[k]);
    }
    if (!(lowest > 0))
        return HUGE_VALL;
    long double worst = 0;
    for (int k = 0; k < m; ++k) {
        const long double term = std::fabs(static_cast<long double>(fit.coefficients[k])) * probes.scale[k];
        const long double e = CoefficientBound[k];
        if (term - e <= zeroBelow * highest)  // may count against the largest term
            worst = std::max(worst, e / lowest);
        if (term + e > zeroBelow * lowest)  // may count against its own
            worst = std::max(worst, term > e ? e / (term - e) : HUGE_VALL);
    }
    return worst;
}

// The fast road: where the bound proves at least ProvenDigits right digits, beyond those
// that decide the warning, the digits are the probes' estimate, never below what the bound
// proves. False where the bound falls short: then the stable solve decides.
constexpr long double ProvenDigits = ReliableDigits + 2;

long double ProbeVerdict(const Fit& fit, int m, long double& zeroBelow);

// Whether CoefficientBound shows every coefficient within 1/11 of itself, against the
// exact solution and so against the stable solve's (that solution rounded to reals).
bool EachCoefficientProved(const Fit& fit, int m)
{
    const AccuracyProbes& probes = fit.probes;
    for (int k = 0; k < m; ++k) {
        const long double term = std::fabs(static_cast<long double>(fit.coefficients[k])) * probes.scale[k];
        const long double error = CoefficientBound[k] * (1 + 0x1p-50L) + 0x1p-52L * term;
        if (!(12 * error <= term))
            return false;
    }
    return true;
}

bool ProveFromNormalEquations(const Fit& fit, int m, AccuracyVerdict& verdict)
{
    if (!NormalEquationsBound(fit, m))
        return false;
    long double zeroBelow = ZeroTermFraction;
    const long double estimate = ProbeVerdict(fit, m, zeroBelow);
    const long double proven = -std::log10(BoundedWorst(fit, m, zeroBelow) + std::ldexp(1.0L, -56));
    if (!(proven >= ProvenDigits))
        return false;
    verdict.digits = double(std::clamp(std::max(proven, estimate), 0.0L, 17.0L));
    verdict.zeroBelow = double(zeroBelow);
    verdict.measured = true;
    verdict.eachCoefficientProved = EachCoefficientProved(fit, m);
    return true;
}

// The probes' estimate in digits, and the zeroBelow it goes with.
long double ProbeVerdict(const Fit& fit, int m, long double& zeroBelow)
{
    const AccuracyProbes& probes = fit.probes;
    long double largestTerm = 0;  // max_j |c_j| * scale[j]
    for (int j = 0; j < m; ++j)
        largestTerm = std::max(largestTerm, std::fabs(static_cast<long double>(fit.coefficients[j])) * probes.scale[j]);
    long double relative = std::ldexp(1.0L, -53);
    zeroBelow = ZeroTermFraction;
    if (largestTerm > 0) {
        const ValueRange x = RangeOf(fit.x.data(), fit.PointCount());
        const ChebyshevTop top = ChebyshevRow(fit, m, x.Min, x.Max);
        // The error of the fit as a whole, every term against the largest; a coefficient
        // whose term lies below it is a 0 within the fit's error.
        const long double normwise = ProbeEstimate(fit, m, largestTerm, HUGE_VALL, top);
        zeroBelow = std::max(ZeroTermFraction, normwise);
        relative = ProbeEstimate(fit, m, largestTerm, zeroBelow, top);
    }
    const long double digits = -std::log10(relative);
    return std::isfinite(digits) ? std::clamp(digits, 0.0L, 17.0L) : 0.0L;
}

} // namespace

AccuracyVerdict EstimateAccuracy(const Fit& fit, StableOnDemand& stable, bool exact)
{
    const AccuracyProbes& probes = fit.probes;
    AccuracyVerdict verdict;
    if (!probes.valid || probes.terms != fit.Terms())
        return verdict;
    verdict.estimated = true;
    if (probes.overflowed)
        return verdict;

    // Nothing here may leave a floating-point error for the command to report.
    std::fenv_t environment;
    std::feholdexcept(&environment);
    const int m = probes.terms;
    if (m <= ExactStableTerms && ((!exact && ProveFromNormalEquations(fit, m, verdict))
                                  || MeasureAgainstStable(fit, m, stable, verdict))) {
        std::fesetenv(&environment);
        return verdict;
    }
    long double zeroBelow = ZeroTermFraction;
    verdict.digits = double(ProbeVerdict(fit, m, zeroBelow));
    verdict.zeroBelow = double(zeroBelow);
    std::fesetenv(&environment);
    return verdict;
}

std::vector<double> CoefficientDigits(const Fit& fit, StableOnDemand& stableSolve)
{
    std::vector<double> digits;
    std::fenv_t environment;
    std::feholdexcept(&environment);
    const int m = fit.Terms();
    const StableSolution& stable = stableSolve.Solution();
    if (!stable.solved || (m > ExactStableTerms && stable.digits < 2)) {
        std::fesetenv(&environment);
        return digits;
    }
    // A stable coefficient whose term over the points is below 2^-100 of the largest is a 0
    // to its own rounding, which only a coefficient as small matches.
    std::vector<long double> scale(std::size_t(m), 0.0L);
    for (int i = 0; i < fit.PointCount(); ++i) {
        long double power = 1;
        for (int k = 0; k < m; ++k, power *= fit.x[i])
            scale[std::size_t(k)] += power * power;
    }
    long double largest = 0;
    for (int k = 0; k < m; ++k) {
        scale[std::size_t(k)] = std::sqrt(scale[std::size_t(k)]);
        largest = std::max(largest, std::fabs(static_cast<long double>(stable.coefficients[k])) * scale[std::size_t(k)]);
    }
    digits.reserve(std::size_t(m));
    for (int k = 0; k < m; ++k) {
        const long double want = stable.coefficients[k];
        const long double error = std::fabs(static_cast<long double>(fit.coefficients[k]) - want);
        long double right = 17;
        const long double zero = 0x1p-100L * largest;
        if (std::isfinite(largest) && largest > 0 && std::fabs(want) * scale[std::size_t(k)] <= zero)
            right = std::fabs(static_cast<long double>(fit.coefficients[k])) * scale[std::size_t(k)] <= zero ? 17 : 0;
        else if (error > 0)
            right = want != 0 ? -std::log10(error / std::fabs(want) + std::ldexp(1.0L, -56)) : 0;
        if (!std::isfinite(right))
            right = 0;
        digits.push_back(double(std::clamp(std::min(right, static_cast<long double>(stable.digits)), 0.0L, 17.0L)));
    }
    std::fesetenv(&environment);
    return digits;
}

std::string UnreliableCoefficientsText(double digits)
{
    return "Коэффициенты ненадёжны: система нормальных уравнений плохо обусловлена (верных значащих цифр: около "
           + std::to_string(int(std::floor(digits))) + ").";
}
