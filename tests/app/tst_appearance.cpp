// The graph appearance panel of the main window: opening it, its focus order, the exit
// handlers of its boxes and the redraw of "OK".
#include "base/ProgramState.h"
#include "app/UpDown.h"
#include "app/MainWindow.h"
#include "common/ScriptedUi.h"
#include "FormTesting.h"
#include "app/ProgramValues.h"
#include "graph/DrawGraph.h"

#include <QtTest>
#include <QtWidgets>

#include <filesystem>
#include <fstream>
#include <memory>

class TestAppearance : public WindowTest {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void panelShowsTheAxisNames();
    void focusOrder();
    void leavingABox_data();
    void leavingABox();
    void escapeKeepsWhatTheBoxesTook();
    void okRedrawsWithTheNewSettings();
    void okBeforeTheFirstFitOnlyHides();

private:
    template <typename T = QWidget>
    T* Get(const char* name)
    {
        return Control<T>(form_.get(), name);
    }
    QWidget* Focused() { return QApplication::focusWidget(); }
    void Key(Qt::Key key) { QTest::keyClick(Focused(), key); }
    // Replaces the text of a box as typing does, with the focus in it.
    void Type(QLineEdit* box, const QString& text);
    void OpenAndFit(const std::string& content);
    void ClickOk() { QTest::mouseClick(Get("appearanceOkButton"), Qt::LeftButton); }

    QTemporaryDir dir_;
};

void TestAppearance::init()
{
    // No settings file: the defaults, with the current folder left where the test started;
    // the files come from the standard open dialog.
    QVERIFY(ShowWindow(dir_.path().toStdString()));
}

void TestAppearance::cleanup()
{
    CloseWindow();
}

void TestAppearance::Type(QLineEdit* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    if (text.isEmpty())
        QTest::keyClick(box, Qt::Key_Delete);
    else if (text.toLatin1() == text.toUtf8())
        QTest::keyClicks(box, text);
    else
        box->insert(text);  // QTest types ASCII only
    QCOMPARE(box->text(), text);
}

void TestAppearance::OpenAndFit(const std::string& content)
{
    const std::string path = dir_.path().toStdString() + "/data.dat";
    std::ofstream(path, std::ios::binary) << content;
    ui_->openAnswers.push_back(path);
    Get<QPushButton>("openButton")->click();
    Get<QPushButton>("fitButton")->click();
    QVERIFY(Get("saveResultsButton")->isEnabled());
}

void TestAppearance::panelShowsTheAxisNames()
{
    QCOMPARE(Program.XAxisName, std::string("X"));
    QCOMPARE(Program.YAxisName, std::string("Y"));
    Program.XAxisName = "t";
    Program.YAxisName = "mV";
    QTest::keyClick(Get("openButton"), Qt::Key_G, Qt::ControlModifier);
    QVERIFY(Get("appearancePanel")->isVisible());
    QCOMPARE(Get<QLineEdit>("xAxisNameBox")->text(), QString("t"));
    QCOMPARE(Get<QLineEdit>("yAxisNameBox")->text(), QString("mV"));
    QCOMPARE(Focused(), Get("yAxisNameBox"));
}

void TestAppearance::focusOrder()
{
    Get<QAction>("appearanceAction")->trigger();
    const char* const order[] = {"yAxisNameBox",   "xAxisNameBox",    "appearanceOkButton",     "markerKindBox",
                                 "markerSizeBox",  "markerColourBox", "noMarkersCheckBox",      "curveWidthBox",
                                 "curveColourBox", "noCurveCheckBox", "confidenceBandCheckBox", "predictionBandCheckBox",
                                 "savePreferencesCheckBox"};
    QCOMPARE(Focused()->objectName(), QString(order[0]));
    for (std::size_t i = 1; i < std::size(order); ++i) {
        Key(Qt::Key_Tab);
        QCOMPARE(Focused()->objectName(), QString(order[i]));
    }
    // Enter goes from the Y name to the X name to "OK".
    Get("yAxisNameBox")->setFocus();
    Key(Qt::Key_Return);
    QCOMPARE(Focused(), Get("xAxisNameBox"));
    Key(Qt::Key_Return);
    QCOMPARE(Focused(), Get("appearanceOkButton"));
}

void TestAppearance::leavingABox_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("position");  // of the box's spinner; -1: no spinner
    auto row = [](const char* name, const char* box, const char* typed, const char* shown, int position) {
        QTest::newRow(name) << QString(box) << QString::fromUtf8(typed) << QString::fromUtf8(shown) << position;
    };
    row("size above the range", "markerSizeBox", "60", "50", 50);
    row("size below the range", "markerSizeBox", "1", "2", 2);
    row("size not a number", "markerSizeBox", "abc", "4", 4);
    row("size with a leading blank", "markerSizeBox", " 12", "12", 12);
    row("size with a sign", "markerSizeBox", "+7", "7", 7);
    row("size with a fraction", "markerSizeBox", "7.5", "4", 4);
    row("size empty", "markerSizeBox", "", "4", 4);
    row("width below the range", "curveWidthBox", "0", "1", 1);
    row("width not a number", "curveWidthBox", "abc", "2", 2);
    row("width above the range", "curveWidthBox", "11", "10", 10);
    row("width negative", "curveWidthBox", "-3", "1", 1);
    row("width within", "curveWidthBox", "5", "5", 5);
    row("Y name cut", "yAxisNameBox", "Time", "Tim", -1);
    row("Y name in Cyrillic", "yAxisNameBox", "Время", "Вре", -1);
    row("X name cut", "xAxisNameBox", "mm/s", "mm", -1);
    row("X name empty", "xAxisNameBox", "", "", -1);
}

void TestAppearance::leavingABox()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, position);
    Get<QAction>("appearanceAction")->trigger();
    auto* edit = Get<QLineEdit>(box.toLatin1().constData());
    Type(edit, typed);
    Key(Qt::Key_Tab);
    QVERIFY(Focused() != edit);
    QCOMPARE(edit->text(), shown);
    if (box == "markerSizeBox" || box == "curveWidthBox")
        QCOMPARE(Get<UpDown>(box == "markerSizeBox" ? "markerSizeSpinner" : "curveWidthSpinner")->Position(), position);
    if (box == "yAxisNameBox")
        QCOMPARE(QString::fromStdString(Program.YAxisName), shown);
    if (box == "xAxisNameBox")
        QCOMPARE(QString::fromStdString(Program.XAxisName), shown);
    // The spinner then steps from the number the box shows.
    if (position > 0) {
        edit->setFocus();
        Key(Qt::Key_Down);
        QCOMPARE(edit->text(), QString::number(std::max(position - 1, box == "markerSizeBox" ? 2 : 1)));
    }
}

void TestAppearance::escapeKeepsWhatTheBoxesTook()
{
    Get<QAction>("appearanceAction")->trigger();
    Type(Get<QLineEdit>("yAxisNameBox"), "Time");
    Type(Get<QLineEdit>("markerSizeBox"), "60");
    Key(Qt::Key_Escape);
    QVERIFY(Get("appearancePanel")->isHidden());
    QCOMPARE(Get<QLineEdit>("markerSizeBox")->text(), QString("50"));
    QCOMPARE(Program.YAxisName, std::string("Tim"));
    // Reopening shows the name taken.
    Get<QAction>("appearanceAction")->trigger();
    QCOMPARE(Get<QLineEdit>("yAxisNameBox")->text(), QString("Tim"));
}

void TestAppearance::okRedrawsWithTheNewSettings()
{
    OpenAndFit("1 1\n2 4\n3 9\n4 16\n");
    const QImage before = form_->GraphImage();

    // "OK" without changes draws the same picture again.
    Get<QAction>("appearanceAction")->trigger();
    ClickOk();
    QVERIFY(Get("appearancePanel")->isHidden());
    QCOMPARE(form_->GraphImage(), before);

    // Values typed last are taken by the box's exit handler before "OK" draws.
    Get<QAction>("appearanceAction")->trigger();
    Get<QComboBox>("markerKindBox")->setCurrentIndex(3);
    Get<QComboBox>("markerColourBox")->setCurrentIndex(12);  // clBlue
    Get<QComboBox>("curveColourBox")->setCurrentIndex(2);    // clGreen
    Type(Get<QLineEdit>("curveWidthBox"), "0");
    Type(Get<QLineEdit>("yAxisNameBox"), "Time");
    Type(Get<QLineEdit>("xAxisNameBox"), "mm/s");
    Type(Get<QLineEdit>("markerSizeBox"), "60");
    ClickOk();
    QVERIFY(Get("appearancePanel")->isHidden());
    QCOMPARE(Get<QLineEdit>("markerSizeBox")->text(), QString("50"));
    QCOMPARE(Program.XAxisName, std::string("mm"));

    // Triangles of 50 pixels in blue, a green curve 1 pixel wide.
    const GraphAppearance expected{false, 3, "50", 0xFF0000, false, "1", 0x008000};
    QImage picture(GraphWidth, GraphHeight, QImage::Format_RGB32);
    DrawGraph(picture, expected, ProgramGraphContent(Model::Polynomial));
    QCOMPARE(form_->GraphImage(), picture);
    QVERIFY(form_->GraphImage() != before);
}

void TestAppearance::okBeforeTheFirstFitOnlyHides()
{
    OpenAndFit("1 1\n2 4\n3 9\n");
    const QImage fitted = form_->GraphImage();
    // A new file, not yet fitted: its picture is blank and stays so.
    const std::string path = dir_.path().toStdString() + "/other.dat";
    std::ofstream(path, std::ios::binary) << "5 1\n6 2\n7 0\n";
    ui_->openAnswers.push_back(path);
    Get<QPushButton>("openButton")->click();
    Get<QAction>("appearanceAction")->trigger();
    ClickOk();
    QVERIFY(Get("appearancePanel")->isHidden());
    QCOMPARE(form_->GraphImage().pixel(300, 200), qRgb(255, 255, 255));
    QVERIFY(form_->GraphImage() != fitted);
    QVERIFY(ui_->messages.empty());
}

QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"
