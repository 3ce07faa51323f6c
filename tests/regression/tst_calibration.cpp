// X from a measured Y: the straight line's closed forms (a quadratic in x, bounded,
// two rays or everything as g = t² s² / (b² Sxx) is below or above 1), R's values for a
// line, a quadratic, an S-shaped cubic and an exponential, the coverage of the inversion
// interval by simulation, its agreement with the prediction interval at its bounds, the
// gaps where there is nothing to stand on, and the detection limits.
#include "base/CodePage.h"
#include "common/NistData.h"
#include "common/StatisticsPoints.h"
#include "regression/Calibration.h"

#include <QtTest>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <random>

namespace {

std::vector<double> Flattened(const std::vector<XInterval>& pieces)
{
    std::vector<double> bounds;
    for (const XInterval& piece : pieces)
        bounds.insert(bounds.end(), {piece.lower, piece.upper});
    return bounds;
}

double LargestDifference = 0;

// Each of `got` within `tolerance` of `want`, relative to |want| or to `scale` where that
// is larger (an infinite `want` asks for the same infinity).
bool Near(const std::vector<double>& got, const std::vector<double>& want, double tolerance, double scale, const char* what,
          QString& detail)
{
    bool near = got.size() == want.size();
    for (std::size_t i = 0; near && i < want.size(); ++i) {
        if (std::isinf(want[i])) {
            near = got[i] == want[i];
            continue;
        }
        const double difference = std::fabs(got[i] - want[i]) / std::max(std::fabs(want[i]), scale);
        LargestDifference = std::max(LargestDifference, difference);
        near = difference <= tolerance;
    }
    if (!near) {
        detail += QString(" %1:").arg(what);
        for (double v : got)
            detail += QString(" %1").arg(v, 0, 'g', 17);
        detail += " against";
        for (double v : want)
            detail += QString(" %1").arg(v, 0, 'g', 17);
        detail += ";";
    }
    return near;
}

bool Inside(const std::vector<XInterval>& pieces, double x)
{
    return std::any_of(pieces.begin(), pieces.end(), [x](const XInterval& p) { return p.lower <= x && x <= p.upper; });
}

// The straight line's inversion interval and Wald interval in closed form. With z = x - x̄
// and d = Y0 - a - b x̄ the inequality is A z² - 2 b d z + C <= 0, A = b² - q / Sxx,
// C = d² - q (1/k + 1/n), q = t² s²: one piece where A > 0 (g < 1), the two rays beyond
// the roots where A < 0 and the roots are real, everything where they are not.
struct LineForms {
    std::vector<XInterval> inversion;
    XInterval wald;
    long double g;
};

LineForms LineClosedForms(const Points& points, const FitStatistics& statistics, long double y0, int k)
{
    const int n = points.n();
    const Spread spread = SpreadOf(points.x);
    const long double mean = spread.mean, sxx = spread.sumSq;
    const long double a = statistics.coefficients[0].value, b = statistics.coefficients[1].value;
    const long double t = statistics.studentQuantile, s = statistics.residualSdExtended, q = t * t * s * s;
    const long double d = y0 - a - b * mean;
    const long double A = b * b - q / sxx, C = d * d - q * (1.0L / k + 1.0L / n);
    const long double discriminant = b * b * d * d - A * C;
    LineForms forms;
    forms.g = q / (b * b * sxx);
    const double inf = HUGE_VAL;
    if (A > 0) {
        forms.inversion = {{double(mean + (b * d - std::sqrt(discriminant)) / A), double(mean + (b * d + std::sqrt(discriminant)) / A)}};
    } else if (discriminant > 0) {
        const long double z1 = (b * d - std::sqrt(discriminant)) / A, z2 = (b * d + std::sqrt(discriminant)) / A;
        forms.inversion = {{-inf, double(mean + std::min(z1, z2))}, {double(mean + std::max(z1, z2)), inf}};
    } else {
        forms.inversion = {{-inf, inf}};
    }
    const long double x = (y0 - a) / b;
    const long double half = t * s * std::sqrt(1.0L / k + 1.0L / n + (x - mean) * (x - mean) / sxx) / std::fabs(b);
    forms.wald = {double(x - half), double(x + half)};
    return forms;
}

// A line over X = 0 .. 9 with fixed deviations e_i = 0.5 sin(1.7 i) from it and the slope
// that makes g what is asked: the residuals are e's own, so s is known before b is.
Points LineWithG(double g)
{
    Points points;
    for (int i = 0; i < 10; ++i) {
        points.x.push_back(i);
        points.y.push_back(0.5 * std::sin(1.7 * i));
    }
    const FitStatistics deviations = StatisticsOf(points, 2);
    const long double ts = deviations.studentQuantile * deviations.residualSdExtended;
    const long double slope = ts / std::sqrt(g * 82.5L) - deviations.coefficients[1].value;  // Sxx of 0 .. 9
    for (int i = 0; i < 10; ++i)
        points.y[i] = double(1 + slope * i + points.y[i]);
    return points;
}

// R's values, each computed once by R 4.2 (r-base-core of Debian 12), with
//   roots <- function(fn, lo, hi, grid) {   # every change of sign on a fine grid, by uniroot
//     g <- seq(lo, hi, length.out = grid); v <- fn(g); r <- c()
//     for (i in seq_len(grid - 1)) if (sign(v[i]) * sign(v[i + 1]) < 0)
//       r <- c(r, uniroot(fn, c(g[i], g[i + 1]), tol = 1e-15 * max(1, abs(g[i])), maxiter = 1000)$root)
//     r }
//   m <- lm(y ~ poly(x, degree, raw = TRUE))        (y = log(Y), y0 = log(Y0) for the exponential)
//   s <- summary(m)$sigma; t <- qt(1 - (1 - level) / 2, df.residual(m)); w <- diff(range(x))
//   fit <- function(x0) predict(m, data.frame(x = x0), se.fit = TRUE)
//   x0 <- roots(function(x0) fit(x0)$fit - y0, min(x) - w, max(x) + w, 20001)
//   bounds <- roots(function(x0) { f <- fit(x0); (y0 - f$fit)^2 - t^2 * (s^2 / k + f$se.fit^2) },
//                   min(x) - 20 * w, max(x) + 20 * w, 200001)
//   wald: x0 ± t * sqrt(s^2 / k + fit(x0)$se.fit^2) / abs(f'(x0)), f' from coef(m)
// printed with sprintf("%.17g"); the points read as the open command reads them. Given
// here are the roots and pieces that the calibration reports: those in the range, or the
// nearest outside within one width of it; the pieces about them or meeting the range.
// R's other ones: quadratic.dat at 13 has a root at -1.7531015019138083 in a piece
// -1.8166267417087067 .. -1.6917530991668561 (left out), at 0.2 a root at
// -0.28233985573301207 (outside, while one is inside).
struct RCase {
    const char* file;
    int degree;
    bool exponential;
    double level;
    double y;
    int replicates;
    bool extrapolated;
    std::vector<double> x, bounds, wald;
};

const RCase RCases[] = {
    {APPROXIA_EXAMPLES "/calibration.dat", 1, false, 0.95, 12.5, 1, false, {26.290323240756653},
     {26.068843123749481, 26.511630862151186}, {26.068929720903462, 26.511716760609843}},
    {APPROXIA_EXAMPLES "/calibration.dat", 1, false, 0.95, 12.5, 3, false, {26.290323240756653},
     {26.147493150504037, 26.432980835396645}, {26.147579638776925, 26.43306684273638}},
    {APPROXIA_EXAMPLES "/calibration.dat", 1, false, 0.95, 2, 1, true, {-0.046145094090981553},
     {-0.28219578986327865, 0.18957486934320109}, {-0.28203001141461859, 0.18973982323265545}},
    {APPROXIA_EXAMPLES "/quadratic.dat", 2, false, 0.95, 13, 1, false, {1.4939581103190975},
     {1.4747577964641594, 1.5129344310093924}, {1.4748707660898035, 1.5130454545483916}},
    // One piece holds both roots, the one outside the range too.
    {APPROXIA_EXAMPLES "/quadratic.dat", 2, false, 0.95, 0.2, 2, false, {0.023196464138301304},
     {-0.44723192402850181, 0.14492730375206148}, {-0.15857962071958803, 0.20497254899619066}},
    {APPROXIA_TEST_DATA "/statistics/scurve.dat", 3, false, 0.95, 10, 1, false,
     {1.997117031664877, 4.9914138136170347, 7.9841792478294131},
     {1.8216228266741101, 2.2110204649646157, 4.6052944410278975, 5.377561581230009, 7.7701242878918162, 8.1597610417204702},
     {1.8057661990511709, 2.1884678642785831, 4.6119807749035591, 5.3708468523305104, 7.7927152414849745, 8.1756432541738526}},
    {APPROXIA_TEST_DATA "/statistics/scurve.dat", 3, false, 0.95, 10, 3, false,
     {1.997117031664877, 4.9914138136170347, 7.9841792478294131},
     {1.8857285511205701, 2.1229238491523632, 4.7596651226903601, 5.2231563240167942, 7.8582717430733071, 8.0956390534555087},
     {1.8792978797641442, 2.11493618356561, 4.7612231522585198, 5.2216044749755497, 7.8662750231748158, 8.1020834724840114}},
    {APPROXIA_TEST_DATA "/statistics/scurve.dat", 3, false, 0.95, 13.6, 1, false, {8.7019417798334402},
     {8.5918009011574004, 8.8045771854420529}, {8.5958175480243391, 8.8080660116425413}},
    // Two roots near the top of the S share a piece.
    {APPROXIA_TEST_DATA "/statistics/scurve.dat", 3, false, 0.95, 11.9, 1, false,
     {2.8600513916749928, 3.6992482971012053, 8.4134104043351172},
     {2.4143113704587953, 4.2799691044546329, 8.2750910562383773, 8.5381954738743353},
     {2.1225379243214251, 3.5975648590285605, 2.8341410013318602, 4.5643555928705499, 8.2824975441634638, 8.5443232645067706}},
    // Just above the top: a piece there without a root.
    {APPROXIA_TEST_DATA "/statistics/scurve.dat", 3, false, 0.95, 12.3, 1, false, {8.4870561096841062},
     {2.6260654442067448, 3.9862708957101063, 8.3570518305344894, 8.6054838970936842}, {8.3633430550308692, 8.6107691643373432}},
    {APPROXIA_TEST_DATA "/statistics/scurve.dat", 3, false, 0.99, 12.3, 1, false, {8.4870561096841062},
     {2.4929740330496979, 4.1657024669318741, 8.3095717307870629, 8.6436036885229655}, {8.3212616386728087, 8.6528505806954037}},
    {APPROXIA_EXAMPLES "/decay.dat", 1, true, 0.95, 3, 1, false, {3.4001446993519666},
     {3.3485895852452594, 3.4516582039980865}, {3.3486107292512526, 3.4516786694526806}},
    {APPROXIA_EXAMPLES "/decay.dat", 1, true, 0.95, 0.2, 4, true, {11.214647647428276},
     {11.179411632564205, 11.250045294495113}, {11.179331138558902, 11.249964156297649}},
};

} // namespace

class TestCalibration : public QObject {
    Q_OBJECT

private slots:
    void cleanupTestCase();
    void straightLineClosedForm_data();
    void straightLineClosedForm();
    void againstR_data();
    void againstR();
    void coverage_data();
    void coverage();
    void boundsAgreeWithPrediction();
    void noSolution();
    void withoutStatistics();
    void exactFit();
    void highDegree();
    void detectionLimits();
    void flagsUntouched();
};

void TestCalibration::cleanupTestCase()
{
    qInfo("largest relative difference from R and the closed forms: %.3g", LargestDifference);
}

void TestCalibration::straightLineClosedForm_data()
{
    QTest::addColumn<QString>("file");  // empty: LineWithG(g)
    QTest::addColumn<double>("g");
    QTest::addColumn<double>("y");
    QTest::addColumn<int>("replicates");
    QTest::addColumn<int>("pieces");
    const QString calibration = APPROXIA_EXAMPLES "/calibration.dat", flat = APPROXIA_TEST_DATA "/statistics/flat.dat";
    QTest::newRow("calibration, in the range") << calibration << 0.0 << 33.3 << 1 << 1;
    QTest::newRow("calibration, 5 readings") << calibration << 0.0 << 33.3 << 5 << 1;
    QTest::newRow("calibration, below the range") << calibration << 0.0 << -10.0 << 2 << 1;
    QTest::newRow("g = 0.8: wide but bounded") << QString() << 0.8 << 1.5 << 1 << 1;
    QTest::newRow("g = 0.999") << QString() << 0.999 << 1.4 << 2 << 1;
    QTest::newRow("g = 1.25: two rays") << QString() << 1.25 << 40.0 << 1 << 2;
    QTest::newRow("g = 1.25: everything") << QString() << 1.25 << 1.4 << 1 << 1;
    QTest::newRow("flat: everything") << flat << 0.0 << 3.5 << 1 << 1;
    QTest::newRow("flat: two rays") << flat << 0.0 << 100.0 << 3 << 2;
}

void TestCalibration::straightLineClosedForm()
{
    QFETCH(QString, file);
    QFETCH(double, g);
    QFETCH(double, y);
    QFETCH(int, replicates);
    QFETCH(int, pieces);
    const Points points = file.isEmpty() ? LineWithG(g) : Load(file.toStdString());
    const FitStatistics statistics = StatisticsOf(points, 2);
    QCOMPARE(int(statistics.gap), int(StatisticsGap::None));
    const LineForms forms = LineClosedForms(points, statistics, y, replicates);
    if (file.isEmpty())
        QVERIFY2(std::fabs(double(forms.g) / g - 1) < 1e-12, qPrintable(QString::number(double(forms.g), 'g', 17)));
    const InversePrediction got = PredictX(statistics, y, replicates);
    QVERIFY(got.intervalsDefined && got.complete);
    QCOMPARE(got.slopeNotSignificant, forms.g >= 1);
    QCOMPARE(got.note.find(SlopeNotSignificantText) != std::string::npos, forms.g >= 1);
    const double width = points.x.back() - points.x.front();
    QString detail;
    QCOMPARE(int(got.intervals.size()), pieces);
    QVERIFY2(Near(Flattened(got.intervals), Flattened(forms.inversion), 1e-12, width, "inversion", detail), qPrintable(detail));
    if (!got.x.empty()) {
        QCOMPARE(int(got.wald.size()), 1);
        QVERIFY2(Near(Flattened(got.wald), Flattened({forms.wald}), 1e-12, width, "Wald", detail), qPrintable(detail));
    }
}

void TestCalibration::againstR_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(RCases)); ++i) {
        const RCase& r = RCases[i];
        QTest::newRow(QString("%1 degree %2 at %3, k = %4, %5 %").arg(QFileInfo(r.file).fileName()).arg(r.degree).arg(r.y).arg(r.replicates).arg(100 * r.level).toUtf8())
            << i;
    }
}

void TestCalibration::againstR()
{
    QFETCH(int, index);
    const RCase& r = RCases[index];
    const Points points = Load(r.file, r.exponential);
    QVERIFY(points.n() > 0);
    const FitStatistics statistics = StatisticsOf(points, r.degree + 1, r.exponential, r.level);
    QCOMPARE(int(statistics.gap), int(StatisticsGap::None));
    const InversePrediction got = PredictX(statistics, r.y, r.replicates);
    QVERIFY(got.intervalsDefined && got.complete);
    QCOMPARE(got.extrapolated, r.extrapolated);
    QCOMPARE(got.note.find(ExtrapolatedText) != std::string::npos, r.extrapolated);
    QVERIFY(!got.slopeNotSignificant);
    QString detail;
    bool near = Near(got.x, r.x, 1e-9, 0, "x", detail);
    near &= Near(Flattened(got.intervals), r.bounds, 1e-9, 0, "inversion", detail);
    near &= Near(Flattened(got.wald), r.wald, 1e-9, 0, "Wald", detail);
    QVERIFY2(near, qPrintable(detail));
    for (double x : got.x)
        QVERIFY(Inside(got.intervals, x));
}

// 10 000 data sets from a known curve with normal noise (σ = 0.3) at fixed X, and for each
// the mean of k new readings at a known X0: the 95 % inversion interval holds X0 in
// 94.4 .. 95.6 % of them (three binomial standard deviations about 95 %).
void TestCalibration::coverage_data()
{
    QTest::addColumn<int>("degree");
    QTest::addColumn<int>("replicates");
    QTest::addColumn<unsigned>("seed");
    QTest::newRow("line, k = 1") << 1 << 1 << 0x32a1u;
    QTest::newRow("line, k = 3") << 1 << 3 << 0x32a2u;
    QTest::newRow("quadratic, k = 1") << 2 << 1 << 0x32a3u;
    QTest::newRow("quadratic, k = 3") << 2 << 3 << 0x32a4u;
}

void TestCalibration::coverage()
{
    QFETCH(int, degree);
    QFETCH(int, replicates);
    QFETCH(unsigned, seed);
    // 2 + 0.5 x over 0 .. 10 at X0 = 3.7; 1 + 0.5 x + 0.2 x² over 0 .. 5 at X0 = 2.2.
    const double top = degree == 1 ? 10 : 5, x0 = degree == 1 ? 3.7 : 2.2;
    auto f = [&](double x) { return degree == 1 ? 2 + 0.5 * x : 1 + 0.5 * x + 0.2 * x * x; };
    const int sets = 10000;
    Points data;
    for (int i = 0; i <= 10; ++i)
        data.x.push_back(top * i / 10);
    data.y.resize(data.x.size());
    std::mt19937_64 random(seed);
    std::normal_distribution<double> noise(0, 0.3);
    int covered = 0, waldCovered = 0;
    for (int set = 0; set < sets; ++set) {
        for (int i = 0; i < data.n(); ++i)
            data.y[i] = f(data.x[i]) + noise(random);
        long double y0 = 0;
        for (int j = 0; j < replicates; ++j)
            y0 += f(x0) + noise(random);
        y0 /= replicates;
        const InversePrediction got = PredictX(StatisticsOf(data, degree + 1), y0, replicates);
        QVERIFY(got.intervalsDefined);
        covered += Inside(got.intervals, x0);
        waldCovered += Inside(got.wald, x0);
    }
    const double rate = 100.0 * covered / sets, wald = 100.0 * waldCovered / sets;
    qInfo("inversion %.2f %%, Wald %.2f %%", rate, wald);
    QVERIFY2(rate >= 94.4 && rate <= 95.6, qPrintable(QString::number(rate)));
}

// With one reading, X is in the inversion interval exactly where Y0 is in the prediction
// interval at X: at each bound Y0 lies on that interval's edge, inside it at the bound
// and outside it a little beyond.
void TestCalibration::boundsAgreeWithPrediction()
{
    for (const auto& [file, degree, exponential, y] :
         {std::tuple{APPROXIA_TEST_DATA "/statistics/scurve.dat", 3, false, 11.9}, std::tuple{APPROXIA_EXAMPLES "/decay.dat", 1, true, 3.0},
          std::tuple{APPROXIA_EXAMPLES "/quadratic.dat", 2, false, 30.0}}) {
        const Points points = Load(file, exponential);
        const FitStatistics statistics = StatisticsOf(points, degree + 1, exponential);
        const InversePrediction got = PredictX(statistics, y, 1);
        QVERIFY(!got.intervals.empty());
        const double step = 1e-9 * (points.x.back() - points.x.front());
        for (const XInterval& piece : got.intervals)
            for (const auto& [bound, outward] : {std::pair{piece.lower, -step}, std::pair{piece.upper, step}}) {
                const Prediction at = PredictAt(statistics, bound), beyond = PredictAt(statistics, bound + outward);
                const double slack = 1e-14 * std::fabs(y);
                QVERIFY2(at.prediction.lower - slack <= y && y <= at.prediction.upper + slack, qPrintable(QString::number(bound, 'g', 17)));
                QVERIFY(y < beyond.prediction.lower || y > beyond.prediction.upper);
                QVERIFY(std::fabs(at.prediction.lower - y) <= 1e-9 * std::fabs(y) || std::fabs(at.prediction.upper - y) <= 1e-9 * std::fabs(y));
            }
        for (std::size_t i = 0; i < got.x.size(); ++i)
            QVERIFY(got.wald[i].lower < got.x[i] && got.x[i] < got.wald[i].upper);
    }
}

// No X in the range nor within one range width of it; a reading the exponential cannot
// give.
void TestCalibration::noSolution()
{
    const Points line = Load(APPROXIA_EXAMPLES "/calibration.dat");
    const InversePrediction far = PredictX(StatisticsOf(line, 2), 1000);
    QVERIFY(far.x.empty() && !far.extrapolated && far.intervals.empty() && far.wald.empty());
    QCOMPARE(QString::fromStdString(far.note), QString("%1; %2").arg(NoSolutionText, PiecesLeftOutText));

    const Points decay = Load(APPROXIA_EXAMPLES "/decay.dat", true);
    const FitStatistics exponential = StatisticsOf(decay, 2, true);
    for (long double y : {0.0L, -1.0L, 1e6L}) {
        const InversePrediction got = PredictX(exponential, y, 2);
        QVERIFY(got.x.empty() && got.intervals.empty());
        QVERIFY(QString::fromStdString(got.note).startsWith(NoSolutionText));
    }
}

// Fewer distinct X than coefficients, or a stable solution short of 6 digits: no X̂, the
// statistics' warning. As many points as coefficients: the roots, no interval.
void TestCalibration::withoutStatistics()
{
    const FitStatistics dependent = StatisticsOf(Points{{1, 1, 2, 2, 1}, {1, 2, 3, 4, 5}}, 3);
    InversePrediction got = PredictX(dependent, 3);
    QVERIFY(got.x.empty() && !got.intervalsDefined);
    QCOMPARE(got.note, dependent.warning);

    const FitStatistics inexact = StatisticsOf(FarFromZero(), 41);
    QCOMPARE(int(inexact.gap), int(StatisticsGap::Inexact));
    got = PredictX(inexact, 0.5);
    QVERIFY(got.x.empty() && !got.intervalsDefined);
    QCOMPARE(got.note, inexact.warning);

    const FitStatistics through = StatisticsOf(Points{{-1, 0, 2}, {6, 1, 3}}, 3);  // 1 - 3x + 2x²
    got = PredictX(through, 0);
    QCOMPARE(int(got.x.size()), 2);
    QVERIFY(std::fabs(got.x[0] - 0.5) < 1e-15 && std::fabs(got.x[1] - 1) < 1e-15);
    QVERIFY(!got.intervalsDefined && got.intervals.empty() && got.wald.empty());
    QVERIFY(got.note.find("нет степеней свободы") != std::string::npos);
    // The note goes into the text area, and from there into the results file: every
    // character of it has a place in Windows-1251.
    QCOMPARE(FromWindows1251(ToWindows1251(got.note)), got.note);
}

// Points exactly on 1 + x + ... + x^5 (X from 0 to 20): X̂ at Y0 = 63 is 2 to the rounding
// of f over the range, and both intervals shrink onto it, found at once.
void TestCalibration::exactFit()
{
    const Points points = Load(ReadNistCertified("wampler1").dataFile);
    const FitStatistics statistics = StatisticsOf(points, 6);
    const InversePrediction got = PredictX(statistics, 63);
    QVERIFY(got.complete);
    QCOMPARE(int(got.x.size()), 1);
    QVERIFY(std::fabs(got.x[0] - 2) < 1e-14);
    QCOMPARE(int(got.intervals.size()), 1);
    QVERIFY(got.intervals[0].lower <= got.x[0] && got.intervals[0].upper >= got.x[0]);
    QVERIFY(got.intervals[0].upper - got.intervals[0].lower < 1e-12);
    QVERIFY(got.wald[0].upper - got.wald[0].lower < 1e-12);
}

// Degree 100 over 1 001 Chebyshev X of sin(3x) with noise: Y0 = 0.5 is reached at
// asin(0.5) / 3 and (pi - asin(0.5)) / 3, each in a narrow piece of its own; beyond the
// range, where the top coefficients are noise, nothing is excluded (two rays).
void TestCalibration::highDegree()
{
    Points points;
    for (int i = 0; i <= 1000; ++i) {
        points.x.push_back(-std::cos(M_PI * i / 1000));
        points.y.push_back(std::sin(3 * points.x.back()) + 0.001 * std::sin(1234.5 * i));
    }
    const FitStatistics statistics = StatisticsOf(points, 101);
    QCOMPARE(int(statistics.gap), int(StatisticsGap::None));
    const InversePrediction got = PredictX(statistics, 0.5);
    QVERIFY(got.complete);
    QCOMPARE(int(got.x.size()), 2);
    QVERIFY(std::fabs(got.x[0] - M_PI / 18) < 1e-3 && std::fabs(got.x[1] - 5 * M_PI / 18) < 1e-3);
    QCOMPARE(int(got.intervals.size()), 4);
    QVERIFY(std::isinf(got.intervals[0].lower) && got.intervals[0].upper < -1);
    QVERIFY(std::isinf(got.intervals[3].upper) && got.intervals[3].lower > 1);
    for (std::size_t i = 0; i < 2; ++i) {
        const XInterval& piece = got.intervals[i + 1];
        QVERIFY(piece.lower < got.x[i] && got.x[i] < piece.upper && piece.upper - piece.lower < 0.01);
    }
}

// LOD = 3.3 s / |b| and LOQ = 10 s / |b| for a straight line, R's s and b (summary.lm of
// calibration.dat: sigma 0.037086577344292548, slope 0.39868671328671323); nothing for a
// curve or the exponential.
void TestCalibration::detectionLimits()
{
    const DetectionLimits line = DetectionLimitsOf(StatisticsOf(Load(APPROXIA_EXAMPLES "/calibration.dat"), 2));
    QVERIFY(line.straightLine);
    QVERIFY(std::fabs(line.detection / (3.3 * 0.037086577344292548 / 0.39868671328671323) - 1) < 1e-12);
    QVERIFY(std::fabs(line.quantification / (10 * 0.037086577344292548 / 0.39868671328671323) - 1) < 1e-12);
    const DetectionLimits curve = DetectionLimitsOf(StatisticsOf(Load(APPROXIA_EXAMPLES "/quadratic.dat"), 3));
    QVERIFY(!curve.straightLine && std::isnan(curve.detection) && std::isnan(curve.quantification));
    QVERIFY(!DetectionLimitsOf(StatisticsOf(Load(APPROXIA_EXAMPLES "/decay.dat", true), 2, true)).straightLine);
}

// Readings far beyond anything, an exponential's logarithm of a tiny Y, a slope that is
// not significant: no flag for the command to report.
void TestCalibration::flagsUntouched()
{
    const FitStatistics line = StatisticsOf(Load(APPROXIA_EXAMPLES "/calibration.dat"), 2);
    const FitStatistics flat = StatisticsOf(Load(APPROXIA_TEST_DATA "/statistics/flat.dat"), 2);
    const FitStatistics exponential = StatisticsOf(Load(APPROXIA_EXAMPLES "/decay.dat", true), 2, true);
    std::feclearexcept(FE_ALL_EXCEPT);
    PredictX(line, 1e300L);
    PredictX(line, -1e4000L, 7);
    PredictX(flat, 3.5);
    PredictX(exponential, 1e-300L);
    PredictX(exponential, 0);
    QVERIFY(std::fetestexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO) == 0);
}

QTEST_APPLESS_MAIN(TestCalibration)
#include "tst_calibration.moc"
