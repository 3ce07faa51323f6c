#include "browser/FileBrowserWindow.h"
#include "common/ScriptedUi.h"
#include "common/TemporaryFolder.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QtTest>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;

// Two fake drives: c holding WORK (the folders Data and arch, the files Run1.DAT,
// notes.txt, a.bak, Файл.TXT, x.d) and d holding the folder X.
class TestFileBrowserWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void layout();
    void listsStartFolder();
    void emptyFilterListsEverything();
    void enterAndGoUp();
    void doubleClick();
    void chooseFileKeepsStoredName();
    void secondShowingKeepsState();
    void escapeAndClose();
    void modalShowing();
    void drivePanel();
    void drivePanelEscape();
    void driveByLetter();
    void folderThatCannotBeEntered();
    void lockedFolder();
    void infoBoxes();
    void rowColors();
    void clickBelowTheEntriesKeepsTheHighlight_data();
    void clickBelowTheEntriesKeepsTheHighlight();
    void namesInWindows1251();
    void namesThatAreNotUtf8();

private:
    std::unique_ptr<FileBrowserWindow> MakeForm(const std::string& startFolder,
                                                const std::string& filter = "*.dat; *.txt");
    QListWidget* List() const { return form_->findChild<QListWidget*>("entryList"); }
    QComboBox* Drives() const { return form_->findChild<QComboBox*>("driveList"); }
    QGroupBox* DrivePanel() const { return form_->findChild<QGroupBox*>("drivePanel"); }
    QString Info(const char* box) const { return form_->findChild<QLineEdit*>(box)->text(); }
    // The file the window's last closing chose, empty for none.
    std::string Chosen() const { return form_->Chosen().value_or(std::string()); }
    QStringList Rows() const;
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(List(), key, modifiers); }
    void SelectRow(const QString& text);
    void DoubleClick(int row);

    std::unique_ptr<TemporaryFolder> dir_;
    std::string c_, d_, work_;
    fs::path startFolder_;
    std::unique_ptr<FileBrowserWindow> form_;
    std::unique_ptr<ScriptedUi> ui_;
};

namespace {

void Touch(const fs::path& file, std::size_t size = 0)
{
    std::ofstream(file, std::ios::binary) << std::string(size, 'x');
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

void TestFileBrowserWindow::init()
{
    startFolder_ = fs::current_path();
    dir_ = std::make_unique<TemporaryFolder>();
    QVERIFY(dir_->isValid());
    c_ = dir_->path().toStdString() + "/c";
    d_ = dir_->path().toStdString() + "/d";
    work_ = c_ + "/WORK";
    fs::create_directories(work_ + "/Data");
    fs::create_directories(work_ + "/arch");
    fs::create_directories(d_ + "/X");
    Touch(work_ + "/Data/inner.dat");
    Touch(work_ + "/Run1.DAT", 1234);
    Touch(work_ + "/notes.txt");
    Touch(work_ + "/a.bak");
    Touch(work_ + "/Файл.TXT");
    Touch(work_ + "/x.d");
    Touch(work_ + "/.hidden.dat");
    ui_ = std::make_unique<ScriptedUi>();
}

void TestFileBrowserWindow::cleanup()
{
    form_.reset();
    ui_.reset();
    fs::current_path(startFolder_);
    const std::string folder = dir_->path().toStdString();
    dir_.reset();
    QVERIFY2(!fs::exists(folder), "the test's folder was left behind");
}

std::unique_ptr<FileBrowserWindow> TestFileBrowserWindow::MakeForm(const std::string& startFolder,
                                                                   const std::string& filter) {
    fs::current_path(startFolder);
    return std::make_unique<FileBrowserWindow>(std::vector<std::string>{c_, d_}, filter);
}

QStringList TestFileBrowserWindow::Rows() const
{
    QStringList rows;
    for (int i = 0; i < List()->count(); ++i)
        rows << List()->item(i)->text();
    return rows;
}

void TestFileBrowserWindow::SelectRow(const QString& text)
{
    const int row = Rows().indexOf(text);
    QVERIFY2(row >= 0, qPrintable(text));
    while (List()->currentRow() < row)
        Key(Qt::Key_Down);
    while (List()->currentRow() > row)
        Key(Qt::Key_Up);
}

// What a double click delivers: press, release, double click, release.
void TestFileBrowserWindow::DoubleClick(int row)
{
    const QPoint point = List()->visualItemRect(List()->item(row)).center();
    QTest::mousePress(List()->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseRelease(List()->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseRelease(List()->viewport(), Qt::LeftButton, {}, point);
}

void TestFileBrowserWindow::layout()
{
    form_ = MakeForm(work_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    const QWidget* client = form_->findChild<QWidget*>("ClientArea");
    QCOMPARE(client->size(), QSize(488, 424));
    QCOMPARE(form_->minimumSize(), form_->maximumSize());   // not resizable
    QCOMPARE(List()->geometry(), QRect(8, 0, 473, 385));
    QCOMPARE(form_->findChild<QLineEdit*>("entryNameBox")->geometry(), QRect(8, 392, 257, 24));
    QCOMPARE(form_->findChild<QLineEdit*>("entryKindBox")->geometry(), QRect(264, 392, 97, 24));
    QCOMPARE(form_->findChild<QLineEdit*>("entryDateBox")->geometry(), QRect(360, 392, 121, 24));
    QCOMPARE(DrivePanel()->geometry(), QRect(152, 120, 185, 65));
    QCOMPARE(DrivePanel()->title(), QString(" Сменить диск: "));
    QCOMPARE(Drives()->geometry(), QRect(24, 24, 145, 21));
    QCOMPARE(Drives()->toolTip(), QString("Нажмите C, D... или используйте клавиши Up/Down"));
    QVERIFY(!DrivePanel()->isVisible());
    const QList<QAction*> menu = form_->findChild<QMenuBar*>("menuBar")->actions();
    QCOMPARE(menu.size(), 1);
    QCOMPARE(menu[0]->objectName(), QString("changeDriveAction"));
    QCOMPARE(menu[0]->text(), QString("Сменить диск (Alt-F1)"));
    const QFont font = List()->font();
    QCOMPARE(font.pixelSize(), 13);
    QVERIFY(font.bold());
    QVERIFY(QFontInfo(font).fixedPitch());
    QVERIFY(List()->hasFocus());
    for (const char* box : {"entryNameBox", "entryKindBox", "entryDateBox"}) {
        QVERIFY(form_->findChild<QLineEdit*>(box)->isReadOnly());
        QCOMPARE(form_->findChild<QLineEdit*>(box)->focusPolicy(), Qt::NoFocus);
    }
}

void TestFileBrowserWindow::listsStartFolder()
{
    form_ = MakeForm(work_);
    QCOMPARE(form_->windowTitle(), Q(work_));
    QCOMPARE(Rows(), QStringList({"..", "ARCH", "DATA", "notes.txt", "run1.dat", "x.d", "файл.txt"}));
    QCOMPARE(List()->currentRow(), 0);
    QCOMPARE(form_->Browser().Listing().LastFolderIndex, 2);
    QCOMPARE(Info("entryNameBox"), QString(".."));
    QCOMPARE(Info("entryKindBox"), QString("<Каталог>"));
    QCOMPARE(Drives()->count(), 2);
    QCOMPARE(Drives()->currentIndex(), 0);                  // the drive that holds WORK
    QCOMPARE(form_->Browser().DriveFolders(), std::vector<std::string>({work_, d_}));
}

void TestFileBrowserWindow::emptyFilterListsEverything()
{
    form_ = MakeForm(work_, "");
    QCOMPARE(Rows(), QStringList({"..", "ARCH", "DATA", "a.bak", "notes.txt", "run1.dat", "x.d", "файл.txt"}));
}

void TestFileBrowserWindow::enterAndGoUp()
{
    form_ = MakeForm(work_);
    SelectRow("DATA");
    QCOMPARE(Info("entryNameBox"), QString("DATA"));
    Key(Qt::Key_Return);
    QCOMPARE(form_->windowTitle(), Q(work_ + "/Data"));     // the name as stored
    QCOMPARE(fs::current_path(), fs::path(work_ + "/Data"));
    QCOMPARE(Rows(), QStringList({"..", "inner.dat"}));
    QCOMPARE(List()->currentRow(), 0);

    Key(Qt::Key_Return);                                     // ".." goes up
    QCOMPARE(form_->windowTitle(), Q(work_));
    QCOMPARE(fs::current_path(), fs::path(work_));
    QCOMPARE(List()->currentItem()->text(), QString("DATA")); // the folder just left
    QCOMPARE(form_->Browser().SelectName(), std::string());   // kept as it was

    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    Key(Qt::Key_Return);                                     // up to c, then to the folder above
    QCOMPARE(form_->windowTitle(), Q(c_));
    QCOMPARE(List()->currentItem()->text(), QString("WORK"));
}

void TestFileBrowserWindow::doubleClick()
{
    form_ = MakeForm(work_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    DoubleClick(2);
    QCOMPARE(form_->windowTitle(), Q(work_ + "/Data"));
    DoubleClick(0);
    QCOMPARE(form_->windowTitle(), Q(work_));
    QCOMPARE(List()->currentItem()->text(), QString("DATA"));
}

void TestFileBrowserWindow::chooseFileKeepsStoredName()
{
    form_ = MakeForm(work_);
    form_->show();
    SelectRow("run1.dat");
    Key(Qt::Key_Return);
    QVERIFY(!form_->isVisible());
    QCOMPARE(form_->result(), int(QDialog::Accepted));
    QCOMPARE(Chosen(), work_ + "/Run1.DAT");
    QCOMPARE(form_->Browser().SelectName(), std::string("Run1.DAT"));

    form_->show();
    SelectRow("файл.txt");
    Key(Qt::Key_Enter);
    QCOMPARE(Chosen(), work_ + "/Файл.TXT");
}

void TestFileBrowserWindow::secondShowingKeepsState()
{
    form_ = MakeForm(work_);
    form_->show();
    SelectRow("DATA");
    Key(Qt::Key_Return);
    SelectRow("inner.dat");
    Key(Qt::Key_Return);
    QCOMPARE(Chosen(), work_ + "/Data/inner.dat");

    Touch(work_ + "/Data/later.dat");
    form_->show();
    QCOMPARE(form_->windowTitle(), Q(work_ + "/Data"));
    QCOMPARE(Rows(), QStringList({"..", "inner.dat"}));      // not rebuilt on showing
    QCOMPARE(List()->currentItem()->text(), QString("inner.dat"));
    QCOMPARE(Info("entryNameBox"), QString("inner.dat"));

    // Going up and back in rebuilds the list, which selects the file chosen last.
    Key(Qt::Key_Home);
    Key(Qt::Key_Return);
    SelectRow("DATA");
    Key(Qt::Key_Return);
    QCOMPARE(Rows(), QStringList({"..", "inner.dat", "later.dat"}));
    QCOMPARE(List()->currentItem()->text(), QString("inner.dat"));
}

void TestFileBrowserWindow::escapeAndClose()
{
    form_ = MakeForm(work_);
    form_->show();
    SelectRow("notes.txt");
    Key(Qt::Key_Return);  // a choice before, which the closings below take back
    form_->show();
    Key(Qt::Key_Escape);
    QVERIFY(!form_->isVisible());
    QCOMPARE(form_->result(), int(QDialog::Rejected));
    QCOMPARE(Chosen(), std::string());

    SelectRow("notes.txt");
    Key(Qt::Key_Return);
    form_->show();
    QVERIFY(form_->close());
    QCOMPARE(Chosen(), std::string());
}

void TestFileBrowserWindow::modalShowing()
{
    form_ = MakeForm(work_);
    QTimer::singleShot(0, this, [this] {
        SelectRow("notes.txt");
        Key(Qt::Key_Return);
    });
    QCOMPARE(form_->exec(), int(QDialog::Accepted));
    QCOMPARE(Chosen(), work_ + "/notes.txt");
    QTimer::singleShot(0, this, [this] { Key(Qt::Key_Escape); });
    QCOMPARE(form_->exec(), int(QDialog::Rejected));
    QCOMPARE(Chosen(), std::string());

    // The open command's showing: its filter for the rebuilds to come, the choice returned.
    QTimer::singleShot(0, this, [this] {
        SelectRow("run1.dat");
        Key(Qt::Key_Return);
    });
    QCOMPARE(form_->Choose("*.txt"), std::optional<std::string>(work_ + "/Run1.DAT"));
    QCOMPARE(form_->Browser().Filter(), std::string("*.txt"));
    QTimer::singleShot(0, this, [this] { Key(Qt::Key_Escape); });
    QCOMPARE(form_->Choose("*.txt"), std::nullopt);
}

void TestFileBrowserWindow::drivePanel()
{
    form_ = MakeForm(work_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));

    Key(Qt::Key_F1, Qt::AltModifier);
    QVERIFY(DrivePanel()->isVisible());
    QVERIFY(Drives()->hasFocus());
    QCOMPARE(form_->Browser().DriveRoot(), c_);
    QTest::keyClick(Drives(), Qt::Key_Down);
    QTest::keyClick(Drives(), Qt::Key_Return);
    QVERIFY(!DrivePanel()->isVisible());
    QVERIFY(List()->hasFocus());
    QCOMPARE(form_->windowTitle(), Q(d_));
    QCOMPARE(fs::current_path(), fs::path(d_));
    QCOMPARE(Rows(), QStringList({"..", "X"}));

    SelectRow("X");
    Key(Qt::Key_Return);
    QCOMPARE(form_->windowTitle(), Q(d_ + "/X"));

    // Back on c: the folder where the panel was last opened there.
    Key(Qt::Key_F1, Qt::AltModifier);
    QCOMPARE(Drives()->currentIndex(), 1);                  // left as chosen last
    QTest::keyClick(Drives(), Qt::Key_Up);
    QTest::keyClick(Drives(), Qt::Key_Return);
    QCOMPARE(form_->windowTitle(), Q(work_));
    QCOMPARE(Rows().first(), QString(".."));

    // And d again: the folder X, remembered when the panel was opened there.
    form_->findChild<QMenuBar*>("menuBar")->actions()[0]->trigger();
    QVERIFY(DrivePanel()->isVisible());
    QTest::keyClick(Drives(), Qt::Key_Down);
    QTest::keyClick(Drives(), Qt::Key_Return);
    QCOMPARE(form_->windowTitle(), Q(d_ + "/X"));
    QCOMPARE(form_->Browser().DriveFolders(), std::vector<std::string>({work_, d_ + "/X"}));
}

void TestFileBrowserWindow::drivePanelEscape()
{
    form_ = MakeForm(work_);
    form_->show();
    Key(Qt::Key_F1, Qt::AltModifier);
    QTest::keyClick(Drives(), Qt::Key_Escape);
    QVERIFY(!DrivePanel()->isVisible());
    QVERIFY(form_->isVisible());
    QCOMPARE(form_->windowTitle(), Q(work_));
    Key(Qt::Key_Escape);
    QVERIFY(!form_->isVisible());
}

void TestFileBrowserWindow::driveByLetter()
{
    form_ = MakeForm(work_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    Key(Qt::Key_F1, Qt::AltModifier);
    QTest::keyClick(Drives(), Qt::Key_D, Qt::NoModifier);
    QCOMPARE(Drives()->currentIndex(), 1);
    QVERIFY(Drives()->view()->isVisible());                 // the list dropped down
    Drives()->hidePopup();                                  // closing it confirms the drive
    QTRY_COMPARE(form_->windowTitle(), Q(d_));
    QVERIFY(!DrivePanel()->isVisible());
}

void TestFileBrowserWindow::folderThatCannotBeEntered()
{
    form_ = MakeForm(work_);
    form_->show();
    SelectRow("DATA");
    Key(Qt::Key_Return);
    Key(Qt::Key_F1, Qt::AltModifier);                       // remembers WORK/Data for c
    QTest::keyClick(Drives(), Qt::Key_Down);
    QTest::keyClick(Drives(), Qt::Key_Return);
    QCOMPARE(form_->windowTitle(), Q(d_));

    fs::remove_all(work_ + "/Data");
    Key(Qt::Key_F1, Qt::AltModifier);
    QTest::keyClick(Drives(), Qt::Key_Up);
    QTest::keyClick(Drives(), Qt::Key_Return);
    QCOMPARE(ui_->messages.size(), std::size_t(1));
    QCOMPARE(Q(ui_->messages[0].text), Q("Cannot open folder " + work_ + "/Data: No such file or directory"));
    QCOMPARE(Q(ui_->messages[0].caption), QString("Error"));
    // Title, current folder and list stay with the folder still shown.
    QCOMPARE(form_->windowTitle(), Q(d_));
    QCOMPARE(fs::current_path(), fs::path(d_));
    QCOMPARE(Rows(), QStringList({"..", "X"}));
    QVERIFY(!DrivePanel()->isVisible());

    // A folder removed after the list was read is no folder any more: it is chosen as a
    // file, and the reader will report it.
    fs::create_directory(d_ + "/X/gone");
    SelectRow("X");
    Key(Qt::Key_Return);
    fs::remove(d_ + "/X/gone");
    SelectRow("GONE");
    Key(Qt::Key_Return);
    QVERIFY(!form_->isVisible());
    QCOMPARE(Chosen(), d_ + "/X/gone");
}

void TestFileBrowserWindow::lockedFolder()
{
    if (::geteuid() == 0)
        QSKIP("the superuser enters every folder");
    fs::permissions(work_ + "/arch", fs::perms::none);
    form_ = MakeForm(work_);
    SelectRow("ARCH");
    Key(Qt::Key_Return);
    QCOMPARE(ui_->messages.size(), std::size_t(1));
    QCOMPARE(form_->windowTitle(), Q(work_));
    QCOMPARE(fs::current_path(), fs::path(work_));
    QCOMPARE(List()->currentItem()->text(), QString("ARCH"));
}

void TestFileBrowserWindow::infoBoxes()
{
    form_ = MakeForm(work_);
    SelectRow("run1.dat");
    QCOMPARE(Info("entryNameBox"), QString("run1.dat"));
    QCOMPARE(Info("entryKindBox"), QString("1234 байт"));
    QVERIFY(!Info("entryDateBox").isEmpty());
    // A mouse click changes the selection without refreshing the boxes.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, List()->visualItemRect(List()->item(1)).center());
    QCOMPARE(List()->currentRow(), 1);
    QCOMPARE(Info("entryNameBox"), QString("run1.dat"));
    // Enter works on the entry clicked.
    Key(Qt::Key_Return);
    QCOMPARE(form_->windowTitle(), Q(work_ + "/arch"));
}

void TestFileBrowserWindow::rowColors()
{
    form_ = MakeForm(work_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    SelectRow("ARCH");
    const QImage image = List()->viewport()->grab().toImage();
    const auto colours = [&](int row) {
        QSet<QRgb> seen;
        const QRect rect = List()->visualItemRect(List()->item(row));
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x < rect.left() + 100; ++x)
                seen.insert(image.pixel(x, y) & 0xFFFFFF);
        return seen;
    };
    const QRgb navy = 0x000080, aqua = 0x00FFFF, white = 0xFFFFFF, black = 0x000000;
    QVERIFY(colours(0).contains(aqua) && colours(0).contains(navy));    // ".." folder
    QVERIFY(!colours(0).contains(white));
    QVERIFY(colours(3).contains(white) && !colours(3).contains(aqua));  // notes.txt
    // The selected folder: navy text on white, the row in the selection colour.
    const QSet<QRgb> selected = colours(1);
    QVERIFY(selected.contains(white) && selected.contains(navy) && !selected.contains(aqua));
    const QRect rect = List()->visualItemRect(List()->item(1));
    QCOMPARE(image.pixel(rect.right() - 20, rect.center().y()) & 0xFFFFFF,
             List()->palette().highlight().color().rgb() & 0xFFFFFF);
    // Below the last row the list is navy.
    QCOMPARE(image.pixel(20, image.height() - 5) & 0xFFFFFF, navy);
    // A selected file: black text on white.
    SelectRow("notes.txt");
    const QImage after = List()->viewport()->grab().toImage();
    QSet<QRgb> file;
    const QRect fileRect = List()->visualItemRect(List()->item(3));
    for (int y = fileRect.top(); y <= fileRect.bottom(); ++y)
        for (int x = fileRect.left(); x < fileRect.left() + 60; ++x)
            file.insert(after.pixel(x, y) & 0xFFFFFF);
    QVERIFY(file.contains(black) && file.contains(white) && !file.contains(navy));
}

// A click or a double click on the navy area below the last entry changes nothing: the
// entry stays selected and drawn so.
void TestFileBrowserWindow::clickBelowTheEntriesKeepsTheHighlight_data()
{
    QTest::addColumn<bool>("doubleClick");
    QTest::newRow("click") << false;
    QTest::newRow("double click") << true;
}

void TestFileBrowserWindow::clickBelowTheEntriesKeepsTheHighlight()
{
    QFETCH(bool, doubleClick);
    form_ = MakeForm(work_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    SelectRow("ARCH");
    const QPoint below(20, List()->viewport()->height() - 5);
    QVERIFY(!List()->indexAt(below).isValid());
    QTest::mousePress(List()->viewport(), Qt::LeftButton, {}, below);
    QTest::mouseRelease(List()->viewport(), Qt::LeftButton, {}, below);
    if (doubleClick) {
        QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {}, below);
        QTest::mouseRelease(List()->viewport(), Qt::LeftButton, {}, below);
    }
    QCOMPARE(List()->currentRow(), 1);
    QVERIFY(List()->item(1)->isSelected());
    QCOMPARE(form_->windowTitle(), Q(work_));
    const QImage image = List()->viewport()->grab().toImage();
    const QRect rect = List()->visualItemRect(List()->item(1));
    QCOMPARE(image.pixel(rect.right() - 20, rect.center().y()) & 0xFFFFFF,
             List()->palette().highlight().color().rgb() & 0xFFFFFF);
}

// Names that are not UTF-8 are those of the Windows program's files, in Windows-1251:
// they are listed in their letters, in capitals or small letters, in the alphabetical
// order of the others, and are entered and chosen by their own bytes.
void TestFileBrowserWindow::namesInWindows1251()
{
    const std::string archive = work_ + "/\xC0\xF0\xF5\xE8\xE2";      // "Архив"
    const std::string data = work_ + "/\xC4\xE0\xED\xED\xFB\xE5.dat";  // "Данные.dat"
    fs::create_directories(archive);
    Touch(archive + "/\xDF.txt");                                         // "Я.txt"
    Touch(data, 12);
    form_ = MakeForm(work_);
    form_->show();
    QCOMPARE(Rows(), QStringList({"..", "ARCH", "DATA", "АРХИВ", "notes.txt", "run1.dat", "x.d", "данные.dat",
                                  "файл.txt"}));
    QCOMPARE(form_->Browser().Listing().LastFolderIndex, 3);
    SelectRow("данные.dat");
    QCOMPARE(Info("entryNameBox"), QString("данные.dat"));
    QCOMPARE(Info("entryKindBox"), QString("12 байт"));

    SelectRow("АРХИВ");
    Key(Qt::Key_Return);
    QCOMPARE(form_->windowTitle(), Q(work_ + "/Архив"));
    QCOMPARE(form_->Browser().CurrentPath(), archive);
    QCOMPARE(Rows(), QStringList({"..", "я.txt"}));
    Key(Qt::Key_Down);
    Key(Qt::Key_Return);
    QCOMPARE(Chosen(), archive + "/\xDF.txt");

    form_->show();
    Key(Qt::Key_Up);
    Key(Qt::Key_Return);                                                  // ".."
    QCOMPARE(Rows().value(List()->currentRow()), QString("АРХИВ"));        // the folder left
    SelectRow("данные.dat");
    Key(Qt::Key_Return);
    QCOMPARE(Chosen(), data);
}

// A byte that is not UTF-8 and no Windows-1251 letter either (0x98) is one replacement
// character in one cell of the row: the letters after it stay in their cells.
void TestFileBrowserWindow::namesThatAreNotUtf8()
{
    const std::string folder = c_ + "/odd";
    fs::create_directories(folder);
    Touch(folder + "/a\x98" "b\x98\x98" "c.dat");
    // The list's face has no replacement character: a proportional face draws it, at a
    // width of its own.
    QFont::insertSubstitution(QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans"));
    const auto cleanup = qScopeGuard([] { QFont::removeSubstitutions(QStringLiteral("Liberation Mono")); });
    form_ = MakeForm(folder);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    const QString replacement(QChar::ReplacementCharacter);
    const QString shown = "a" + replacement + "b" + replacement + replacement + "c.dat";
    QCOMPARE(Rows(), (QStringList{"..", shown}));
    QCOMPARE(List()->currentRow(), 0);

    // The same row drawn with blanks in place of the replacement characters.
    const QImage image = List()->viewport()->grab().toImage();
    const QRect rect = List()->visualItemRect(List()->item(1));
    QImage expected(rect.size(), QImage::Format_RGB32);
    expected.fill(QColor(0, 0, 128));
    QPainter painter(&expected);
    painter.setFont(List()->font());
    painter.setPen(Qt::white);
    const QFontMetrics metrics(List()->font());
    QString blanks = shown;
    blanks.replace(QChar::ReplacementCharacter, QLatin1Char(' '));
    painter.drawText(2, metrics.ascent() - 1, blanks);
    painter.end();
    // The inner columns of each cell; the edges may take a neighbour's smoothing.
    const qreal cell = QFontMetricsF(List()->font()).horizontalAdvance(QLatin1Char('M'));
    for (int i = 0; i < shown.size(); ++i) {
        bool ink = false;
        for (int x = qCeil(2 + i * cell) + 1; x < qFloor(2 + (i + 1) * cell) - 1; ++x) {
            for (int y = 0; y < rect.height(); ++y) {
                const QRgb got = image.pixel(rect.left() + x, rect.top() + y) & 0xFFFFFF;
                if (shown[i] == QChar::ReplacementCharacter)
                    ink = ink || got != 0x000080;
                else
                    QCOMPARE(got, expected.pixel(x, y) & 0xFFFFFF);
            }
        }
        if (shown[i] == QChar::ReplacementCharacter)
            QVERIFY2(ink, qPrintable(QString("no replacement character drawn in cell %1").arg(i)));
    }
}

QTEST_MAIN(TestFileBrowserWindow)
#include "tst_filebrowserwindow.moc"
