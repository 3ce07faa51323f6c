// The solver against the plain solver that defines it (bit for bit), its edge cases, and
// the accuracy it reaches on the NIST StRD polynomial data sets.
#include "base/CommandErrors.h"
#include "common/NistData.h"
#include "common/CountedAllocations.h"
#include "common/ScriptedUi.h"
#include "common/SlowTest.h"
#include "input/DataFileReader.h"
#include "regression/FitCommand.h"
#include "regression/AccuracyVerdict.h"
#include "regression/LeastSquares.h"
#include "regression/PlainLeastSquares.h"
#include "regression/WorkerPool.h"

#include <QtTest>

#include <atomic>
#include <bit>
#include <cfloat>
#include <cstdlib>
#include <new>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace {

// The points fitted and the fit: its storage is kept from one fit to the next, as the
// fit command keeps a fit's.
Fit Result;

void Load(const std::vector<double>& x, const std::vector<double>& y)
{
    Result.x = x;
    Result.modelY = y;
}

FitOutcome LastOutcome = FitOutcome::Fitted;

// Runs FitLeastSquares with m unknowns into Result; returns the FloatingPointError text, if
// any, and leaves its outcome in LastOutcome.
QString FitTerms(int m)
{
    ClearFloatingPointFlags();
    LastOutcome = FitOutcome::Fitted;
    Result.degree = m - 1;
    try {
        LastOutcome = FitLeastSquares(Result.x.data(), Result.modelY.data(), Result.PointCount(), m, Result);
    } catch (const FloatingPointError& error) {
        return error.what();
    }
    return {};
}

bool SameBits(long double a, long double b)
{
    return std::memcmp(&a, &b, 10) == 0;  // sign, exponent and the 64-bit significand
}

QString Describe(const char* what, int index, double got, double want)
{
    return QString("%1[%2]: %3 instead of %4").arg(what).arg(index).arg(got, 0, 'g', 17).arg(want, 0, 'g', 17);
}

// The plain solver's fit of n points, and the text of its floating-point error if any.
struct Reference {
    LeastSquaresSolution fit;
    QString error;
};

Reference Plainly(const double* x, const double* y, int n, int m)
{
    Reference reference;
    ClearFloatingPointFlags();
    try {
        reference.fit = FitPlainly(x, y, n, m);
    } catch (const FloatingPointError& error) {
        reference.error = error.what();
    }
    return reference;
}

// Empty when the program's results equal the plain solver's bit for bit.
QString Difference(const LeastSquaresSolution& want)
{
    const int m = int(want.coefficients.size());
    for (int k = 0; k < m; ++k)
        if (std::bit_cast<std::uint64_t>(Result.coefficients[k]) != std::bit_cast<std::uint64_t>(want.coefficients[k]))
            return Describe("Coeffs", k, Result.coefficients[k], want.coefficients[k]);
    for (int i = 0; i < int(want.fitted.size()); ++i) {
        if (std::bit_cast<std::uint64_t>(Result.fitted[i]) != std::bit_cast<std::uint64_t>(want.fitted[i]))
            return Describe("FitY", i, Result.fitted[i], want.fitted[i]);
        if (std::bit_cast<std::uint64_t>(Result.residuals[i]) != std::bit_cast<std::uint64_t>(want.residuals[i]))
            return Describe("Residual", i, Result.residuals[i], want.residuals[i]);
    }
    if (!SameBits(Result.residualSumSq, want.residualSumSq))
        return QString("ResidualSumSq %1 instead of %2")
            .arg(double(Result.residualSumSq), 0, 'g', 17)
            .arg(double(want.residualSumSq), 0, 'g', 17);
    return {};
}

enum class Spread { Unit, Wide, SmallIntegers, Even, Large, Offset };

struct DataSet {
    std::vector<double> x, y;
};

DataSet RandomData(std::mt19937_64& random, int n, Spread spread)
{
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> small(-5, 5);
    DataSet d;
    for (int i = 0; i < n; ++i) {
        double x = 0, y = 0;
        switch (spread) {
        case Spread::Unit: x = unit(random); y = 10 * unit(random); break;
        case Spread::Wide: x = 50 + 50 * unit(random); y = x * x - 3 * x + unit(random); break;
        case Spread::SmallIntegers: x = small(random); y = small(random); break;
        case Spread::Even: x = n > 1 ? double(i) / (n - 1) : 0; y = std::sin(7 * x) + 0.01 * unit(random); break;
        case Spread::Large: x = 1000 * unit(random); y = 1e6 * unit(random); break;
        case Spread::Offset: x = 2000 + unit(random); y = 3 + unit(random); break;
        }
        d.x.push_back(x);
        d.y.push_back(y);
    }
    return d;
}

// The normal equations as the solver forms them: x^k as x^(k-1) * x, sums in point order.
std::vector<std::vector<long double>> NormalEquations(const DataSet& d, int m)
{
    std::vector<long double> sums(2 * m - 1, 0.0L);
    for (double x : d.x) {
        long double power = 1;
        for (int p = 0; p < 2 * m - 1; ++p) {
            sums[p] += power;
            power *= x;
        }
    }
    std::vector<std::vector<long double>> M(m, std::vector<long double>(m));
    for (int r = 0; r < m; ++r)
        for (int c = 0; c < m; ++c)
            M[r][c] = sums[r + c];
    return M;
}

// Empty when both fits left the same probe solutions, bit for bit.
QString ProbeDifference(const AccuracyProbes& a, const AccuracyProbes& b)
{
    if (a.terms != b.terms || a.valid != b.valid || a.overflowed != b.overflowed)
        return "terms or state differ";
    for (int p = 0; p < 2; ++p)
        for (int k = 0; k < a.terms; ++k)
            if (!SameBits(a.solution[p][k], b.solution[p][k]))
                return QString("probe %1, coefficient %2").arg(p).arg(k);
    return {};
}

} // namespace

class TestLeastSquares : public QObject {
    Q_OBJECT

    void SameBitsOnThreads(int n, int m, int spread, const QList<int>& threadCounts);

private slots:
    void init() { Result = Fit{}; }
    void matchesThePlainSolverOnRandomData();
    void matchesThePlainSolverAtHighDegrees_data();
    void matchesThePlainSolverAtHighDegrees();
    void sameBitsOnAnyNumberOfThreads_data();
    void sameBitsOnAnyNumberOfThreads();
    void sameBitsAtDegree999OnAnyNumberOfThreads();
    void twoPointsGiveTheLine();
    void interpolationPassesThroughThePoints();
    void singularSystems_data();
    void singularSystems();
    void pivotAtTheThreshold_data();
    void pivotAtTheThreshold();
    void singularFromTheScaleOfX_data();
    void singularFromTheScaleOfX();
    void overflowOfThePowerSums_data();
    void overflowOfThePowerSums();
    void sameBitsInEveryCellForm_data();
    void sameBitsInEveryCellForm();
    void keepsTheSignOfZero();
    void leavesInputsAlone();
    void refusesSizesBeyondTheMatrix();
    void allocatesNothing();
    void probesSolveTheNormalEquations_data();
    void probesSolveTheNormalEquations();
    void probesAreValidOnlyAfterASolvedSystem();
    void probesBeyondTheRangeLeaveTheFitAlone_data();
    void probesBeyondTheRangeLeaveTheFitAlone();
    void nistDigits_data();
    void nistDigits();
};

// Many data sets and degrees, each fit preceded by a fit of another degree or the
// exponential model, so that nothing of an earlier fit may leak into the next.
void TestLeastSquares::matchesThePlainSolverOnRandomData()
{
    ScriptedUi ui;
    std::mt19937_64 random(20240611);
    const Spread spreads[] = {Spread::Unit, Spread::Wide, Spread::SmallIntegers, Spread::Even, Spread::Large, Spread::Offset};
    int compared = 0;
    for (int round = 0; round < 180; ++round) {
        const Spread spread = spreads[round % 6];
        int n = round % 5 == 0 ? int(2 + random() % 1000) : int(2 + random() % 120);
        if (round < 2)
            n = round == 0 ? 2 : 1001;  // the smallest and the largest data set
        const int degree = int(1 + random() % std::min(60, n - 1));
        const DataSet d = RandomData(random, n, spread);

        // Something else first: another degree on other data, or the exponential model.
        const DataSet other = RandomData(random, int(2 + random() % 50), spreads[random() % 6]);
        Load(other.x, other.y);
        if (round % 3 == 0) {
            DataPoints positive;
            positive.x = other.x;
            for (double y : other.y)
                positive.y.push_back(std::fabs(y) + 0.5);
            ClearFloatingPointFlags();
            FitExponential(positive, Result);
        } else {
            FitTerms(int(1 + random() % std::min(40, Result.PointCount())));
        }

        Load(d.x, d.y);
        const Reference want = Plainly(d.x.data(), d.y.data(), n, degree + 1);
        const QString error = FitTerms(degree + 1);
        const QString where = QString("round %1, n %2, degree %3: ").arg(round).arg(n).arg(degree);
        QVERIFY2(error == want.error, qPrintable(where + error + " instead of " + want.error));
        if (!error.isEmpty())
            continue;
        QVERIFY2(Difference(want.fit).isEmpty(), qPrintable(where + Difference(want.fit)));
        ++compared;
    }
    QVERIFY(compared > 150);
}

void TestLeastSquares::matchesThePlainSolverAtHighDegrees_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("degree");
    QTest::addColumn<int>("spread");
    QTest::newRow("degree 200 of 1001 points") << 1001 << 200 << int(Spread::Unit);
    QTest::newRow("degree 200 of 201 points") << 201 << 200 << int(Spread::Even);
    QTest::newRow("degree 200 of integers") << 400 << 200 << int(Spread::SmallIntegers);
    // Degree 999 on every number of threads: sameBitsAtDegree999OnAnyNumberOfThreads.
}

void TestLeastSquares::matchesThePlainSolverAtHighDegrees()
{
    QFETCH(int, n);
    QFETCH(int, degree);
    QFETCH(int, spread);
    ScriptedUi ui;
    std::mt19937_64 random(n * 7919 + degree);
    const DataSet d = RandomData(random, n, Spread(spread));
    Load(d.x, d.y);
    FitTerms(7);  // an earlier fit of another degree
    const Reference want = Plainly(d.x.data(), d.y.data(), n, degree + 1);
    QCOMPARE(want.error, QString());
    QCOMPARE(FitTerms(degree + 1), QString());
    QVERIFY(LastOutcome == want.fit.outcome);
    QVERIFY(ui.messages.empty());
    QCOMPARE(Difference(want.fit), QString());
}

// The rows of the elimination are shared among threads; how many must not matter, also
// with more threads than the machine has cores, each fit after a fit of another degree.
// The plain solver's fit is computed once for every number of threads; the probes keep
// their bits as well. Degree 999, the slowest, leaves out the slowest thread counts and
// has a function of its own.
void TestLeastSquares::sameBitsOnAnyNumberOfThreads_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("m");
    QTest::addColumn<int>("spread");
    QTest::addColumn<QList<int>>("threadCounts");
    const QList<int> all{1, 2, 3, 5, 16, 37};
    QTest::newRow("240 terms, 1001 points") << 1001 << 240 << int(Spread::Unit) << all;
    QTest::newRow("150 terms, integers with ties") << 500 << 150 << int(Spread::SmallIntegers) << all;
    QTest::newRow("degree 200") << 1001 << 201 << int(Spread::Unit) << all;
    QTest::newRow("degree 500") << 1001 << 501 << int(Spread::Even) << all;
}

void TestLeastSquares::sameBitsOnAnyNumberOfThreads()
{
    QFETCH(int, n);
    QFETCH(int, m);
    QFETCH(int, spread);
    QFETCH(QList<int>, threadCounts);
    SameBitsOnThreads(n, m, spread, threadCounts);
}

// The slowest: degree 999, some seconds (ctest -L slow).
void TestLeastSquares::sameBitsAtDegree999OnAnyNumberOfThreads()
{
    APPROXIA_SLOW_TEST();
    SameBitsOnThreads(1001, 1000, int(Spread::Unit), {2, 5, 16, 37});
}

void TestLeastSquares::SameBitsOnThreads(int n, int m, int spread, const QList<int>& threadCounts)
{
    ScriptedUi ui;
    std::mt19937_64 random(77 + m);
    const DataSet d = RandomData(random, n, Spread(spread));
    const Reference want = Plainly(d.x.data(), d.y.data(), n, m);
    QCOMPARE(want.error, QString());
    static AccuracyProbes first;  // the probes on the first number of threads
    for (int threads : threadCounts) {
        WorkerPool::Instance().SetThreadCount(threads);
        const QString where = QString("%1 threads: ").arg(threads);
        Load(d.x, d.y);
        FitTerms(7);  // an earlier fit of another degree
        QCOMPARE(FitTerms(m), QString());
        QVERIFY(LastOutcome == want.fit.outcome);
        QVERIFY2(Difference(want.fit).isEmpty(), qPrintable(where + Difference(want.fit)));
        if (threads == threadCounts.front())
            first = Result.probes;
        QVERIFY2(ProbeDifference(Result.probes, first).isEmpty(),
                 qPrintable(where + ProbeDifference(Result.probes, first)));
    }
    QVERIFY(ui.messages.empty());
    WorkerPool::Instance().SetThreadCount(0);
}

void TestLeastSquares::twoPointsGiveTheLine()
{
    Load({1, 3}, {2, 8});
    QCOMPARE(FitTerms(2), QString());
    QVERIFY(std::fabs(Result.coefficients[0] + 1) < 1e-15);
    QVERIFY(std::fabs(Result.coefficients[1] - 3) < 1e-15);
    QVERIFY(std::fabs(Result.residuals[0]) < 1e-14 && std::fabs(Result.residuals[1]) < 1e-14);
    QVERIFY(Result.residualSumSq < 1e-28L);
}

void TestLeastSquares::interpolationPassesThroughThePoints()
{
    std::vector<double> x, y;
    for (int i = 0; i < 8; ++i) {
        x.push_back(i * 0.5);
        y.push_back(std::cos(double(i)));
    }
    Load(x, y);
    QCOMPARE(FitTerms(8), QString());
    for (int i = 0; i < 8; ++i)
        QVERIFY2(std::fabs(Result.residuals[i]) < 1e-12, qPrintable(QString::number(Result.residuals[i])));
}

void TestLeastSquares::singularSystems_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("m");
    QTest::newRow("all X 0, line") << 0.0 << 2;
    QTest::newRow("all X 0, degree 5") << 0.0 << 6;
    QTest::newRow("all X 4, line") << 4.0 << 2;
    QTest::newRow("all X 4, degree 3") << 4.0 << 4;
}

void TestLeastSquares::singularSystems()
{
    QFETCH(double, x);
    QFETCH(int, m);
    ScriptedUi ui;
    Load({1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6});
    FitTerms(3);  // leaves non-zero results behind
    Load(std::vector<double>(6, x), {1, 2, 3, 4, 5, 6});
    QCOMPARE(FitTerms(m), QString());
    QVERIFY(LastOutcome == FitOutcome::Singular);
    QVERIFY(ui.messages.empty());  // telling the user is the fit command's business
    for (int k = 0; k < m; ++k)
        QCOMPARE(Result.coefficients[k], 0.0);
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(Result.fitted[i], 0.0);
        QCOMPARE(Result.residuals[i], 0.0);
    }
    QCOMPARE(double(Result.residualSumSq), 0.0);
    const Reference want = Plainly(Result.x.data(), Result.modelY.data(), 6, m);
    QVERIFY(want.fit.outcome == FitOutcome::Singular);
}

// The last pivot of a line through the points -a and a is 2a^2, the threshold is 1E-37:
// a pivot between 1E-37 and 1E-36 is solved, one below 1E-37 is singular.
void TestLeastSquares::pivotAtTheThreshold_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<bool>("singular");
    QTest::newRow("pivot 5e-37") << 5e-19 << false;
    QTest::newRow("pivot 1.2e-37") << 2.45e-19 << false;
    QTest::newRow("pivot 8e-38") << 2e-19 << true;
}

void TestLeastSquares::pivotAtTheThreshold()
{
    QFETCH(double, a);
    QFETCH(bool, singular);
    ScriptedUi ui;
    const std::vector<double> x{-a, a}, y{1, 3};
    const long double pivot = 2 * (static_cast<long double>(a) * a);
    QVERIFY(singular ? pivot < 1E-37L : pivot > 1E-37L && pivot < 1E-36L);
    Load(x, y);
    QCOMPARE(FitTerms(2), QString());
    QCOMPARE(LastOutcome == FitOutcome::Singular, singular);
    const Reference want = Plainly(x.data(), y.data(), 2, 2);
    QCOMPARE(want.fit.outcome == FitOutcome::Singular, singular);
    QCOMPARE(Difference(want.fit), QString());
    if (!singular) {
        QCOMPARE(Result.coefficients[0], 2.0);  // the line through (-a, 1) and (a, 3)
        QVERIFY(std::fabs(Result.coefficients[1] * a - 1) < 1e-15);
    }
}

// Tiny X make the pivots fall below 1E-37 at a later step (5 to 8 here), also in the
// middle of a group of steps that the rows above take together.
void TestLeastSquares::singularFromTheScaleOfX_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("m");
    QTest::newRow("step 5") << 1e-4 << 10;
    QTest::newRow("step 6") << 1e-3 << 10;
    QTest::newRow("step 7") << 3e-3 << 8;
    QTest::newRow("step 8") << 1e-2 << 12;
}

void TestLeastSquares::singularFromTheScaleOfX()
{
    QFETCH(double, scale);
    QFETCH(int, m);
    ScriptedUi ui;
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> unit(0, 1);
    DataSet d;
    for (int i = 0; i < 40; ++i) {
        d.x.push_back(scale * unit(random));
        d.y.push_back(unit(random));
    }
    const Reference want = Plainly(d.x.data(), d.y.data(), 40, m);
    QVERIFY(want.fit.outcome == FitOutcome::Singular);
    Load(d.x, d.y);
    QCOMPARE(FitTerms(m), QString());
    QVERIFY(LastOutcome == FitOutcome::Singular);
    QCOMPARE(Difference(want.fit), QString());
    QVERIFY(!Result.probes.valid);
}

// A power beyond the extended range ends the fit, also when a thread other than the
// caller's forms it (the sums of a large fit are shared among threads). A fit whose
// highest power x^(2m-2) still fits is the plain solver's: no power beyond it is formed,
// on one thread or on many (the last rows: x^(2m-1) would overflow).
void TestLeastSquares::overflowOfThePowerSums_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("step");  // X of point i is x * (1 + i * step)
    QTest::addColumn<int>("m");
    QTest::addColumn<int>("fitting");  // the most terms whose powers fit
    QTest::addColumn<int>("threads");
    QTest::newRow("x^18 of three points") << 3 << 1e300 << 1 / 1024.0 << 10 << 2 << 1;
    QTest::newRow("x^243 on 16 threads") << 1001 << 1e20 << 1 / 1024.0 << 200 << 20 << 16;
    QTest::newRow("degree 8 of ten points near 1e300") << 10 << 1e300 << 1 / 1024.0 << 10 << 9 << 1;
    QTest::newRow("degree 120 near 10^20.51 on 16 threads") << 1001 << std::pow(10.0, 20.51) << 1e-7 << 122 << 121
                                                             << 16;
}

void TestLeastSquares::overflowOfThePowerSums()
{
    QFETCH(int, n);
    QFETCH(double, x);
    QFETCH(double, step);
    QFETCH(int, m);
    QFETCH(int, fitting);
    QFETCH(int, threads);
    ScriptedUi ui;
    WorkerPool::Instance().SetThreadCount(threads);
    std::vector<double> xs, ys;
    for (int i = 0; i < n; ++i) {
        xs.push_back(x * (1 + i * step));
        ys.push_back(i + 1);
    }
    Load(xs, ys);
    const Reference want = Plainly(xs.data(), ys.data(), n, fitting);
    QCOMPARE(want.error, QString());
    QCOMPARE(FitTerms(fitting), QString());  // x^(2 * fitting - 2) still fits the extended range
    QCOMPARE(Difference(want.fit), QString());
    QCOMPARE(FitTerms(m), QString("Floating point overflow"));
    QVERIFY(ui.messages.empty());
    for (int k = 0; k < m; ++k)
        QCOMPARE(Result.coefficients[k], 0.0);
    CheckFloatingPoint();  // nothing left flagged
    WorkerPool::Instance().SetThreadCount(0);
}

// The elimination holds its cells as real pairs while every value fits one, and starts
// again on extended cells when one does not: either way the results are the plain
// procedure's. Without the check for a lost remainder, the rows below the reals differ.
// A build without real-pair cells holds them as extended values throughout.
void TestLeastSquares::sameBitsInEveryCellForm_data()
{
    QTest::addColumn<int>("m");
    QTest::addColumn<double>("xScale");
    QTest::addColumn<double>("yScale");
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("form");
    QTest::newRow("real pairs") << 60 << 1.0 << 1.0 << 0 << int(CellForm::RealPairs);
    QTest::newRow("power sums below the reals") << 30 << 1e-8 << 1.0 << 0 << int(CellForm::Extended);
    QTest::newRow("a value below the reals, one thread") << 60 << 1.0 << 1e-300 << 1
                                                       << int(CellForm::ExtendedAfterPairs);
    QTest::newRow("a value below the reals, 16 threads") << 240 << 1.0 << 1e-300 << 16
                                                       << int(CellForm::ExtendedAfterPairs);
}

void TestLeastSquares::sameBitsInEveryCellForm()
{
    QFETCH(int, m);
    QFETCH(double, xScale);
    QFETCH(double, yScale);
    QFETCH(int, threads);
    QFETCH(int, form);
    ScriptedUi ui;
    WorkerPool::Instance().SetThreadCount(threads);
    std::mt19937_64 random(5 + m);
    DataSet d = RandomData(random, 1001, Spread::Unit);
    for (double& x : d.x)
        x *= xScale;
    for (double& y : d.y)
        y *= yScale;
    Load(d.x, d.y);
    const Reference want = Plainly(d.x.data(), d.y.data(), 1001, m);
    QCOMPARE(want.error, QString());
    if (!RealPairCellsBuilt())
        form = int(CellForm::Extended);
    QCOMPARE(FitTerms(m), QString());
    QCOMPARE(int(Result.cellForm), form);
    QCOMPARE(Difference(want.fit), QString());
    FitTerms(m);  // the same fit again: an attempt on pairs leaves nothing behind
    QCOMPARE(int(Result.cellForm), form);
    QCOMPARE(Difference(want.fit), QString());
    WorkerPool::Instance().SetThreadCount(0);
}

// Fourteen equal points and one far off: the slope comes out as -0, and a zero's sign
// must survive every form of the cells.
void TestLeastSquares::keepsTheSignOfZero()
{
    std::vector<double> x(15, -0.0625), y(15, -0.0625);
    x[0] = 1456.8125;
    Load(x, y);
    const Reference want = Plainly(x.data(), y.data(), 15, 3);
    QVERIFY(std::signbit(want.fit.coefficients[1]) && want.fit.coefficients[1] == 0);
    QCOMPARE(FitTerms(3), QString());
    QCOMPARE(Difference(want.fit), QString());
}

void TestLeastSquares::leavesInputsAlone()
{
    std::mt19937_64 random(5);
    const DataSet d = RandomData(random, 300, Spread::Wide);
    const std::vector<double> x = d.x, y = d.y;
    QCOMPARE(FitLeastSquares(x.data(), y.data(), 300, 30).Terms(), 30);
    QVERIFY(x == d.x);
    QVERIFY(y == d.y);
}

void TestLeastSquares::refusesSizesBeyondTheMatrix()
{
    Load({1, 2, 3}, {1, 2, 3});
    for (int m : {0, -1, 1001})
        QVERIFY_THROWS_EXCEPTION(CommandError, FitLeastSquares(Result.x.data(), Result.modelY.data(), 3, m, Result));
    QVERIFY_THROWS_EXCEPTION(CommandError, FitLeastSquares(Result.x.data(), Result.modelY.data(), 1002, 2, Result));
}

// Once the worker threads exist, a fit of any size allocates nothing.
void TestLeastSquares::allocatesNothing()
{
    std::mt19937_64 random(11);
    const DataSet d = RandomData(random, 1001, Spread::Unit);
    Load(d.x, d.y);
    WorkerPool::Instance().StartWorkers();  // however busy the machine
    QCOMPARE(FitTerms(300), QString());
    CountAllocations = true;
    for (int m : {2, 11, 300, 120})
        FitTerms(m);
    CountAllocations = false;
    QCOMPARE(Allocations.load(), 0L);
}

void TestLeastSquares::probesSolveTheNormalEquations_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("degree");
    QTest::addColumn<int>("spread");
    QTest::newRow("line through 2 points") << 2 << 1 << int(Spread::Unit);
    QTest::newRow("cubic on 200 points") << 200 << 3 << int(Spread::Unit);
    QTest::newRow("degree 8 on even X") << 101 << 8 << int(Spread::Even);
    QTest::newRow("quadratic on X 0 .. 100") << 1001 << 2 << int(Spread::Wide);
    QTest::newRow("constant") << 50 << 0 << int(Spread::Large);
}

// The probe solutions x_p solve M x_p = w_p as well as the elimination solves any system:
// the residual is a few roundings of the terms that make it.
void TestLeastSquares::probesSolveTheNormalEquations()
{
    QFETCH(int, n);
    QFETCH(int, degree);
    QFETCH(int, spread);
    const int m = degree + 1;
    std::mt19937_64 random(n * 31 + degree);
    const DataSet d = RandomData(random, n, Spread(spread));
    Load(d.x, d.y);
    QCOMPARE(FitTerms(m), QString());
    const AccuracyProbes& probes = Result.probes;
    QVERIFY(probes.valid);
    QVERIFY(!probes.overflowed);
    QCOMPARE(probes.terms, m);
    const auto M = NormalEquations(d, m);
    bool signsDiffer = false;
    for (int r = 0; r < m; ++r) {
        QVERIFY(SameBits(probes.scale[r], std::sqrt(M[r][r])));
        for (int p = 0; p < 2; ++p)
            QVERIFY(SameBits(std::fabs(probes.right[p][r]), probes.scale[r]));
        signsDiffer = signsDiffer || probes.right[0][r] != probes.right[1][r];
    }
    QVERIFY(signsDiffer || m < 8);
    const long double u = std::ldexp(1.0L, -64);
    for (int p = 0; p < 2; ++p)
        for (int r = 0; r < m; ++r) {
            long double product = 0, size = std::fabs(probes.right[p][r]);
            for (int c = 0; c < m; ++c) {
                product += M[r][c] * probes.solution[p][c];
                size += std::fabs(M[r][c] * probes.solution[p][c]);
            }
            const long double residual = std::fabs(product - probes.right[p][r]);
            QVERIFY2(residual <= 4 * m * u * size,
                     qPrintable(QString("probe %1, row %2: residual %3 of %4")
                                    .arg(p).arg(r).arg(double(residual)).arg(double(size))));
        }
}

void TestLeastSquares::probesAreValidOnlyAfterASolvedSystem()
{
    ScriptedUi ui;
    Load({1, 2, 3, 4}, {1, 3, 2, 5});
    QCOMPARE(FitTerms(3), QString());
    QVERIFY(Result.probes.valid);
    QCOMPARE(Result.probes.terms, 3);

    Load({0, 0, 0, 0}, {1, 3, 2, 5});
    QCOMPARE(FitTerms(3), QString());
    QVERIFY(LastOutcome == FitOutcome::Singular);
    QVERIFY(!Result.probes.valid);

    Load({1e300, 2e300, 3e300}, {1, 2, 3});
    QCOMPARE(FitTerms(10), QString("Floating point overflow"));
    QVERIFY(!Result.probes.valid);

    Load({1, 2, 3, 4}, {1, 3, 2, 5});
    QCOMPARE(FitTerms(2), QString());
    QVERIFY(Result.probes.valid);
    QVERIFY_THROWS_EXCEPTION(CommandError, FitLeastSquares(Result.x.data(), Result.modelY.data(), 4, 0, Result));
    QVERIFY(!Result.probes.valid);
}

void TestLeastSquares::probesBeyondTheRangeLeaveTheFitAlone_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<int>("threads");
    QTest::newRow("overflow, 1 thread") << double(DBL_MAX) << 1;
    QTest::newRow("overflow, 4 threads") << double(DBL_MAX) << 4;
    QTest::newRow("invalid, 1 thread") << double(INFINITY) << 1;
    QTest::newRow("invalid, 4 threads") << double(INFINITY) << 4;
}

// Probes driven beyond the extended range (by a huge factor: overflow at the start; by
// an infinite one: invalid operations in the updates) raise no error and change no bit
// of the fit, on any thread; they only say that they overflowed.
void TestLeastSquares::probesBeyondTheRangeLeaveTheFitAlone()
{
    QFETCH(double, factor);
    QFETCH(int, threads);
    ScriptedUi ui;
    WorkerPool::Instance().SetThreadCount(threads);
    std::mt19937_64 random(3);
    const DataSet d = RandomData(random, 1001, Spread::Unit);
    const Reference want = Plainly(d.x.data(), d.y.data(), 1001, 160);
    Load(d.x, d.y);
    ProbeFactor::value_ = factor == DBL_MAX ? LDBL_MAX : factor;
    const QString error = FitTerms(160);
    ProbeFactor::value_ = 1;
    QCOMPARE(error, QString());
    QCOMPARE(Difference(want.fit), QString());
    QVERIFY(Result.probes.valid);
    QVERIFY(Result.probes.overflowed);
    CheckFloatingPoint();  // nothing left flagged
    QCOMPARE(FitTerms(160), QString());
    QVERIFY(!Result.probes.overflowed);
    WorkerPool::Instance().SetThreadCount(0);
}

// Digits that agree with NIST's certified values (the log relative error, at most 15),
// the least over the coefficients and the residual standard deviation, as the solver
// reaches them today: a change that loses accuracy fails here. Filip (degree 10) is
// beyond normal equations even in extended precision: not one digit is right, and the
// accuracy verdict says so (no more than a digit above what agrees); on the others it
// stays silent.
void TestLeastSquares::nistDigits_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("digits");
    QTest::addColumn<bool>("warning");
    QTest::newRow("Norris") << "norris" << 13.9 << false;
    QTest::newRow("Pontius") << "pontius" << 13.1 << false;
    QTest::newRow("Filip") << "filip" << 0.0 << true;
    QTest::newRow("Wampler1") << "wampler1" << 9.7 << false;
    QTest::newRow("Wampler2") << "wampler2" << 13.2 << false;
    QTest::newRow("Wampler3") << "wampler3" << 9.9 << false;
    QTest::newRow("Wampler4") << "wampler4" << 9.9 << false;
    QTest::newRow("Wampler5") << "wampler5" << 9.9 << false;
}

void TestLeastSquares::nistDigits()
{
    QFETCH(QString, name);
    QFETCH(double, digits);
    QFETCH(bool, warning);
    const NistCertified nist = ReadNistCertified(name.toStdString());
    std::map<std::string, double> certified = nist.value;
    const int degree = nist.degree;
    QVERIFY(degree > 0);

    ClearFloatingPointFlags();
    const LoadedData loaded = LoadDataFile(nist.dataFile);
    QVERIFY(loaded.outcome == LoadOutcome::Loaded);
    Load(loaded.points.x, loaded.points.y);
    QCOMPARE(FitTerms(degree + 1), QString());

    auto agreement = [](double got, double want) {
        const double error = want == 0 ? std::fabs(got) : std::fabs(got - want) / std::fabs(want);
        return error == 0 ? 15.0 : std::min(15.0, -std::log10(error));
    };
    double least = 15;
    QString detail;
    for (int k = 0; k <= degree; ++k) {
        const double a = agreement(Result.coefficients[k], certified[std::string("B").append(std::to_string(k))]);
        detail += QString(" B%1:%2").arg(k).arg(a, 0, 'f', 1);
        least = std::min(least, a);
    }
    const double sd = double(std::sqrt(Result.residualSumSq / (Result.PointCount() - degree - 1)));
    const double sdDigits = agreement(sd, certified["residual_sd"]);
    detail += QString(" sd:%1").arg(sdDigits, 0, 'f', 1);
    least = std::min(least, sdDigits);
    StableOnDemand stable(Result.x, Result.modelY, degree + 1);
    const AccuracyVerdict verdict = EstimateAccuracy(Result, stable);
    detail += QString(" verdict:%1").arg(verdict.digits, 0, 'f', 2);
    qInfo("%s: %.2f digits;%s", qPrintable(name), least, qPrintable(detail));
    QVERIFY(verdict.estimated);
    QCOMPARE(verdict.digits < ReliableDigits, warning);
    if (warning)
        QVERIFY2(least < 1 && verdict.digits <= std::max(least, 0.0) + 1, qPrintable(detail));
    else
        QVERIFY2(least >= digits, qPrintable(detail));
}

QTEST_APPLESS_MAIN(TestLeastSquares)
#include "tst_leastsquares.moc"
