// The exponential fitted on Y: against R's nls, the minimum to the last digits, the data
// that have none, and which model the data support.
//
// The reference values were computed once with R 4.2.2 (Debian's r-base-core) by the script
// below, run on the data files as `Rscript reference.R FILE...`; the tests never need R.
// The data files are those of examples/ and tests/data/exponential/ (generate.py there
// made them, each from its own seed; R reads the same doubles, bit for bit, as Approxia).
//
//   options(digits = 17)
//   # Analytic gradients: with numerical ones nls stops some 1e-8 short of the minimum.
//   scaledModel <- deriv(~ A * exp(B * x), c("A", "B"), function(A, B, x) {})
//   offsetModel <- deriv(~ A * exp(B * x) + C, c("A", "B", "C"), function(A, B, C, x) {})
//   # nls at the tightest relative offset it reaches from any of the starts, each
//   # tolerance going on from where the last ended.
//   tight <- function(formula, d, starts) {
//     best <- NULL
//     for (start in starts) {
//       for (tol in c(1e-6, 1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14)) {
//         fit <- try(nls(formula, d, start = start,
//                        control = nls.control(maxiter = 200, tol = tol, minFactor = 1e-14)), silent = TRUE)
//         if (inherits(fit, "try-error")) break
//         if (is.null(best) || fit$convInfo$finTol < best$convInfo$finTol) best <- fit
//         start <- as.list(coef(fit))
//       }
//     }
//     best
//   }
//   # AICc without R's constant n (log(2 pi) + 1), k = parameters + 1.
//   aicc <- function(aic, n, k) aic + 2 * k * (k + 1) / (n - k - 1) - n * (log(2 * pi) + 1)
//   show <- function(name, fit, d) {
//     co <- summary(fit)$coefficients
//     n <- nrow(d); k <- nrow(co) + 1
//     cat(name, sprintf("(relative offset %.3g)\n", fit$convInfo$finTol))
//     for (i in seq_len(nrow(co))) cat(sprintf("  %s %.17g se %.17g\n", rownames(co)[i], co[i, 1], co[i, 2]))
//     q <- qt(0.975, n - nrow(co))
//     cat(sprintf("  s %.17g rss %.17g aicc %.17g ciB %.17g %.17g\n", summary(fit)$sigma, deviance(fit),
//                 aicc(AIC(fit), n, k), co[2, 1] - q * co[2, 2], co[2, 1] + q * co[2, 2]))
//   }
//   # The parameters each file was made with: the starts.
//   truth <- list(baseline.dat = c(5, -0.5, 1), tail.dat = c(3, -0.8, 0), growth.dat = c(0.5, 0.3, 0),
//                 charging.dat = c(-7, -0.4, 10), far.dat = c(2, -0.3, 0.5),
//                 decay.dat = c(9.8, -0.347, 0), points1001.dat = c(-63, -1 / 310, 84.4))
//   for (f in commandArgs(TRUE)) {
//     t <- truth[[basename(f)]]
//     d <- read.table(text = gsub(";", " ", readLines(f)), comment.char = "#", col.names = c("x", "y"))
//     # far.dat: nls cannot fit A*exp(B*x) at x near 1000 (its steps stall); it fits x - 1000.
//     if (basename(f) == "far.dat") d$x <- d$x - 1000
//     starts <- list(list(A = t[1], B = t[2]))
//     if (all(d$y > 0)) {
//       l <- lm(log(y) ~ x, d)
//       cat(sprintf("  linearised A %.17g B %.17g aicc %.17g\n", exp(coef(l)[[1]]), coef(l)[[2]],
//                   aicc(AIC(l) + 2 * sum(log(d$y)), nrow(d), 3)))
//       starts <- c(starts, list(list(A = exp(coef(l)[[1]]), B = coef(l)[[2]])))
//     }
//     s <- tight(y ~ scaledModel(A, B, x), d, starts)
//     if (!is.null(s)) show("scaled", s, d)
//     offsetStarts <- list(list(A = t[1], B = t[2], C = t[3]))
//     if (!is.null(s)) offsetStarts <- c(offsetStarts, list(c(as.list(coef(s)), C = 0)))
//     o <- tight(y ~ offsetModel(A, B, C, x), d, offsetStarts)
//     if (!is.null(o)) show("offset", o, d)
//   }
//
// The linearised fit's AICc is that of lm(log(y) ~ x) on Y: its AIC plus 2 sum(log(y)),
// the Jacobian of the logarithm.
#include "base/CommandErrors.h"
#include "input/DataFileReader.h"
#include "regression/ExponentialOnY.h"

#include <QtTest>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

Q_DECLARE_METATYPE(ExponentialOnYModel)
Q_DECLARE_METATYPE(ExponentialOnYRefusal)
Q_DECLARE_METATYPE(ExponentialSearch)
Q_DECLARE_METATYPE(ExponentialChoice)

namespace {

using Real = long double;

struct Points {
    std::vector<double> x, y;
    int n() const { return int(x.size()); }
};

// The file as the program reads it.
Points Load(const QString& file)
{
    const QString path = file.startsWith("examples/") ? QString(APPROXIA_EXAMPLES) + file.mid(8)
                                                      : QString(APPROXIA_TEST_DATA) + "/exponential/" + file;
    ClearFloatingPointFlags();
    const LoadedData loaded = LoadDataFile(path.toStdString());
    if (loaded.outcome != LoadOutcome::Loaded)
        qFatal("cannot load %s", qPrintable(path));
    Points points;
    points.x = loaded.points.x;
    points.y = loaded.points.y;
    return points;
}

double Relative(Real got, double want)
{
    return double(std::fabs(got - want) / std::fabs(want));
}

// The gradient of RSS over A, B[, C] at the reported values, in extended, each component
// over its rounding scale 2 sum |df/dθ| (|y| + |r|): 0 to the last digits is a few units
// of the extended epsilon.
std::vector<Real> ScaledGradient(const Points& p, const ExponentialFitOnY& fit)
{
    Real gradient[3] = {}, scale[3] = {};
    for (int i = 0; i < p.n(); ++i) {
        const Real x = p.x[i];
        const Real e = std::exp(fit.b * x);
        const Real r = p.y[i] - (fit.a * e + fit.c);
        const Real derivative[3] = {e, fit.a * x * e, 1};
        for (int k = 0; k < fit.parameters; ++k) {
            gradient[k] += -2 * r * derivative[k];
            scale[k] += 2 * std::fabs(derivative[k]) * (std::fabs(Real(p.y[i])) + std::fabs(r));
        }
    }
    std::vector<Real> scaled;
    for (int k = 0; k < fit.parameters; ++k)
        scaled.push_back(std::fabs(gradient[k]) / scale[k]);
    return scaled;
}

// For a fixed B, the least RSS over A (and C): the projection done plainly, in extended,
// by the normal equations of one or two columns centred.
Real RssAt(const Points& p, Real b, bool offset)
{
    const int n = p.n();
    std::vector<Real> e(n);
    Real meanE = 0, meanY = 0;
    for (int i = 0; i < n; ++i) {
        e[i] = std::exp(b * (p.x[i] - p.x[0]));
        meanE += e[i] / n;
        meanY += Real(p.y[i]) / n;
    }
    if (!offset)
        meanE = meanY = 0;
    Real ey = 0, ee = 0;
    for (int i = 0; i < n; ++i) {
        ey += (e[i] - meanE) * (p.y[i] - meanY);
        ee += (e[i] - meanE) * (e[i] - meanE);
    }
    const Real a = ee > 0 ? ey / ee : 0;
    Real rss = 0;
    for (int i = 0; i < n; ++i) {
        const Real r = (p.y[i] - meanY) - a * (e[i] - meanE);
        rss += r * r;
    }
    return rss;
}

// Normal deviates of a fixed sequence on every machine: mt19937_64 and Box-Muller.
class Noise {
public:
    explicit Noise(unsigned seed) : engine_(seed) {}
    double Uniform() { return double(engine_() >> 11) * 0x1p-53; }
    double Between(double low, double high) { return low + (high - low) * Uniform(); }
    double Gauss()
    {
        const double u = 1 - Uniform(), v = Uniform();
        return std::sqrt(-2 * std::log(u)) * std::cos(6.283185307179586 * v);
    }

private:
    std::mt19937_64 engine_;
};

const ExponentialOnYModel Scaled = ExponentialOnYModel::Scaled;
const ExponentialOnYModel Offset = ExponentialOnYModel::Offset;

} // namespace

class TestExponentialOnY : public QObject {
    Q_OBJECT

private slots:
    void againstR_data();
    void againstR();
    void sameFitFarFromZero();
    void modelSupported_data();
    void modelSupported();
    void noMinimum_data();
    void noMinimum();
    void heldOutFamilies_data();
    void heldOutFamilies();
    void supportedByNoise_data();
    void supportedByNoise();
    void confidenceLevel();
    void extremeYAndFlags();
};

// R's nls (script above) against FitExponentialOnY, in both forms of the search: A, B, C
// to 1e-8 relative or better, and what summary(nls) gives. `cLimit` is the relative
// agreement allowed in C, bounded by how far nls got (its relative offset times the
// standard error of C over |C|); the fits reach 1e-9 or better everywhere.
void TestExponentialOnY::againstR_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("shift");  // R fitted x - shift
    QTest::addColumn<ExponentialOnYModel>("model");
    QTest::addColumn<ExponentialSearch>("search");
    QTest::addColumn<QVector<double>>("values");  // A, B[, C]
    QTest::addColumn<QVector<double>>("errors");  // their standard errors
    QTest::addColumn<double>("s");
    QTest::addColumn<double>("aicc");
    QTest::addColumn<double>("bLower");  // B ± qt(0.975, N - p) SE
    QTest::addColumn<double>("bUpper");

    struct Row {
        const char* file;
        double shift;
        ExponentialOnYModel model;
        QVector<double> values, errors;
        double s, aicc, bLower, bUpper;
    };
    const Row rows[] = {
        // relative offset 6.79e-11, 7.36e-11
        {"baseline.dat", 0, Scaled, {5.2133286798854233, -0.24632920421685808}, {0.16999090539857142, 0.012483323828934577},
         0.35306484844150804, -80.77226824250144, -0.27157910997752255, -0.22107929845619359},
        {"baseline.dat", 0, Offset, {5.0033763135053722, -0.49957968117065354, 0.99331705863915487},
         {0.019644987689659821, 0.0043867722050490252, 0.0092739865079960494}, 0.030957728539537467, -278.96518431911142,
         -0.508460237220966, -0.49069912512034108},
        // Y <= 0 in the tail. Relative offset 8.36e-9, 3.74e-13
        {"tail.dat", 0, Scaled, {3.0022712679101922, -0.80813961190766048}, {0.033029088380589176, 0.013603618623926336},
         0.04786412215657404, -244.63168239542176, -0.83565552777791929, -0.78062369603740167},
        {"tail.dat", 0, Offset, {3.0067958791852418, -0.79345310524245982, -0.015085338378940773},
         {0.032735174123287379, 0.017323664333975246, 0.011757765159465873}, 0.047467654520057342, -243.91626517939471,
         -0.82852303021772922, -0.75838318026719043},
        // relative offset 3.87e-14, 5.65e-13
        {"growth.dat", 0, Scaled, {0.49851239865837893, 0.30046775980653545}, {0.0081866864001934221, 0.0012009042370318985},
         0.17590046740903467, -102.92443586052075, 0.29801163486359505, 0.30292388474947585},
        {"growth.dat", 0, Offset, {0.50673339854218546, 0.29940454494372037, -0.047250131417604715},
         {0.014480619420891598, 0.0019381779619144382, 0.067518007177481534}, 0.17746184076369811, -100.81478182221933,
         0.29543436736446471, 0.30337472252297604},
        // A < 0. Relative offset 5.3e-13, 5.52e-9
        {"charging.dat", 0, Scaled, {5.9152469012187581, 0.063327120167870121}, {0.287315414167582, 0.0073061057575900951},
         1.0081764945689142, 5.2925037317891253, 0.048445069739389029, 0.078209170596351213},
        {"charging.dat", 0, Offset, {-6.9790096411706575, -0.40534718161737499, 9.9843712739873034},
         {0.038138836142839951, 0.005674769325249681, 0.024463527265930235}, 0.059127711498601243, -186.0691614886764,
         -0.4169209499614196, -0.39377341327333037},
        // x - 1000. Relative offset 2.25e-11, 5.18e-15
        {"far.dat", 1000, Scaled, {2.2594940437844686, -0.15281659346266982}, {0.064526368883199056, 0.0074594602451050042},
         0.11802323205618874, -101.78537268377156, -0.16824766266832464, -0.137385524257015},
        {"far.dat", 1000, Offset, {1.9832822676849029, -0.30191688815882023, 0.50735394078762952},
         {0.0080555285259527806, 0.0033397219693699731, 0.0060035093287218967}, 0.011075122596936861, -218.34852895831517,
         -0.308843047605384, -0.29499072871225646},
        // Multiplicative noise. Relative offset 8.18e-12, 9.86e-12
        {"examples/decay.dat", 0, Scaled, {9.7150613628350122, -0.34515076139616302},
         {0.025604996074537555, 0.0014184281224283743}, 0.036052107169980571, -134.24716648079152, -0.34811956557585483,
         -0.34218195721647121},
        {"examples/decay.dat", 0, Offset, {9.7226587546700713, -0.34365258158052958, -0.014046800619255983},
         {0.028823205645627119, 0.0028428569678571936, 0.023060127752497574}, 0.036660973316440949, -131.59094873465364,
         -0.3496252024415536, -0.33767996071950557},
        // 1001 points. Relative offset 2.26e-15, 5.96e-14
        {"examples/points1001.dat", 0, Scaled, {44.666394902011888, 0.00072954022173352259},
         {0.38453741869925745, 1.2736948467250084e-05}, 7.430762185403788, 4019.2901996654018, 0.00070454597966791764,
         0.00075453446379912753},
        {"examples/points1001.dat", 0, Offset, {-63.043810109297006, -0.003222995877071211, 84.424065711492801},
         {0.031173889258241595, 4.7322814806433776e-06, 0.026958353256631481}, 0.25403552336243934, -2738.2672381658999,
         -0.0032322822405133149, -0.0032137095136291071},
    };
    for (const ExponentialSearch search : {ExponentialSearch::Real, ExponentialSearch::Extended})
        for (const Row& row : rows)
            QTest::addRow("%s %s %s", row.file, ModelKey(row.model), search == ExponentialSearch::Real ? "real" : "extended")
                << row.file << row.shift << row.model << search << row.values << row.errors << row.s << row.aicc
                << row.bLower << row.bUpper;
}

void TestExponentialOnY::againstR()
{
    QFETCH(QString, file);
    QFETCH(double, shift);
    QFETCH(ExponentialOnYModel, model);
    QFETCH(ExponentialSearch, search);
    QFETCH(QVector<double>, values);
    QFETCH(QVector<double>, errors);
    QFETCH(double, s);
    QFETCH(double, aicc);
    QFETCH(double, bLower);
    QFETCH(double, bUpper);

    Points p = Load(file);
    for (double& x : p.x)
        x -= shift;  // exact: x - 1000 of the values of far.dat
    const ExponentialFitOnY fit = FitExponentialOnY(p.x.data(), p.y.data(), p.n(), model, 0.95, search);
    QVERIFY2(fit.converged, fit.message.c_str());
    QCOMPARE(fit.refusal, ExponentialOnYRefusal::None);
    QVERIFY(fit.message.empty());
    QCOMPARE(fit.points, p.n());
    QCOMPARE(fit.parameters, int(values.size()));
    QVERIFY(fit.iterations > 0);
    const std::vector<long double> got = fit.parameterValues();
    QCOMPARE(int(got.size()), int(values.size()));
    for (int k = 0; k < values.size(); ++k) {
        QVERIFY2(Relative(got[k], values[k]) < 1e-8,
                 qPrintable(QString("parameter %1: %2 against %3").arg(k).arg(double(got[k]), 0, 'g', 17).arg(values[k], 0, 'g', 17)));
        // R's standard errors come from its QR in reals at its own minimum.
        QVERIFY2(Relative(fit.standardErrors[k], errors[k]) < 1e-8,
                 qPrintable(QString("error %1: %2 against %3").arg(k).arg(fit.standardErrors[k], 0, 'g', 17).arg(errors[k], 0, 'g', 17)));
    }
    if (model == Scaled)
        QCOMPARE(double(fit.c), 0.0);
    QVERIFY(Relative(fit.residualSd, s) < 1e-12);
    QVERIFY(std::fabs(fit.aicc - aicc) < 1e-9 * std::max(1.0, std::fabs(aicc)));
    QVERIFY(Relative(fit.confidenceIntervals[1].lower, bLower) < 1e-8);
    QVERIFY(Relative(fit.confidenceIntervals[1].upper, bUpper) < 1e-8);
    QCOMPARE(fit.confidenceLevel, 0.95);

    // R² as R would give it: 1 - deviance / sum((y - mean(y))^2).
    Real mean = 0, total = 0;
    for (double y : p.y)
        mean += y;
    mean /= p.n();
    for (double y : p.y)
        total += (y - mean) * (y - mean);
    QVERIFY(std::fabs(fit.rSquared - double(1 - fit.residualSumSq / total)) < 1e-15);
    QVERIFY(std::fabs(double(fit.residualSumSq) - s * s * (p.n() - fit.parameters)) < 1e-12 * s * s * p.n());

    // The minimum itself: the gradient of RSS is 0 to the last digits of the extended type.
    for (Real component : ScaledGradient(p, fit))
        QVERIFY2(component < 64 * std::numeric_limits<Real>::epsilon(), qPrintable(QString::number(double(component))));
}

// Far from x = 0 the fit is the one of x - 1000: the same B, C and errors of them, and A
// carried by exp(1000 B).
void TestExponentialOnY::sameFitFarFromZero()
{
    const Points p = Load("far.dat");
    Points shifted = p;
    for (double& x : shifted.x)
        x -= 1000;
    for (const ExponentialOnYModel model : {Scaled, Offset}) {
        const ExponentialFitOnY far = FitExponentialOnY(p.x.data(), p.y.data(), p.n(), model);
        const ExponentialFitOnY near = FitExponentialOnY(shifted.x.data(), shifted.y.data(), p.n(), model);
        QVERIFY(far.converged && near.converged);
        QVERIFY(far.a > 1e50);
        QVERIFY(Relative(far.b, double(near.b)) < 1e-15);
        QVERIFY(std::fabs(far.c - near.c) < 1e-15 * (1 + std::fabs(near.c)));
        QVERIFY(Relative(far.a * std::exp(1000 * far.b), double(near.a)) < 1e-13);
        for (int k = 1; k < far.parameters; ++k)
            QVERIFY(Relative(far.standardErrors[k], near.standardErrors[k]) < 1e-12);
        for (Real component : ScaledGradient(p, far))
            QVERIFY(component < 64 * std::numeric_limits<Real>::epsilon());
    }
}

// Which model the data support, by the AICc of each (R's values above) and the rule of the
// header: multiplicative noise keeps the fit of ln Y, a baseline the offset model.
void TestExponentialOnY::modelSupported_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("linearisedB");  // NaN where some Y <= 0
    QTest::addColumn<double>("linearisedAicc");
    QTest::addColumn<ExponentialChoice>("supported");
    QTest::addColumn<bool>("clear");
    QTest::addColumn<QString>("verdict");

    const double none = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("baseline: the offset") << "baseline.dat" << -0.16776224251993732 << -89.164234716315917
                                          << ExponentialChoice::Offset << true
                                          << "По AICc данные поддерживают Y = A*exp(B*x) + C по Y: у Y = A*exp(B*x) по ln Y AICc больше на 189.8.";
    QTest::newRow("multiplicative noise: ln Y") << "examples/decay.dat" << -0.34654158032774801 << -173.15834542100515
                                                << ExponentialChoice::Linearised << true
                                                << "По AICc данные поддерживают Y = A*exp(B*x) по ln Y: у Y = A*exp(B*x) по Y AICc больше на 38.9.";
    QTest::newRow("additive noise: on Y") << "growth.dat" << 0.30775856215740049 << -12.481315021377867
                                          << ExponentialChoice::Scaled << true
                                          << "По AICc данные поддерживают Y = A*exp(B*x) по Y: у Y = A*exp(B*x) + C по Y AICc больше на 2.1.";
    QTest::newRow("Y <= 0: no ln Y, C not needed") << "tail.dat" << none << none << ExponentialChoice::Scaled << false
                                                   << "По AICc данные поддерживают Y = A*exp(B*x) по Y, но не уверенно: у Y = A*exp(B*x) + C по Y AICc больше лишь на 0.7.";
    QTest::newRow("charging") << "charging.dat" << 0.082104809410382035 << 23.807338552721603 << ExponentialChoice::Offset
                              << true << "По AICc данные поддерживают Y = A*exp(B*x) + C по Y: у Y = A*exp(B*x) по Y AICc больше на 191.4.";
    QTest::newRow("1001 points") << "examples/points1001.dat" << 0.00093132336917566417 << 4551.406891932882
                                 << ExponentialChoice::Offset << true
                                 << "По AICc данные поддерживают Y = A*exp(B*x) + C по Y: у Y = A*exp(B*x) по Y AICc больше на 6758.";
}

void TestExponentialOnY::modelSupported()
{
    QFETCH(QString, file);
    QFETCH(double, linearisedB);
    QFETCH(double, linearisedAicc);
    QFETCH(ExponentialChoice, supported);
    QFETCH(bool, clear);
    QFETCH(QString, verdict);

    const Points p = Load(file);
    const ExponentialComparison comparison = CompareExponentials(p.x.data(), p.y.data(), p.n());
    QVERIFY(comparison.scaled.converged && comparison.offset.converged);
    QCOMPARE(comparison.linearised.fitted, !std::isnan(linearisedB));
    if (comparison.linearised.fitted) {
        QVERIFY(Relative(comparison.linearised.b, linearisedB) < 1e-13);
        QVERIFY(std::fabs(comparison.linearised.aicc - linearisedAicc) < 1e-9 * std::fabs(linearisedAicc));
        // What it leaves on Y is never less than the least squares on Y leave.
        QVERIFY(comparison.linearised.residualSumSqOnY >= comparison.scaled.residualSumSq);
    }
    QCOMPARE(comparison.supported, supported);
    QCOMPARE(comparison.clear, clear);
    QCOMPARE(QString::fromStdString(comparison.verdict), verdict);
    QCOMPARE(ChoiceTitle(ExponentialChoice::None), std::string());
}

// Data without a minimum, or too few to have one: refused, with the reason and no number.
void TestExponentialOnY::noMinimum_data()
{
    QTest::addColumn<std::vector<double>>("x");
    QTest::addColumn<std::vector<double>>("y");
    QTest::addColumn<ExponentialOnYModel>("model");
    QTest::addColumn<ExponentialOnYRefusal>("refusal");

    std::vector<double> x, line, stepAtEnd, stepAtStart, constant, zero, spike;
    for (int i = 0; i <= 20; ++i) {
        x.push_back(0.5 * i);
        line.push_back(1 + 0.3 * (0.5 * i));
        stepAtEnd.push_back(i == 20 ? 1 : 0);
        stepAtStart.push_back(i == 0 ? 4 : 1);
        constant.push_back(2.5);
        zero.push_back(0);
    }
    // A straight line: the offset model's RSS falls to 0 as B -> 0 with A -> infinity. (The
    // model without C has a minimum: a line is no A*exp(B*x).)
    QTest::newRow("line, offset") << x << line << Offset << ExponentialOnYRefusal::StraightLine;
    // A step at the last point: RSS -> 0 as B -> +infinity. (A step inside the range has a
    // minimum: an exponential rising through it.)
    QTest::newRow("step at the end") << x << stepAtEnd << Scaled << ExponentialOnYRefusal::UnboundedB;
    QTest::newRow("step at the end, offset") << x << stepAtEnd << Offset << ExponentialOnYRefusal::UnboundedB;
    // The same at the first point, towards B -> -infinity, and above an offset.
    QTest::newRow("step at the start, offset") << x << stepAtStart << Offset << ExponentialOnYRefusal::UnboundedB;
    QTest::newRow("constant, offset") << x << constant << Offset << ExponentialOnYRefusal::FlatDirection;
    QTest::newRow("zero") << x << zero << Scaled << ExponentialOnYRefusal::FlatDirection;
    QTest::newRow("two points") << std::vector<double>{1, 2} << std::vector<double>{3, 4} << Scaled
                                << ExponentialOnYRefusal::TooFewPoints;
    QTest::newRow("three points, offset") << std::vector<double>{1, 2, 3} << std::vector<double>{3, 4, 6} << Offset
                                          << ExponentialOnYRefusal::TooFewPoints;
    QTest::newRow("no points") << std::vector<double>{} << std::vector<double>{} << Scaled << ExponentialOnYRefusal::TooFewPoints;
    QTest::newRow("two X, offset") << std::vector<double>{1, 1, 2, 2} << std::vector<double>{3, 3.1, 4, 4.2} << Offset
                                   << ExponentialOnYRefusal::TooFewDistinctX;
    QTest::newRow("one X") << std::vector<double>{1, 1, 1} << std::vector<double>{3, 3.1, 4} << Scaled
                           << ExponentialOnYRefusal::TooFewDistinctX;
    QTest::newRow("infinite Y") << std::vector<double>{1, 2, 3, 4} << std::vector<double>{1, 2, HUGE_VAL, 3} << Scaled
                                << ExponentialOnYRefusal::OutOfRange;
}

void TestExponentialOnY::noMinimum()
{
    QFETCH(std::vector<double>, x);
    QFETCH(std::vector<double>, y);
    QFETCH(ExponentialOnYModel, model);
    QFETCH(ExponentialOnYRefusal, refusal);

    for (const ExponentialSearch search : {ExponentialSearch::Real, ExponentialSearch::Extended}) {
        const ExponentialFitOnY fit = FitExponentialOnY(x.data(), y.data(), int(x.size()), model, 0.95, search);
        QVERIFY(!fit.converged);
        QCOMPARE(fit.refusal, refusal);
        QCOMPARE(fit.points, int(x.size()));
        QVERIFY(QString::fromStdString(fit.message).startsWith(QString("Экспонента ") + ModelFormula(model) + " по Y не подобрана: "));
        QVERIFY(std::isnan(fit.a) && std::isnan(fit.b) && std::isnan(fit.c) && std::isnan(fit.residualSumSq));
        QVERIFY(std::isnan(fit.residualSd) && std::isnan(fit.rSquared) && std::isnan(fit.aicc));
        QVERIFY(fit.standardErrors.empty() && fit.confidenceIntervals.empty());
    }
}

// Families of data that set no constant of the fit (seeds of their own): every fit that
// converges is the least RSS over a fine grid of B, its gradient is 0, and both forms of
// the search find it; a refusal happens only where the data leave no minimum.
void TestExponentialOnY::heldOutFamilies_data()
{
    QTest::addColumn<int>("family");
    QTest::newRow("decay on a baseline, additive noise") << 0;
    QTest::newRow("growth, tails below 0") << 1;
    QTest::newRow("negative amplitude, unsorted uneven X") << 2;
    QTest::newRow("multiplicative noise") << 3;
}

void TestExponentialOnY::heldOutFamilies()
{
    QFETCH(int, family);
    int converged = 0, fits = 0;
    for (unsigned seed = 9100; seed < 9140; ++seed) {
        Noise noise(seed * 4 + unsigned(family));
        const int n = 6 + int(noise.Uniform() * 120);
        const double a = noise.Between(0.5, 20) * (family == 2 ? -1 : 1);
        const double rate = noise.Between(0.2, 3);
        const double c = family == 0 || family == 2 ? noise.Between(-5, 5) : 0;
        const double range = noise.Between(1, 50);
        const double sigma = noise.Between(0.002, 0.05) * std::fabs(a);
        Points p;
        for (int i = 0; i < n; ++i) {
            const double t = family == 2 ? noise.Uniform() : double(i) / (n - 1);
            const double x = range * t - (family == 2 ? range / 2 : 0);
            const double b = (family == 1 ? 1 : -1) * rate / range;
            const double clean = a * std::exp(b * x) + c;
            p.x.push_back(x);
            p.y.push_back(family == 3 ? clean * std::exp(sigma / std::fabs(a) * noise.Gauss())
                                      : clean + sigma * noise.Gauss());
        }
        for (const ExponentialOnYModel model : {Scaled, Offset}) {
            ++fits;
            const ExponentialFitOnY fit = FitExponentialOnY(p.x.data(), p.y.data(), n, model);
            const ExponentialFitOnY plain =
                FitExponentialOnY(p.x.data(), p.y.data(), n, model, 0.95, ExponentialSearch::Extended);
            const QString where = QString("seed %1 %2: %3").arg(seed).arg(ModelKey(model)).arg(fit.message.c_str());
            QVERIFY2(fit.converged == plain.converged, qPrintable(where));
            if (!fit.converged)
                continue;
            ++converged;
            // The same minimum; where it is flat (B far within its error of 0, A and C huge)
            // the two stop apart by what RSS can tell.
            QVERIFY2(std::fabs(fit.b - plain.b) <= 1e-15 * std::fabs(fit.b) + 1e-12 * fit.standardErrors[1], qPrintable(where));
            QVERIFY2(std::fabs(fit.residualSumSq - plain.residualSumSq) <= 1e-16 * fit.residualSumSq, qPrintable(where));
            for (Real component : ScaledGradient(p, fit))
                QVERIFY2(component < 64 * std::numeric_limits<Real>::epsilon(), qPrintable(where));
            // No B on a grid over +-40 / range does better.
            const double xRange = *std::max_element(p.x.begin(), p.x.end()) - *std::min_element(p.x.begin(), p.x.end());
            for (int k = -400; k <= 400; ++k) {
                const Real b = Real(k) / 10 / xRange;
                QVERIFY2(RssAt(p, b, model == Offset) >= fit.residualSumSq * (1 - 1e-15), qPrintable(where + QString(" B %1").arg(double(b))));
            }
        }
    }
    // The data are exponentials with noise: a refusal is rare (the offset model on short
    // noisy data may find its straight line or no minimum, as nls would).
    qInfo("%d of %d fits converged", converged, fits);
    QVERIFY2(converged >= fits * 9 / 10, qPrintable(QString("%1 of %2").arg(converged).arg(fits)));
}

// Decays of 10 .. 70 points with normal noise of each kind (seeds of their own): the
// model the data support is the one they were drawn from in most draws. Multiplicative
// noise, where the report's fit of ln Y is right, is called otherwise only where the
// other model's AICc is clearly less.
void TestExponentialOnY::supportedByNoise_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<ExponentialChoice>("truth");
    QTest::addColumn<double>("leastShare");
    QTest::newRow("multiplicative") << 0 << ExponentialChoice::Linearised << 0.9;
    QTest::newRow("additive") << 1 << ExponentialChoice::Scaled << 0.75;
    QTest::newRow("additive, on a baseline") << 2 << ExponentialChoice::Offset << 0.75;
}

void TestExponentialOnY::supportedByNoise()
{
    QFETCH(int, kind);
    QFETCH(ExponentialChoice, truth);
    QFETCH(double, leastShare);
    constexpr int Draws = 400;
    int right = 0;
    for (unsigned seed = 30000; seed < 30000 + Draws; ++seed) {
        Noise noise(seed * 4 + unsigned(kind));
        const int n = 10 + int(noise.Uniform() * 61);
        const double a = noise.Between(0.5, 20), rate = noise.Between(0.5, 3), sigma = noise.Between(0.005, 0.05);
        const double c = kind == 2 ? noise.Between(0.2, 1) * a : 0;
        Points p;
        for (int i = 0; i < n; ++i) {
            p.x.push_back(10.0 * i / (n - 1));
            const double clean = a * std::exp(-rate / 10 * p.x.back()) + c;
            p.y.push_back(kind == 0 ? clean * std::exp(sigma * noise.Gauss()) : clean + sigma * a * noise.Gauss());
        }
        const ExponentialComparison comparison = CompareExponentials(p.x.data(), p.y.data(), n);
        QVERIFY(comparison.scaled.converged && comparison.offset.converged);
        right += comparison.supported == truth;
        if (kind == 0 && comparison.supported != truth)
            QVERIFY(comparison.linearised.aicc - std::min(comparison.scaled.aicc, comparison.offset.aicc) >= 2);
    }
    qInfo("%s supported in %d of %d draws", ChoiceTitle(truth).c_str(), right, Draws);
    QVERIFY(right >= leastShare * Draws);
}

void TestExponentialOnY::confidenceLevel()
{
    const Points p = Load("baseline.dat");
    const ExponentialFitOnY at95 = FitExponentialOnY(p.x.data(), p.y.data(), p.n(), Offset);
    const ExponentialFitOnY at99 = FitExponentialOnY(p.x.data(), p.y.data(), p.n(), Offset, 0.99);
    QCOMPARE(at99.confidenceLevel, 0.99);
    QCOMPARE(double(at99.b), double(at95.b));
    // qt(0.995, 38) / qt(0.975, 38) in R: 2.7115576019130042 / 2.0243941639119702
    const double ratio = 2.7115576019130042 / 2.0243941639119702;
    for (int k = 0; k < 3; ++k) {
        const double half95 = (at95.confidenceIntervals[k].upper - at95.confidenceIntervals[k].lower) / 2;
        const double half99 = (at99.confidenceIntervals[k].upper - at99.confidenceIntervals[k].lower) / 2;
        QVERIFY(std::fabs(half99 / half95 - ratio) < 1e-12);
        QVERIFY(std::fabs(half95 / at95.standardErrors[k] - 2.0243941639119702) < 1e-12);
    }
    for (const double level : {0.0, 1.0, -0.5, std::numeric_limits<double>::quiet_NaN()})
        QVERIFY_THROWS_EXCEPTION(CommandError, FitExponentialOnY(p.x.data(), p.y.data(), p.n(), Offset, level));
}

// Y near the ends of the range of reals, whose squares are not reals: the same fit as of
// Y scaled to 1. And the floating-point flags as they were, though the exponentials
// underflow and a refusal may divide by 0.
void TestExponentialOnY::extremeYAndFlags()
{
    std::vector<double> x, y, huge, tiny, step;
    Noise noise(77);
    for (int i = 0; i < 50; ++i) {
        x.push_back(i);
        y.push_back(3 * std::exp(-0.1 * i) + 0.5 + 0.01 * noise.Gauss());
        huge.push_back(y.back() * 0x1p1000);
        tiny.push_back(y.back() * 0x1p-1000);
        step.push_back(i == 49 ? 1 : 0);
    }
    for (const ExponentialOnYModel model : {Scaled, Offset}) {
        const ExponentialFitOnY plain = FitExponentialOnY(x.data(), y.data(), int(x.size()), model);
        for (const auto& [data, scale] : {std::pair{&huge, 0x1p1000}, std::pair{&tiny, 0x1p-1000}}) {
            const ExponentialFitOnY fit = FitExponentialOnY(x.data(), data->data(), int(x.size()), model);
            QVERIFY(fit.converged);
            QVERIFY(Relative(fit.b, double(plain.b)) < 1e-15);
            QVERIFY(Relative(fit.a / scale, double(plain.a)) < 1e-15);
            QVERIFY(Relative(fit.standardErrors[1], plain.standardErrors[1]) < 1e-12);
        }
    }
    for (const ExponentialOnYModel model : {Scaled, Offset})
        for (const std::vector<double>* data : {&y, &huge, &tiny, &step}) {
            std::feclearexcept(FE_ALL_EXCEPT);
            FitExponentialOnY(x.data(), data->data(), int(x.size()), model);
            QCOMPARE(std::fetestexcept(FE_ALL_EXCEPT), 0);
            std::feraiseexcept(FE_INEXACT | FE_UNDERFLOW);
            CompareExponentials(x.data(), data->data(), int(x.size()));
            QCOMPARE(std::fetestexcept(FE_ALL_EXCEPT), FE_INEXACT | FE_UNDERFLOW);
        }
    std::feclearexcept(FE_ALL_EXCEPT);
}

QTEST_APPLESS_MAIN(TestExponentialOnY)
#include "tst_exponentialony.moc"
