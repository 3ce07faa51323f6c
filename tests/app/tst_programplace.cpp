// Where the program finds its own files and keeps its settings, in the folder of its own
// and installed for the system.
#include "app/ProgramPlace.h"
#include "base/ProgramFiles.h"

#include <QtTest>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void Touch(const std::string& path, fs::perms mode = fs::perms(0644))
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "x\n";
    fs::permissions(path, mode);
}

// Writability judged for a user other than the owner of the test's files: a test run as
// root (who may write anywhere) takes the identity of "nobody" meanwhile.
class AsAnotherUser {
public:
    AsAnotherUser()
    {
        if (::geteuid() == 0) {
            changed_ = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
            QVERIFY(changed_);
        }
    }
    ~AsAnotherUser()
    {
        if (changed_) {
            QVERIFY(::seteuid(0) == 0);
            QVERIFY(::setegid(0) == 0);
        }
    }

private:
    bool changed_ = false;
};

} // namespace

class TestProgramPlace : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void settingsLocation_data();
    void settingsLocation();
    void settingsStartBesideTheProgram();
    void userConfigFolder();
    void settingsFolderIsMade();
    void filesInEitherLayout();
    void examplesCopiedForTheUser();

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::string root_;
};

void TestProgramPlace::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    root_ = dir_->path().toStdString();
    fs::permissions(root_, fs::perms(0755));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(root_ + "/config"));
}

void TestProgramPlace::cleanup()
{
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(root_, error))
        if (entry.is_directory(error))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
    dir_.reset();
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
}

// The settings stay beside the executable while they can be written there, which takes a
// writable folder (the file is replaced by a new one made beside it); a folder that cannot
// be written sends them to the user's folder of settings, and so does a system
// installation, unless a writable file is already beside the executable.
void TestProgramPlace::settingsLocation_data()
{
    QTest::addColumn<bool>("system");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode");  // -1: no file beside the executable
    QTest::addColumn<bool>("beside");
    QTest::newRow("own folder, writable") << false << 0777 << -1 << true;
    QTest::newRow("own folder, writable, file read-only") << false << 0777 << 0444 << true;
    QTest::newRow("own folder read-only") << false << 0555 << -1 << false;
    QTest::newRow("own folder read-only, file writable") << false << 0555 << 0666 << false;
    QTest::newRow("own folder read-only, file read-only") << false << 0555 << 0644 << false;
    QTest::newRow("system, read-only") << true << 0555 << -1 << false;
    QTest::newRow("system, writable") << true << 0777 << -1 << false;
    QTest::newRow("system, read-only, file writable") << true << 0555 << 0666 << false;
    QTest::newRow("system, writable, file writable") << true << 0777 << 0666 << true;
    QTest::newRow("system, writable, file read-only") << true << 0777 << 0644 << false;
}

void TestProgramPlace::settingsLocation()
{
    QFETCH(bool, system);
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    QFETCH(bool, beside);
    const std::string bin = root_ + "/prefix/bin";
    fs::create_directories(bin);
    if (system)
        Touch(root_ + "/prefix/share/approxia/Approxia.htm");
    else
        Touch(bin + "/Approxia.htm");
    if (fileMode >= 0)
        Touch(bin + "/approxia.ini", fs::perms(fileMode));
    fs::permissions(bin, fs::perms(folderMode));
    std::string location;
    {
        const AsAnotherUser other;
        location = SettingsLocation(bin + "/approxia");
    }
    QCOMPARE(location, beside ? bin + "/approxia.ini" : root_ + "/config/approxia/approxia.ini");
}

// A settings file beside a program whose folder cannot be written cannot be replaced: the
// settings go to the user's folder, starting from that file.
void TestProgramPlace::settingsStartBesideTheProgram()
{
    const std::string bin = root_ + "/bin";
    Touch(bin + "/Approxia.htm");
    Touch(bin + "/approxia.ini", fs::perms(0666));
    fs::permissions(bin, fs::perms(0555));
    fs::permissions(root_, fs::perms(0777));
    ProgramPlace place;
    {
        const AsAnotherUser other;
        place = ProgramPlaceOf(bin + "/approxia");
    }
    QCOMPARE(place.SettingsPath, root_ + "/config/approxia/approxia.ini");
    QCOMPARE(place.SettingsStart, bin + "/approxia.ini");
    QVERIFY(fs::is_directory(root_ + "/config/approxia"));
    QCOMPARE(place.ExecutableFolder, bin);

    // Where the file beside it can be replaced, it is the one.
    fs::permissions(bin, fs::perms(0755));
    place = ProgramPlaceOf(bin + "/approxia");
    QCOMPARE(place.SettingsPath, bin + "/approxia.ini");
    QCOMPARE(place.SettingsStart, std::string());
}

void TestProgramPlace::userConfigFolder()
{
    const std::string bin = root_ + "/bin";
    fs::create_directories(bin);
    fs::permissions(bin, fs::perms(0555));
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(root_ + "/home"));
    std::string relative, unset;
    {
        const AsAnotherUser other;
        qputenv("XDG_CONFIG_HOME", "config");  // not absolute: not used
        relative = SettingsLocation(bin + "/approxia");
        qunsetenv("XDG_CONFIG_HOME");
        unset = SettingsLocation(bin + "/approxia");
    }
    qputenv("HOME", home);
    QCOMPARE(relative, root_ + "/home/.config/approxia/approxia.ini");
    QCOMPARE(unset, root_ + "/home/.config/approxia/approxia.ini");
}

void TestProgramPlace::settingsFolderIsMade()
{
    const std::string ini = root_ + "/home/.config/approxia/approxia.ini";
    fs::create_directories(root_ + "/home");
    QVERIFY(MakeSettingsFolder(ini));
    QVERIFY(fs::is_directory(root_ + "/home/.config/approxia"));
    QCOMPARE(fs::status(root_ + "/home/.config/approxia").permissions() & fs::perms::all, fs::perms(0700));
    QVERIFY(MakeSettingsFolder(ini));  // already there
    QVERIFY(!MakeSettingsFolder(root_ + "/nowhere/at/all/approxia.ini"));
}

void TestProgramPlace::filesInEitherLayout()
{
    // A folder of its own: everything beside the executable.
    const std::string own = root_ + "/own";
    Touch(own + "/Approxia.htm");
    Touch(own + "/approxia-fit-graph.so");
    QVERIFY(!InstalledForTheSystem(own));
    QCOMPARE(HelpPagePath(own), own + "/Approxia.htm");
    QCOMPARE(ExamplesFolder(own), own);
    QCOMPARE(ModulePath(own, "approxia-fit-graph.so"), own + "/approxia-fit-graph.so");

    // Installed for the system.
    const std::string prefix = root_ + "/usr";
    fs::create_directories(prefix + "/bin");
    Touch(prefix + "/share/approxia/Approxia.htm");
    Touch(prefix + "/" APPROXIA_MODULE_FOLDER "/approxia-fit-graph.so");
    QVERIFY(InstalledForTheSystem(prefix + "/bin"));
    QCOMPARE(HelpPagePath(prefix + "/bin"), prefix + "/share/approxia/Approxia.htm");
    QCOMPARE(ExamplesFolder(prefix + "/bin"), prefix + "/share/approxia/examples");
    QCOMPARE(ModulePath(prefix + "/bin", "approxia-fit-graph.so"), prefix + "/" APPROXIA_MODULE_FOLDER "/approxia-fit-graph.so");

    // Neither: the places beside the executable, where nothing is found.
    const std::string bare = root_ + "/bare";
    fs::create_directories(bare);
    QVERIFY(!InstalledForTheSystem(bare));
    QCOMPARE(HelpPagePath(bare), bare + "/Approxia.htm");
    QCOMPARE(ModulePath(bare, "approxia-fit-graph.so"), bare + "/approxia-fit-graph.so");
}

// Installed for the system, the program starts in the user's copy of its examples, made
// once, so that saves next to an example never go into the system's folders.
void TestProgramPlace::examplesCopiedForTheUser()
{
    const std::string prefix = root_ + "/usr";
    fs::create_directories(prefix + "/bin");
    Touch(prefix + "/share/approxia/Approxia.htm");
    const std::string system = prefix + "/share/approxia/examples";
    Touch(system + "/a.dat");
    Touch(system + "/comma.txt");
    fs::create_directories(system + "/folder");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(root_ + "/home/.local/share"));
    fs::create_directories(root_ + "/home");
    const std::string copy = root_ + "/home/.local/share/approxia/examples";
    QCOMPARE(UserExamplesFolder(), copy);

    QCOMPARE(StartingFolder(prefix + "/bin"), copy);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(copy))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    QCOMPARE(names, (std::vector<std::string>{"a.dat", "comma.txt"}));
    std::ifstream copied(copy + "/a.dat");
    std::string line;
    QVERIFY(std::getline(copied, line) && line == "x");
    for (const char* folder : {"/home/.local", "/home/.local/share", "/home/.local/share/approxia"})
        QCOMPARE(fs::status(root_ + folder).permissions() & fs::perms::all, fs::perms(0700));

    // Once: what the user has made of the copy stays.
    fs::remove(copy + "/a.dat");
    std::ofstream(copy + "/comma.txt") << "mine\n";
    QCOMPARE(ProgramPlaceOf(prefix + "/bin/approxia").ExecutableFolder, copy);
    QVERIFY(!fs::exists(copy + "/a.dat"));
    std::ifstream kept(copy + "/comma.txt");
    QVERIFY(std::getline(kept, line) && line == "mine");

    // No copy can be made: the system's folder, and nothing left behind.
    Touch(root_ + "/file");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(root_ + "/file/share"));
    QCOMPARE(StartingFolder(prefix + "/bin"), system);
    qputenv("XDG_DATA_HOME", "relative");  // not absolute: HOME's
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(root_ + "/other"));
    const std::string unset = UserExamplesFolder();
    qputenv("HOME", home);
    QCOMPARE(unset, root_ + "/other/.local/share/approxia/examples");

    // Its own folder holds its examples: nothing is copied.
    const std::string own = root_ + "/own";
    Touch(own + "/Approxia.htm");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(root_ + "/owndata"));
    QCOMPARE(StartingFolder(own), own);
    QVERIFY(!fs::exists(root_ + "/owndata"));
}

QTEST_GUILESS_MAIN(TestProgramPlace)
#include "tst_programplace.moc"
