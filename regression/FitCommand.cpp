#include "regression/FitCommand.h"

#include "base/CodePage.h"
#include "base/CommandErrors.h"
#include "base/PathText.h"
#include "base/ProgramState.h"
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
void AddPointLines(std::vector<std::string>& lines, bool mirror, Fitted fitted)
{
    for (int i = 0; i < Program.PointCount; ++i) {
        Cell yp, difference;
        fitted(i, yp, difference);
        std::string line;
        line.reserve(96);  // room for four cells and the conversion's slack: one allocation
        line += std::to_string(i + 1);
        line += '\t';
        AppendRealToText(line, 4, 1, Program.DataX[i], mirror);
        line += '\t';
        AppendRealToText(line, 4, 1, Program.DataY[i], mirror);
        line += '\t';
        AppendRealToText(line, 4, 1, yp, mirror);
        line += '\t';
        AppendRealToText(line, 4, 1, difference, mirror);
        lines.push_back(std::move(line));
    }
}

// Keeps the file's Y values while DataY holds their logarithms, and puts them back when
// the exponential fit has its coefficients or ends early.
class KeptDataY {
public:
    KeptDataY() : kept_(Program.DataY) {}
    ~KeptDataY() { Program.DataY = kept_; }
    KeptDataY(const KeptDataY&) = delete;
    KeptDataY& operator=(const KeptDataY&) = delete;

private:
    RealArray kept_;
};

// A signed 32-bit decimal integer: an optional sign, then digits only.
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

int MaxDegree()
{
    return std::min(Program.PointCount - 1, LargestDegree);
}

int DegreeFromText(const std::string& text, int maxDegree)
{
    int degree = 1;
    degree = WholeNumberFromText(text, DegreeSyntax).value_or(degree);
    if (degree <= 0)
        degree = 1;
    if (degree > maxDegree) {
        Dialogs().ShowMessage("Недопустимая степень полинома. \nМаксимально возможное значение " + std::to_string(maxDegree),
                         "Error");
        degree = maxDegree;
    }
    return degree;
}

int FirstPointWithoutPositiveY()
{
    for (int i = 0; i < Program.PointCount; ++i)
        if (!(Program.DataY[i] > 0))
            return i;
    return -1;
}

std::vector<double> ModelY(bool exponential)
{
    std::vector<double> y(Program.DataY.begin(), Program.DataY.begin() + Program.PointCount);
    if (exponential)
        for (double& value : y)
            value = static_cast<double>(std::log(static_cast<long double>(value)));
    return y;
}

namespace {

// What the last fit command left beside the Program state: its model, and where the
// stable solve stood in for a system the solver called singular, that solve (the stand-in
// holds while Coeffs are still its coefficients).
struct LastFitRecord {
    bool exponential = false;
    bool standIn = false;
    StableSolution stable;
};
LastFitRecord LastFit;

bool StandInHolds()
{
    const int m = Program.TermCount;
    const std::vector<double>& coefficients = LastFit.stable.coefficients;
    return LastFit.standIn && int(coefficients.size()) == m
           && std::equal(coefficients.begin(), coefficients.end(), Program.Coeffs.begin());
}

// The solver's fit. Where it finds the system singular, the stable solve of the same
// points (DataY as the model fits it) decides: with dependent columns the message and the
// solver's zeros; otherwise its coefficients, which must be reals (else an overflow, as
// the solver's own would be), and the fitted values from them.
void FitAndTell(bool exponential)
{
    LastFit.exponential = exponential;
    LastFit.standIn = false;
    if (FitLeastSquares() == FitOutcome::Fitted)
        return;
    const int m = Program.TermCount;
    const StableSolution stable = SolveStable(Program.DataX.data(), Program.DataY.data(), Program.PointCount, m);
    if (!stable.solved) {
        Dialogs().ShowMessage(SingularSystemText, "Error");
        return;
    }
    for (double c : stable.coefficients)
        if (!std::isfinite(c))
            RaiseFloatingPointOverflow();
    std::copy(stable.coefficients.begin(), stable.coefficients.end(), Program.Coeffs.begin());
    TakeFittedValues();
    LastFit.standIn = true;
    LastFit.stable = stable;
}

} // namespace

long double FittedY(int i, bool exponential)
{
    const long double fitted = Program.FitY[i];
    return exponential ? std::exp(fitted) : fitted;
}

std::vector<std::string> FitPolynomial(int degree, FitReport report)
{
    Program.TermCount = degree + 1;
    FitAndTell(false);
    if (report == FitReport::None) {
        CheckFloatingPoint();
        return {};
    }

    const bool mirror = Program.DecimalComma;
    const int n = Program.PointCount;
    const int m = Program.TermCount;
    std::vector<std::string> lines;
    lines.reserve(std::size_t(m) + n + 6);
    lines.push_back(DataFileLine(Program.DataFileName));
    for (std::string& line : CoefficientLines({Model::Polynomial, {Program.Coeffs.data(), std::size_t(m)}}, mirror))
        lines.push_back(std::move(line));
    if (n > m)
        lines.push_back("CKO(Y) = " + Number(6, std::sqrt(Program.ResidualSumSq / (n - m)), mirror));
    else
        lines.push_back("CKO(Y) =  не определено");
    lines.emplace_back();
    lines.emplace_back(TableHeader);
    AddPointLines<double>(lines, mirror, [](int i, double& yp, double& difference) {
        yp = Program.FitY[i];  // FittedY(i, false), which is this real
        difference = Program.Residual[i];
    });
    CheckFloatingPoint();
    return lines;
}

std::vector<std::string> FitExponential(FitReport report)
{
    const int n = Program.PointCount;
    std::vector<std::string> lines;
    lines.reserve(std::size_t(n) + 5);
    {
        KeptDataY kept;
        const std::vector<double> logarithms = ModelY(true);
        std::copy(logarithms.begin(), logarithms.end(), Program.DataY.begin());
        CheckFloatingPoint();
        Program.TermCount = 2;
        FitAndTell(true);
        if (report == FitReport::None) {
            // What the lines would show: A and every Yp (Yp - Yo cannot overflow then).
            volatile long double shown = std::exp(static_cast<long double>(Program.Coeffs[0]));
            for (int i = 0; i < n; ++i)
                shown = FittedY(i, true);
            (void)shown;
            CheckFloatingPoint();
            return lines;
        }

        lines.push_back(DataFileLine(Program.DataFileName));
        for (std::string& line : CoefficientLines({Model::Exponential, {Program.Coeffs.data(), 2}}, false))
            lines.push_back(std::move(line));
    }
    lines.emplace_back(TableHeader);
    AddPointLines<long double>(lines, false, [](int i, long double& yp, long double& difference) {
        yp = FittedY(i, true);
        difference = yp - Program.DataY[i];
    });
    CheckFloatingPoint();
    return lines;
}

std::string UndeterminedCoefficientsText(const std::vector<int>& coefficients, bool exponential)
{
    std::string names;
    for (int k : coefficients) {
        if (!names.empty())
            names += ", ";
        names += exponential ? (k == 0 ? "A" : "B") : "A" + std::to_string(k);
    }
    if (coefficients.size() == 1)
        return "Коэффициент " + names + " не определён: его вклад меньше погрешности подгонки.";
    return "Коэффициенты " + names + " не определены: их вклад меньше погрешности подгонки.";
}

StableOnDemand StableSolveOfLastFit()
{
    const int n = Program.PointCount;
    std::vector<double> x(Program.DataX.begin(), Program.DataX.begin() + n);
    std::vector<double> y = ModelY(LastFit.exponential);
    if (StandInHolds())
        return StableOnDemand(std::move(x), std::move(y), Program.TermCount, LastFit.stable);
    return StableOnDemand(std::move(x), std::move(y), Program.TermCount);
}

AccuracyVerdict WarnIfUnreliable(StableOnDemand& stable, bool exact, std::vector<double>* coefficientDigits)
{
    AccuracyVerdict verdict;
    if (StandInHolds()) {
        Dialogs().ShowMessage(StableStandInText, "Error");
        verdict.estimated = true;
        verdict.digits = LastFit.stable.digits;
        verdict.zeroBelow = double(ZeroTermFraction);
        verdict.measured = true;
        verdict.eachCoefficientProved = true;  // they are the stable solve's own
    } else {
        verdict = EstimateAccuracy(stable, exact);
    }
    const bool reliable = verdict.estimated && verdict.digits >= ReliableDigits;
    std::vector<double> digits;
    if (verdict.estimated && (coefficientDigits || (reliable && !verdict.eachCoefficientProved)))
        digits = CoefficientDigits(stable);
    if (verdict.estimated && !reliable) {
        Dialogs().ShowMessage(UnreliableCoefficientsText(verdict.digits), "Error");
    } else if (reliable) {
        std::vector<int> undetermined;
        for (int k = 0; k < int(digits.size()); ++k)
            if (digits[std::size_t(k)] < 1)
                undetermined.push_back(k);
        if (!undetermined.empty())
            Dialogs().ShowMessage(UndeterminedCoefficientsText(undetermined, LastFit.exponential), "Error");
    }
    if (coefficientDigits)
        *coefficientDigits = std::move(digits);
    return verdict;
}
