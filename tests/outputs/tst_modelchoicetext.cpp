// The choice of model as text: the table of degrees with its advice, a fit on Y and a
// refused one, and the three exponential fits side by side, line by line.
#include "input/DataFileReader.h"
#include "outputs/ModelChoiceText.h"

#include <QtTest>

namespace {

// Turns the table into a string list, so that QCOMPARE can name the first line that differs. Cells
// are separated by tabs in the expected strings.
QStringList Lines(const TextTable& table)
{
    QStringList list;
    for (const std::string& line : TextTableLines(table))
        list << QString::fromStdString(line);
    return list;
}

ExponentialComparison ComparisonOfFile(const std::string& path)
{
    const LoadedData loaded = LoadDataFile(path);
    return CompareExponentials(loaded.points.x.data(), loaded.points.y.data(), loaded.points.Count());
}

} // namespace

class TestModelChoiceText : public QObject {
    Q_OBJECT

private slots:
    void degreeTable();
    void degreeTableWithoutDegrees();
    void fitOnY();
    void refusedFitOnY();
    void comparison();
};

// The bundled quadratic with the verdict's digits of two degrees filled in, fitted at 8.
void TestModelChoiceText::degreeTable()
{
    const LoadedData loaded = LoadDataFile(APPROXIA_EXAMPLES "/quadratic.dat");
    DegreeTable table = MakeDegreeTable(loaded.points.x.data(), loaded.points.y.data(), loaded.points.Count());
    // Only degrees 1 and 2 get digits, since rows[0] is degree 1. The other rows show how a
    // missing value prints, and 14.26 checks the rounding to 14.3.
    table.rows[0].digits = 15.9;
    table.rows[1].digits = 14.26;
    const QStringList lines = Lines(DegreeTableText(table, 8));
    // Two heading lines, fourteen degrees and three lines of advice. Degree d therefore stands at
    // lines[d + 1], and the advice starts at lines[16].
    QCOMPARE(lines.size(), 2 + 14 + 3);
    // AICc counts the error variance as a parameter besides the coefficients. For degree 1, k = 3
    // and the residual sum is 14·3.96063², so 16·ln(RSS/16) + 6 + 24/12 = 49.9084.
    QCOMPARE(lines.mid(0, 4),
             (QStringList{"Выбор степени: степени 1 … 14, N = 16",
                          "Степень\ts\tR²\tR² скорр.\tAICc\tBIC\tPRESS\tp (F)\tВерных цифр",
                          "1\t3.96063\t0.9404420763\t0.9361879389\t49.9084\t50.2262\t318.111\t5.72E-10\t15.9",
                          "2\t0.131556\t0.9999389831\t0.9999295959\t-56.5921\t-57.1381\t0.345321\t8.04E-21\t14.3"}));
    // Degree 13 has 14 coefficients, so k = 15 and the divisor N - k - 1 of the AICc correction is
    // 16 - 15 - 1 = 0. BIC has no such divisor and keeps its value.
    QCOMPARE(lines[14], "13\t0.0795158\t0.9999965706\t0.9999742794\tне определено\t-72.6998\t109827\t0.475\tне определено");
    // The first sentence compares the whole table, whatever degree is fitted; the other two
    // concern the fitted degree 8, which has nine coefficients.
    QCOMPARE(lines.mid(16),
             (QStringList{"По AICc данные поддерживают степень 2: у степени 4 AICc больше на 2.2.",
                          "Старший член степени 8 незначим: p = 0.137 > 0.05 (F-критерий против степени 7).",
                          "Точек на коэффициент меньше 3 у степени 8: N/m = 16/9 = 1.78."}));

    // Points on a quadratic: the criteria of its exact fits are -INF.
    const std::vector<double> x{0, 1, 2, 3, 4, 5}, y{1, 2, 5, 10, 17, 26};
    // Here y = x² + 1, so degree 2 leaves no residual and the logarithm in both criteria goes to
    // minus infinity. No digits were filled in, hence the last cell.
    const QStringList exact = Lines(DegreeTableText(MakeDegreeTable(x.data(), y.data(), 6), 2));
    QCOMPARE(exact[3], "2\t0\t1\t1\t-INF\t-INF\t0\t0\tне определено");
}

void TestModelChoiceText::degreeTableWithoutDegrees()
{
    // A line through two points leaves no degree of freedom, so no degree gets a row. The headings
    // still appear, followed by the reason in place of advice.
    const std::vector<double> x{1, 2}, y{1, 2};
    QCOMPARE(Lines(DegreeTableText(MakeDegreeTable(x.data(), y.data(), 2), 0)),
             (QStringList{"Выбор степени: нет степеней, N = 2",
                          "Степень\ts\tR²\tR² скорр.\tAICc\tBIC\tPRESS\tp (F)\tВерных цифр",
                          "Степень не выбрать: нужно не меньше трёх точек."}));
}

void TestModelChoiceText::fitOnY()
{
    // The expected text also pins the number of search steps for B, so a change to the search can
    // fail this test even when the parameters stay the same.
    const ExponentialComparison comparison = ComparisonOfFile(APPROXIA_TEST_DATA "/exponential/baseline.dat");
    QCOMPARE(Lines(ExponentialOnYText(comparison.offset)),
             (QStringList{"Наименьшие квадраты по Y: Y = A*exp(B*x) + C, доверительная вероятность 0.95",
                          "Параметр\tЗначение\tСтандартная ошибка\tНижняя граница\tВерхняя граница",
                          "A\t5.00337631350246\t0.019645\t4.96361\t5.04315",
                          "B\t-0.499579681168647\t0.00438677\t-0.50846\t-0.4907",
                          "C\t0.993317058635989\t0.00927399\t0.974543\t1.01209",
                          "s\t0.0309577",
                          "R²\t0.999476175289817",
                          "AICc\t-278.965",
                          "Шагов поиска B\t22",
                          "Сошёлся\tда"}));
}

// Points on a straight line: Y = A*exp(B*x) + C has its minimum only in the limit.
void TestModelChoiceText::refusedFitOnY()
{
    std::vector<double> x, y;
    // Points on Y = 1 + 2x. With A = 2/B and C = 1 - 2/B the curve approaches this line as B goes
    // to 0, while A and C grow without bound, so no finite set of parameters is best.
    for (int i = 0; i < 10; ++i) {
        x.push_back(i);
        y.push_back(1 + 2 * i);
    }
    // The level 0.9 must show up in the title. A refused fit keeps the title, the step count and
    // the "not converged" line, but the parameter and quality lines give way to the reason.
    const ExponentialFitOnY fit = FitExponentialOnY(x.data(), y.data(), 10, ExponentialOnYModel::Offset, 0.9);
    QCOMPARE(Lines(ExponentialOnYText(fit)),
             (QStringList{"Наименьшие квадраты по Y: Y = A*exp(B*x) + C, доверительная вероятность 0.9",
                          "Шагов поиска B\t19",
                          "Сошёлся\tнет",
                          "Экспонента Y = A*exp(B*x) + C по Y не подобрана: точки лежат на прямой, минимум лишь в "
                          "пределе B = 0 при бесконечных A и C."}));
}

void TestModelChoiceText::comparison()
{
    // The fit on ln Y has no C, which leaves an empty cell between two tabs. Its s is measured on
    // Y, so it can be set against the other two rows. The advice takes the lowest AICc and the
    // runner-up: -134.247 + 173.158 = 38.9.
    QCOMPARE(Lines(ExponentialComparisonText(ComparisonOfFile(APPROXIA_EXAMPLES "/decay.dat"))),
             (QStringList{"Экспонента: подбор по ln Y и по Y",
                          "Модель\tA\tB\tC\ts по Y\tAICc",
                          "Y = A*exp(B*x) по ln Y\t9.7464567\t-0.34654158\t\t0.0375058\t-173.158",
                          "Y = A*exp(B*x) по Y\t9.7150614\t-0.34515076\t\t0.0360521\t-134.247",
                          "Y = A*exp(B*x) + C по Y\t9.7226588\t-0.34365258\t-0.014046801\t0.036661\t-131.591",
                          "По AICc данные поддерживают Y = A*exp(B*x) по ln Y: у Y = A*exp(B*x) по Y AICc больше на "
                          "38.9."}));
    // The values run from -4.5 to 4.5; the first five are negative and have no logarithm.
    std::vector<double> x, y;
    for (int i = 0; i < 10; ++i) {
        x.push_back(i);
        y.push_back(i - 4.5);  // no Y above 0 for ln Y, and a line for the offset model
    }
    const ExponentialComparison refused = CompareExponentials(x.data(), y.data(), 10);
    // A refused model keeps its row, with the refusal in place of numbers, so the row positions
    // stay fixed: lines[2] is the fit on ln Y and lines[4] the one with C.
    const QStringList lines = Lines(ExponentialComparisonText(refused));
    QCOMPARE(lines[2], "Y = A*exp(B*x) по ln Y\tне подобрана");
    QCOMPARE(lines[4], "Y = A*exp(B*x) + C по Y\tне подобрана");
}

QTEST_APPLESS_MAIN(TestModelChoiceText)
#include "tst_modelchoicetext.moc"
