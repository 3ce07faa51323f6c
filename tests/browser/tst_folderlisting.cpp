#include "base/CommandErrors.h"
#include "browser/FolderListing.h"

#include <QtTest>

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

class TestFolderListing : public QObject {
    Q_OBJECT

private slots:
    void passesFilter_data();
    void passesFilter();
    void readFolder();
    void readFolderWithoutFilter();
    void rootAndEmptyFolder();
    void unreadableFolder();
    void indexToSelect();
    void paths();
    void describeEntry();
    void changeTime();

private:
    std::string MakeTree();
    QTemporaryDir dir_;
};

namespace {

void Touch(const fs::path& file, const std::string& content = std::string())
{
    std::ofstream(file, std::ios::binary) << content;
}

QStringList Shown(const FolderListing& listing)
{
    QStringList shown;
    for (const FolderEntry& entry : listing.Entries)
        shown << QString::fromStdString(entry.Shown);
    return shown;
}

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

std::string Strftime(const char* format, std::time_t time)
{
    std::tm local {};
    ::localtime_r(&time, &local);
    char text[128];
    return std::string(text, std::strftime(text, sizeof text, format, &local));
}

void SetChangeTime(const fs::path& path, std::time_t time)
{
    const timespec times[2] = {{time, 0}, {time, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

} // namespace

void TestFolderListing::passesFilter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("passes");
    const QString usual = "*.dat; *.txt";
    QTest::newRow("dat, other case") << "Run1.DAT" << usual << true;
    QTest::newRow("txt") << "notes.txt" << usual << true;
    QTest::newRow("other extension") << "a.bak" << usual << false;
    QTest::newRow(".d occurs in .dat") << "x.d" << usual << true;
    QTest::newRow(".da occurs in .dat") << "x.da" << usual << true;
    QTest::newRow(".t occurs in .txt") << "x.t" << usual << true;
    QTest::newRow(".tx occurs in .txt") << "x.tx" << usual << true;
    QTest::newRow(".data does not occur") << "x.data" << usual << false;
    QTest::newRow("the last point counts") << "x.txt.bak" << usual << false;
    QTest::newRow("no extension") << "README" << usual << false;
    QTest::newRow("a bare point occurs in the filter") << "odd." << usual << true;
    QTest::newRow("Cyrillic extension, other case") << "опыт.ДАН" << "*.дан" << true;
    QTest::newRow("empty filter, other extension") << "a.bak" << "" << true;
    QTest::newRow("empty filter, no extension") << "README" << "" << true;
}

void TestFolderListing::passesFilter()
{
    QFETCH(QString, name);
    QFETCH(QString, filter);
    QFETCH(bool, passes);
    QCOMPARE(PassesFilter(name.toStdString(), filter.toStdString()), passes);
}

// WORK with the folders Data, arch, Кириллица, a link to a folder and a hidden folder,
// and files of several extensions, hidden ones, a pipe and a broken link.
std::string TestFolderListing::MakeTree()
{
    const fs::path work = fs::path(dir_.path().toStdString()) / "WORK";
    if (fs::exists(work))
        return work.string();
    fs::create_directories(work / "Data");
    fs::create_directories(work / "arch");
    fs::create_directories(work / "Кириллица");
    fs::create_directories(work / ".hidden");
    fs::create_directory_symlink(work / "arch", work / "linked");
    for (const char* name : {"Run1.DAT", "notes.txt", "a.bak", ".secret.dat", "README", "x.d", "x.da", "Файл.TXT"})
        Touch(work / name);
    ::mkfifo((work / "pipe.dat").c_str(), 0644);
    fs::create_symlink(work / "gone.dat", work / "broken.dat");
    return work.string();
}

void TestFolderListing::readFolder()
{
    const FolderListing listing = ReadFolder(MakeTree(), "*.dat; *.txt");
    QCOMPARE(Shown(listing), QStringList({"..", "ARCH", "DATA", "LINKED", "КИРИЛЛИЦА",
                                          "notes.txt", "run1.dat", "x.d", "x.da", "файл.txt"}));
    QCOMPARE(listing.LastFolderIndex, 4);
    QCOMPARE(listing.Entries[2].Stored, std::string("Data"));
    QCOMPARE(listing.Entries[6].Stored, std::string("Run1.DAT"));
    QCOMPARE(listing.Entries[9].Stored, std::string("Файл.TXT"));
    QVERIFY(listing.Entries[3].IsFolder);
    QVERIFY(!listing.Entries[5].IsFolder);
}

void TestFolderListing::readFolderWithoutFilter()
{
    const FolderListing listing = ReadFolder(MakeTree(), "");
    QCOMPARE(Shown(listing), QStringList({"..", "ARCH", "DATA", "LINKED", "КИРИЛЛИЦА", "a.bak",
                                          "notes.txt", "readme", "run1.dat", "x.d", "x.da", "файл.txt"}));
}

void TestFolderListing::rootAndEmptyFolder()
{
    const FolderListing root = ReadFolder("/", "");
    QVERIFY(!root.Entries.empty());
    QVERIFY(root.Entries.front().Shown != "..");
    QVERIFY(root.LastFolderIndex >= 0);

    const std::string empty = dir_.path().toStdString() + "/empty";
    fs::create_directory(empty);
    const FolderListing listing = ReadFolder(empty, "*.dat");
    QCOMPARE(Shown(listing), QStringList({".."}));
    QCOMPARE(listing.LastFolderIndex, 0);
}

void TestFolderListing::unreadableFolder()
{
    const std::string missing = dir_.path().toStdString() + "/missing";
    try {
        ReadFolder(missing, "");
        QFAIL("a missing folder was read");
    } catch (const CommandError& error) {
        QCOMPARE(QString(error.what()), QString::fromStdString("Cannot open folder " + missing + ": No such file or directory"));
    }
}

void TestFolderListing::indexToSelect()
{
    const FolderListing listing = ReadFolder(MakeTree(), "*.dat; *.txt");
    QCOMPARE(IndexToSelect(listing, "Run1.DAT"), 6);
    QCOMPARE(IndexToSelect(listing, "run1.dat"), 0);   // the stored name counts, with its case
    QCOMPARE(IndexToSelect(listing, "Data"), 2);
    QCOMPARE(IndexToSelect(listing, ""), 0);
    QCOMPARE(IndexToSelect(FolderListing(), "Data"), -1);
}

void TestFolderListing::paths()
{
    QCOMPARE(JoinPath("/", "WORK"), std::string("/WORK"));
    QCOMPARE(JoinPath("/", "x.dat"), std::string("/x.dat"));
    QCOMPARE(JoinPath("/WORK", "Data"), std::string("/WORK/Data"));
    QCOMPARE(ParentPath("/WORK/Data"), std::string("/WORK"));
    QCOMPARE(ParentPath("/WORK"), std::string("/"));
    QCOMPARE(ParentPath("/"), std::string("/"));
    QCOMPARE(LastComponent("/WORK/Data"), std::string("Data"));
    QCOMPARE(LastComponent("/WORK"), std::string("WORK"));
}

void TestFolderListing::describeEntry()
{
    const fs::path work = MakeTree();
    Touch(work / "sized.dat", std::string(1234, 'x'));
    const std::optional<EntryInfo> file = DescribeEntry(work.string(), {"sized.dat", "sized.dat", false});
    QVERIFY(file);
    QCOMPARE(file->Name, std::string("sized.dat"));
    QCOMPARE(file->Kind, std::string("1234 байт"));

    const std::optional<EntryInfo> folder = DescribeEntry(work.string(), {"DATA", "Data", true});
    QVERIFY(folder);
    QCOMPARE(folder->Name, std::string("DATA"));
    QCOMPARE(folder->Kind, std::string("<Каталог>"));

    // The shown text is not looked up: only the stored name finds the entry.
    QVERIFY(!DescribeEntry(work.string(), {"DATA", "DATA", true}));
    QVERIFY(DescribeEntry(work.string(), {"..", "..", true}));

    // Sizes beyond 2 GiB are shown whole (a sparse file takes no room).
    {
        std::ofstream big(work / "big.dat", std::ios::binary);
    }
    fs::resize_file(work / "big.dat", 3221225472ULL);
    QCOMPARE(DescribeEntry(work.string(), {"big.dat", "big.dat", false})->Kind, std::string("3221225472 байт"));
    fs::remove(work / "big.dat");

    const std::time_t afternoon = LocalTime(2006, 5, 12, 14, 23, 45);
    SetChangeTime(work / "sized.dat", afternoon);
    SetChangeTime(work / "Data", afternoon);
    const std::string date = Strftime("%x", afternoon);
    const std::string time = Strftime("%X", afternoon);
    QCOMPARE(DescribeEntry(work.string(), {"DATA", "Data", true})->Date, date + " " + time);
    QCOMPARE(DescribeEntry(work.string(), {"sized.dat", "sized.dat", false})->Date,
             date + " " + time.substr(0, time.size() - 3));
}

void TestFolderListing::changeTime()
{
    const std::time_t midnight = LocalTime(2006, 5, 12, 0, 0, 0);
    QCOMPARE(FormatChangeTime(midnight, true), Strftime("%x", midnight));
    QCOMPARE(FormatChangeTime(midnight, false), Strftime("%x", midnight));
    // One second later is no longer midnight.
    QCOMPARE(FormatChangeTime(midnight + 1, true), Strftime("%x %X", midnight + 1));

    if (Strftime("%X", midnight + 1) == "00:00:01") {   // the 24-hour clock of the C locale
        const std::time_t sameDigits = LocalTime(2006, 5, 12, 14, 23, 23);
        QCOMPARE(FormatChangeTime(sameDigits, false), Strftime("%x", sameDigits) + " 14:23");
        QCOMPARE(FormatChangeTime(sameDigits, true), Strftime("%x", sameDigits) + " 14:23:23");
        const std::time_t zeroSeconds = LocalTime(2006, 5, 12, 14, 0, 0);
        QCOMPARE(FormatChangeTime(zeroSeconds, false), Strftime("%x", zeroSeconds) + " 14:00");
    }
}

QTEST_APPLESS_MAIN(TestFolderListing)
#include "tst_folderlisting.moc"
