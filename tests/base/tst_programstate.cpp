#include "base/ProgramState.h"

#include <QtTest>

#include <limits>
#include <type_traits>

// The declared types and capacities: reals are IEEE doubles, the solver's and the
// ranges' values 80-bit extended with a 64-bit significand, integers 32 bits; every
// array holds 1001 entries.
static_assert(std::numeric_limits<double>::is_iec559 && std::numeric_limits<double>::digits == 53);
static_assert(std::numeric_limits<long double>::digits == 64);
static_assert(sizeof(int) == 4);
static_assert(std::tuple_size_v<RealArray> == 1001);
static_assert(std::is_same_v<decltype(ProgramState::DataX), RealArray>);
static_assert(std::is_same_v<decltype(ProgramState::DataY), RealArray>);
static_assert(std::is_same_v<decltype(ProgramState::Coeffs), RealArray>);
static_assert(std::is_same_v<decltype(ProgramState::FitY), RealArray>);
static_assert(std::is_same_v<decltype(ProgramState::Residual), RealArray>);
static_assert(std::is_same_v<decltype(ProgramState::ResidualSumSq), long double>);
static_assert(std::is_same_v<decltype(ProgramState::XMin), long double>);

class TestProgramState : public QObject {
    Q_OBJECT

private slots:
    void startsEmpty();
    void resetEmptiesEverything();
};

void TestProgramState::startsEmpty()
{
    QCOMPARE(Program.PointCount, 0);
    QCOMPARE(Program.TermCount, 0);
    QVERIFY(Program.DataFileName.empty());
    QVERIFY(!Program.DecimalComma);
}

void TestProgramState::resetEmptiesEverything()
{
    Program.PointCount = 5;
    Program.DataX[1000] = 3;
    Program.XAxisName = "t";
    Program.TableSteps = 8;
    ResetProgramState();
    QCOMPARE(Program.PointCount, 0);
    QCOMPARE(Program.DataX[1000], 0.0);
    QVERIFY(Program.XAxisName.empty());
    QCOMPARE(Program.TableSteps, 0);
}

QTEST_APPLESS_MAIN(TestProgramState)
#include "tst_programstate.moc"
