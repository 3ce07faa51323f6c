#include "input/WholeNumber.h"

#include <QtTest>

Q_DECLARE_METATYPE(std::string)

class TestWholeNumber : public QObject {
    Q_OBJECT

private slots:
    void syntax_data();
    void syntax();
};

void TestWholeNumber::syntax_data()
{
    QTest::addColumn<std::string>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    auto yes = [](const char* name, const char* text, int value) { QTest::newRow(name) << std::string(text) << true << value; };
    auto no = [](const char* name, const char* text) { QTest::newRow(name) << std::string(text) << false << 0; };
    yes("decimal", "42", 42);
    yes("leading spaces and sign", "  -7", -7);
    yes("plus", "+5", 5);
    yes("leading zeros", "007", 7);
    yes("dollar hex", "$1F", 31);
    yes("x hex", "xff", 255);
    yes("0x hex", "0X10", 16);
    yes("signed hex", "-$10", -16);
    yes("largest", "2147483647", 2147483647);
    yes("smallest", "-2147483648", -2147483647 - 1);
    yes("largest in hex", "$7FFFFFFF", 2147483647);
    no("empty", "");
    no("spaces only", "   ");
    no("sign only", "-");
    no("prefix only", "$");
    no("0x only", "0x");
    no("trailing space", "5 ");
    no("fraction", "2.5");
    no("exponent", "1e3");
    no("tab before", "\t5");
    no("space after sign", "- 5");
    no("hex digit in decimal", "12a");
    no("one beyond", "2147483648");
    no("one below", "-2147483649");
    no("hex beyond", "$80000000");
    no("far beyond", "99999999999999999999");
}

void TestWholeNumber::syntax()
{
    QFETCH(std::string, text);
    QFETCH(bool, ok);
    QFETCH(int, value);
    int read = 12345;
    QCOMPARE(TextToInteger(text, read), ok);
    QCOMPARE(read, ok ? value : 12345);
}

QTEST_APPLESS_MAIN(TestWholeNumber)
#include "tst_wholenumber.moc"
