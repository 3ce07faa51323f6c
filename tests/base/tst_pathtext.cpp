#include "base/PathText.h"

#include <QtTest>

#include <filesystem>

Q_DECLARE_METATYPE(std::string)

class TestPathText : public QObject {
    Q_OBJECT

private slots:
    void parts_data();
    void parts();
    void absolutePaths();
};

void TestPathText::parts_data()
{
    QTest::addColumn<std::string>("path");
    QTest::addColumn<std::string>("fileName");
    QTest::addColumn<std::string>("folder");
    QTest::addColumn<std::string>("withoutExtension");
    const auto row = [](const char* name, const char* path, const char* file, const char* folder, const char* bare) {
        QTest::newRow(name) << std::string(path) << std::string(file) << std::string(folder) << std::string(bare);
    };
    row("full path", "/lab/run1.dat", "run1.dat", "/lab", "/lab/run1");
    row("in the root", "/run1.dat", "run1.dat", "/", "/run1");
    row("the root itself", "/", "", "/", "/");
    row("no folder", "run1.dat", "run1.dat", "", "run1");
    row("two dots", "/lab/a.b.dat", "a.b.dat", "/lab", "/lab/a.b");
    row("no extension", "/lab/data", "data", "/lab", "/lab/data");
    row("dot in a folder only", "/lab.d/data", "data", "/lab.d", "/lab.d/data");
    row("hidden file", "/home/.approxia", ".approxia", "/home", "/home/");
    row("ends with a dot", "/lab/run.", "run.", "/lab", "/lab/run");
    row("ends with a slash", "/lab/", "", "/lab", "/lab/");
    row("relative folders", "data/run1.dat", "run1.dat", "data", "data/run1");
    row("Cyrillic", "/Данные/замер.dat", "замер.dat", "/Данные", "/Данные/замер");
    row("empty", "", "", "", "");
}

void TestPathText::parts()
{
    QFETCH(std::string, path);
    QFETCH(std::string, fileName);
    QFETCH(std::string, folder);
    QFETCH(std::string, withoutExtension);
    QCOMPARE(FileNameOf(path), fileName);
    QCOMPARE(FolderOf(path), folder);
    QCOMPARE(WithoutExtension(path), withoutExtension);
}

void TestPathText::absolutePaths()
{
    const std::string here = std::filesystem::current_path().string();
    QCOMPARE(AbsolutePath("run1.dat"), here + "/run1.dat");
    QCOMPARE(AbsolutePath("data/../run1.dat"), here + "/run1.dat");
    QCOMPARE(AbsolutePath("/lab/./data/../run1.dat"), std::string("/lab/run1.dat"));
}

QTEST_APPLESS_MAIN(TestPathText)
#include "tst_pathtext.moc"
