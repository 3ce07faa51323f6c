#include "base/SafeFile.h"
#include "common/FileBytes.h"
#include "common/FileSizeLimit.h"
#include "common/KilledChild.h"

#include <QtTest>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

class TestSafeFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();
    void newFile();
    void replacementKeepsPermissions();
    void linkStaysALink_data();
    void linkStaysALink();
    void failedWriteLeavesTheOldFile();
    void abandonedReplacement();
    void targetsThatCannotBeReplaced();
    void writeEverythingReportsTheError();
    void newNameNeverReplaces();
    void killedSaveLeavesNothing_data();
    void killedSaveLeavesNothing();

private:
    std::string In(const std::string& name) const { return dir_->path().toStdString() + "/" + name; }
    std::vector<std::string> Listing() const;
    static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    static mode_t ModeOf(const std::string& path)
    {
        struct stat info {};
        ::stat(path.c_str(), &info);
        return info.st_mode & 07777;
    }

    std::unique_ptr<QTemporaryDir> dir_;
    bool unnamedFilesHere_ = false;  // the test folders' file system makes files without a name
    bool unnamed_ = false;           // and this run uses them
};

// Every test runs with temporary files without a name, where the file system has them, and
// with the named ones that serve elsewhere.
void TestSafeFile::initTestCase_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::newRow("unnamed temporary file") << true;
    QTest::newRow("named temporary file") << false;
}

void TestSafeFile::initTestCase()
{
    QTemporaryDir probe;
    const int fd = ::open(probe.path().toLocal8Bit().constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    unnamedFilesHere_ = fd >= 0;
    if (fd >= 0)
        ::close(fd);
    if (!unnamedFilesHere_)
        qWarning("the temporary folder's file system makes no files without a name: only the named form is tested");
}

void TestSafeFile::init()
{
    QFETCH_GLOBAL(bool, unnamed);
    UseUnnamedFiles(unnamed);
    unnamed_ = unnamed && unnamedFilesHere_;
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestSafeFile::cleanup()
{
    UseUnnamedFiles(true);
}

std::vector<std::string> TestSafeFile::Listing() const
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_->path().toStdString()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void TestSafeFile::newFile()
{
    const mode_t mask = ::umask(022);
    const std::string bytes("first\0second\r\n", 14);
    QCOMPARE(ReplaceFileContent(In("new.txt"), bytes), 0);
    ::umask(mask);
    QCOMPARE(ReadBytes(In("new.txt")), bytes);
    QCOMPARE(ModeOf(In("new.txt")), mode_t(0644));
    QCOMPARE(Listing(), std::vector<std::string>{"new.txt"});

    // Written in pieces.
    FileReplacement replacement(In("pieces.txt"));
    QVERIFY(!replacement.Failed());
    QVERIFY(replacement.Write("one ") && replacement.Write(std::string(100000, 'x')) && replacement.Write(" two"));
    // The temporary file beside the target has a name only where files without one cannot be made.
    QCOMPARE(Listing().size(), std::size_t(unnamed_ ? 1 : 2));
    QVERIFY(!fs::exists(In("pieces.txt")));
    QVERIFY(replacement.Commit());
    QCOMPARE(ReadBytes(In("pieces.txt")), "one " + std::string(100000, 'x') + " two");
    QCOMPARE(Listing(), (std::vector<std::string>{"new.txt", "pieces.txt"}));
}

void TestSafeFile::replacementKeepsPermissions()
{
    Write(In("kept.txt"), "old content, longer than the new one");
    ::chmod(In("kept.txt").c_str(), 0604);
    QCOMPARE(ReplaceFileContent(In("kept.txt"), "new"), 0);
    QCOMPARE(ReadBytes(In("kept.txt")), std::string("new"));
    QCOMPARE(ModeOf(In("kept.txt")), mode_t(0604));
    QCOMPARE(ReplaceFileContent(In("kept.txt"), ""), 0);
    QCOMPARE(ReadBytes(In("kept.txt")), std::string());
}

// The file a link names is written, whether it is there or not yet, and the link stays.
void TestSafeFile::linkStaysALink_data()
{
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<bool>("throughASecondLink");
    QTest::newRow("to a file") << true << false << false;
    QTest::newRow("to a file not there yet") << false << false << false;
    QTest::newRow("relative, to a file not there yet") << false << true << false;
    QTest::newRow("through a second link, to a file") << true << true << true;
    QTest::newRow("through a second link, to a file not there yet") << false << true << true;
}

void TestSafeFile::linkStaysALink()
{
    QFETCH(bool, fileThere);
    QFETCH(bool, relative);
    QFETCH(bool, throughASecondLink);
    fs::create_directory(In("real"));
    if (fileThere) {
        Write(In("real/file.txt"), "old");
        ::chmod(In("real/file.txt").c_str(), 0640);
    }
    const std::string named = relative ? "real/file.txt" : In("real/file.txt");
    if (throughASecondLink) {
        fs::create_symlink("file.txt", In("real/second"));
        fs::create_symlink("real/second", In("link.txt"));
    } else {
        fs::create_symlink(named, In("link.txt"));
    }
    QCOMPARE(ReplaceFileContent(In("link.txt"), "new"), 0);
    QVERIFY(fs::is_symlink(In("link.txt")));
    QCOMPARE(ReadBytes(In("real/file.txt")), std::string("new"));
    if (fileThere)
        QCOMPARE(ModeOf(In("real/file.txt")), mode_t(0640));
    QCOMPARE(Listing(), (std::vector<std::string>{"link.txt", "real"}));
    QCOMPARE(std::distance(fs::directory_iterator(In("real")), fs::directory_iterator()), throughASecondLink ? 2 : 1);

    // A link to a folder that is not there: nothing is made, and the link stays.
    fs::create_symlink(In("gone/file.txt"), In("nowhere.txt"));
    QCOMPARE(ReplaceFileContent(In("nowhere.txt"), "new"), ENOENT);
    QVERIFY(fs::is_symlink(In("nowhere.txt")) && !fs::exists(In("gone")));
}

void TestSafeFile::failedWriteLeavesTheOldFile()
{
    Write(In("full.txt"), "old content");
    {
        FileSizeLimit limit(1000);   // a write beyond it fails, as on a full disk
        FileReplacement replacement(In("full.txt"));
        QVERIFY(replacement.Write(std::string(600, 'a')));
        QVERIFY(!replacement.Write(std::string(600, 'b')));
        QCOMPARE(replacement.Error(), EFBIG);
        QCOMPARE(std::string(replacement.Action()), std::string("write"));
        QVERIFY(!replacement.Write("more"));
        QVERIFY(!replacement.Commit());
        QCOMPARE(Listing(), std::vector<std::string>{"full.txt"});   // the temporary file is gone at once
        QCOMPARE(ReplaceFileContent(In("full.txt"), std::string(2000, 'c')), EFBIG);
    }
    QCOMPARE(ReadBytes(In("full.txt")), std::string("old content"));
    QCOMPARE(Listing(), std::vector<std::string>{"full.txt"});
}

void TestSafeFile::abandonedReplacement()
{
    Write(In("kept.txt"), "old");
    {
        FileReplacement replacement(In("kept.txt"));
        QVERIFY(replacement.Write("new content never committed"));
    }
    QCOMPARE(ReadBytes(In("kept.txt")), std::string("old"));
    QCOMPARE(Listing(), std::vector<std::string>{"kept.txt"});
}

void TestSafeFile::targetsThatCannotBeReplaced()
{
    // No folder to put the file in: creating fails.
    FileReplacement missing(In("gone/file.txt"));
    QVERIFY(missing.Failed());
    QCOMPARE(missing.Error(), ENOENT);
    QCOMPARE(std::string(missing.Action()), std::string("create"));
    QVERIFY(!missing.Write("x") && !missing.Commit());

    // A folder under the name stays, with what is in it.
    fs::create_directories(In("folder.txt/inside"));
    QCOMPARE(ReplaceFileContent(In("folder.txt"), "text"), EISDIR);
    QVERIFY(fs::is_directory(In("folder.txt/inside")));
    QCOMPARE(Listing(), std::vector<std::string>{"folder.txt"});
}

void TestSafeFile::writeEverythingReportsTheError()
{
    int ends[2];
    QCOMPARE(::pipe(ends), 0);
    // More than a pipe holds at once is written in several writes by a reader taking it.
    const std::string bytes(300000, 'p');
    std::string received;
    std::thread reader([&] {
        char buffer[65536];
        ssize_t got;
        while ((got = ::read(ends[0], buffer, sizeof buffer)) > 0)
            received.append(buffer, std::size_t(got));
    });
    const int error = WriteEverything(ends[1], bytes.data(), bytes.size());
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    QCOMPARE(error, 0);
    QVERIFY(received == bytes);

    QCOMPARE(WriteEverything(-1, "x", 1), EBADF);
    QCOMPARE(WriteEverything(-1, "", 0), 0);
}

void TestSafeFile::newNameNeverReplaces()
{
    using Placement = FileReplacement::Placement;
    Write(In("a.gif"), "another save's");
    fs::create_symlink(In("nowhere"), In("b.gif"));   // a dangling link holds its name too
    FileReplacement replacement(In("a.gif"));
    QVERIFY(replacement.Write("new"));
    QCOMPARE(replacement.CommitAsNew(In("a.gif")), Placement::NameTaken);
    QCOMPARE(replacement.CommitAsNew(In("b.gif")), Placement::NameTaken);
    QCOMPARE(replacement.CommitAsNew(In("c.gif")), Placement::Placed);
    QCOMPARE(ReadBytes(In("a.gif")), std::string("another save's"));
    QCOMPARE(ReadBytes(In("c.gif")), std::string("new"));
    QVERIFY(fs::is_symlink(In("b.gif")) && !fs::exists(In("nowhere")));
    QCOMPARE(Listing(), (std::vector<std::string>{"a.gif", "b.gif", "c.gif"}));
    QCOMPARE(replacement.CommitAsNew(In("d.gif")), Placement::Failed);   // placed once only

    // A failure after a taken name removes the new file and touches nothing else.
    FileReplacement second(In("a.gif"));
    QVERIFY(second.Write("newer"));
    QCOMPARE(second.CommitAsNew(In("c.gif")), Placement::NameTaken);
    QCOMPARE(second.CommitAsNew(In("gone/d.gif")), Placement::Failed);
    QCOMPARE(second.Error(), ENOENT);
    QCOMPARE(Listing(), (std::vector<std::string>{"a.gif", "b.gif", "c.gif"}));

    // After a taken name the file can still replace another one, keeping its permissions.
    ::chmod(In("a.gif").c_str(), 0640);
    FileReplacement third(In("c.gif"));
    QVERIFY(third.Write("newest"));
    QCOMPARE(third.CommitAsNew(In("c.gif")), Placement::NameTaken);
    QVERIFY(third.CommitOver(In("a.gif")));
    QCOMPARE(ReadBytes(In("a.gif")), std::string("newest"));
    QCOMPARE(ReadBytes(In("c.gif")), std::string("new"));
    QCOMPARE(ModeOf(In("a.gif")), mode_t(0640));
    QCOMPARE(Listing(), (std::vector<std::string>{"a.gif", "b.gif", "c.gif"}));
}

// A process killed while it saves leaves the old file whole, and where the temporary file
// has no name, nothing else either; the named one stays behind under its hidden name.
void TestSafeFile::killedSaveLeavesNothing_data()
{
    QTest::addColumn<std::string>("target");
    QTest::addColumn<bool>("nameTakenFirst");  // a CommitAsNew found its name taken before the kill
    QTest::newRow("a new file") << std::string("new.txt") << false;
    QTest::newRow("replacing a file") << std::string("old.txt") << false;
    QTest::newRow("after a taken name") << std::string("b.gif") << true;
}

void TestSafeFile::killedSaveLeavesNothing()
{
    QFETCH(std::string, target);
    QFETCH(bool, nameTakenFirst);
    Write(In("old.txt"), "old content");
    Write(In("a.gif"), "another save's");
    const std::vector<std::string> before = Listing();
    const int signal = SignalThatEndedChild([&] {
        FileReplacement replacement(In(target));
        replacement.Write(std::string(100000, 'x'));
        if (nameTakenFirst && replacement.CommitAsNew(In("a.gif")) != FileReplacement::Placement::NameTaken)
            return;
        KillThisProcess();
    });
    QCOMPARE(signal, SIGKILL);
    QCOMPARE(ReadBytes(In("old.txt")), std::string("old content"));
    QCOMPARE(ReadBytes(In("a.gif")), std::string("another save's"));
    if (unnamed_) {
        QCOMPARE(Listing(), before);
        return;
    }
    const std::vector<std::string> after = Listing();
    QCOMPARE(after.size(), before.size() + 1);
    for (const std::string& name : after)
        QVERIFY2(std::count(before.begin(), before.end(), name) || name.rfind("." + target + ".", 0) == 0, name.c_str());
}

QTEST_APPLESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
