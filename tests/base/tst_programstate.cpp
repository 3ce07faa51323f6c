#include "base/ProgramState.h"

#include <QtTest>

class TestProgramState : public QObject {
    Q_OBJECT

private slots:
    void startsEmptyWithTheMatrixAllocated();
    void resetKeepsTheOneMatrix();
};

void TestProgramState::startsEmptyWithTheMatrixAllocated()
{
    QVERIFY(Program.NormalMatrix != nullptr);
    QCOMPARE(Program.PointCount, 0);
    QCOMPARE(Program.TermCount, 0);
    QVERIFY(Program.DataFileName.empty());
    QVERIFY(!Program.DecimalComma);
    QCOMPARE(Program.NormalMatrix[MatrixSize - 1][MatrixSize - 1], 0.0L);
    QCOMPARE(int(Program.DataX.size()), 1001);
    QCOMPARE(sizeof(Program.NormalMatrix[0]), sizeof(long double) * 1001);
}

void TestProgramState::resetKeepsTheOneMatrix()
{
    MatrixRow* const matrix = Program.NormalMatrix;
    Program.PointCount = 5;
    Program.DataX[1000] = 3;
    Program.XAxisName = "t";
    Program.TableSteps = 8;
    Program.NormalMatrix[1000][1000] = 7;
    ResetProgramState();
    QCOMPARE(Program.NormalMatrix, matrix);
    QCOMPARE(Program.NormalMatrix[1000][1000], 0.0L);
    QCOMPARE(Program.PointCount, 0);
    QCOMPARE(Program.DataX[1000], 0.0);
    QVERIFY(Program.XAxisName.empty());
    QCOMPARE(Program.TableSteps, 0);
}

QTEST_APPLESS_MAIN(TestProgramState)
#include "tst_programstate.moc"
