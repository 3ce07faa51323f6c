// approxia-fit: the Approxia engine without a window, for batch work. It loads a data
// file as the open command does, optionally fits, tabulates, evaluates and saves, and
// prints what the memo would show at the end.

#include "base/CommandErrors.h"
#include "base/ProgramState.h"
#include "base/SafeFile.h"
#include "base/UserInterface.h"
#include "graph/AutoScale.h"
#include "graph/DrawGraph.h"
#include "graph/GraphFileName.h"
#include "input/Ariphm.h"
#include "input/DataFileReader.h"
#include "outputs/ResultsFile.h"
#include "outputs/SingleValue.h"
#include "outputs/ValueTable.h"
#include "regression/FitCommand.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const Usage =
    "Usage: approxia-fit [--degree N | --exp] [--table FROM TO COUNT] [--value X]...\n"
    "                    [--save] [--gif] FILE\n"
    "\n"
    "Reads the two-column data FILE (X and Y, at most 1001 points) and prints its\n"
    "listing, or with a model the fit report, exactly as the Approxia window shows it.\n"
    "\n"
    "  --degree N   fit a polynomial of degree N\n"
    "  --exp        fit the exponential Y = A*exp(B*x)\n"
    "  --table FROM TO COUNT\n"
    "               after the fit, tabulate the fitted function at COUNT points\n"
    "  --value X    after the fit, add the line \"X = ...   Y = ...\" (repeatable)\n"
    "  --save       append the final text to the results file FILE.res\n"
    "  --gif        write the graph to the next numbered GIF file beside FILE\n"
    "  --help       show this text\n"
    "\n"
    "Messages go to stderr. Exit status: 0 done, 1 the file or the computation failed,\n"
    "2 wrong arguments.\n";

struct Options {
    std::optional<std::string> degree;
    bool exponential = false;
    std::optional<std::vector<std::string>> table;  // FROM TO COUNT
    std::vector<std::string> values;
    bool save = false;
    bool gif = false;
    std::string file;
};

int UsageError(const std::string& problem)
{
    std::fprintf(stderr, "approxia-fit: %s\n\n%s", problem.c_str(), Usage);
    return 2;
}

// Returns 0 and fills `options`, or the exit status of a usage error or of --help.
int Parse(int argc, char** argv, Options& options, bool& help)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto needs = [&](std::size_t count) { return i + count < args.size(); };
        if (a == "--help" || a == "-h") {
            help = true;
            return 0;
        } else if (a == "--degree") {
            if (!needs(1))
                return UsageError("--degree needs a number");
            options.degree = args[++i];
        } else if (a == "--exp") {
            options.exponential = true;
        } else if (a == "--table") {
            if (!needs(3))
                return UsageError("--table needs FROM, TO and COUNT");
            options.table = std::vector<std::string>(args.begin() + i + 1, args.begin() + i + 4);
            i += 3;
        } else if (a == "--value") {
            if (!needs(1))
                return UsageError("--value needs a number");
            options.values.push_back(args[++i]);
        } else if (a == "--save") {
            options.save = true;
        } else if (a == "--gif") {
            options.gif = true;
        } else if (a == "--") {
            if (i + 2 != args.size() || !options.file.empty())
                return UsageError("exactly one FILE is needed");
            options.file = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            return UsageError("unknown option " + a);
        } else {
            if (!options.file.empty())
                return UsageError("exactly one FILE is needed");
            options.file = a;
        }
    }
    if (options.file.empty())
        return UsageError("no FILE given");
    if (options.degree && options.exponential)
        return UsageError("--degree and --exp exclude each other");
    const bool fitted = options.degree || options.exponential;
    if (!fitted && (options.table || !options.values.empty() || options.save || options.gif))
        return UsageError("--table, --value, --save and --gif need --degree or --exp");
    return 0;
}

void Print(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

// The exponential model needs every Y above 0, as in the window.
bool CheckPositiveY()
{
    const int i = FirstPointWithoutPositiveY();
    if (i < 0)
        return true;
    std::fprintf(stderr, "approxia-fit: --exp needs every Y above 0, point %d has Y = %s\n", i + 1,
                 RealToText(6, 1, Program.DataY[i]).c_str());
    return false;
}

// Qt's own remarks about the session (no runtime folder, no display) are not the tool's
// messages: stderr carries only those, and Qt's real errors.
void QtErrorsOnly(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        const QByteArray line = text.toLocal8Bit();
        std::fprintf(stderr, "approxia-fit: %s\n", line.constData());
    }
}

// The graph as the window shows it after the fit: the default appearance, the automatic
// ranges, the whole 622 x 476 picture, written to the next numbered GIF file.
void SaveGraph(bool exponential)
{
    QImage image(GraphWidth, GraphHeight, QImage::Format_RGB32);
    DrawGraph(image, GraphAppearance{}, exponential);
    SaveGraphAsGif(PixelView{reinterpret_cast<const std::uint32_t*>(image.constBits()), image.width(),
                             image.height(), image.bytesPerLine() / 4},
                   false);
}

int Run(const Options& options)
{
    SetStartupValues();
    Program.DataFileName = options.file;
    ClearFloatingPointFlags();
    if (LoadDataFile() != LoadOutcome::Loaded)
        return 1;
    if (!options.degree && !options.exponential) {
        Print(DataListing());
        return 0;
    }
    if (options.exponential && !CheckPositiveY())
        return 1;
    std::vector<std::string> memo =
        options.exponential ? FitExponential() : FitPolynomial(DegreeFromText(*options.degree, MaxDegree()));
    AutoScale();
    CheckFloatingPoint();

    // What the window would do next, in the same order: the value table, the single
    // values, the results file, the graph file.
    if (options.table) {
        const std::vector<std::string>& t = *options.table;
        if (!LeaveTableXFrom(t[0]) || !LeaveTableXTo(t[1]) || !LeaveTableCount(t[2])
            || !BuildValueTable(options.exponential, memo))
            return 1;
    }
    for (const std::string& text : options.values) {
        long double x = 0;
        if (!ReadNumberEntry(text, x))
            return 1;
        memo.push_back(SingleValueLine(x, options.exponential));
    }
    if (options.save)
        SaveResults(memo, false);
    if (options.gif)
        SaveGraph(options.exponential);
    Print(memo);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    IgnoreFileSizeSignal();
    Options options;
    bool help = false;
    if (const int status = Parse(argc, argv, options, help))
        return status;
    if (help) {
        std::fputs(Usage, stdout);
        return 0;
    }
    // Drawing the graph needs a Qt application; without a display it draws off screen.
    std::optional<QGuiApplication> graphics;
    if (options.gif) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler(QtErrorsOnly);
        graphics.emplace(argc, argv);
    }
    try {
        return Run(options);
    } catch (const CommandError& error) {
        Dialogs().ShowMessage(error.what(), "Error");
        return 1;
    } catch (const std::bad_alloc&) {
        Dialogs().ShowMessage(OutOfMemoryText, "Error");
        return 1;
    }
}
