#include "base/CommandErrors.h"
#include "common/FloatingPointErrorOf.h"

#include <QtTest>

#include <cmath>

namespace {

volatile long double zero = 0;
volatile long double huge = 1e4900L;
volatile double hugeReal = 1e300;


} // namespace

class TestFloatingPoint : public QObject {
    Q_OBJECT

private slots:
    void errorsOfExtendedAndReal_data();
    void errorsOfExtendedAndReal();
    void checkClearsTheFlags();
    void toRealRoundsAndChecks();
};

void TestFloatingPoint::errorsOfExtendedAndReal_data()
{
    QTest::addColumn<void*>("operation");
    QTest::addColumn<QString>("text");
    using Op = void (*)();
    auto row = [](const char* name, Op op, const char* text) {
        QTest::newRow(name) << reinterpret_cast<void*>(op) << QString(text);
    };
    row("extended overflow", [] { volatile long double r = huge * huge; (void)r; }, "Floating point overflow");
    row("real overflow (SSE)", [] { volatile double r = hugeReal * hugeReal; (void)r; }, "Floating point overflow");
    row("extended division by zero", [] { volatile long double r = 1 / zero; (void)r; }, "Floating point division by zero");
    row("invalid 0/0", [] { volatile long double r = zero / zero; (void)r; }, "Invalid floating point operation");
    row("invalid sqrt", [] { volatile long double r = std::sqrt(zero - 1); (void)r; }, "Invalid floating point operation");
    row("underflow is silent", [] { volatile long double r = 1e-4000L * 1e-4000L; (void)r; }, "");
    row("inexact is silent", [] { volatile long double r = 1 / (zero + 3); (void)r; }, "");
}

void TestFloatingPoint::errorsOfExtendedAndReal()
{
    QFETCH(void*, operation);
    QFETCH(QString, text);
    QCOMPARE(FloatingPointErrorOf(reinterpret_cast<void (*)()>(operation)), text);
}

void TestFloatingPoint::checkClearsTheFlags()
{
    QCOMPARE(FloatingPointErrorOf([] { volatile long double r = huge * huge; (void)r; }), QString("Floating point overflow"));
    CheckFloatingPoint();  // nothing left over
}

void TestFloatingPoint::toRealRoundsAndChecks()
{
    QCOMPARE(ToReal(0.1L), 0.1);
    QCOMPARE(ToReal(1e-400L), 0.0);
    QVERIFY(std::isinf(ToReal(std::numeric_limits<long double>::infinity())));
    QVERIFY_THROWS_EXCEPTION(FloatingPointError, ToReal(1e309L));
}

QTEST_APPLESS_MAIN(TestFloatingPoint)
#include "tst_floatingpoint.moc"
