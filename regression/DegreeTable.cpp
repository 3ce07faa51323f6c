#include "regression/DegreeTable.h"

#include "base/CommandErrors.h"
#include "input/NumberText.h"
#include "regression/AccuracyVerdict.h"
#include "regression/Confidence.h"
#include "regression/Fit.h"
#include "regression/InformationCriteria.h"
#include "regression/WorkerPool.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

double AsReal(long double value)
{
    const double real = static_cast<double>(value);
    return std::isfinite(real) ? real : NaN;
}

// Criteria keep -infinity (an exact fit, better than any other) but no other value that
// is not finite.
double Criterion(long double value)
{
    if (value == -HUGE_VALL)
        return -HUGE_VAL;
    return AsReal(value);
}

// The rounding of the solve in the residual sums of squares: below n (2^-60 |y|)² a sum
// cannot be told from 0 (the QR's own error in Qᵀy is near sqrt(n) 2^-64 |y| an entry),
// while the rounding of the data to reals leaves about n (2^-53 |y|)² / 3 and so counts
// as noise.
long double ExactBelow(const double* y, int n)
{
    long double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<long double>(y[i]) * y[i];
    return n * sum * std::ldexp(1.0L, -120);
}

} // namespace

int HighestTableDegree(const double* x, int n)
{
    if (n < 3)
        return 0;
    return std::max(0, std::min({MostTableDegree, n - 2, DistinctValues(x, n) - 1}));
}

const DegreeRow* DegreeTable::Row(int degree) const
{
    if (degree < 1 || degree > HighestDegree())
        return nullptr;
    return &rows[std::size_t(degree - 1)];
}

namespace {

// The digits of `row`: the solver's fit at its degree into `fit` (whose points are the
// table's) and the verdict on it, with `stable`, the stable solve of that degree.
void VerdictDigits(DegreeRow& row, Fit& fit, StableSolution stable, bool exact)
{
    row.digits = NaN;
    fit.degree = row.degree;
    const int n = fit.PointCount(), m = row.degree + 1;
    try {
        ClearFloatingPointFlags();
        if (FitLeastSquares(fit.x.data(), fit.modelY.data(), n, m, fit) == FitOutcome::Fitted) {
            StableOnDemand onDemand(fit.x, fit.modelY, m, std::move(stable));
            const AccuracyVerdict verdict = EstimateAccuracy(fit, onDemand, exact);
            if (verdict.estimated)
                row.digits = verdict.digits;
        } else if (stable.solved) {  // the stable solve stands in for the solver
            row.digits = stable.digits;
        }
    } catch (const FloatingPointError&) {
    }
}

} // namespace

DegreeTable MakeDegreeTable(const double* x, const double* y, int n, int highestDegree, TableDigits digits)
{
    DegreeTable table;
    table.points = n;
    const int most = HighestTableDegree(x, n);
    if (most < 1) {
        table.gap = n < 3 ? DegreeTableGap::TooFewPoints : DegreeTableGap::TooFewDistinctX;
        return table;
    }
    const int degree = highestDegree >= 1 ? std::min(highestDegree, most) : most;
    const StableSolution stable = SolveStable(x, y, n, degree + 1);
    if (digits == TableDigits::None)
        return MakeDegreeTable(stable, x, y, n);

    // With digits, the stable solve of every lower degree too (where the verdict measures,
    // and where it stands in for the solver): each costs far more than the fit itself, and
    // they, with the table's own statistics, are independent of one another. They share the
    // worker pool's threads, each solve then on its own thread with the same results. The
    // high degrees cost the most: the parts take them in turn from the top, and the part
    // with the least of them makes the table. Only the solves' coefficients and digits are
    // kept.
    KeptFloatingPointEnvironment kept;
    std::vector<StableSolution> solves(static_cast<std::size_t>(degree));
    auto work = [&](int part, int parts) {
        for (int r = degree - 2 - part; r >= 0; r -= parts) {
            StableSolution& made = solves[std::size_t(r)];
            made = SolveStable(x, y, n, r + 2);
            made.factor.reset();
        }
        if (part == parts - 1)
            table = MakeDegreeTable(stable, x, y, n);
    };
    const int parts = std::min(degree, WorkerPool::Instance().FreeThreadCount());
    if (parts <= 1)
        work(0, 1);
    else
        WorkerPool::Instance().Run(parts, work);
    solves.back() = stable;

    // The solver and the verdict keep their working storage to themselves: one degree
    // after another.
    Fit fit;
    fit.model = Model::Polynomial;
    fit.x.assign(x, x + n);
    fit.modelY.assign(y, y + n);
    for (std::size_t r = 0; r < table.rows.size(); ++r)
        VerdictDigits(table.rows[r], fit, std::move(solves[r]), digits == TableDigits::ExactVerdict);
    return table;
}

DegreeTable MakeDegreeTable(const StableSolution& stable, const double* x, const double* y, int n)
{
    DegreeTable table;
    table.points = n;
    if (n < 3) {
        table.gap = DegreeTableGap::TooFewPoints;
        return table;
    }
    if (!stable.solved || !stable.factor || stable.factor->terms < 2) {
        table.gap = DegreeTableGap::TooFewDistinctX;
        return table;
    }
    KeptFloatingPointEnvironment kept;
    table.gap = DegreeTableGap::None;
    const StableFactor& factor = *stable.factor;
    // Every degree keeps a degree of freedom, and none goes beyond the exact solve's.
    const int terms = std::min({factor.terms, n - 1, MostTableDegree + 1});
    const std::vector<long double>& q = factor.rotatedY;
    const long double exactBelow = ExactBelow(y, n);

    // The residual sum of squares of k coefficients, k = 1 .. terms: the sum of the squares
    // of the entries of Qᵀy from k on, whose rounding grows with the condition of the first
    // k columns alone; at the top the solve's own (exact). What the k-th term takes up,
    // gain[k], is the square of entry k. rss[1] (the constant alone) is the total sum of
    // squares about the mean.
    std::vector<long double> rss(std::size_t(terms) + 1, 0.0L), gain(std::size_t(terms) + 1, 0.0L);
    long double tail = 0;
    for (int i = n - 1; i >= 1; --i) {
        tail += q[std::size_t(i)] * q[std::size_t(i)];
        if (i <= terms)
            rss[std::size_t(i)] = tail;
        if (i < terms)
            gain[std::size_t(i)] = q[std::size_t(i)] * q[std::size_t(i)];
    }
    // Where the refinement lost its residuals beyond the range of reals (Y near 1e300),
    // the tail stands.
    if (factor.terms == terms && std::isfinite(stable.residualSumSq))
        rss[std::size_t(terms)] = stable.residualSumSq;
    for (long double& sum : rss)
        if (sum <= exactBelow)
            sum = 0;
    const long double total = rss[1];

    // Leverages and residuals of every degree at every point, from row i of Q, w = R⁻ᵀ c(x_i):
    // at k terms h_i = sum of w_j² and the fitted value the sum of w_j (Qᵀy)_j, j < k.
    // Where h_i is near 1 that leaves 1 - h_i to cancellation (and the rounding of w grows
    // with R's condition): there Qᵀ e_i gives both without it, 1 - h_i as the sum of the
    // squares of its entries from k on and r_i as the sum of their products with Qᵀy.
    std::vector<long double> upper(std::size_t(terms) * terms);  // R, row after row
    for (int i = 0; i < terms; ++i)
        for (int j = i; j < terms; ++j)
            upper[std::size_t(i) * terms + j] = factor.R(i, j);
    std::vector<long double> press(std::size_t(terms) + 1, 0.0L);
    std::vector<bool> pressDefined(std::size_t(terms) + 1, true);
    std::vector<long double> free(std::size_t(terms) + 1), residual(std::size_t(terms) + 1), unit;
    for (int i = 0; i < n; ++i) {
        std::vector<long double> w = factor.Basis(x[i], terms);
        long double leverage = 0, fitted = 0;
        for (int j = 0; j < terms; ++j) {
            long double sum = w[std::size_t(j)];
            for (int l = 0; l < j; ++l)
                sum -= upper[std::size_t(l) * terms + j] * w[std::size_t(l)];
            w[std::size_t(j)] = sum / upper[std::size_t(j) * terms + j];
            leverage += w[std::size_t(j)] * w[std::size_t(j)];
            fitted += w[std::size_t(j)] * q[std::size_t(j)];
            free[std::size_t(j) + 1] = 1 - leverage;
            residual[std::size_t(j) + 1] = y[i] - fitted;
        }
        if (!(free[std::size_t(terms)] >= 0.5L)) {
            unit.assign(std::size_t(n), 0.0L);
            unit[std::size_t(i)] = 1;
            factor.ApplyQTransposed(unit);
            long double rest = 0, off = 0;  // from entry k on
            for (int j = n - 1; j >= 0; --j) {
                rest += unit[std::size_t(j)] * unit[std::size_t(j)];
                off += unit[std::size_t(j)] * q[std::size_t(j)];
                if (j <= terms) {
                    free[std::size_t(j)] = rest;
                    residual[std::size_t(j)] = off;
                }
            }
        }
        for (int k = 2; k <= terms; ++k) {
            if (!(free[std::size_t(k)] > 0)) {
                pressDefined[std::size_t(k)] = false;
                continue;
            }
            const long double deleted = (rss[std::size_t(k)] == 0 ? 0 : residual[std::size_t(k)]) / free[std::size_t(k)];
            press[std::size_t(k)] += deleted * deleted;
        }
    }

    for (int k = 2; k <= terms; ++k) {
        DegreeRow row;
        row.degree = k - 1;
        const long double sum = rss[std::size_t(k)];
        row.residualSumSq = sum;
        const int nu = n - k;
        const long double variance = sum / nu;
        row.residualSd = AsReal(std::sqrt(variance));
        if (total > 0) {
            row.rSquared = AsReal(1 - sum / total);
            row.adjustedRSquared = AsReal(1 - sum / total * (n - 1) / nu);
        }
        row.aicc = Criterion(Aicc(sum, n, k));
        row.bic = Criterion(Bic(sum, n, k));
        if (pressDefined[std::size_t(k)])
            row.press = AsReal(press[std::size_t(k)]);
        if (!(rss[std::size_t(k) - 1] == 0 && sum == 0)) {
            const long double f = sum > 0 ? gain[std::size_t(k) - 1] / variance : HUGE_VALL;
            row.fStatistic = sum > 0 ? AsReal(f) : HUGE_VAL;
            row.fPValue = AsReal(FisherUpperTail(f, 1, nu));
        }
        table.rows.push_back(row);
    }

    // The recommendation: the lowest exact fit, else the least AICc.
    for (const DegreeRow& row : table.rows)
        if (row.residualSumSq == 0) {
            table.recommendedDegree = row.degree;
            table.exact = true;
            return table;
        }
    double least = HUGE_VAL;
    for (const DegreeRow& row : table.rows)
        if (row.aicc < least) {
            least = row.aicc;
            table.recommendedDegree = row.degree;
        }
    return table;
}

namespace {

std::string Figure(double value, int digits = 3)
{
    return RealToText(digits, 1, value);
}

std::string DegreeWord(int degree)
{
    return "степени " + std::to_string(degree);
}

} // namespace

std::vector<std::string> DegreeAdvice(const DegreeTable& table, int fittedDegree)
{
    std::vector<std::string> lines;
    switch (table.gap) {
    case DegreeTableGap::TooFewPoints:
        lines.push_back("Степень не выбрать: нужно не меньше трёх точек.");
        break;
    case DegreeTableGap::TooFewDistinctX:
        lines.push_back("Степень не выбрать: все значения X одинаковы.");
        break;
    case DegreeTableGap::None:
        break;
    }
    if (table.gap == DegreeTableGap::None) {
        const DegreeRow* chosen = table.Row(table.recommendedDegree);
        if (table.exact) {
            lines.push_back("Точки лежат на полиноме " + DegreeWord(chosen->degree)
                            + " с точностью до округления: данные поддерживают эту степень.");
        } else if (!chosen) {
            lines.push_back("По AICc степень не выбрать: AICc определён, только если точек не меньше 5.");
        } else {
            const DegreeRow* rival = nullptr;  // the least AICc among the other degrees
            for (const DegreeRow& row : table.rows)
                if (&row != chosen && std::isfinite(row.aicc) && (!rival || row.aicc < rival->aicc))
                    rival = &row;
            if (!rival) {
                lines.push_back("По AICc данные поддерживают степень " + std::to_string(chosen->degree)
                                + ": AICc определён только у неё.");
            } else {
                const double difference = rival->aicc - chosen->aicc;
                if (difference >= 2)
                    lines.push_back("По AICc данные поддерживают степень " + std::to_string(chosen->degree) + ": у "
                                    + DegreeWord(rival->degree) + " AICc больше на " + CriterionDifferenceText(difference) + ".");
                else
                    lines.push_back("По AICc данные поддерживают степень " + std::to_string(chosen->degree)
                                    + ", но не уверенно: у " + DegreeWord(rival->degree) + " AICc больше лишь на "
                                    + CriterionDifferenceText(difference) + ".");
            }
        }
    }
    if (fittedDegree >= 1) {
        if (const DegreeRow* row = table.Row(fittedDegree); row && row->fPValue > SignificanceLevel)
            lines.push_back("Старший член " + DegreeWord(fittedDegree) + " незначим: p = " + Figure(row->fPValue)
                            + " > " + Figure(SignificanceLevel) + " (F-критерий против " + DegreeWord(fittedDegree - 1)
                            + ").");
        const int m = fittedDegree + 1;
        if (table.points < LeastPointsPerCoefficient * m)
            lines.push_back("Точек на коэффициент меньше " + Figure(LeastPointsPerCoefficient) + " у " + DegreeWord(fittedDegree)
                            + ": N/m = " + std::to_string(table.points) + "/" + std::to_string(m) + " = "
                            + Figure(double(table.points) / m) + ".");
    }
    return lines;
}
