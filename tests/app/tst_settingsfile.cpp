/*
 * Checks how settings are read from an ini file and written back into it, with the byte functions
 * SettingsFromBytes and SettingsIntoBytes as well as with ReadSettings and WriteSettings on real
 * files. Each test gets a fresh temporary folder from init() and works on the path in ini_;
 * cleanup() undoes changes of permissions and of the current folder before the folder is deleted.
 * The table-driven and random tests share RoundTripFault, which reads, writes and reads again
 * without touching the disk. Tests of failed writes compare the old bytes and then count the
 * entries of the folder, so that a leftover temporary file shows.
 */
#include "app/SettingsFile.h"
#include "common/FileSizeLimit.h"
#include "common/KilledChild.h"
#include "common/SlowTest.h"
#include "graph/AppearanceRules.h"

#include <QtTest>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

class TestSettingsFile : public QObject {
    Q_OBJECT

public:
    // Read, write what was read, read again: the same settings, and a second write
    // changes nothing. Then settings of its own written into the file read back as
    // written. Empty when all holds, else what failed.
    static std::string RoundTripFault(const std::string& bytes, const AppSettings& written);

private slots:
    // Qt Test calls init() and cleanup() around every test function, and for a function with a
    // data table around every row, so no row sees the file of the row before.
    void init();
    void cleanup();
    void settingsPath();
    void firstStart();
    void firstWriteLayout();
    void roundTrip();
    void savePreferencesUnchecked();
    void handWrittenFileSurvives();
    void windowsLineEnds();
    void repeatedKeys();
    void storedValues_data();
    void storedValues();
    void unwritableFolder();
    void fullDiskKeepsOldFile();
    void killedWriteLeavesTheOldFile();
    void folderUnderTheFileName();
    void readOnlyFileStays();
    void startFromAnotherFile();
    void linkedFile_data();
    void linkedFile();
    void lastDir();
    void windows1251Text();
    void oneGrammar_data();
    void oneGrammar();
    void randomFiles();
    void longLines_data();
    void longLines();
    void hugeFileInBoundedMemory();

private:
    // Only joins the names; nothing is created, and folders inside the name must be made by the
    // test itself.
    std::string Path(const std::string& name) const { return dir_->path().toStdString() + "/" + name; }
    static std::string Read(const std::string& path);
    static void Write(const std::string& path, const std::string& text);
    // The effective user id counts, since root passes permission checks that the read-only tests
    // depend on.
    static bool RunningAsRoot() { return ::geteuid() == 0; }
    static void CompareSettings(const AppSettings& actual, const AppSettings& expected);

    // Owns the folder on disk: destroying the object deletes the folder with its contents.
    std::unique_ptr<QTemporaryDir> dir_;
    std::string ini_;
    // The current folder belongs to the whole process, so the one found at the start is kept here
    // and entered again after each test.
    fs::path startFolder_;
};

// Gives the exact bytes, line ends included. A file that cannot be opened gives an empty string,
// so a comparison with expected text then fails.
std::string TestSettingsFile::Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held. Binary mode keeps CR, LF and NUL bytes as the test spells them.
void TestSettingsFile::Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Compares field by field, so that a failure names the field that differs. A failed QCOMPARE marks
// the test as failed and returns from this function only; the calling test goes on.
void TestSettingsFile::CompareSettings(const AppSettings& actual, const AppSettings& expected)
{
    QCOMPARE(actual.UseWindowsOpenDialog, expected.UseWindowsOpenDialog);
    QCOMPARE(actual.UseSaveDialog, expected.UseSaveDialog);
    QCOMPARE(actual.UseFilter, expected.UseFilter);
    QCOMPARE(actual.FilterStr, expected.FilterStr);
    QCOMPARE(actual.LastDir, expected.LastDir);
    const GraphAppearance& a = actual.Appearance;
    const GraphAppearance& e = expected.Appearance;
    QCOMPARE(a.NoDots, e.NoDots);
    QCOMPARE(a.DotsKind, e.DotsKind);
    QCOMPARE(a.DotsSizeText, e.DotsSizeText);
    QCOMPARE(a.DotsColor, e.DotsColor);
    QCOMPARE(a.NoCurve, e.NoCurve);
    QCOMPARE(a.CurveWidthText, e.CurveWidthText);
    QCOMPARE(a.CurveColor, e.CurveColor);
    QCOMPARE(a.ConfidenceBand, e.ConfidenceBand);
    QCOMPARE(a.PredictionBand, e.PredictionBand);
    QCOMPARE(actual.SavePreferences, expected.SavePreferences);
}

void TestSettingsFile::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    ini_ = Path("approxia.ini");
    startFolder_ = fs::current_path();
}

void TestSettingsFile::cleanup()
{
    // lastDir() leaves the process inside the temporary folder, so the process steps out before
    // that folder is removed.
    fs::current_path(startFolder_);
    // Files in a folder of mode 0555 cannot be deleted, and unwritableFolder() leaves such a
    // folder behind. The loop body runs before the iterator descends, so each folder is opened up
    // before its entries are visited.
    for (const auto& entry : fs::recursive_directory_iterator(dir_->path().toStdString()))
        ::chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    ::chmod(dir_->path().toUtf8().constData(), 0755);
    dir_.reset();
}

// The ending of the file name is replaced by .ini, or .ini is added when there is none. A dot in a
// folder name does not count: /opt/tools.d/approxia keeps its folder and becomes
// /opt/tools.d/approxia.ini.
void TestSettingsFile::settingsPath()
{
    QCOMPARE(SettingsFilePath("/opt/tools/approxia"), std::string("/opt/tools/approxia.ini"));
    QCOMPARE(SettingsFilePath("/opt/tools.d/approxia"), std::string("/opt/tools.d/approxia.ini"));
    QCOMPARE(SettingsFilePath("/opt/approxia.bin"), std::string("/opt/approxia.ini"));
    // Without an argument the path follows the running executable, here the test program itself.
    QVERIFY(QString::fromStdString(SettingsFilePath()).endsWith("/tst_settingsfile.ini"));
}

void TestSettingsFile::firstStart()
{
    // Defaults everywhere, and the executable's folder as LastDir.
    AppSettings expected;
    expected.LastDir = "/opt/approxia";
    // Pins the defaults as literal values. Without this, a changed default would change both sides
    // of the comparison below and go unnoticed.
    QVERIFY(expected.UseFilter && expected.FilterStr == "*.dat; *.txt" && expected.SavePreferences);
    QVERIFY(expected.Appearance.DotsSizeText == "6" && expected.Appearance.CurveWidthText == "2");
    // Colours hold red in the lowest byte, so 255 (0x0000FF) is red and 0xFF0000 is blue.
    QCOMPARE(expected.Appearance.CurveColor, GraphColor(255));
    // ini_ does not exist yet: a missing file is no error and gives the defaults, and reading must
    // not create it, as the check after this shows.
    CompareSettings(ReadSettings(ini_, "/opt/approxia"), expected);
    QVERIFY(!fs::exists(ini_));
}

// Fixes the whole text of a first file: order of sections and keys, the blank line between the
// sections, and the spelling of the names. CirveWide and CirveColor are the names that stored
// files use, so spelling them differently in the program would lose those values.
void TestSettingsFile::firstWriteLayout()
{
    // Closing without having chosen a file: an empty LastDir.
    QVERIFY(WriteSettings(ini_, AppSettings()));
    QCOMPARE(Read(ini_), std::string("[FileDialogs]\n"
                                     "UseWindowsOpenDialog=0\n"
                                     "UseSaveDialog=0\n"
                                     "UseFilter=1\n"
                                     "FilterStr=*.dat; *.txt\n"
                                     "LastDir=\n"
                                     "\n"
                                     "[GraphArrange]\n"
                                     "notDrawDots=0\n"
                                     "DotsArrange=0\n"
                                     "DotsSize=6\n"
                                     "DotsColor=0\n"
                                     "notDrawCurve=0\n"
                                     "CirveWide=2\n"
                                     "CirveColor=255\n"
                                     "ConfidenceBand=0\n"
                                     "PredictionBand=0\n"
                                     "SavePreferences=1\n"));
    // The next start reads the empty LastDir, which EnterLastDir replaces.
    QCOMPARE(ReadSettings(ini_, "/opt").LastDir, std::string());
}

// Every value here that can differ from its default does so, apart from SavePreferences and
// PredictionBand, so a key that is not written or not read comes back as the default and shows.
void TestSettingsFile::roundTrip()
{
    AppSettings s;
    s.UseWindowsOpenDialog = true;
    s.UseSaveDialog = true;
    s.UseFilter = false;
    s.FilterStr = "*.csv; *.dat";
    s.LastDir = "/home/user/Данные";
    // The members go in the order of the struct: dots off, kind, size, colour, then curve off,
    // width, colour, then the two bands. Kind 3 is the highest valid one, and the bands get
    // opposite values so that swapping them would be noticed.
    s.Appearance = GraphAppearance{true, 3, "12", 0xFF0000 /* clBlue */, true, "5", 0xFFFFFF /* clWhite */, true, false};
    s.SavePreferences = true;
    QVERIFY(WriteSettings(ini_, s));
    // Colours are stored in decimal: 0xFF0000 is 255 * 65536 = 16711680.
    QVERIFY(Read(ini_).find("DotsColor=16711680\n") != std::string::npos);
    QVERIFY(Read(ini_).find("ConfidenceBand=1\nPredictionBand=0\n") != std::string::npos);

    const AppSettings r = ReadSettings(ini_, "/opt");
    CompareSettings(r, s);

    // A second close with the same values changes nothing in the file.
    const std::string first = Read(ini_);
    // Writes what was read rather than the original values, as a program does that is started and
    // closed again without a change.
    QVERIFY(WriteSettings(ini_, r));
    QCOMPARE(Read(ini_), first);
}

// With SavePreferences off, a write leaves the appearance keys in the file as they are and updates
// only SavePreferences itself and the file dialog keys. The first write stores size 12 and the
// default red curve; the second tries size 30 and green and must not store either.
void TestSettingsFile::savePreferencesUnchecked()
{
    AppSettings s;
    s.Appearance.DotsSizeText = "12";
    QVERIFY(WriteSettings(ini_, s));

    s.Appearance.DotsSizeText = "30";
    s.Appearance.CurveColor = 0x00FF00;
    // The switch itself is still written. Otherwise the next start would read the old 1 and take
    // the preferences as being saved.
    s.SavePreferences = false;
    s.FilterStr = "*.txt";
    QVERIFY(WriteSettings(ini_, s));
    const std::string text = Read(ini_);
    QVERIFY(text.find("DotsSize=12\n") != std::string::npos);
    QVERIFY(text.find("CirveColor=255\n") != std::string::npos);
    QVERIFY(text.find("SavePreferences=0\n") != std::string::npos);
    QVERIFY(text.find("FilterStr=*.txt\n") != std::string::npos);   // the dialog keys always

    // The next start therefore shows the last saved appearance, not the one in use at the close.
    const AppSettings r = ReadSettings(ini_, "/opt");
    QCOMPARE(r.Appearance.DotsSizeText, std::string("12"));
    QCOMPARE(r.Appearance.CurveColor, GraphColor(255));
    QCOMPARE(r.SavePreferences, false);

    // Unchecked from the first close on: no appearance key is written at all.
    fs::remove(ini_);
    // With the file gone there are no earlier appearance values to keep, and the unsaved ones must
    // not slip in; the read below falls back to the default size 6.
    QVERIFY(WriteSettings(ini_, s));
    QVERIFY(Read(ini_).find("DotsSize") == std::string::npos);
    QCOMPARE(ReadSettings(ini_, "/opt").Appearance.DotsSizeText, std::string("6"));
}

// A file edited by hand keeps its comments, unknown keys and sections, order and spelling; only
// the values of known keys change, in place. Names match in any case, so [filedialogs] serves as
// [FileDialogs] and filterstr as FilterStr.
void TestSettingsFile::handWrittenFileSurvives()
{
    Write(ini_, "; Approxia settings, edited by hand\n"
                "\n"
                "[filedialogs]\n"
                "; the pattern\n"
                "filterstr = \"*.dat; *.csv\"\n"
                "UseFilter=0x1\n"
                "Extra=keep me\n"
                "\n"
                "[Other]\n"
                "a=1 ; not a comment\n"
                "bare line\n"
                "#hash=1\n"
                "[GRAPHARRANGE]\n"
                "DotsColor=0x0000FF\n"
                "DotsArrange=7\n"
                "CirveColor=12345\n"
                "DotsSize=  \"12\"  \n"
                "; trailing comment\n"
                "\n");
    // Values out of range are corrected at reading: DotsArrange=7 becomes 0 and CirveColor=12345
    // becomes 255. The write further down then puts the corrected numbers into the file.
    const AppSettings s = ReadSettings(ini_, "/opt");
    QCOMPARE(s.FilterStr, std::string("*.dat; *.csv"));   // quotes removed, ';' kept
    QCOMPARE(s.UseFilter, true);                          // hex
    QCOMPARE(s.Appearance.DotsColor, GraphColor(255));
    QCOMPARE(s.Appearance.DotsKind, 0);                   // outside 0 .. 3: the first kind
    QCOMPARE(s.Appearance.CurveColor, GraphColor(255));   // none of the sixteen: red
    QCOMPARE(s.Appearance.DotsSizeText, std::string("12"));
    // LastDir does not occur in the file, so the folder passed to ReadSettings takes its place. An
    // empty LastDir= would be read as empty instead.
    QCOMPARE(s.LastDir, std::string("/opt"));

    // Numbers are written in their own form; texts written as they were read keep their
    // lines, quotes and blanks included.
    AppSettings closing = s;
    closing.LastDir = "/data";
    QVERIFY(WriteSettings(ini_, closing));
    // Missing keys go in after the last key of their section, in the order of a first file. Blank
    // lines and comments that end the section stay behind them: LastDir comes before the blank
    // line above [Other], and SavePreferences before the trailing comment.
    QCOMPARE(Read(ini_), std::string("; Approxia settings, edited by hand\n"
                                     "\n"
                                     "[filedialogs]\n"
                                     "; the pattern\n"
                                     "filterstr = \"*.dat; *.csv\"\n"
                                     "UseFilter=1\n"
                                     "Extra=keep me\n"
                                     "UseWindowsOpenDialog=0\n"
                                     "UseSaveDialog=0\n"
                                     "LastDir=/data\n"
                                     "\n"
                                     "[Other]\n"
                                     "a=1 ; not a comment\n"
                                     "bare line\n"
                                     "#hash=1\n"
                                     "[GRAPHARRANGE]\n"
                                     "DotsColor=255\n"
                                     "DotsArrange=0\n"
                                     "CirveColor=255\n"
                                     "DotsSize=  \"12\"  \n"
                                     "notDrawDots=0\n"
                                     "notDrawCurve=0\n"
                                     "CirveWide=2\n"
                                     "ConfidenceBand=0\n"
                                     "PredictionBand=0\n"
                                     "SavePreferences=1\n"
                                     "; trailing comment\n"
                                     "\n"));
}

// Line ends follow the file: one that uses CR LF gets CR LF on the new lines too, and the CR is
// never part of a value that is read.
void TestSettingsFile::windowsLineEnds()
{
    Write(ini_, "[FileDialogs]\r\nFilterStr=*.dat\r\n");
    QCOMPARE(ReadSettings(ini_, "/opt").FilterStr, std::string("*.dat"));
    AppSettings s;
    s.FilterStr = "*.txt";
    // With preferences off and none stored, the new [GraphArrange] section holds only
    // SavePreferences, which keeps the expected text short.
    s.SavePreferences = false;
    QVERIFY(WriteSettings(ini_, s));
    QCOMPARE(Read(ini_), std::string("[FileDialogs]\r\n"
                                     "FilterStr=*.txt\r\n"
                                     "UseWindowsOpenDialog=0\r\n"
                                     "UseSaveDialog=0\r\n"
                                     "UseFilter=1\r\n"
                                     "LastDir=\r\n"
                                     "\r\n"
                                     "[GraphArrange]\r\n"
                                     "SavePreferences=0\r\n"));
}

// Reading and writing must pick the same one of the repeated keys. If the write changed the
// second, the next read would still give the first and the new value would seem lost.
void TestSettingsFile::repeatedKeys()
{
    // The first of repeated keys counts, for reading and for writing alike.
    Write(ini_, "[FileDialogs]\nFilterStr=first\nFilterStr=second\n");
    QCOMPARE(ReadSettings(ini_, "/opt").FilterStr, std::string("first"));
    AppSettings s;
    s.FilterStr = "*.new";
    QVERIFY(WriteSettings(ini_, s));
    // rfind with position 0 can match only at the start of the text, so this tests how the file
    // begins and ignores the keys added after it.
    QVERIFY(Read(ini_).rfind("[FileDialogs]\nFilterStr=*.new\nFilterStr=second\n", 0) == 0);
    QCOMPARE(ReadSettings(ini_, "/opt").FilterStr, std::string("*.new"));
}

// Each row is one stored text of one [GraphArrange] key with the number it must be read as;
// booleans are expected as 0 or 1.
void TestSettingsFile::storedValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");
    const auto row = [](const char* key, const char* value, int expected) {
        // The row is named after its key and value, such as "DotsArrange=0x3", so a failing row
        // can be told from its name.
        QTest::addRow("%s=%s", key, value) << QString(key) << QString(value) << expected;
    };
    row("DotsArrange", "2", 2);
    row("DotsArrange", "0x3", 3);
    row("DotsArrange", "0X1", 1);
    // Valid kinds are 0 to 3. The numbers just outside at either end, -1 and 4, give the first
    // kind and are not clamped to the nearest.
    row("DotsArrange", "-1", 0);
    row("DotsArrange", "4", 0);
    row("DotsArrange", "abc", 0);
    row("DotsArrange", "", 0);
    // The whole text must be a number: 2.5 is not cut to 2, and the prefix 0x without digits
    // counts as no number.
    row("DotsArrange", "2.5", 0);
    row("DotsArrange", "0x", 0);
    // Does not fit into 32 bits, and must not wrap round into some valid kind.
    row("DotsArrange", "99999999999", 0);
    row("notDrawDots", "1", 1);
    // For a boolean key any number but zero means true, so 5 and -1 are both read as 1.
    row("notDrawDots", "5", 1);
    row("notDrawDots", "-1", 1);
    row("notDrawDots", "0x0", 0);
    row("notDrawDots", "yes", 0);     // no number: the default
    row("SavePreferences", "0", 0);
    row("SavePreferences", "no", 1);  // no number: the default, true
    row("ConfidenceBand", "1", 1);
    row("ConfidenceBand", "on", 0);   // no number: the default, off
    row("PredictionBand", "0x1", 1);
    row("PredictionBand", "0", 0);
    row("DotsColor", "8421504", 8421504);         // clGray
    row("DotsColor", "0xC0C0C0", 0xC0C0C0);       // clSilver
    row("DotsColor", "99", 0);                    // none of the sixteen: black
    row("DotsColor", "-1", 0);
    // The default of this key is red, so reading 0 here shows that a stored black is not taken for
    // a missing value.
    row("CirveColor", "0", 0);                    // clBlack is one of the sixteen
    // One more than 0xFFFFFF. Were only the lower 24 bits used, it would be read as black, 0,
    // instead of the default 255.
    row("CirveColor", "0x1000000", 255);          // beyond the colours: red
    row("CirveColor", "red", 255);
}

void TestSettingsFile::storedValues()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(int, expected);
    Write(ini_, "[GraphArrange]\n" + key.toStdString() + "=" + value.toStdString() + "\n");
    const AppSettings s = ReadSettings(ini_, "/opt");
    const GraphAppearance& a = s.Appearance;
    // A key without a branch of its own ends up at CurveColor, so a new key in the table needs a
    // branch here as well.
    const int read = key == "DotsArrange" ? a.DotsKind
                   : key == "notDrawDots" ? int(a.NoDots)
                   : key == "SavePreferences" ? int(s.SavePreferences)
                   : key == "ConfidenceBand" ? int(a.ConfidenceBand)
                   : key == "PredictionBand" ? int(a.PredictionBand)
                   : key == "DotsColor" ? int(a.DotsColor)
                                        : int(a.CurveColor);
    QCOMPARE(read, expected);
}

void TestSettingsFile::unwritableFolder()
{
    // The write does not create missing folders; making the folder is left to the caller.
    QVERIFY(!WriteSettings(Path("missing/approxia.ini"), AppSettings()));
    QVERIFY(!fs::exists(Path("missing")));

    if (RunningAsRoot())
        QSKIP("the superuser writes into read-only folders");
    const std::string folder = Path("locked");
    fs::create_directory(folder);
    const std::string ini = folder + "/approxia.ini";
    // The file itself is made with ordinary permissions. Only its folder is closed next, and that
    // alone has to make the write fail with the old content kept.
    Write(ini, "[FileDialogs]\nFilterStr=*.old\n");
    ::chmod(folder.c_str(), 0555);
    QVERIFY(!WriteSettings(ini, AppSettings()));
    QCOMPARE(Read(ini), std::string("[FileDialogs]\nFilterStr=*.old\n"));
}

// Covers names that exist but are no regular file. Such a name must lead neither to an endless
// wait nor to the removal of what is there.
void TestSettingsFile::folderUnderTheFileName()
{
    // Neither reading nor writing fails on it: the defaults, and a failed write that
    // leaves the folder and nothing beside it.
    fs::create_directory(ini_);
    // Gives the folder some content, whose survival is checked after the failed write.
    fs::create_directory(ini_ + "/inside");
    // The expected values are the defaults plus the fallback folder, just as for a file that does
    // not exist.
    CompareSettings(ReadSettings(ini_, "/exe"), [] {
        AppSettings defaults;
        defaults.LastDir = "/exe";
        return defaults;
    }());
    QVERIFY(!WriteSettings(ini_, AppSettings()));
    QVERIFY(fs::is_directory(ini_ + "/inside"));
    // Counts the direct entries of the temporary folder: the folder ini_ is the only one, and a
    // temporary file left by the failed write would make it two.
    QCOMPARE(std::distance(fs::directory_iterator(dir_->path().toStdString()), fs::directory_iterator()), 1);

    // A pipe under the name is not waited on.
    const std::string pipe = Path("pipe.ini");
    // Opening a pipe for reading normally blocks until someone opens it for writing. Nobody does
    // so here, so code that simply opened it would hang the test.
    QCOMPARE(::mkfifo(pipe.c_str(), 0600), 0);
    QCOMPARE(ReadSettings(pipe, "/exe").FilterStr, std::string("*.dat; *.txt"));
    QVERIFY(!WriteSettings(pipe, AppSettings()));
}

// The write has to report the failure, keep the old file byte for byte and clean up what it had
// begun to write.
void TestSettingsFile::fullDiskKeepsOldFile()
{
    // A file size limit makes writes fail the way a full disk does.
    const std::string old = "[FileDialogs]\nFilterStr=*.old\n";
    // The old text is 30 bytes long and fits under the limit of 40 set below; the new one, with
    // all the missing keys added, does not.
    Write(ini_, old);
    rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write call return an error, which WriteSettings can then handle.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard one stays, so an ordinary user may raise the limit
    // again afterwards.
    small.rlim_cur = 40;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The result is only kept here and checked after the limit and the signal handler are
    // restored. A failing QVERIFY returns at once and would leave both in force for the tests that
    // follow.
    const bool written = WriteSettings(ini_, AppSettings());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!written);
    QCOMPARE(Read(ini_), old);
    QCOMPARE(std::distance(fs::directory_iterator(dir_->path().toStdString()), fs::directory_iterator()), 1);
}

void TestSettingsFile::killedWriteLeavesTheOldFile()
{
    // Killed in the middle of writing the new file: the old one, and nothing beside it.
    const std::string old = "[FileDialogs]\nFilterStr=*.old\n; " + std::string(20000, 'c') + "\n";
    // The comment of 20000 characters makes the new file long as well, since a write copies the
    // lines it does not know.
    Write(ini_, old);
    // The write runs in a child process because it has to be killed. Comparing with SIGKILL shows
    // that the child was really cut off and did not end by itself.
    QCOMPARE(SignalThatEndedChild([this] { WriteSettings(ini_, AppSettings()); }, 4000), SIGKILL);
    QCOMPARE(Read(ini_), old);
    QCOMPARE(std::distance(fs::directory_iterator(dir_->path().toStdString()), fs::directory_iterator()), 1);
}

// The folder is writable here, unlike in unwritableFolder(). Replacing a file by renaming another
// over it asks only for rights on the folder, so the write has to respect the file's own read-only
// mode by itself.
void TestSettingsFile::readOnlyFileStays()
{
    if (RunningAsRoot())
        QSKIP("the superuser may write read-only files");
    Write(ini_, "[FileDialogs]\nFilterStr=*.old\n");
    ::chmod(ini_.c_str(), 0444);
    QVERIFY(!WriteSettings(ini_, AppSettings()));
    QCOMPARE(Read(ini_), std::string("[FileDialogs]\nFilterStr=*.old\n"));
}

// Settings that cannot be kept beside the program start from the file there: it is read
// while the user's file is not there, and the first write makes the user's file from it,
// leaving it as it was. From then on the user's file counts.
void TestSettingsFile::startFromAnotherFile()
{
    const std::string beside = Path("beside.ini");
    const std::string besideText = "; the lab's settings\n[FileDialogs]\nFilterStr=*.lab\nUseFilter=1\n[Other]\nkey=kept\n";
    Write(beside, besideText);
    // Made beforehand, as a write does not create folders.
    fs::create_directory(Path("user"));
    const std::string user = Path("user/approxia.ini");
    // The third argument is the file to start from. As the user's file does not exist, the values
    // come from there, and reading creates nothing.
    AppSettings settings = ReadSettings(user, "/exe", beside);
    QCOMPARE(settings.FilterStr, std::string("*.lab"));
    QVERIFY(!fs::exists(user));

    settings.Appearance.DotsSizeText = "12";
    // The first write is a merge into the text of the starting file: its comment, its [Other]
    // section and the order of its keys turn up in the user's file.
    QVERIFY(WriteSettings(user, settings, beside));
    QCOMPARE(Read(beside), besideText);
    const std::string written = Read(user);
    QVERIFY2(written.starts_with("; the lab's settings\n[FileDialogs]\nFilterStr=*.lab\n"), written.c_str());
    QVERIFY2(written.find("[Other]\nkey=kept\n") != std::string::npos, written.c_str());
    QCOMPARE(ReadSettings(user, "/exe", beside).Appearance.DotsSizeText, std::string("12"));

    // Changes the starting file after the user's file was made. The read below must still give
    // *.lab, and the next write must not bring *.changed into the user's file.
    Write(beside, "[FileDialogs]\nFilterStr=*.changed\n");
    QCOMPARE(ReadSettings(user, "/exe", beside).FilterStr, std::string("*.lab"));
    settings.FilterStr = "*.new";
    QVERIFY(WriteSettings(user, settings, beside));
    // Read without a starting file: the user's file is complete by itself.
    QCOMPARE(ReadSettings(user, "/exe").FilterStr, std::string("*.new"));
    QCOMPARE(Read(beside), std::string("[FileDialogs]\nFilterStr=*.changed\n"));

    // A file to start from that cannot be read: the defaults, and a first file of our keys.
    const std::string other = Path("user/other.ini");
    // A folder cannot be read as a file, which stands here for a starting file that is of no use.
    fs::create_directory(Path("folder.ini"));
    QCOMPARE(ReadSettings(other, "/exe", Path("folder.ini")).FilterStr, std::string("*.dat; *.txt"));
    QVERIFY(WriteSettings(other, AppSettings(), Path("folder.ini")));
    // UseWindowsOpenDialog right after the section line is the order of a file written from
    // nothing, so nothing was merged in.
    QVERIFY(Read(other).starts_with("[FileDialogs]\nUseWindowsOpenDialog=0\n"));
}

// A settings file that is a link (to a file kept elsewhere) stays one: the file it names is
// written, and made when it is not there yet.
void TestSettingsFile::linkedFile_data()
{
    QTest::addColumn<bool>("fileThere");
    QTest::newRow("to a file") << true;
    QTest::newRow("to a file not there yet") << false;
}

// Replacing the file under its own name would put a plain file in the place of the link and leave
// the target with old settings. The write must go through to the target instead.
void TestSettingsFile::linkedFile()
{
    QFETCH(bool, fileThere);
    fs::create_directory(Path("kept"));
    const std::string target = Path("kept/real.ini");
    if (fileThere)
        Write(target, "[FileDialogs]\nFilterStr=*.old\n");
    // The link is relative and is resolved from the folder that holds it, not from the current
    // folder of the process.
    fs::create_symlink("kept/real.ini", ini_);
    AppSettings settings;
    settings.FilterStr = "*.csv";
    QVERIFY(WriteSettings(ini_, settings));
    QVERIFY(fs::is_symlink(ini_));
    // Read once by its own name and once through the link, so that the new settings are known to
    // be in the target and reachable from both.
    QCOMPARE(ReadSettings(target, "/exe").FilterStr, std::string("*.csv"));
    QCOMPARE(ReadSettings(ini_, "/exe").FilterStr, std::string("*.csv"));
}

// LastDirOf gives the folder of a chosen file. EnterLastDir makes the stored folder the current
// one and returns true, or enters the executable's folder and returns false.
void TestSettingsFile::lastDir()
{
    QCOMPARE(LastDirOf(""), std::string());
    QCOMPARE(LastDirOf("/home/user/data/run1.dat"), std::string("/home/user/data"));
    // The folder of a file in the root is "/" itself. Cutting at the last slash would give an
    // empty text, which means that no file was chosen.
    QCOMPARE(LastDirOf("/run1.dat"), std::string("/"));

    const std::string executableFolder = Path("program");
    const std::string data = Path("data");
    fs::create_directory(executableFolder);
    fs::create_directory(data);
    QVERIFY(EnterLastDir(data, executableFolder));
    QCOMPARE(fs::current_path(), fs::path(data));

    // A deleted folder and an empty value fall back to the executable's folder.
    fs::remove(data);
    QVERIFY(!EnterLastDir(data, executableFolder));
    QCOMPARE(fs::current_path(), fs::path(executableFolder));
    // Leaves the executable's folder first; otherwise the check for the empty value would hold
    // even if EnterLastDir did nothing.
    fs::current_path("/");
    QVERIFY(!EnterLastDir("", executableFolder));
    QCOMPARE(fs::current_path(), fs::path(executableFolder));

    // The whole start: the stored folder was deleted since the last close.
    AppSettings s;
    s.LastDir = data;
    QVERIFY(WriteSettings(ini_, s));
    fs::current_path("/");
    QVERIFY(!EnterLastDir(ReadSettings(ini_, executableFolder).LastDir, executableFolder));
    QCOMPARE(fs::current_path(), fs::path(executableFolder));
}

// Texts shown in the window are converted to UTF-8 at reading, while LastDir stays as raw bytes
// because it has to name the same folder on disk. Writing back an unchanged text must keep its old
// bytes, so the file does not change its encoding by merely being opened and closed.
void TestSettingsFile::windows1251Text()
{
    // Texts in Windows-1251, as older settings files hold them.
    const std::string data = "/home/\xC4\xE0\xED\xED\xFB\xE5";   // a path: its bytes
    const std::string old = "[FileDialogs]\r\n"
                            "FilterStr=*.\xE4\xE0\xED\r\n"
                            "LastDir=" + data + "\r\n"
                            "[GraphArrange]\r\n"
                            "DotsSize=\xF8\xE5\xF1\xF2\xFC\r\n"
                            "CirveWide=2\r\n"
                            "SavePreferences=1\r\n";
    Write(ini_, old);
    AppSettings s = ReadSettings(ini_, "/opt");
    // The bytes E4 E0 ED are the three Cyrillic letters in Windows-1251 and are not valid UTF-8.
    QCOMPARE(s.FilterStr, std::string("*.дан"));
    QCOMPARE(s.Appearance.DotsSizeText, std::string("шесть"));
    QCOMPARE(s.LastDir, data);

    // The window shows the texts and gives them back as it shows them; the user changes
    // nothing, and every byte stays as it was.
    const auto throughTheWindow = [](const std::string& text) { return QString::fromStdString(text).toStdString(); };
    // QString decodes UTF-8 and turns invalid bytes into the replacement character, so a text not
    // converted at reading would be damaged on this way.
    s.FilterStr = throughTheWindow(s.FilterStr);
    s.Appearance.DotsSizeText = throughTheWindow(s.Appearance.DotsSizeText);
    s.Appearance.CurveWidthText = throughTheWindow(s.Appearance.CurveWidthText);
    // The folder comes from the path of a chosen file and does not pass through the window, so its
    // bytes arrive unchanged.
    s.LastDir = LastDirOf(data + "/run1.dat");
    QVERIFY(WriteSettings(ini_, s));
    const std::string written = Read(ini_);
    QVERIFY(written.rfind("[FileDialogs]\r\nFilterStr=*.\xE4\xE0\xED\r\nLastDir=" + data + "\r\n", 0) == 0);
    QVERIFY(written.find("\r\nDotsSize=\xF8\xE5\xF1\xF2\xFC\r\n") != std::string::npos);
    // EF BF BD is the replacement character in UTF-8; finding it would mean that a text was
    // decoded wrongly and stored that way.
    QVERIFY(written.find("\xEF\xBF\xBD") == std::string::npos);

    // A text the user changed is written as shown, in UTF-8.
    s.FilterStr = "*.новые";
    // The file now holds both encodings: FilterStr in UTF-8 and DotsSize still in Windows-1251.
    // The two reads below show that the encoding is judged for each value and not for the whole
    // file.
    QVERIFY(WriteSettings(ini_, s));
    QVERIFY(Read(ini_).find("\r\nFilterStr=*.новые\r\n") != std::string::npos);
    QCOMPARE(ReadSettings(ini_, "/opt").FilterStr, std::string("*.новые"));
    QCOMPARE(ReadSettings(ini_, "/opt").Appearance.DotsSizeText, std::string("шесть"));
}

namespace {

// Returns its result where CompareSettings would end a test, so that RoundTripFault can report the
// bytes of the file along with the failure.
bool SameSettings(const AppSettings& a, const AppSettings& b)
{
    const GraphAppearance& x = a.Appearance;
    const GraphAppearance& y = b.Appearance;
    return a.UseWindowsOpenDialog == b.UseWindowsOpenDialog && a.UseSaveDialog == b.UseSaveDialog
        && a.UseFilter == b.UseFilter && a.FilterStr == b.FilterStr && a.LastDir == b.LastDir
        && x.NoDots == y.NoDots && x.DotsKind == y.DotsKind && x.DotsSizeText == y.DotsSizeText
        && x.DotsColor == y.DotsColor && x.NoCurve == y.NoCurve && x.CurveWidthText == y.CurveWidthText
        && x.CurveColor == y.CurveColor && a.SavePreferences == b.SavePreferences;
}

// Makes any bytes printable for a failure message. Backslashes are escaped too, so the output has
// one meaning: a line feed becomes \x0A and a backslash \x5C.
std::string Visible(const std::string& bytes)
{
    std::string out;
    // Taken as unsigned, because a negative char would be widened and printed with extra F digits.
    for (const unsigned char c : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, c >= 0x20 && c < 0x7F && c != '\\' ? "%c" : "\\x%02X", c);
        out += hex;
    }
    return out;
}

// Settings unlike the defaults, with texts as the window gives them (UTF-8, one line).
AppSettings OwnSettings()
{
    AppSettings s;
    s.UseWindowsOpenDialog = true;
    s.UseSaveDialog = true;
    s.UseFilter = false;
    // Blanks and quotes at both ends belong to the text. Reading strips outer blanks and one pair
    // of quotes, so the write has to protect them.
    s.FilterStr = " \"*.new\" ";
    // Holds the characters that have a meaning elsewhere in the file: ; for comments, = after a
    // name and [ ] around a section. Inside a value they must stay plain text.
    s.LastDir = "/data/Замер ;=[x]";
    // The two band members are not listed and keep their defaults.
    s.Appearance = GraphAppearance{true, 2, "\t12", 0x808080, true, "\"5\"", 0x00FF00};
    // Must be on: otherwise the appearance above would not be written, and reading it back could
    // not give these values.
    s.SavePreferences = true;
    return s;
}

} // namespace

// Works on bytes in memory, which lets it run on thousands of inputs. It returns at the first
// check that fails, with the input and the result made readable.
std::string TestSettingsFile::RoundTripFault(const std::string& bytes, const AppSettings& own)
{
    const AppSettings read = SettingsFromBytes(bytes, "/exe");
    const std::string written = SettingsIntoBytes(bytes, read);
    if (!SameSettings(SettingsFromBytes(written, "/exe"), read))
        return "read, written and read again differs: " + Visible(bytes) + " -> " + Visible(written);
    // Compares bytes, not settings: a write that kept adding blank lines or quotes would still
    // read the same but let the file grow at every close.
    if (SettingsIntoBytes(written, read) != written)
        return "a second write changes the file: " + Visible(written);
    // Starts again from the original bytes, so the other settings meet the file in its raw state
    // and not as tidied by the first write.
    const std::string withOwn = SettingsIntoBytes(bytes, own);
    if (!SameSettings(SettingsFromBytes(withOwn, "/exe"), own))
        return "settings written are not read back: " + Visible(bytes) + " -> " + Visible(withOwn);
    return std::string();
}

template <std::size_t N>
QByteArray Bytes(const char (&text)[N])
{
    // The array length N counts the closing zero, hence N - 1. Built from a plain pointer, the
    // QByteArray would end at the first NUL inside the text.
    return QByteArray(text, N - 1);
}

// Each row gives the bytes of a file with the UseFilter and FilterStr to be read from it; true and
// the standard pattern mean that the file gave no usable value. Every row then also goes through
// the round trip.
void TestSettingsFile::oneGrammar_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("useFilter");   // as the file gives it
    QTest::addColumn<QString>("filter");
    const auto row = [](const char* name, const QByteArray& bytes, bool useFilter, const QString& filter) {
        QTest::newRow(name) << bytes << useFilter << filter;
    };
    const QString standard = "*.dat; *.txt";
    row("empty", "", true, standard);
    // "[oops" has no closing bracket and is no section line, so the keys after it still belong to
    // [FileDialogs]. The last line also lacks its line feed and counts all the same.
    row("section without ]", "[FileDialogs]\n[oops\nUseFilter=0\nFilterStr=*.abc", false, "*.abc");
    row("NUL in a value", Bytes("[FileDialogs]\nFilterStr=*.a\0b\nUseFilter=0\n"), false, QString::fromUtf8("*.a\0b", 5));
    row("NUL in a name", Bytes("[File\0Dialogs]\nUseFilter=0\n"), true, standard);
    // The literal is split before the digit 0, because \0 followed directly by 0 would be read as
    // one octal escape and a byte would be missing.
    row("UTF-16 file", Bytes("\xFF\xFE[\0F\0i\0l\0e\0D\0i\0a\0l\0o\0g\0s\0]\0\r\0\n\0U\0s\0e\0F\0i\0l\0t\0e\0r\0=\0" "0\0\r\0\n\0"),
        true, standard);
    // A CR ends a line only together with a line feed. The value of UseFilter is therefore the
    // whole rest of its line, CR and LastDir=/x included, which is no number and gives the
    // default.
    row("lone CR inside a line", "[FileDialogs]\nFilterStr=*.a\rb\nUseFilter=0\rLastDir=/x\n", true, "*.a\rb");
    row("CR line ends only", "[FileDialogs]\rUseFilter=0\rFilterStr=*.abc\r", true, standard);
    row("byte order mark", "\xEF\xBB\xBF[FileDialogs]\nUseFilter=0\n", false, standard);
    row("keys above every section", "UseFilter=0\nFilterStr=*.top\n[FileDialogs]\n", true, standard);
    row("section twice: the first counts", "[FileDialogs]\nUseFilter=1\n[FileDialogs]\nUseFilter=0\nFilterStr=*.two\n",
        true, standard);
    row("blanks and quotes", "[ FileDialogs ] ; c\n  FilterStr = \"  *.q  \"  \nUseFilter = 0 \n", false, "  *.q  ");
    // Just one outer pair of quotes is taken off: ""*.q"" is read as "*.q" with its inner quotes.
    // The row after it shows that a single quote without a partner stays.
    row("quotes inside", "[FileDialogs]\nFilterStr=\"\"*.q\"\"\n", true, "\"*.q\"");
    row("one quote", "[FileDialogs]\nFilterStr=\"*.q\n", true, "\"*.q");
    row("comment lines", "[FileDialogs]\n;UseFilter=0\n#FilterStr=*.c\n=0\n", true, standard);
    row("names in another case", "[FILEDIALOGS]\nusefilter=0\nFILTERSTR=*.up\n", false, "*.up");
    row("no line end at the end", "[FileDialogs]", true, standard);
    row("Windows-1251 text", "[FileDialogs]\r\nFilterStr=*.\xE4\xE0\xED\r\n", true, "*.дан");
    row("line feeds only", "\n\n\n", true, standard);
}

void TestSettingsFile::oneGrammar()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, useFilter);
    QFETCH(QString, filter);
    // Built with its length, since some rows contain NUL bytes.
    const std::string file(bytes.constData(), std::size_t(bytes.size()));
    const AppSettings read = SettingsFromBytes(file, "/exe");
    QCOMPARE(read.UseFilter, useFilter);
    QCOMPARE(read.FilterStr, filter.toStdString());
    const std::string fault = RoundTripFault(file, OwnSettings());
    QVERIFY2(fault.empty(), fault.c_str());

    // Through the file itself, as the window does at close and at the next start.
    Write(ini_, file);
    // Repeats the last check of RoundTripFault on disk, so that the file functions are held to the
    // same grammar as the functions on bytes.
    const AppSettings own = OwnSettings();
    QVERIFY(WriteSettings(ini_, own));
    CompareSettings(ReadSettings(ini_, "/exe"), own);
}

void TestSettingsFile::randomFiles()
{
    // Files put together from the pieces a settings file is made of, and stray bytes.
    static const std::vector<std::string> pieces = {
        "[FileDialogs]", "[GraphArrange]", "[filedialogs", "[Other]", "[", "]", "UseFilter", "FilterStr",
        "LastDir", "DotsSize", "CirveWide", "DotsArrange", "CirveColor", "SavePreferences", "notDrawDots",
        "=", "=", "=0", "=1", "=0x", "ff", "12", "-", " ", "\t", "\r", "\n", "\n", "\r\n", "\"", ";", "#",
        std::string("\0", 1), "\xEF\xBB\xBF", "\xFF\xFE", "\xE4\xE0", "Ж", "\xC0", "€", "*.dat"};
    // A fixed seed makes every run go through the same files, so a failure can be repeated.
    std::mt19937 random(20261222);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 60);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> coin(0, 1);
    static const std::vector<std::string> letters = {"a", " ", "\t", "\"", ";", "=", "[", "]", "Ж", "€", "\r", "5"};
    std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
    // Makes a text of 0 to 7 letters (length modulo 8) out of those that are hard to store:
    // blanks, quotes, CR and non-ASCII characters. There is no line feed among them, since a value
    // is one line.
    const auto text = [&] {
        std::string t;
        for (int n = length(random) % 8; n > 0; --n)
            t += letters[letter(random)];
        return t;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        // Adds up to 60 parts, about half of them known pieces and half single random bytes.
        // Pieces alone would miss odd bytes, and random bytes alone would hardly ever form a
        // section or a key.
        for (int n = length(random); n > 0; --n)
            bytes += coin(random) ? pieces[piece(random)] : std::string(1, char(byte(random)));
        AppSettings own;
        own.UseWindowsOpenDialog = coin(random);
        own.UseFilter = coin(random);
        own.FilterStr = text();
        own.LastDir = text();   // a path: any bytes but a line feed
        // The extra byte often makes the path invalid as UTF-8, which a path may be. A line feed
        // is left out because it would end the line and cut the value.
        if (const char c = char(byte(random)); c != '\n')
            own.LastDir += c;
        // Kind and colour are drawn from valid values only: anything else is replaced by a default
        // at reading and would not come back as written.
        own.Appearance.DotsKind = length(random) % 4;
        own.Appearance.DotsSizeText = text();
        own.Appearance.CurveWidthText = text();
        own.Appearance.CurveColor = StandardColors[std::size_t(length(random)) % StandardColors.size()].Value;
        const std::string fault = RoundTripFault(bytes, own);
        QVERIFY2(fault.empty(), fault.c_str());
    }
}

// A line may have up to MaxSettingsLineLength bytes to be understood as a key or section. A longer
// one is passed over by reading but copied unchanged by writing.
void TestSettingsFile::longLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("filter");   // as the file gives it
    QTest::addColumn<QByteArray>("written");  // with FilterStr "*.new", the rest as read
    // Fills up with x between start and end so that the line has exactly the given length, its
    // line feed not counted.
    const auto padded = [](const QByteArray& start, std::size_t length, const QByteArray& end = {}) {
        return start + QByteArray(qsizetype(length - start.size() - end.size()), 'x') + end;
    };
    const std::size_t max = MaxSettingsLineLength;
    const QString standard = "*.dat; *.txt";
    // The keys that a write adds with their default values; FilterStr and LastDir are spelled out
    // in each row because their place differs.
    const QByteArray keys = "UseWindowsOpenDialog=0\nUseSaveDialog=0\nUseFilter=1\n";
    const QByteArray graph = "\n[GraphArrange]\nSavePreferences=0\n";
    const QByteArray longest = padded("FilterStr=", max);
    // mid(10) drops the 10 characters of "FilterStr=", leaving the value.
    QTest::newRow("the longest line read") << "[FileDialogs]\n" + longest + "\n" << QString(longest.mid(10))
                                           << "[FileDialogs]\nFilterStr=*.new\n" + keys + "LastDir=\n" + graph;
    const QByteArray tooLong = padded("FilterStr=", max + 1);
    QTest::newRow("one byte more: passed over")
        << "[FileDialogs]\n" + tooLong + "\nFilterStr=*.b\n" << "*.b"
        << "[FileDialogs]\n" + tooLong + "\nFilterStr=*.new\n" + keys + "LastDir=\n" + graph;
    // The overlong line counts as no key, so the new keys go right below the section line and
    // above it.
    QTest::newRow("the only one: a key written anew")
        << "[FileDialogs]\n" + tooLong + "\n" << standard
        << "[FileDialogs]\n" + keys + "FilterStr=*.new\nLastDir=\n" + tooLong + "\n" + graph;
    // It starts like a section but is too long to be one. The FilterStr below it thus stands above
    // every section and is ignored, and the write adds a [FileDialogs] section of its own at the
    // end.
    const QByteArray section = padded("[FileDialogs]", max + 5);
    QTest::newRow("no section line") << section + "\nFilterStr=*.c\n" << standard
        << section + "\nFilterStr=*.c\n\n[FileDialogs]\n" + keys + "FilterStr=*.new\nLastDir=\n" + graph;
    // The CR is the very last of 3 * max bytes, so the kind of line end must be found even when
    // the line itself is far too long to be kept.
    const QByteArray crFirst = padded("; ", 3 * max, "\r");
    QTest::newRow("CR LF line ends seen at the end of a long first line")
        << crFirst + "\n" << standard
        << crFirst + "\n\r\n[FileDialogs]\r\n" + QByteArray(keys).replace("\n", "\r\n")
               + "FilterStr=*.new\r\nLastDir=\r\n\r\n[GraphArrange]\r\nSavePreferences=0\r\n";
    // The blank line ends the section, so the new keys go in before it. It gets the line feed it
    // lacked and already separates the sections; mid(1) therefore removes the blank line that
    // graph begins with.
    const QByteArray blanks(qsizetype(2 * max), ' ');
    QTest::newRow("a long blank last line without its line feed")
        << "[FileDialogs]\nFilterStr=*.d\n" + blanks << "*.d"
        << "[FileDialogs]\nFilterStr=*.new\n" + keys + "LastDir=\n" + blanks + "\n" + graph.mid(1);
}

// Checks each row on bytes in memory and again through a file, where long lines arrive in several
// pieces and a limit could be applied differently.
void TestSettingsFile::longLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, filter);
    QFETCH(QByteArray, written);
    const std::string file = bytes.toStdString();
    QCOMPARE(SettingsFromBytes(file, "/exe").FilterStr, filter.toStdString());
    AppSettings s;
    s.FilterStr = "*.new";
    s.LastDir = "";
    s.SavePreferences = false;
    QCOMPARE(SettingsIntoBytes(file, s), written.toStdString());
    // Through the file, taken in pieces.
    Write(ini_, file);
    QCOMPARE(ReadSettings(ini_, "/exe").FilterStr, filter.toStdString());
    QVERIFY(WriteSettings(ini_, s));
    QVERIFY(Read(ini_) == written.toStdString());
    const std::string fault = RoundTripFault(file, OwnSettings());
    QVERIFY2(fault.empty(), fault.c_str());
}

namespace {

// A file made of pieces, each repeated `count` times.
struct Piece {
    std::string text;
    // A piece given as text alone is written once.
    std::size_t count = 1;
};

// Collects repeated pieces into blocks of about 1 MiB, so that tens of millions of line feeds need
// neither as many write calls nor the whole file in memory.
void WritePieces(const std::string& path, const std::vector<Piece>& pieces)
{
    std::ofstream out(path, std::ios::binary);
    for (const Piece& piece : pieces) {
        std::string block;
        for (std::size_t n = 0; n < piece.count; ++n) {
            block += piece.text;
            if (block.size() >= (1 << 20) || n + 1 == piece.count) {
                out << block;
                block.clear();
            }
        }
    }
}

// Compares block by block, as the files are too large to be loaded whole.
bool SameFiles(const std::string& a, const std::string& b)
{
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::vector<char> p(1 << 20), q(1 << 20);
    while (x && y) {
        x.read(p.data(), std::streamsize(p.size()));
        y.read(q.data(), std::streamsize(q.size()));
        // The counts are compared first: the last block is usually shorter, and what lies behind
        // it in the buffer is left from the block before.
        if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin()))
            return false;
    }
    // Both must have reached their end. A file that could not be opened never does, so two missing
    // files do not pass as the same.
    return x.eof() && y.eof();
}

// The bytes of data memory the process uses now (brk and private writable mappings).
rlim_t DataInUse()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The VmData line of /proc gives the size in kB after its 7-character label. stoull skips the
    // blanks before the number and stops at the unit, and the factor 1024 turns it into bytes.
    while (std::getline(status, line))
        if (line.rfind("VmData:", 0) == 0)
            return rlim_t(std::stoull(line.substr(7))) * 1024;
    return 0;
}

} // namespace

// Reads and writes a file of over 100 MB with only 32 MiB of further memory allowed, so neither
// the file nor its runs of blank lines may be held in memory.
void TestSettingsFile::hugeFileInBoundedMemory()
{
    APPROXIA_SLOW_TEST();  // seconds: ctest -L slow
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer reserves more memory than the limit allows");
#endif
    // 100 MB: settings among line feeds and lines far longer than any setting, one of them
    // made to look like a key and one like a section; both are passed over, so the keys
    // after the second still belong to the first section.
    const std::size_t feeds = 40'000'000;
    const std::string longKey = "FilterStr=" + std::string(5'000'000, 'k');
    const std::string longSection = "[FileDialogs]" + std::string(15'000'000, 's') + "\r";
    // The last piece has no line feed; the expected file below shows that the write adds one.
    const std::vector<Piece> file = {
        {"[FileDialogs]\n"}, {"UseFilter=0\n"}, {longKey + "\n"}, {"FilterStr=\"*.dat\"\n"}, {"\n", feeds},
        {longSection + "\n"}, {"UseFilter=1\n"}, {"[GraphArrange]\n"}, {"DotsSize=9\n"}, {std::string(1000, '=') + "\n", 1000},
        {"\n", feeds}, {longKey}};
    WritePieces(ini_, file);
    QVERIFY(fs::file_size(ini_) > 100'000'000);

    rlimit saved {};
    ::getrlimit(RLIMIT_DATA, &saved);
    rlimit limited = saved;
    // The limit is set relative to what the process already uses, which differs between systems
    // and with the tests that ran before.
    limited.rlim_cur = DataInUse() + (32 << 20);
    AppSettings s;
    bool written = false;
    QCOMPARE(::setrlimit(RLIMIT_DATA, &limited), 0);
    try {
        s = ReadSettings(ini_, "/exe");
        s.UseFilter = true;
        s.Appearance.DotsSizeText = "7";
        written = WriteSettings(ini_, s);
    } catch (const std::bad_alloc&) {
        ::setrlimit(RLIMIT_DATA, &saved);
        // The limit is lifted before the failure is reported, since reporting needs memory too.
        QFAIL("out of memory");
    }
    ::setrlimit(RLIMIT_DATA, &saved);

    QCOMPARE(s.UseFilter, true);
    // Comes from the short quoted line; the key of 5 million characters before it is passed over.
    QCOMPARE(s.FilterStr, std::string("*.dat"));
    QCOMPARE(s.Appearance.DotsSizeText, std::string("7"));
    QVERIFY(written);
    // The second UseFilter=1 is a repeated key from the input and stays. It is also the last key
    // of its section, so the missing keys follow it and not the 40 million line feeds further up.
    // The lines made of = have no name and are no keys, so the appearance keys go in before them.
    const std::vector<Piece> expected = {
        {"[FileDialogs]\n"}, {"UseFilter=1\n"}, {longKey + "\n"}, {"FilterStr=\"*.dat\"\n"}, {"\n", feeds},
        {longSection + "\n"}, {"UseFilter=1\n"}, {"UseWindowsOpenDialog=0\nUseSaveDialog=0\nLastDir=/exe\n"},
        {"[GraphArrange]\n"}, {"DotsSize=7\n"},
        {"notDrawDots=0\nDotsArrange=0\nDotsColor=0\nnotDrawCurve=0\nCirveWide=2\nCirveColor=255\nConfidenceBand=0\n"
         "PredictionBand=0\nSavePreferences=1\n"},
        {std::string(1000, '=') + "\n", 1000}, {"\n", feeds}, {longKey + "\n"}};
    WritePieces(Path("expected.ini"), expected);
    QVERIFY(SameFiles(ini_, Path("expected.ini")));

    // A write that fails half-way leaves the file as it was, and nothing beside it.
    s.UseFilter = false;
    {
        // 50 MB is about half of the file, so the write fails after much of the new file is
        // already on disk. The limit ends with the block, before anything is checked.
        FileSizeLimit limit(50'000'000);
        written = WriteSettings(ini_, s);
    }
    QVERIFY(!written);
    QVERIFY(SameFiles(ini_, Path("expected.ini")));
    // The two entries are the settings file and expected.ini.
    QCOMPARE(std::distance(fs::directory_iterator(dir_->path().toStdString()), fs::directory_iterator()), 2);
}

// The generated moc code is included below because the class with Q_OBJECT is defined in a source
// file and not in a header.
QTEST_APPLESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
