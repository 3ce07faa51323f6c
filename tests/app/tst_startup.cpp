// Start-up and close of the main window: the drive check, the settings file read into the
// controls and written from them, the current folder, and the open command through the
// browser window or the standard dialog.
#include "base/ProgramState.h"
#include "app/MainWindow.h"
#include "browser/FileBrowserWindow.h"
#include "common/FileSizeLimit.h"
#include "common/NamedPipe.h"
#include "common/ScriptedUi.h"
#include "common/TemporaryFolder.h"
#include "FormTesting.h"

#include <QtTest>
#include <QtWidgets>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

namespace fs = std::filesystem;

namespace {

std::string FileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

// Each test has a folder "bin" standing for the executable's folder, with the settings
// file bin/approxia.ini, and a folder "data" with data files.
class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { startFolder_ = fs::current_path(); }
    void init();
    void cleanup();

    void firstStart();
    void appearanceSurvivesARestart();
    void uncheckedSaveKeepsTheStoredAppearance();
    void lastDir_data();
    void lastDir();
    void handWrittenFileSurvivesAClose();
    void settingsStartFromTheFileBesideTheProgram();
    void unwritableSettingsFile_data();
    void unwritableSettingsFile();
    void driveRefusal();
    void openThroughTheBrowser();
    void openThroughTheDialog();
    void pipeChosenInTheBrowserIsRefused();
    void fileFromOutside_data();
    void fileFromOutside();
    void dropOfWhatIsNoFile();

private:
    // Creates the two windows as the program does, with the settings file as it is.
    void Start(bool onFixedDisk = true);
    void Start(const ProgramPlace& place);
    // Closes the main window as the user does.
    void Close();
    template <typename T = QWidget>
    T* Get(const char* name)
    {
        return Control<T>(form_.get(), name);
    }
    FileBrowserWindow& Browser() { return form_->BrowserWindow(); }
    QListWidget* BrowserList() { return Control<QListWidget>(&Browser(), "entryList"); }
    // Leaves the box with the typed text, so its exit handler runs.
    void Type(const char* box, const QString& text);
    // Runs the open command, answering the browser with the keys `choose` sends to it.
    void OpenWithBrowser(const std::function<void()>& choose);
    void SelectBrowserRow(const QString& text);
    std::string Ini() { return FileText(ini_); }

    fs::path startFolder_;
    std::unique_ptr<TemporaryFolder> dir_;
    std::string bin_, data_, ini_;
    std::unique_ptr<ScriptedUi> ui_;
    std::unique_ptr<MainWindow> form_;
};

void TestStartup::init()
{
    ResetProgramState();
    dir_ = std::make_unique<TemporaryFolder>();
    QVERIFY(dir_->isValid());
    bin_ = dir_->path().toStdString() + "/bin";
    data_ = dir_->path().toStdString() + "/data";
    ini_ = bin_ + "/approxia.ini";
    fs::create_directories(bin_);
    fs::create_directories(data_);
    WriteFile(data_ + "/a.dat", "1 1\n2 2\n3 3\n");
    WriteFile(data_ + "/Run1.DAT", "1 2\n2 4\n3 6\n4 8\n");
    WriteFile(data_ + "/notes.txt", "0 1\n1 3\n");
    ui_ = std::make_unique<ScriptedUi>();
}

void TestStartup::cleanup()
{
    const QPointer<FileBrowserWindow> browser = form_ ? &form_->BrowserWindow() : nullptr;
    form_.reset();
    QVERIFY(browser.isNull());  // the browser window went with the main window
    ui_.reset();
    fs::current_path(startFolder_);
    const std::string folder = dir_->path().toStdString();
    dir_.reset();
    QVERIFY2(!fs::exists(folder), "the test's folder was left behind");
}

void TestStartup::Start(bool onFixedDisk)
{
    Start(TestPlace(bin_, bin_, onFixedDisk));
}

void TestStartup::Start(const ProgramPlace& place)
{
    form_.reset();
    ResetProgramState();
    ProgramPlace withDrives = place;
    withDrives.BrowserDrives = std::vector<std::string>{"/"};
    form_ = std::make_unique<MainWindow>(withDrives);
    if (form_->Terminated())
        return;
    form_->show();
    QApplication::setActiveWindow(form_.get());
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

void TestStartup::Close()
{
    QVERIFY(form_->close());
    QVERIFY(!form_->isVisible());
    form_.reset();
}

void TestStartup::Type(const char* box, const QString& text)
{
    auto* edit = Get<QLineEdit>(box);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
}

void TestStartup::OpenWithBrowser(const std::function<void()>& choose)
{
    bool shown = false;
    const std::size_t dialogs = ui_->openDialogFolders.size();
    QTimer::singleShot(0, this, [&] {
        shown = Browser().isVisible() && Browser().isModal();
        choose();
        if (Browser().isVisible())  // the keys did not close it: a failure, not a hang
            Browser().reject();
    });
    Get<QPushButton>("openButton")->click();
    QVERIFY(shown);
    QVERIFY(!Browser().isVisible());
    QCOMPARE(ui_->openDialogFolders.size(), dialogs);  // no standard dialog
}

void TestStartup::SelectBrowserRow(const QString& text)
{
    QListWidget* list = BrowserList();
    QTest::keyClick(list, Qt::Key_Home);
    for (int guard = 0; guard < 100 && list->currentItem() && list->currentItem()->text() != text; ++guard)
        QTest::keyClick(list, Qt::Key_Down);
    QVERIFY2(list->currentItem() && list->currentItem()->text() == text, qPrintable(text));
}

// ---- Start and close ----------------------------------------------------------------

void TestStartup::firstStart()
{
    Start();
    QVERIFY(!Get<QCheckBox>("standardOpenDialogCheckBox")->isChecked());
    QVERIFY(!Get<QCheckBox>("saveDialogCheckBox")->isChecked());
    QVERIFY(Get<QCheckBox>("filterCheckBox")->isChecked());
    QVERIFY(Get("filterBox")->isEnabled());
    QCOMPARE(Get<QLineEdit>("filterBox")->text(), QString("*.dat; *.txt"));
    QCOMPARE(Browser().Browser().Filter(), std::string("*.dat; *.txt"));
    QCOMPARE(Get<QLineEdit>("markerSizeBox")->text(), QString("6"));
    QCOMPARE(Get<QLineEdit>("curveWidthBox")->text(), QString("2"));
    QCOMPARE(Get<QComboBox>("markerColourBox")->currentText(), QString("clBlack"));
    QCOMPARE(Get<QComboBox>("curveColourBox")->currentText(), QString("clRed"));
    QCOMPARE(Get<QComboBox>("markerKindBox")->currentIndex(), 0);
    QVERIFY(!Get<QCheckBox>("noMarkersCheckBox")->isChecked());
    QVERIFY(!Get<QCheckBox>("noCurveCheckBox")->isChecked());
    QVERIFY(Get<QCheckBox>("savePreferencesCheckBox")->isChecked());
    QCOMPARE(fs::current_path(), fs::path(bin_));
    QCOMPARE(Program.XAxisName, std::string("X"));
    QCOMPARE(Program.YAxisName, std::string("Y"));
    // The browser window is there, hidden, showing the executable's folder.
    QVERIFY(Browser().isHidden());
    QCOMPARE(Browser().windowTitle().toStdString(), bin_);
    QVERIFY(!fs::exists(ini_));  // reading creates nothing

    // The open command uses the browser; Escape there cancels it.
    OpenWithBrowser([this] { QTest::keyClick(BrowserList(), Qt::Key_Escape); });
    QCOMPARE(form_->windowTitle(), QString("Approxia"));
    QVERIFY(!Get("fitButton")->isEnabled());

    // Closing without a file chosen stores an empty LastDir and the defaults.
    Close();
    QVERIFY(ui_->messages.empty());
    const std::string ini = Ini();
    for (const char* line : {"[FileDialogs]\n", "UseWindowsOpenDialog=0\n", "UseSaveDialog=0\n", "UseFilter=1\n",
                             "FilterStr=*.dat; *.txt\n", "LastDir=\n", "[GraphArrange]\n", "notDrawDots=0\n",
                             "DotsArrange=0\n", "DotsSize=6\n", "DotsColor=0\n", "notDrawCurve=0\n", "CirveWide=2\n",
                             "CirveColor=255\n", "SavePreferences=1\n"})
        QVERIFY2(ini.find(line) != std::string::npos, line);
    QVERIFY(ini.find("[FileDialogs]") < ini.find("[GraphArrange]"));

    // The next start falls back to the executable's folder.
    fs::current_path(data_);
    Start();
    QCOMPARE(fs::current_path(), fs::path(bin_));
    QVERIFY(ui_->messages.empty());
}

void TestStartup::appearanceSurvivesARestart()
{
    Start();
    Get<QAction>("appearanceAction")->trigger();
    Type("markerSizeBox", "12");
    Type("curveWidthBox", "5");
    Get<QCheckBox>("noMarkersCheckBox")->setChecked(true);
    Get<QComboBox>("markerKindBox")->setCurrentIndex(1);
    Get<QComboBox>("markerColourBox")->setCurrentIndex(14);  // clAqua
    Get<QComboBox>("curveColourBox")->setCurrentIndex(4);    // clNavy
    Get<QCheckBox>("saveDialogCheckBox")->setChecked(true);
    Get<QCheckBox>("filterCheckBox")->setChecked(false);
    Get<QLineEdit>("filterBox")->setText("*.csv");
    Close();
    QVERIFY(Ini().find("DotsColor=16776960\n") != std::string::npos);
    QVERIFY(Ini().find("CirveColor=8388608\n") != std::string::npos);

    Start();
    QCOMPARE(Get<QLineEdit>("markerSizeBox")->text(), QString("12"));
    QCOMPARE(Get<QLineEdit>("curveWidthBox")->text(), QString("5"));
    QVERIFY(Get<QCheckBox>("noMarkersCheckBox")->isChecked());
    QVERIFY(!Get<QCheckBox>("noCurveCheckBox")->isChecked());
    QCOMPARE(Get<QComboBox>("markerKindBox")->currentIndex(), 1);
    QCOMPARE(Get<QComboBox>("markerColourBox")->currentText(), QString("clAqua"));
    QCOMPARE(Get<QComboBox>("curveColourBox")->currentText(), QString("clNavy"));
    QVERIFY(Get<QCheckBox>("saveDialogCheckBox")->isChecked());
    QVERIFY(!Get<QCheckBox>("filterCheckBox")->isChecked());
    QVERIFY(!Get("filterBox")->isEnabled());
    QCOMPARE(Get<QLineEdit>("filterBox")->text(), QString("*.csv"));
    QCOMPARE(Browser().Browser().Filter(), std::string());  // no filter while filterCheckBox is unchecked
    // Axis names are not kept.
    QCOMPARE(Program.YAxisName, std::string("Y"));
}

void TestStartup::uncheckedSaveKeepsTheStoredAppearance()
{
    Start();
    Type("markerSizeBox", "12");
    Close();

    Start();
    Get<QCheckBox>("savePreferencesCheckBox")->setChecked(false);
    Type("markerSizeBox", "20");
    Get<QComboBox>("curveColourBox")->setCurrentIndex(0);
    Get<QCheckBox>("standardOpenDialogCheckBox")->setChecked(true);  // the file dialog keys are written all the same
    Close();
    const std::string ini = Ini();
    QVERIFY(ini.find("DotsSize=12\n") != std::string::npos);
    QVERIFY(ini.find("CirveColor=255\n") != std::string::npos);
    QVERIFY(ini.find("SavePreferences=0\n") != std::string::npos);
    QVERIFY(ini.find("UseWindowsOpenDialog=1\n") != std::string::npos);

    Start();
    QCOMPARE(Get<QLineEdit>("markerSizeBox")->text(), QString("12"));
    QVERIFY(!Get<QCheckBox>("savePreferencesCheckBox")->isChecked());
    QVERIFY(Get<QCheckBox>("standardOpenDialogCheckBox")->isChecked());
}

void TestStartup::lastDir_data()
{
    QTest::addColumn<QString>("stored");   // "<data>" stands for the data folder
    QTest::addColumn<bool>("usable");
    QTest::newRow("existing folder") << "<data>" << true;
    QTest::newRow("deleted folder") << "<data>/gone" << false;
    QTest::newRow("empty value") << "" << false;
    QTest::newRow("a file, not a folder") << "<data>/a.dat" << false;
    QTest::newRow("quoted folder") << "\"<data>\"" << true;
}

void TestStartup::lastDir()
{
    QFETCH(QString, stored);
    QFETCH(bool, usable);
    const std::string value = stored.replace("<data>", QString::fromStdString(data_)).toStdString();
    WriteFile(ini_, "[FileDialogs]\nLastDir=" + value + "\n");
    Start();
    QCOMPARE(fs::current_path(), fs::path(usable ? data_ : bin_));
    QCOMPARE(Browser().windowTitle().toStdString(), usable ? data_ : bin_);
    QVERIFY(ui_->messages.empty());
}

void TestStartup::handWrittenFileSurvivesAClose()
{
    const std::string written = "; Settings of Approxia, edited by hand\n"
                                "[fileDialogs]\n"
                                "filterstr=\"*.csv; *.dat\"\n"
                                "UseWindowsOpenDialog=0x1\n"
                                "; the last folder\n"
                                "LastDir=" + data_ + "\n"
                                "\n"
                                "[Other]\n"
                                "Key=Value ; with a semicolon\n"
                                "[GraphArrange]\n"
                                "DotsArrange=7\n"
                                "DotsSize=  8\n"
                                "DotsColor=0xFF0000\n"
                                "CirveColor=12345\n"
                                "notDrawCurve=abc\n";
    WriteFile(ini_, written);
    Start();
    QCOMPARE(Get<QLineEdit>("filterBox")->text(), QString("*.csv; *.dat"));
    QCOMPARE(Browser().Browser().Filter(), std::string("*.csv; *.dat"));
    QVERIFY(Get<QCheckBox>("standardOpenDialogCheckBox")->isChecked());
    QCOMPARE(fs::current_path(), fs::path(data_));
    QCOMPARE(Get<QComboBox>("markerKindBox")->currentIndex(), 0);         // outside 0 .. 3
    QCOMPARE(Get<QLineEdit>("markerSizeBox")->text(), QString("8"));      // blanks after '=' are not part of it
    QCOMPARE(Get<QComboBox>("markerColourBox")->currentText(), QString("clBlue"));
    QCOMPARE(Get<QComboBox>("curveColourBox")->currentText(), QString("clRed"));  // none of the sixteen
    QVERIFY(!Get<QCheckBox>("noCurveCheckBox")->isChecked());            // not a number: the default
    Close();

    const std::string ini = Ini();
    for (const char* kept : {"; Settings of Approxia, edited by hand\n", "[fileDialogs]\n", "; the last folder\n",
                             "[Other]\nKey=Value ; with a semicolon\n"})
        QVERIFY2(ini.find(kept) != std::string::npos, kept);
    QVERIFY(ini.find("filterstr=\"*.csv; *.dat\"\n") != std::string::npos);  // unchanged: as it was
    QVERIFY(ini.find("UseWindowsOpenDialog=1\n") != std::string::npos);
    QVERIFY(ini.find("LastDir=\n") != std::string::npos);  // no file was chosen this time
    QVERIFY(ini.find("DotsColor=16711680\n") != std::string::npos);
    QVERIFY(ini.find("CirveColor=255\n") != std::string::npos);
    QVERIFY(ini.find("DotsArrange=0\n") != std::string::npos);
    QVERIFY(ini.find("[FileDialogs]") == std::string::npos);  // no second section

    // And it reads back the same.
    Start();
    QCOMPARE(Get<QLineEdit>("filterBox")->text(), QString("*.csv; *.dat"));
    QCOMPARE(Get<QComboBox>("markerColourBox")->currentText(), QString("clBlue"));
}

// Settings kept in the user's folder start from the file beside the program: the window
// shows them, the first close makes the user's file from it with the changes, and the
// file beside the program stays as it was.
void TestStartup::settingsStartFromTheFileBesideTheProgram()
{
    const std::string beside = "; for the lab\n[FileDialogs]\nFilterStr=*.lab\n[GraphArrange]\nDotsSize=9\n";
    WriteFile(ini_, beside);
    const std::string user = dir_->path().toStdString() + "/config/approxia.ini";
    fs::create_directories(fs::path(user).parent_path());
    ProgramPlace place = TestPlace(bin_, bin_);
    place.SettingsPath = user;
    place.SettingsStart = ini_;
    Start(place);
    QCOMPARE(Get<QLineEdit>("filterBox")->text(), QString("*.lab"));
    QCOMPARE(Get<QLineEdit>("markerSizeBox")->text(), QString("9"));
    Type("markerSizeBox", "12");
    Close();
    QVERIFY(ui_->messages.empty());
    QCOMPARE(Ini(), beside);
    const std::string written = FileText(user);
    QVERIFY2(written.starts_with("; for the lab\n[FileDialogs]\nFilterStr=*.lab\n"), written.c_str());
    QVERIFY2(written.find("DotsSize=12\n") != std::string::npos, written.c_str());

    Start(place);
    QCOMPARE(Get<QLineEdit>("markerSizeBox")->text(), QString("12"));
    Close();
    QCOMPARE(Ini(), beside);
}

void TestStartup::unwritableSettingsFile_data()
{
    QTest::addColumn<bool>("folderInItsPlace");
    QTest::addColumn<bool>("putRight");   // before the second close
    QTest::newRow("a folder under the file's name, then taken away") << true << true;
    QTest::newRow("a folder under the file's name, left") << true << false;
    QTest::newRow("disk full, then space again") << false << true;
    QTest::newRow("disk full, still") << false << false;
}

// The box, and the window stays open: what was there stays as it was. The next close
// writes the settings when it can, and ends the program in any case.
void TestStartup::unwritableSettingsFile()
{
    QFETCH(bool, folderInItsPlace);
    QFETCH(bool, putRight);
    const std::string before = "[FileDialogs]\nFilterStr=*.dat\n";
    if (folderInItsPlace)
        fs::create_directory(ini_);
    else
        WriteFile(ini_, before);
    Start();
    Type("markerSizeBox", "12");
    const auto close = [&](bool diskFull) {
        const FileSizeLimit limit(diskFull ? 8 : RLIM_INFINITY);
        return form_->close();
    };
    QVERIFY(!close(!folderInItsPlace));
    QCOMPARE(ui_->messages.size(), std::size_t(1));
    QCOMPARE(ui_->messages[0].text, "Unable to write to " + ini_);
    QCOMPARE(ui_->messages[0].caption, std::string("Error"));
    QVERIFY(form_->isVisible());
    if (folderInItsPlace)
        QVERIFY(fs::is_directory(ini_));
    else
        QCOMPARE(Ini(), before);
    QCOMPARE(std::distance(fs::directory_iterator(bin_), fs::directory_iterator()), 1);

    // The window still works.
    Type("curveWidthBox", "5");
    QCOMPARE(Get<QLineEdit>("curveWidthBox")->text(), QString("5"));
    if (putRight && folderInItsPlace)
        fs::remove(ini_);
    QVERIFY(close(!folderInItsPlace && !putRight));
    QVERIFY(!form_->isVisible());
    QCOMPARE(ui_->messages.size(), std::size_t(putRight ? 1 : 2));
    if (putRight) {
        QVERIFY(Ini().find("DotsSize=12\n") != std::string::npos);
        QVERIFY(Ini().find("CirveWide=5\n") != std::string::npos);
    } else if (folderInItsPlace) {
        QVERIFY(fs::is_directory(ini_));
    } else {
        QCOMPARE(Ini(), before);
    }
    QCOMPARE(std::distance(fs::directory_iterator(bin_), fs::directory_iterator()), 1);
}

void TestStartup::driveRefusal()
{
    WriteFile(ini_, "[FileDialogs]\nFilterStr=*.dat\n");
    Start(false);
    QVERIFY(form_->Terminated());
    QCOMPARE(ui_->messages.size(), std::size_t(1));
    QCOMPARE(ui_->messages[0].text, std::string("This program cannot be run from CD-ROM drive or removable disk"));
    QCOMPARE(ui_->messages[0].caption, std::string("Terminate"));
    QVERIFY(!form_->isVisible());
    // The rest of the start-up ran; closing writes nothing.
    QCOMPARE(Program.XAxisName, std::string("X"));
    QCOMPARE(Get<QLineEdit>("filterBox")->text(), QString("*.dat"));
    form_->close();
    QCOMPARE(Ini(), std::string("[FileDialogs]\nFilterStr=*.dat\n"));
    QCOMPARE(ui_->messages.size(), std::size_t(1));
}

// ---- The open command ---------------------------------------------------------------

void TestStartup::openThroughTheBrowser()
{
    WriteFile(ini_, "[FileDialogs]\nLastDir=" + data_ + "\n");
    Start();
    QStringList rows;
    for (int i = 0; i < BrowserList()->count(); ++i)
        rows << BrowserList()->item(i)->text();
    QCOMPARE(rows, (QStringList{"..", "a.dat", "notes.txt", "run1.dat"}));

    // A file chosen by keys is loaded under its name as stored.
    OpenWithBrowser([this] {
        SelectBrowserRow("run1.dat");
        QTest::keyClick(BrowserList(), Qt::Key_Return);
    });
    QCOMPARE(Program.DataFileName, data_ + "/Run1.DAT");
    QCOMPARE(Program.PointCount, 4);
    QCOMPARE(form_->windowTitle(), QString::fromStdString("Approxia  " + data_ + "/Run1.DAT"));
    QVERIFY(Get("fitButton")->isEnabled());
    QVERIFY(ui_->messages.empty());

    // The next showing starts at that file; Escape changes nothing.
    const QString title = form_->windowTitle();
    OpenWithBrowser([this] {
        QCOMPARE(BrowserList()->currentItem()->text(), QString("run1.dat"));
        QTest::keyClick(BrowserList(), Qt::Key_Escape);
    });
    QCOMPARE(form_->windowTitle(), title);
    QCOMPARE(Program.DataFileName, data_ + "/Run1.DAT");

    // Without the filter the browser gets an empty pattern; going up and into the folder
    // again lists the files the pattern no longer hides.
    WriteFile(data_ + "/raw.csv", "1 2\n2 3\n");
    Get<QCheckBox>("filterCheckBox")->setChecked(false);
    OpenWithBrowser([this] {
        QCOMPARE(Browser().Browser().Filter(), std::string());
        SelectBrowserRow("..");
        QTest::keyClick(BrowserList(), Qt::Key_Return);
        QTest::keyClick(BrowserList(), Qt::Key_Return);  // back into DATA, which is selected
        SelectBrowserRow("raw.csv");
        QTest::keyClick(BrowserList(), Qt::Key_Return);
    });
    QCOMPARE(Program.DataFileName, data_ + "/raw.csv");
    QCOMPARE(Program.PointCount, 2);

    // LastDir is the folder of the last file chosen.
    Close();
    QVERIFY(Ini().find("LastDir=" + data_ + "\n") != std::string::npos);
}

// The browser lists regular files only, but the file may have become a named pipe by the
// time it is chosen: the open command refuses it instead of waiting for a writer.
void TestStartup::pipeChosenInTheBrowserIsRefused()
{
    WriteFile(ini_, "[FileDialogs]\nLastDir=" + data_ + "\n");
    Start();
    std::optional<NamedPipe> pipe;
    OpenWithBrowser([&] {
        SelectBrowserRow("a.dat");
        fs::remove(data_ + "/a.dat");
        pipe.emplace(data_ + "/a.dat");
        QTest::keyClick(BrowserList(), Qt::Key_Return);
    });
    QVERIFY(pipe->made());
    QCOMPARE(Program.DataFileName, data_ + "/a.dat");
    QCOMPARE(ui_->messages.size(), std::size_t(1));
    QVERIFY2(ui_->messages[0].text.find("not a regular file") != std::string::npos, ui_->messages[0].text.c_str());
    QVERIFY(!Get("fitButton")->isEnabled());
}

void TestStartup::openThroughTheDialog()
{
    WriteFile(ini_, "[FileDialogs]\nUseWindowsOpenDialog=1\nLastDir=" + data_ + "\n");
    Start();
    ui_->openAnswers.push_back(data_ + "/a.dat");
    Get<QPushButton>("openButton")->click();
    QCOMPARE(ui_->openDialogFolders, std::vector<std::string>{data_});
    QCOMPARE(ui_->openDialogFilters, std::vector<std::string>{"*.dat; *.txt"});
    QVERIFY(Browser().isHidden());
    QCOMPARE(Program.DataFileName, data_ + "/a.dat");
    QCOMPARE(Program.PointCount, 3);

    // Switched to the browser while the program runs.
    Get<QCheckBox>("standardOpenDialogCheckBox")->setChecked(false);
    OpenWithBrowser([this] {
        SelectBrowserRow("notes.txt");
        QTest::keyClick(BrowserList(), Qt::Key_Return);
    });
    QCOMPARE(Program.DataFileName, data_ + "/notes.txt");
    QCOMPARE(ui_->openDialogFolders.size(), std::size_t(1));
}

// A file named on the command line or dropped on the window opens as Ctrl+O would open
// it, and the next Ctrl+O starts in its folder, in the browser and in the standard dialog.
void TestStartup::fileFromOutside_data()
{
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("named on the command line") << false << QByteArray("new.dat");
    QTest::newRow("named, not UTF-8") << false << QByteArray("\xff\xfe \xe9.dat");
    QTest::newRow("dropped") << true << QByteArray("new.dat");
    QTest::newRow("dropped, not UTF-8") << true << QByteArray("\xff\xfe \xe9.dat");
}

void TestStartup::fileFromOutside()
{
    QFETCH(bool, dropped);
    QFETCH(QByteArray, name);
    const std::string folder = dir_->path().toStdString() + "/other folder";
    const std::string path = folder + "/" + name.toStdString();
    fs::create_directories(folder);
    WriteFile(path, "0 1\n1 3\n2 5\n");
    WriteFile(ini_, "[FileDialogs]\nLastDir=" + data_ + "\n");
    Start();

    if (dropped) {
        const QByteArray url = "file://" + QByteArray::fromStdString(path).toPercentEncoding("/");
        QMimeData mime;
        mime.setUrls({QUrl::fromEncoded(url)});
        QWidget* textArea = Get("textArea");
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(textArea, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(textArea, &drop);
        QVERIFY(drop.isAccepted());
    } else {
        form_->OpenDataFile(path);
    }
    QTRY_COMPARE(Program.DataFileName, path);
    QCOMPARE(Program.PointCount, 3);
    QVERIFY(Get("fitButton")->isEnabled());
    QVERIFY(ui_->messages.empty());
    QCOMPARE(fs::current_path().string(), folder);

    OpenWithBrowser([&] {
        QCOMPARE(Browser().Browser().CurrentPath(), folder);
        QVERIFY(Browser().Browser().Selected() >= 0);
        QCOMPARE(Browser().Browser().Listing().Entries[Browser().Browser().Selected()].Stored,
                 name.toStdString());
        QTest::keyClick(BrowserList(), Qt::Key_Escape);
    });
    Get<QCheckBox>("standardOpenDialogCheckBox")->setChecked(true);
    Get<QPushButton>("openButton")->click();  // the dialog is cancelled
    QCOMPARE(ui_->openDialogFolders, std::vector<std::string>{folder});
    Close();
    QVERIFY(Ini().find("LastDir=" + folder + "\n") != std::string::npos);
}

// Folders, several files and texts are not taken.
void TestStartup::dropOfWhatIsNoFile()
{
    Start();
    QWidget* textArea = Get("textArea");
    QMimeData folder, several, text;
    folder.setUrls({QUrl::fromLocalFile(QString::fromStdString(data_))});
    several.setUrls({QUrl::fromLocalFile(QString::fromStdString(data_ + "/a.dat")),
                     QUrl::fromLocalFile(QString::fromStdString(data_ + "/notes.txt"))});
    text.setText(QString::fromStdString(data_ + "/a.dat"));
    for (QMimeData* mime : {&folder, &several, &text}) {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        enter.setAccepted(false);
        QApplication::sendEvent(textArea, &enter);
        QVERIFY(!enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        drop.setAccepted(false);
        QApplication::sendEvent(textArea, &drop);
    }
    QTest::qWait(20);
    QCOMPARE(Program.DataFileName, std::string());
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
