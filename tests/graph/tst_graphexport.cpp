#include "base/CommandErrors.h"
#include "common/FileBytes.h"
#include "common/FileSizeLimit.h"
#include "common/KilledChild.h"
#include "common/ScriptedUi.h"
#include "base/SafeFile.h"
#include "graph/GifFile.h"
#include "graph/GraphFileName.h"

#include <QtTest>

#include <filesystem>
#include <fstream>
#include <gif_lib.h>
#include <set>

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// The data file whose results / graph files the tests write.
std::string DataFile;


namespace fs = std::filesystem;
using Names = std::vector<std::string>;

constexpr int Width = 622;
constexpr int Height = 476;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xFFRRGGBB
    PixelView View() const { return {pixels.data(), width, height, width}; }
};

// A graph-sized picture of `colours` colours, each used in stripes across the picture,
// the first one (white) as the background.
Picture Striped(int colours)
{
    Picture picture{Width, Height, std::vector<std::uint32_t>(std::size_t(Width) * Height, 0xFFFFFFFFu)};
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const int k = (x / 3 + y * 7) % (colours + 20);  // some white left between stripes
            if (k > 0 && k < colours)
                picture.pixels[std::size_t(y) * Width + x] = 0xFF000000u | std::uint32_t(k * 0x010305 % 0x1000000);
        }
    return picture;
}

// The GIF file decoded with giflib: its single image as 0xFFRRGGBB pixels.
struct DecodedGif {
    int images = 0;
    int paletteSize = 0;
    Picture picture;
};

DecodedGif Decode(const std::string& path)
{
    DecodedGif decoded;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif || DGifSlurp(gif) != GIF_OK) {
        if (gif)
            DGifCloseFile(gif, &error);
        return decoded;
    }
    decoded.images = gif->ImageCount;
    const SavedImage& image = gif->SavedImages[0];
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    decoded.paletteSize = map ? map->ColorCount : 0;
    decoded.picture.width = image.ImageDesc.Width;
    decoded.picture.height = image.ImageDesc.Height;
    for (int i = 0; map && i < image.ImageDesc.Width * image.ImageDesc.Height; ++i) {
        const GifColorType c = map->Colors[image.RasterBits[i]];
        decoded.picture.pixels.push_back(0xFF000000u | std::uint32_t(c.Red) << 16 | std::uint32_t(c.Green) << 8 | c.Blue);
    }
    if (gif->SWidth != decoded.picture.width || gif->SHeight != decoded.picture.height)
        decoded.picture.width = -1;
    DGifCloseFile(gif, &error);
    return decoded;
}

} // namespace

class TestGraphExport : public QObject {
    Q_OBJECT

private slots:
    void init();
    void gifComesBackPixelForPixel_data();
    void gifComesBackPixelForPixel();
    void rowStrideAndAlphaIgnored();
    void moreThan256ColoursRefused();
    void failedWritesKeepTheOldFile();
    void numbering_data();
    void numbering();
    void saveFlow();
    void saveDialog();
    void nameTakenBeforePlacing_data();
    void nameTakenBeforePlacing();
    void simultaneousSaves();
    void killedSaveLeavesNothing_data();
    void killedSaveLeavesNothing();

private:
    std::string In(const std::string& name) const { return dir_->path().toStdString() + "/" + name; }
    Names Listing() const;
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestGraphExport::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
}

Names TestGraphExport::Listing() const
{
    Names names;
    for (const auto& entry : fs::directory_iterator(dir_->path().toStdString()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void TestGraphExport::gifComesBackPixelForPixel_data()
{
    QTest::addColumn<int>("colours");
    QTest::addColumn<int>("paletteSize");
    QTest::newRow("one colour") << 1 << 2;
    QTest::newRow("the graph's handful") << 5 << 8;
    QTest::newRow("a power of two") << 64 << 64;
    QTest::newRow("just over one") << 129 << 256;
    QTest::newRow("the most a GIF holds") << 256 << 256;
}

void TestGraphExport::gifComesBackPixelForPixel()
{
    QFETCH(int, colours);
    QFETCH(int, paletteSize);
    const Picture picture = Striped(colours);
    QCOMPARE(std::set<std::uint32_t>(picture.pixels.begin(), picture.pixels.end()).size(), std::size_t(colours));
    WriteGifFile(In("run100.gif"), picture.View());

    QVERIFY(ReadBytes(In("run100.gif")).rfind("GIF8", 0) == 0);
    const DecodedGif decoded = Decode(In("run100.gif"));
    QCOMPARE(decoded.images, 1);
    QCOMPARE(decoded.paletteSize, paletteSize);
    QCOMPARE(decoded.picture.width, Width);
    QCOMPARE(decoded.picture.height, Height);
    QVERIFY(decoded.picture.pixels == picture.pixels);
    QCOMPARE(Listing(), Names{"run100.gif"});  // no temporary file left
}

void TestGraphExport::rowStrideAndAlphaIgnored()
{
    // Two rows of three pixels, stored four to a row; the alpha byte carries no colour.
    const std::vector<std::uint32_t> stored = {0x00FF0000, 0xFF00FF00, 0x800000FF, 0xDEADBEEF,
                                               0xFF000000, 0x12FFFFFF, 0xFFFF0000, 0xDEADBEEF};
    WriteGifFile(In("small.gif"), PixelView{stored.data(), 3, 2, 4});
    const DecodedGif decoded = Decode(In("small.gif"));
    QCOMPARE(decoded.paletteSize, 8);  // five colours
    QVERIFY(decoded.picture.pixels == (std::vector<std::uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                                                  0xFF000000, 0xFFFFFFFF, 0xFFFF0000}));
}

void TestGraphExport::moreThan256ColoursRefused()
{
    std::ofstream(In("run100.gif"), std::ios::binary) << "old graph";
    try {
        WriteGifFile(In("run100.gif"), Striped(257).View());
        QFAIL("no error");
    } catch (const FileError&) {
        QFAIL("reported as a file error");
    } catch (const CommandError& error) {
        const std::string text = error.what();
        QVERIFY2(text.find("256") != std::string::npos && text.find(In("run100.gif")) != std::string::npos, error.what());
    }
    QCOMPARE(ReadBytes(In("run100.gif")), std::string("old graph"));
    QCOMPARE(Listing(), Names{"run100.gif"});
}

void TestGraphExport::failedWritesKeepTheOldFile()
{
    const Picture picture = Striped(5);
    std::ofstream(In("run100.gif"), std::ios::binary) << "old graph";
    {
        FileSizeLimit limit(1000);  // the new file does not fit
        try {
            WriteGifFile(In("run100.gif"), picture.View());
            QFAIL("no error");
        } catch (const FileError& error) {
            const std::string text = error.what();
            QVERIFY2(text.find(In("run100.gif")) != std::string::npos && text.find("File too large") != std::string::npos,
                     error.what());
        }
    }
    QCOMPARE(ReadBytes(In("run100.gif")), std::string("old graph"));

    fs::create_directory(In("folder.gif"));
    QVERIFY_THROWS_EXCEPTION(FileError, WriteGifFile(In("folder.gif"), picture.View()));
    QVERIFY(fs::is_directory(In("folder.gif")));
    QCOMPARE(Listing(), (Names{"folder.gif", "run100.gif"}));

    try {
        WriteGifFile(In("gone/run100.gif"), picture.View());
        QFAIL("no error");
    } catch (const FileError& error) {
        const std::string text = error.what();
        QVERIFY2(text.find(In("gone/run100.gif")) != std::string::npos
                     && text.find("No such file or directory") != std::string::npos,
                 error.what());
    }
}

void TestGraphExport::numbering_data()
{
    QTest::addColumn<std::string>("dataFile");
    QTest::addColumn<Names>("present");  // names ending in '/' are folders
    QTest::addColumn<std::string>("next");
    QTest::newRow("none yet") << std::string("run1.dat") << Names{} << std::string("run100.gif");
    QTest::newRow("after 00") << std::string("run1.dat") << Names{"run100.gif"} << std::string("run101.gif");
    QTest::newRow("07 to 08") << std::string("measurement.dat")
                              << Names{"measurement00.gif", "measurement01.gif", "measurement02.gif", "measurement03.gif",
                                       "measurement04.gif", "measurement05.gif", "measurement06.gif", "measurement07.gif"}
                              << std::string("measurement08.gif");
    QTest::newRow("after the highest, not the first free") << std::string("run1.dat")
                                                           << Names{"run100.gif", "run101.gif", "run105.gif"}
                                                           << std::string("run106.gif");
    QTest::newRow("run1_old sorting last") << std::string("run1.dat") << Names{"run100.gif", "run103.gif", "run1_old.gif"}
                                           << std::string("run100.gif");
    QTest::newRow("99 to 00") << std::string("run1.dat") << Names{"run198.gif", "run199.gif"} << std::string("run100.gif");
    QTest::newRow("no extension") << std::string("data") << Names{"data00.gif"} << std::string("data01.gif");
    QTest::newRow("two dots") << std::string("a.b.dat") << Names{"a.b03.gif", "a.b.dat"} << std::string("a.b04.gif");
    QTest::newRow("names differing in case") << std::string("Run1.DAT") << Names{"RUN107.GIF", "run103.gif", "Run1_Old.txt"}
                                             << std::string("Run108.gif");
    QTest::newRow("cyrillic name in another case") << std::string("Замер.dat") << Names{"ЗАМЕР03.GIF", "замер02.gif"}
                                                   << std::string("Замер04.gif");
    QTest::newRow("Latin Extended-A in another case") << std::string("Łódź.dat") << Names{"ŁÓDŹ03.GIF"}
                                                      << std::string("Łódź04.gif");
    // Dotted capital I has a one-byte small letter: the number is found all the same.
    QTest::newRow("small letter shorter than its capital") << std::string("İZMİR.dat") << Names{"izmir05.gif"}
                                                           << std::string("İZMİR06.gif");
    QTest::newRow("a folder counts too") << std::string("run1.dat") << Names{"run102.gif", "run104.gif/"}
                                         << std::string("run105.gif");
    QTest::newRow("other names pass by") << std::string("run1.dat")
                                         << Names{"run2_05.gif", "xrun110.gif", "run107.png", "run1.dat", "run1"}
                                         << std::string("run100.gif");
    QTest::newRow("no number text") << std::string("run1.dat") << Names{"run1.gif"} << std::string("run100.gif");
    QTest::newRow("whole-number syntax") << std::string("run1.dat") << Names{"run1$0A.gif"} << std::string("run111.gif");
    QTest::newRow("three digits") << std::string("run1.dat") << Names{"run1123.gif"} << std::string("run100.gif");
    QTest::newRow("negative number text") << std::string("run1.dat") << Names{"run1-5.gif"} << std::string("run1-4.gif");
    QTest::newRow("negative to zero") << std::string("run1.dat") << Names{"run1-1.gif"} << std::string("run100.gif");
}

void TestGraphExport::numbering()
{
    QFETCH(std::string, dataFile);
    QFETCH(Names, present);
    QFETCH(std::string, next);
    for (const std::string& name : present) {
        if (name.back() == '/')
            fs::create_directory(In(name));
        else
            std::ofstream(In(name)) << "x";
    }
    QCOMPARE(NextGraphFileName(In(dataFile)), In(next));
}

void TestGraphExport::saveFlow()
{
    ScriptedUi ui;
    DataFile = In("run1.dat");
    const Picture picture = Striped(5);
    QVERIFY(SaveGraphAsGif(picture.View(), DataFile, false));
    QVERIFY(SaveGraphAsGif(picture.View(), DataFile, false));
    QCOMPARE(Listing(), (Names{"run100.gif", "run101.gif"}));
    QVERIFY(Decode(In("run101.gif")).picture.pixels == picture.pixels);
    QCOMPARE(ui.messages.size(), std::size_t(2));
    QCOMPARE(ui.messages[0].text, std::string("Файл run100.gif сохранен"));
    QCOMPARE(ui.messages[0].caption, std::string("График"));
    QCOMPARE(ui.messages[1].text, std::string("Файл run101.gif сохранен"));
    QVERIFY(ui.saveDialogPresets.empty());

    // A save that fails leaves no file and no message.
    {
        FileSizeLimit limit(1000);
        QVERIFY_THROWS_EXCEPTION(FileError, SaveGraphAsGif(picture.View(), DataFile, false));
    }
    QCOMPARE(Listing(), (Names{"run100.gif", "run101.gif"}));
    QCOMPARE(ui.messages.size(), std::size_t(2));
}

void TestGraphExport::saveDialog()
{
    ScriptedUi ui;
    DataFile = In("run1.dat");
    const Picture picture = Striped(5);
    QVERIFY(!SaveGraphAsGif(picture.View(), DataFile, true));  // Cancel
    QCOMPARE(ui.saveDialogPresets, Names{In("run100.gif")});
    QVERIFY(Listing().empty());

    ui.saveAnswers.push_back(In("graph"));
    QVERIFY(SaveGraphAsGif(picture.View(), DataFile, true));
    QCOMPARE(Listing(), Names{"graph"});
    QCOMPARE(Decode(In("graph")).picture.width, Width);
    QVERIFY(ui.messages.empty());
}

void TestGraphExport::nameTakenBeforePlacing_data()
{
    QTest::addColumn<Names>("present");    // when the name is chosen
    QTest::addColumn<Names>("takenSince"); // by other saves before this one places its file
    QTest::addColumn<std::string>("placed");
    QTest::newRow("the next number") << Names{"run100.gif"} << Names{"run101.gif"} << std::string("run102.gif");
    QTest::newRow("several taken") << Names{} << Names{"run100.gif", "run101.gif", "run102.gif"} << std::string("run103.gif");
    QTest::newRow("by a folder") << Names{"run104.gif"} << Names{"run105.gif/"} << std::string("run106.gif");
    QTest::newRow("up to 99, then 00 as after 99") << Names{"run197.gif"} << Names{"run198.gif", "run199.gif"}
                                                   << std::string("run100.gif");
    QTest::newRow("a taken name is replaced") << Names{"run199.gif", "run100.gif"} << Names{"run101.gif"}
                                              << std::string("run100.gif");
    QTest::newRow("after a negative number, that name replaced") << Names{"run1-5.gif", "run1-4.gif"} << Names{}
                                                                  << std::string("run1-4.gif");
    QTest::newRow("after a negative number, taken since") << Names{"run1-5.gif"} << Names{"run1-4.gif"}
                                                           << std::string("run1-3.gif");
}

void TestGraphExport::nameTakenBeforePlacing()
{
    QFETCH(Names, present);
    QFETCH(Names, takenSince);
    QFETCH(std::string, placed);
    const auto make = [this](const std::string& name) {
        if (name.back() == '/')
            fs::create_directory(In(name));
        else
            std::ofstream(In(name)) << "other save";
    };
    for (const std::string& name : present)
        make(name);
    const GraphFileChoice choice = ChooseGraphFile(In("run1.dat"));
    FileReplacement file(choice.Path());
    QVERIFY(file.Write("this save"));
    for (const std::string& name : takenSince)
        make(name);

    QCOMPARE(PlaceGraphFile(file, choice), In(placed));
    QVERIFY(!file.Failed());
    QCOMPARE(ReadBytes(In(placed)), std::string("this save"));
    Names expected = present;
    for (const std::string& name : takenSince) {
        expected.push_back(name.back() == '/' ? name.substr(0, name.size() - 1) : name);
        if (name.back() != '/')
            QCOMPARE(ReadBytes(In(name)), std::string("other save"));
    }
    expected.push_back(placed);
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    QCOMPARE(Listing(), expected);   // nothing else: no temporary file left
}

void TestGraphExport::simultaneousSaves()
{
    // Twenty approxia-fit saving the graph of one data file at once: twenty files, and
    // each message names a file of its own.
    std::ofstream(In("decay.dat")) << "0 9.66\n1 6.80\n2 4.91\n3 3.44\n4 2.43\n5 1.71\n6 1.22\n";
    constexpr int Saves = 20;
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < Saves; ++i) {
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->setWorkingDirectory(dir_->path());
        runs.back()->start(QStringLiteral(APPROXIA_BINARY_DIR "/approxia-fit"), {"--exp", "--gif", "decay.dat"});
    }
    std::set<std::string> reported;
    for (const auto& run : runs) {
        QVERIFY(run->waitForFinished(120000));
        QCOMPARE(run->exitCode(), 0);
        const QString message = QString::fromUtf8(run->readAllStandardError());
        static const QRegularExpression saved("^approxia-fit: Файл (decay\\d\\d\\.gif) сохранен\n$");
        const QRegularExpressionMatch match = saved.match(message);
        QVERIFY2(match.hasMatch(), qPrintable(message));
        reported.insert(match.captured(1).toStdString());
    }
    QCOMPARE(reported.size(), std::size_t(Saves));
    Names expected(reported.begin(), reported.end());
    expected.push_back("decay.dat");
    std::sort(expected.begin(), expected.end());
    QCOMPARE(Listing(), expected);
    for (const std::string& name : reported)
        QCOMPARE(Decode(In(name)).picture.width, Width);
}

// A save killed while it writes the GIF file leaves the files as they were: no half-written
// graph, under its own name or a hidden one.
void TestGraphExport::killedSaveLeavesNothing_data()
{
    QTest::addColumn<bool>("useSaveDialog");
    QTest::newRow("the next number") << false;
    QTest::newRow("over the file chosen in the dialog") << true;
}

void TestGraphExport::killedSaveLeavesNothing()
{
    QFETCH(bool, useSaveDialog);
    std::ofstream(In("run100.gif"), std::ios::binary) << "old graph";
    const Names before = Listing();
    const int signal = SignalThatEndedChild(
        [&] {
            ScriptedUi ui;
            ui.saveAnswers.push_back(In("run100.gif"));
            DataFile = In("run1.dat");
            SaveGraphAsGif(Striped(5).View(), DataFile, useSaveDialog);
        },
        1000);  // the GIF file takes some thousand bytes
    QCOMPARE(signal, SIGKILL);
    QCOMPARE(Listing(), before);
    QCOMPARE(ReadBytes(In("run100.gif")), std::string("old graph"));
}

QTEST_APPLESS_MAIN(TestGraphExport)
#include "tst_graphexport.moc"
