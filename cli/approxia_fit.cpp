// approxia-fit: the Approxia engine without a window, for batch work. For each data file
// it loads the file as the open command does, optionally fits, tabulates, evaluates and
// saves, and prints what the memo would show at the end, or the fit as one JSON line.

#include "base/CommandErrors.h"
#include "base/ProgramState.h"
#include "base/SafeFile.h"
#include "base/UserInterface.h"
#include "cli/GraphOnDemand.h"
#include "graph/AutoScale.h"
#include "input/Ariphm.h"
#include "input/DataFileReader.h"
#include "outputs/ResultsFile.h"
#include "outputs/SingleValue.h"
#include "outputs/ValueTable.h"
#include "regression/FitCommand.h"

#include "JsonReport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const Usage =
    "Usage: approxia-fit [--degree N | --exp] [--table FROM TO COUNT] [--value X]...\n"
    "                    [--json] [--save] [--gif] FILE...\n"
    "\n"
    "Reads each two-column data FILE (X and Y, at most 1001 points; - is standard input)\n"
    "and prints its listing, or with a model the fit report, exactly as the Approxia\n"
    "window shows it; the outputs of several files are separated by an empty line.\n"
    "\n"
    "  --degree N   fit a polynomial of degree N (a whole number from 1; above the\n"
    "               largest possible degree, that one is fitted)\n"
    "  --exp        fit the exponential Y = A*exp(B*x)\n"
    "  --table FROM TO COUNT\n"
    "               after the fit, tabulate the fitted function at COUNT points\n"
    "  --value X    after the fit, add the line \"X = ...   Y = ...\" (repeatable)\n"
    "  --json       instead of the report, one line of JSON per file\n"
    "  --save       append the final text to the results file FILE.res\n"
    "  --gif        write the graph to the next numbered GIF file beside FILE\n"
    "  --version    show the version\n"
    "  --help       show this text\n"
    "\n"
    "Messages go to stderr. Exit status: 0 every file done, 1 a file could not be\n"
    "loaded, or its fit ended with a floating-point error or a singular system,\n"
    "2 wrong arguments.\n";

// The FILE argument that names standard input, and the name its report gives it.
const char* const StandardInput = "-";
const char* const StandardInputPath = "/dev/stdin";

struct Options {
    std::optional<int> degree;
    bool exponential = false;
    std::optional<std::vector<std::string>> table;  // FROM TO COUNT
    std::vector<std::string> values;
    bool json = false;
    bool save = false;
    bool gif = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> files;
};

int UsageError(const std::string& problem)
{
    std::fprintf(stderr, "approxia-fit: %s\nTry 'approxia-fit --help' for more information.\n", problem.c_str());
    return 2;
}

// A degree is a whole number of at least 1 (digits only). Degrees beyond any maximum
// are kept as the largest int, so that the degree rule names the maximum.
std::optional<int> ReadDegree(const std::string& text)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    long long value = 0;
    for (char c : text)
        value = std::min<long long>(value * 10 + (c - '0'), std::numeric_limits<int>::max());
    if (value < 1)
        return std::nullopt;
    return int(value);
}

// Returns 0 and fills `options`, or the exit status of a usage error.
int Parse(int argc, char** argv, Options& options)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    bool onlyFiles = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto needs = [&](std::size_t count) { return i + count < args.size(); };
        if (onlyFiles || a == StandardInput || a.empty() || a[0] != '-') {
            options.files.push_back(a);
        } else if (a == "--") {
            onlyFiles = true;
        } else if (a == "--help" || a == "-h") {
            options.help = true;
            return 0;
        } else if (a == "--version") {
            options.version = true;
            return 0;
        } else if (a == "--degree" || a.rfind("--degree=", 0) == 0) {
            std::string text;
            if (a == "--degree") {
                if (!needs(1))
                    return UsageError("--degree needs a number");
                text = args[++i];
            } else {
                text = a.substr(std::strlen("--degree="));
            }
            options.degree = ReadDegree(text);
            if (!options.degree)
                return UsageError("the degree must be a whole number of at least 1, not '" + text + "'");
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
        } else if (a == "--json") {
            options.json = true;
        } else if (a == "--save") {
            options.save = true;
        } else if (a == "--gif") {
            options.gif = true;
        } else {
            return UsageError("unknown option " + a);
        }
    }
    if (options.files.empty())
        return UsageError("no FILE given");
    if (options.degree && options.exponential)
        return UsageError("--degree and --exp exclude each other");
    const bool fitted = options.degree || options.exponential;
    if (!fitted && (options.table || !options.values.empty() || options.save || options.gif || options.json))
        return UsageError("--table, --value, --json, --save and --gif need --degree or --exp");
    if (options.json && (options.table || !options.values.empty()))
        return UsageError("--json cannot be combined with --table or --value");
    const auto inputs = std::count(options.files.begin(), options.files.end(), StandardInput);
    if (inputs > 1)
        return UsageError("standard input (-) can be read only once");
    if (inputs > 0 && (options.save || options.gif))
        return UsageError("--save and --gif write beside FILE: they need a named FILE, not -");
    return 0;
}

void Print(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
}

// Messages of one file: on stderr (after "approxia-fit: FILE: " when several files are
// done), and those of the fit (caption "Error") kept for the JSON report.
class FileMessages : public StderrUserInterface {
public:
    FileMessages(std::string prefix) : prefix_(std::move(prefix)), previous_(SetDialogs(this)) {}
    ~FileMessages() override { SetDialogs(previous_); }
    FileMessages(const FileMessages&) = delete;
    FileMessages& operator=(const FileMessages&) = delete;

    void ShowMessage(const std::string& text, const std::string& caption) override
    {
        if (keep && caption == "Error")
            kept.push_back(text);
        std::fprintf(stderr, "%s%s\n", prefix_.c_str(), text.c_str());
        std::fflush(stderr);
    }
    // The tool's own remarks, which name it even for a single file.
    void Remark(const std::string& text)
    {
        std::fprintf(stderr, "%s%s\n", prefix_.empty() ? "approxia-fit: " : prefix_.c_str(), text.c_str());
    }

    bool keep = false;
    std::vector<std::string> kept;

private:
    std::string prefix_;
    UserInterface* previous_;
};

// One file, as the window would do it: load, fit, then the value table, the single
// values, the results file and the graph file, in that order; the output goes to stdout
// at the end. Returns the file's exit status.
int RunFile(const Options& options, const std::string& file, FileMessages& messages, bool& printed)
{
    SetStartupValues();
    Program.DataFileName = file == StandardInput ? StandardInputPath : file;
    ClearFloatingPointFlags();
    if (LoadDataFile() != LoadOutcome::Loaded)
        return 1;
    const bool exponential = options.exponential;
    std::vector<std::string> memo;
    AccuracyVerdict verdict;
    if (!options.degree && !exponential) {
        memo = DataListing();
    } else {
        if (exponential) {
            const int i = FirstPointWithoutPositiveY();
            if (i >= 0) {
                messages.Remark("--exp needs every Y above 0, point " + std::to_string(i + 1) + " has Y = "
                                + RealToText(6, 1, Program.DataY[i]));
                return 1;
            }
        }
        messages.keep = true;
        memo = exponential ? FitExponential() : FitPolynomial(DegreeFromText(std::to_string(*options.degree), MaxDegree()));
        AutoScale();
        CheckFloatingPoint();
        verdict = WarnIfUnreliable();
        messages.keep = false;

        if (options.table) {
            const std::vector<std::string>& t = *options.table;
            if (!LeaveTableXFrom(t[0]) || !LeaveTableXTo(t[1]) || !LeaveTableCount(t[2])
                || !BuildValueTable(exponential, memo))
                return 1;
        }
        for (const std::string& text : options.values) {
            long double x = 0;
            if (!ReadNumberEntry(text, x))
                return 1;
            memo.push_back(SingleValueLine(x, exponential));
        }
        if (options.save)
            SaveResults(memo, false);
        if (options.gif)
            SaveGraphOnDemand(exponential);
    }
    if (options.json) {
        const std::optional<double> digits = verdict.estimated ? std::optional<double>(verdict.digits) : std::nullopt;
        const std::string line = JsonReport({file, exponential, digits, messages.kept});
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    } else {
        if (printed)
            std::fputc('\n', stdout);
        Print(memo);
    }
    std::fflush(stdout);
    printed = true;
    // A singular system leaves no verdict: its report is printed, the file counts as failed.
    return (options.degree || exponential) && !verdict.estimated ? 1 : 0;
}

int Run(const Options& options)
{
    int status = 0;
    bool printed = false;
    for (const std::string& file : options.files) {
        FileMessages messages(options.files.size() > 1 ? "approxia-fit: " + file + ": " : std::string());
        try {
            status = std::max(status, RunFile(options, file, messages, printed));
        } catch (const CommandError& error) {
            Dialogs().ShowMessage(error.what(), "Error");
            status = 1;
        } catch (const std::bad_alloc&) {
            Dialogs().ShowMessage(OutOfMemoryText, "Error");
            status = 1;
        }
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    IgnoreFileSizeSignal();
    Options options;
    if (const int status = Parse(argc, argv, options))
        return status;
    if (options.help) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (options.version) {
        std::fputs("approxia-fit " APPROXIA_VERSION "\n", stdout);
        return 0;
    }
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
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
