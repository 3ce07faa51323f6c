// Automatic ranges: the rule's worked cases, and data for which the rule alone would
// loop or overflow (equal values, huge and tiny magnitudes).
#include "graph/AutoScale.h"
#include "input/NumberText.h"

#include <QtTest>

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

GraphRanges Ranges(const QList<double>& x, const QList<double>& y)
{
    const std::vector<double> xs(x.begin(), x.end()), ys(y.begin(), y.end());
    return AutoScale(xs, ys);
}

// 15 digits, or every digit of a whole number beyond them.
QString Text(long double x)
{
    if (std::fabs(x) >= 1e15L && std::fabs(x) < 0x1p64L && x == std::trunc(x)) {
        char text[32];
        std::snprintf(text, sizeof text, "%.0Lf", x);
        return QString::fromLatin1(text);
    }
    return QString::fromStdString(RealToText(15, 1, x));
}

// Empty when min < max, both finite, and every value lies within.
QString RangeProblem(long double min, long double max, const QList<double>& values)
{
    if (!std::isfinite(min) || !std::isfinite(max))
        return "not finite";
    if (!(min < max))
        return "min not below max: " + Text(min) + " " + Text(max);
    for (double v : values)
        if (v < min || v > max)
            return QString("%1 outside %2 .. %3").arg(v, 0, 'g', 17).arg(Text(min), Text(max));
    return {};
}

} // namespace

class TestAutoScale : public QObject {
    Q_OBJECT

private slots:
    void workedCases_data();
    void workedCases();
    void axesAreIndependent();
    void rangesForAnyData_data();
    void rangesForAnyData();
};

void TestAutoScale::workedCases_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QString>("xMin");
    QTest::addColumn<QString>("xMax");
    QTest::addColumn<QString>("yMin");
    QTest::addColumn<QString>("yMax");
    QTest::newRow("0 .. 10") << QList<double>{0, 4, 10} << "0" << "12" << "-1" << "11";
    QTest::newRow("0.27 .. 1.35") << QList<double>{0.27, 1.35} << "0.2" << "1.4" << "0.2" << "1.4";
    QTest::newRow("0.23 .. 1.35") << QList<double>{0.23, 1.35} << "0.2" << "1.4" << "0.1" << "1.7";
    QTest::newRow("0.3 .. 1.5, extended") << QList<double>{0.3, 1.5} << "0.2" << "1.8" << "0.2" << "1.8";
    QTest::newRow("1 .. 5") << QList<double>{1, 2, 3, 4, 5} << "1" << "5.4" << "0.9" << "5.3";
    QTest::newRow("0.001 .. 0.005") << QList<double>{0.001, 0.005} << "0.001" << "0.0054" << "0.0009" << "0.0053";
    QTest::newRow("1000 .. 5000") << QList<double>{1000, 5000} << "1000" << "5004" << "999" << "5003";
    QTest::newRow("-3.7 .. 12.2") << QList<double>{12.2, -3.7} << "-4" << "16" << "-5" << "15";
    QTest::newRow("all 5") << QList<double>{5, 5, 5} << "4" << "6.4" << "3.9" << "6.3";
    QTest::newRow("all 0") << QList<double>{0, 0} << "-1" << "1.4" << "-1.1" << "1.3";
    QTest::newRow("all -2.5") << QList<double>{-2.5, -2.5} << "-3.5" << "-1.1" << "-3.6" << "-1.2";
    // Scaled ends up to 2^63 follow the rule with exact whole numbers, also where the
    // widened end or the span passes 2^63.
    const double p61 = 0x1p61, p62 = 0x1p62, belowP63 = 0x1p63 - 1024;
    QTest::newRow("-2^62 .. 2^62") << QList<double>{-p62, p62} << "-4611686018427387904" << "4611686018427387908"
                                   << "-4611686018427387905" << "4611686018427387907";
    QTest::newRow("2^61 .. 2^62") << QList<double>{p61, p62} << "2305843009213693952" << "4611686018427387908"
                                  << "2305843009213693951" << "4611686018427387907";
    QTest::newRow("0 .. largest below 2^63") << QList<double>{0, belowP63} << "0" << "9223372036854774788" << "-1"
                                             << "9223372036854774787";
    QTest::newRow("-largest below 2^63 .. 0") << QList<double>{-belowP63, 0} << "-9223372036854774784" << "4"
                                              << "-9223372036854774785" << "3";
}

void TestAutoScale::workedCases()
{
    QFETCH(QList<double>, values);
    QFETCH(QString, xMin);
    QFETCH(QString, xMax);
    QFETCH(QString, yMin);
    QFETCH(QString, yMax);
    const GraphRanges r = Ranges(values, values);
    QCOMPARE(Text(r.xMin), xMin);
    QCOMPARE(Text(r.xMax), xMax);
    QCOMPARE(Text(r.yMin), yMin);
    QCOMPARE(Text(r.yMax), yMax);
}

void TestAutoScale::axesAreIndependent()
{
    const GraphRanges r = Ranges({0.3, 1.5, 1}, {1000, 5000, 3000});
    QCOMPARE(Text(r.xMin), QString("0.2"));
    QCOMPARE(Text(r.xMax), QString("1.8"));
    QCOMPARE(Text(r.yMin), QString("999"));
    QCOMPARE(Text(r.yMax), QString("5003"));
}

void TestAutoScale::rangesForAnyData_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::newRow("1e19 .. 5e19") << QList<double>{1e19, 5e19};
    QTest::newRow("near 2^63, one ulp apart") << QList<double>{9.2e18, std::nextafter(9.2e18, 1e20)};
    QTest::newRow("1e300 .. 1e300 + ulp") << QList<double>{1e300, std::nextafter(1e300, 2e300)};
    QTest::newRow("all 1e300") << QList<double>{1e300, 1e300};
    QTest::newRow("all -1e18") << QList<double>{-1e18, -1e18};
    QTest::newRow("all 2^40") << QList<double>{1099511627776.0, 1099511627776.0};
    QTest::newRow("all largest") << QList<double>{DBL_MAX, DBL_MAX};
    QTest::newRow("largest span") << QList<double>{-DBL_MAX, DBL_MAX, 0};
    QTest::newRow("tiny 1e-300 .. 5e-300") << QList<double>{1e-300, 5e-300};
    QTest::newRow("tiny 1.3e-300 .. 4.7e-300") << QList<double>{1.3e-300, 4.7e-300, 3e-300};
    QTest::newRow("denormals") << QList<double>{5e-324, 1e-323};
    QTest::newRow("all smallest") << QList<double>{5e-324, 5e-324};
    QTest::newRow("tiny span on 1") << QList<double>{1, std::nextafter(1.0, 2.0)};
    QTest::newRow("tiny span on -1e15") << QList<double>{-1e15, std::nextafter(-1e15, 0.0)};
}

void TestAutoScale::rangesForAnyData()
{
    QFETCH(QList<double>, values);
    const GraphRanges r = Ranges(values, values);
    QCOMPARE(RangeProblem(r.xMin, r.xMax, values), QString());
    QCOMPARE(RangeProblem(r.yMin, r.yMax, values), QString());
}

QTEST_APPLESS_MAIN(TestAutoScale)
#include "tst_autoscale.moc"
