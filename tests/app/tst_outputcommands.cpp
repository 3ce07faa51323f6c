// The commands that work on a finished fit, through the main window: the results file,
// the GIF file, the clipboard, the value-table panel, the single-value panel and the
// calibration panel (X from a measured Y).
#include "base/ProgramState.h"
#include "app/MainWindow.h"
#include "base/CodePage.h"
#include "common/FileBytes.h"
#include "common/ScriptedUi.h"
#include "common/TemporaryFolder.h"
#include "FormTesting.h"
#include "common/StatisticsPoints.h"
#include "outputs/CalibrationText.h"
#include "outputs/NumberEntry.h"
#include "outputs/ResultsFile.h"

#include <QtTest>
#include <QtWidgets>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Shows every message in a real modal box, which takes the focus from the main window
// until it is closed, as the window's own message boxes do. The window system gives the
// main window the focus back at once, or only after the command has ended.
class ModalMessagesUi : public ScriptedUi {
public:
    explicit ModalMessagesUi(QWidget* window, bool reactivateAtOnce) : window_(window), atOnce_(reactivateAtOnce) {}

    void ShowMessage(const std::string& text, const std::string& caption) override
    {
        ScriptedUi::ShowMessage(text, caption);
        QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok);
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, &box, [&box] {
            if (box.isActiveWindow())
                box.accept();
        });
        closer.start(10);
        box.exec();
        if (atOnce_)
            QApplication::setActiveWindow(window_);
    }

private:
    QWidget* window_;
    bool atOnce_;
};

} // namespace

class TestOutputCommands : public WindowTest {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void resultsFile();
    void resultsFileWithDialog();
    void resultsFileFailure();
    void namesInWindows1251();
    void gifFiles();
    void clipboard();
    void valueTableOpening();
    void valueTableBoxes_data();
    void valueTableBoxes();
    void valueTableRejects_data();
    void valueTableRejects();
    void valueTableEscapeWithBadText();
    void valueTableRejectsWithModalMessage_data();
    void valueTableRejectsWithModalMessage();
    void valueTableLimitsAndErrors();
    void singleValue();
    void inverseOfALine();
    void inverseOfACubic();
    void inverseOutsideTheRange();
    void inverseRejects_data();
    void inverseRejects();
    void inverseRejectsWithModalMessage_data();
    void inverseRejectsWithModalMessage();
    void inverseUnderTheChosenModel();
    void inverseLimitsFollowTheFit();

private:
    template <typename T = QWidget>
    T* Get(const char* name)
    {
        return Control<T>(form_.get(), name);
    }
    QLineEdit* Box(const char* name) { return Get<QLineEdit>(name); }
    QWidget* Focused() { return QApplication::focusWidget(); }
    QStringList TextAreaLines() { return Get<QPlainTextEdit>("textArea")->toPlainText().split(QLatin1Char('\n')); }
    std::vector<std::string> TextAreaRecord();
    std::string In(const std::string& name) const { return dir_->path().toStdString() + "/" + name; }
    // Loads `content` as the data file `name` and fits a polynomial of `degree`.
    void OpenAndFit(const std::string& name, const std::string& content, int degree = 1);
    // The same with the data file at `source`, copied to the test's folder.
    void OpenAndFitCopy(const std::string& source, const std::string& name, int degree);
    // Ctrl+Shift+Y, Y and the number of readings typed, Enter in the Y box.
    void Inverse(const QString& y, const QString& replicates = "1");
    // A fit of Y = 1 + 2x + 3x^2 whose graph shows X from 0 to 10.
    void FitWithXRange0To10();
    // The value table's X column.
    QStringList TableXs();
    QStringList MessageTexts();
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(Focused(), key, modifiers); }

    std::unique_ptr<TemporaryFolder> dir_;
};

void TestOutputCommands::init()
{
    // No settings file; the data files come from the standard open dialog, which
    // ScriptedUi answers.
    dir_ = std::make_unique<TemporaryFolder>();
    QVERIFY(ShowWindow(dir_->path().toStdString()));
}

void TestOutputCommands::cleanup()
{
    CloseWindow();
    dir_.reset();
}

std::vector<std::string> TestOutputCommands::TextAreaRecord()
{
    std::vector<std::string> lines;
    for (const QString& line : TextAreaLines())
        lines.push_back(line.toStdString());
    return lines;
}

void TestOutputCommands::OpenAndFit(const std::string& name, const std::string& content, int degree)
{
    std::ofstream(In(name), std::ios::binary) << content;
    ui_->openAnswers.push_back(In(name));
    Get<QPushButton>("openButton")->click();
    Box("degreeBox")->setText(QString::number(degree));
    Get<QPushButton>("fitButton")->click();
    QVERIFY(Get("saveResultsButton")->isEnabled());
}

void TestOutputCommands::OpenAndFitCopy(const std::string& source, const std::string& name, int degree)
{
    std::ifstream in(source, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    OpenAndFit(name, content.str(), degree);
}

void TestOutputCommands::Inverse(const QString& y, const QString& replicates)
{
    QTest::keyClick(Focused(), Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(Get("inversePanel")->isVisible());
    QCOMPARE(Focused(), Get("inverseYBox"));
    Box("inverseYBox")->setText(y);
    Box("inverseReplicatesBox")->setText(replicates);
    Key(Qt::Key_Return);
}

void TestOutputCommands::FitWithXRange0To10()
{
    OpenAndFit("square.dat", "0 1\n1 6\n2 17\n3 34\n", 2);
    Get<QPushButton>("setRangesButton")->click();
    Box("xMaxBox")->setText("10");
    Box("xMinBox")->setText("0");
    Get<QPushButton>("rangesOkButton")->click();
    QCOMPARE(static_cast<double>(Program.XMin), 0.0);
    QCOMPARE(static_cast<double>(Program.XMax), 10.0);
}

QStringList TestOutputCommands::TableXs()
{
    const QStringList lines = TextAreaLines();
    const qsizetype heading = lines.indexOf(QString::fromUtf8(" №\tX\tY"));
    QStringList xs;
    for (qsizetype i = heading + 1; heading >= 0 && i < lines.size(); ++i)
        xs << lines[i].section(QLatin1Char('\t'), 1, 1);
    return xs;
}

QStringList TestOutputCommands::MessageTexts()
{
    QStringList texts;
    for (const ShownMessage& message : ui_->messages)
        texts << QString::fromStdString(message.text) + " / " + QString::fromStdString(message.caption);
    return texts;
}

// ---- Results file -------------------------------------------------------------------

void TestOutputCommands::resultsFile()
{
    OpenAndFit("run1.dat", "1 2\n2 3\n3 5\n");
    const std::vector<std::string> report = TextAreaRecord();
    Get<QPushButton>("saveResultsButton")->click();
    QCOMPARE(MessageTexts(), QStringList{"Запись произведена. Файл run1.res / Запись"});
    QCOMPARE(ReadBytes(In("run1.res")), ResultsRecord(report));
    QCOMPARE(Focused(), Get("degreeBox"));
    QCOMPARE(Box("degreeBox")->selectedText(), QString("1"));

    // Ctrl+S appends a second record, after the table and a single value that followed.
    Get<QWidget>("openButton")->setFocus();
    QTest::keyClick(Focused(), Qt::Key_T, Qt::ControlModifier);
    Get<QPushButton>("tableOkButton")->click();
    QTest::keyClick(Focused(), Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClicks(Box("singleValueBox"), "2");
    Key(Qt::Key_Return);
    const std::vector<std::string> table = TextAreaRecord();
    QVERIFY(TextAreaLines().last().startsWith("X = 2   Y = "));
    Key(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(MessageTexts().value(1), QString("Файл run1.res уже существует.\n Записи будут добавлены в этот файл. / Запись"));
    QCOMPARE(ui_->messages.size(), std::size_t(2));
    QCOMPARE(ReadBytes(In("run1.res")), ResultsRecord(report) + ResultsRecord(table));
    QVERIFY(ui_->saveDialogPresets.empty());

    // After an exponential fit the focus goes to the fit button.
    Get<QCheckBox>("exponentialCheckBox")->click();
    Get<QPushButton>("fitButton")->click();
    Get<QPushButton>("saveResultsButton")->click();
    QCOMPARE(Focused(), Get("fitButton"));
    QCOMPARE(ui_->messages.size(), std::size_t(3));
}

void TestOutputCommands::resultsFileWithDialog()
{
    OpenAndFit("run1.dat", "1 2\n2 3\n3 5\n");
    Get<QCheckBox>("saveDialogCheckBox")->setChecked(true);
    const QString report = Get<QPlainTextEdit>("textArea")->toPlainText();

    // Cancel: nothing written, nothing shown, the focus stays.
    Get<QWidget>("saveGifButton")->setFocus();
    Get<QPushButton>("saveResultsButton")->click();
    QCOMPARE(ui_->saveDialogPresets, std::vector<std::string>{In("run1.res")});
    QVERIFY(!fs::exists(In("run1.res")));
    QVERIFY(ui_->messages.empty());
    QCOMPARE(Focused(), Get("saveGifButton"));

    // A new file chosen in the dialog: no confirmation.
    ui_->saveAnswers.push_back(In("chosen.txt"));
    Get<QPushButton>("saveResultsButton")->click();
    QVERIFY(ui_->messages.empty());
    QCOMPARE(ReadBytes(In("chosen.txt")), ResultsRecord(TextAreaRecord()));
    QCOMPARE(Focused(), Get("degreeBox"));
    // An existing one: the "already exists" notice all the same.
    ui_->saveAnswers.push_back(In("chosen.txt"));
    Get<QPushButton>("saveResultsButton")->click();
    QCOMPARE(MessageTexts(), QStringList{"Файл chosen.txt уже существует.\n Записи будут добавлены в этот файл. / Запись"});
    QCOMPARE(ReadBytes(In("chosen.txt")).size(), 2 * ResultsRecord(TextAreaRecord()).size());
    QCOMPARE(Get<QPlainTextEdit>("textArea")->toPlainText(), report);
}

void TestOutputCommands::resultsFileFailure()
{
    OpenAndFit("run1.dat", "1 2\n2 3\n3 5\n");
    fs::create_directory(In("run1.res"));
    Get<QWidget>("copyGraphButton")->setFocus();
    Get<QPushButton>("saveResultsButton")->click();
    QCOMPARE(ui_->messages.size(), std::size_t(2));
    QCOMPARE(ui_->messages[0].caption, std::string("Запись"));  // it exists
    QCOMPARE(ui_->messages[1].caption, std::string("Error"));
    QVERIFY2(ui_->messages[1].text.find(std::strerror(EISDIR)) != std::string::npos, ui_->messages[1].text.c_str());
    QVERIFY(ui_->messages[1].text.find("run1.res") != std::string::npos);
    QVERIFY(fs::is_directory(In("run1.res")));
    QCOMPARE(Focused(), Get("copyGraphButton"));  // the command stopped before the focus step

    // The window goes on working.
    fs::remove(In("run1.res"));
    Get<QPushButton>("saveResultsButton")->click();
    QCOMPARE(ui_->messages.size(), std::size_t(3));
    QCOMPARE(ReadBytes(In("run1.res")), ResultsRecord(TextAreaRecord()));
}

// A data file named in Windows-1251, as the files of the Windows program are: the title
// and the report show its letters, and the results record, itself in Windows-1251, holds
// the name's own bytes. The notices and messages name it by its bytes, as approxia-fit's
// JSON keeps them; the message box shows their letters.
void TestOutputCommands::namesInWindows1251()
{
    const std::string data = "\xC4\xE0\xED\xED\xFB\xE5";  // "Данные"
    OpenAndFit(data + ".dat", "1 2\n2 3\n3 5\n");
    QCOMPARE(form_->windowTitle(), "Approxia  " + dir_->path() + "/Данные.dat");
    QCOMPARE(TextAreaLines().value(0), QString("Файл с данными Данные.dat"));
    Get<QPushButton>("saveResultsButton")->click();
    Get<QPushButton>("saveResultsButton")->click();
    Get<QPushButton>("saveGifButton")->click();
    const auto texts = [this] {
        std::vector<std::string> texts;
        for (const ShownMessage& message : ui_->messages)
            texts.push_back(message.text);
        return texts;
    };
    QCOMPARE(texts(), (std::vector<std::string>{"Запись произведена. Файл " + data + ".res",
                                               "Файл " + data + ".res уже существует.\n Записи будут добавлены в этот файл.",
                                               "Файл " + data + "00.gif сохранен"}));
    const std::string firstLine = "\r\n\xD4\xE0\xE9\xEB \xF1 \xE4\xE0\xED\xED\xFB\xEC\xE8 " + data + ".dat\r\n";
    const std::string record = ReadBytes(In(data + ".res"));
    QCOMPARE(record.substr(0, firstLine.size()), firstLine);
    QCOMPARE(record, ResultsRecord(TextAreaRecord()) + ResultsRecord(TextAreaRecord()));
    QVERIFY(fs::exists(In(data + "00.gif")));

    ui_->messages.clear();
    std::ofstream(In("\xDF.dat"), std::ios::binary) << "1 2\n";  // "Я.dat"
    for (const std::string& name : {std::string("\xDF.dat"), std::string("\xCD\xE5\xF2.dat")}) {  // "Нет.dat"
        ui_->openAnswers.push_back(In(name));
        Get<QPushButton>("openButton")->click();
    }
    QCOMPARE(texts().at(0), std::string("Недостаточно данных \xDF.dat"));
    QVERIFY2(texts().at(1).starts_with("Cannot open file " + In("\xCD\xE5\xF2.dat") + ": "), texts().at(1).c_str());
}

// ---- Graph export -------------------------------------------------------------------

void TestOutputCommands::gifFiles()
{
    OpenAndFit("run1.dat", "1 2\n2 3\n3 5\n");
    const QImage graph = form_->GraphImage().convertToFormat(QImage::Format_RGB32);
    Get<QPushButton>("saveGifButton")->click();
    QCOMPARE(MessageTexts(), QStringList{"Файл run100.gif сохранен / График"});
    QCOMPARE(QImage(QString::fromStdString(In("run100.gif"))).convertToFormat(QImage::Format_RGB32), graph);
    Key(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(MessageTexts().value(1), QString("Файл run101.gif сохранен / График"));
    QVERIFY(fs::exists(In("run101.gif")));

    // With the dialog: the numbered name preset, the chosen name as it is, no message;
    // Cancel writes nothing.
    Get<QCheckBox>("saveDialogCheckBox")->setChecked(true);
    ui_->saveAnswers.push_back(In("graph"));
    Get<QPushButton>("saveGifButton")->click();
    QCOMPARE(ui_->saveDialogPresets, std::vector<std::string>{In("run102.gif")});
    QCOMPARE(QImage(QString::fromStdString(In("graph")), "GIF").size(), QSize(622, 476));
    Get<QPushButton>("saveGifButton")->click();
    QCOMPARE(ui_->messages.size(), std::size_t(2));
    QVERIFY(!fs::exists(In("run102.gif")));

    // A folder that is not there: the system's reason, and the window goes on.
    ui_->saveAnswers.push_back(In("gone/graph.gif"));
    Get<QPushButton>("saveGifButton")->click();
    QCOMPARE(ui_->messages.size(), std::size_t(3));
    QCOMPARE(ui_->messages[2].caption, std::string("Error"));
    QVERIFY2(ui_->messages[2].text.find(std::strerror(ENOENT)) != std::string::npos, ui_->messages[2].text.c_str());
    Get<QCheckBox>("saveDialogCheckBox")->setChecked(false);
    Get<QPushButton>("saveGifButton")->click();
    QCOMPARE(MessageTexts().value(3), QString("Файл run102.gif сохранен / График"));
}

void TestOutputCommands::clipboard()
{
    OpenAndFit("run1.dat", "1 2\n2 3\n3 5\n");
    QGuiApplication::clipboard()->clear();
    Get<QPushButton>("copyGraphButton")->click();
    QImage copied = QGuiApplication::clipboard()->image();
    QCOMPARE(copied.size(), QSize(622, 476));
    QCOMPARE(copied.convertToFormat(QImage::Format_RGB32), form_->GraphImage().convertToFormat(QImage::Format_RGB32));
    QVERIFY(ui_->messages.empty());

    // Ctrl+Alt+C copies the graph of the next fit.
    OpenAndFit("run2.dat", "1 9\n2 3\n3 5\n4 1\n", 2);
    Key(Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    copied = QGuiApplication::clipboard()->image();
    QCOMPARE(copied.convertToFormat(QImage::Format_RGB32), form_->GraphImage().convertToFormat(QImage::Format_RGB32));
}

// ---- Value table --------------------------------------------------------------------

void TestOutputCommands::valueTableOpening()
{
    FitWithXRange0To10();
    QTest::keyClick(Focused(), Qt::Key_T, Qt::ControlModifier);
    QVERIFY(Get("valueTablePanel")->isVisible());
    QCOMPARE(Box("tableFromBox")->text(), QString("0"));
    QCOMPARE(Box("tableToBox")->text(), QString("10"));
    QCOMPARE(Box("tableStepBox")->text(), QString("1.25"));
    QCOMPARE(Box("tableCountBox")->text(), QString("9"));
    QCOMPARE(Focused(), Get("tableFromBox"));
    QCOMPARE(Box("tableFromBox")->selectedText(), QString("0"));

    // Enter walks to the count box, which takes the focus with its text unselected.
    Key(Qt::Key_Return);
    QCOMPARE(Box("tableToBox")->selectedText(), QString("10"));
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    QCOMPARE(Focused(), Get("tableCountBox"));
    QCOMPARE(Box("tableCountBox")->selectedText(), QString());
    Key(Qt::Key_Return);
    QCOMPARE(Focused(), Get("tableOkButton"));
    Key(Qt::Key_Return);
    QVERIFY(Get("valueTablePanel")->isHidden());
    const QStringList lines = TextAreaLines();
    QCOMPARE(lines.mid(0, 6), (QStringList{"Файл с данными square.dat", "Коэффициенты полинома 2 степени:", "A0 = 1",
                                           "A1 = 2", "A2 = 3", " №\tX\tY"}));
    QCOMPARE(TableXs(), (QStringList{"0", "1.25", "2.5", "3.75", "5", "6.25", "7.5", "8.75", "10"}));
    QCOMPARE(lines.value(7), QString("2\t1.25\t8.188"));
    QVERIFY(ui_->messages.empty());

    // The panel opens again with the values left by the last use.
    Program.TableXFrom = 0.12345L;
    Get<QWidget>("openButton")->setFocus();
    QTest::keyClick(Focused(), Qt::Key_T, Qt::ControlModifier);
    QCOMPARE(Box("tableFromBox")->text(), QString("0.123"));
    QCOMPARE(Box("tableCountBox")->text(), QString("9"));
    Get<QPushButton>("tableOkButton")->click();
    QCOMPARE(TableXs().value(0), QString("0.123"));
}

// A value typed into a box takes effect when the focus leaves the box, whatever moves it.
void TestOutputCommands::valueTableBoxes_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("leave");
    QTest::addColumn<QString>("otherBox");
    QTest::addColumn<QString>("otherText");
    QTest::addColumn<QStringList>("xs");
    QTest::newRow("count 5, Enter") << "tableCountBox" << "5" << "enter" << "tableStepBox" << "2.5" << QStringList{"0", "2.5", "5", "7.5", "10"};
    QTest::newRow("count 5, Tab") << "tableCountBox" << "5" << "tab" << "tableStepBox" << "2.5" << QStringList{"0", "2.5", "5", "7.5", "10"};
    QTest::newRow("count 3 in hex, OK clicked") << "tableCountBox" << "$3" << "mouse" << "tableStepBox" << "5" << QStringList{"0", "5", "10"};
    QTest::newRow("count 5, OK pressed") << "tableCountBox" << "5" << "ok" << "tableStepBox" << "2.5" << QStringList{"0", "2.5", "5", "7.5", "10"};
    QTest::newRow("step 3, OK clicked") << "tableStepBox" << "3" << "mouse" << "tableCountBox" << "4" << QStringList{"0", "3", "6", "9"};
    QTest::newRow("step 4 rounds to 2 steps") << "tableStepBox" << "4" << "ok" << "tableCountBox" << "3" << QStringList{"0", "4", "8"};
    // Passing through the count box makes the step agree with the count again.
    QTest::newRow("step 3, Enter to the count") << "tableStepBox" << "3" << "enter" << "tableCountBox" << "4"
                                                << QStringList{"0", "3.333", "6.667", "10"};
    QTest::newRow("last X alone keeps step and count") << "tableToBox" << "20" << "mouse" << "tableStepBox" << "1.25"
                                                       << QStringList{"0", "1.25", "2.5", "3.75", "5", "6.25", "7.5", "8.75", "10"};
    QTest::newRow("last X, then through the step") << "tableToBox" << "20" << "tab" << "tableCountBox" << "17"
                                                   << QStringList{"0", "1.25", "2.5", "3.75", "5", "6.25", "7.5", "8.75", "10",
                                                                  "11.25", "12.5", "13.75", "15", "16.25", "17.5", "18.75", "20"};
    QTest::newRow("first X") << "tableFromBox" << "-5" << "mouse" << "tableCountBox" << "9"
                             << QStringList{"-5", "-3.75", "-2.5", "-1.25", "0", "1.25", "2.5", "3.75", "5"};
}

void TestOutputCommands::valueTableBoxes()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, leave);
    QFETCH(QString, otherBox);
    QFETCH(QString, otherText);
    QFETCH(QStringList, xs);
    FitWithXRange0To10();
    form_->OnValueTableClicked();
    QLineEdit* edit = Box(box.toLatin1().constData());
    QTest::mouseClick(edit, Qt::LeftButton);
    QCOMPARE(Focused(), edit);
    edit->setText(text);
    auto* ok = Get<QPushButton>("tableOkButton");
    if (leave == "enter" || leave == "tab") {
        Key(leave == "enter" ? Qt::Key_Return : Qt::Key_Tab);
        ok->click();
    } else if (leave == "mouse") {
        QTest::mouseClick(ok, Qt::LeftButton);
    } else {
        ok->click();  // the button takes the focus as a click gives it
    }
    QCOMPARE(Box(otherBox.toLatin1().constData())->text(), otherText);
    QVERIFY(Get("valueTablePanel")->isHidden());
    QCOMPARE(TableXs(), xs);
    QVERIFY(ui_->messages.empty());
}

// A text that is not a number: the message, the focus back in the box, the panel open,
// and no other box sees the focus come and go.
void TestOutputCommands::valueTableRejects_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("leave");
    QTest::newRow("first X, Enter") << "tableFromBox" << "abc" << "enter";
    QTest::newRow("last X, decimal comma, Tab") << "tableToBox" << "1,5" << "tab";
    QTest::newRow("step, empty, OK clicked") << "tableStepBox" << "" << "mouse";
    QTest::newRow("count, not whole, Enter") << "tableCountBox" << "2.5" << "enter";
    QTest::newRow("count beyond 32 bits, OK pressed") << "tableCountBox" << "4294967296" << "ok";
    QTest::newRow("step giving a count beyond 32 bits") << "tableStepBox" << "1e-12" << "enter";
}

void TestOutputCommands::valueTableRejects()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, leave);
    FitWithXRange0To10();
    const QStringList report = TextAreaLines();
    form_->OnValueTableClicked();
    QLineEdit* edit = Box(box.toLatin1().constData());
    QTest::mouseClick(edit, Qt::LeftButton);
    QCOMPARE(Focused(), edit);
    // Every other box holds a text that does not read either: a focus that only passed
    // through one of them would show a second message.
    for (const char* name : {"tableFromBox", "tableToBox", "tableStepBox", "tableCountBox"})
        Box(name)->setText("bad");
    edit->setText(text);
    if (leave == "enter")
        Key(Qt::Key_Return);
    else if (leave == "tab")
        Key(Qt::Key_Tab);
    else if (leave == "mouse")
        QTest::mouseClick(Get("tableOkButton"), Qt::LeftButton);
    else
        Get<QPushButton>("tableOkButton")->click();
    QCOMPARE(MessageTexts(), QStringList{"Нечисловое значение / Error"});
    QCOMPARE(Focused(), edit);
    QVERIFY(Get("valueTablePanel")->isVisible());
    QCOMPARE(TextAreaLines(), report);
    QCOMPARE(edit->text(), text);
    // The text is selected again, so that typing replaces it; the count box never
    // selects its text.
    if (box == "tableCountBox") {
        QCOMPARE(edit->selectedText(), QString());
    } else {
        QCOMPARE(edit->selectedText(), text);
        Key(Qt::Key_7);
        QCOMPARE(edit->text(), QString("7"));
    }
}

// The message box takes the focus while the focus is on its way to the next control:
// when the box closes, the focus is back in the box that did not read, and neither the
// next control nor the button clicked has seen it.
void TestOutputCommands::valueTableRejectsWithModalMessage_data()
{
    QTest::addColumn<QString>("leave");
    QTest::addColumn<bool>("reactivateAtOnce");
    QTest::newRow("Enter") << "enter" << true;
    QTest::newRow("Enter, window active later") << "enter" << false;
    QTest::newRow("OK clicked") << "mouse" << true;
    QTest::newRow("OK clicked, window active later") << "mouse" << false;
}

void TestOutputCommands::valueTableRejectsWithModalMessage()
{
    QFETCH(QString, leave);
    QFETCH(bool, reactivateAtOnce);
    FitWithXRange0To10();
    const QStringList report = TextAreaLines();
    ui_.reset();
    ui_ = std::make_unique<ModalMessagesUi>(form_.get(), reactivateAtOnce);
    form_->OnValueTableClicked();
    Box("tableFromBox")->setText("abc");
    Box("tableToBox")->setText("bad");
    if (leave == "enter")
        Key(Qt::Key_Return);
    else
        QTest::mouseClick(Get("tableOkButton"), Qt::LeftButton);
    QApplication::setActiveWindow(form_.get());
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QCOMPARE(MessageTexts(), QStringList{"Нечисловое значение / Error"});
    QCOMPARE(Focused(), Get("tableFromBox"));
    QCOMPARE(Box("tableFromBox")->selectedText(), QString("abc"));
    QVERIFY(Get("valueTablePanel")->isVisible());
    QCOMPARE(TextAreaLines(), report);
    // The next exit is tableFromBox's own.
    Box("tableFromBox")->setText("1");
    Key(Qt::Key_Tab);
    QCOMPARE(ui_->messages.size(), std::size_t(1));
    QCOMPARE(static_cast<double>(Program.TableXFrom), 1.0);
}

void TestOutputCommands::valueTableEscapeWithBadText()
{
    FitWithXRange0To10();
    form_->OnValueTableClicked();
    Key(Qt::Key_Return);
    QCOMPARE(Focused(), Get("tableToBox"));
    Box("tableToBox")->setText("x");
    Key(Qt::Key_Escape);
    QCOMPARE(MessageTexts(), QStringList{"Нечисловое значение / Error"});
    QVERIFY(Get("valueTablePanel")->isHidden());
    QCOMPARE(Focused(), Get("openButton"));
    QCOMPARE(static_cast<double>(Program.TableXTo), 10.0);

    // A good text is read on Escape as on any other exit.
    form_->OnValueTableClicked();
    Box("tableFromBox")->setText("2");
    Key(Qt::Key_Escape);
    QCOMPARE(static_cast<double>(Program.TableXFrom), 2.0);
    QCOMPARE(ui_->messages.size(), std::size_t(1));
}

void TestOutputCommands::valueTableLimitsAndErrors()
{
    FitWithXRange0To10();
    const QStringList report = TextAreaLines();
    form_->OnValueTableClicked();

    // More rows than a table holds: refused at OK, the panel stays for another count.
    Box("tableCountBox")->setFocus();
    Box("tableCountBox")->setText("200000");
    Get<QPushButton>("tableOkButton")->click();
    QCOMPARE(MessageTexts(), QStringList{"Слишком много строк в таблице: не более 100000 / Error"});
    QVERIFY(Get("valueTablePanel")->isVisible());
    QCOMPARE(Focused(), Get("tableCountBox"));
    QCOMPARE(TextAreaLines(), report);

    // A count of 1 divides by zero: the error ends the box's check, the focus goes on,
    // and OK then lists the one row.
    Box("tableCountBox")->setText("1");
    Key(Qt::Key_Return);
    QCOMPARE(MessageTexts().value(1), QString("Floating point division by zero / Error"));
    QCOMPARE(Focused(), Get("tableOkButton"));
    Key(Qt::Key_Return);
    QCOMPARE(TableXs(), QStringList{"0"});

    // An overflow in a row ends the command with the rows before it in the text area.
    form_->OnValueTableClicked();  // set up again from the graph's range
    QCOMPARE(Box("tableCountBox")->text(), QString("9"));
    Key(Qt::Key_Return);
    Box("tableToBox")->setText("1e3000");
    QTest::mouseClick(Box("tableCountBox"), Qt::LeftButton);
    Box("tableCountBox")->setText("3");
    Key(Qt::Key_Return);
    QCOMPARE(Box("tableStepBox")->text(), QString("5E2999"));
    Key(Qt::Key_Return);
    QVERIFY(Get("valueTablePanel")->isHidden());
    QCOMPARE(ui_->messages.size(), std::size_t(3));
    QCOMPARE(ui_->messages.back().text, std::string("Floating point overflow"));
    QCOMPARE(TableXs(), QStringList{"0"});
    // The window goes on working.
    form_->OnValueTableClicked();
    QVERIFY(Get("valueTablePanel")->isVisible());
}

// ---- Single value -------------------------------------------------------------------

void TestOutputCommands::singleValue()
{
    OpenAndFit("square.dat", "0 1\n1 6\n2 17\n3 34\n", 2);
    const QStringList report = TextAreaLines();
    QTest::keyClick(Focused(), Qt::Key_Y, Qt::ControlModifier);
    QVERIFY(Get("singleValuePanel")->isVisible());
    QCOMPARE(Focused(), Get("singleValueBox"));
    auto* box = Box("singleValueBox");

    // Not a number: the message, the focus and the panel stay, the text area is unchanged.
    QTest::keyClicks(box, "1,5");
    Key(Qt::Key_Return);
    QCOMPARE(MessageTexts(), QStringList{"Нечисловое значение / Error"});
    QVERIFY(Get("singleValuePanel")->isVisible());
    QCOMPARE(Focused(), box);
    QCOMPARE(TextAreaLines(), report);

    box->setText("2");
    Key(Qt::Key_Return);
    QVERIFY(Get("singleValuePanel")->isHidden());
    QCOMPARE(TextAreaLines(), report + QStringList{"X = 2   Y = 17"});

    // Enter with a modifier, from the panel opened again with the last X unselected.
    form_->OnSingleValueClicked();
    QCOMPARE(box->text(), QString("2"));
    QCOMPARE(box->selectedText(), QString());
    box->setText("123.45");
    Key(Qt::Key_Enter, Qt::KeypadModifier);
    form_->OnSingleValueClicked();
    box->setText("0");
    Key(Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(TextAreaLines().mid(report.size()), (QStringList{"X = 2   Y = 17", "X = 123.5   Y = 4.597E4", "X = 0   Y = 1"}));

    // Tab into the box leaves its text unselected as well.
    form_->OnSingleValueClicked();
    Get("copyGraphButton")->setFocus();
    for (int i = 0; i < 20 && Focused() != box; ++i)
        Key(Qt::Key_Tab);
    QCOMPARE(Focused(), box);
    QCOMPARE(box->selectedText(), QString());

    // An overflow: the error, the panel already hidden, no line added.
    box->setText("1e3000");
    Key(Qt::Key_Return);
    QCOMPARE(ui_->messages.back().text, std::string("Floating point overflow"));
    QCOMPARE(TextAreaLines().size(), report.size() + 3);
}

// ---- X from a measured Y ----------------------------------------------------------

// The calibration of examples/calibration.dat (a straight line): the command waits for a
// fit, its panel shows the detection limits, Enter adds the line of X with its intervals
// (that of the engine, bit for bit in its text), more readings narrow them, Esc closes
// the panel, and Ctrl+S takes the lines into the results file.
void TestOutputCommands::inverseOfALine()
{
    std::ofstream(In("empty.dat"), std::ios::binary) << "1 2\n2 3\n3 5\n";
    ui_->openAnswers.push_back(In("empty.dat"));
    Get<QPushButton>("openButton")->click();
    QVERIFY(!Get<QMenu>("toolsMenu")->actions().isEmpty());
    QAction* command = nullptr;
    for (QAction* action : Get<QMenu>("toolsMenu")->actions())
        if (action->text() == QString("Рассчитать X по значению Y..."))
            command = action;
    QVERIFY(command && command->shortcut() == QKeySequence("Ctrl+Shift+Y"));
    QVERIFY(!command->isEnabled());
    QTest::keyClick(Focused(), Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(Get("inversePanel")->isHidden());

    OpenAndFitCopy(APPROXIA_EXAMPLES "/calibration.dat", "sensor.dat", 1);
    QVERIFY(command->isEnabled());
    const QStringList report = TextAreaLines();
    const FitStatistics statistics = StatisticsOf(Load(In("sensor.dat")), 2);
    Inverse("12.5");
    QVERIFY(Get("inversePanel")->isHidden());
    const QString line = "Y = 12.5   X = 26.29   (95 %: 26.07 … 26.51; по Вальду: 26.07 … 26.51)";
    QCOMPARE(QString::fromStdString(InverseLine(PredictX(statistics, 12.5L))), line);
    QCOMPARE(TextAreaLines(), report + QStringList{line});

    Inverse("12.5", "3");
    QCOMPARE(TextAreaLines().last(), QString("Y = 12.5 (k = 3)   X = 26.29   (95 %: 26.15 … 26.43; по Вальду: 26.15 … 26.43)"));
    // Opened again: the last Y unselected, the readings kept, the limits of the line.
    QTest::keyClick(Focused(), Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(Box("inverseYBox")->text(), QString("12.5"));
    QCOMPARE(Box("inverseYBox")->selectedText(), QString());
    QCOMPARE(Box("inverseReplicatesBox")->text(), QString("3"));
    QCOMPARE(Get<QLabel>("inverseLimitsLabel")->text(),
             QString("Предел обнаружения (3,3·s/|b|) = 0.307, предел количественного определения (10·s/|b|) = 0.9302"));
    Key(Qt::Key_Escape);
    QVERIFY(Get("inversePanel")->isHidden());
    QCOMPARE(TextAreaLines().size(), report.size() + 2);

    const std::vector<std::string> record = TextAreaRecord();
    Key(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(ReadBytes(In("sensor.res")), ResultsRecord(record));
    QVERIFY(ReadBytes(In("sensor.res")).find(ToWindows1251(line.toStdString())) != std::string::npos);
}

// An S-shaped cubic that Y = 10 crosses three times: every root and every piece on the
// one line; also through the OK button, and with the level of the statistics panel.
void TestOutputCommands::inverseOfACubic()
{
    OpenAndFitCopy(APPROXIA_TEST_DATA "/statistics/scurve.dat", "scurve.dat", 3);
    Inverse("10");
    QCOMPARE(TextAreaLines().last(), QString("Y = 10   X = 1.997; 4.991; 7.984   (95 %: 1.822 … 2.211; 4.605 … 5.378; 7.77 … "
                                             "8.16; по Вальду: 1.806 … 2.188; 4.612 … 5.371; 7.793 … 8.176)"));
    QTest::keyClick(Focused(), Qt::Key_I, Qt::ControlModifier);
    Get<QLineEdit>("statisticsLevelBox")->setText("0.99");
    Get<QPushButton>("statisticsOkButton")->click();
    QTest::keyClick(Focused(), Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier);
    Box("inverseYBox")->setText("12.3");
    Get<QPushButton>("inverseOkButton")->click();
    QVERIFY(Get("inversePanel")->isHidden());
    const FitStatistics at99 = StatisticsOf(Load(In("scurve.dat")), 4, false, 0.99);
    QCOMPARE(TextAreaLines().last(), QString::fromStdString(InverseLine(PredictX(at99, 12.3L))));
    QVERIFY(TextAreaLines().last().startsWith("Y = 12.3   X = 8.487   (99 %: 2.493 … 4.166; 8.31 … 8.644;"));
    QCOMPARE(Get<QLabel>("inverseLimitsLabel")->text(), QString(DetectionLimitsOnlyForLineText));
}

// A Y beyond the curve, and one just beyond the range: no solution, or the nearest root
// outside, marked.
void TestOutputCommands::inverseOutsideTheRange()
{
    OpenAndFitCopy(APPROXIA_EXAMPLES "/calibration.dat", "sensor.dat", 1);
    Inverse("1000");
    QCOMPARE(TextAreaLines().last(), QString("Y = 1000   нет решения в диапазоне X; части интервала вдали от диапазона X не показаны"));
    Inverse("2");
    QCOMPARE(TextAreaLines().last(), QString("Y = 2   X = -0.04615   (95 %: -0.2822 … 0.1896; по Вальду: -0.282 … 0.1897)   "
                                             "нет решения в диапазоне X; экстраполяция: корень вне диапазона X"));
}

// Y that is not a number, or a number of readings that is not a whole number from 1: the
// message, the focus back in that box, the panel open and the text area as it was.
void TestOutputCommands::inverseRejects_data()
{
    QTest::addColumn<QString>("y");
    QTest::addColumn<QString>("replicates");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("box");
    QTest::newRow("decimal comma") << "12,5" << "1" << NotANumberText << "inverseYBox";
    QTest::newRow("empty Y") << "" << "1" << NotANumberText << "inverseYBox";
    QTest::newRow("trailing space") << "12.5 " << "1" << NotANumberText << "inverseYBox";
    QTest::newRow("readings: letters") << "12.5" << "three" << NotANumberText << "inverseReplicatesBox";
    QTest::newRow("readings: 0") << "12.5" << "0" << ReplicatesText << "inverseReplicatesBox";
    QTest::newRow("readings: 2.5") << "12.5" << "2.5" << ReplicatesText << "inverseReplicatesBox";
    QTest::newRow("readings: -3") << "12.5" << "-3" << ReplicatesText << "inverseReplicatesBox";
}

void TestOutputCommands::inverseRejects()
{
    QFETCH(QString, y);
    QFETCH(QString, replicates);
    QFETCH(QString, message);
    QFETCH(QString, box);
    OpenAndFitCopy(APPROXIA_EXAMPLES "/calibration.dat", "sensor.dat", 1);
    const QStringList report = TextAreaLines();
    Inverse(y, replicates);
    QCOMPARE(MessageTexts(), QStringList{message + " / Error"});
    QVERIFY(Get("inversePanel")->isVisible());
    QCOMPARE(Focused(), Get(box.toLatin1().constData()));
    QCOMPARE(TextAreaLines(), report);
    // Put right, Enter in the box of the readings computes too.
    Box("inverseYBox")->setText("12.5");
    Box("inverseReplicatesBox")->setText("1");
    Box("inverseReplicatesBox")->setFocus();
    Key(Qt::Key_Return);
    QVERIFY(Get("inversePanel")->isHidden());
    QCOMPARE(TextAreaLines().size(), report.size() + 1);
}

// The messages in real modal boxes, the window active again at once or later: the focus
// still goes back into the box.
void TestOutputCommands::inverseRejectsWithModalMessage_data()
{
    valueTableRejectsWithModalMessage_data();
}

void TestOutputCommands::inverseRejectsWithModalMessage()
{
    QFETCH(QString, leave);
    QFETCH(bool, reactivateAtOnce);
    OpenAndFitCopy(APPROXIA_EXAMPLES "/calibration.dat", "sensor.dat", 1);
    const QStringList report = TextAreaLines();
    ui_.reset();
    ui_ = std::make_unique<ModalMessagesUi>(form_.get(), reactivateAtOnce);
    form_->OnInverseClicked();
    Box("inverseYBox")->setText("20");
    Box("inverseReplicatesBox")->setText("0");
    if (leave == "enter")
        Key(Qt::Key_Return);
    else
        QTest::mouseClick(Get("inverseOkButton"), Qt::LeftButton);
    QApplication::setActiveWindow(form_.get());
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QCOMPARE(MessageTexts(), QStringList{QString(ReplicatesText) + " / Error"});
    QCOMPARE(Focused(), Get("inverseReplicatesBox"));
    QCOMPARE(Box("inverseReplicatesBox")->selectedText(), QString("0"));
    QVERIFY(Get("inversePanel")->isVisible());
    QCOMPARE(TextAreaLines(), report);
}

// X is read off the fit of the model that "Экспонента" chooses: an exponential fit reads
// ln Y on its line; with the check box changed after a fit there is nothing to read off.
void TestOutputCommands::inverseUnderTheChosenModel()
{
    OpenAndFitCopy(APPROXIA_EXAMPLES "/decay.dat", "decay.dat", 1);
    Get<QCheckBox>("exponentialCheckBox")->click();
    Get<QPushButton>("fitButton")->click();
    Inverse("3");
    QCOMPARE(TextAreaLines().last(), QString("Y = 3   X = 3.4   (95 %: 3.349 … 3.452; по Вальду: 3.349 … 3.452)"));
    Get<QCheckBox>("exponentialCheckBox")->click();
    Inverse("3");
    QCOMPARE(TextAreaLines().last(), QString("Y = 3   %1").arg(NoStatisticsOfModelText));
}

// The panel stays open through another fit, and its detection limits follow it.
void TestOutputCommands::inverseLimitsFollowTheFit()
{
    OpenAndFitCopy(APPROXIA_EXAMPLES "/calibration.dat", "sensor.dat", 1);
    form_->OnInverseClicked();
    QVERIFY(Get<QLabel>("inverseLimitsLabel")->text().startsWith("Предел обнаружения (3,3·s/|b|) = 0.307"));
    Box("degreeBox")->setText("2");
    Get<QPushButton>("fitButton")->click();
    QVERIFY(Get("inversePanel")->isVisible());
    QCOMPARE(Get<QLabel>("inverseLimitsLabel")->text(), QString(DetectionLimitsOnlyForLineText));
}

QTEST_MAIN(TestOutputCommands)
#include "tst_outputcommands.moc"
