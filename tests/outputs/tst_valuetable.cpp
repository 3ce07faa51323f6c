#include "base/CommandErrors.h"
#include "common/FloatingPointErrorOf.h"
#include "common/ScriptedUi.h"
#include "outputs/SingleValue.h"
#include "outputs/ValueTable.h"

#include <QtTest>

#include <cmath>

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

using Lines = std::vector<std::string>;

// What the window keeps for the panel and the table: the fit, the graph's X range, the
// names of the heading and the panel's inputs.
struct Window {
    std::vector<double> coefficients;
    long double xMin = 0, xMax = 0;
    TableHeading heading;
    TableInputs table;
};
Window The;

// A quadratic fit 1 + 2x + 3x^2 whose graph shows X from 0 to 10.
void QuadraticFit()
{
    The = Window{};
    The.heading = {"/lab/run1.dat", "X", "Y"};
    The.coefficients = {1, 2, 3};
    The.xMin = 0;
    The.xMax = 10;
}

// Y = 2 * exp(0.5 x).
void ExponentialFit()
{
    The.coefficients = {std::log(2.0), 0.5};
}

FittedFunction Function(bool exponential = false)
{
    return {exponential ? Model::Exponential : Model::Polynomial, The.coefficients};
}

bool BuildTable(bool exponential, Lines& lines)
{
    return ValueTable(Function(exponential), The.table, The.heading, lines);
}

Lines Table(bool exponential = false)
{
    Lines lines;
    ClearFloatingPointFlags();
    if (!BuildTable(exponential, lines))
        return {"refused"};
    return lines;
}

TableBoxTexts OpenTable()
{
    return OpenValueTable(The.table, The.xMin, The.xMax);
}

// The X column of the table's rows.
Lines XColumn(const Lines& table)
{
    Lines xs;
    bool inRows = false;
    for (const std::string& line : table) {
        if (inRows)
            xs.push_back(line.substr(line.find('\t') + 1, line.rfind('\t') - line.find('\t') - 1));
        inRows = inRows || line.rfind(" №\t", 0) == 0;
    }
    return xs;
}

} // namespace

class TestValueTable : public QObject {
    Q_OBJECT

private slots:
    void init() { QuadraticFit(); }
    void firstOpeningUsesTheGraphRange();
    void leavingTheBoxes_data();
    void leavingTheBoxes();
    void boxesShowThreeDigits();
    void heading_data();
    void heading();
    void notANumber_data();
    void notANumber();
    void divisionErrors();
    void countBeyond32Bits();
    void rowLimit();
    void overflowKeepsEarlierRows();
    void singleValue_data();
    void singleValue();
    void singleValueErrors();
};

void TestValueTable::firstOpeningUsesTheGraphRange()
{
    const TableBoxTexts boxes = OpenTable();
    QCOMPARE(boxes.xFrom, std::string("0"));
    QCOMPARE(boxes.xTo, std::string("10"));
    QCOMPARE(boxes.step, std::string("1.25"));
    QCOMPARE(boxes.count, std::string("9"));
    QCOMPARE(XColumn(Table()), (Lines{"0", "1.25", "2.5", "3.75", "5", "6.25", "7.5", "8.75", "10"}));

    // Set up once: a new graph range does not reset the inputs.
    The.xMin = -5;
    QCOMPARE(OpenTable().xFrom, std::string("0"));
}

void TestValueTable::leavingTheBoxes_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<std::string>("text");
    QTest::addColumn<std::string>("otherBox");  // the new text of the step or count box
    QTest::addColumn<Lines>("xs");
    QTest::newRow("count 5") << "count" << std::string("5") << std::string("2.5") << Lines{"0", "2.5", "5", "7.5", "10"};
    QTest::newRow("step 3") << "step" << std::string("3") << std::string("4") << Lines{"0", "3", "6", "9"};
    QTest::newRow("step 4: 2.5 rounds to 2") << "step" << std::string("4") << std::string("3") << Lines{"0", "4", "8"};
    QTest::newRow("step 2.857: 3.5 rounds to 4") << "step" << std::string("2.857142857142857142857")
                                                 << std::string("5") << Lines{"0", "2.857", "5.714", "8.571", "11.43"};
    QTest::newRow("count in hex") << "count" << std::string(" $5") << std::string("2.5") << Lines{"0", "2.5", "5", "7.5", "10"};
    QTest::newRow("count 0: heading only") << "count" << std::string("0") << std::string("-10") << Lines{};
    QTest::newRow("step against the range") << "step" << std::string("-1") << std::string("-9") << Lines{};
    QTest::newRow("last X alone changes nothing") << "to" << std::string("20") << std::string()
                                                  << Lines{"0", "1.25", "2.5", "3.75", "5", "6.25", "7.5", "8.75", "10"};
}

void TestValueTable::leavingTheBoxes()
{
    QFETCH(QString, box);
    QFETCH(std::string, text);
    QFETCH(std::string, otherBox);
    QFETCH(Lines, xs);
    ScriptedUi ui;
    OpenTable();
    ClearFloatingPointFlags();
    if (box == "to")
        QVERIFY(LeaveTableXTo(The.table, text));
    else
        QCOMPARE((box == "step" ? LeaveTableStep(The.table, text) : LeaveTableCount(The.table, text)).value_or("failed"), otherBox);
    QCOMPARE(XColumn(Table()), xs);
    QVERIFY(ui.messages.empty());
}

void TestValueTable::boxesShowThreeDigits()
{
    The.xMin = 0.12345L;
    const TableBoxTexts boxes = OpenTable();
    QCOMPARE(boxes.xFrom, std::string("0.123"));
    QCOMPARE(boxes.step, std::string("1.23"));  // (10 - 0.12345) / 8 = 1.2345...
    QVERIFY(LeaveTableXFrom(The.table, boxes.xFrom));
    QCOMPARE(XColumn(Table()).front(), std::string("0.123"));
}

void TestValueTable::heading_data()
{
    QTest::addColumn<bool>("exponential");
    QTest::addColumn<bool>("decimalComma");
    QTest::addColumn<long double>("x");
    QTest::addColumn<Lines>("table");
    QTest::newRow("polynomial, y = 17 at x = 2")
        << false << false << 2.0L
        << Lines{"Файл с данными run1.dat", "Коэффициенты полинома 2 степени:", "A0 = 1", "A1 = 2", "A2 = 3",
                 " №\tX\tY", "1\t2\t17"};
    QTest::newRow("exponential, y = 2 at x = 0")
        << true << false << 0.0L
        << Lines{"Файл с данными run1.dat", "Экспонента Y = A*exp(B*x)", "A = 2", "B = 0.5", " №\tX\tY", "1\t0\t2"};
    QTest::newRow("decimal comma file: points throughout")
        << false << true << 0.5L
        << Lines{"Файл с данными run1.dat", "Коэффициенты полинома 2 степени:", "A0 = 1.5", "A1 = 2", "A2 = 3",
                 " №\tX\tY", "1\t0.5\t3.25"};
}

void TestValueTable::heading()
{
    QFETCH(bool, exponential);
    QFETCH(bool, decimalComma);
    QFETCH(long double, x);
    QFETCH(Lines, table);
    if (exponential)
        ExponentialFit();
    if (decimalComma)
        The.coefficients[0] = 1.5;  // the table has no decimal comma to follow
    The.table.xFrom = x;
    The.table.steps = 0;  // one row
    QCOMPARE(Table(exponential), table);

    The.heading.xAxisName = "t";
    The.heading.yAxisName = "U";
    QCOMPARE(Table(exponential).at(table.size() - 2), std::string(" №\tt\tU"));
}

void TestValueTable::notANumber_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<std::string>("text");
    for (const char* box : {"from", "to", "step", "count"}) {
        QTest::addRow("%s empty", box) << box << std::string();
        QTest::addRow("%s letters", box) << box << std::string("abc");
        QTest::addRow("%s decimal comma", box) << box << std::string("1,5");
        QTest::addRow("%s trailing space", box) << box << std::string("2 ");
    }
    QTest::newRow("count with a fraction") << "count" << std::string("5.0");
    QTest::newRow("count beyond 32 bits") << "count" << std::string("2147483648");
    QTest::newRow("count whose step count does not fit") << "count" << std::string("-2147483648");
}

void TestValueTable::notANumber()
{
    QFETCH(QString, box);
    QFETCH(std::string, text);
    ScriptedUi ui;
    OpenTable();
    const TableInputs before = The.table;
    bool accepted = true;
    if (box == "from")
        accepted = LeaveTableXFrom(The.table, text);
    else if (box == "to")
        accepted = LeaveTableXTo(The.table, text);
    else if (box == "step")
        accepted = LeaveTableStep(The.table, text).has_value();
    else
        accepted = LeaveTableCount(The.table, text).has_value();
    QVERIFY(!accepted);
    QCOMPARE(ui.messages.size(), std::size_t(1));
    QCOMPARE(ui.messages[0].text, std::string("Нечисловое значение"));
    QCOMPARE(ui.messages[0].caption, std::string("Error"));
    QCOMPARE(The.table.xFrom, before.xFrom);
    QCOMPARE(The.table.xTo, before.xTo);
    QCOMPARE(The.table.step, before.step);
    QCOMPARE(The.table.steps, before.steps);
}

void TestValueTable::divisionErrors()
{
    OpenTable();
    QCOMPARE(FloatingPointErrorOf([] { LeaveTableStep(The.table, "0"); }), QString("Floating point division by zero"));
    QCOMPARE(The.table.step, 0.0L);
    QCOMPARE(The.table.steps, 8);
    QCOMPARE(XColumn(Table()), Lines(9, "0"));

    QCOMPARE(FloatingPointErrorOf([] { LeaveTableCount(The.table, "1"); }), QString("Floating point division by zero"));
    QCOMPARE(The.table.steps, 0);
    QCOMPARE(The.table.step, 0.0L);
    QCOMPARE(XColumn(Table()), Lines{"0"});

    LeaveTableXTo(The.table, "0");
    QCOMPARE(FloatingPointErrorOf([] { LeaveTableStep(The.table, "0"); }), QString("Invalid floating point operation"));
    QCOMPARE(FloatingPointErrorOf([] { LeaveTableCount(The.table, "1"); }), QString("Invalid floating point operation"));
}

void TestValueTable::countBeyond32Bits()
{
    ScriptedUi ui;
    OpenTable();
    QVERIFY(!LeaveTableStep(The.table, "1e-9"));  // 10 / 1e-9 = 1e10 steps
    QCOMPARE(ui.messages.at(0).text, std::string("Нечисловое значение"));
    QCOMPARE(The.table.step, 1e-9L);
    QCOMPARE(The.table.steps, 8);
}

void TestValueTable::rowLimit()
{
    ScriptedUi ui;
    The.table.steps = MaxTableRows;  // one row too many
    Lines lines{"report"};
    ClearFloatingPointFlags();
    QVERIFY(!BuildTable(false, lines));
    QCOMPARE(lines, Lines{"report"});
    QCOMPARE(ui.messages.size(), std::size_t(1));
    QCOMPARE(ui.messages[0].text, std::string("Слишком много строк в таблице: не более 100000"));
    QCOMPARE(ui.messages[0].caption, std::string("Error"));

    The.table.steps = MaxTableRows - 1;
    The.table.step = 1;
    const Lines table = Table();
    QCOMPARE(table.size(), std::size_t(6 + MaxTableRows));
    QCOMPARE(table.back(), std::string("100000\t1E5\t3E10"));
}

void TestValueTable::overflowKeepsEarlierRows()
{
    The.coefficients = {0, 1e300};
    The.table.xFrom = 0;
    The.table.step = 1e4931L;
    The.table.steps = 2;
    Lines lines;
    QCOMPARE(FloatingPointErrorOf([&] { BuildTable(false, lines); }), QString("Floating point overflow"));
    QCOMPARE(lines.size(), std::size_t(6));  // the heading and the row at x = 0
    QCOMPARE(lines.back(), std::string("1\t0\t0"));
}

void TestValueTable::singleValue_data()
{
    QTest::addColumn<std::string>("text");
    QTest::addColumn<bool>("exponential");
    QTest::addColumn<std::string>("line");
    QTest::newRow("polynomial at 2") << std::string("2") << false << std::string("X = 2   Y = 17");
    QTest::newRow("polynomial at 0") << std::string("0") << false << std::string("X = 0   Y = 1");
    QTest::newRow("four digits") << std::string("123.45") << false << std::string("X = 123.5   Y = 4.597E4");
    QTest::newRow("exponential at 0") << std::string("0") << true << std::string("X = 0   Y = 2");
    QTest::newRow("exponential at 2") << std::string(" +2e0") << true << std::string("X = 2   Y = 5.437");
}

void TestValueTable::singleValue()
{
    QFETCH(std::string, text);
    QFETCH(bool, exponential);
    QFETCH(std::string, line);
    if (exponential)
        ExponentialFit();
    ScriptedUi ui;
    long double x = 0;
    ClearFloatingPointFlags();
    QVERIFY(ReadNumberEntry(text, x));
    QCOMPARE(SingleValueLine(Function(exponential), x), line);
    QVERIFY(ui.messages.empty());
}

void TestValueTable::singleValueErrors()
{
    ScriptedUi ui;
    long double x = 7;
    for (const char* text : {"", "1,5", "2 ", "x"})
        QVERIFY2(!ReadNumberEntry(text, x), text);
    QCOMPARE(x, 7.0L);
    QCOMPARE(ui.messages.size(), std::size_t(4));
    QCOMPARE(ui.messages[3].text, std::string("Нечисловое значение"));
    QCOMPARE(ui.messages[3].caption, std::string("Error"));

    QCOMPARE(FloatingPointErrorOf([] { SingleValueLine(Function(), 1e4000L); }), QString("Floating point overflow"));
}

QTEST_APPLESS_MAIN(TestValueTable)
#include "tst_valuetable.moc"
