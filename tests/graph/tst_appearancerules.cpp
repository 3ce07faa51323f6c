#include "graph/AppearanceRules.h"

#include <QtTest>

class TestAppearanceRules : public QObject {
    Q_OBJECT

private slots:
    void markerSize_data();
    void markerSize();
    void curveWidth_data();
    void curveWidth();
    void axisNames_data();
    void axisNames();
    void standardColors();
};

void TestAppearanceRules::markerSize_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::newRow("above the maximum") << "60" << "50" << 50;
    QTest::newRow("below the minimum") << "1" << "2" << 2;
    QTest::newRow("not a number: 4, not the start value") << "abc" << "4" << 4;
    QTest::newRow("in range") << "12" << "12" << 12;
    QTest::newRow("the limits themselves") << "50" << "50" << 50;
    QTest::newRow("leading blanks and zeros") << "  07" << "7" << 7;
    QTest::newRow("signs") << "+9" << "9" << 9;
    QTest::newRow("negative") << "-5" << "2" << 2;
    QTest::newRow("empty") << "" << "4" << 4;
    QTest::newRow("a sign alone") << "-" << "4" << 4;
    QTest::newRow("trailing text") << "12px" << "4" << 4;
    QTest::newRow("trailing blank") << "12 " << "4" << 4;
    QTest::newRow("a fraction") << "6.5" << "4" << 4;
    QTest::newRow("beyond any integer") << "99999999999" << "4" << 4;
}

void TestAppearanceRules::markerSize()
{
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(int, position);
    const SpinnerValue value = ClampMarkerSize(typed.toStdString());
    QCOMPARE(QString::fromStdString(value.Text), text);
    QCOMPARE(value.Position, position);
}

void TestAppearanceRules::curveWidth_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << "0" << "1";
    QTest::newRow("not a number") << "abc" << "2";
    QTest::newRow("above") << "11" << "10";
    QTest::newRow("in range") << "5" << "5";
}

void TestAppearanceRules::curveWidth()
{
    QFETCH(QString, typed);
    QFETCH(QString, text);
    const SpinnerValue value = ClampCurveWidth(typed.toStdString());
    QCOMPARE(QString::fromStdString(value.Text), text);
    QCOMPARE(QString::number(value.Position), value.Text.c_str());
}

void TestAppearanceRules::axisNames_data()
{
    QTest::addColumn<bool>("yAxis");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("Y cut") << true << "Time" << "Tim";
    QTest::newRow("X cut") << false << "mm/s" << "mm";
    QTest::newRow("Y short") << true << "t" << "t";
    QTest::newRow("empty") << false << "" << "";
    // Characters, not bytes: each Cyrillic letter takes two bytes in UTF-8.
    QTest::newRow("Y Cyrillic") << true << "Время" << "Вре";
    QTest::newRow("X Cyrillic") << false << "мм/с" << "мм";
    QTest::newRow("X three-byte characters") << false << "€€€" << "€€";
}

void TestAppearanceRules::axisNames()
{
    QFETCH(bool, yAxis);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    const std::string name = typed.toStdString();
    QCOMPARE(QString::fromStdString(yAxis ? CutYAxisName(name) : CutXAxisName(name)), kept);
}

void TestAppearanceRules::standardColors()
{
    QCOMPARE(StandardColors.size(), std::size_t(16));
    QCOMPARE(StandardColors[0].Name, "clBlack");
    QCOMPARE(StandardColors[9].Name, "clRed");
    QCOMPARE(StandardColors[9].Value, GraphColor(255));
    QCOMPARE(StandardColors[4].Value, GraphColor(8388608));    // clNavy: blue in the third byte
    QCOMPARE(StandardColors[15].Value, GraphColor(16777215));
    QCOMPARE(StandardColorIndex(255), 9);
    QCOMPARE(StandardColorIndex(0x00FFFF), 11);                 // clYellow
    QCOMPARE(StandardColorIndex(0x123456), -1);
    for (std::size_t i = 0; i < StandardColors.size(); ++i)
        QCOMPARE(StandardColorIndex(StandardColors[i].Value), int(i));
}

QTEST_APPLESS_MAIN(TestAppearanceRules)
#include "tst_appearancerules.moc"
