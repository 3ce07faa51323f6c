// The statistics of a fit: the NIST StRD certified standard errors, residual standard
// deviations, R² and F; R's summary.lm, confint and predict.lm on the example files and a
// few files of their own; the coverage of the intervals by simulation; and the gaps where
// nothing can be trusted.
#include "base/CommandErrors.h"
#include "common/NistData.h"
#include "common/StatisticsPoints.h"

#include <QtTest>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <random>

namespace {

// |got - want| / |want| (against `scale` where want is 0), and the largest of them so far.
double LargestDifference = 0;

double Difference(double got, double want, double scale = 0)
{
    const double difference = want == 0 ? std::fabs(got) / (scale > 0 ? scale : 1) : std::fabs(got - want) / std::fabs(want);
    return std::isnan(got) ? HUGE_VAL : difference;
}

bool Near(double got, double want, double tolerance, const char* what, QString& detail)
{
    const double difference = Difference(got, want);
    LargestDifference = std::max(LargestDifference, difference);
    if (difference <= tolerance)
        return true;
    detail += QString(" %1: %2 against %3;").arg(what).arg(got, 0, 'g', 17).arg(want, 0, 'g', 17);
    return false;
}

// Significant digits of `got` that agree with `want`, at most 15.
double Digits(double got, double want, double scale)
{
    const double difference = Difference(got, want, scale);
    return difference == 0 ? 15.0 : std::min(15.0, -std::log10(difference));
}

// R's values, each computed once by R 4.2 (r-base-core of Debian 12) with
//   readPoints <- function(path): the lines with two numbers (separated by blanks or ';',
//                 a decimal comma read as a point), as x and y
//   m <- lm(y ~ poly(x, degree, raw = TRUE))      (y = log(Y) for the exponential model)
//   coef(m); sqrt(diag(vcov(m))); confint(m, level = 0.95); confint(m, level = 0.99)
//   s <- summary(m); s$sigma; s$r.squared; s$adj.r.squared; s$fstatistic
//   pf(s$fstatistic[1], s$fstatistic[2], s$fstatistic[3], lower.tail = FALSE)
//   predict(m, data.frame(x = x0), interval = "confidence", se.fit = TRUE)
//   predict(m, data.frame(x = x0), interval = "prediction")
// printed with sprintf("%.17g"). For the exponential model the predictions and their
// intervals are exp() of those of log(Y), the standard error of the fit that of log(Y), and
// A = exp(coef(m)[1]), SE(A) = A * sqrt(vcov(m)[1, 1]), A's interval exp(confint(m)[1, ]).
// shifted.dat (X from 1000 to 1010) is fitted by R as poly(x - 1000, 2, raw = TRUE), its
// coefficients and covariance taken back to the powers of x with the exact binomial
// matrix T (b = T c, V = T vcov(m) Tᵀ): R's QR of the raw powers of x loses digits there.
struct RPrediction {
    double x, y, standardError;
    ConfidenceInterval confidence, prediction;
};

struct RAmplitude {
    double value = 0, standardError = 0;
    ConfidenceInterval interval;
};

struct RCase {
    const char* file;
    int degree;
    bool exponential;
    std::vector<double> coefficients, errors, lower95, upper95, lower99, upper99;
    std::vector<double> summary;  // s, R², adjusted R², F, its p-value
    std::vector<RPrediction> predictions;
    RAmplitude amplitude;
};

const RCase RCases[] = {
    {APPROXIA_EXAMPLES "/calibration.dat", 1, false,
     {2.0183974358974397, 0.39868671328671323},
     {0.02013878992100545, 0.00031013353982674638},
     {1.9735254156424578, 0.39799569269732121},
     {2.0632694561524216, 0.39937773387610526},
     {1.9545721193412235, 0.39770381553407835},
     {2.0822227524536561, 0.39966961103934812},
     {0.037086577344292548, 0.99999394894194948, 0.99999334383614447, 1652593.5474102877, 1.996449254467815e-27},
     {
         {0, 2.0183974358974397, 0.02013878992100545, {1.9735254156424578, 2.0632694561524216}, {1.9243661463830231, 2.1124287254118563}},
         {55, 23.94616666666667, 0.010705972706524592, {23.922312272930959, 23.970021060402381}, {23.860158426907454, 24.032174906425887}},
         {130, 53.847670163170164, 0.025605588687796405, {53.790617356186907, 53.904722970153422}, {53.747253989220695, 53.948086337119634}},
     },
     {}},
    {APPROXIA_EXAMPLES "/quadratic.dat", 2, false,
     {0.16791176470587921, 1.2696733193277308, 4.8995010504201693},
     {0.087502533202418978, 0.1353368792113728, 0.043516906380032534},
     {-0.021125965385721507, 0.97729576741599011, 4.8054884898505215},
     {0.35694949479747995, 1.5620508712394714, 4.9935136109898171},
     {-0.095670001886262568, 0.86200130799200858, 4.7684161247559063},
     {0.43149353129802098, 1.6773453306634529, 5.0305859760844323},
     {0.13155643751184634, 0.99993898311149376, 0.99992959589787744, 106521.38365864032, 4.0311167229494407e-28},
     {
         {0.20000000000000001, 0.61782647058823215, 0.067591156063280367, {0.47180465557503626, 0.76384828560142803}, {0.29829881248873624, 0.93735412868772805}},
         {1.5, 13.096299107142856, 0.049496535636016727, {12.989368342951312, 13.203229871334401}, {12.792638536502894, 13.399959677782819}},
         {4, 83.638621848739504, 0.25348812748473354, {83.090994043336039, 84.186249654142969}, {83.021635813985228, 84.255607883493781}},
     },
     {}},
    {APPROXIA_EXAMPLES "/comma.txt", 2, false,
     {99.985860139860051, 0.39206629370629603, -7.0699300699320365e-05},
     {0.022596737774975641, 0.0010513333832481624, 1.0125840319841801e-05},
     {99.93375196910884, 0.38964191457704761, -9.4049530349292633e-05},
     {100.03796831061126, 0.39449067283554445, -4.7349071049348097e-05},
     {99.910039332200441, 0.38853866299113726, -0.00010467541702762243},
     {100.06168094751966, 0.3955939244214548, -3.672318437101829e-05},
     {0.029660243929030196, 0.99999568361489011, 0.99999460451861266, 926697.37120147946, 3.4712088373719523e-22},
     {
         {25, 109.74333041958039, 0.012015772000743183, {109.71562199965901, 109.77103883950177}, {109.66953436546825, 109.81712647369253}},
         {100, 138.48549650349645, 0.022596737774975645, {138.43338833274524, 138.53760467424766}, {138.39951183900899, 138.5714811679839}},
         {150, 157.20506993006975, 0.095837748756673224, {156.9840676851282, 157.42607217501131}, {156.97372582848689, 157.43641403165262}},
     },
     {}},
    {APPROXIA_TEST_DATA "/statistics/cubic.dat", 3, false,
     {1.2115063839726332, -2.2224609590555433, 0.53382924444069435, 0.29876033104784733},
     {0.24329688481492795, 0.12239196059366594, 0.015304571011311925, 0.00052096233882238988},
     {0.70554281393239338, -2.4769889747894958, 0.50200164667795222, 0.29767693055545058},
     {1.7174699540128731, -1.9679329433215909, 0.56565684220343648, 0.29984373154024407},
     {0.52264542371465417, -2.5689966065076, 0.49049650102637388, 0.2972852993504525},
     {1.9003673442306122, -1.8759253116034869, 0.57716198785501482, 0.30023536274524215},
     {0.4349423974506586, 0.99999968173737674, 0.99999963627128774, 21994407.327355057, 2.2768478378565232e-68},
     {
         {0.37, 0.47741015973457984, 0.20943241847357785, {0.041871602742126202, 0.91294871672703348}, {-0.5265003001046642, 1.481320619573824}},
         {10, 331.13015228533396, 0.13883114251696058, {330.84143711927635, 331.41886745139158}, {330.18067936636299, 332.07962520430493}},
         {25, 4947.4234328056327, 1.4806363649625396, {4944.3442809220496, 4950.5025846892158}, {4944.2141776429944, 4950.6326879682711}},
     },
     {}},
    {APPROXIA_TEST_DATA "/statistics/replicates.dat", 2, false,
     {2.9290619047619058, 0.83809057142857124, -0.050692857142857123},
     {0.053571789693555409, 0.025195585113452747, 0.0024184821013462812},
     {2.8148763379647534, 0.78438745298838974, -0.055847729718716106},
     {3.0432474715590581, 0.89179368986875274, -0.04553798456699814},
     {2.7712012218810802, 0.76384641616806315, -0.057819429509348479},
     {3.0869225876427313, 0.91233472668907933, -0.043566284776365767},
     {0.10237923504677073, 0.99434300022935573, 0.99358873359326982, 1318.2911090821458, 1.3944283650882749e-17},
     {
         {0, 2.9290619047619058, 0.053571789693555409, {2.8148763379647534, 3.0432474715590581}, {2.6827762123909977, 3.1753475971328138}},
         {5, 5.852193333333334, 0.037127179450704088, {5.7730586235652144, 5.9313280431014537}, {5.6200713807051628, 6.0843152859615053}},
         {14, 4.7265299047619056, 0.18094815222030317, {4.3408480479420595, 5.1122117615817517}, {4.2833947185243026, 5.1696650909995085}},
     },
     {}},
    {APPROXIA_TEST_DATA "/statistics/four.dat", 1, false,
     {1.6676783333333343, 0.55434476190476167},
     {0.2685936528350103, 0.064206163630806862},
     {0.51201311976939801, 0.27808793669192988},
     {2.8233435468972705, 0.83060158711759347},
     {-0.99807155581602514, -0.0828913446634989},
     {4.3334282224826932, 1.1915808684730222},
     {0.29422960492089317, 0.97387087188566568, 0.96080630782849852, 74.542929073198295, 0.013151038970164531},
     {
         {1, 2.2220230952380957, 0.21773369434733422, {1.285190620896103, 3.1588555695800884}, {0.64711687962020226, 3.7969293108559894}},
         {3, 3.3307126190476195, 0.15057680088586922, {2.6828329356790932, 3.9785923024161458}, {1.9085935708903152, 4.7528316672049238}},
         {10, 7.2111259523809519, 0.44251044483586188, {5.3071571789652818, 9.1150947257966219}, {4.9246938862237037, 9.4975580185382}},
     },
     {}},
    {APPROXIA_TEST_DATA "/statistics/shifted.dat", 2, false,
     {-9939.1537978159777, 19.686934764658673, -0.0097428000832119784},
     {377.24692178425403, 0.75074492620816469, 0.00037350460174247321},
     {-10731.720170405604, 18.109678202588807, -0.010527504133144192},
     {-9146.5874252263511, 21.26419132672854, -0.0089580960332797648},
     {-11025.03660569583, 17.525960184357935, -0.010817910845621628},
     {-8853.2709899361253, 21.847909344959412, -0.0086676893208023284},
     {0.013985449104120707, 0.9984104948583693, 0.99823388317596584, 5653.1395957023533, 6.4767544732543883e-26},
     {
         {1000, 4.98088363071711, 0.0083479880003879039, {4.9633451587354278, 4.9984221026987923}, {4.9466649252857016, 5.0151023361485185}},
         {1004.25, 5.6605763467116414, 0.0044959226598637802, {5.6511307637043142, 5.6700219297189687}, {5.6297130863476177, 5.6914396070756652}},
         {1012, 5.9939355975511903, 0.016746763757934612, {5.9587519524694352, 6.0291192426329454}, {5.9480966328684213, 6.0397745622339594}},
     },
     {}},
    {APPROXIA_EXAMPLES "/decay.dat", 1, true,
     {2.2769038061245559, -0.34654158032774801},
     {0.0034899588506900592, 0.00059706140827719544},
     {2.2695992383011663, -0.34779124421723107},
     {2.2842083739479455, -0.34529191643826496},
     {2.2669192620734782, -0.34824973397287295},
     {2.2868883501756336, -0.34483342668262307},
     {0.0082838908497990821, 0.99994360294759321, 0.99994063468167704, 336878.03963493445, 7.8306610953064864e-42},
     {
         {0, 9.7464567248611598, 0.0034899588506900588, {9.6755224581590618, 9.8179110327511463}, {9.5647986321902323, 9.9315649333057507}},
         {4.25, 2.234689047456933, 0.0018623307859015094, {2.2259954005236078, 2.243416647513873}, {2.1953268822805008, 2.2747569754333754}},
         {12, 0.1523468944899454, 0.0045536126960474613, {0.15090180092568403, 0.15380582682482888}, {0.14936229616629901, 0.15539113187500259}},
     },
     {9.7464567248611598, 0.034014732909796855, {9.6755224581590618, 9.8179110327511463}}},
    {APPROXIA_TEST_DATA "/exponential/growth.dat", 1, true,
     {-0.77512936631263585, 0.30775856215740049},
     {0.057269456794796454, 0.0065584791135520973},
     {-0.89225855693819178, 0.29434496626705553},
     {-0.65800017568707991, 0.32117215804774546},
     {-0.9329860897326856, 0.2896808627792874},
     {-0.6172726428925861, 0.32583626153551359},
     {0.1633048129584595, 0.98700124703367731, 0.98655301417276964, 2201.9832393256102, 6.6256611511991489e-29},
     {
         {0, 0.46064418530452134, 0.057269456794796447, {0.40972930995847978, 0.51788598056694768}, {0.32333450267455116, 0.65626483935259705}},
         {7.5, 4.6323293913654133, 0.029330410253830101, {4.3626183905742302, 4.9187147875391837}, {3.2993310402769058, 6.503886796490387}},
         {20, 217.03136382134315, 0.087069831226785813, {181.62862439653159, 259.33474439203917}, {148.64164484026543, 316.88705364347942}},
     },
     {0.46064418530452134, 0.026380842268071497, {0.40972930995847978, 0.51788598056694779}}},
};

} // namespace

class TestFitStatistics : public QObject {
    Q_OBJECT

private slots:
    void cleanupTestCase();
    void nistCertified_data();
    void nistCertified();
    void againstR_data();
    void againstR();
    void coverage_data();
    void coverage();
    void dependentColumns();
    void asManyPointsAsCoefficients();
    void inexactAboveDegree30();
    void exactFit();
    void underflowingCoefficients();
    void bandsAsPredictions();
    void highDegreeFittedValues_data();
    void highDegreeFittedValues();
    void levels();
    void flagsUntouched();
};

void TestFitStatistics::cleanupTestCase()
{
    qInfo("largest relative difference from R: %.3g", LargestDifference);
}

// The digits reached today (a change that loses accuracy fails here); the certified values
// belong to the decimal data, the statistics to the reals read from them.
void TestFitStatistics::nistCertified_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("digits");
    QTest::newRow("Norris") << "norris" << 13.4;
    QTest::newRow("Pontius") << "pontius" << 13.1;
    QTest::newRow("Filip") << "filip" << 13.9;
    QTest::newRow("Wampler1") << "wampler1" << 14.7;
    QTest::newRow("Wampler2") << "wampler2" << 12.8;
    QTest::newRow("Wampler3") << "wampler3" << 14.1;
    QTest::newRow("Wampler4") << "wampler4" << 14.1;
    QTest::newRow("Wampler5") << "wampler5" << 14.1;
}

void TestFitStatistics::nistCertified()
{
    QFETCH(QString, name);
    QFETCH(double, digits);
    const NistCertified nist = ReadNistCertified(name.toStdString());
    QVERIFY(nist.degree > 0);
    const Points points = Load(nist.dataFile);
    const int n = points.n(), m = nist.degree + 1;
    const FitStatistics statistics = StatisticsOf(points, m);
    QCOMPARE(int(statistics.gap), int(StatisticsGap::None));
    QCOMPARE(statistics.degreesOfFreedom, nist.residualDf);
    QCOMPARE(m - 1, nist.regressionDf);

    // A certified 0 is measured against the size of what it is the error of.
    const double ySize = std::sqrt(double(SpreadOf(points.y).sumSq) / n);
    double least = 15;
    QString detail;
    auto count = [&](const QString& what, double got, double want, double scale) {
        const double d = Digits(got, want, scale);
        detail += QString(" %1:%2").arg(what).arg(d, 0, 'f', 1);
        least = std::min(least, d);
    };
    for (int k = 0; k < m; ++k) {
        const std::string b = "B" + std::to_string(k);
        count(QString::fromStdString("SE" + b), statistics.coefficients[k].standardError, nist.standardError.at(b),
              std::fabs(nist.value.at(b)));
        // The interval is the certified estimate ± t times its certified error.
        const double t = double(statistics.studentQuantile);
        count(QString::fromStdString("lo" + b), statistics.coefficients[k].interval.lower,
              nist.value.at(b) - t * nist.standardError.at(b), 1);
    }
    count("sd", statistics.residualSd, nist.value.at("residual_sd"), ySize);
    count("R2", statistics.rSquared, nist.rSquared, 1);
    const double adjusted = 1 - (1 - nist.rSquared) * (n - 1) / (n - m);
    count("adjR2", statistics.adjustedRSquared, adjusted, 1);
    if (std::isinf(nist.fStatistic)) {
        // The residuals are the rounding of the data to reals (Wampler2) or of the exact
        // solution in the basis (Wampler1): F is beyond any test.
        QVERIFY2(statistics.fStatistic > 1e25, qPrintable(QString::number(statistics.fStatistic)));
        QCOMPARE(statistics.fPValue, 0.0);
    } else {
        count("F", statistics.fStatistic, nist.fStatistic, 1);
        QVERIFY(statistics.fPValue >= 0 && statistics.fPValue <= 1);
    }
    qInfo("%s: %.2f digits;%s", qPrintable(name), least, qPrintable(detail));
    QVERIFY2(least >= digits, qPrintable(detail));
}

void TestFitStatistics::againstR_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(RCases)); ++i)
        QTest::newRow(QString("%1 degree %2").arg(QFileInfo(RCases[i].file).fileName()).arg(RCases[i].degree).toUtf8()) << i;
}

void TestFitStatistics::againstR()
{
    QFETCH(int, index);
    const RCase& r = RCases[index];
    constexpr double Tolerance = 1e-10;
    const Points points = Load(r.file, r.exponential);
    QVERIFY(points.n() > 0);
    const int m = r.degree + 1;
    const FitStatistics statistics = StatisticsOf(points, m, r.exponential);
    const FitStatistics at99 = StatisticsOf(points, m, r.exponential, 0.99);
    QCOMPARE(int(statistics.gap), int(StatisticsGap::None));
    QVERIFY(statistics.warning.empty());
    QString detail;
    bool near = true;
    for (int k = 0; k < m; ++k) {
        const CoefficientStatistics& c = statistics.coefficients[k];
        near &= Near(c.value, r.coefficients[k], Tolerance, "coefficient", detail);
        near &= Near(c.standardError, r.errors[k], Tolerance, "SE", detail);
        near &= Near(c.interval.lower, r.lower95[k], Tolerance, "lower 95", detail);
        near &= Near(c.interval.upper, r.upper95[k], Tolerance, "upper 95", detail);
        near &= Near(at99.coefficients[k].interval.lower, r.lower99[k], Tolerance, "lower 99", detail);
        near &= Near(at99.coefficients[k].interval.upper, r.upper99[k], Tolerance, "upper 99", detail);
    }
    near &= Near(statistics.residualSd, r.summary[0], Tolerance, "s", detail);
    near &= Near(statistics.rSquared, r.summary[1], Tolerance, "R2", detail);
    near &= Near(statistics.adjustedRSquared, r.summary[2], Tolerance, "adjusted R2", detail);
    near &= Near(statistics.fStatistic, r.summary[3], Tolerance, "F", detail);
    near &= Near(statistics.fPValue, r.summary[4], Tolerance, "p", detail);
    QCOMPARE(statistics.degreesOfFreedom, points.n() - m);
    for (const RPrediction& want : r.predictions) {
        const Prediction got = PredictAt(statistics, want.x);
        near &= Near(got.y, want.y, Tolerance, "y", detail);
        // The exponential model's standard error is that of ln Y times Y.
        near &= Near(got.standardError, r.exponential ? want.y * want.standardError : want.standardError, Tolerance, "se_fit",
                     detail);
        near &= Near(got.confidence.lower, want.confidence.lower, Tolerance, "confidence lower", detail);
        near &= Near(got.confidence.upper, want.confidence.upper, Tolerance, "confidence upper", detail);
        near &= Near(got.prediction.lower, want.prediction.lower, Tolerance, "prediction lower", detail);
        near &= Near(got.prediction.upper, want.prediction.upper, Tolerance, "prediction upper", detail);
        QCOMPARE(got.extrapolated, want.x < points.x.front() || want.x > *std::max_element(points.x.begin(), points.x.end()));
    }
    if (r.exponential) {
        near &= Near(statistics.amplitude.value, r.amplitude.value, Tolerance, "A", detail);
        near &= Near(statistics.amplitude.standardError, r.amplitude.standardError, Tolerance, "SE(A)", detail);
        near &= Near(statistics.amplitude.interval.lower, r.amplitude.interval.lower, Tolerance, "A lower", detail);
        near &= Near(statistics.amplitude.interval.upper, r.amplitude.interval.upper, Tolerance, "A upper", detail);
    } else {
        QVERIFY(std::isnan(statistics.amplitude.value));
    }
    QVERIFY2(near, qPrintable(detail));
}

// 10 000 data sets drawn from 1 + 0.5 x - 0.2 x² with normal noise (σ = 0.3) at fixed X:
// the confidence interval of the mean and the prediction interval of a new draw at four X
// (one beyond the points), and the coefficients' intervals, each cover in 94.4 .. 95.6 %
// of the sets (three binomial standard deviations about 95 %); also with N = m + 2 points,
// where t (4.30 for ν = 2) is farthest from the normal 1.96.
void TestFitStatistics::coverage_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<unsigned>("seed");
    QTest::newRow("12 points") << 12 << 0x51a7u;
    QTest::newRow("N = m + 2") << 5 << 0x51a8u;
}

void TestFitStatistics::coverage()
{
    QFETCH(int, points);
    QFETCH(unsigned, seed);
    const double truth[] = {1, 0.5, -0.2};
    const int m = 3, sets = 10000;
    const double sigma = 0.3;
    auto f = [&](double x) { return truth[0] + truth[1] * x + truth[2] * x * x; };
    Points data;
    for (int i = 0; i < points; ++i)
        data.x.push_back(5.0 * i / (points - 1));
    data.y.resize(std::size_t(points));
    const double at[] = {0, 2.2, 5, 6.5};
    int mean[4] = {}, reading[4] = {}, coefficient[3] = {};
    std::mt19937_64 random(seed);
    std::normal_distribution<double> noise(0, sigma);
    for (int set = 0; set < sets; ++set) {
        for (int i = 0; i < points; ++i)
            data.y[i] = f(data.x[i]) + noise(random);
        const FitStatistics statistics = StatisticsOf(data, m);
        QCOMPARE(int(statistics.gap), int(StatisticsGap::None));
        for (int j = 0; j < 4; ++j) {
            const Prediction p = PredictAt(statistics, at[j]);
            const double draw = f(at[j]) + noise(random);
            mean[j] += p.confidence.lower <= f(at[j]) && f(at[j]) <= p.confidence.upper;
            reading[j] += p.prediction.lower <= draw && draw <= p.prediction.upper;
        }
        for (int k = 0; k < m; ++k)
            coefficient[k] += statistics.coefficients[k].interval.lower <= truth[k] && truth[k] <= statistics.coefficients[k].interval.upper;
    }
    QString rates;
    bool inside = true;
    auto check = [&](const QString& what, int covered) {
        const double rate = 100.0 * covered / sets;
        rates += QString(" %1 %2%").arg(what).arg(rate, 0, 'f', 2);
        inside &= rate >= 94.4 && rate <= 95.6;
    };
    for (int j = 0; j < 4; ++j) {
        check(QString("mean@%1").arg(at[j]), mean[j]);
        check(QString("new@%1").arg(at[j]), reading[j]);
    }
    for (int k = 0; k < m; ++k)
        check(QString("A%1").arg(k), coefficient[k]);
    qInfo("%d points:%s", points, qPrintable(rates));
    QVERIFY2(inside, qPrintable(rates));
}

// Fewer distinct X than coefficients: no solution, and nothing else either.
void TestFitStatistics::dependentColumns()
{
    const Points points{{1, 1, 2, 2, 1}, {1, 2, 3, 4, 5}};
    const FitStatistics statistics = StatisticsOf(points, 3);
    QCOMPARE(int(statistics.gap), int(StatisticsGap::DependentColumns));
    QVERIFY(QString::fromStdString(statistics.warning).startsWith("Статистика не определена"));
    QCOMPARE(int(statistics.coefficients.size()), 3);
    QVERIFY(std::isnan(statistics.coefficients[0].value) && std::isnan(statistics.rSquared));
    QVERIFY(std::isnan(statistics.stableDigits));
    const Prediction p = PredictAt(statistics, 1.5);
    QVERIFY(std::isnan(p.y) && std::isnan(p.confidence.lower));
    QVERIFY(BandsAt(statistics, {1.0L, 1.5L}).empty());
}

// The degree the degree rule allows at most: a polynomial through every point. Its
// coefficients, R² and fitted values stand; s, the errors, the intervals and F do not.
void TestFitStatistics::asManyPointsAsCoefficients()
{
    const Points points{{-1, 0, 2}, {6, 1, 3}};  // 1 - 3x + 2x^2
    const FitStatistics statistics = StatisticsOf(points, 3);
    QCOMPARE(int(statistics.gap), int(StatisticsGap::NoDegreesOfFreedom));
    QCOMPARE(statistics.degreesOfFreedom, 0);
    QVERIFY(statistics.warning.find("нет степеней свободы") != std::string::npos);
    QCOMPARE(statistics.coefficients[1].value, -3.0);
    QVERIFY(std::isnan(statistics.coefficients[1].standardError) && std::isnan(statistics.coefficients[1].interval.upper));
    QCOMPARE(statistics.rSquared, 1.0);
    QVERIFY(std::isnan(statistics.residualSd) && std::isnan(statistics.adjustedRSquared));
    QVERIFY(std::isnan(statistics.fStatistic) && std::isnan(statistics.fPValue));
    const Prediction p = PredictAt(statistics, 1);
    QCOMPARE(p.y, 0.0);
    QVERIFY(std::isnan(p.standardError) && std::isnan(p.prediction.lower));
    QVERIFY(BandsAt(statistics, {1.0L}).empty());
}

// Above degree 30 the stable solution can fall short of 6 right digits: then there are no
// statistics, and one line says why.
void TestFitStatistics::inexactAboveDegree30()
{
    const FitStatistics statistics = StatisticsOf(FarFromZero(), 41);
    QCOMPARE(int(statistics.gap), int(StatisticsGap::Inexact));
    QVERIFY(statistics.stableDigits < TrustedStableDigits);
    QVERIFY(statistics.warning.find("меньше 6 верных значащих цифр (около 0)") != std::string::npos);
    for (const CoefficientStatistics& c : statistics.coefficients)
        QVERIFY(std::isnan(c.value) && std::isnan(c.standardError));
    QVERIFY(std::isnan(statistics.residualSd) && std::isnan(statistics.rSquared) && std::isnan(statistics.fPValue));
    QVERIFY(std::isnan(PredictAt(statistics, 1e9).y));
}

// Points exactly on the polynomial: s and every standard error no more than the rounding
// of the exact solution, the intervals a point, F beyond any test and its p-value 0.
void TestFitStatistics::exactFit()
{
    const Points points = Load(ReadNistCertified("wampler1").dataFile);
    const FitStatistics statistics = StatisticsOf(points, 6);
    QCOMPARE(int(statistics.gap), int(StatisticsGap::None));
    QVERIFY(statistics.warning.empty());
    QVERIFY(statistics.residualSd < 1e-20);
    QVERIFY(statistics.coefficients[0].standardError < 1e-20);
    QCOMPARE(statistics.coefficients[5].interval.lower, 1.0);
    QCOMPARE(statistics.coefficients[5].interval.upper, 1.0);
    QVERIFY(statistics.fStatistic > 1e40);
    QCOMPARE(statistics.fPValue, 0.0);
    const Prediction p = PredictAt(statistics, 2);
    QCOMPARE(p.y, 63.0);
    QCOMPARE(p.prediction.lower, 63.0);
    QCOMPARE(p.prediction.upper, 63.0);
}

// Coefficients below the range of reals round to 0, and their standard errors with them:
// the stable solution then has no right digits, and there are no statistics (never a
// standard error of 0 that looks like a certainty).
void TestFitStatistics::underflowingCoefficients()
{
    Points points;
    for (int i = 0; i < 40; ++i) {
        points.x.push_back(1e30 * (1 + 0.025 * i));
        points.y.push_back(1 + 0.1 * i + 0.01 * std::sin(3.0 * i));
    }
    const StableSolution stable = SolveStable(points.x.data(), points.y.data(), points.n(), 13);
    QVERIFY(stable.solved);
    QCOMPARE(stable.standardErrors[12], 0.0);
    const FitStatistics statistics = StatisticsOf(points, 13);
    QCOMPARE(int(statistics.gap), int(StatisticsGap::Inexact));
    QVERIFY(!statistics.warning.empty());
    for (const CoefficientStatistics& c : statistics.coefficients)
        QVERIFY(std::isnan(c.standardError) && std::isnan(c.interval.lower));
    // Nine terms over the same points are still right.
    QCOMPARE(int(StatisticsOf(points, 9).gap), int(StatisticsGap::None));
}

// The bands are the intervals of PredictAt, bit for bit, nested about the fitted value,
// narrowest at the middle of the points of a straight line; the exponential model's
// exponentiated (its ratio of the bounds narrowest there).
void TestFitStatistics::bandsAsPredictions()
{
    for (const bool exponential : {false, true}) {
        const Points points = Load(APPROXIA_EXAMPLES + std::string(exponential ? "/decay.dat" : "/calibration.dat"), exponential);
        const FitStatistics statistics = StatisticsOf(points, 2, exponential);
        std::vector<long double> x;
        const double from = points.x.front(), to = points.x.back();
        for (int j = 0; j <= 60; ++j)
            x.push_back(from - (to - from) / 4 + (to - from) * 1.5L * j / 60);
        const std::vector<BandValues> bands = BandsAt(statistics, x);
        QCOMPARE(bands.size(), x.size());
        long double narrowest = HUGE_VALL;
        std::size_t where = 0;
        for (std::size_t j = 0; j < x.size(); ++j) {
            const Prediction p = PredictAt(statistics, x[j]);
            QCOMPARE(double(bands[j].confidenceLower), p.confidence.lower);
            QCOMPARE(double(bands[j].confidenceUpper), p.confidence.upper);
            QCOMPARE(double(bands[j].predictionLower), p.prediction.lower);
            QCOMPARE(double(bands[j].predictionUpper), p.prediction.upper);
            QVERIFY(bands[j].predictionLower < bands[j].confidenceLower && bands[j].confidenceLower < p.y);
            QVERIFY(p.y < bands[j].confidenceUpper && bands[j].confidenceUpper < bands[j].predictionUpper);
            const long double width = exponential ? bands[j].confidenceUpper / bands[j].confidenceLower
                                                  : bands[j].confidenceUpper - bands[j].confidenceLower;
            if (width < narrowest)
                narrowest = width, where = j;
        }
        const double middle = (points.x.front() + points.x.back()) / 2;
        QVERIFY2(std::fabs(double(x[where]) - middle) <= 0.025 * (points.x.back() - points.x.front()),
                 qPrintable(QString("narrowest at %1").arg(double(x[where]))));
    }
}

// Noisy smooth data on 1 001 points, fitted at a high degree with every digit of the
// stable solution right: the fitted values at the points leave the solve's own residual
// sum of squares, in the basis of the solve. The powers' coefficients as reals, summed at
// x, were off at some point by 1e16 (X from 0 to 10, degree 50), 2e7 (Chebyshev X, degree
// 80) and 2e53 (degree 200) here.
void TestFitStatistics::highDegreeFittedValues_data()
{
    QTest::addColumn<bool>("chebyshevX");
    QTest::addColumn<int>("degree");
    QTest::newRow("X from 0 to 10, degree 50") << false << 50;
    QTest::newRow("Chebyshev X, degree 80") << true << 80;
    QTest::newRow("Chebyshev X, degree 200") << true << 200;
}

void TestFitStatistics::highDegreeFittedValues()
{
    QFETCH(bool, chebyshevX);
    QFETCH(int, degree);
    Points points;
    for (int i = 0; i <= 1000; ++i) {
        points.x.push_back(chebyshevX ? -std::cos(M_PI * i / 1000) : i / 100.0);
        points.y.push_back(std::sin(3 * points.x.back()) + 0.001 * std::sin(1234.5 * i));
    }
    const StableSolution stable = SolveStable(points.x.data(), points.y.data(), points.n(), degree + 1);
    const FitStatistics statistics = ComputeFitStatistics(stable, points.x.data(), points.n(), degree + 1, false);
    QCOMPARE(int(statistics.gap), int(StatisticsGap::None));
    long double sumSq = 0;
    for (int i = 0; i <= 1000; ++i) {
        const long double residual = points.y[i] - StableFittedValue(statistics, points.x[i]);
        sumSq += residual * residual;
    }
    const double ratio = double(sumSq / stable.residualSumSq);
    QVERIFY2(std::fabs(ratio - 1) < 1e-9, qPrintable(QString::number(ratio, 'g', 17)));
}

// A wider level gives wider intervals; a level outside (0, 1) is refused.
void TestFitStatistics::levels()
{
    const Points points = Load(APPROXIA_EXAMPLES "/calibration.dat");
    double previous = 0;
    for (double level : {0.5, 0.9, 0.95, 0.999, 1 - 1e-12}) {
        const FitStatistics statistics = StatisticsOf(points, 2, false, level);
        QCOMPARE(statistics.level, level);
        const ConfidenceInterval interval = statistics.coefficients[1].interval;
        QVERIFY(interval.upper - interval.lower > previous);
        previous = interval.upper - interval.lower;
    }
    for (double level : {0.0, 1.0, -0.5, 1.5, double(NAN), double(INFINITY)}) {
        const StableSolution stable = SolveStable(points.x.data(), points.y.data(), points.n(), 2);
        QVERIFY_THROWS_EXCEPTION(CommandError,
                                 ComputeFitStatistics(stable, points.x.data(), points.n(), 2, false, level));
    }
}

// An infinite F, a leverage beyond the range far from the points and an interval that
// overflows as an exponential leave no flag for the command to report.
void TestFitStatistics::flagsUntouched()
{
    const Points exact = Load(ReadNistCertified("wampler1").dataFile);
    const Points decay = Load(APPROXIA_EXAMPLES "/decay.dat", true);
    std::feclearexcept(FE_ALL_EXCEPT);
    const FitStatistics statistics = StatisticsOf(exact, 6);
    PredictAt(statistics, 1e300L);
    const FitStatistics exponential = StatisticsOf(decay, 2, true);
    const Prediction far = PredictAt(exponential, -1e5L);
    QVERIFY(std::isnan(far.y) && std::isnan(far.prediction.upper));
    BandsAt(exponential, {-1e5L, 1e4900L});
    QVERIFY(std::fetestexcept(FE_OVERFLOW | FE_INVALID | FE_DIVBYZERO) == 0);
}

QTEST_APPLESS_MAIN(TestFitStatistics)
#include "tst_fitstatistics.moc"
