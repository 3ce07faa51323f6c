// The table of degrees: against R's lm(y ~ poly(x, d)) (AIC, BIC, logLik's df, PRESS from
// hatvalues, anova's F test) and against the same at 60 digits where R's double precision
// falls short; one factorization against a solve of every degree; exact fits, gaps and the
// advice; and how often the recommendation finds the true degree of simulated data.
//
// The reference tables are tests/data/degrees/r.tsv and exact.tsv, made once by the two
// scripts beside them (reference.R with R 4.2.2 of Debian 12, reference.py with mpmath) on
// the files they name, from the source tree's top folder:
//   ARGS="examples/quadratic.dat:14 examples/calibration.dat:10 examples/decay.dat:19
//         examples/comma.txt:9 examples/points1001.dat:30 tests/data/statistics/cubic.dat:23
//         tests/data/statistics/replicates.dat:5 tests/data/statistics/shifted.dat:19
//         tests/data/statistics/four.dat:2 tests/data/degrees/quintic.dat:30
//         tests/data/degrees/years.dat:30"
//   Rscript tests/data/degrees/reference.R $ARGS > tests/data/degrees/r.tsv
//   python3 tests/data/degrees/reference.py $ARGS > tests/data/degrees/exact.tsv
// The suite never needs R or mpmath.
#include "base/CommandErrors.h"
#include "common/SlowTest.h"
#include "input/DataFileReader.h"
#include "common/ScriptedUi.h"
#include "regression/DegreeTable.h"
#include "regression/FitCommand.h"

#include <QtTest>

#include <cfenv>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace {

struct Points {
    std::vector<double> x, y;
    int n() const { return int(x.size()); }
};

Points Load(const std::string& path)
{
    ClearFloatingPointFlags();
    const LoadedData loaded = LoadDataFile(path);
    Points points;
    if (loaded.outcome == LoadOutcome::Loaded) {
        points.x = loaded.points.x;
        points.y = loaded.points.y;
    }
    return points;
}

DegreeTable TableOf(const Points& points, int highest = 0, TableDigits digits = TableDigits::None)
{
    return MakeDegreeTable(points.x.data(), points.y.data(), points.n(), highest, digits);
}

// One line of a reference table: s, R², adjusted R², AICc, BIC, PRESS, p.
struct ReferenceRow {
    int degree = 0;
    std::array<double, 7> values{};
};
using ReferenceTable = std::map<std::string, std::vector<ReferenceRow>>;

ReferenceTable ReadReference(const std::string& path)
{
    ReferenceTable table;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string file, text;
        ReferenceRow row;
        fields >> file >> row.degree;
        for (double& value : row.values) {
            fields >> text;
            value = text == "NaN" || text == "NA" ? std::nan("") : std::strtod(text.c_str(), nullptr);
        }
        table[file].push_back(row);
    }
    return table;
}

std::array<double, 7> ValuesOf(const DegreeRow& row)
{
    return {row.residualSd, row.rSquared, row.adjustedRSquared, row.aicc, row.bic, row.press, row.fPValue};
}

const char* const ColumnNames[7] = {"s", "R²", "adjusted R²", "AICc", "BIC", "PRESS", "p"};

// The difference of a value from its reference: relative, R² and adjusted R² in 1 - R²
// (where their digits are), AICc and BIC against N (a criterion near 0 has no digits of
// its own to lose); 0 when both are NaN, infinite when one is.
double Difference(int column, double got, double want, int n)
{
    if (std::isnan(got) || std::isnan(want))
        return std::isnan(got) && std::isnan(want) ? 0 : HUGE_VAL;
    if (column == 1 || column == 2)
        return std::fabs(got - want) / std::fabs(1 - want);
    if (column == 3 || column == 4)
        return std::fabs(got - want) / std::max(std::fabs(want), double(n));
    return want == 0 ? std::fabs(got) : std::fabs(got - want) / std::fabs(want);
}

double Worst(const std::array<double, 7>& got, const std::array<double, 7>& want, int n, int* column = nullptr)
{
    double worst = 0;
    for (int c = 0; c < 7; ++c) {
        const double d = Difference(c, got[std::size_t(c)], want[std::size_t(c)], n);
        if (d > worst) {
            worst = d;
            if (column)
                *column = c;
        }
    }
    return worst;
}

// The degree adjusted R² and BIC choose among 1 .. `highest`.
int BestByAdjustedRSquared(const DegreeTable& table, int highest)
{
    int best = 0;
    for (const DegreeRow& row : table.rows)
        if (row.degree <= highest && (best == 0 || row.adjustedRSquared > table.Row(best)->adjustedRSquared))
            best = row.degree;
    return best;
}

int BestByBic(const DegreeTable& table, int highest)
{
    int best = 0;
    for (const DegreeRow& row : table.rows)
        if (row.degree <= highest && (best == 0 || row.bic < table.Row(best)->bic))
            best = row.degree;
    return best;
}

// Data drawn from a polynomial of known degree with normal noise: X evenly over -1 .. 1.
struct Simulation {
    int degree, points;
};

const std::vector<double>& TrueCoefficients(int degree)
{
    static const std::map<int, std::vector<double>> coefficients{
        {2, {1, 0.5, -2}},
        {3, {1, -1, 0.5, 2}},
        {5, {0.5, 1, -1, -3, 0.5, 2.5}},
    };
    return coefficients.at(degree);
}

constexpr double SimulationNoise = 0.2;

struct Shares {
    int draws = 0, aicc = 0, adjusted = 0, bic = 0;
};

// The table of each draw goes up to `highest` (0: as far as the points allow, as the
// program makes it).
Shares Simulate(const Simulation& simulation, std::uint64_t seed, int draws, int highest = 0)
{
    std::mt19937_64 random(seed);
    std::normal_distribution<double> noise(0, SimulationNoise);
    const std::vector<double>& c = TrueCoefficients(simulation.degree);
    Points points;
    for (int i = 0; i < simulation.points; ++i)
        points.x.push_back(-1 + 2.0 * i / (simulation.points - 1));
    Shares shares;
    for (int draw = 0; draw < draws; ++draw) {
        points.y.clear();
        for (double x : points.x) {
            double y = 0;
            for (int k = int(c.size()) - 1; k >= 0; --k)
                y = y * x + c[std::size_t(k)];
            points.y.push_back(y + noise(random));
        }
        const DegreeTable table = TableOf(points, highest);
        ++shares.draws;
        shares.aicc += table.recommendedDegree == simulation.degree;
        shares.adjusted += BestByAdjustedRSquared(table, table.HighestDegree()) == simulation.degree;
        shares.bic += BestByBic(table, table.HighestDegree()) == simulation.degree;
    }
    return shares;
}

const Simulation Simulations[] = {{2, 12}, {2, 30}, {2, 200}, {3, 12}, {3, 30}, {3, 200}, {5, 12}, {5, 30}, {5, 200}};

} // namespace

Q_DECLARE_METATYPE(Points)

class TestDegreeTable : public QObject {
    Q_OBJECT

private slots:
    void againstReference_data();
    void againstReference();
    void quadraticExample();
    void oneFactorizationAgainstEverySolve();
    void exactFits();
    void verdictDigits_data();
    void verdictDigits();
    void gaps_data();
    void gaps();
    void highestDegreeChosen();
    void scaleOfY();
    void advice_data();
    void advice();
    void simulatedDegrees();
    void fullSimulation();
};

void TestDegreeTable::againstReference_data()
{
    QTest::addColumn<QString>("file");
    const ReferenceTable exact = ReadReference(APPROXIA_TEST_DATA "/degrees/exact.tsv");
    for (const auto& [file, rows] : exact)
        QTest::newRow(file.c_str()) << QString::fromStdString(file);
}

// Every value of every degree within 1e-12 of the 60-digit one (PRESS within 1e-9: where
// leverages come near 1 it divides by what is left of them, 25 points at degree 23), and
// within 1e-10 of R's wherever R's own values are within 1e-10 of those 60 digits (up to
// degree 11 to 29 by the file: beyond, R's poly() loses digits on the raw powers of x).
void TestDegreeTable::againstReference()
{
    QFETCH(QString, file);
    static const ReferenceTable exact = ReadReference(APPROXIA_TEST_DATA "/degrees/exact.tsv");
    static const ReferenceTable r = ReadReference(APPROXIA_TEST_DATA "/degrees/r.tsv");
    const std::string name = file.toStdString();
    const Points points = Load(APPROXIA_SOURCE_DIR "/" + name);
    QVERIFY(points.n() > 0);
    const DegreeTable table = TableOf(points);
    const std::vector<ReferenceRow>& want = exact.at(name);
    const std::vector<ReferenceRow>& fromR = r.at(name);
    QCOMPARE(table.HighestDegree(), want.back().degree);
    QCOMPARE(int(fromR.size()), int(want.size()));
    int comparedWithR = 0;
    for (std::size_t k = 0; k < want.size(); ++k) {
        const DegreeRow& row = table.rows[k];
        QCOMPARE(row.degree, want[k].degree);
        const std::array<double, 7> got = ValuesOf(row);
        for (int c = 0; c < 7; ++c) {
            const double tolerance = c == 5 ? 1e-9 : 1e-12;
            const double d = Difference(c, got[std::size_t(c)], want[k].values[std::size_t(c)], points.n());
            if (!(d <= tolerance))
                QFAIL(qPrintable(QString("degree %1, %2: %3 against %4").arg(row.degree).arg(ColumnNames[c])
                                     .arg(got[std::size_t(c)], 0, 'g', 17).arg(want[k].values[std::size_t(c)], 0, 'g', 17)));
        }
        if (Worst(fromR[k].values, want[k].values, points.n()) > 1e-10)
            continue;
        ++comparedWithR;
        int column = 0;
        const double d = Worst(got, fromR[k].values, points.n(), &column);
        if (!(d <= 1e-10))
            QFAIL(qPrintable(QString("degree %1, %2 against R: %3 off").arg(row.degree).arg(ColumnNames[column]).arg(d)));
    }
    QVERIFY2(comparedWithR >= std::min<int>(int(want.size()), 7), qPrintable(QString::number(comparedWithR)));
}

// The bundled quadratic: adjusted R², AIC and BIC prefer degree 8 among 1 .. 10 and only
// AICc picks 2; the table, up to degree 14, says 2.
void TestDegreeTable::quadraticExample()
{
    const Points points = Load(APPROXIA_EXAMPLES "/quadratic.dat");
    const DegreeTable table = TableOf(points);
    QCOMPARE(table.points, 16);
    QCOMPARE(table.HighestDegree(), 14);
    QCOMPARE(table.recommendedDegree, 2);
    QVERIFY(!table.exact);
    QCOMPARE(BestByAdjustedRSquared(table, 10), 8);
    QCOMPARE(BestByBic(table, 10), 8);
    int byAic = 1;  // AIC = AICc less its correction
    auto aic = [&](int degree) {
        const int p = degree + 2;
        return table.Row(degree)->aicc - 2.0 * p * (p + 1) / (16 - p - 1);
    };
    for (int d = 2; d <= 10; ++d)
        if (aic(d) < aic(byAic))
            byAic = d;
    QCOMPARE(byAic, 8);
    QVERIFY(std::isnan(table.Row(13)->aicc) && std::isnan(table.Row(14)->aicc));
    QVERIFY(std::isfinite(table.Row(12)->aicc));
    QVERIFY(std::isnan(table.rows[0].digits));  // filled in by the caller
}

// The residual sums of squares of every degree, from the solve at the top, against a
// solve of each degree on its own; and PRESS against its definition, the sum of the
// squared errors of each point's prediction by the fit of the others. On data no constant
// was set on (seed 3321).
void TestDegreeTable::oneFactorizationAgainstEverySolve()
{
    std::mt19937_64 random(3321);
    std::uniform_real_distribution<double> uniform(-3, 5);
    std::normal_distribution<double> noise(0, 0.3);
    for (int n : {7, 40, 301}) {
        Points points;
        for (int i = 0; i < n; ++i) {
            const double x = uniform(random);
            points.x.push_back(x);
            points.y.push_back(std::sin(x) * std::exp(0.2 * x) + noise(random));
        }
        const DegreeTable table = TableOf(points);
        QCOMPARE(table.HighestDegree(), std::min(n - 2, 30));
        for (const DegreeRow& row : table.rows) {
            const int m = row.degree + 1;
            const StableSolution alone = SolveStable(points.x.data(), points.y.data(), n, m);
            QVERIFY(alone.solved);
            const long double rss = alone.residualSumSq;
            QVERIFY2(std::fabs(row.residualSumSq - rss) <= 1e-12L * rss,
                     qPrintable(QString("N %1, degree %2: %3 against %4").arg(n).arg(row.degree)
                                    .arg(double(row.residualSumSq), 0, 'g', 17).arg(double(rss), 0, 'g', 17)));
            if (n > 40)
                continue;
            long double press = 0;
            for (int i = 0; i < n; ++i) {
                Points others = points;
                others.x.erase(others.x.begin() + i);
                others.y.erase(others.y.begin() + i);
                const StableSolution without = SolveStable(others.x.data(), others.y.data(), n - 1, m);
                long double predicted = 0;
                for (int k = m - 1; k >= 0; --k)
                    predicted = predicted * points.x[std::size_t(i)] + without.coefficients[std::size_t(k)];
                press += (points.y[std::size_t(i)] - predicted) * (points.y[std::size_t(i)] - predicted);
            }
            QVERIFY2(std::fabs(row.press - press) <= 1e-9L * press,
                     qPrintable(QString("N %1, degree %2: PRESS %3 against %4").arg(n).arg(row.degree)
                                    .arg(row.press, 0, 'g', 17).arg(double(press), 0, 'g', 17)));
        }
    }
}

// Points on a polynomial to the last bit: the lowest degree that goes through them is the
// recommendation whatever rounding leaves above it; every Y the same is a line through
// them.
void TestDegreeTable::exactFits()
{
    const Points points = Load(APPROXIA_TEST_DATA "/degrees/exact.dat");
    const DegreeTable table = TableOf(points);
    QCOMPARE(table.HighestDegree(), 8);
    QCOMPARE(table.recommendedDegree, 2);
    QVERIFY(table.exact);
    QVERIFY(table.Row(1)->residualSumSq > 0);
    for (int d = 2; d <= 8; ++d) {
        const DegreeRow& row = *table.Row(d);
        QCOMPARE(double(row.residualSumSq), 0.0);
        QCOMPARE(row.residualSd, 0.0);
        QCOMPARE(row.rSquared, 1.0);
        QCOMPARE(row.press, 0.0);
        QVERIFY(row.bic == -HUGE_VAL);
        QVERIFY(d > 6 ? std::isnan(row.aicc) : row.aicc == -HUGE_VAL);
        if (d == 2) {
            QVERIFY(row.fStatistic == HUGE_VAL);
            QCOMPARE(row.fPValue, 0.0);
        } else {
            QVERIFY(std::isnan(row.fStatistic) && std::isnan(row.fPValue));
        }
    }
    QCOMPARE(DegreeAdvice(table, 4),
             (std::vector<std::string>{"Точки лежат на полиноме степени 2 с точностью до округления: данные поддерживают "
                                       "эту степень.",
                                       "Точек на коэффициент меньше 3 у степени 4: N/m = 10/5 = 2."}));

    Points flat;
    for (int i = 0; i < 9; ++i) {
        flat.x.push_back(i * 0.25);
        flat.y.push_back(7.5);
    }
    const DegreeTable level = TableOf(flat);
    QCOMPARE(level.recommendedDegree, 1);
    QVERIFY(level.exact);
    QVERIFY(std::isnan(level.Row(1)->rSquared) && std::isnan(level.Row(1)->fPValue));
}

void TestDegreeTable::verdictDigits_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Points>("points");
    QTest::addColumn<int>("standIns");  // degrees where the stable solve stands in
    QTest::addColumn<int>("errors");    // degrees whose fit ends with a floating-point error
    QTest::newRow("quadratic") << "quadratic" << Load(APPROXIA_EXAMPLES "/quadratic.dat") << 0 << 0;
    QTest::newRow("1001 points") << "1001" << Load(APPROXIA_EXAMPLES "/points1001.dat") << 0 << 0;
    QTest::newRow("years") << "years" << Load(APPROXIA_TEST_DATA "/degrees/years.dat") << 0 << 0;
    Points tiny, huge;
    for (int i = 0; i < 40; ++i) {
        tiny.x.push_back(1e-7 * std::pow(1e4, i / 39.0));  // log-spaced: pivots below 1E-37
        tiny.y.push_back(1 + 2e3 * tiny.x.back() + 0.01 * std::sin(7.0 * i));
        huge.x.push_back(1e200 * (1 + i / 39.0));  // x^(2m - 2) beyond the extended range from degree 13
        huge.y.push_back(std::cos(0.3 * i));
    }
    QTest::newRow("tiny X") << "tiny" << tiny << 25 << 0;
    QTest::newRow("huge X") << "huge" << huge << 0 << 18;
}

// The digits of every degree are those of the fit command's own fit at that degree and
// its verdict, in either form of the verdict.
void TestDegreeTable::verdictDigits()
{
    QFETCH(Points, points);
    QFETCH(int, standIns);
    QFETCH(int, errors);
    for (bool exact : {false, true}) {
        std::feclearexcept(FE_ALL_EXCEPT);
        const DegreeTable table = TableOf(points, 0, exact ? TableDigits::ExactVerdict : TableDigits::Verdict);
        QVERIFY(!std::fetestexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO));
        QVERIFY(Worst(ValuesOf(table.rows.back()), ValuesOf(TableOf(points).rows.back()), points.n()) == 0);
        ClearFloatingPointFlags();
        const DataPoints data{points.x, points.y};
        int seenStandIns = 0, seenErrors = 0;
        for (const DegreeRow& row : table.rows) {
            ScriptedUi ui;
            double want = std::nan("");
            try {
                const Fit fit = FitPolynomial(data, row.degree);
                StableOnDemand stable = StableSolveOf(fit);
                const AccuracyVerdict verdict = WarnIfUnreliable(fit, stable, exact);
                if (verdict.estimated)
                    want = verdict.digits;
                seenStandIns += fit.standIn.has_value();
            } catch (const FloatingPointError&) {
                ++seenErrors;
            }
            ClearFloatingPointFlags();
            QVERIFY2(row.digits == want || (std::isnan(row.digits) && std::isnan(want)),
                     qPrintable(QString("degree %1%2: %3 against %4").arg(row.degree).arg(exact ? ", exact" : "")
                                    .arg(row.digits).arg(want)));
        }
        QCOMPARE(seenStandIns, standIns);
        QCOMPARE(seenErrors, errors);
    }
}

void TestDegreeTable::gaps_data()
{
    QTest::addColumn<std::vector<double>>("x");
    QTest::addColumn<int>("highest");  // of the table
    QTest::addColumn<int>("gap");
    QTest::addColumn<QString>("advice");
    QTest::newRow("two points") << std::vector<double>{1, 2} << 0 << int(DegreeTableGap::TooFewPoints)
                                << "Степень не выбрать: нужно не меньше трёх точек.";
    QTest::newRow("one X") << std::vector<double>{3, 3, 3, 3, 3} << 0 << int(DegreeTableGap::TooFewDistinctX)
                           << "Степень не выбрать: все значения X одинаковы.";
    QTest::newRow("two X") << std::vector<double>{1, 1, 2, 2, 2} << 1 << int(DegreeTableGap::None)
                           << "По AICc данные поддерживают степень 1: AICc определён только у неё.";
    QTest::newRow("three X of six points") << std::vector<double>{1, 1, 2, 2, 3, 3} << 2 << int(DegreeTableGap::None)
                                           << "По AICc данные поддерживают степень 1: у степени 2 AICc больше на 30.";
    QTest::newRow("three points") << std::vector<double>{0, 1, 2} << 1 << int(DegreeTableGap::None)
                                  << "По AICc степень не выбрать: AICc определён, только если точек не меньше 5.";
    QTest::newRow("four points") << std::vector<double>{0, 1, 2, 4} << 2 << int(DegreeTableGap::None)
                                 << "По AICc степень не выбрать: AICc определён, только если точек не меньше 5.";
    QTest::newRow("five points") << std::vector<double>{0, 1, 2, 4, 5} << 3 << int(DegreeTableGap::None)
                                 << "По AICc данные поддерживают степень 1: AICc определён только у неё.";
}

void TestDegreeTable::gaps()
{
    QFETCH(std::vector<double>, x);
    QFETCH(int, highest);
    QFETCH(int, gap);
    QFETCH(QString, advice);
    Points points;
    points.x = x;
    for (std::size_t i = 0; i < x.size(); ++i)
        points.y.push_back(1 + 0.5 * x[i] + 0.1 * std::sin(3.0 * double(i)));
    std::feclearexcept(FE_ALL_EXCEPT);
    const DegreeTable table = TableOf(points);
    QVERIFY(!std::fetestexcept(FE_ALL_EXCEPT & ~FE_INEXACT));
    QCOMPARE(HighestTableDegree(points.x.data(), points.n()), highest);
    QCOMPARE(table.HighestDegree(), highest);
    QCOMPARE(int(table.gap), gap);
    QCOMPARE(QString::fromStdString(DegreeAdvice(table, 0).at(0)), advice);
    QCOMPARE(int(DegreeAdvice(table, 0).size()), 1);
}

// The user's highest degree, within what the points allow.
void TestDegreeTable::highestDegreeChosen()
{
    const Points points = Load(APPROXIA_EXAMPLES "/quadratic.dat");
    QCOMPARE(TableOf(points, 5).HighestDegree(), 5);
    QCOMPARE(TableOf(points, 1).HighestDegree(), 1);
    QCOMPARE(TableOf(points, 40).HighestDegree(), 14);
    const DegreeTable five = TableOf(points, 5), all = TableOf(points);
    for (int d = 1; d <= 5; ++d)
        QVERIFY(Worst(ValuesOf(*five.Row(d)), ValuesOf(*all.Row(d)), 16) <= 1e-14);
    QCOMPARE(five.recommendedDegree, 2);
    const Points many = Load(APPROXIA_EXAMPLES "/points1001.dat");
    QCOMPARE(TableOf(many).HighestDegree(), MostTableDegree);
}

// Y times 2^e shifts AICc and BIC by 2 e N ln 2, s by 2^e, PRESS by 2^2e, and changes
// nothing else, out to 2^±1000 (where s and PRESS leave the range of reals: not defined,
// or 0 where they underflow).
void TestDegreeTable::scaleOfY()
{
    const Points points = Load(APPROXIA_TEST_DATA "/degrees/quintic.dat");
    const DegreeTable table = TableOf(points);
    QCOMPARE(table.recommendedDegree, 5);
    for (int e : {400, -400, 1000, -1000}) {
        Points scaled = points;
        for (double& y : scaled.y)
            y = std::ldexp(y, e);
        std::feclearexcept(FE_ALL_EXCEPT);
        const DegreeTable other = TableOf(scaled);
        QVERIFY(!std::fetestexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO));
        QCOMPARE(other.recommendedDegree, 5);
        const double shift = points.n() * 2 * e * std::log(2.0);
        const bool inRange = std::abs(e) < 1000;
        for (std::size_t k = 0; k < table.rows.size(); ++k) {
            const DegreeRow &a = table.rows[k], &b = other.rows[k];
            const QString where = QString("2^%1, degree %2").arg(e).arg(a.degree);
            const long double s = std::ldexp(static_cast<long double>(a.residualSd), e);
            const long double press = std::ldexp(static_cast<long double>(a.press), 2 * e);
            QVERIFY2(std::fabs(b.residualSd - s) <= 1e-14L * s, qPrintable(where));
            QVERIFY2(inRange ? std::fabs(b.press - press) <= 1e-12L * press : e > 0 ? std::isnan(b.press) : b.press == 0,
                     qPrintable(where));
            QVERIFY2(Difference(1, b.rSquared, a.rSquared, 40) <= 1e-13, qPrintable(where));
            QVERIFY2(std::isnan(a.aicc) || std::fabs(b.aicc - shift - a.aicc) <= 1e-9, qPrintable(where));
            QVERIFY2(std::fabs(b.bic - shift - a.bic) <= 1e-9, qPrintable(where));
            QVERIFY2(std::fabs(b.fPValue - a.fPValue) <= 1e-12 * a.fPValue, qPrintable(where));
        }
    }
}

void TestDegreeTable::advice_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("fitted");
    QTest::addColumn<QStringList>("lines");
    const QString recommended = "По AICc данные поддерживают степень 2: у степени 4 AICc больше на 2.2.";
    QTest::newRow("quadratic at 2") << APPROXIA_EXAMPLES "/quadratic.dat" << 2 << QStringList{recommended};
    QTest::newRow("quadratic at 3") << APPROXIA_EXAMPLES "/quadratic.dat" << 3
                                    << QStringList{recommended,
                                                   "Старший член степени 3 незначим: p = 0.98 > 0.05 (F-критерий против "
                                                   "степени 2)."};
    QTest::newRow("quadratic at 4") << APPROXIA_EXAMPLES "/quadratic.dat" << 4 << QStringList{recommended};
    QTest::newRow("quadratic at 8") << APPROXIA_EXAMPLES "/quadratic.dat" << 8
                                    << QStringList{recommended,
                                                   "Старший член степени 8 незначим: p = 0.137 > 0.05 (F-критерий против "
                                                   "степени 7).",
                                                   "Точек на коэффициент меньше 3 у степени 8: N/m = 16/9 = 1.78."};
    QTest::newRow("quadratic at 15") << APPROXIA_EXAMPLES "/quadratic.dat" << 15
                                     << QStringList{recommended,
                                                    "Точек на коэффициент меньше 3 у степени 15: N/m = 16/16 = 1."};
    QTest::newRow("calibration at 1") << APPROXIA_EXAMPLES "/calibration.dat" << 1
                                      << QStringList{"По AICc данные поддерживают степень 1: у степени 2 AICc больше на "
                                                     "3.6."};
}

void TestDegreeTable::advice()
{
    QFETCH(QString, file);
    QFETCH(int, fitted);
    QFETCH(QStringList, lines);
    const DegreeTable table = TableOf(Load(file.toStdString()));
    QStringList got;
    for (const std::string& line : DegreeAdvice(table, fitted))
        got << QString::fromStdString(line);
    QCOMPARE(got, lines);
}

// How often the recommendation is the true degree, on held-out seeds (the note's figures
// come from others, fullSimulation, each bound here some 0.12 below them, about 4 binomial
// standard deviations of 200 draws); and more often than adjusted R², which overfits,
// except for a quintic on 12 points, where AICc's correction keeps to lower degrees.
void TestDegreeTable::simulatedDegrees()
{
    APPROXIA_SLOW_TEST();
    const std::map<std::pair<int, int>, double> least{
        {{2, 12}, 0.83}, {{2, 30}, 0.70}, {{2, 200}, 0.61}, {{3, 12}, 0.84}, {{3, 30}, 0.71},
        {{3, 200}, 0.61}, {{5, 12}, 0}, {{5, 30}, 0.46}, {{5, 200}, 0.60},
    };
    std::uint64_t seed = 33170;
    for (const Simulation& simulation : Simulations) {
        const Shares shares = Simulate(simulation, ++seed, 200);
        const double aicc = double(shares.aicc) / shares.draws, adjusted = double(shares.adjusted) / shares.draws;
        const QString detail = QString("degree %1, N %2: AICc %3, adjusted R² %4, BIC %5").arg(simulation.degree)
                                   .arg(simulation.points).arg(aicc).arg(adjusted).arg(double(shares.bic) / shares.draws);
        QVERIFY2(aicc >= least.at({simulation.degree, simulation.points}), qPrintable(detail));
        QVERIFY2(aicc > adjusted || (simulation.degree == 5 && simulation.points == 12), qPrintable(detail));
    }
}

// The note's figures: 2000 draws of each simulation (seeds 33101 ..), with
// APPROXIA_DEGREE_SIMULATION=1; over the program's table, and over degrees 1 .. 10.
void TestDegreeTable::fullSimulation()
{
    if (qgetenv("APPROXIA_DEGREE_SIMULATION") != "1")
        QSKIP("APPROXIA_DEGREE_SIMULATION=1 runs it");
    for (int highest : {0, 10}) {
        std::uint64_t seed = 33100;
        for (const Simulation& simulation : Simulations) {
            const Shares shares = Simulate(simulation, ++seed, 2000, highest);
            qInfo("degrees 1 .. %s, degree %d, N %3d: AICc %5.1f %%, adjusted R² %5.1f %%, BIC %5.1f %%",
                  highest ? "10" : "K", simulation.degree, simulation.points, 100.0 * shares.aicc / shares.draws,
                  100.0 * shares.adjusted / shares.draws, 100.0 * shares.bic / shares.draws);
        }
    }
}

QTEST_APPLESS_MAIN(TestDegreeTable)
#include "tst_degreetable.moc"
