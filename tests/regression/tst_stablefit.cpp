// The stable least-squares solve: the NIST StRD certified coefficients, standard errors
// and R², and its edge cases.
#include "base/CommandErrors.h"
#include "common/NistData.h"
#include "input/DataFileReader.h"
#include "regression/StableFit.h"
#include "regression/WorkerPool.h"

#include <QtTest>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>

namespace {

// Bit for bit, but any two NaNs alike: no output tells them apart.
bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

bool SameBits(long double a, long double b)
{
    return std::memcmp(&a, &b, 10) == 0 || (std::isnan(a) && std::isnan(b));  // the 80 bits, not the padding
}

// Every field of two solutions, bit for bit; empty when they agree.
QString Difference(const StableSolution& a, const StableSolution& b)
{
    if (a.solved != b.solved)
        return "solved";
    if (a.coefficients.size() != b.coefficients.size() || a.standardErrors.size() != b.standardErrors.size())
        return "sizes";
    for (std::size_t k = 0; k < a.coefficients.size(); ++k) {
        if (!SameBits(a.coefficients[k], b.coefficients[k]))
            return QString("coefficient %1: %2 against %3").arg(k).arg(a.coefficients[k], 0, 'g', 17).arg(b.coefficients[k], 0, 'g', 17);
        if (!SameBits(a.standardErrors[k], b.standardErrors[k]))
            return QString("standard error %1").arg(k);
    }
    if (!SameBits(a.digits, b.digits))
        return QString("digits %1 against %2").arg(a.digits).arg(b.digits);
    if (!SameBits(a.rSquared, b.rSquared) || !SameBits(a.residualSd, b.residualSd) || !SameBits(a.residualSumSq, b.residualSumSq))
        return "R², residual SD or RSS";
    return {};
}

// Digits of `got` that agree with `want`, at most 15; a certified 0 is measured against
// `scale`.
double Agreement(double got, double want, double scale)
{
    const double error = want == 0 ? std::fabs(got) / scale : std::fabs(got - want) / std::fabs(want);
    return error == 0 ? 15.0 : std::min(15.0, -std::log10(error));
}

} // namespace

class TestStableFit : public QObject {
    Q_OBJECT

private slots:
    void nistCertified_data();
    void nistCertified();
    void dependentColumns();
    void interpolation();
    void sameAnswerOnlyForTheSamePoints();
    void solvedOnceOnDemand();
    void flagsUntouched();
    void digitsAboveDegree30();
    void fastFormAsPlain_data();
    void fastFormAsPlain();
    void sameOnAnyThreadCount();
    void factorForStatistics();
};

// Digits reached today (a change that loses accuracy fails here). The certified values
// belong to the decimal data, the solve to the reals read from them: that is the most
// that can agree.
void TestStableFit::nistCertified_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("digits");
    QTest::newRow("Norris") << "norris" << 13.9;
    QTest::newRow("Pontius") << "pontius" << 13.5;
    QTest::newRow("Filip") << "filip" << 14.0;
    QTest::newRow("Wampler1") << "wampler1" << 15.0;
    QTest::newRow("Wampler2") << "wampler2" << 13.2;
    QTest::newRow("Wampler3") << "wampler3" << 14.4;
    QTest::newRow("Wampler4") << "wampler4" << 14.4;
    QTest::newRow("Wampler5") << "wampler5" << 14.4;
}

void TestStableFit::nistCertified()
{
    QFETCH(QString, name);
    QFETCH(double, digits);
    const NistCertified nist = ReadNistCertified(name.toStdString());
    QVERIFY(nist.degree > 0);
    ClearFloatingPointFlags();
    const LoadedData loaded = LoadDataFile(nist.dataFile);
    QVERIFY(loaded.outcome == LoadOutcome::Loaded);
    const DataPoints& points = loaded.points;
    const int n = points.Count();
    const int m = nist.degree + 1;

    // The certified R² is 1 - RSS / TSS of the certified residual SD.
    long double mean = 0, total = 0;
    for (int i = 0; i < n; ++i)
        mean += points.y[i];
    mean /= n;
    for (int i = 0; i < n; ++i)
        total += (points.y[i] - mean) * (points.y[i] - mean);
    const double sd = nist.value.at("residual_sd");
    QVERIFY(Agreement(double(1 - sd * sd * (n - m) / total), nist.rSquared, 1) > 9);

    const StableSolution fit = SolveStable(points.x.data(), points.y.data(), n, m);
    QVERIFY(fit.solved);
    QCOMPARE(int(fit.coefficients.size()), m);
    double least = 15;
    QString detail;
    for (int k = 0; k < m; ++k) {
        const std::string b = "B" + std::to_string(k);
        const double value = Agreement(fit.coefficients[k], nist.value.at(b), 1);
        const double error = Agreement(fit.standardErrors[k], nist.standardError.at(b), std::fabs(nist.value.at(b)));
        detail += QString(" %1:%2/%3").arg(QString::fromStdString(b)).arg(value, 0, 'f', 1).arg(error, 0, 'f', 1);
        least = std::min({least, value, error});
    }
    const double r2 = Agreement(fit.rSquared, nist.rSquared, 1);
    QCOMPARE(fit.residualSd, double(std::sqrt(fit.residualSumSq / (n - m))));
    QVERIFY(fit.digits >= 15);
    const double residualSd = Agreement(fit.residualSd, sd, std::sqrt(double(total) / n));
    detail += QString(" R2:%1 sd:%2").arg(r2, 0, 'f', 1).arg(residualSd, 0, 'f', 1);
    least = std::min({least, r2, residualSd});
    qInfo("%s: %.2f digits;%s", qPrintable(name), least, qPrintable(detail));
    QVERIFY2(least >= digits, qPrintable(detail));
}

// Fewer distinct X than coefficients: no solution, whatever rounding leaves.
void TestStableFit::dependentColumns()
{
    const double x[] = {1, 2, 2, 3, 1, 3};
    const double y[] = {1, 2, 3, 4, 5, 6};
    QVERIFY(SolveStable(x, y, 6, 3).solved);
    QVERIFY(!SolveStable(x, y, 6, 4).solved);
    const double same[] = {4, 4, 4};
    QVERIFY(SolveStable(same, y, 3, 1).solved);
    QVERIFY(!SolveStable(same, y, 3, 2).solved);
}

// As many coefficients as points: the polynomial through them, no standard errors, R² 1.
void TestStableFit::interpolation()
{
    const double x[] = {-1, 0, 2};
    const double y[] = {6, 1, 3};  // 1 - 3x + 2x^2
    const StableSolution fit = SolveStable(x, y, 3, 3);
    QVERIFY(fit.solved);
    QCOMPARE(fit.coefficients, (std::vector<double>{1, -3, 2}));
    QVERIFY(std::isnan(fit.standardErrors[0]) && std::isnan(fit.standardErrors[2]));
    QCOMPARE(fit.rSquared, 1.0);
    QVERIFY(std::isnan(fit.residualSd));
    QVERIFY(fit.digits >= 15);

    const double flat[] = {2, 2, 2};
    QVERIFY(std::isnan(SolveStable(x, flat, 3, 2).rSquared));
}

// The same points and number of coefficients give the same answer, whatever was solved
// before; other points or another number of coefficients their own.
void TestStableFit::sameAnswerOnlyForTheSamePoints()
{
    double x[] = {-1, 0, 2, 3};
    double y[] = {6, 1, 3, 10};  // 1 - 3x + 2x^2 but for the last point
    const StableSolution first = SolveStable(x, y, 4, 3);
    QCOMPARE(SolveStable(x, y, 4, 3).coefficients, first.coefficients);
    QCOMPARE(int(SolveStable(x, y, 4, 2).coefficients.size()), 2);
    QCOMPARE(SolveStable(x, y, 3, 3).coefficients, (std::vector<double>{1, -3, 2}));
    y[3] = 11;
    QVERIFY(SolveStable(x, y, 4, 3).coefficients != first.coefficients);
    y[3] = 10;
    x[1] = -0.0;  // the same number, another bit pattern: the same answer
    QCOMPARE(SolveStable(x, y, 4, 3).coefficients, first.coefficients);
    x[1] = 0.5;
    QVERIFY(SolveStable(x, y, 4, 3).coefficients != first.coefficients);
    x[1] = 0;
    QCOMPARE(SolveStable(x, y, 4, 3).coefficients, first.coefficients);
}

// The shared solve of a fit is made on the first request only, from its own copy of the
// points; one made already (where it stood in for the solver) is never made again.
void TestStableFit::solvedOnceOnDemand()
{
    std::vector<double> x = {-1, 0, 2, 3};
    std::vector<double> y = {6, 1, 3, 10};
    StableOnDemand onDemand(x, y, 3);
    QVERIFY(!onDemand.Made());
    x[0] = y[0] = 0;  // its copy stays
    const StableSolution& first = onDemand.Solution();
    QVERIFY(onDemand.Made());
    const double xs[] = {-1, 0, 2, 3}, ys[] = {6, 1, 3, 10};
    QCOMPARE(first.coefficients, SolveStable(xs, ys, 4, 3).coefficients);
    QCOMPARE(&onDemand.Solution(), &first);

    StableSolution made;
    made.solved = true;
    made.coefficients = {42};
    StableOnDemand given(x, y, 3, made);
    QVERIFY(given.Made());
    QCOMPARE(given.Solution().coefficients, std::vector<double>{42});
}

// Coefficients beyond the real range become infinite without leaving an overflow flag
// for the command to report.
void TestStableFit::flagsUntouched()
{
    std::vector<double> x, y;
    for (int i = 0; i < 60; ++i) {
        x.push_back(1e6 + i * 1e-4);
        y.push_back(std::sin(i));
    }
    std::feclearexcept(FE_ALL_EXCEPT);
    const StableSolution fit = SolveStable(x.data(), y.data(), 60, 60);
    QVERIFY(fit.solved);
    QVERIFY(std::fetestexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO) == 0);
    std::feraiseexcept(FE_INEXACT | FE_UNDERFLOW);
    SolveStable(x.data(), y.data(), 60, 2);
    QVERIFY(std::fetestexcept(FE_INEXACT) && std::fetestexcept(FE_UNDERFLOW));
}

// Above degree 30 the digits are the refinement's bound: 15 where it holds, none where a
// coefficient is beyond the range of reals.
void TestStableFit::digitsAboveDegree30()
{
    std::vector<double> x, y;
    for (int i = 0; i < 1001; ++i) {
        x.push_back(-1 + 2.0 * i / 1000);
        y.push_back(std::cos(5 * x.back()) + 0.01 * std::sin(37.0 * i));
    }
    const StableSolution smooth = SolveStable(x.data(), y.data(), 1001, 41);
    QVERIFY(smooth.solved);
    QVERIFY(smooth.digits >= 15);
    for (double& v : x)
        v += 1e9;
    const StableSolution far = SolveStable(x.data(), y.data(), 1001, 41);
    QVERIFY(far.solved);
    QVERIFY(std::any_of(far.coefficients.begin(), far.coefficients.end(), [](double c) { return std::isinf(c); }));
    QCOMPARE(far.digits, 0.0);
}

// The fast form of the solve against its plain form, every field bit for bit: points
// evenly spread and on calendar years (where the refinement converges), clusters with a
// far point (where MPFR takes over at low degrees), repeated X, as many points as
// coefficients, and degrees up to 300.
void TestStableFit::fastFormAsPlain_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("n");
    QTest::addColumn<QList<int>>("degrees");
    QTest::addColumn<double>("yScale");
    const QList<int> low{0, 1, 2, 3, 5, 10, 17, 29, 30, 31, 40};
    QTest::newRow("even 1001") << 0 << 1001 << (low + QList<int>{64, 65, 100, 300}) << 1.0;
    QTest::newRow("even 37") << 0 << 37 << (low + QList<int>{36}) << 1.0;
    // Too many for the solve to keep its basis: the residuals make it anew.
    QTest::newRow("even 4001") << 0 << 4001 << QList<int>{140} << 1.0;
    QTest::newRow("years 1001") << 1 << 1001 << low << 1.0;
    QTest::newRow("years 200") << 1 << 200 << low << 1.0;
    QTest::newRow("cluster 1001") << 2 << 1001 << QList<int>{1, 4, 10, 30, 40} << 1.0;
    QTest::newRow("repeated X 300") << 3 << 300 << low << 1.0;
    QTest::newRow("interpolation 12") << 0 << 12 << QList<int>{11} << 1.0;
    // Residuals too small or too large for real pairs: the refinement goes the plain way.
    QTest::newRow("tiny Y") << 0 << 300 << QList<int>{2, 10, 40} << 1e-300;
    QTest::newRow("huge Y") << 0 << 300 << QList<int>{2, 10, 40} << 1e300;
}

void TestStableFit::fastFormAsPlain()
{
    QFETCH(int, family);
    QFETCH(int, n);
    QFETCH(QList<int>, degrees);
    QFETCH(double, yScale);
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        const double u = -1 + 2.0 * i / (n - 1);
        switch (family) {
        case 0: x[i] = u; break;
        case 1: x[i] = 1900 + 125.0 * i / (n - 1); break;
        case 2: x[i] = i + 1 < n ? 1 + 1e-3 * i / (n - 2) : 1e4; break;
        default: x[i] = std::floor(20 * u) / 7; break;
        }
        y[i] = yScale * (std::cos(5 * u) + 2 + 0.01 * std::sin(37.0 * i) + (family == 2 ? 1e-3 * std::sin(91 * x[i]) : 0));
    }
    for (int degree : degrees) {
        if (degree + 1 > n)
            continue;
        const StableSolution fast = SolveStable(x.data(), y.data(), n, degree + 1);
        const StableSolution plain = SolveStablePlainly(x.data(), y.data(), n, degree + 1);
        const QString difference = Difference(fast, plain);
        QVERIFY2(difference.isEmpty(), qPrintable(QString("degree %1: %2").arg(degree).arg(difference)));
    }
}

// The work shared among 1, 2, 5 and 16 threads: every field as the plain form's, bit for
// bit, at degrees where the factorization's steps go to threads, and on points too many
// for the solve to keep its basis.
void TestStableFit::sameOnAnyThreadCount()
{
    for (auto [n, degree] : {std::pair{1001, 30}, {1001, 100}, {1001, 400}, {4001, 140}}) {
        std::vector<double> x(n), y(n);
        for (int i = 0; i < n; ++i) {
            x[i] = 1900 + 125.0 * i / (n - 1);
            y[i] = std::cos(5 * (-1 + 2.0 * i / (n - 1))) + 0.01 * std::sin(37.0 * i);
        }
        const StableSolution plain = SolveStablePlainly(x.data(), y.data(), n, degree + 1);
        for (int threads : {1, 2, 5, 16}) {
            WorkerPool::Instance().SetThreadCount(threads);
            const QString difference = Difference(SolveStable(x.data(), y.data(), n, degree + 1), plain);
            QVERIFY2(difference.isEmpty(), qPrintable(QString("degree %1 on %2 threads: %3").arg(degree).arg(threads).arg(difference)));
        }
    }
    WorkerPool::Instance().SetThreadCount(0);
}

// The factor that the statistics read: the leverages at the points add up to the number
// of terms (the trace of the hat matrix), those of the first k terms to k; the squares of
// Qᵀ y from entry k on are the residual sum of squares of k terms; and R is the plain
// form's.
void TestStableFit::factorForStatistics()
{
    const int n = 200;
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = 1900 + 125.0 * i / (n - 1) + 0.3 * std::sin(i);
        y[i] = 3 + 0.01 * (x[i] - 1960) + std::sin(x[i] / 9) + 0.02 * std::cos(17.0 * i);
    }
    const int m = 9;
    const StableSolution fit = SolveStable(x.data(), y.data(), n, m);
    QVERIFY(fit.factor);
    const StableFactor& factor = *fit.factor;
    QCOMPARE(factor.terms, m);
    QCOMPARE(int(factor.rotatedY.size()), n);
    const double low = *std::min_element(x.begin(), x.end()), high = *std::max_element(x.begin(), x.end());
    QCOMPARE(double(factor.centre), (low + high) / 2);
    QCOMPARE(double(factor.halfWidth), (high - low) / 2);
    QCOMPARE(double(factor.Basis(high, 3)[1]), 1.0);  // t = 1 at the top of the range
    for (int k : {1, 4, m}) {
        long double trace = 0;
        for (int i = 0; i < n; ++i)
            trace += factor.Leverage(x[i], k);
        QVERIFY2(std::fabs(trace - k) < 1e-12L * k, qPrintable(QString("%1 terms: %2").arg(k).arg(double(trace), 0, 'g', 17)));
        long double tail = 0;
        for (int i = k; i < n; ++i)
            tail += factor.rotatedY[i] * factor.rotatedY[i];
        const StableSolution lower = SolveStable(x.data(), y.data(), n, k);
        QVERIFY2(std::fabs(tail - lower.residualSumSq) <= 1e-14L * lower.residualSumSq,
                 qPrintable(QString("%1 terms: %2 against %3").arg(k).arg(double(tail)).arg(double(lower.residualSumSq))));
    }
    const StableSolution plain = SolveStablePlainly(x.data(), y.data(), n, m);
    QVERIFY(plain.factor);
    for (int j = 0; j < m; ++j)
        for (int i = 0; i <= j; ++i)
            QCOMPARE(plain.factor->R(i, j), factor.R(i, j));
    QVERIFY(plain.factor->rotatedY == factor.rotatedY);
    // Far from the points a prediction is uncertain: the leverage grows.
    QVERIFY(factor.Leverage(2100, m) > 100 * factor.Leverage(1960, m));
    QVERIFY(!SolveStable(x.data(), y.data(), 3, 4).factor);
}

QTEST_APPLESS_MAIN(TestStableFit)
#include "tst_stablefit.moc"
