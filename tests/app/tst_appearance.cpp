// The graph appearance panel of the main window: opening it, its focus order, the exit
// handlers of its boxes and the redraw of "OK".
#include "base/ProgramState.h"
#include "app/UpDown.h"
#include "app/Unit1.h"
#include "common/ScriptedUi.h"
#include "FormTesting.h"
#include "graph/AutoScale.h"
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
    void ClickOk() { QTest::mouseClick(Get("Button9"), Qt::LeftButton); }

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
    Get<QPushButton>("Button1")->click();
    Get<QPushButton>("Button2")->click();
    QVERIFY(Get("Button3")->isEnabled());
}

void TestAppearance::panelShowsTheAxisNames()
{
    QCOMPARE(Program.XAxisName, std::string("X"));
    QCOMPARE(Program.YAxisName, std::string("Y"));
    Program.XAxisName = "t";
    Program.YAxisName = "mV";
    QTest::keyClick(Get("Button1"), Qt::Key_G, Qt::ControlModifier);
    QVERIFY(Get("GroupBox4")->isVisible());
    QCOMPARE(Get<QLineEdit>("Edit8")->text(), QString("t"));
    QCOMPARE(Get<QLineEdit>("Edit9")->text(), QString("mV"));
    QCOMPARE(Focused(), Get("Edit9"));
}

void TestAppearance::focusOrder()
{
    Get<QAction>("SetGr")->trigger();
    const char* const order[] = {"Edit9",     "Edit8",    "Button9", "ComboBox1", "Edit6",    "ColorBox1",
                                 "CheckBox1", "Edit7",    "ColorBox2", "CheckBox2", "CheckBox3"};
    QCOMPARE(Focused()->objectName(), QString(order[0]));
    for (std::size_t i = 1; i < std::size(order); ++i) {
        Key(Qt::Key_Tab);
        QCOMPARE(Focused()->objectName(), QString(order[i]));
    }
    // Enter goes from the Y name to the X name to "OK".
    Get("Edit9")->setFocus();
    Key(Qt::Key_Return);
    QCOMPARE(Focused(), Get("Edit8"));
    Key(Qt::Key_Return);
    QCOMPARE(Focused(), Get("Button9"));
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
    row("size above the range", "Edit6", "60", "50", 50);
    row("size below the range", "Edit6", "1", "2", 2);
    row("size not a number", "Edit6", "abc", "4", 4);
    row("size with a leading blank", "Edit6", " 12", "12", 12);
    row("size with a sign", "Edit6", "+7", "7", 7);
    row("size with a fraction", "Edit6", "7.5", "4", 4);
    row("size empty", "Edit6", "", "4", 4);
    row("width below the range", "Edit7", "0", "1", 1);
    row("width not a number", "Edit7", "abc", "2", 2);
    row("width above the range", "Edit7", "11", "10", 10);
    row("width negative", "Edit7", "-3", "1", 1);
    row("width within", "Edit7", "5", "5", 5);
    row("Y name cut", "Edit9", "Time", "Tim", -1);
    row("Y name in Cyrillic", "Edit9", "Время", "Вре", -1);
    row("X name cut", "Edit8", "mm/s", "mm", -1);
    row("X name empty", "Edit8", "", "", -1);
}

void TestAppearance::leavingABox()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, position);
    Get<QAction>("SetGr")->trigger();
    auto* edit = Get<QLineEdit>(box.toLatin1().constData());
    Type(edit, typed);
    Key(Qt::Key_Tab);
    QVERIFY(Focused() != edit);
    QCOMPARE(edit->text(), shown);
    if (box == "Edit6" || box == "Edit7")
        QCOMPARE(Get<UpDown>(box == "Edit6" ? "UpDown2" : "UpDown3")->Position(), position);
    if (box == "Edit9")
        QCOMPARE(QString::fromStdString(Program.YAxisName), shown);
    if (box == "Edit8")
        QCOMPARE(QString::fromStdString(Program.XAxisName), shown);
    // The spinner then steps from the number the box shows.
    if (position > 0) {
        edit->setFocus();
        Key(Qt::Key_Down);
        QCOMPARE(edit->text(), QString::number(std::max(position - 1, box == "Edit6" ? 2 : 1)));
    }
}

void TestAppearance::escapeKeepsWhatTheBoxesTook()
{
    Get<QAction>("SetGr")->trigger();
    Type(Get<QLineEdit>("Edit9"), "Time");
    Type(Get<QLineEdit>("Edit6"), "60");
    Key(Qt::Key_Escape);
    QVERIFY(Get("GroupBox4")->isHidden());
    QCOMPARE(Get<QLineEdit>("Edit6")->text(), QString("50"));
    QCOMPARE(Program.YAxisName, std::string("Tim"));
    // Reopening shows the name taken.
    Get<QAction>("SetGr")->trigger();
    QCOMPARE(Get<QLineEdit>("Edit9")->text(), QString("Tim"));
}

void TestAppearance::okRedrawsWithTheNewSettings()
{
    OpenAndFit("1 1\n2 4\n3 9\n4 16\n");
    const QImage before = form_->GraphImage();

    // "OK" without changes draws the same picture again.
    Get<QAction>("SetGr")->trigger();
    ClickOk();
    QVERIFY(Get("GroupBox4")->isHidden());
    QCOMPARE(form_->GraphImage(), before);

    // Values typed last are taken by the box's exit handler before "OK" draws.
    Get<QAction>("SetGr")->trigger();
    Get<QComboBox>("ComboBox1")->setCurrentIndex(3);
    Get<QComboBox>("ColorBox1")->setCurrentIndex(12);  // clBlue
    Get<QComboBox>("ColorBox2")->setCurrentIndex(2);   // clGreen
    Type(Get<QLineEdit>("Edit7"), "0");
    Type(Get<QLineEdit>("Edit9"), "Time");
    Type(Get<QLineEdit>("Edit8"), "mm/s");
    Type(Get<QLineEdit>("Edit6"), "60");
    ClickOk();
    QVERIFY(Get("GroupBox4")->isHidden());
    QCOMPARE(Get<QLineEdit>("Edit6")->text(), QString("50"));
    QCOMPARE(Program.XAxisName, std::string("mm"));

    // Triangles of 50 pixels in blue, a green curve 1 pixel wide.
    const GraphAppearance expected{false, 3, "50", 0xFF0000, false, "1", 0x008000};
    QImage picture(GraphWidth, GraphHeight, QImage::Format_RGB32);
    DrawGraph(picture, expected, false);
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
    Get<QPushButton>("Button1")->click();
    Get<QAction>("SetGr")->trigger();
    ClickOk();
    QVERIFY(Get("GroupBox4")->isHidden());
    QCOMPARE(form_->GraphImage().pixel(300, 200), qRgb(255, 255, 255));
    QVERIFY(form_->GraphImage() != fitted);
    QVERIFY(ui_->messages.empty());
}

QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"
