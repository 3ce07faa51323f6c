// The fit command without its window: the degree rules, both reports line by line, and
// the points' Y untouched by the exponential fit; the stable solve in place of a system
// that only the solver's threshold calls singular.
#include "base/CommandErrors.h"
#include "common/NormalEquationsFaults.h"
#include "common/ScriptedUi.h"
#include "input/NumberText.h"
#include "regression/FitCommand.h"
#include "regression/FittedFunction.h"
#include "regression/LeastSquares.h"
#include "regression/StableFit.h"

#include <QtTest>

#include <cmath>
#include <cstring>

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(FaultPoints)

namespace {

using Lines = std::vector<std::string>;

// The points loaded, and the last fit of them.
DataPoints Points;
Fit LastFit;

void Load(const std::vector<double>& x, const std::vector<double>& y, bool decimalComma = false)
{
    Points.x = x;
    Points.y = y;
    Points.decimalComma = decimalComma;
}

// The fit command's fit and report.
Lines Polynomial(int degree)
{
    LastFit = FitPolynomial(Points, degree);
    return FitReportLines(Points, LastFit, "/lab/runs/run1.dat");
}

Lines Exponential()
{
    LastFit = FitExponential(Points);
    return FitReportLines(Points, LastFit, "/lab/runs/run1.dat");
}

QStringList ToQt(const Lines& lines)
{
    QStringList list;
    for (const std::string& line : lines)
        list << QString::fromStdString(line);
    return list;
}

} // namespace

class TestFitCommand : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        Points = DataPoints{};
        LastFit = Fit{};
        ClearFloatingPointFlags();
    }
    void maxDegree();
    void firstPointWithoutPositiveY_data();
    void firstPointWithoutPositiveY();
    void degreeTexts_data();
    void degreeTexts();
    void degreeRules_data();
    void degreeRules();
    void polynomialReport_data();
    void polynomialReport();
    void ckoUndefinedAndDenominatorOne();
    void exponentialReport_data();
    void exponentialReport();
    void exponentialOfTwoExpHalfX();
    void exponentialSingular();
    void polynomialSingular();
    void stableSolveStandsIn_data();
    void stableSolveStandsIn();
    void standInBeyondTheRealRange();
    void fittedValuesAsTheSolverLeavesThem_data();
    void fittedValuesAsTheSolverLeavesThem();
    void pointsUntouchedAfterError();
    void unreliableBelowThreeDigits();
};

void TestFitCommand::maxDegree()
{
    QCOMPARE(MaxDegree(10), 9);
    QCOMPARE(MaxDegree(1000), 999);
    QCOMPARE(MaxDegree(1001), 999);
}

// The expected value is a zero-based index, or -1 when all Y are above 0. With {1, 0, -3} the
// answer is 1, not 2, because the first such point counts.
void TestFitCommand::firstPointWithoutPositiveY_data()
{
    QTest::addColumn<std::vector<double>>("y");
    QTest::addColumn<int>("first");
    QTest::newRow("all above 0") << std::vector<double>{1, 2e-300, 3} << -1;
    QTest::newRow("0 in the middle") << std::vector<double>{1, 0, -3} << 1;
    QTest::newRow("-0 first") << std::vector<double>{-0.0, 2, 3} << 0;
    QTest::newRow("negative last") << std::vector<double>{1, 2, -1e-300} << 2;
    // NaN <= 0 is false, so the condition has to be "not above 0" for this row to give 1.
    QTest::newRow("NaN") << std::vector<double>{1, std::nan(""), 3} << 1;
}

// The window's exponential check box and approxia-fit --exp decide with this one test.
void TestFitCommand::firstPointWithoutPositiveY()
{
    QFETCH(std::vector<double>, y);
    QFETCH(int, first);
    std::vector<double> longer = y;
    longer.push_back(-1);  // beyond the points: not looked at
    QCOMPARE(FirstPointWithoutPositiveY({longer.data(), y.size()}), first);
}

// Text that is not a whole number from 1 up gives degree 1 silently; a number above the maximum
// gives the maximum and a message naming it.
void TestFitCommand::degreeTexts_data()
{
    QTest::addColumn<std::string>("text");
    QTest::addColumn<int>("maxDegree");
    QTest::addColumn<int>("degree");
    QTest::addColumn<std::string>("message");
    const std::string none;
    QTest::newRow("0") << std::string("0") << 9 << 1 << none;
    QTest::newRow("empty") << std::string() << 9 << 1 << none;
    QTest::newRow("abc") << std::string("abc") << 9 << 1 << none;
    QTest::newRow("2.5") << std::string("2.5") << 9 << 1 << none;
    QTest::newRow("-3") << std::string("-3") << 9 << 1 << none;
    QTest::newRow("sign only") << std::string("-") << 9 << 1 << none;
    // One more than the largest int counts as unreadable and gives 1, while 2147483647 below is
    // read as a number and cut to 9 with the message.
    QTest::newRow("out of 32 bits") << std::string("2147483648") << 9 << 1 << none;
    QTest::newRow("blank after") << std::string("3 ") << 9 << 1 << none;
    QTest::newRow("3") << std::string("3") << 9 << 3 << none;
    QTest::newRow("+4") << std::string("+4") << 9 << 4 << none;
    QTest::newRow("at the maximum") << std::string("9") << 9 << 9 << none;
    QTest::newRow("12 with 10 points") << std::string("12") << 9 << 9
                                       << std::string("Недопустимая степень полинома. \nМаксимально возможное значение 9");
    QTest::newRow("largest int") << std::string("2147483647") << 9 << 9
                                 << std::string("Недопустимая степень полинома. \nМаксимально возможное значение 9");
    QTest::newRow("1000 with 1001 points") << std::string("1000") << 999 << 999
                                           << std::string("Недопустимая степень полинома. \nМаксимально возможное значение 999");
}

void TestFitCommand::degreeTexts()
{
    QFETCH(std::string, text);
    QFETCH(int, maxDegree);
    QFETCH(int, degree);
    QFETCH(std::string, message);
    ScriptedUi ui;
    QCOMPARE(DegreeFromText(text, maxDegree), degree);
    if (message.empty()) {
        QVERIFY(ui.messages.empty());
    } else {
        // A failed QCOMPARE leaves the function, so messages[0] is not read when nothing was
        // shown.
        QCOMPARE(ui.messages.size(), std::size_t(1));
        QCOMPARE(ui.messages[0].text, message);
        QCOMPARE(ui.messages[0].caption, std::string("Error"));
    }
}

void TestFitCommand::degreeRules_data()
{
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("degree");
    QTest::addColumn<bool>("message");
    QTest::newRow("0") << 0 << 1 << false;
    QTest::newRow("-3") << -3 << 1 << false;
    QTest::newRow("3") << 3 << 3 << false;
    QTest::newRow("at the maximum") << 9 << 9 << false;
    QTest::newRow("12 with 10 points") << 12 << 9 << true;
    QTest::newRow("largest int") << 2147483647 << 9 << true;
}

// The rules a degree already read goes through (approxia-fit --degree): those of the
// degree box after its text.
void TestFitCommand::degreeRules()
{
    QFETCH(int, requested);
    QFETCH(int, degree);
    QFETCH(bool, message);
    ScriptedUi ui;
    QCOMPARE(ClampDegree(requested, 9), degree);
    QCOMPARE(ui.messages.size(), std::size_t(message ? 1 : 0));
    if (message) {
        QCOMPARE(ui.messages[0].text, std::string("Недопустимая степень полинома. \nМаксимально возможное значение 9"));
        QCOMPARE(ui.messages[0].caption, std::string("Error"));
    }
}

// y on 0.5 .. 3.5 fits the line -0.55 + 0.9x with deviations -0.1, -0.2, 0.7, -0.4 and
// CKO sqrt(0.7 / 2).
void TestFitCommand::polynomialReport_data()
{
    QTest::addColumn<bool>("comma");
    QTest::addColumn<QStringList>("lines");
    const QStringList points = {"Файл с данными run1.dat",
                                "Коэффициенты полинома 1 степени:",
                                "A0 = -0.55",
                                "A1 = 0.9",
                                "CKO(Y) = 0.591608",
                                "",
                                " №\tX\tYo\tYp\tYp-Yo",
                                "1\t0.5\t0\t-0.1\t-0.1",
                                "2\t1.5\t1\t0.8\t-0.2",
                                "3\t2.5\t1\t1.7\t0.7",
                                "4\t3.5\t3\t2.6\t-0.4"};
    // The file line is left out of the replacement because the dot in "run1.dat" must stay; the
    // other lines swap their points for commas.
    QStringList commas;
    for (const QString& line : points)
        commas << (line.startsWith("Файл") ? line : QString(line).replace('.', ','));
    QTest::newRow("decimal points") << false << points;
    QTest::newRow("decimal commas") << true << commas;
}

void TestFitCommand::polynomialReport()
{
    QFETCH(bool, comma);
    QFETCH(QStringList, lines);
    Load({0.5, 1.5, 2.5, 3.5}, {0, 1, 1, 3}, comma);
    QCOMPARE(ToQt(Polynomial(1)), lines);
    QCOMPARE(LastFit.Terms(), 2);
}

void TestFitCommand::ckoUndefinedAndDenominatorOne()
{
    Load({0, 1, 2, 3}, {0, 1, 1, 3});
    const Lines full = Polynomial(3);
    QCOMPARE(full.size(), std::size_t(2 + 4 + 3 + 4));
    QCOMPARE(full[6], std::string("CKO(Y) =  не определено"));
    QCOMPARE(full[5].substr(0, 5), std::string("A3 = "));

    // The quadratic misses by 0.15, -0.45, 0.45, -0.15: sqrt(0.45 / (4 - 3)) = 0.670820...
    const Lines one = Polynomial(2);
    QCOMPARE(one[5], std::string("CKO(Y) = 0.67082"));
}

void TestFitCommand::exponentialReport_data()
{
    QTest::addColumn<bool>("comma");
    QTest::newRow("decimal points") << false;
    QTest::newRow("decimal commas are not mirrored") << true;
}

// Y = e^x at x = 0, 1, 2: A = 1, B = 1, and the per-point table in the linear domain.
void TestFitCommand::exponentialReport()
{
    QFETCH(bool, comma);
    const std::vector<double> y = {1.5, std::exp(1.0) * 1.5, std::exp(2.0) * 1.5};
    Load({0, 1, 2}, y, comma);
    const QStringList lines = ToQt(Exponential());
    const QStringList want = {"Файл с данными run1.dat",
                              "Экспонента Y = A*exp(B*x)",
                              "A = 1.5",
                              "B = 1",
                              " №\tX\tYo\tYp\tYp-Yo"};
    QCOMPARE(lines.mid(0, 5), want);
    QCOMPARE(lines.size(), 8);
    QVERIFY(lines[5].startsWith("1\t0\t1.5\t1.5\t"));
    QVERIFY(lines[6].startsWith("2\t1\t4.077\t4.077\t"));
    QVERIFY(lines[7].startsWith("3\t2\t11.08\t11.08\t"));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(Points.y[i], y[i]);
    QCOMPARE(LastFit.Terms(), 2);
}

void TestFitCommand::exponentialOfTwoExpHalfX()
{
    std::vector<double> x, y;
    for (int i = 0; i < 12; ++i) {
        x.push_back(i * 0.75 - 2);
        y.push_back(std::stod(QString::number(2 * std::exp(0.5 * x.back()), 'g', 15).toStdString()));
    }
    Load(x, y);
    const Lines lines = Exponential();
    QCOMPARE(lines[2], std::string("A = 2"));
    QCOMPARE(lines[3], std::string("B = 0.5"));
    QCOMPARE(int(lines.size()), 5 + 12);
    for (int i = 0; i < 12; ++i) {
        const long double yp = std::exp(static_cast<long double>(LastFit.fitted[i]));
        QVERIFY(std::fabs(double(yp - y[i])) < 1e-13 * y[i]);
    }
}

void TestFitCommand::exponentialSingular()
{
    ScriptedUi ui;
    Load({3, 3, 3}, {1, 2, 4});
    const QStringList lines = ToQt(Exponential());
    QCOMPARE(ui.messages.size(), std::size_t(1));
    QCOMPARE(ui.messages[0].text, std::string("Система нормальных уравнений несовместима!"));
    QCOMPARE(ui.messages[0].caption, std::string("Error"));
    QCOMPARE(lines[2], QString("A = 1"));
    QCOMPARE(lines[3], QString("B = 0"));
    QCOMPARE(lines[5], QString("1\t3\t1\t1\t0"));
    QCOMPARE(lines[6], QString("2\t3\t2\t1\t-1"));
    QCOMPARE(lines[7], QString("3\t3\t4\t1\t-3"));
}

// The solver only says that the system is singular; the fit command shows the message,
// once, and the report of zeros follows.
void TestFitCommand::polynomialSingular()
{
    ScriptedUi ui;
    Load({4, 4, 4}, {1, 2, 3});
    const QStringList lines = ToQt(Polynomial(1));
    QCOMPARE(ui.messages.size(), std::size_t(1));
    QCOMPARE(ui.messages[0].text, std::string("Система нормальных уравнений несовместима!"));
    QCOMPARE(ui.messages[0].caption, std::string("Error"));
    QCOMPARE(lines[2], QString("A0 = 0"));
    QCOMPARE(lines[3], QString("A1 = 0"));
}

void TestFitCommand::stableSolveStandsIn_data()
{
    QTest::addColumn<FaultPoints>("points");
    QTest::addColumn<int>("degree");  // 0: the exponential model
    QTest::newRow("X log-spaced 1e-7 .. 1e-3, degree 5") << LogSpacedX(-7, -3, 9) << 5;
    QTest::newRow("X log-spaced 1e-8 .. 1e-4, degree 4") << LogSpacedX(-8, -4, 9) << 4;
    QTest::newRow("X over 0 .. 1e-3, degree 6") << MilliScaleX() << 6;
    FaultPoints exponential;  // Y = 2 e^(5E18 x)
    for (int i = 0; i < 10; ++i) {
        exponential.x.push_back(1e-20 * i);
        exponential.y.push_back(2 * std::exp(5e18 * exponential.x.back()));
    }
    QTest::newRow("exponential, X of 1e-20 scale") << exponential << 0;
}

// Where only the solver's pivot threshold finds the system singular, the report holds the
// stable solve's coefficients and what they fit, with no message before it; after it one
// line says where they came from, and the verdict is the stable solve's own.
void TestFitCommand::stableSolveStandsIn()
{
    QFETCH(FaultPoints, points);
    QFETCH(int, degree);
    const bool exponential = degree == 0;
    ScriptedUi ui;
    Load(points.x, points.y);
    const int m = exponential ? 2 : degree + 1;
    const std::vector<double> y = ModelY(Points, exponential ? Model::Exponential : Model::Polynomial);
    const int n = int(y.size());
    // What the normal equations say.
    QVERIFY(FitLeastSquares(points.x.data(), y.data(), n, m).outcome == FitOutcome::Singular);

    const Lines lines = exponential ? Exponential() : Polynomial(degree);
    QVERIFY(ui.messages.empty());
    QCOMPARE(LastFit.Terms(), m);
    const StableSolution stable = SolveStable(points.x.data(), y.data(), n, m);
    QVERIFY(stable.solved);
    for (int k = 0; k < m; ++k)
        QCOMPARE(LastFit.coefficients[k], stable.coefficients[k]);
    if (exponential) {
        QCOMPARE(lines[2], "A = " + RealToText(8, 1, std::exp(static_cast<long double>(stable.coefficients[0]))));
        QCOMPARE(lines[3], "B = " + RealToText(8, 1, stable.coefficients[1]));
        QCOMPARE(lines.size(), std::size_t(5 + n));
    } else {
        QCOMPARE(lines.size(), std::size_t(2 + m + 3 + n));
        for (int k = 0; k < m; ++k)
            QCOMPARE(lines[2 + k], "A" + std::to_string(k) + " = " + RealToText(8, 1, stable.coefficients[k]));
        if (n > m)
            QCOMPARE(lines[2 + m], "CKO(Y) = " + RealToText(6, 1, std::sqrt(LastFit.residualSumSq / (n - m))));
        else
            QCOMPARE(lines[2 + m], std::string("CKO(Y) =  не определено"));
        // The deviations of the report are those of the least-squares answer.
        const long double rss = LastFit.residualSumSq;
        QVERIFY(std::fabs(rss - stable.residualSumSq) <= 1e-9L * stable.residualSumSq + 1e-28L * n);
    }
    for (int i = 0; i < n; ++i) {
        QVERIFY(std::fabs(FittedYp(LastFit, i) - points.y[i]) < 0.05);
        QCOMPARE(Points.y[i], points.y[i]);
    }

    std::vector<double> digits;
    StableOnDemand shared = StableSolveOf(LastFit);
    QVERIFY(shared.Made());  // the stand-in's own solve
    const AccuracyVerdict verdict = WarnIfUnreliable(LastFit, shared, false, &digits);
    QCOMPARE(ui.messages.size(), std::size_t(1));
    QCOMPARE(ui.messages[0].text, std::string(StableStandInText));
    QCOMPARE(ui.messages[0].caption, std::string("Error"));
    QVERIFY(verdict.estimated && verdict.measured);
    QCOMPARE(verdict.digits, stable.digits);
    QVERIFY(verdict.digits >= 15);
    QCOMPARE(digits, std::vector<double>(std::size_t(m), stable.digits));

    // The next fit of other points is the solver's own again.
    Load({0, 1, 2, 3}, {1, 3, 5, 7});
    Polynomial(1);
    StableOnDemand next = StableSolveOf(LastFit);
    QVERIFY(!next.Made());
    WarnIfUnreliable(LastFit, next);
    QCOMPARE(ui.messages.size(), std::size_t(1));
}

// A stable coefficient beyond the range of a real is an overflow, as the solver's would be:
// the command ends there, with the solver's zeros left.
void TestFitCommand::standInBeyondTheRealRange()
{
    ScriptedUi ui;
    std::vector<double> x, y;
    for (int i = 1; i <= 10; ++i) {
        x.push_back(1e-300 * i);
        y.push_back(std::cos(i));
    }
    Load(x, y);
    Fit fit;
    QVERIFY_THROWS_EXCEPTION(FloatingPointError, FitPolynomial(Points, 2, fit));
    QVERIFY(ui.messages.empty());
    QCOMPARE(fit.Terms(), 3);
    for (int k = 0; k < 3; ++k)
        QCOMPARE(fit.coefficients[k], 0.0);
}

void TestFitCommand::fittedValuesAsTheSolverLeavesThem_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("degree");
    QTest::newRow("3 points, degree 1") << 3 << 1;
    QTest::newRow("40 points, degree 6") << 40 << 6;
    QTest::newRow("1001 points, degree 30") << 1001 << 30;
}

// Fitted values made from coefficients the elimination did not give are made as the
// solver makes its own: from the solver's coefficients they are its values to the last bit.
void TestFitCommand::fittedValuesAsTheSolverLeavesThem()
{
    QFETCH(int, n);
    QFETCH(int, degree);
    std::vector<double> x, y;
    for (int i = 0; i < n; ++i) {
        x.push_back(-3 + 7.0 * i / (n - 1) + 1e-3 * std::sin(5.0 * i));
        y.push_back(std::exp(x.back() / 3) + 0.01 * std::cos(11.0 * i));
    }
    LeastSquaresSolution solution;
    QVERIFY(FitLeastSquares(x.data(), y.data(), n, degree + 1, solution) == FitOutcome::Fitted);
    const std::vector<double> fitY = solution.fitted, residual = solution.residuals;
    const long double sumSq = solution.residualSumSq;
    std::fill(solution.fitted.begin(), solution.fitted.end(), 0.0);
    std::fill(solution.residuals.begin(), solution.residuals.end(), 0.0);
    solution.residualSumSq = 0;
    TakeFittedValues(x.data(), y.data(), solution);
    for (int i = 0; i < n; ++i) {
        QCOMPARE(std::memcmp(&solution.fitted[i], &fitY[i], sizeof(double)), 0);
        QCOMPARE(std::memcmp(&solution.residuals[i], &residual[i], sizeof(double)), 0);
    }
    QCOMPARE(std::memcmp(&solution.residualSumSq, &sumSq, 10), 0);
}

// A Y of 0 or below has no logarithm: the fit ends with the error, the points as read.
void TestFitCommand::pointsUntouchedAfterError()
{
    Load({1, 2, 3}, {2, 0, 5});
    QVERIFY_THROWS_EXCEPTION(FloatingPointError, Exponential());
    QCOMPARE(Points.y[0], 2.0);
    QCOMPARE(Points.y[1], 0.0);
    QCOMPARE(Points.y[2], 5.0);

    Load({1, 2, 3}, {2, -1, 5});
    QVERIFY_THROWS_EXCEPTION(FloatingPointError, Exponential());
    QCOMPARE(Points.y[1], -1.0);
}

// The documented line: a fit with fewer than 3 right digits ends with the message that
// its coefficients are unreliable, one with 3 or more does not. Cubics of 21 points ever
// farther from 0 lose their digits smoothly from 10^2.9 to 10^3.6: the search meets fits
// within half a digit of the line on both sides of it.
void TestFitCommand::unreliableBelowThreeDigits()
{
    ScriptedUi ui;
    const QString unreliable = QString::fromUtf8("Коэффициенты ненадёжны");
    int below = 0, above = 0;
    for (int step = 0; step <= 70; ++step) {
        const double from = std::pow(10.0, 2.9 + step / 100.0);
        std::vector<double> x, y;
        for (int i = 0; i < 21; ++i) {
            x.push_back(from + i);
            y.push_back(std::cos(0.3 * i) + 0.001 * std::sin(7.0 * i));
        }
        Load(x, y);
        ui.messages.clear();
        ClearFloatingPointFlags();
        Polynomial(3);
        StableOnDemand stable = StableSolveOf(LastFit);
        const AccuracyVerdict verdict = WarnIfUnreliable(LastFit, stable);
        QVERIFY(verdict.estimated);
        if (verdict.digits < 2.5 || verdict.digits >= 3.5)
            continue;
        QStringList shown;
        for (const ShownMessage& message : ui.messages)
            if (QString::fromStdString(message.text).startsWith(unreliable))
                shown << QString::fromStdString(message.text);
        const QString where = QString("X from %1: %2 digits").arg(from).arg(verdict.digits);
        if (verdict.digits < 3) {
            ++below;
            QVERIFY2(shown.size() == 1, qPrintable(where));
            QCOMPARE(shown[0], QString::fromUtf8("Коэффициенты ненадёжны: система нормальных уравнений плохо "
                                                 "обусловлена (верных значащих цифр: около 2)."));
        } else {
            ++above;
            QVERIFY2(shown.isEmpty(), qPrintable(where));
        }
    }
    QVERIFY2(below > 0 && above > 0, qPrintable(QString("%1 fits below 3 digits, %2 above").arg(below).arg(above)));
}

// Generates a main without an application object, which these tests do not need. The .moc include
// after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestFitCommand)
#include "tst_fitcommand.moc"
