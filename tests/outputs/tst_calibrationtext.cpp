// The calibration as text: the line of X from a measured Y in each of its forms (one
// root, several, none, extrapolated, more readings, unbounded pieces, no intervals, no
// statistics), and the detection limits.
#include "common/StatisticsPoints.h"
#include "outputs/CalibrationText.h"

#include <QtTest>

#include <cmath>

namespace {

// Builds a prediction by hand, so each row can pair any mix of roots, intervals and note with its
// text without a fit that produces it. The defaults, one reading at 95 %, are the plain case.
InversePrediction Inverse(long double y, std::vector<double> x, std::vector<XInterval> intervals, std::vector<XInterval> wald,
                          std::string note = {}, int replicates = 1, double level = 0.95)
{
    InversePrediction inverse;
    inverse.y = y;
    inverse.replicates = replicates;
    inverse.level = level;
    inverse.x = std::move(x);
    // Set even when the interval lists are empty: "defined, but no pieces" and "not defined" print
    // differently. Rows that need the second clear the flag afterwards.
    inverse.intervalsDefined = true;
    inverse.intervals = std::move(intervals);
    inverse.wald = std::move(wald);
    inverse.note = std::move(note);
    return inverse;
}

} // namespace

// QTest columns and QFETCH need the type registered with Qt's metatype system. The macro
// specializes a Qt template, so it has to stand outside the unnamed namespace and before the first
// use.
Q_DECLARE_METATYPE(InversePrediction)

class TestCalibrationText : public QObject {
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void fromAFit();
    void detectionLimits();
};

void TestCalibrationText::lines_data()
{
    QTest::addColumn<InversePrediction>("inverse");
    QTest::addColumn<QString>("line");
    const double inf = HUGE_VAL;
    // Numbers get four significant digits with trailing zeros dropped: 3.14159 becomes 3.142,
    // while 3.07 stays as it is.
    QTest::newRow("one root") << Inverse(12.5L, {3.14159}, {{3.0712, 3.21349}}, {{3.07, 3.2131}})
                              << "Y = 12.5   X = 3.142   (95 %: 3.071 … 3.213; по Вальду: 3.07 … 3.213)";
    // The first piece, 2.41431 to 4.27997, holds both 2.86005 and 3.69925, so three roots give two
    // pieces. Wald intervals come one per root and may overlap, as 2.83414 < 3.59756 shows.
    QTest::newRow("three roots, two sharing a piece")
        << Inverse(11.9L, {2.86005, 3.69925, 8.41341}, {{2.41431, 4.27997}, {8.27509, 8.5382}},
                   {{2.12254, 3.59756}, {2.83414, 4.56436}, {8.2825, 8.54432}})
        << "Y = 11.9   X = 2.86; 3.699; 8.413   (95 %: 2.414 … 4.28; 8.275 … 8.538; по Вальду: 2.123 … 3.598; 2.834 … "
           "4.564; 8.283 … 8.544)";
    // With no roots and no pieces the line drops both "X =" and the brackets, leaving Y and the
    // note.
    QTest::newRow("none, a piece left out")
        << Inverse(1000, {}, {}, {}, std::string(NoSolutionText) + "; " + PiecesLeftOutText)
        << "Y = 1000   нет решения в диапазоне X; части интервала вдали от диапазона X не показаны";
    QTest::newRow("extrapolated, three readings, 99 %")
        << Inverse(2, {-0.0461451}, {{-0.210635, 0.118014}}, {{-0.210469, 0.118179}},
                   std::string(NoSolutionText) + "; " + ExtrapolatedText, 3, 0.99)
        << "Y = 2 (k = 3)   X = -0.04615   (99 %: -0.2106 … 0.118; по Вальду: -0.2105 … 0.1182)   нет решения в "
           "диапазоне X; экстраполяция: корень вне диапазона X";
    QTest::newRow("slope not significant: two rays, no root")
        << Inverse(100, {}, {{-inf, -477.733}, {345.41, inf}}, {}, std::string(NoSolutionText) + "; " + SlopeNotSignificantText)
        << "Y = 100   (95 %: -INF … -477.7; 345.4 … INF)   нет решения в диапазоне X; наклон незначим";
    // A root whose intervals are undefined keeps the brackets, which then say so; without roots,
    // as in the last row, only the note follows Y.
    InversePrediction noDegreesOfFreedom = Inverse(0, {0.5, 1}, {}, {}, "нет степеней свободы");
    noDegreesOfFreedom.intervalsDefined = false;
    QTest::newRow("roots without intervals") << noDegreesOfFreedom << "Y = 0   X = 0.5; 1   (95 %: не определено)   нет степеней свободы";
    InversePrediction gap = Inverse(5, {}, {}, {}, "Статистика не определена.");
    gap.intervalsDefined = false;
    QTest::newRow("no statistics") << gap << "Y = 5   Статистика не определена.";
}

void TestCalibrationText::lines()
{
    QFETCH(InversePrediction, inverse);
    QFETCH(QString, line);
    QCOMPARE(QString::fromStdString(InverseLine(inverse)), line);
}

// The line of a real fit: examples/calibration.dat at 12.5 mV.
void TestCalibrationText::fromAFit()
{
    // Two terms make a straight line.
    const FitStatistics statistics = StatisticsOf(Load(APPROXIA_EXAMPLES "/calibration.dat"), 2);
    QCOMPARE(QString::fromStdString(InverseLine(PredictX(statistics, 12.5L))),
             QString("Y = 12.5   X = 26.29   (95 %: 26.07 … 26.51; по Вальду: 26.07 … 26.51)"));
}

void TestCalibrationText::detectionLimits()
{
    // With s = 0.0370866 and b = 0.398687, 3.3·s/|b| gives 0.307 and 10·s/|b| gives 0.9302.
    const DetectionLimits line = DetectionLimitsOf(StatisticsOf(Load(APPROXIA_EXAMPLES "/calibration.dat"), 2));
    QCOMPARE(QString::fromStdString(DetectionLimitsText(line)),
             QString("Предел обнаружения (3,3·s/|b|) = 0.307, предел количественного определения (10·s/|b|) = 0.9302"));
    const DetectionLimits curve = DetectionLimitsOf(StatisticsOf(Load(APPROXIA_EXAMPLES "/quadratic.dat"), 3));
    QCOMPARE(QString::fromStdString(DetectionLimitsText(curve)), QString(DetectionLimitsOnlyForLineText));
    // The flag makes this a line whose limits have no values, which must read differently from the
    // curve above.
    DetectionLimits undefined;
    undefined.straightLine = true;
    QCOMPARE(QString::fromStdString(DetectionLimitsText(undefined)),
             QString("Пределы обнаружения и количественного определения не определены"));
}

QTEST_APPLESS_MAIN(TestCalibrationText)
#include "tst_calibrationtext.moc"
