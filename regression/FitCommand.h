// The fit command without its window: the degree rules, the two models and the report
// text that the memo shows (and the results file later copies).
#pragma once

#include "regression/AccuracyVerdict.h"
#include "regression/FittedFunction.h"

#include <string>
#include <vector>

// The largest degree the loaded data allow: PointCount - 1, never more than 999 (the most
// that NormalMatrix holds).
int MaxDegree();

// The degree typed in the degree box: a signed 32-bit decimal integer, anything else
// gives 1; 0 and negative degrees become 1 without a message; a degree above
// `maxDegree` shows "Недопустимая степень полинома. \nМаксимально возможное значение "
// + maxDegree (caption "Error") and becomes `maxDegree`.
int DegreeFromText(const std::string& text, int maxDegree);

// "Файл с данными " + the name of the data file `dataFileName` without its folder: the
// first line of the reports and of the value table.
std::string DataFileLine(const std::string& dataFileName);

// The coefficient lines of a fitted function: "Коэффициенты полинома <degree> степени:"
// and "A<k> = <c[k]>" (mirrored by `decimalComma`), or "Экспонента Y = A*exp(B*x)",
// "A = <e^c[0]>", "B = <c[1]>" (never mirrored); numbers by RealToText(8, 1, ...).
std::vector<std::string> CoefficientLines(const FittedFunction& function, bool decimalComma);

// The exponential model takes the logarithm of every Y, so it is offered only when every
// loaded Y is above 0. Returns the index of the first point whose Y is not, or -1.
int FirstPointWithoutPositiveY();

// The Y values that the solver fits for the model: DataY[0 .. PointCount-1], or for the
// exponential model their natural logarithms (each taken in extended, stored as a real).
std::vector<double> ModelY(bool exponential);

// Whether a fit writes its report's lines, or only computes every value they show (so
// that a floating-point error ends it just the same), for a caller that reports the fit
// in another form.
enum class FitReport { Lines, None };

// The message of a singular system (caption "Error"), shown by FitPolynomial and
// FitExponential right after the solver, before the report: where the columns of the
// fit are dependent (fewer distinct X than coefficients), so that the stable solve has no
// answer either. The report then shows zeros.
inline constexpr const char* SingularSystemText = "Система нормальных уравнений несовместима!";

// Where the solver finds a pivot below its threshold but the columns are independent, the
// stable solve's coefficients stand in for the zeros (with FitY, Residual and
// ResidualSumSq from them, as TakeFittedValues makes them), and WarnIfUnreliable says so
// with this message (caption "Error") after the report.
inline constexpr const char* StableStandInText
    = "Коэффициенты получены устойчивым методом: ведущий элемент системы нормальных уравнений меньше порога 1E-37.";

// "Коэффициенты A8, A9 не определены: их вклад меньше погрешности подгонки.", or for one
// coefficient "Коэффициент A8 не определён: его вклад меньше погрешности подгонки.", with
// the names of the report: A<k>, or A and B for the exponential model.
std::string UndeterminedCoefficientsText(const std::vector<int>& coefficients, bool exponential);

// TermCount = degree + 1, FitLeastSquares, and the polynomial report's lines.
std::vector<std::string> FitPolynomial(int degree, FitReport report = FitReport::Lines);

// The exponential model Y = A*exp(B*x) fitted as ln Y = ln A + B*x, and its report's
// lines. DataY holds ln Y only while the fit runs; it holds the file's values again
// afterwards, also when the fit ends with an error.
std::vector<std::string> FitExponential(FitReport report = FitReport::Lines);

// Yp of point i as the report's table shows it: FitY[i], or for the exponential model
// e^FitY[i] (FitY then holds the fitted ln Y).
long double FittedY(int i, bool exponential);

// The stable solve of the last fit's points as it took them (DataX, and DataY or their
// logarithms), for the verdict and whatever else reads it; where it stood in for the
// solver, that solve.
StableOnDemand StableSolveOfLastFit();

// The end of a fit, after its report and graph: the accuracy verdict on it, and its
// messages (caption "Error"), in this order:
// - StableStandInText where the stable solve stood in; the verdict is then its own
//   digits, measured;
// - when fewer than ReliableDigits digits can be trusted, UnreliableCoefficientsText;
// - otherwise, where some coefficients have less than one right digit of their own
//   (CoefficientDigits: their terms lie within the fit's error, which the verdict allows
//   for), UndeterminedCoefficientsText naming them.
// After a singular system there is no verdict (estimated is false) and no message. `stable`
// (StableSolveOfLastFit) and `exact` as for EstimateAccuracy. `coefficientDigits`, when
// given, receives CoefficientDigits() (empty without a verdict).
AccuracyVerdict WarnIfUnreliable(StableOnDemand& stable, bool exact = false,
                                 std::vector<double>* coefficientDigits = nullptr);
