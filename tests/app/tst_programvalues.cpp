// The window's Program state filled from the engine's values and read back into them.
#include "app/ProgramValues.h"
#include "base/CommandErrors.h"
#include "base/ProgramState.h"
#include "common/ScriptedUi.h"
#include "common/TemporaryFolder.h"
#include "regression/FitCommand.h"

#include <QtTest>

#include <fstream>

class TestProgramValues : public QObject {
    Q_OBJECT

private slots:
    void init() { ResetProgramState(); }
    void failedLoadKeepsEarlierPoints();
    void pointsReadBack();
    void fitStoredAlsoWhenItFails();

private:
    std::string WriteFile(const std::string& name, const std::string& content)
    {
        const std::string path = folder_.Path() + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    TemporaryFolder folder_;
};

// A file that gives fewer than two points, or that ends in an error, leaves the points and
// PointCount of the file before; its decimal commas are noted all the same.
void TestProgramValues::failedLoadKeepsEarlierPoints()
{
    ScriptedUi ui;
    Program.DataFileName = WriteFile("good.dat", "1 2\n3 4\n5 6\n");
    QCOMPARE(LoadIntoProgram(DataFileKinds::RegularOnly), LoadOutcome::Loaded);
    QCOMPARE(Program.PointCount, 3);
    Program.DataFileName = WriteFile("bad.dat", "7,5 8\n");
    QCOMPARE(LoadIntoProgram(DataFileKinds::RegularOnly), LoadOutcome::SinglePoint);
    QCOMPARE(Program.PointCount, 3);
    QCOMPARE(Program.DataX[0], 1.0);
    QVERIFY(Program.DecimalComma);
    QVERIFY(QString::fromStdString(Program.DataFileName).endsWith("bad.dat"));
    Program.DataFileName = WriteFile("huge.dat", "1 2\n1e400 5\n3 4\n");
    QVERIFY_THROWS_EXCEPTION(FloatingPointError, LoadIntoProgram(DataFileKinds::RegularOnly));
    QCOMPARE(Program.PointCount, 3);
    QCOMPARE(Program.DataX[2], 5.0);
}

void TestProgramValues::pointsReadBack()
{
    ScriptedUi ui;
    Program.DataFileName = WriteFile("comma.dat", "1 2\n3,5 4\n");
    QCOMPARE(LoadIntoProgram(DataFileKinds::RegularOnly), LoadOutcome::Loaded);
    const DataPoints points = ProgramPoints();
    QCOMPARE(points.x, (std::vector<double>{1, 3.5}));
    QCOMPARE(points.y, (std::vector<double>{2, 4}));
    QVERIFY(points.decimalComma);
}

// The fit command leaves in the Program state what its fit reached: all of it, or after a
// floating-point error the solver's zeros (x^18 beyond the extended range here),
// over the earlier fit's values.
void TestProgramValues::fitStoredAlsoWhenItFails()
{
    ScriptedUi ui;
    DataPoints line;
    line.x = {1, 2, 3};
    line.y = {2, 4, 7};
    const Fit fit = FitIntoProgram([&](Fit& into) { FitPolynomial(line, 1, into); });
    QCOMPARE(Program.TermCount, 2);
    QCOMPARE(Program.Coeffs[1], fit.coefficients[1]);
    QCOMPARE(Program.FitY[2], fit.fitted[2]);
    QCOMPARE(Program.Residual[2], fit.residuals[2]);
    QCOMPARE(Program.ResidualSumSq, fit.residualSumSq);
    QVERIFY(Program.Coeffs[1] != 0 && Program.FitY[2] != 0);

    DataPoints huge;
    for (int i = 0; i < 10; ++i) {
        huge.x.push_back(1e300 * (1 + i / 1024.0));
        huge.y.push_back(i + 1);
    }
    ClearFloatingPointFlags();
    QVERIFY_THROWS_EXCEPTION(FloatingPointError, FitIntoProgram([&](Fit& into) { FitPolynomial(huge, 9, into); }));
    QCOMPARE(Program.TermCount, 10);
    for (int k = 0; k < 10; ++k)
        QCOMPARE(Program.Coeffs[k], 0.0);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(Program.FitY[i], 0.0);
    QCOMPARE(Program.ResidualSumSq, 0.0L);
    ClearFloatingPointFlags();
}

QTEST_APPLESS_MAIN(TestProgramValues)
#include "tst_programvalues.moc"
