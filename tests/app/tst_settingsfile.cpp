#include "app/SettingsFile.h"

#include <QtTest>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

class TestSettingsFile : public QObject {
    Q_OBJECT

private slots:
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
    void folderUnderTheFileName();
    void readOnlyFileStays();
    void linkedFile();
    void lastDir();

private:
    std::string Path(const std::string& name) const { return dir_->path().toStdString() + "/" + name; }
    static std::string Read(const std::string& path);
    static void Write(const std::string& path, const std::string& text);
    static bool RunningAsRoot() { return ::geteuid() == 0; }
    static void CompareSettings(const AppSettings& actual, const AppSettings& expected);

    std::unique_ptr<QTemporaryDir> dir_;
    std::string ini_;
    fs::path startFolder_;
};

std::string TestSettingsFile::Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void TestSettingsFile::Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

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
    fs::current_path(startFolder_);
    for (const auto& entry : fs::recursive_directory_iterator(dir_->path().toStdString()))
        ::chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    ::chmod(dir_->path().toUtf8().constData(), 0755);
    dir_.reset();
}

void TestSettingsFile::settingsPath()
{
    QCOMPARE(SettingsFilePath("/opt/tools/approxia"), std::string("/opt/tools/approxia.ini"));
    QCOMPARE(SettingsFilePath("/opt/tools.d/approxia"), std::string("/opt/tools.d/approxia.ini"));
    QCOMPARE(SettingsFilePath("/opt/approxia.bin"), std::string("/opt/approxia.ini"));
    QVERIFY(QString::fromStdString(SettingsFilePath()).endsWith("/tst_settingsfile.ini"));
}

void TestSettingsFile::firstStart()
{
    // Defaults everywhere, and the executable's folder as LastDir.
    AppSettings expected;
    expected.LastDir = "/opt/approxia";
    QVERIFY(expected.UseFilter && expected.FilterStr == "*.dat; *.txt" && expected.SavePreferences);
    QVERIFY(expected.Appearance.DotsSizeText == "6" && expected.Appearance.CurveWidthText == "2");
    QCOMPARE(expected.Appearance.CurveColor, GraphColor(255));
    CompareSettings(ReadSettings(ini_, "/opt/approxia"), expected);
    QVERIFY(!fs::exists(ini_));
}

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
                                     "SavePreferences=1\n"));
    // The next start reads the empty LastDir, which EnterLastDir replaces.
    QCOMPARE(ReadSettings(ini_, "/opt").LastDir, std::string());
}

void TestSettingsFile::roundTrip()
{
    AppSettings s;
    s.UseWindowsOpenDialog = true;
    s.UseSaveDialog = true;
    s.UseFilter = false;
    s.FilterStr = "*.csv; *.dat";
    s.LastDir = "/home/user/Данные";
    s.Appearance = GraphAppearance{true, 3, "12", 0xFF0000 /* clBlue */, true, "5", 0xFFFFFF /* clWhite */};
    s.SavePreferences = true;
    QVERIFY(WriteSettings(ini_, s));
    QVERIFY(Read(ini_).find("DotsColor=16711680\n") != std::string::npos);

    const AppSettings r = ReadSettings(ini_, "/opt");
    CompareSettings(r, s);

    // A second close with the same values changes nothing in the file.
    const std::string first = Read(ini_);
    QVERIFY(WriteSettings(ini_, r));
    QCOMPARE(Read(ini_), first);
}

void TestSettingsFile::savePreferencesUnchecked()
{
    AppSettings s;
    s.Appearance.DotsSizeText = "12";
    QVERIFY(WriteSettings(ini_, s));

    s.Appearance.DotsSizeText = "30";
    s.Appearance.CurveColor = 0x00FF00;
    s.SavePreferences = false;
    s.FilterStr = "*.txt";
    QVERIFY(WriteSettings(ini_, s));
    const std::string text = Read(ini_);
    QVERIFY(text.find("DotsSize=12\n") != std::string::npos);
    QVERIFY(text.find("CirveColor=255\n") != std::string::npos);
    QVERIFY(text.find("SavePreferences=0\n") != std::string::npos);
    QVERIFY(text.find("FilterStr=*.txt\n") != std::string::npos);   // the dialog keys always

    const AppSettings r = ReadSettings(ini_, "/opt");
    QCOMPARE(r.Appearance.DotsSizeText, std::string("12"));
    QCOMPARE(r.Appearance.CurveColor, GraphColor(255));
    QCOMPARE(r.SavePreferences, false);

    // Unchecked from the first close on: no appearance key is written at all.
    fs::remove(ini_);
    QVERIFY(WriteSettings(ini_, s));
    QVERIFY(Read(ini_).find("DotsSize") == std::string::npos);
    QCOMPARE(ReadSettings(ini_, "/opt").Appearance.DotsSizeText, std::string("6"));
}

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
    const AppSettings s = ReadSettings(ini_, "/opt");
    QCOMPARE(s.FilterStr, std::string("*.dat; *.csv"));   // quotes removed, ';' kept
    QCOMPARE(s.UseFilter, true);                          // hex
    QCOMPARE(s.Appearance.DotsColor, GraphColor(255));
    QCOMPARE(s.Appearance.DotsKind, 0);                   // outside 0 .. 3: the first kind
    QCOMPARE(s.Appearance.CurveColor, GraphColor(255));   // none of the sixteen: red
    QCOMPARE(s.Appearance.DotsSizeText, std::string("12"));
    QCOMPARE(s.LastDir, std::string("/opt"));

    AppSettings closing = s;
    closing.LastDir = "/data";
    QVERIFY(WriteSettings(ini_, closing));
    QCOMPARE(Read(ini_), std::string("; Approxia settings, edited by hand\n"
                                     "\n"
                                     "[filedialogs]\n"
                                     "; the pattern\n"
                                     "filterstr=*.dat; *.csv\n"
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
                                     "DotsSize=12\n"
                                     "notDrawDots=0\n"
                                     "notDrawCurve=0\n"
                                     "CirveWide=2\n"
                                     "SavePreferences=1\n"
                                     "; trailing comment\n"
                                     "\n"));
}

void TestSettingsFile::windowsLineEnds()
{
    Write(ini_, "[FileDialogs]\r\nFilterStr=*.dat\r\n");
    QCOMPARE(ReadSettings(ini_, "/opt").FilterStr, std::string("*.dat"));
    AppSettings s;
    s.FilterStr = "*.txt";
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

void TestSettingsFile::repeatedKeys()
{
    // The first of repeated keys counts, for reading and for writing alike.
    Write(ini_, "[FileDialogs]\nFilterStr=first\nFilterStr=second\n");
    QCOMPARE(ReadSettings(ini_, "/opt").FilterStr, std::string("first"));
    AppSettings s;
    s.FilterStr = "*.new";
    QVERIFY(WriteSettings(ini_, s));
    QVERIFY(Read(ini_).rfind("[FileDialogs]\nFilterStr=*.new\nFilterStr=second\n", 0) == 0);
    QCOMPARE(ReadSettings(ini_, "/opt").FilterStr, std::string("*.new"));
}

void TestSettingsFile::storedValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");
    const auto row = [](const char* key, const char* value, int expected) {
        QTest::addRow("%s=%s", key, value) << QString(key) << QString(value) << expected;
    };
    row("DotsArrange", "2", 2);
    row("DotsArrange", "0x3", 3);
    row("DotsArrange", "0X1", 1);
    row("DotsArrange", "-1", 0);
    row("DotsArrange", "4", 0);
    row("DotsArrange", "abc", 0);
    row("DotsArrange", "", 0);
    row("DotsArrange", "2.5", 0);
    row("DotsArrange", "0x", 0);
    row("DotsArrange", "99999999999", 0);
    row("notDrawDots", "1", 1);
    row("notDrawDots", "5", 1);
    row("notDrawDots", "-1", 1);
    row("notDrawDots", "0x0", 0);
    row("notDrawDots", "yes", 0);     // no number: the default
    row("SavePreferences", "0", 0);
    row("SavePreferences", "no", 1);  // no number: the default, true
    row("DotsColor", "8421504", 8421504);         // clGray
    row("DotsColor", "0xC0C0C0", 0xC0C0C0);       // clSilver
    row("DotsColor", "99", 0);                    // none of the sixteen: black
    row("DotsColor", "-1", 0);
    row("CirveColor", "0", 0);                    // clBlack is one of the sixteen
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
    const int read = key == "DotsArrange" ? a.DotsKind
                   : key == "notDrawDots" ? int(a.NoDots)
                   : key == "SavePreferences" ? int(s.SavePreferences)
                   : key == "DotsColor" ? int(a.DotsColor)
                                        : int(a.CurveColor);
    QCOMPARE(read, expected);
}

void TestSettingsFile::unwritableFolder()
{
    QVERIFY(!WriteSettings(Path("missing/approxia.ini"), AppSettings()));
    QVERIFY(!fs::exists(Path("missing")));

    if (RunningAsRoot())
        QSKIP("the superuser writes into read-only folders");
    const std::string folder = Path("locked");
    fs::create_directory(folder);
    const std::string ini = folder + "/approxia.ini";
    Write(ini, "[FileDialogs]\nFilterStr=*.old\n");
    ::chmod(folder.c_str(), 0555);
    QVERIFY(!WriteSettings(ini, AppSettings()));
    QCOMPARE(Read(ini), std::string("[FileDialogs]\nFilterStr=*.old\n"));
}

void TestSettingsFile::folderUnderTheFileName()
{
    // Neither reading nor writing fails on it: the defaults, and a failed write that
    // leaves the folder and nothing beside it.
    fs::create_directory(ini_);
    fs::create_directory(ini_ + "/inside");
    CompareSettings(ReadSettings(ini_, "/exe"), [] {
        AppSettings defaults;
        defaults.LastDir = "/exe";
        return defaults;
    }());
    QVERIFY(!WriteSettings(ini_, AppSettings()));
    QVERIFY(fs::is_directory(ini_ + "/inside"));
    QCOMPARE(std::distance(fs::directory_iterator(dir_->path().toStdString()), fs::directory_iterator()), 1);

    // A pipe under the name is not waited on.
    const std::string pipe = Path("pipe.ini");
    QCOMPARE(::mkfifo(pipe.c_str(), 0600), 0);
    QCOMPARE(ReadSettings(pipe, "/exe").FilterStr, std::string("*.dat; *.txt"));
    QVERIFY(!WriteSettings(pipe, AppSettings()));
}

void TestSettingsFile::fullDiskKeepsOldFile()
{
    // A file size limit makes writes fail the way a full disk does.
    const std::string old = "[FileDialogs]\nFilterStr=*.old\n";
    Write(ini_, old);
    rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 40;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const bool written = WriteSettings(ini_, AppSettings());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!written);
    QCOMPARE(Read(ini_), old);
    QCOMPARE(std::distance(fs::directory_iterator(dir_->path().toStdString()), fs::directory_iterator()), 1);
}

void TestSettingsFile::readOnlyFileStays()
{
    if (RunningAsRoot())
        QSKIP("the superuser may write read-only files");
    Write(ini_, "[FileDialogs]\nFilterStr=*.old\n");
    ::chmod(ini_.c_str(), 0444);
    QVERIFY(!WriteSettings(ini_, AppSettings()));
    QCOMPARE(Read(ini_), std::string("[FileDialogs]\nFilterStr=*.old\n"));
}

void TestSettingsFile::linkedFile()
{
    const std::string target = Path("real.ini");
    Write(target, "[FileDialogs]\nFilterStr=*.old\n");
    fs::create_symlink(target, ini_);
    QVERIFY(WriteSettings(ini_, AppSettings()));
    QVERIFY(fs::is_symlink(ini_));
    QVERIFY(Read(target).find("FilterStr=*.dat; *.txt\n") != std::string::npos);
}

void TestSettingsFile::lastDir()
{
    QCOMPARE(LastDirOf(""), std::string());
    QCOMPARE(LastDirOf("/home/user/data/run1.dat"), std::string("/home/user/data"));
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

QTEST_APPLESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
