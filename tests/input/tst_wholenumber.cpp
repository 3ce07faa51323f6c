#include "input/WholeNumber.h"

#include <QtTest>

class TestWholeNumber : public QObject {
    Q_OBJECT

private slots:
    void read_data();
    void read();
};

void TestWholeNumber::read_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::newRow("digits") << "12" << true << 12;
    QTest::newRow("leading spaces and sign") << "  -7" << true << -7;
    QTest::newRow("plus") << "+5" << true << 5;
    QTest::newRow("dollar hex") << "$1F" << true << 31;
    QTest::newRow("x hex") << "x10" << true << 16;
    QTest::newRow("0x hex") << "0X1a" << true << 26;
    QTest::newRow("negative hex") << "-$10" << true << -16;
    QTest::newRow("largest") << "2147483647" << true << 2147483647;
    QTest::newRow("smallest") << "-2147483648" << true << int(-2147483647 - 1);
    QTest::newRow("too large") << "2147483648" << false << 0;
    QTest::newRow("far too large") << "99999999999999999999" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("sign only") << "-" << false << 0;
    QTest::newRow("hex prefix only") << "$" << false << 0;
    QTest::newRow("trailing space") << "6 " << false << 0;
    QTest::newRow("fraction") << "2.5" << false << 0;
    QTest::newRow("tab before") << "\t6" << false << 0;
    QTest::newRow("letters") << "abc" << false << 0;
}

void TestWholeNumber::read()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    const auto result = WholeNumberFromText(text.toStdString());
    QCOMPARE(result.has_value(), valid);
    if (valid)
        QCOMPARE(*result, value);
}

QTEST_APPLESS_MAIN(TestWholeNumber)
#include "tst_wholenumber.moc"
