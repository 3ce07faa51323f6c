/*
 * Fits a polynomial, or a straight line through ln Y, to the points of a data file and turns the
 * result into report lines and message boxes. A degree goes through ClampDegree, then a fit
 * function fills a Fit, FitReportLines reads it for the text and WarnIfUnreliable ends with the
 * verdict. FitAndTell is the shared core of both models; whether it leaves standIn set decides
 * which solve StableSolveOf hands on and which branch the verdict takes. The calls to
 * CheckFloatingPoint close each stage, so an arithmetic error surfaces at the stage that caused
 * it.
 */
#include "regression/FitCommand.h"

#include "base/CodePage.h"
#include "base/CommandErrors.h"
#include "base/PathText.h"
#include "base/UserInterface.h"
#include "input/NumberText.h"
#include "input/WholeNumber.h"
#include "regression/FittedFunction.h"
#include "regression/LeastSquares.h"
#include "regression/StableFit.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int LargestDegree = MatrixSize - 2;  // m = degree + 1 unknowns plus the label row

const char* const TableHeader = " №\tX\tYo\tYp\tYp-Yo";

std::string Number(int precision, long double x, bool mirror)
{
    return MirrorDecimalComma(RealToText(precision, 1, x), mirror);
}

// The per-point table, one line a point: "i+1 \t X \t Yo \t Yp \t Yp-Yo", every cell
// with 4 significant digits. `fitted(i, yp, difference)` gives Yp and Yp - Yo of point i,
// as reals where they are reals (their texts are then made from their bits).
// (One thread: waking the solver's workers costs more than the lines take.)
template <typename Cell, typename Fitted>
void AddPointLines(std::vector<std::string>& lines, const DataPoints& points, bool mirror, Fitted fitted)
{
    for (int i = 0; i < points.Count(); ++i) {
        // Cell is double for the polynomial and long double for the exponential, whose Yp =
        // e^fitted may exceed the range of a real.
        Cell yp, difference;
        fitted(i, yp, difference);
        std::string line;
        line.reserve(96);  // room for four cells and the conversion's slack: one allocation
        line += std::to_string(i + 1);
        line += '\t';
        AppendRealToText(line, 4, 1, points.x[i], mirror);
        line += '\t';
        AppendRealToText(line, 4, 1, points.y[i], mirror);
        line += '\t';
        AppendRealToText(line, 4, 1, yp, mirror);
        line += '\t';
        AppendRealToText(line, 4, 1, difference, mirror);
        lines.push_back(std::move(line));
    }
}

// The solver's fit of the fit's points. Where it finds the system singular, the stable
// solve of the same points decides: with dependent columns the message and the solver's
// zeros; otherwise its coefficients, which must be reals (else an overflow, as the
// solver's own would be), and the fitted values from them.
void FitAndTell(Fit& fit)
{
    const int n = fit.PointCount();
    // The number of unknowns: ln A and B for the exponential, and for a polynomial of degree 3 the
    // four coefficients A0 to A3.
    const int m = fit.model == Model::Exponential ? 2 : fit.degree + 1;
    fit.standIn.reset();
    if (FitLeastSquares(fit.x.data(), fit.modelY.data(), n, m, fit) == FitOutcome::Fitted)
        return;
    StableSolution stable = SolveStable(fit.x.data(), fit.modelY.data(), n, m);
    if (!stable.solved) {
        Dialogs().ShowMessage(SingularSystemText, "Error");
        return;
    }
    // Checked before anything is copied, so an overflow leaves the solver's zeros in the fit and
    // not a mixture of the two solutions.
    for (double c : stable.coefficients)
        if (!std::isfinite(c))
            RaiseFloatingPointOverflow();
    // The copy does not resize: fit.coefficients must already hold m elements from the solver. It
    // has to come before TakeFittedValues, which works from the coefficients in the fit.
    std::copy(stable.coefficients.begin(), stable.coefficients.end(), fit.coefficients.begin());
    TakeFittedValues(fit.x.data(), fit.modelY.data(), fit);
    // Moved last, because the lines above still read its coefficients.
    fit.standIn = std::move(stable);
}

} // namespace

std::string DataFileLine(const std::string& dataFileName)
{
    return "Файл с данными " + ShownText(FileNameOf(dataFileName));
}

std::vector<std::string> CoefficientLines(const FittedFunction& function, bool decimalComma)
{
    const std::span<const double> c = function.coefficients;
    std::vector<std::string> lines;
    if (function.model == Model::Exponential) {
        lines.emplace_back("Экспонента Y = A*exp(B*x)");
        // c[0] is ln A. The exponential is taken in extended because A may lie beyond the reals:
        // c[0] = 800 gives about 1E347, while a real ends near 1.8E308.
        lines.push_back("A = " + RealToText(8, 1, std::exp(static_cast<long double>(c[0]))));
        lines.push_back("B = " + RealToText(8, 1, c[1]));
        return lines;
    }
    const int terms = static_cast<int>(c.size());
    lines.push_back("Коэффициенты полинома " + std::to_string(terms - 1) + " степени:");
    for (int k = 0; k < terms; ++k)
        lines.push_back(std::string("A").append(std::to_string(k)).append(" = ").append(Number(8, c[k], decimalComma)));
    return lines;
}

int MaxDegree(int pointCount)
{
    // With 5 points the limit is 4, where the curve has as many coefficients as there are points;
    // a single point gives 0.
    return std::min(pointCount - 1, LargestDegree);
}

int ClampDegree(int degree, int maxDegree)
{
    // Low degrees are raised before the upper limit is tested, so the limit wins: with maxDegree
    // 0, a request of 0 becomes 1, shows the message and ends as 0.
    if (degree <= 0)
        degree = 1;
    if (degree > maxDegree) {
        Dialogs().ShowMessage("Недопустимая степень полинома. \nМаксимально возможное значение " + std::to_string(maxDegree),
                              "Error");
        degree = maxDegree;
    }
    return degree;
}

int DegreeFromText(const std::string& text, int maxDegree)
{
    return ClampDegree(WholeNumberFromText(text, DegreeSyntax).value_or(1), maxDegree);
}

int FirstPointWithoutPositiveY(std::span<const double> y)
{
    // Written as a negated comparison so that a NaN counts as not positive too; y <= 0 would let
    // it through.
    for (std::size_t i = 0; i < y.size(); ++i)
        if (!(y[i] > 0))
            return static_cast<int>(i);
    return -1;
}

std::vector<double> ModelY(const DataPoints& points, Model model)
{
    std::vector<double> y = points.y;
    // Works on a copy, so the points keep their own Y. Every Y must be above 0 here, which
    // FirstPointWithoutPositiveY tells: the logarithm of 0 is -infinity and that of a negative
    // number is NaN.
    if (model == Model::Exponential)
        for (double& value : y)
            value = static_cast<double>(std::log(static_cast<long double>(value)));
    return y;
}

void FitPolynomial(const DataPoints& points, int degree, Fit& fit)
{
    fit.model = Model::Polynomial;
    fit.degree = degree;
    fit.x = points.x;
    fit.modelY = points.y;
    FitAndTell(fit);
    CheckFloatingPoint();
}

Fit FitPolynomial(const DataPoints& points, int degree)
{
    // If the fit throws, this local Fit is lost; a caller that wants the partial results must use
    // the overload that fills its own.
    Fit fit;
    FitPolynomial(points, degree, fit);
    return fit;
}

void FitExponential(const DataPoints& points, Fit& fit)
{
    fit.model = Model::Exponential;
    fit.degree = 1;
    fit.x = points.x;
    fit.modelY = ModelY(points, Model::Exponential);
    // Checked before the solve, so that an error in the logarithms is not carried into the solver.
    CheckFloatingPoint();
    FitAndTell(fit);
    // What the report shows: A and every Yp (Yp - Yo cannot overflow then).
    volatile long double shown = std::exp(static_cast<long double>(fit.coefficients[0]));
    // The exponentials are computed only for the floating-point errors they may raise. Storing
    // them in a volatile keeps the compiler from dropping them as unused.
    for (int i = 0; i < fit.PointCount(); ++i)
        shown = FittedYp(fit, i);
    (void)shown;
    CheckFloatingPoint();
}

Fit FitExponential(const DataPoints& points)
{
    Fit fit;
    FitExponential(points, fit);
    return fit;
}

long double FittedYp(const Fit& fit, int i)
{
    const long double fitted = fit.fitted[std::size_t(i)];
    return fit.model == Model::Exponential ? std::exp(fitted) : fitted;
}

std::vector<std::string> FitReportLines(const DataPoints& points, const Fit& fit, const std::string& dataFileName)
{
    const bool exponential = fit.model == Model::Exponential;
    const bool mirror = !exponential && points.decimalComma;
    const int n = points.Count();
    const int m = fit.Terms();
    std::vector<std::string> lines;
    // Room for every line: the polynomial needs m + n + 5 (file, heading, CKO, empty line and
    // table header besides the coefficients and points), the exponential less.
    lines.reserve(std::size_t(m) + n + 6);
    lines.push_back(DataFileLine(dataFileName));
    for (std::string& line : CoefficientLines(fit.Function(), mirror))
        lines.push_back(std::move(line));
    if (exponential) {
        lines.emplace_back(TableHeader);
        AddPointLines<long double>(lines, points, false, [&](int i, long double& yp, long double& difference) {
            // The difference is formed anew from Y itself, because fit.residuals holds differences
            // of ln Y for this model.
            yp = FittedYp(fit, i);
            difference = yp - points.y[i];
        });
    } else {
        // The divisor is the degrees of freedom: 10 points and degree 2 (m = 3) give 7. With n = m
        // it would be 0, so a text stands in place of the number.
        if (n > m)
            lines.push_back("CKO(Y) = " + Number(6, std::sqrt(fit.residualSumSq / (n - m)), mirror));
        else
            lines.push_back("CKO(Y) =  не определено");
        lines.emplace_back();
        lines.emplace_back(TableHeader);
        AddPointLines<double>(lines, points, mirror, [&](int i, double& yp, double& difference) {
            yp = fit.fitted[std::size_t(i)];  // FittedYp(fit, i), which is this real
            difference = fit.residuals[std::size_t(i)];
        });
    }
    CheckFloatingPoint();
    return lines;
}

std::string UndeterminedCoefficientsText(const std::vector<int>& coefficients, bool exponential)
{
    std::string names;
    // For a polynomial {0, 2} gives "A0, A2"; for the exponential {0, 1} gives "A, B", the names
    // in the report, although coefficient 0 is fitted as ln A.
    for (int k : coefficients) {
        if (!names.empty())
            names += ", ";
        names += exponential ? (k == 0 ? "A" : "B") : "A" + std::to_string(k);
    }
    if (coefficients.size() == 1)
        return "Коэффициент " + names + " не определён: его вклад меньше погрешности подгонки.";
    return "Коэффициенты " + names + " не определены: их вклад меньше погрешности подгонки.";
}

StableOnDemand StableSolveOf(const Fit& fit)
{
    if (fit.standIn)
        return StableOnDemand(fit.x, fit.modelY, fit.Terms(), *fit.standIn);
    return StableOnDemand(fit.x, fit.modelY, fit.Terms());
}

AccuracyVerdict WarnIfUnreliable(const Fit& fit, StableOnDemand& stable, bool exact, std::vector<double>* coefficientDigits)
{
    AccuracyVerdict verdict;
    if (fit.standIn) {
        Dialogs().ShowMessage(StableStandInText, "Error");
        verdict.estimated = true;
        verdict.digits = fit.standIn->digits;
        verdict.zeroBelow = double(ZeroTermFraction);
        verdict.measured = true;
        verdict.eachCoefficientProved = true;  // they are the stable solve's own
    } else {
        verdict = EstimateAccuracy(fit, stable, exact);
    }
    // False both for too few digits and for no estimate at all; the branches below test estimated
    // again, so a singular system gets no message.
    const bool reliable = verdict.estimated && verdict.digits >= ReliableDigits;
    std::vector<double> digits;
    // The digits of each coefficient are computed only if the caller asks for them or a reliable
    // verdict has not already proved each one. Otherwise the vector stays empty and the search for
    // undetermined coefficients finds none.
    if (verdict.estimated && (coefficientDigits || (reliable && !verdict.eachCoefficientProved)))
        digits = CoefficientDigits(fit, stable);
    if (verdict.estimated && !reliable) {
        Dialogs().ShowMessage(UnreliableCoefficientsText(verdict.digits), "Error");
    } else if (reliable) {
        std::vector<int> undetermined;
        for (int k = 0; k < int(digits.size()); ++k)
            if (digits[std::size_t(k)] < 1)
                undetermined.push_back(k);
        if (!undetermined.empty())
            Dialogs().ShowMessage(UndeterminedCoefficientsText(undetermined, fit.model == Model::Exponential), "Error");
    }
    // Done after the search above has read the digits. The assignment also replaces old contents
    // with an empty vector when there is no verdict.
    if (coefficientDigits)
        *coefficientDigits = std::move(digits);
    return verdict;
}
