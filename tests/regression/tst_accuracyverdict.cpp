// The accuracy verdict against the true digit loss: a fixed corpus of fits (the NIST
// sets at their degrees and one either side, the examples, noisy polynomials of degree
// 1 .. 200 on 10 .. 1001 points spread evenly and unevenly over several ranges, and
// exponential fits), each measured against least-squares coefficients computed with MPFR
// at a precision raised until it no longer matters; the message where the fit command
// ends.
#include "base/CommandErrors.h"
#include "base/ProgramState.h"
#include "common/NistData.h"
#include "common/CountedAllocations.h"
#include "common/ScriptedUi.h"
#include "input/DataFileReader.h"
#include "regression/AccuracyVerdict.h"
#include "regression/FitCommand.h"
#include "regression/LeastSquares.h"

#include <QtTest>

#include <mpfr.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <thread>

namespace {

// SplitMix64: the same corpus on every machine.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    double Uniform() { return double(Next() >> 11) * 0x1p-53; }               // [0, 1)
    double Between(double low, double high) { return low + (high - low) * Uniform(); }
    int Whole(int low, int high) { return low + int(Next() % std::uint64_t(high - low + 1)); }  // low .. high

private:
    std::uint64_t state_;
};

struct Fit {
    std::string name;
    std::vector<double> x, y;  // y as the solver fits it (ln Y for the exponential model)
    int terms = 0;
    std::vector<double> coeffs;  // as the solver left them
    double estimate = 0;
    double truth = 0;
};

// Relative error of the worst coefficient of `a` against the reference `r`; a reference
// coefficient that is 0 (its term at most ZeroTermFraction of the largest, the verdict's
// own rule) counts against the scale of the others, measured by the size of each term
// over the points.
long double WorstError(const std::vector<long double>& a, const std::vector<long double>& r,
                       const std::vector<long double>& scale)
{
    long double largest = 0;
    for (std::size_t k = 0; k < r.size(); ++k)
        largest = std::max(largest, std::fabs(r[k]) * scale[k]);
    long double worst = 0;
    for (std::size_t k = 0; k < r.size(); ++k) {
        const long double error = std::fabs(a[k] - r[k]);
        if (std::fabs(r[k]) * scale[k] <= ZeroTermFraction * largest)
            worst = std::max(worst, largest > 0 ? error * scale[k] / largest : error);
        else
            worst = std::max(worst, error / std::fabs(r[k]));
    }
    return worst;
}

// MPFR numbers that free themselves.
class Numbers {
public:
    Numbers(std::size_t count, mpfr_prec_t bits) : values_(count)
    {
        for (mpfr_t& v : values_)
            mpfr_init2(v, bits);
    }
    ~Numbers()
    {
        for (mpfr_t& v : values_)
            mpfr_clear(v);
    }
    Numbers(const Numbers&) = delete;
    Numbers& operator=(const Numbers&) = delete;
    mpfr_ptr operator[](std::size_t i) { return values_[i]; }

private:
    std::vector<mpfr_t> values_;
};

// The least-squares coefficients of x^0 .. x^(m-1) at `bits` of precision, by the
// polynomials orthogonal over the points (Stieltjes), built up in powers of x alongside.
std::vector<long double> ReferenceCoefficients(const Fit& fit, mpfr_prec_t bits)
{
    const int n = int(fit.x.size());
    const int m = fit.terms;
    Numbers previous(n, bits), current(n, bits), next(n, bits);
    Numbers previousPower(m, bits), currentPower(m, bits), nextPower(m, bits), result(m, bits);
    Numbers s(8, bits);
    mpfr_ptr norm = s[0], lastNorm = s[1], alpha = s[2], beta = s[3], projection = s[4], t = s[5], u = s[6];
    for (int i = 0; i < n; ++i) {
        mpfr_set_ui(current[i], 1, MPFR_RNDN);
        mpfr_set_ui(previous[i], 0, MPFR_RNDN);
    }
    for (int k = 0; k < m; ++k) {
        mpfr_set_ui(previousPower[k], 0, MPFR_RNDN);
        mpfr_set_ui(currentPower[k], k == 0 ? 1 : 0, MPFR_RNDN);
        mpfr_set_ui(nextPower[k], 0, MPFR_RNDN);  // its high entries pass on as 0
        mpfr_set_ui(result[k], 0, MPFR_RNDN);
    }
    mpfr_set_ui(lastNorm, 1, MPFR_RNDN);
    for (int j = 0; j < m; ++j) {
        mpfr_set_ui(norm, 0, MPFR_RNDN);
        mpfr_set_ui(projection, 0, MPFR_RNDN);
        mpfr_set_ui(alpha, 0, MPFR_RNDN);
        for (int i = 0; i < n; ++i) {
            mpfr_sqr(t, current[i], MPFR_RNDN);
            mpfr_add(norm, norm, t, MPFR_RNDN);
            mpfr_mul_d(u, t, fit.x[i], MPFR_RNDN);
            mpfr_add(alpha, alpha, u, MPFR_RNDN);
            mpfr_mul_d(u, current[i], fit.y[i], MPFR_RNDN);
            mpfr_add(projection, projection, u, MPFR_RNDN);
        }
        mpfr_div(projection, projection, norm, MPFR_RNDN);
        for (int k = 0; k <= j; ++k) {
            mpfr_mul(t, projection, currentPower[k], MPFR_RNDN);
            mpfr_add(result[k], result[k], t, MPFR_RNDN);
        }
        if (j + 1 == m)
            break;
        mpfr_div(alpha, alpha, norm, MPFR_RNDN);
        if (j == 0)
            mpfr_set_ui(beta, 0, MPFR_RNDN);
        else
            mpfr_div(beta, norm, lastNorm, MPFR_RNDN);
        mpfr_set(lastNorm, norm, MPFR_RNDN);
        for (int i = 0; i < n; ++i) {  // p_next = (x - alpha) p - beta p_previous
            mpfr_sub_d(t, alpha, fit.x[i], MPFR_RNDN);
            mpfr_mul(t, t, current[i], MPFR_RNDN);
            mpfr_fma(next[i], beta, previous[i], t, MPFR_RNDN);
            mpfr_neg(next[i], next[i], MPFR_RNDN);
        }
        for (int k = 0; k <= j + 1; ++k) {
            mpfr_mul(t, alpha, currentPower[k], MPFR_RNDN);
            mpfr_fma(t, beta, previousPower[k], t, MPFR_RNDN);
            if (k > 0)
                mpfr_sub(nextPower[k], currentPower[k - 1], t, MPFR_RNDN);
            else
                mpfr_neg(nextPower[k], t, MPFR_RNDN);
        }
        for (int i = 0; i < n; ++i) {
            mpfr_swap(previous[i], current[i]);
            mpfr_swap(current[i], next[i]);
        }
        for (int k = 0; k < m; ++k) {
            mpfr_swap(previousPower[k], currentPower[k]);
            mpfr_swap(currentPower[k], nextPower[k]);
        }
    }
    std::vector<long double> coefficients(m);
    for (int k = 0; k < m; ++k)
        coefficients[k] = mpfr_get_ld(result[k], MPFR_RNDN);
    return coefficients;
}

// Digits of the fit's coefficients that are right, 0 .. 17: the precision of the
// reference is doubled until the last doubling changed it by far less than the fit's error.
double TrueDigits(const Fit& fit)
{
    std::vector<long double> scale(fit.terms);
    for (int k = 0; k < fit.terms; ++k) {
        long double sum = 0;
        for (double x : fit.x)
            sum += std::pow(static_cast<long double>(x), 2 * k);
        scale[k] = std::sqrt(sum);
    }
    const std::vector<long double> got(fit.coeffs.begin(), fit.coeffs.end());
    std::vector<long double> before = ReferenceCoefficients(fit, 128);
    for (mpfr_prec_t bits = 256; bits <= 65536; bits *= 2) {
        const std::vector<long double> reference = ReferenceCoefficients(fit, bits);
        for (long double r : reference)
            if (!std::isfinite(r))
                return -1;  // a reference that does not exist measures nothing
        const long double error = WorstError(got, reference, scale);
        if (WorstError(before, reference, scale) <= std::max(1e-18L, 0.01L * error)) {
            mpfr_free_cache();
            return error == 0 ? 17.0 : double(std::clamp(-std::log10(error), 0.0L, 17.0L));
        }
        before = reference;
    }
    mpfr_free_cache();
    return -1;  // no precision was enough
}

std::vector<double> Copy(const RealArray& values, int n)
{
    return std::vector<double>(values.begin(), values.begin() + n);
}

// Fits the points with the solver as the fit command runs it; false after a singular
// system or a floating-point error (not part of the corpus).
bool RunSolver(Fit& fit)
{
    ScriptedUi ui;
    const int n = int(fit.x.size());
    std::copy(fit.x.begin(), fit.x.end(), Program.DataX.begin());
    std::copy(fit.y.begin(), fit.y.end(), Program.DataY.begin());
    Program.PointCount = n;
    Program.TermCount = fit.terms;
    ClearFloatingPointFlags();
    try {
        FitLeastSquares();
    } catch (const FloatingPointError&) {
        return false;
    }
    const AccuracyVerdict verdict = EstimateAccuracy();
    if (!verdict.estimated)
        return false;
    fit.coeffs = Copy(Program.Coeffs, fit.terms);
    fit.estimate = verdict.digits;
    return true;
}

// A data file, with y as the model fits it.
Fit FromFile(const std::string& path, const std::string& name, int degree, bool exponential)
{
    Program.DataFileName = path;
    ClearFloatingPointFlags();
    if (LoadDataFile() != LoadOutcome::Loaded)
        qFatal("cannot load %s", path.c_str());
    Fit fit;
    fit.name = name + (exponential ? " exp" : " degree " + std::to_string(degree));
    fit.x = Copy(Program.DataX, Program.PointCount);
    fit.y = ModelY(exponential);
    fit.terms = exponential ? 2 : degree + 1;
    return fit;
}

// Noisy polynomials of degree 1 .. 200 and noisy exponentials, on 10 .. 1001 points.
Fit Generated(Random& random, int number)
{
    static const double Ranges[][2] = {{0, 1}, {-1, 1}, {0, 1000}, {1000, 1001}, {-9, -3}};
    const double* range = Ranges[random.Whole(0, 4)];
    const double low = range[0], high = range[1];
    const int n = int(std::lround(10 * std::pow(100.1, random.Uniform())));
    const int spread = random.Whole(0, 2);  // even, uniform at random, crowded at one end
    Fit fit;
    for (int i = 0; i < n; ++i) {
        double at = n == 1 ? 0 : double(i) / (n - 1);
        if (spread == 1)
            at = random.Uniform();
        else if (spread == 2)
            at = std::pow(random.Uniform(), 3);
        fit.x.push_back(low + (high - low) * at);
    }
    std::sort(fit.x.begin(), fit.x.end());
    const double noise = std::pow(10.0, -random.Between(1, 10));
    const bool exponential = random.Uniform() < 0.1;
    if (exponential) {
        const double a = std::pow(10.0, random.Between(-3, 3));
        const double b = random.Between(-5, 5) / (high - low);
        for (double x : fit.x) {
            const double y = a * std::exp(b * (x - low)) * (1 + noise * random.Between(-1, 1));
            fit.y.push_back(double(std::log(static_cast<long double>(y))));
        }
        fit.terms = 2;
    } else {
        const double pick = random.Uniform();
        int degree = pick < 0.6 ? random.Whole(1, 15) : pick < 0.92 ? random.Whole(16, 50) : random.Whole(51, 200);
        degree = std::min(degree, n - 1);
        std::vector<double> a(degree + 1);
        for (int j = 0; j <= degree; ++j)
            a[j] = random.Between(-1, 1) / (1 + j / 4.0);
        const double size = std::pow(10.0, random.Between(-3, 3));
        for (double x : fit.x) {
            const double t = 2 * (x - low) / (high - low) - 1;
            double p = 0;
            for (int j = degree; j >= 0; --j)
                p = p * t + a[j];
            fit.y.push_back(size * (p + noise * random.Between(-1, 1)));
        }
        fit.terms = degree + 1;
    }
    fit.name = "generated " + std::to_string(number) + (exponential ? " exp" : " degree " + std::to_string(fit.terms - 1))
               + " N " + std::to_string(n) + " on " + std::to_string(low) + " .. " + std::to_string(high);
    return fit;
}

const char* const ExampleFiles[] = {"calibration.dat", "quadratic.dat", "decay.dat", "comma.txt", "points1001.dat"};
const char* const NistSets[] = {"norris", "pontius", "filip", "wampler1", "wampler2", "wampler3", "wampler4", "wampler5"};

} // namespace

class TestAccuracyVerdict : public QObject {
    Q_OBJECT

private slots:
    void init() { ResetProgramState(); }
    void calibration();
    void messageWhereTheFitEnds_data();
    void messageWhereTheFitEnds();
    void noVerdictAfterSingularSystem();
    void verdictAllocatesNothing();
};

void TestAccuracyVerdict::calibration()
{
    std::vector<Fit> corpus;
    for (const char* set : NistSets) {
        const NistCertified nist = ReadNistCertified(set);
        for (int degree : {nist.degree - 1, nist.degree, nist.degree + 1})
            corpus.push_back(FromFile(nist.dataFile, set, degree, false));
    }
    for (const char* file : ExampleFiles) {
        const std::string path = std::string(APPROXIA_EXAMPLES "/") + file;
        for (int degree = 1; degree <= 4; ++degree)
            corpus.push_back(FromFile(path, file, degree, false));
        if (FirstPointWithoutPositiveY() < 0)
            corpus.push_back(FromFile(path, file, 1, true));
    }
    Random random(20261222);
    // Enough fits that some fifty are warned near the fall-off.
    for (int number = 0; corpus.size() < 2500; ++number)
        corpus.push_back(Generated(random, number));

    std::vector<Fit> fits;
    int left = 0;
    for (Fit& fit : corpus) {
        if (RunSolver(fit))
            fits.push_back(std::move(fit));
        else
            ++left;
    }

    // The references, on several threads (MPFR keeps its caches per thread).
    std::atomic<std::size_t> nextFit{0};
    std::vector<std::thread> threads;
    const unsigned threadCount = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    for (unsigned t = 0; t < threadCount; ++t)
        threads.emplace_back([&] {
            for (std::size_t i; (i = nextFit.fetch_add(1)) < fits.size();)
                fits[i].truth = TrueDigits(fits[i]);
        });
    for (std::thread& thread : threads)
        thread.join();

    int unwarnedHopeless = 0, warned = 0, warnedGood = 0, nearFallOff = 0, nearFallOffGood = 0, close = 0;
    std::vector<double> differences;
    for (const Fit& fit : fits) {
        QVERIFY2(fit.truth >= 0, fit.name.c_str());
        const bool warning = fit.estimate < ReliableDigits;
        const double difference = fit.estimate - fit.truth;
        differences.push_back(difference);
        if (std::fabs(difference) <= 2)
            ++close;
        if (fit.truth < 1 && !warning) {
            ++unwarnedHopeless;
            qWarning("no warning: %s, estimate %.2f, truth %.2f", fit.name.c_str(), fit.estimate, fit.truth);
        }
        if (warning) {
            ++warned;
            warnedGood += fit.truth >= 3;
        }
        // Near the fall-off: the truth within 2 digits of the limit.
        if (warning && fit.truth >= 1 && fit.truth < 5) {
            ++nearFallOff;
            nearFallOffGood += fit.truth >= 3;
        }
    }
    std::sort(differences.begin(), differences.end());
    double mean = 0, square = 0;
    for (double d : differences)
        mean += d / differences.size();
    for (double d : differences)
        square += (d - mean) * (d - mean) / differences.size();
    const int count = int(fits.size());
    qInfo("%d fits (%d singular or overflowing left out); %d warned, %d of them with 3 or more right digits (%.1f %%); "
          "near the fall-off %d warned, %d of them good (%.1f %%); within 2 digits %.1f %%; estimate - truth: median "
          "%.2f, mean %.2f, sd %.2f; unwarned with less than 1 digit: %d",
          count, left, warned, warnedGood, 100.0 * warnedGood / std::max(warned, 1), nearFallOff, nearFallOffGood,
          100.0 * nearFallOffGood / std::max(nearFallOff, 1), 100.0 * close / count, differences[differences.size() / 2],
          mean, std::sqrt(square), unwarnedHopeless);

    // Every fit without one right digit is warned about; few warnings are needless, near
    // the fall-off too; the estimate is within 2 digits of the truth almost always.
    QVERIFY(count >= 1000);
    QCOMPARE(unwarnedHopeless, 0);
    QVERIFY(warnedGood <= 0.05 * warned);
    QVERIFY(nearFallOffGood <= 0.08 * nearFallOff);
    QVERIFY(close >= 0.90 * count);
}

// The message comes where the fit command ends, on Filip only.
void TestAccuracyVerdict::messageWhereTheFitEnds_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("degree");  // 0: the exponential model
    QTest::addColumn<bool>("warning");
    for (const char* set : NistSets) {
        const NistCertified nist = ReadNistCertified(set);
        QTest::newRow(set) << QString::fromStdString(nist.dataFile) << nist.degree << (std::string(set) == "filip");
    }
    for (const char* file : ExampleFiles) {
        const QString path = QString(APPROXIA_EXAMPLES "/") + file;
        for (int degree = 1; degree <= 3; ++degree)
            QTest::addRow("%s degree %d", file, degree) << path << degree << false;
    }
    QTest::newRow("decay.dat exp") << QString(APPROXIA_EXAMPLES "/decay.dat") << 0 << false;
}

void TestAccuracyVerdict::messageWhereTheFitEnds()
{
    QFETCH(QString, path);
    QFETCH(int, degree);
    QFETCH(bool, warning);
    ScriptedUi ui;
    Program.DataFileName = path.toStdString();
    ClearFloatingPointFlags();
    QVERIFY(LoadDataFile() == LoadOutcome::Loaded);
    const std::vector<std::string> report = degree == 0 ? FitExponential() : FitPolynomial(degree);
    QVERIFY(ui.messages.empty());  // the report comes first
    const AccuracyVerdict verdict = WarnIfUnreliable();
    QVERIFY(verdict.estimated);
    qInfo("%.2f digits", verdict.digits);
    QCOMPARE(int(ui.messages.size()), warning ? 1 : 0);
    if (warning) {
        QCOMPARE(ui.messages[0].caption, std::string("Error"));
        QCOMPARE(QString::fromStdString(ui.messages[0].text),
                 QString::fromUtf8("Коэффициенты ненадёжны: система нормальных уравнений плохо обусловлена (верных "
                                   "значащих цифр: около %1).")
                     .arg(int(std::floor(verdict.digits))));
    }
    CheckFloatingPoint();  // the verdict leaves no error behind
}

void TestAccuracyVerdict::noVerdictAfterSingularSystem()
{
    ScriptedUi ui;
    Program.PointCount = 3;
    for (int i = 0; i < 3; ++i) {
        Program.DataX[i] = 4;
        Program.DataY[i] = i + 1;
    }
    FitPolynomial(1);
    QCOMPARE(int(ui.messages.size()), 1);  // the solver's own
    QVERIFY(!WarnIfUnreliable().estimated);
    QCOMPARE(int(ui.messages.size()), 1);
}

// The fit and its verdict stay free of allocations, X far from 0 (the Chebyshev bound) too.
void TestAccuracyVerdict::verdictAllocatesNothing()
{
    ScriptedUi ui;
    Program.PointCount = 1001;
    for (int terms : {4, 11, 300}) {
        for (int i = 0; i < 1001; ++i) {
            Program.DataX[i] = (terms == 4 ? 1000 : 0) + i / 1000.0;
            Program.DataY[i] = std::cos(5.0 * i / 1000) + 0.01 * std::sin(37.0 * i);
        }
        Program.TermCount = terms;
        ClearFloatingPointFlags();
        FitLeastSquares();  // starts the workers
        CountAllocations = true;
        FitLeastSquares();
        const AccuracyVerdict verdict = EstimateAccuracy();
        CountAllocations = false;
        QVERIFY(verdict.estimated);
        QCOMPARE(Allocations.load(), 0L);
    }
}

QTEST_APPLESS_MAIN(TestAccuracyVerdict)
#include "tst_accuracyverdict.moc"
