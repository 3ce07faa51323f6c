#include "base/CommandErrors.h"
#include "input/NumberText.h"

#include <QtTest>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <random>

class TestNumberText : public QObject {
    Q_OBJECT

private slots:
    void realToText_data();
    void realToText();
    void eighteenDigitsTiesToEven();
    void eighteenDigitsAgreeWithTheCLibrary();
    void realFromItsBitsAsFromTheExtended();
    void textToReal_data();
    void textToReal();
    void textToRealIsCorrectlyRounded();
    void textToRealOverflowIsAnError();
    void textToRealUnderflowIsSilent();
    void mirroring_data();
    void mirroring();
};

void TestNumberText::realToText_data()
{
    QTest::addColumn<int>("p");
    QTest::addColumn<int>("d");
    QTest::addColumn<long double>("x");
    QTest::addColumn<QString>("text");
    auto row = [](const char* name, int p, int d, long double x, const char* text) {
        QTest::newRow(name) << p << d << x << QString::fromUtf8(text);
    };
    // The documented examples.
    row("123.456", 6, 1, 123.456, "123.456");
    row("123456", 6, 1, 123456, "123456");
    row("1234567", 6, 1, 1234567, "1.23457E6");
    row("1000000", 6, 1, 1000000, "1E6");
    row("999999.5 carries", 6, 1, 999999.5, "1E6");
    row("0.0001234", 6, 1, 0.0001234, "0.0001234");
    row("0.00001234", 6, 1, 0.00001234, "1.234E-5");
    row("2/3", 6, 1, 2.0L / 3.0L, "0.666667");
    row("12345 P4", 4, 1, 12345, "1.235E4");
    row("-2.5 P4", 4, 1, -2.5, "-2.5");
    row("1500000 D3", 3, 3, 1500000, "1.5E006");
    row("1234 D3", 3, 3, 1234, "1.23E003");
    row("-1E-10 P8", 8, 1, -1E-10, "-1E-10");
    row("zero", 8, 1, 0.0L, "0");
    row("negative zero", 8, 1, -0.0L, "0");
    // Corners.
    row("range box 12", 3, 3, 12, "12");
    row("range box 0.2", 3, 3, 0.2, "0.2");
    row("range box 1240", 3, 3, 1240, "1.24E003");
    row("range box 5E-5", 3, 3, 5E-5, "5E-005");
    row("fixed small at E=-3", 4, 1, 0.000123456, "0.0001235");
    row("0.001", 6, 1, 0.001, "0.001");
    row("halves go away from zero", 2, 1, 0.125, "0.13");
    row("negative halves too", 2, 1, -0.125, "-0.13");
    row("P below 2 acts as 2", 0, 1, 1.234, "1.2");
    row("P above 18 acts as 18", 30, 1, 0.1L, "0.1");
    row("18 digits of 0.1 (double)", 18, 1, 0.1, "0.100000000000000006");
    row("integer padded with zeros", 6, 1, 120000, "120000");
    row("whole with fraction dropped", 4, 1, 100.04, "100");
    row("exponent D 0 means no padding", 3, 0, 1500000, "1.5E6");
    row("exponent D 5 means no padding", 3, 5, 1500000, "1.5E6");
    row("large exponent", 6, 1, 1e300, "1E300");
    row("negative exponent padded", 3, 3, -1.5e-7, "-1.5E-007");
    row("extended max", 6, 1, LDBL_MAX, "1.18973E4932");
    row("extended denormal", 6, 1, LDBL_TRUE_MIN, "3.6452E-4951");
    row("infinity", 6, 1, std::numeric_limits<long double>::infinity(), "INF");
    row("minus infinity", 6, 1, -std::numeric_limits<long double>::infinity(), "-INF");
    row("nan", 6, 1, std::numeric_limits<long double>::quiet_NaN(), "NAN");
}

void TestNumberText::realToText()
{
    QFETCH(int, p);
    QFETCH(int, d);
    QFETCH(long double, x);
    QFETCH(QString, text);
    QCOMPARE(QString::fromStdString(RealToText(p, d, x)), text);
}

namespace {

// A RealToText(18, ...) text or a "%.17Le" text as (digits without trailing zeros, exponent
// of the leading digit), so that both spellings of one value compare equal.
std::pair<std::string, int> Canonical(const std::string& text)
{
    std::string digits;
    int exponent = 0;
    const auto e = text.find_first_of("eE");
    const std::string mantissa = text.substr(0, e);
    const auto point = mantissa.find('.');
    const int integerDigits = int(point == std::string::npos ? mantissa.size() : point);
    for (char c : mantissa)
        if (c >= '0' && c <= '9')
            digits += c;
    const auto first = digits.find_first_not_of('0');
    exponent = integerDigits - 1 - int(first);
    digits = digits.substr(first);
    digits.erase(digits.find_last_not_of('0') + 1);
    if (e != std::string::npos)
        exponent += std::atoi(text.c_str() + e + 1);
    return {digits, exponent};
}

} // namespace

void TestNumberText::eighteenDigitsTiesToEven()
{
    // Exact in extended, with a 5 as the 19th significant digit.
    QCOMPARE(QString::fromStdString(RealToText(18, 1, 123456789012345678.5L)), QString("123456789012345678"));
    QCOMPARE(QString::fromStdString(RealToText(18, 1, 123456789012345679.5L)), QString("123456789012345680"));
    QCOMPARE(QString::fromStdString(RealToText(18, 1, 1000000000000000005.0L)), QString("1E18"));
    QCOMPARE(QString::fromStdString(RealToText(18, 1, 1000000000000000015.0L)), QString("1.00000000000000002E18"));
    // The second rounding goes half away from zero on the 18-digit string.
    QCOMPARE(QString::fromStdString(RealToText(17, 1, 12345678901234567.5L)), QString("12345678901234568"));
    QCOMPARE(QString::fromStdString(RealToText(6, 1, 0.1234565L)), QString("0.123457"));
}

void TestNumberText::eighteenDigitsAgreeWithTheCLibrary()
{
    // The exact conversion of ordinary values against the C library's, over random
    // significands at every magnitude from tiny to huge.
    std::mt19937_64 random(20261221);
    for (int i = 0; i < 200000; ++i) {
        const int exponent = int(random() % 400) - 200 + (i % 10 == 0 ? int(random() % 32000) - 16000 : 0);
        const long double x = std::ldexp(static_cast<long double>(random() | (1ull << 63)), exponent - 63);
        char printed[64];
        std::snprintf(printed, sizeof printed, "%.17Le", x);
        const auto expected = Canonical(printed);
        const auto actual = Canonical(RealToText(18, 4, x));
        if (actual != expected)
            QFAIL(qPrintable(QString("%1: %2").arg(printed, QString::fromStdString(RealToText(18, 4, x)))));
    }
}

// A real's text made from the real's bits is the text of the equal extended value: any
// bit pattern (zeros, subnormals, infinities, NaNs included), every precision and form.
void TestNumberText::realFromItsBitsAsFromTheExtended()
{
    std::mt19937_64 random(20261225);
    for (int i = 0; i < 300000; ++i) {
        std::uint64_t bits = random();
        if (i % 2 == 0)  // ordinary magnitudes, with short significands too
            bits = (bits & ~(std::uint64_t(0x7FF) << 52)) | std::uint64_t(1023 + int(random() % 80) - 40) << 52;
        if (i % 5 == 0)
            bits &= ~((std::uint64_t(1) << (random() % 53)) - 1);
        if (i % 997 == 1)
            bits &= 0x800FFFFFFFFFFFFFull;  // subnormal or zero
        if (i % 997 == 2)
            bits |= 0x7FF0000000000000ull;  // infinite or NaN
        double x;
        std::memcpy(&x, &bits, sizeof x);
        const int precision = 2 + int(random() % 17);
        const int width = int(random() % 6) - 1;
        std::string fromReal, fromExtended;
        AppendRealToText(fromReal, precision, width, x, i % 3 == 0);
        AppendRealToText(fromExtended, precision, width, static_cast<long double>(x), i % 3 == 0);
        if (fromReal != fromExtended)
            QFAIL(qPrintable(QString("%1 (%2, %3): %4, not %5").arg(QString::number(x, 'a')).arg(precision).arg(width)
                                 .arg(QString::fromStdString(fromReal), QString::fromStdString(fromExtended))));
    }
}

void TestNumberText::textToReal_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<long double>("value");
    auto good = [](const char* t, long double v) { QTest::newRow(t) << QString(t) << true << v; };
    auto bad = [](const char* name, const char* t) { QTest::newRow(name) << QString(t) << false << 0.0L; };
    good(" 12", 12);
    good("+.5E+1", 5);
    good(".", 0);
    good("e5", 0);
    good("1.", 1);
    good(".5", 0.5L);
    good("-2.25", -2.25L);
    good("1e3", 1000);
    good("1E-2", 0.01L);
    good("007", 7);
    good("   -0", -0.0L);
    bad("empty", "");
    bad("spaces only", "   ");
    bad("sign only", "-");
    bad("plus only", " +");
    bad("exponent without digits", "1e");
    bad("lone e", "e");
    bad("trailing space", "12 ");
    bad("leading tab", "\t12");
    bad("decimal comma", "1,5");
    bad("second point", "1.2.3");
    bad("letter", "12a");
    bad("two signs", "+-1");
    bad("sign after digits", "1-");
    bad("exponent sign only", "1e+");
    bad("hex", "0x10");
    bad("inf", "inf");
    bad("nan", "nan");
}

void TestNumberText::textToReal()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(long double, value);
    long double read = 12345;
    QCOMPARE(TextToReal(text.toStdString(), read), ok);
    if (ok) {
        QCOMPARE(read, value);
        QCOMPARE(std::signbit(read), std::signbit(value));
    }
}

void TestNumberText::textToRealIsCorrectlyRounded()
{
    // Values that a digit-by-digit accumulation would get wrong in the last bit, and
    // a value near the midpoint of two doubles that must stay extended until stored.
    const char* texts[] = {"0.1", "3.14159265358979323846264338327950288", "1.7976931348623157e308",
                           "9007199254740993", "2.2250738585072011e-308", "123456789012345678901234567890",
                           "0.30000000000000000000000000001"};
    for (const char* t : texts) {
        long double value = 0;
        QVERIFY(TextToReal(t, value));
        QCOMPARE(value, std::strtold(t, nullptr));
    }
    // Random short texts (the quick path) and long ones (the general path).
    std::mt19937_64 random(7);
    for (int i = 0; i < 100000; ++i) {
        std::string t = (random() % 2) ? "-" : "";
        const int digits = 1 + int(random() % (i % 4 == 0 ? 40 : 19));
        const int point = int(random() % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point)
                t += '.';
            t += char('0' + random() % 10);
        }
        if (random() % 2)
            t.append("e").append(std::to_string(int(random() % 80) - 40));
        long double value = 0;
        QVERIFY(TextToReal(t, value));
        if (value != std::strtold(t.c_str(), nullptr))
            QFAIL(t.c_str());
    }
    long double midpoint = 0;
    QVERIFY(TextToReal("9007199254740993", midpoint));  // 2^53 + 1, exact in extended
    QCOMPARE(midpoint, 9007199254740993.0L);
    QCOMPARE(static_cast<double>(midpoint), 9007199254740992.0);
}

void TestNumberText::textToRealOverflowIsAnError()
{
    const char* texts[] = {"1e4933", "-1e5000", "1e99999999999999999999"};
    for (const char* t : texts) {
        long double value = 0;
        try {
            TextToReal(t, value);
            QFAIL(t);
        } catch (const FloatingPointError& error) {
            QCOMPARE(QString(error.what()), QString("Floating point overflow"));
        }
    }
    long double big = 0;
    QVERIFY(TextToReal("1e400", big));  // fine in extended; storing into a real overflows
    QVERIFY_THROWS_EXCEPTION(FloatingPointError, ToReal(big));
}

void TestNumberText::textToRealUnderflowIsSilent()
{
    long double value = 1;
    QVERIFY(TextToReal("1e-5000", value));
    QCOMPARE(value, 0.0L);
    QVERIFY(TextToReal("1e-4940", value));
    QVERIFY(value > 0);
    QCOMPARE(ToReal(value), 0.0);
    ClearFloatingPointFlags();
    CheckFloatingPoint();  // underflow and inexact raise nothing
}

void TestNumberText::mirroring_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("comma");
    QTest::addColumn<QString>("mirrored");
    QTest::newRow("comma") << "1.5" << true << "1,5";
    QTest::newRow("no comma") << "1.5" << false << "1.5";
    QTest::newRow("integer") << "1000" << true << "1000";
    QTest::newRow("scientific") << "1.23457E6" << true << "1,23457E6";
    QTest::newRow("first point only") << "1.2.3" << true << "1,2.3";
}

void TestNumberText::mirroring()
{
    QFETCH(QString, text);
    QFETCH(bool, comma);
    QFETCH(QString, mirrored);
    QCOMPARE(QString::fromStdString(MirrorDecimalComma(text.toStdString(), comma)), mirrored);
}

QTEST_APPLESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"
