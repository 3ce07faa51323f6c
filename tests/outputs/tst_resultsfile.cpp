#include "base/CommandErrors.h"
#include "common/FileBytes.h"
#include "common/FileSizeLimit.h"
#include "common/ScriptedUi.h"
#include "outputs/ResultsFile.h"

#include <QtTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(std::string)

namespace {

// The data file whose results / graph files the tests write.
std::string DataFile;


void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The text area's lines as the fit leaves them, with an empty line inside.
const std::vector<std::string> Shown = {"Файл с данными run1.dat", "A0 = 1.5", "", " №\tX\tYo"};
// Its record in Windows-1251.
const std::string ShownRecord =
    "\r\n"
    "\xD4\xE0\xE9\xEB \xF1 \xE4\xE0\xED\xED\xFB\xEC\xE8 run1.dat\r\n"
    "A0 = 1.5\r\n"
    "\r\n"
    " \xB9\tX\tYo\r\n"
    "\r\n";

const ShownMessage Created{"Запись произведена. Файл run1.res", "Запись"};
const ShownMessage Appending{"Файл run1.res уже существует.\n Записи будут добавлены в этот файл.", "Запись"};

bool operator==(const ShownMessage& a, const ShownMessage& b)
{
    return a.text == b.text && a.caption == b.caption;
}

// Runs `whileShown` during the first message box, as the user would while it is open.
class UiWithAnOpenBox : public ScriptedUi {
public:
    void ShowMessage(const std::string& text, const std::string& caption) override
    {
        ScriptedUi::ShowMessage(text, caption);
        if (auto run = std::exchange(whileShown, nullptr))
            run();
    }
    std::function<void()> whileShown;
};

// Whether another save could take the file's lock now.
bool Unlocked(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0)
        close(fd);
    return free;
}

} // namespace

class TestResultsFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void path_data();
    void path();
    void firstAndSecondSave();
    void saveDialog();
    void nameOutsideTheCodePage();
    void missingFolder();
    void folderUnderTheName();
    void readOnlyFile();
    void failedAppendKeepsEarlierRecords();
    void failedCreationLeavesNoFile();
    void creatorLosesTheLock();
    void fileGoneBeforeTheOpen();
    void linkToNothing();

private:
    std::string In(const std::string& name) const { return dir_->path().toStdString() + "/" + name; }
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestResultsFile::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    DataFile = In("run1.dat");
}

void TestResultsFile::path_data()
{
    QTest::addColumn<std::string>("data");
    QTest::addColumn<std::string>("results");
    QTest::newRow("extension") << std::string("/lab/run1.dat") << std::string("/lab/run1.res");
    QTest::newRow("two dots") << std::string("/lab/a.b.dat") << std::string("/lab/a.b.res");
    QTest::newRow("no extension") << std::string("/lab/data") << std::string("/lab/data.res");
    QTest::newRow("dot in the folder") << std::string("/lab.v2/data") << std::string("/lab.v2/data.res");
}

void TestResultsFile::path()
{
    QFETCH(std::string, data);
    QFETCH(std::string, results);
    QCOMPARE(ResultsFilePath(data), results);
}

void TestResultsFile::firstAndSecondSave()
{
    ScriptedUi ui;
    QVERIFY(SaveResults(Shown, DataFile, false));
    QCOMPARE(ReadBytes(In("run1.res")), ShownRecord);
    QCOMPARE(ui.messages.size(), std::size_t(1));
    QVERIFY(ui.messages[0] == Created);

    QVERIFY(SaveResults({"X = 2   Y = 17"}, DataFile, false));
    QCOMPARE(ReadBytes(In("run1.res")), ShownRecord + "\r\nX = 2   Y = 17\r\n\r\n");
    QCOMPARE(ui.messages.size(), std::size_t(2));
    QVERIFY(ui.messages[1] == Appending);
    QVERIFY(ui.saveDialogPresets.empty());
}

void TestResultsFile::saveDialog()
{
    ScriptedUi ui;
    // Cancel: nothing on disk, nothing shown.
    QVERIFY(!SaveResults(Shown, DataFile, true));
    QCOMPARE(ui.saveDialogPresets, std::vector<std::string>{In("run1.res")});
    QVERIFY(!std::filesystem::exists(In("run1.res")));
    QVERIFY(ui.messages.empty());

    // A new file chosen in the dialog: written without a message.
    ui.saveAnswers.push_back(In("chosen.txt"));
    QVERIFY(SaveResults(Shown, DataFile, true));
    QCOMPARE(ReadBytes(In("chosen.txt")), ShownRecord);
    QVERIFY(ui.messages.empty());

    // An existing one still gets the notice before the record is appended.
    ui.saveAnswers.push_back(In("chosen.txt"));
    QVERIFY(SaveResults(Shown, DataFile, true));
    QCOMPARE(ReadBytes(In("chosen.txt")), ShownRecord + ShownRecord);
    QCOMPARE(ui.messages.size(), std::size_t(1));
    QCOMPARE(ui.messages[0].text, std::string("Файл chosen.txt уже существует.\n Записи будут добавлены в этот файл."));
}

void TestResultsFile::nameOutsideTheCodePage()
{
    ScriptedUi ui;
    DataFile = In("замер😀.dat");
    QVERIFY(SaveResults({"Файл с данными замер😀.dat"}, DataFile, false));
    QCOMPARE(ReadBytes(In("замер😀.res")), std::string("\r\n\xD4\xE0\xE9\xEB \xF1 \xE4\xE0\xED\xED\xFB\xEC\xE8 "
                                                       "\xE7\xE0\xEC\xE5\xF0?.dat\r\n\r\n"));
    QCOMPARE(ui.messages.at(0).text, std::string("Запись произведена. Файл замер😀.res"));
}

void TestResultsFile::missingFolder()
{
    ScriptedUi ui;
    DataFile = In("gone/run1.dat");
    try {
        SaveResults(Shown, DataFile, false);
        QFAIL("no error");
    } catch (const FileError& error) {
        const std::string text = error.what();
        QVERIFY2(text.find(In("gone/run1.res")) != std::string::npos, error.what());
        QVERIFY2(text.find("No such file or directory") != std::string::npos, error.what());
    }
    QVERIFY(ui.messages.empty());
}

void TestResultsFile::folderUnderTheName()
{
    ScriptedUi ui;
    QVERIFY(std::filesystem::create_directory(In("run1.res")));
    try {
        SaveResults(Shown, DataFile, false);
        QFAIL("no error");
    } catch (const FileError& error) {
        QVERIFY2(std::string(error.what()).find("Is a directory") != std::string::npos, error.what());
    }
    // The entry exists, so the notice came first; the folder is untouched.
    QCOMPARE(ui.messages.size(), std::size_t(1));
    QVERIFY(ui.messages[0] == Appending);
    QVERIFY(std::filesystem::is_directory(In("run1.res")));
}

void TestResultsFile::readOnlyFile()
{
    if (geteuid() == 0)
        QSKIP("root writes into read-only files");
    ScriptedUi ui;
    WriteBytes(In("run1.res"), "earlier");
    chmod(In("run1.res").c_str(), 0444);
    QVERIFY_THROWS_EXCEPTION(FileError, SaveResults(Shown, DataFile, false));
    QCOMPARE(ReadBytes(In("run1.res")), std::string("earlier"));
}

void TestResultsFile::failedAppendKeepsEarlierRecords()
{
    ScriptedUi ui;
    QVERIFY(SaveResults(Shown, DataFile, false));
    {
        FileSizeLimit limit(ShownRecord.size() + 10);  // part of the next record fits
        try {
            SaveResults(Shown, DataFile, false);
            QFAIL("no error");
        } catch (const FileError& error) {
            QVERIFY2(std::string(error.what()).find("File too large") != std::string::npos, error.what());
        }
    }
    QCOMPARE(ReadBytes(In("run1.res")), ShownRecord);
}

void TestResultsFile::failedCreationLeavesNoFile()
{
    ScriptedUi ui;
    {
        FileSizeLimit limit(5);
        QVERIFY_THROWS_EXCEPTION(FileError, SaveResults(Shown, DataFile, false));
    }
    QVERIFY(!std::filesystem::exists(std::filesystem::symlink_status(In("run1.res"))));
}

void TestResultsFile::creatorLosesTheLock()
{
    // The save that creates the file shows its notice before it takes the lock; another
    // save appends its record meanwhile. The creator's record goes after it.
    UiWithAnOpenBox ui;
    const std::string other = "\r\nX = 2   Y = 17\r\n\r\n";
    bool appended = false;
    ui.whileShown = [&] {
        QVERIFY(std::filesystem::exists(In("run1.res")));
        QVERIFY(Unlocked(In("run1.res")));  // or the save below would wait for ever
        appended = SaveResults({"X = 2   Y = 17"}, DataFile, false);
    };
    QVERIFY(SaveResults(Shown, DataFile, false));
    QVERIFY(appended);
    QCOMPARE(ReadBytes(In("run1.res")), other + ShownRecord);
    QCOMPARE(ui.messages.size(), std::size_t(2));
    QVERIFY(ui.messages[0] == Created);
    QVERIFY(ui.messages[1] == Appending);

    // A creator that then fails takes out its own record only.
    std::filesystem::remove(In("run1.res"));
    ui.whileShown = [&] { appended = SaveResults({"X = 2   Y = 17"}, DataFile, false); };
    {
        FileSizeLimit limit(other.size() + 10);
        QVERIFY_THROWS_EXCEPTION(FileError, SaveResults(Shown, DataFile, false));
    }
    QVERIFY(appended);
    QCOMPARE(ReadBytes(In("run1.res")), other);
}

void TestResultsFile::fileGoneBeforeTheOpen()
{
    // Another save has just created the file, so this one says it appends; before it opens
    // the file, the other fails and removes it. This save starts again and creates it.
    UiWithAnOpenBox ui;
    WriteBytes(In("run1.res"), "");
    ui.whileShown = [&] { std::filesystem::remove(In("run1.res")); };
    QVERIFY(SaveResults(Shown, DataFile, false));
    QCOMPARE(ReadBytes(In("run1.res")), ShownRecord);
    QCOMPARE(ui.messages.size(), std::size_t(1));  // one message, even so
    QVERIFY(ui.messages[0] == Appending);
}

void TestResultsFile::linkToNothing()
{
    // The name is there but opens nothing: an error, not a save that starts again for ever.
    ScriptedUi ui;
    std::filesystem::create_symlink(In("gone/run1.res"), In("run1.res"));
    try {
        SaveResults(Shown, DataFile, false);
        QFAIL("no error");
    } catch (const FileError& error) {
        QVERIFY2(std::string(error.what()).find("No such file or directory") != std::string::npos, error.what());
    }
    QVERIFY(std::filesystem::is_symlink(In("run1.res")));
}

QTEST_APPLESS_MAIN(TestResultsFile)
#include "tst_resultsfile.moc"
