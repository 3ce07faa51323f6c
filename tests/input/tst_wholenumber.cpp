#include "input/WholeNumber.h"

#include <QtTest>

#include <climits>

// The one whole-number reader in each syntax its callers use: the number boxes (value
// table count, graph texts, spinners' shown value, graph file numbers), the polynomial
// degree, the marker size and curve width boxes when left, and the settings file.
class TestWholeNumber : public QObject {
    Q_OBJECT

private slots:
    void read_data();
    void read();
};

namespace {

WholeNumberSyntax SyntaxNamed(const QString& name)
{
    if (name == "degree")
        return DegreeSyntax;
    if (name == "spinner")
        return SpinnerTextSyntax;
    if (name == "settings")
        return SettingsIntegerSyntax;
    return BoxNumberSyntax;
}

} // namespace

void TestWholeNumber::read_data()
{
    QTest::addColumn<QString>("syntax");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    const auto valid = [](const char* syntax, const char* text, int value) {
        QTest::addRow("%s '%s'", syntax, text) << QString(syntax) << QByteArray(text) << true << value;
    };
    const auto invalid = [](const char* syntax, const char* text) {
        QTest::addRow("%s '%s' fails", syntax, text) << QString(syntax) << QByteArray(text) << false << 0;
    };

    // The number boxes.
    valid("box", "12", 12);
    valid("box", "  -7", -7);
    valid("box", "+5", 5);
    valid("box", "$1F", 31);
    valid("box", "x10", 16);
    valid("box", "0X1a", 26);
    valid("box", "-$10", -16);
    valid("box", "2147483647", INT_MAX);
    valid("box", "-2147483648", INT_MIN);
    valid("box", "$7FFFFFFF", INT_MAX);
    valid("box", "-$80000000", INT_MIN);
    invalid("box", "2147483648");
    invalid("box", "$80000000");
    invalid("box", "0xFFFFFFFF");
    invalid("box", "99999999999999999999");
    invalid("box", "");
    invalid("box", "-");
    invalid("box", "$");
    invalid("box", "0x");
    invalid("box", "$-10");
    invalid("box", "6 ");
    invalid("box", "2.5");
    invalid("box", "\t6");
    invalid("box", "abc");

    // The polynomial degree: no blanks, no hexadecimal.
    valid("degree", "0", 0);
    valid("degree", "3", 3);
    valid("degree", "+4", 4);
    valid("degree", "-3", -3);
    valid("degree", "9", 9);
    valid("degree", "12", 12);
    valid("degree", "1000", 1000);
    valid("degree", "007", 7);
    valid("degree", "2147483647", INT_MAX);
    valid("degree", "-2147483648", INT_MIN);
    invalid("degree", "2147483648");
    invalid("degree", "");
    invalid("degree", "abc");
    invalid("degree", "2.5");
    invalid("degree", "-");
    invalid("degree", "3 ");
    invalid("degree", " 3");
    invalid("degree", "$10");
    invalid("degree", "0x10");

    // The marker size and curve width boxes when left: spaces and tabs first, decimal.
    valid("spinner", "60", 60);
    valid("spinner", "1", 1);
    valid("spinner", "0", 0);
    valid("spinner", "  07", 7);
    valid("spinner", "\t 6", 6);
    valid("spinner", "+9", 9);
    valid("spinner", "-5", -5);
    valid("spinner", " -5", -5);
    invalid("spinner", "abc");
    invalid("spinner", "");
    invalid("spinner", "  ");
    invalid("spinner", "-");
    invalid("spinner", "12px");
    invalid("spinner", "12 ");
    invalid("spinner", "6.5");
    invalid("spinner", "99999999999");
    invalid("spinner", "- 5");
    invalid("spinner", "$10");

    // The settings file: decimal, or up to eight hex digits after 0x as a bit pattern.
    valid("settings", "2", 2);
    valid("settings", "0x3", 3);
    valid("settings", "0X1", 1);
    valid("settings", "-1", -1);
    valid("settings", "0x0", 0);
    valid("settings", "8421504", 8421504);
    valid("settings", "0xC0C0C0", 0xC0C0C0);
    valid("settings", "0x1000000", 0x1000000);
    valid("settings", "0xFFFFFFFF", -1);
    valid("settings", "0x80000000", INT_MIN);
    valid("settings", "-0x1", -1);
    valid("settings", "+0x10", 16);
    valid("settings", "0x00000001", 1);
    valid("settings", "-2147483648", INT_MIN);
    invalid("settings", "0x000000001");
    invalid("settings", "0x100000000");
    invalid("settings", "99999999999");
    invalid("settings", "2147483648");
    invalid("settings", "");
    invalid("settings", "0x");
    invalid("settings", "abc");
    invalid("settings", "yes");
    invalid("settings", "no");
    invalid("settings", "red");
    invalid("settings", "2.5");
    invalid("settings", " 5");
    invalid("settings", "$10");
    invalid("settings", "x10");
    invalid("settings", "0x-5");
}

void TestWholeNumber::read()
{
    QFETCH(QString, syntax);
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    const auto result = WholeNumberFromText(std::string_view(text.constData(), std::size_t(text.size())), SyntaxNamed(syntax));
    QCOMPARE(result.has_value(), valid);
    if (valid)
        QCOMPARE(*result, value);
}

QTEST_APPLESS_MAIN(TestWholeNumber)
#include "tst_wholenumber.moc"
