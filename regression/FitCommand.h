// The fit command without its window: the degree rules, the two models, the report text
// that the text area shows (and the results file later copies) and the verdict's messages.
#pragma once

#include "input/DataFileReader.h"
#include "regression/AccuracyVerdict.h"
#include "regression/Fit.h"
#include "regression/FittedFunction.h"

#include <span>
#include <string>
#include <vector>

// The largest degree that `pointCount` points allow: pointCount - 1, never more than 999
// (the most that the solver's matrix holds).
int MaxDegree(int pointCount);

// The degree rules: 0 and negative degrees become 1 without a message; a degree above
// `maxDegree` shows "Недопустимая степень полинома. \nМаксимально возможное значение "
// + maxDegree (caption "Error") and becomes `maxDegree`.
int ClampDegree(int requested, int maxDegree);

// The degree typed in the degree box: a signed 32-bit decimal integer (anything else gives
// 1), then ClampDegree.
int DegreeFromText(const std::string& text, int maxDegree);

// "Файл с данными " + the name of the data file `dataFileName` without its folder: the
// first line of the reports and of the value table.
std::string DataFileLine(const std::string& dataFileName);

// The coefficient lines of a fitted function: "Коэффициенты полинома <degree> степени:"
// and "A<k> = <c[k]>" (mirrored by `decimalComma`), or "Экспонента Y = A*exp(B*x)",
// "A = <e^c[0]>", "B = <c[1]>" (never mirrored); numbers by RealToText(8, 1, ...).
std::vector<std::string> CoefficientLines(const FittedFunction& function, bool decimalComma);

// The exponential model takes the logarithm of every Y, so it is offered only when every
// Y is above 0. Returns the index of the first Y that is not, or -1.
int FirstPointWithoutPositiveY(std::span<const double> y);

// The Y values that the solver fits for the model: the points' Y, or for the exponential
// model their natural logarithms (each taken in extended, stored as a real).
std::vector<double> ModelY(const DataPoints& points, Model model);

// The message of a singular system (caption "Error"), shown by FitPolynomial and
// FitExponential right after the solver, before the report: where the columns of the
// fit are dependent (fewer distinct X than coefficients), so that the stable solve has no
// answer either. The report then shows zeros.
inline constexpr const char* SingularSystemText = "Система нормальных уравнений несовместима!";

// Where the solver finds a pivot below its threshold but the columns are independent, the
// stable solve's coefficients stand in for the zeros (with the fitted values, residuals
// and their sum of squares from them, as TakeFittedValues makes them), and
// WarnIfUnreliable says so with this message (caption "Error") after the report.
inline constexpr const char* StableStandInText
    = "Коэффициенты получены устойчивым методом: ведущий элемент системы нормальных уравнений меньше порога 1E-37.";

// "Коэффициенты A8, A9 не определены: их вклад меньше погрешности подгонки.", or for one
// coefficient "Коэффициент A8 не определён: его вклад меньше погрешности подгонки.", with
// the names of the report: A<k>, or A and B for the exponential model.
std::string UndeterminedCoefficientsText(const std::vector<int>& coefficients, bool exponential);

// The polynomial of `degree` (1 .. MaxDegree, after the degree rules) fitted to the points
// into `fit`, with the messages of a singular system. `fit` is filled as the fit goes:
// after a floating-point error (FloatingPointError) it holds what the fit had reached, the
// solver's zeros or every value it had written.
void FitPolynomial(const DataPoints& points, int degree, Fit& fit);
Fit FitPolynomial(const DataPoints& points, int degree);

// The exponential model Y = A*exp(B*x) fitted as ln Y = ln A + B*x to points whose every Y
// is above 0, into `fit` as FitPolynomial does; A and every Yp (FittedYp) must be within
// the extended range, else FloatingPointError with the fit complete.
void FitExponential(const DataPoints& points, Fit& fit);
Fit FitExponential(const DataPoints& points);

// Yp of point i as the report's table shows it: fitted[i], or for the exponential model
// e^fitted[i] (fitted then holds ln Yp).
long double FittedYp(const Fit& fit, int i);

// The report of `fit` of `points` read from `dataFileName`, as the text area shows it:
// the file line, the coefficient lines, for the polynomial the CKO line and an empty line,
// then " №\tX\tYo\tYp\tYp-Yo" and a line per point; the polynomial's numbers mirrored by
// the points' decimal comma. A floating-point error on the way throws FloatingPointError.
std::vector<std::string> FitReportLines(const DataPoints& points, const Fit& fit, const std::string& dataFileName);

// The stable solve of the fit's points as it took them (x and modelY), for the verdict and
// whatever else reads it; where it stood in for the solver, that solve.
StableOnDemand StableSolveOf(const Fit& fit);

// The end of a fit, after its report and graph: the accuracy verdict on it, and its
// messages (caption "Error"), in this order:
// - StableStandInText where the stable solve stood in; the verdict is then its own
//   digits, measured;
// - when fewer than ReliableDigits digits can be trusted, UnreliableCoefficientsText;
// - otherwise, where some coefficients have less than one right digit of their own
//   (CoefficientDigits: their terms lie within the fit's error, which the verdict allows
//   for), UndeterminedCoefficientsText naming them.
// After a singular system there is no verdict (estimated is false) and no message. `stable`
// (StableSolveOf the fit) and `exact` as for EstimateAccuracy. `coefficientDigits`, when
// given, receives CoefficientDigits (empty without a verdict).
AccuracyVerdict WarnIfUnreliable(const Fit& fit, StableOnDemand& stable, bool exact = false,
                                 std::vector<double>* coefficientDigits = nullptr);
