#include "base/CommandErrors.h"
#include "common/FloatingPointErrorOf.h"
#include "common/ScriptedUi.h"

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
    void dialogsKeepTheCommandsEnvironment_data();
    void dialogsKeepTheCommandsEnvironment();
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

void TestFloatingPoint::dialogsKeepTheCommandsEnvironment_data()
{
    QTest::addColumn<int>("call");
    QTest::newRow("message box") << 0;
    QTest::newRow("open dialog") << 1;
    QTest::newRow("save dialog") << 2;
    QTest::newRow("document handed over") << 3;
}

// Whatever the dialog's own work raises or changes (here: every error flag of x87 and SSE,
// and the rounding), the command goes on with its own flags and rounding, no more, no less.
void TestFloatingPoint::dialogsKeepTheCommandsEnvironment()
{
    QFETCH(int, call);
    ScriptedUi ui;
    ui.whileShown = [] {
        volatile long double r = zero / zero;  // x87
        (void)r;
        std::feraiseexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
        std::fesetround(FE_UPWARD);
#if defined(__x86_64__) || defined(__i386__)
        unsigned short control;  // the x87 down to a 53-bit significand
        asm volatile("fnstcw %0" : "=m"(control));
        control = static_cast<unsigned short>((control & ~0x300) | 0x200);
        asm volatile("fldcw %0" : : "m"(control));
#endif
    };
    ClearFloatingPointFlags();
    for (const bool commandRaised : {false, true}) {
        if (commandRaised) {
            volatile long double r = 1 / zero;
            (void)r;
        }
        switch (call) {
        case 0: Dialogs().ShowMessage("text", "Error"); break;
        case 1: Dialogs().ChooseFileToOpen("/", ""); break;
        case 2: Dialogs().ChooseFileToSave("/tmp/x"); break;
        default: Dialogs().OpenDocument("/tmp/x"); break;
        }
        QCOMPARE(std::fegetround(), FE_TONEAREST);
        volatile long double one = 1, tiny = 1e-18L;
        QVERIFY(one + tiny != one);  // still a 64-bit significand
        QCOMPARE(std::fetestexcept(FloatingPointErrorFlags), commandRaised ? FE_DIVBYZERO : 0);
    }
    ClearFloatingPointFlags();
}

QTEST_APPLESS_MAIN(TestFloatingPoint)
#include "tst_floatingpoint.moc"
