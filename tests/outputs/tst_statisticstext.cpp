// The statistics as text: the panel's table line by line, the digits of an interval's
// bounds, and the intervals of a single value.
#include "input/DataFileReader.h"
#include "outputs/StatisticsText.h"

#include <QtTest>

#include <cmath>

namespace {

// Fits a file the way the tests need it; terms counts coefficients, so 2 is a straight line in X,
// or in ln Y for an exponential.
FitStatistics StatisticsOfFile(const std::string& path, int terms, bool exponential)
{
    const LoadedData loaded = LoadDataFile(path);
    std::vector<double> y = loaded.points.y;
    // The logarithm is taken in long double and rounded once to double. The expected coefficients
    // have 15 digits, so a less exact logarithm could change their last ones. Every Y in the file
    // must be above 0.
    if (exponential)
        for (double& v : y)
            v = double(std::log(static_cast<long double>(v)));
    const StableSolution stable = SolveStable(loaded.points.x.data(), y.data(), loaded.points.Count(), terms);
    // The flag has to match the transformation above: it makes the statistics treat the solution
    // as ln A and B and add the row for A itself.
    return ComputeFitStatistics(stable, loaded.points.x.data(), loaded.points.Count(), terms, exponential);
}

QStringList Lines(const std::vector<std::string>& lines)
{
    QStringList list;
    for (const std::string& line : lines)
        list << QString::fromStdString(line);
    return list;
}

} // namespace

class TestStatisticsText : public QObject {
    Q_OBJECT

private slots:
    void tableLines_data();
    void tableLines();
    void tableWithoutStatistics();
    void boundDigits_data();
    void boundDigits();
    void predictionIntervals();
};

void TestStatisticsText::tableLines_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("exponential");
    QTest::addColumn<QStringList>("lines");
    // Coefficients print with up to 15 significant digits, their errors and bounds with six. The F
    // value of a straight line is the square of slope over its standard error, here (0.398687 /
    // 0.000310134)², about 1.6526 million.
    QTest::newRow("polynomial") << APPROXIA_EXAMPLES "/calibration.dat" << false
                                << QStringList{"Статистика: полином 1 степени, доверительная вероятность 0.95",
                                               "Коэффициент\tЗначение\tСтандартная ошибка\tНижняя граница\tВерхняя граница",
                                               "A0\t2.01839743589744\t0.0201388\t1.97353\t2.06327",
                                               "A1\t0.398686713286713\t0.000310134\t0.397996\t0.399378",
                                               "s\t0.0370866",
                                               "R²\t0.999993948941949",
                                               "R² скорректированный\t0.999993343836144",
                                               "ν\t10",
                                               "F\t1652593.5",
                                               "p (F)\t2E-27",
                                               "Верных цифр коэффициентов\t15.9"};
    // The row for A is derived from ln A: the value is exp(2.27690) = 9.74646 and the error
    // 9.74646·0.00348996 = 0.0340147. Its bounds are the exponentials of the bounds of ln A, so
    // they are not quite symmetric: 0.0710 below and 0.0714 above.
    QTest::newRow("exponential") << APPROXIA_EXAMPLES "/decay.dat" << true
                                 << QStringList{"Статистика: ln Y = ln A + B*x, доверительная вероятность 0.95",
                                                "Коэффициент\tЗначение\tСтандартная ошибка\tНижняя граница\tВерхняя граница",
                                                "ln A\t2.27690380612456\t0.00348996\t2.2696\t2.28421",
                                                "B\t-0.346541580327748\t0.000597061\t-0.347791\t-0.345292",
                                                "A\t9.74645672486117\t0.0340147\t9.6755\t9.8179",
                                                "s\t0.00828389",
                                                "R²\t0.999943602947593",
                                                "R² скорректированный\t0.999940634681677",
                                                "ν\t19",
                                                "F\t336878.04",
                                                "p (F)\t7.83E-42",
                                                "Верных цифр коэффициентов\t15.9"};
}

void TestStatisticsText::tableLines()
{
    QFETCH(QString, file);
    QFETCH(bool, exponential);
    QFETCH(QStringList, lines);
    const FitStatistics statistics = StatisticsOfFile(file.toStdString(), 2, exponential);
    // The double nearest to 15.95 lies slightly below it, so three significant digits give 15.9
    // and not 16.
    QCOMPARE(Lines(StatisticsTableLines(MakeStatisticsTable(statistics, 15.95))), lines);
}

// A singular system: every value not defined, the verdict's digits with them, and the line
// that says why last.
void TestStatisticsText::tableWithoutStatistics()
{
    // X takes only two distinct values, which cannot determine the three coefficients of a
    // quadratic.
    const double x[] = {1, 1, 2, 2};
    const double y[] = {1, 2, 3, 4};
    const FitStatistics statistics = ComputeFitStatistics(SolveStable(x, y, 4, 3), x, 4, 3, false);
    const QStringList lines = Lines(StatisticsTableLines(MakeStatisticsTable(statistics, std::nullopt)));
    // Two headings, three coefficients, seven summary lines and the warning. The summary therefore
    // starts at lines[5], and ν, its fourth line, is at lines[8]. ν = 4 - 3 is a mere count, so it
    // stays defined when the rest is not.
    QCOMPARE(lines.size(), 2 + 3 + 7 + 1);
    QCOMPARE(lines[2], QString("A0\tне определено\tне определено\tне определено\tне определено"));
    QCOMPARE(lines[5], QString("s\tне определено"));
    QCOMPARE(lines[8], QString("ν\t1"));
    QCOMPARE(lines[11], QString("Верных цифр коэффициентов\tне определено"));
    QCOMPARE(lines.last(), QString::fromStdString(statistics.warning));
}

// The bounds show the interval's width to the digits asked for, whatever its place.
void TestStatisticsText::boundDigits_data()
{
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<QString>("lowerText");
    QTest::addColumn<QString>("upperText");
    // The width 4.69134 has its first digit in the units, so four digits of it reach the third
    // decimal.
    QTest::newRow("wide") << -1.23456 << 3.45678 << "-1.235" << "3.457";
    // The width is 0.002222, so four digits of it reach the sixth decimal; four significant digits
    // of the bounds themselves would print both as 1000.
    QTest::newRow("narrow") << 1000.123456 << 1000.125678 << "1000.123456" << "1000.125678";
    // Four digits of so small a width would go beyond what a double can hold next to 1, where the
    // spacing is about 2.2E-16. The text must stop before that rounding noise shows.
    QTest::newRow("tiny width") << 1.0 << 1.0 + 1e-13 << "1" << "1.0000000000001";
    // A zero width has no leading digit to count from, so the bound has to print without one.
    QTest::newRow("a point") << 63.0 << 63.0 << "63" << "63";
    // The width is NaN as well here, yet the defined bound must still print as a number.
    QTest::newRow("one not defined") << double(NAN) << 2.0 << "не определено" << "2";
}

void TestStatisticsText::boundDigits()
{
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(QString, lowerText);
    QFETCH(QString, upperText);
    // Both bounds are formatted against the same interval, since the number of decimals comes from
    // its width and not from the bound.
    const ConfidenceInterval interval{lower, upper};
    QCOMPARE(QString::fromStdString(StatisticsBoundText(lower, interval, 4)), lowerText);
    QCOMPARE(QString::fromStdString(StatisticsBoundText(upper, interval, 4)), upperText);
}

void TestStatisticsText::predictionIntervals()
{
    const FitStatistics statistics = StatisticsOfFile(APPROXIA_EXAMPLES "/calibration.dat", 2, false);
    // PredictAt is given no level here, so the 0.95 passed for the label has to repeat the level
    // of the statistics. The mean's interval is 0.0477 wide and gets five decimals; that of a new
    // reading, widened by the reading's own scatter, is 0.172 wide and gets four.
    QCOMPARE(QString::fromStdString(PredictionIntervalsText(PredictAt(statistics, 55), 0.95)),
             QString("P = 0.95: среднее [23.92231; 23.97002], новое измерение [23.8602; 24.0322]"));
    // X = 130 lies beyond the data: the intervals are still given, with a remark at the end.
    QCOMPARE(QString::fromStdString(PredictionIntervalsText(PredictAt(statistics, 130), 0.95)),
             QString("P = 0.95: среднее [53.7906; 53.9047], новое измерение [53.7473; 53.9481], X вне диапазона данных"));
    // Three coefficients through three points leave no degrees of freedom to estimate the scatter
    // from, so neither interval exists, even though X = 1 is within the data.
    const double x[] = {-1, 0, 2};
    const double y[] = {6, 1, 3};
    const FitStatistics interpolation = ComputeFitStatistics(SolveStable(x, y, 3, 3), x, 3, 3, false, 0.99);
    QCOMPARE(QString::fromStdString(PredictionIntervalsText(PredictAt(interpolation, 1), 0.99)),
             QString("P = 0.99: интервалы не определены"));
}

QTEST_APPLESS_MAIN(TestStatisticsText)
#include "tst_statisticstext.moc"
