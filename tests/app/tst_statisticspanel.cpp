// The statistics of a fit through the main window: the statistics panel after a
// polynomial fit, an exponential fit, the degree message and a singular system; its level
// box and copy button; its choice of model (the table of degrees, the exponential fitted
// on Y); the intervals of the single-value panel; and the bands of the graph, whose
// picture and GIF file stay as they were while both are off.
#include "app/MainWindow.h"
#include "base/ProgramState.h"
#include "common/ScriptedUi.h"
#include "common/TemporaryFolder.h"
#include "FormTesting.h"
#include "app/ProgramValues.h"
#include "graph/DrawGraph.h"
#include "input/DataFileReader.h"
#include "outputs/ModelChoiceText.h"
#include "outputs/StatisticsText.h"
#include "regression/FitCommand.h"

#include <QtTest>
#include <QtWidgets>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace {

// 16 points about 0.12 + 1.35 t + 4.87 t² (examples/quadratic.dat's kind of data).
const char* const Quadratic = "0 0.295\n0.2 0.483\n0.4 1.526\n0.6 2.589\n0.8 4.23\n1 6.309\n1.2 8.759\n1.4 11.6\n"
                              "1.6 14.93\n1.8 18.58\n2 22.18\n2.2 26.53\n2.4 31.29\n2.6 36.56\n2.8 42.2\n3 48.13\n";
const char* const Decay = "0 9.6574\n0.5 8.2827\n1 6.8041\n1.5 5.7959\n2 4.8912\n2.5 4.1343\n3 3.4757\n3.5 2.9043\n"
                          "4 2.4453\n4.5 2.0643\n5 1.7352\n";

// The statistics the engine gives for the points of `content` at `level`.
FitStatistics EngineStatistics(const std::string& path, int terms, bool exponential, double level = 0.95)
{
    const LoadedData loaded = LoadDataFile(path);
    std::vector<double> y = loaded.points.y;
    if (exponential)
        for (double& v : y)
            v = double(std::log(static_cast<long double>(v)));
    const StableSolution stable = SolveStable(loaded.points.x.data(), y.data(), loaded.points.Count(), terms);
    return ComputeFitStatistics(stable, loaded.points.x.data(), loaded.points.Count(), terms, exponential, level);
}

// The table of degrees and the exponential fits compared, as the engine gives them for
// the points of a data file.
DegreeTable EngineDegrees(const std::string& path)
{
    const LoadedData loaded = LoadDataFile(path);
    return MakeDegreeTable(loaded.points.x.data(), loaded.points.y.data(), loaded.points.Count(), 0, TableDigits::Verdict);
}

ExponentialComparison EngineExponentials(const std::string& path, double level = 0.95)
{
    const LoadedData loaded = LoadDataFile(path);
    return CompareExponentials(loaded.points.x.data(), loaded.points.y.data(), loaded.points.Count(), level);
}

} // namespace

class TestStatisticsPanel : public WindowTest {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void panelAfterAFit_data();
    void panelAfterAFit();
    void panelAfterTheDegreeMessage();
    void panelAfterASingularSystem();
    void panelFollowsTheFits();
    void levelBox();
    void copyButton();
    void degreesAfterAPolynomialFit();
    void exponentialsOnYAfterAnExponentialFit();
    void modelChoiceByKeys();
    void modelChoiceWithFewPoints();
    void modelChoiceFollowsTheFits();
    void copyModelChoice();
    void singleValueIntervals();
    void bandsOnTheGraph();
    void bandsRemembered();

private:
    template <typename T = QWidget>
    T* Get(const char* name)
    {
        return Control<T>(form_.get(), name);
    }
    QWidget* Focused() { return QApplication::focusWidget(); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(Focused(), key, modifiers); }
    std::string In(const std::string& name) const { return dir_->path().toStdString() + "/" + name; }
    // Loads `content` as the data file `name` and fits it: a polynomial of the degree
    // typed as `degree`, or with `exponential` the exponential model.
    void OpenAndFit(const std::string& name, const std::string& content, const QString& degree, bool exponential = false);
    // The statistics panel's cells: the coefficients' rows, and the summary's.
    QStringList Rows(const char* table);
    QStringList MessageTexts();
    // The statistics panel opened on its choice-of-model tab.
    void ShowModelChoice();
    // The rows of `table` whose cells are bold.
    QList<int> BoldRows(const char* table);
    // What the table of the engine's statistics shows in those rows.
    static QStringList Rows(const std::vector<std::vector<std::string>>& cells);
    // The rows with "-" for the cells a table has and they have not (as Rows shows them).
    static std::vector<std::vector<std::string>> Padded(std::vector<std::vector<std::string>> rows, std::size_t columns);

    std::unique_ptr<TemporaryFolder> dir_;
};

void TestStatisticsPanel::init()
{
    dir_ = std::make_unique<TemporaryFolder>();
    QVERIFY(ShowWindow(dir_->path().toStdString()));
}

void TestStatisticsPanel::cleanup()
{
    CloseWindow();
    dir_.reset();
}

void TestStatisticsPanel::OpenAndFit(const std::string& name, const std::string& content, const QString& degree, bool exponential)
{
    std::ofstream(In(name), std::ios::binary) << content;
    ui_->openAnswers.push_back(In(name));
    Get<QPushButton>("openButton")->click();
    Get<QCheckBox>("exponentialCheckBox")->setChecked(exponential);
    if (!exponential)
        Get<QLineEdit>("degreeBox")->setText(degree);
    Get<QPushButton>("fitButton")->click();
    QVERIFY(Get<QPushButton>("saveResultsButton")->isEnabled());
}

QStringList TestStatisticsPanel::Rows(const char* name)
{
    auto* table = Get<QTableWidget>(name);
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column)
            cells << (table->item(row, column) ? table->item(row, column)->text() : QString("-"));
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

QStringList TestStatisticsPanel::Rows(const std::vector<std::vector<std::string>>& cells)
{
    QStringList rows;
    for (const std::vector<std::string>& row : cells) {
        QStringList texts;
        for (const std::string& cell : row)
            texts << QString::fromStdString(cell);
        rows << texts.join(QLatin1Char('|'));
    }
    return rows;
}

std::vector<std::vector<std::string>> TestStatisticsPanel::Padded(std::vector<std::vector<std::string>> rows, std::size_t columns)
{
    for (std::vector<std::string>& row : rows)
        row.resize(std::max(row.size(), columns), "-");
    return rows;
}

QStringList TestStatisticsPanel::MessageTexts()
{
    QStringList texts;
    for (const ShownMessage& message : ui_->messages)
        texts << QString::fromStdString(message.text);
    return texts;
}

void TestStatisticsPanel::ShowModelChoice()
{
    Get<QAction>("statisticsAction")->trigger();
    Get<QTabWidget>("statisticsTabs")->setCurrentWidget(Get("modelChoiceTab"));
}

QList<int> TestStatisticsPanel::BoldRows(const char* name)
{
    auto* table = Get<QTableWidget>(name);
    QList<int> rows;
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 0) && table->item(row, 0)->font().bold())
            rows << row;
    return rows;
}

// Ctrl+I after a fit: the panel over the graph with the engine's table of the fit's
// points (of ln Y for the exponential model, with A's row), its title, the verdict's
// digits and no warning; the focus in the level box.
void TestStatisticsPanel::panelAfterAFit_data()
{
    QTest::addColumn<bool>("exponential");
    QTest::newRow("polynomial") << false;
    QTest::newRow("exponential") << true;
}

void TestStatisticsPanel::panelAfterAFit()
{
    QFETCH(bool, exponential);
    QVERIFY(!Get<QAction>("statisticsAction")->isEnabled());
    OpenAndFit("fit.dat", exponential ? Decay : Quadratic, "2", exponential);
    QVERIFY(Get<QAction>("statisticsAction")->isEnabled());
    Key(Qt::Key_I, Qt::ControlModifier);
    QVERIFY(Get("statisticsPanel")->isVisible());
    QCOMPARE(Focused(), Get("statisticsLevelBox"));

    const FitStatistics statistics = EngineStatistics(In("fit.dat"), exponential ? 2 : 3, exponential);
    const StatisticsTable table = MakeStatisticsTable(statistics, 15.95);
    QCOMPARE(Get<QLabel>("statisticsTitleLabel")->text(), QString::fromStdString(table.title));
    QCOMPARE(Rows("coefficientTable"), Rows(table.coefficients));
    QCOMPARE(Rows("coefficientTable").first().section('|', 0, 0), QString(exponential ? "ln A" : "A0"));
    QCOMPARE(Get<QTableWidget>("coefficientTable")->horizontalHeaderItem(2)->text(), QString("Стандартная ошибка"));
    const QStringList summary = Rows("summaryTable");
    QCOMPARE(summary.size(), 7);
    for (int row = 0; row < 6; ++row)
        QCOMPARE(summary[row], QString::fromStdString(table.summary[std::size_t(row)].first + "|" + table.summary[std::size_t(row)].second));
    // The verdict's digits of this well-conditioned fit: about 16.
    QVERIFY2(summary[6].startsWith("Верных цифр коэффициентов|15") || summary[6].startsWith("Верных цифр коэффициентов|16"),
             qPrintable(summary[6]));
    QCOMPARE(Get<QLabel>("statisticsWarningLabel")->text(), QString());
    QVERIFY(Get("statisticsCopyButton")->isEnabled());
    // Nothing went into the text area.
    QVERIFY(!Get<QPlainTextEdit>("textArea")->toPlainText().contains("Статистика"));

    // OK hides it, and so does Esc.
    Get<QPushButton>("statisticsOkButton")->click();
    QVERIFY(Get("statisticsPanel")->isHidden());
    Key(Qt::Key_I, Qt::ControlModifier);
    QVERIFY(Get("statisticsPanel")->isVisible());
    Key(Qt::Key_Escape);
    QVERIFY(Get("statisticsPanel")->isHidden());
    QCOMPARE(Focused(), Get("openButton"));
}

// A degree above the largest: the message, then the polynomial through every point, whose
// coefficients and R² stand while the rest is not defined, and the panel says why.
void TestStatisticsPanel::panelAfterTheDegreeMessage()
{
    OpenAndFit("three.dat", "-1 6\n0 1\n2 3\n", "5");
    QCOMPARE(MessageTexts(), QStringList{"Недопустимая степень полинома. \nМаксимально возможное значение 2"});
    Get<QAction>("statisticsAction")->trigger();
    const QStringList rows = Rows("coefficientTable");
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[1], QString("A1|-3|не определено|не определено|не определено"));
    QVERIFY(Rows("summaryTable").contains("R²|1"));
    QVERIFY(Rows("summaryTable").contains("ν|0"));
    QVERIFY(Get<QLabel>("statisticsWarningLabel")->text().contains("нет степеней свободы"));
}

// Fewer distinct X than coefficients: the singular system's message, and a panel that
// has nothing but why.
void TestStatisticsPanel::panelAfterASingularSystem()
{
    OpenAndFit("same.dat", "4 1\n4 2\n4 3\n", "1");
    QCOMPARE(MessageTexts(), QStringList{QString::fromUtf8(SingularSystemText)});
    Get<QAction>("statisticsAction")->trigger();
    const QStringList rows = Rows("coefficientTable");
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0], QString("A0|не определено|не определено|не определено|не определено"));
    QVERIFY(Rows("summaryTable").contains("Верных цифр коэффициентов|не определено"));
    QCOMPARE(Get<QLabel>("statisticsWarningLabel")->text(),
             QString("Статистика не определена: различных значений X меньше, чем коэффициентов."));
}

// A panel that stays open follows the fits: a new fit fills it again, choosing another file
// empties it until the next fit.
void TestStatisticsPanel::panelFollowsTheFits()
{
    OpenAndFit("fit.dat", Quadratic, "2");
    Get<QAction>("statisticsAction")->trigger();
    QCOMPARE(Rows("coefficientTable").size(), 3);
    Get<QLineEdit>("degreeBox")->setText("3");
    Get<QPushButton>("fitButton")->click();
    QCOMPARE(Rows("coefficientTable").size(), 4);
    QVERIFY(Get<QLabel>("statisticsTitleLabel")->text().contains("полином 3 степени"));

    std::ofstream(In("other.dat"), std::ios::binary) << "1 2\n2 3\n3 5\n";
    ui_->openAnswers.push_back(In("other.dat"));
    Get<QPushButton>("openButton")->click();
    QVERIFY(Get("statisticsPanel")->isVisible());
    QCOMPARE(Rows("coefficientTable").size(), 0);
    QCOMPARE(Get<QLabel>("statisticsWarningLabel")->text(), QString("Статистика появится после расчета."));
    QVERIFY(!Get("statisticsCopyButton")->isEnabled());
    QVERIFY(!Get<QAction>("statisticsAction")->isEnabled());
    Get<QPushButton>("fitButton")->click();
    QCOMPARE(Rows("coefficientTable").size(), 2);
}

// The level box takes a number strictly between 0 and 1 when the focus leaves it; anything
// else shows its message and keeps the focus and the level before.
void TestStatisticsPanel::levelBox()
{
    OpenAndFit("fit.dat", Quadratic, "2");
    Get<QAction>("statisticsAction")->trigger();
    auto* box = Get<QLineEdit>("statisticsLevelBox");
    const QStringList at95 = Rows("coefficientTable");

    QTest::keyClicks(box, "1.5");
    Key(Qt::Key_Tab);
    QCOMPARE(MessageTexts(), QStringList{QString::fromUtf8(ConfidenceLevelText)});
    QCOMPARE(Focused(), box);
    QCOMPARE(Rows("coefficientTable"), at95);

    box->setText("abc");
    Key(Qt::Key_Return);
    QCOMPARE(MessageTexts().last(), QString("Нечисловое значение"));
    QCOMPARE(Focused(), box);

    box->setText("0.99");
    Key(Qt::Key_Return);  // moves on as Tab does
    QVERIFY(Focused() != box);
    QVERIFY(Get<QLabel>("statisticsTitleLabel")->text().endsWith("вероятность 0.99"));
    const StatisticsTable table = MakeStatisticsTable(EngineStatistics(In("fit.dat"), 3, false, 0.99), std::nullopt);
    QCOMPARE(Rows("coefficientTable"), Rows(table.coefficients));
    QCOMPARE(MessageTexts().size(), 2);

    // A bad text left by Esc: the message, the panel hidden, the level as it was.
    box->setFocus();
    box->setText("0");
    Key(Qt::Key_Escape);
    QVERIFY(Get("statisticsPanel")->isHidden());
    QCOMPARE(MessageTexts().size(), 3);
    Get<QAction>("statisticsAction")->trigger();
    QVERIFY(Get<QLabel>("statisticsTitleLabel")->text().endsWith("вероятность 0.99"));
}

// The copy button puts the table on the clipboard as tab-separated lines.
void TestStatisticsPanel::copyButton()
{
    OpenAndFit("fit.dat", Decay, "", true);
    Get<QAction>("statisticsAction")->trigger();
    QGuiApplication::clipboard()->clear();
    Get<QPushButton>("statisticsCopyButton")->click();
    const QStringList lines = QGuiApplication::clipboard()->text().split('\n');
    QCOMPARE(lines.size(), 2 + 3 + 7 + 1);  // the last line ends too
    QCOMPARE(lines[0], Get<QLabel>("statisticsTitleLabel")->text());
    QCOMPARE(lines[1], QString("Коэффициент\tЗначение\tСтандартная ошибка\tНижняя граница\tВерхняя граница"));
    QCOMPARE(lines[4].section('\t', 0, 0), QString("A"));
    QCOMPARE(lines[2].split('\t').join('|'), Rows("coefficientTable")[0]);
    QCOMPARE(lines.last(), QString());
}

// After a polynomial fit the tab "Выбор степени": the engine's table of degrees with the
// verdict's digits of each, the degree recommended in bold, and the advice about the degree
// fitted; the text area as the report left it.
void TestStatisticsPanel::degreesAfterAPolynomialFit()
{
    OpenAndFit("fit.dat", Quadratic, "8");
    const QString report = Get<QPlainTextEdit>("textArea")->toPlainText();
    auto* tabs = Get<QTabWidget>("statisticsTabs");
    ShowModelChoice();
    QCOMPARE(tabs->tabText(tabs->indexOf(Get("modelChoiceTab"))), QString("Выбор степени"));
    const DegreeTable degrees = EngineDegrees(In("fit.dat"));
    const TextTable table = DegreeTableText(degrees, 8);
    QCOMPARE(Rows("choiceTable"), Rows(table.rows));
    QCOMPARE(Rows("choiceTable").size(), 14);
    QCOMPARE(Get<QTableWidget>("choiceTable")->horizontalHeaderItem(4)->text(), QString("AICc"));
    QCOMPARE(BoldRows("choiceTable"), QList<int>{1});
    QVERIFY(Get("choiceDetailTable")->isHidden());
    QStringList advice;
    for (const std::string& line : table.notes)
        advice << QString::fromStdString(line);
    QCOMPARE(Get<QLabel>("choiceAdviceLabel")->text(), advice.join('\n'));
    QCOMPARE(advice.size(), 3);  // the degree recommended; the fitted one's highest term and its points
    QVERIFY(advice[0].startsWith("По AICc данные поддерживают степень 2:"));
    // Every degree has the verdict's digits of its own fit: many at 1, fewer at 14.
    QVERIFY(degrees.rows[0].digits > 12);
    QVERIFY(degrees.rows[13].digits < degrees.rows[0].digits);
    QCOMPARE(Get<QPlainTextEdit>("textArea")->toPlainText(), report);
    QVERIFY(ui_->messages.empty());
}

// After an exponential fit the tab "Экспонента по Y": the fit of ln Y and both fits on Y
// side by side, the one the data support in bold, each fit on Y in its own block under
// them, and the verdict; the level box sets their intervals' level too.
void TestStatisticsPanel::exponentialsOnYAfterAnExponentialFit()
{
    OpenAndFit("decay.dat", Decay, "", true);
    auto* tabs = Get<QTabWidget>("statisticsTabs");
    ShowModelChoice();
    QCOMPARE(tabs->tabText(tabs->indexOf(Get("modelChoiceTab"))), QString("Экспонента по Y"));
    const ExponentialComparison compared = EngineExponentials(In("decay.dat"));
    QCOMPARE(Rows("choiceTable"), Rows(ExponentialComparisonText(compared).rows));
    QCOMPARE(Rows("choiceTable").size(), 3);
    QCOMPARE(BoldRows("choiceTable"), QList<int>{int(compared.supported) - 1});
    QVERIFY(Get("choiceDetailTable")->isVisible());
    const TextTable scaled = ExponentialOnYText(compared.scaled), offset = ExponentialOnYText(compared.offset);
    const QStringList detail = Rows("choiceDetailTable");
    QCOMPARE(detail.size(), 2 + int(scaled.rows.size() + offset.rows.size()));
    QCOMPARE(detail[0].section('|', 0, 0), QString::fromStdString(scaled.title));
    QCOMPARE(detail.mid(1, int(scaled.rows.size())), Rows(Padded(scaled.rows, 5)));
    QCOMPARE(BoldRows("choiceDetailTable"), (QList<int>{0, 1 + int(scaled.rows.size())}));
    QCOMPARE(Get<QLabel>("choiceAdviceLabel")->text(), QString::fromStdString(compared.verdict));

    // A level refused: its message, and the tab as it was.
    Get<QLineEdit>("statisticsLevelBox")->setFocus();
    Get<QLineEdit>("statisticsLevelBox")->setText("1.5");
    Key(Qt::Key_Return);
    QCOMPARE(MessageTexts(), QStringList{QString::fromUtf8(ConfidenceLevelText)});
    QCOMPARE(Rows("choiceDetailTable"), detail);

    Get<QLineEdit>("statisticsLevelBox")->setText("0.99");
    Key(Qt::Key_Return);
    const TextTable at99 = ExponentialOnYText(EngineExponentials(In("decay.dat"), 0.99).scaled);
    QCOMPARE(Rows("choiceDetailTable")[0].section('|', 0, 0), QString::fromStdString(at99.title));
    QCOMPARE(Rows("choiceDetailTable").mid(1, int(at99.rows.size())), Rows(Padded(at99.rows, 5)));
    QVERIFY(Rows("choiceDetailTable")[1] != detail[1]);
}

// From the keyboard: Ctrl+I, then Tab past the copy button to the tabs, and Right.
void TestStatisticsPanel::modelChoiceByKeys()
{
    OpenAndFit("fit.dat", Quadratic, "3");
    Key(Qt::Key_I, Qt::ControlModifier);
    QCOMPARE(Focused(), Get("statisticsLevelBox"));
    Key(Qt::Key_Tab);
    QCOMPARE(Focused(), Get("statisticsCopyButton"));
    Key(Qt::Key_Tab);
    QCOMPARE(Focused(), Get<QTabWidget>("statisticsTabs")->tabBar());
    Key(Qt::Key_Right);
    QCOMPARE(Get<QTabWidget>("statisticsTabs")->currentWidget(), Get("modelChoiceTab"));
    QCOMPARE(Rows("choiceTable").size(), 14);
    Key(Qt::Key_Tab);
    QCOMPARE(Focused(), Get("choiceTable"));
}

// Three points after the degree message: a table of degree 1 without AICc; every X the
// same after the singular system's message: no table, and why.
void TestStatisticsPanel::modelChoiceWithFewPoints()
{
    OpenAndFit("three.dat", "-1 6\n0 1\n2 3\n", "5");
    QCOMPARE(MessageTexts(), QStringList{"Недопустимая степень полинома. \nМаксимально возможное значение 2"});
    ShowModelChoice();
    QCOMPARE(Rows("choiceTable").size(), 1);
    QVERIFY(Rows("choiceTable")[0].startsWith("1|"));
    QCOMPARE(Get<QLabel>("choiceAdviceLabel")->text(),
             QString("По AICc степень не выбрать: AICc определён, только если точек не меньше 5.\n"
                     "Точек на коэффициент меньше 3 у степени 2: N/m = 3/3 = 1."));

    OpenAndFit("same.dat", "4 1\n4 2\n4 3\n", "1");
    QCOMPARE(Rows("choiceTable").size(), 0);
    QCOMPARE(Get<QLabel>("choiceAdviceLabel")->text(),
             QString("Степень не выбрать: все значения X одинаковы.\nТочек на коэффициент меньше 3 у степени 1: N/m = 3/2 = "
                     "1.5."));
}

// An open tab follows the fits, from one model to the other, and empties while another
// file loads.
void TestStatisticsPanel::modelChoiceFollowsTheFits()
{
    OpenAndFit("decay.dat", Decay, "", true);
    ShowModelChoice();
    QCOMPARE(Rows("choiceTable").size(), 3);
    Get<QCheckBox>("exponentialCheckBox")->setChecked(false);
    Get<QLineEdit>("degreeBox")->setText("3");
    Get<QPushButton>("fitButton")->click();
    auto* tabs = Get<QTabWidget>("statisticsTabs");
    QCOMPARE(tabs->tabText(tabs->indexOf(Get("modelChoiceTab"))), QString("Выбор степени"));
    QCOMPARE(Rows("choiceTable").size(), 9);
    QVERIFY(Get("choiceDetailTable")->isHidden());

    std::ofstream(In("other.dat"), std::ios::binary) << "1 2\n2 3\n3 5\n4 4\n";
    ui_->openAnswers.push_back(In("other.dat"));
    Get<QPushButton>("openButton")->click();
    QCOMPARE(Rows("choiceTable").size(), 0);
    QCOMPARE(Get<QLabel>("choiceAdviceLabel")->text(), QString("Статистика появится после расчета."));
    Get<QPushButton>("fitButton")->click();
    QCOMPARE(Rows("choiceTable").size(), 2);
}

// On the choice tab the copy button puts its tables on the clipboard.
void TestStatisticsPanel::copyModelChoice()
{
    OpenAndFit("decay.dat", Decay, "", true);
    ShowModelChoice();
    QGuiApplication::clipboard()->clear();
    Get<QPushButton>("statisticsCopyButton")->click();
    const ExponentialComparison compared = EngineExponentials(In("decay.dat"));
    QStringList want;
    for (const TextTable& table :
         {ExponentialComparisonText(compared), ExponentialOnYText(compared.scaled), ExponentialOnYText(compared.offset)})
        for (const std::string& line : TextTableLines(table))
            want << QString::fromStdString(line);
    want << QString();
    QCOMPARE(QGuiApplication::clipboard()->text().split('\n'), want);
}

// The single-value panel shows the two intervals of the X in its box as it is typed; the
// value itself still goes into the text area alone, and the panel hides on Enter.
void TestStatisticsPanel::singleValueIntervals()
{
    OpenAndFit("fit.dat", Quadratic, "2");
    Key(Qt::Key_Y, Qt::ControlModifier);
    auto* box = Get<QLineEdit>("singleValueBox");
    auto* label = Get<QLabel>("singleValueIntervalsLabel");
    QCOMPARE(label->text(), QString());
    QTest::keyClicks(box, "1.5");
    const FitStatistics statistics = EngineStatistics(In("fit.dat"), 3, false);
    QCOMPARE(label->text(), QString::fromStdString(PredictionIntervalsText(PredictAt(statistics, 1.5L), 0.95)));
    box->setText("4");
    QVERIFY(label->text().endsWith("X вне диапазона данных"));
    box->setText("1e9999");  // beyond the extended range: nothing, no message
    QCOMPARE(label->text(), QString());
    QVERIFY(ui_->messages.empty());
    box->setText("1,5");
    QCOMPARE(label->text(), QString());
    box->setText("2");
    Key(Qt::Key_Return);
    QVERIFY(Get("singleValuePanel")->isHidden());
    QVERIFY(Get<QPlainTextEdit>("textArea")->toPlainText().endsWith("X = 2   Y = 22.31"));
    // Opened again: the last X with its intervals.
    Key(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(label->text(), QString::fromStdString(PredictionIntervalsText(PredictAt(statistics, 2.0L), 0.95)));
    // Under the other model the coefficients are not the statistics' ones: no intervals.
    Get<QCheckBox>("exponentialCheckBox")->setChecked(true);
    box->setText("2.5");
    QCOMPARE(label->text(), QString());
}

// With a band on the graph is DrawGraph's with the fit's statistics; with both off it is
// the picture without them, and so is its GIF file.
void TestStatisticsPanel::bandsOnTheGraph()
{
    OpenAndFit("run1.dat", Quadratic, "2");
    const QImage plain = form_->GraphImage().convertToFormat(QImage::Format_RGB32);
    Get<QPushButton>("saveGifButton")->click();
    const QImage gifBefore = QImage(QString::fromStdString(In("run100.gif"))).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(gifBefore, plain);

    const FitStatistics statistics = EngineStatistics(In("run1.dat"), 3, false);
    for (const bool confidence : {true, false}) {
        Get<QAction>("appearanceAction")->trigger();
        Get<QCheckBox>("confidenceBandCheckBox")->setChecked(confidence);
        Get<QCheckBox>("predictionBandCheckBox")->setChecked(!confidence);
        Get<QPushButton>("appearanceOkButton")->click();
        GraphAppearance appearance = form_->AppearanceFromControls();
        QCOMPARE(appearance.ConfidenceBand, confidence);
        QImage expected(GraphWidth, GraphHeight, QImage::Format_RGB32);
        GraphContent content = ProgramGraphContent(Model::Polynomial);
        content.statistics = &statistics;
        DrawGraph(expected, appearance, content);
        const QImage shown = form_->GraphImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown, expected);
        QVERIFY(shown != plain);
    }

    // Both off again: the picture and the next GIF as before.
    Get<QAction>("appearanceAction")->trigger();
    Get<QCheckBox>("predictionBandCheckBox")->setChecked(false);
    Get<QPushButton>("appearanceOkButton")->click();
    QCOMPARE(form_->GraphImage().convertToFormat(QImage::Format_RGB32), plain);
    Get<QPushButton>("saveGifButton")->click();
    QCOMPARE(QImage(QString::fromStdString(In("run101.gif"))).convertToFormat(QImage::Format_RGB32), plain);
    QVERIFY(fs::exists(In("run101.gif")));

    // Under the other model the statistics are not those of the coefficients drawn.
    Get<QAction>("appearanceAction")->trigger();
    Get<QCheckBox>("confidenceBandCheckBox")->setChecked(true);
    Get<QCheckBox>("exponentialCheckBox")->setChecked(true);
    Get<QPushButton>("appearanceOkButton")->click();
    GraphAppearance noBands = form_->AppearanceFromControls();
    noBands.ConfidenceBand = false;
    QImage expected(GraphWidth, GraphHeight, QImage::Format_RGB32);
    DrawGraph(expected, noBands, ProgramGraphContent(Model::Exponential));
    QCOMPARE(form_->GraphImage().convertToFormat(QImage::Format_RGB32), expected);
}

// The two switches are appearance settings: written at close under "GraphArrange" while
// "Сохранять установки" is checked, and read at the next start.
void TestStatisticsPanel::bandsRemembered()
{
    Get<QCheckBox>("predictionBandCheckBox")->setChecked(true);
    form_->close();
    std::ifstream in(In("approxia.ini"));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QVERIFY2(text.find("ConfidenceBand=0\nPredictionBand=1\n") != std::string::npos, text.c_str());
    CloseWindow();
    QVERIFY(ShowWindow(dir_->path().toStdString()));
    QVERIFY(!Get<QCheckBox>("confidenceBandCheckBox")->isChecked());
    QVERIFY(Get<QCheckBox>("predictionBandCheckBox")->isChecked());
}

QTEST_MAIN(TestStatisticsPanel)
#include "tst_statisticspanel.moc"
