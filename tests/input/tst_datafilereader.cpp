#include "base/CommandErrors.h"
#include "common/ScriptedUi.h"
#include "input/DataFileReader.h"

#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(std::string)

// Every allocation of this test program is counted, so that a test can tell how much
// memory a load held at its peak.
namespace {
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void Count(void* block)
{
    const std::size_t live = liveBytes += malloc_usable_size(block);
    std::size_t peak = peakBytes;
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
    }
}
} // namespace

void* operator new(std::size_t size)
{
    void* block = std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    Count(block);
    return block;
}

void operator delete(void* block) noexcept
{
    if (block) {
        liveBytes -= malloc_usable_size(block);
        std::free(block);
    }
}

void operator delete(void* block, std::size_t) noexcept
{
    operator delete(block);
}

class TestDataFileReader : public QObject {
    Q_OBJECT

private slots:
    void parseLine_data();
    void parseLine();
    void commaSetsFlagEvenWithoutPoint();
    void listingLines();
    void wholeFile_data();
    void wholeFile();
    void stopsAfter1001Points();
    void rejectedFileStillGivesItsPoints();
    void overflowEndsTheLoad();
    void unreadableFile();
    void directoryIsNotAFile();
    void longLinesAcrossChunks();
    void overlongLinesAreSkipped_data();
    void overlongLinesAreSkipped();

private:
    std::string WriteFile(const std::string& name, const std::string& content);
    QTemporaryDir dir_;
};

std::string TestDataFileReader::WriteFile(const std::string& name, const std::string& content)
{
    const std::string path = dir_.path().toStdString() + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

void TestDataFileReader::parseLine_data()
{
    QTest::addColumn<std::string>("line");
    QTest::addColumn<bool>("point");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<bool>("comma");
    auto yes = [](const char* name, std::string line, double x, double y, bool comma = false) {
        QTest::newRow(name) << line << true << x << y << comma;
    };
    auto no = [](const char* name, std::string line, bool comma = false) {
        QTest::newRow(name) << line << false << 0.0 << 0.0 << comma;
    };
    yes("space", "1 2", 1, 2);
    yes("tabs and blanks around", " \t1\t\t2 \t", 1, 2);
    yes("semicolon", "1;2", 1, 2);
    yes("semicolons and spaces", "1 ; ;2", 1, 2);
    yes("decimal commas", "1,5;2,5", 1.5, 2.5, true);
    yes("negative", "1.5 -2.25", 1.5, -2.25);
    yes("exponent", "1e3 2", 1000, 2);
    yes("letter passed over", "1 x2", 1, 2);
    yes("comma before second", "1 ,5", 1, 5);
    yes("plus before second", "1 +5", 1, 5);
    yes("plus after a blank", " +1 2", 1, 2);
    yes("field e5 reads as zero", "e5 2", 0, 2);
    no("lone e fails", "e 2");
    yes("lone point field", ". 7", 0, 7);
    no("empty", "");
    no("blanks only", " \t ");
    no("header", "X Y");
    no("plus first", "+1 2");
    no("word with E", "Experiment 1");
    no("one number", "1");
    no("three numbers", "1 2 3");
    no("trailing semicolon", "1;");
    no("empty first field", ";2");
    no("two commas", "1,000,000 5", true);
    no("letter after second", "1 2a");
    no("comment", "# 1 2");
    no("non-ascii first", "\xD0\x9F 1 2");
}

void TestDataFileReader::parseLine()
{
    QFETCH(std::string, line);
    QFETCH(bool, point);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(bool, comma);
    bool decimalComma = false;
    const auto parsed = ParseDataLine(line, decimalComma);
    QCOMPARE(parsed.has_value(), point);
    if (point) {
        QCOMPARE(double(parsed->X), x);
        QCOMPARE(double(parsed->Y), y);
    }
    QCOMPARE(decimalComma, comma);
}

void TestDataFileReader::commaSetsFlagEvenWithoutPoint()
{
    bool comma = false;
    QVERIFY(!ParseDataLine("1,5", comma));  // one number: no point, yet the comma counted
    QVERIFY(comma);
    comma = false;
    QVERIFY(!ParseDataLine("1 2,5 3", comma));
    QVERIFY(comma);
}

void TestDataFileReader::listingLines()
{
    ScriptedUi ui;
    const LoadedData commas = LoadDataFile(WriteFile("listing.dat", "1.5 -2.25\n1e3 2\n3,5 4\n"));
    QCOMPARE(commas.outcome, LoadOutcome::Loaded);
    const std::vector<std::string> expected = {
        "       1,5       -2,25",
        "      1000           2",
        "       3,5           4",
        "Всего  3",
    };
    QCOMPARE(DataListing(commas.points), expected);

    const LoadedData points = LoadDataFile(WriteFile("points.dat", "1.5 -2.25\n1e3 2\n1234567 0.00001234\n"));
    QCOMPARE(points.outcome, LoadOutcome::Loaded);
    QVERIFY(!points.points.decimalComma);  // found afresh for every file
    const std::vector<std::string> plain = {
        "       1.5       -2.25",
        "      1000           2",
        " 1.23457E6    1.234E-5",
        "Всего  3",
    };
    QCOMPARE(DataListing(points.points), plain);
    QVERIFY(ui.messages.empty());
}

void TestDataFileReader::wholeFile_data()
{
    QTest::addColumn<std::string>("content");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("message");
    QTest::addColumn<double>("lastX");
    const QString none = QString::fromUtf8("Файл case.dat не содержит числовых данных");
    const QString one = QString::fromUtf8("Недостаточно данных case.dat");
    QTest::newRow("header then points") << std::string("X Y\n1 2\n3 4\n") << 2 << QString() << 3.0;
    QTest::newRow("CR LF") << std::string("1 2\r\n3 4\r\n") << 2 << QString() << 3.0;
    QTest::newRow("stray CR dropped") << std::string("1 2\r\n3\r5 4\n") << 2 << QString() << 35.0;
    QTest::newRow("no final line end") << std::string("1 2\n3 4") << 2 << QString() << 3.0;
    QTest::newRow("Ctrl-Z ends the file") << std::string("1 2\n3 4\x1A\n5 6\n") << 2 << QString() << 3.0;
    QTest::newRow("Ctrl-Z mid line") << std::string("1 2\n3 4\n5 6\x1A 7\n") << 3 << QString() << 5.0;
    QTest::newRow("byte-order mark") << std::string("\xEF\xBB\xBF" "1 2\n3 4\n") << 2 << QString() << 3.0;
    QTest::newRow("empty file") << std::string() << 0 << none << 0.0;
    QTest::newRow("only text") << std::string("hello\nworld\n") << 0 << none << 0.0;
    QTest::newRow("one point") << std::string("# run\n1 2\n") << 1 << one << 1.0;
    QTest::newRow("mark and one point") << std::string("\xEF\xBB\xBF" "1 2\n") << 1 << one << 1.0;
}

void TestDataFileReader::wholeFile()
{
    QFETCH(std::string, content);
    QFETCH(int, stored);
    QFETCH(QString, message);
    QFETCH(double, lastX);
    ScriptedUi ui;
    const LoadedData loaded = LoadDataFile(WriteFile("case.dat", content));
    QCOMPARE(loaded.points.Count(), stored);
    if (message.isEmpty()) {
        QCOMPARE(loaded.outcome, LoadOutcome::Loaded);
        QVERIFY(ui.messages.empty());
    } else {
        QVERIFY(loaded.outcome != LoadOutcome::Loaded);
        QCOMPARE(int(ui.messages.size()), 1);
        QCOMPARE(QString::fromStdString(ui.messages[0].text), message);
        QCOMPARE(QString::fromStdString(ui.messages[0].caption), QString("Error"));
    }
    if (stored > 0)
        QCOMPARE(loaded.points.x[stored - 1], lastX);
}

void TestDataFileReader::stopsAfter1001Points()
{
    ScriptedUi ui;
    std::string content = "1,5 0\n";  // a comma in the very first line mirrors the whole listing
    for (int i = 1; i < 1500; ++i)
        content += std::to_string(i) + " " + std::to_string(2 * i) + "\n";
    const LoadedData loaded = LoadDataFile(WriteFile("many.dat", content + "1e5000 1\n"));  // never reached
    QCOMPARE(loaded.outcome, LoadOutcome::Loaded);
    QCOMPARE(loaded.points.Count(), 1001);
    QCOMPARE(loaded.points.x[1000], 1000.0);
    QVERIFY(loaded.points.decimalComma);
    const auto listing = DataListing(loaded.points);
    QCOMPARE(int(listing.size()), 1002);
    QCOMPARE(QString::fromStdString(listing.front()), QString("       1,5           0"));
    QCOMPARE(QString::fromStdString(listing.back()), QString::fromUtf8("Всего  1001"));
}

// A file of one point is rejected, its point read all the same (the window keeps the
// points of the file before, tst_programvalues).
void TestDataFileReader::rejectedFileStillGivesItsPoints()
{
    ScriptedUi ui;
    const LoadedData bad = LoadDataFile(WriteFile("bad.dat", "7 8\n"));
    QCOMPARE(bad.outcome, LoadOutcome::SinglePoint);
    QCOMPARE(bad.points.x[0], 7.0);
    QCOMPARE(bad.points.y[0], 8.0);
}

void TestDataFileReader::overflowEndsTheLoad()
{
    ScriptedUi ui;
    const char* contents[] = {"1 2\n1e400 5\n3 4\n", "1 2\n1 1e5000\n", "1 2\n-1e309 1\n"};
    for (const char* content : contents) {
        const std::string path = WriteFile("huge.dat", content);
        try {
            LoadDataFile(path);
            QFAIL(content);
        } catch (const FloatingPointError& error) {
            QCOMPARE(QString(error.what()), QString("Floating point overflow"));
        }
    }
    // Tiny values become zero or a denormal without an error.
    const LoadedData tiny = LoadDataFile(WriteFile("tiny.dat", "1e-400 1\n2 1e-310\n"));
    QCOMPARE(tiny.outcome, LoadOutcome::Loaded);
    QCOMPARE(tiny.points.x[0], 0.0);
    QVERIFY(tiny.points.y[1] > 0);
}

void TestDataFileReader::unreadableFile()
{
    ScriptedUi ui;
    try {
        LoadDataFile(dir_.path().toStdString() + "/missing.dat");
        QFAIL("no error");
    } catch (const FileError& error) {
        const QString text = error.what();
        QVERIFY2(text.contains("missing.dat") && text.contains("No such file"), qPrintable(text));
    }
    if (geteuid() != 0) {  // root reads everything
        const std::string locked = WriteFile("locked.dat", "1 2\n3 4\n");
        chmod(locked.c_str(), 0);
        QVERIFY_THROWS_EXCEPTION(FileError, LoadDataFile(locked));
    }
    QVERIFY(ui.messages.empty());
}

void TestDataFileReader::directoryIsNotAFile()
{
    try {
        LoadDataFile(dir_.path().toStdString());
        QFAIL("no error");
    } catch (const FileError& error) {
        QVERIFY2(QString(error.what()).contains("directory"), error.what());
    }
}

void TestDataFileReader::longLinesAcrossChunks()
{
    ScriptedUi ui;
    // Lines far longer than the read buffer, and a CR LF split across a buffer boundary.
    std::string content(300000, 'z');
    content += "\n";
    content += std::string(2 * DataReadChunkSize - content.size() - 5, 'z') + "\n1 2\r\n";
    content += "3 4\n" + std::string(60000, ' ') + "5 6\n";
    const LoadedData loaded = LoadDataFile(WriteFile("long.dat", content));
    QCOMPARE(loaded.outcome, LoadOutcome::Loaded);
    QCOMPARE(loaded.points.Count(), 3);
    QCOMPARE(loaded.points.x[2], 5.0);
}

void TestDataFileReader::overlongLinesAreSkipped_data()
{
    QTest::addColumn<std::string>("content");
    QTest::addColumn<int>("points");
    const std::string junk(20'000'000, '7');
    const std::string limit(MaxDataLineLength - 4, ' ');
    QTest::newRow("no line feed after the points") << "1 2\n3 4\n" + std::string(20'000'000, 'x') << 2;
    QTest::newRow("long line between points") << "1 2\n" + junk + "\n3 4\r\n5 6" << 3;
    QTest::newRow("NUL bytes without end") << "1 2\n3 4\n" + std::string(20'000'000, '\0') << 2;
    QTest::newRow("a point beyond the length is no point")
        << "1 2\n3 4\n" + limit + "  5 6\n" + limit + "7 8\n" << 3;
    QTest::newRow("CRs count") << "1 2\n3 4\n" + limit + "5\r\r 6\n" << 2;
    QTest::newRow("Ctrl-Z ends a long line") << "1 2\n3 4\n" + junk + "\x1A\n5 6\n" << 2;
    std::string many;
    for (int i = 0; i < 1200; ++i)
        many += std::to_string(i) + " 1\n" + (i % 100 == 0 ? junk.substr(0, 100000) + "\n" : "");
    QTest::newRow("1001 points between long lines") << many << 1001;
}

// A line far longer than any data line is skipped without being held: the load's memory
// stays that of its read buffer whatever the line's length, and the points around it load.
void TestDataFileReader::overlongLinesAreSkipped()
{
    QFETCH(std::string, content);
    QFETCH(int, points);
    ScriptedUi ui;
    const std::string path = WriteFile("long.dat", content);
    std::string().swap(content);
    peakBytes = liveBytes.load();
    const std::size_t before = liveBytes;
    const LoadedData loaded = LoadDataFile(path);
    QCOMPARE(loaded.outcome, LoadOutcome::Loaded);
    QVERIFY2(peakBytes - before < 1'000'000, qPrintable(QString::number(peakBytes - before)));
    QCOMPARE(loaded.points.Count(), points);
    for (int i = 0; i < points; ++i)
        QVERIFY(loaded.points.x[i] <= loaded.points.x[points - 1]);
}

QTEST_APPLESS_MAIN(TestDataFileReader)
#include "tst_datafilereader.moc"
