// approxia-fit: the Approxia engine without a window, for batch work. For each data file
// it loads the file as the open command does, optionally fits, tabulates, evaluates and
// saves, and prints what the window's text area would show at the end, or the fit as one JSON line.

#include "base/CommandErrors.h"
#include "base/LongOptions.h"
#include "base/PathText.h"
#include "base/SafeFile.h"
#include "base/Processors.h"
#include "base/UserInterface.h"
#include "base/Utf8Text.h"
#include "cli/FileJobs.h"
#include "cli/GraphOnDemand.h"
#include "graph/AutoScale.h"
#include "input/NumberText.h"
#include "input/DataFileReader.h"
#include "input/WholeNumber.h"
#include "outputs/ResultsFile.h"
#include "outputs/CalibrationText.h"
#include "outputs/SingleValue.h"
#include "outputs/ValueTable.h"
#include "outputs/ModelChoiceText.h"
#include "outputs/StatisticsText.h"
#include "regression/DegreeTable.h"
#include "regression/ExponentialOnY.h"
#include "regression/FitCommand.h"
#include "regression/FitStatistics.h"
#include "regression/WorkerPool.h"

#include "JsonReport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <string>
#include <tuple>
#include <vector>

namespace {

const char* const Usage =
    "Usage: approxia-fit [--degree N [--degrees K] | [--exp] [--exp-y] [--exp-offset]]\n"
    "                    [--table FROM TO COUNT] [--value X]... [--inverse Y]...\n"
    "                    [--replicates K] [--stats] [--level P]\n"
    "                    [--json] [--save] [--gif] [--strict] [-j N] FILE...\n"
    "\n"
    "Reads each two-column data FILE (X and Y, at most 1001 points; - is standard input)\n"
    "and prints its listing, or with a model the fit report, exactly as the Approxia\n"
    "window shows it; the outputs of several files are separated by an empty line.\n"
    "\n"
    "  --degree N   fit a polynomial of degree N (a whole number from 1; above the\n"
    "               largest possible degree, that one is fitted)\n"
    "  --exp        fit the exponential Y = A*exp(B*x)\n"
    "  --degrees K  after the output, the table of degrees 1 .. K (K from 1 to 30, at\n"
    "               most N - 2): s, R², AICc, BIC, PRESS, F test, verdict's digits,\n"
    "               and the degree the data support (with --degree)\n"
    "  --exp-y, --exp-offset\n"
    "               fit Y = A*exp(B*x), or Y = A*exp(B*x) + C, by least squares on Y\n"
    "               itself, each in a block of its own after the output, and say which\n"
    "               model the data support (alone, or after --exp's report)\n"
    "  --table FROM TO COUNT\n"
    "               after the fit, tabulate the fitted function at COUNT points\n"
    "  --value X    after the fit, add the line \"X = ...   Y = ...\" (repeatable)\n"
    "  --inverse Y  after the fit, add the line \"Y = ...   X = ...   (95 %: ...)\": every\n"
    "               X in the data's range where the fitted function is Y, with its\n"
    "               inversion and Wald intervals (repeatable)\n"
    "  --replicates K\n"
    "               each --inverse Y is the mean of K readings (a whole number from 1;\n"
    "               default 1)\n"
    "  --stats      after the output, the statistics of the fit (standard errors and\n"
    "               intervals of the coefficients, s, R², F); each --value line is\n"
    "               followed by the intervals of Y there, the --inverse lines by the\n"
    "               detection and quantification limits\n"
    "  --level P    the confidence level of the intervals, 0 < P < 1 (default 0.95),\n"
    "               those of --exp-y and --exp-offset too\n"
    "  --json       instead of the report, one line of JSON per file (with --value\n"
    "               the fitted values and their intervals as well, with --inverse the\n"
    "               X of each Y)\n"
    "  --save       append the final text to the results file FILE.res\n"
    "  --gif        write the graph to the next numbered GIF file beside FILE\n"
    "  --strict     exit with 3 when the accuracy verdict warns about a fit\n"
    "  -j N, --jobs=N\n"
    "               fit N files at a time, at most twice the processors this process\n"
    "               may use (default: their number); the output is as with -j 1\n"
    "  --version    show the version\n"
    "  --help       show this text\n"
    "\n"
    "Long options may be shortened while they stay unambiguous. Messages go to stderr.\n"
    "Exit status: 0 every file done, 1 a file could not be loaded, or its fit ended\n"
    "with a floating-point error or a singular system, or a fit on Y was refused, or a\n"
    "write failed, 2 wrong arguments, 3 (with --strict, when no file failed) the\n"
    "verdict warned.\n";

// The FILE argument that names standard input, and the name its report gives it.
const char* const StandardInput = "-";
const char* const StandardInputPath = "/dev/stdin";

// --table FROM TO COUNT, as read.
struct TableOption {
    long double from = 0;
    long double to = 0;
    int count = 1;
};

struct Options {
    std::optional<int> degree;
    bool exponential = false;
    std::optional<int> degrees;  // --degrees K: the table of degrees up to K
    bool onY = false;            // --exp-y: Y = A*exp(B*x) on Y
    bool offsetOnY = false;      // --exp-offset: Y = A*exp(B*x) + C on Y
    std::optional<TableOption> table;
    std::vector<long double> values;
    std::vector<long double> inverses;  // --inverse Y
    std::optional<int> replicates;       // --replicates K
    bool stats = false;
    std::optional<double> level;  // --level; the default where it is not given
    bool json = false;
    bool save = false;
    bool gif = false;
    bool strict = false;
    std::optional<int> jobs;
    bool help = false;
    bool version = false;
    std::vector<std::string> files;
};

int UsageError(const std::string& problem)
{
    std::fprintf(stderr, "approxia-fit: %s\nTry 'approxia-fit --help' for more information.\n", problem.c_str());
    return 2;
}

// A degree, a number of jobs or of readings is a whole number of at least 1 (digits only). Numbers
// beyond any maximum are kept as the largest int, so that the degree rule names the
// maximum.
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

// The number `text` holds, read as the value-table and single-value boxes read it.
std::optional<long double> ReadNumber(const std::string& text)
{
    long double value;
    bool number;
    try {
        number = TextToReal(text, value);
    } catch (const FloatingPointError&) {
        number = false;  // beyond the extended range
    }
    ClearFloatingPointFlags();
    return number ? std::optional<long double>(value) : std::nullopt;
}

enum class Takes { Nothing, One, Three };

struct LongOption {
    const char* name;
    Takes takes;
};

const LongOption LongOptions[] = {
    {"degree", Takes::One}, {"degrees", Takes::One}, {"exp", Takes::Nothing}, {"exp-y", Takes::Nothing},
    {"exp-offset", Takes::Nothing}, {"table", Takes::Three}, {"value", Takes::One},
    {"inverse", Takes::One}, {"replicates", Takes::One},
    {"stats", Takes::Nothing}, {"level", Takes::One}, {"json", Takes::Nothing}, {"save", Takes::Nothing},
    {"gif", Takes::Nothing}, {"strict", Takes::Nothing}, {"jobs", Takes::One},   {"version", Takes::Nothing},
    {"help", Takes::Nothing},
};

// The long option that `name` names in full or by an unambiguous beginning, or the
// usage error's text in `problem`.
const LongOption* FindLongOption(const std::string& name, std::string& problem)
{
    std::vector<std::string_view> names;
    for (const LongOption& option : LongOptions)
        names.emplace_back(option.name);
    const std::optional<std::size_t> found = MatchLongOption(name, names, problem);
    return found ? &LongOptions[*found] : nullptr;
}

// Returns 0 and fills `options`, or the exit status of a usage error.
int Parse(int argc, char** argv, Options& options)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    bool onlyFiles = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (onlyFiles || a == StandardInput || a.empty() || a[0] != '-') {
            options.files.push_back(a);
            continue;
        }
        if (a == "--") {
            onlyFiles = true;
            continue;
        }
        std::string name;
        std::optional<std::string> attached;  // the value after '=' or after -j
        if (a == "-h") {
            name = "help";
        } else if (a.rfind("-j", 0) == 0) {
            name = "jobs";
            if (a.size() > 2)
                attached = a.substr(2);
        } else if (a.rfind("--", 0) == 0) {
            const std::size_t equals = a.find('=');
            std::string problem;
            const LongOption* option = FindLongOption(a.substr(2, equals == std::string::npos ? std::string::npos : equals - 2), problem);
            if (!option)
                return UsageError(problem);
            name = option->name;
            if (equals != std::string::npos) {
                if (option->takes != Takes::One)
                    return UsageError("option --" + name + (option->takes == Takes::Nothing ? " takes no value" : " takes FROM, TO and COUNT as three arguments"));
                attached = a.substr(equals + 1);
            }
        } else {
            return UsageError("unknown option " + a);
        }
        auto value = [&](const char* missing) -> std::optional<std::string> {
            if (attached)
                return attached;
            if (i + 1 < args.size())
                return args[++i];
            UsageError(missing);
            return std::nullopt;
        };

        if (name == "help") {
            options.help = true;
            return 0;
        } else if (name == "version") {
            options.version = true;
            return 0;
        } else if (name == "degree" || name == "jobs") {
            const auto text = value(name == "degree" ? "--degree needs a number" : "--jobs needs a number");
            if (!text)
                return 2;
            const std::optional<int> number = ReadDegree(*text);
            if (!number)
                return UsageError((name == "degree" ? "the degree" : "--jobs") + std::string(" must be a whole number of at least 1, not '")
                                  + *text + "'");
            (name == "degree" ? options.degree : options.jobs) = number;
        } else if (name == "degrees") {
            const auto text = value("--degrees needs a number");
            if (!text)
                return 2;
            const std::optional<int> number = ReadDegree(*text);
            if (!number || *number > MostTableDegree)
                return UsageError("--degrees must be a whole number from 1 to " + std::to_string(MostTableDegree) + ", not '"
                                  + *text + "'");
            options.degrees = number;
        } else if (name == "exp") {
            options.exponential = true;
        } else if (name == "exp-y") {
            options.onY = true;
        } else if (name == "exp-offset") {
            options.offsetOnY = true;
        } else if (name == "table") {
            if (i + 3 >= args.size())
                return UsageError("--table needs FROM, TO and COUNT");
            std::vector<std::string> t(args.begin() + i + 1, args.begin() + i + 4);
            i += 3;
            const std::optional<long double> from = ReadNumber(t[0]);
            if (!from)
                return UsageError("--table FROM must be a number, not '" + t[0] + "'");
            const std::optional<long double> to = ReadNumber(t[1]);
            if (!to)
                return UsageError("--table TO must be a number, not '" + t[1] + "'");
            const std::optional<int> count = WholeNumberFromText(t[2], BoxNumberSyntax);
            if (!count || *count < 1)
                return UsageError("--table COUNT must be a whole number of at least 1, not '" + t[2] + "'");
            options.table = TableOption{*from, *to, *count};
        } else if (name == "value") {
            const auto text = value("--value needs a number");
            if (!text)
                return 2;
            const std::optional<long double> x = ReadNumber(*text);
            if (!x)
                return UsageError("--value must be a number, not '" + *text + "'");
            options.values.push_back(*x);
        } else if (name == "inverse") {
            const auto text = value("--inverse needs a number");
            if (!text)
                return 2;
            const std::optional<long double> y = ReadNumber(*text);
            if (!y)
                return UsageError("--inverse must be a number, not '" + *text + "'");
            options.inverses.push_back(*y);
        } else if (name == "replicates") {
            const auto text = value("--replicates needs a number");
            if (!text)
                return 2;
            const std::optional<int> count = ReadDegree(*text);
            if (!count)
                return UsageError("--replicates must be a whole number of at least 1, not '" + *text + "'");
            options.replicates = count;
        } else if (name == "stats") {
            options.stats = true;
        } else if (name == "level") {
            const auto text = value("--level needs a number");
            if (!text)
                return 2;
            const std::optional<long double> level = ReadNumber(*text);
            if (!level || !IsConfidenceLevel(static_cast<double>(*level)))
                return UsageError("--level must be a number between 0 and 1, not '" + *text + "'");
            options.level = static_cast<double>(*level);
        } else if (name == "json") {
            options.json = true;
        } else if (name == "save") {
            options.save = true;
        } else if (name == "gif") {
            options.gif = true;
        } else if (name == "strict") {
            options.strict = true;
        }
    }
    if (options.files.empty())
        return UsageError("no FILE given");
    if (options.degree && options.exponential)
        return UsageError("--degree and --exp exclude each other");
    const bool onY = options.onY || options.offsetOnY;
    if (options.degree && onY)
        return UsageError(std::string(options.onY ? "--exp-y" : "--exp-offset") + " fits the exponential: not with --degree");
    if (options.degrees && !options.degree)
        return UsageError("--degrees needs --degree");
    const bool fitted = options.degree || options.exponential;
    if (!fitted && (options.table || !options.values.empty() || options.stats || options.save || options.gif || options.strict))
        return UsageError("--table, --value, --stats, --save, --gif and --strict need --degree or --exp");
    if (!fitted && !onY && (options.level || options.json))
        return UsageError("--level and --json need --degree, --exp, --exp-y or --exp-offset");
    if (!fitted && (!options.inverses.empty() || options.replicates))
        return UsageError("--inverse and --replicates need --degree or --exp");
    if (options.replicates && options.inverses.empty())
        return UsageError("--replicates needs --inverse");
    if (options.json && options.table)
        return UsageError("--json cannot be combined with --table");
    const auto inputs = std::count(options.files.begin(), options.files.end(), StandardInput);
    if (inputs > 1)
        return UsageError("standard input (-) can be read only once");
    if (inputs > 0 && (options.save || options.gif))
        return UsageError("--save and --gif write beside FILE: they need a named FILE, not -");
    return 0;
}

// Messages of one file, after "approxia-fit: " or, when several files are done,
// "approxia-fit: FILE: ": on stderr at once, or kept in `into`; those of the fit
// (caption "Error") also kept for the JSON report, and the last error for its line.
class FileMessages : public StderrUserInterface {
public:
    FileMessages(std::string prefix, std::string* into)
        : prefix_(std::move(prefix)), into_(into), previous_(SetDialogs(this))
    {
    }
    ~FileMessages() override { SetDialogs(previous_); }
    FileMessages(const FileMessages&) = delete;
    FileMessages& operator=(const FileMessages&) = delete;

    void ShowMessage(const std::string& text, const std::string& caption) override
    {
        if (keep && caption == "Error")
            kept.push_back(text);
        if (caption == "Error")
            lastError = text;
        Write(text);
    }
    // The tool's own remarks, which end the file.
    void Remark(const std::string& text)
    {
        lastError = text;
        Write(text);
    }
    // A remark that the fit goes on after, and that the JSON report counts among its warnings.
    void Warn(const std::string& text)
    {
        kept.push_back(text);
        Write(text);
    }

    bool keep = false;
    std::vector<std::string> kept;
    std::string lastError;

private:
    void Write(const std::string& text)
    {
        if (into_) {
            into_->append(prefix_).append(text).push_back('\n');
        } else {
            std::fprintf(stderr, "%s%s\n", prefix_.c_str(), text.c_str());
            std::fflush(stderr);
        }
    }

    std::string prefix_;
    std::string* into_;
    UserInterface* previous_;
};

void Append(std::string& out, const std::vector<std::string>& lines)
{
    std::size_t size = out.size();
    for (const std::string& line : lines)
        size += line.size() + 1;
    out.reserve(size);
    for (const std::string& line : lines)
        out.append(line).push_back('\n');
}

// One file, as the window would do it: load, fit, then the value table, the single
// values, the results file and the graph file, in that order; its output in `outcome`.
void DoFile(const Options& options, const std::string& file, FileMessages& messages, FileOutcome& outcome)
{
    const std::string dataFileName = file == StandardInput ? StandardInputPath : file;
    ClearFloatingPointFlags();
    // Standard input is the caller's to choose; a named device is no data file.
    const DataFileKinds kinds = file == StandardInput ? DataFileKinds::Any : DataFileKinds::RegularOrPipe;
    const LoadedData loaded = LoadDataFile(dataFileName, kinds, true);
    if (loaded.outcome != LoadOutcome::Loaded) {
        outcome.failed = true;
        return;
    }
    const DataPoints& points = loaded.points;
    if (loaded.pointsBeyondLimit)
        messages.Warn("only the first " + std::to_string(MaxPoints) + " points were read, the file holds more");
    const bool exponential = options.exponential;
    std::vector<std::string> shown;
    AccuracyVerdict verdict;
    std::vector<double> coefficientDigits;
    Fit fit;
    std::optional<StableOnDemand> stable;  // of the fit, shared by the verdict and the JSON
    std::optional<FitStatistics> statistics;
    std::vector<Prediction> values;  // at the --value X, with the statistics
    std::vector<InversePrediction> inverses;  // at the --inverse Y
    std::vector<std::string> printed;  // the text area's lines, with --stats and the statistics
    GraphRanges ranges;
    const bool onY = options.onY || options.offsetOnY;
    if (!options.degree && !exponential && !onY) {
        shown = DataListing(points);
        printed = shown;
    } else if (options.degree || exponential) {
        if (exponential) {
            const int i = FirstPointWithoutPositiveY(points.y);
            if (i >= 0) {
                messages.Remark("--exp needs every Y above 0, point " + std::to_string(i + 1) + " has Y = "
                                + RealToText(6, 1, points.y[std::size_t(i)]));
                outcome.failed = true;
                return;
            }
        }
        messages.keep = true;
        if (exponential)
            FitExponential(points, fit);
        else
            FitPolynomial(points, ClampDegree(*options.degree, MaxDegree(points.Count())), fit);
        // JSON reports the fit in its own form; the text is still wanted for the results file.
        if (!options.json || options.save)
            shown = FitReportLines(points, fit, dataFileName);
        ranges = AutoScale(points.x, points.y);
        CheckFloatingPoint();
        stable = StableSolveOf(fit);
        verdict = WarnIfUnreliable(fit, *stable, options.json, options.json ? &coefficientDigits : nullptr);  // --json: measured
        messages.keep = false;
        outcome.warned = verdict.estimated && verdict.digits < ReliableDigits;

        const FittedFunction function = fit.Function();
        if (options.table) {
            TableInputs inputs;
            inputs.xFrom = options.table->from;
            inputs.xTo = options.table->to;
            SetTableCount(inputs, options.table->count);
            if (!ValueTable(function, inputs, {dataFileName, "X", "Y"}, shown)) {
                outcome.failed = true;
                return;
            }
        }
        const std::size_t valueLines = shown.size();
        for (long double x : options.values)
            shown.push_back(SingleValueLine(function, x));
        // The statistics where they are asked for, from the stable solve the verdict shared;
        // where they are missing, why (also among the JSON's warnings).
        if (options.json || options.stats || !options.inverses.empty()) {
            statistics = ComputeFitStatistics(fit, stable->Solution(), options.level.value_or(DefaultConfidenceLevel));
            if (!statistics->warning.empty())
                messages.Warn(statistics->warning);
            for (long double x : options.values)
                values.push_back(PredictAt(*statistics, x));
        }
        // X of each --inverse Y on the same fit, as the window's line after the values.
        for (long double y : options.inverses) {
            inverses.push_back(PredictX(*statistics, y, options.replicates.value_or(1)));
            shown.push_back(InverseLine(inverses.back()));
        }
        // What is printed: with --stats each value line followed by its intervals, the
        // --inverse lines by the detection limits, and the statistics' table at the end.
        // The results file takes the text area's lines alone.
        printed = shown;
        if (options.stats) {
            if (!inverses.empty())
                printed.insert(printed.end(), DetectionLimitsText(DetectionLimitsOf(*statistics)));
            for (std::size_t i = values.size(); i-- > 0;)
                printed.insert(printed.begin() + std::ptrdiff_t(valueLines + i + 1),
                               PredictionIntervalsText(values[i], statistics->level));
            const std::optional<double> digits = verdict.estimated ? std::optional<double>(verdict.digits) : std::nullopt;
            for (std::string& line : StatisticsTableLines(MakeStatisticsTable(*statistics, digits)))
                printed.push_back(std::move(line));
        }
        if (options.save)
            SaveResults(shown, dataFileName, false);
        if (options.gif)
            SaveGraphOnDemand({points.x, points.y, function, ranges}, dataFileName);
    }
    // The choice of model after all the rest: the table of degrees (with the verdict's
    // digits of each degree, measured for --json as its own digits are), or the fits on Y
    // asked for, each in its block, and which of the three models the data support. A fit
    // on Y that is refused says why, and the file counts as failed.
    ModelChoice choice;
    std::optional<DegreeTable> degrees;
    std::optional<ExponentialComparison> exponentials;
    if (options.degrees) {
        degrees = MakeDegreeTable(points.x.data(), points.y.data(), points.Count(), *options.degrees,
                                  options.json ? TableDigits::ExactVerdict : TableDigits::Verdict);
        choice.degrees = &*degrees;
        for (std::string& line : TextTableLines(DegreeTableText(*degrees, fit.degree)))
            printed.push_back(std::move(line));
    }
    if (onY) {
        exponentials = CompareExponentials(points.x.data(), points.y.data(), points.Count(),
                                           options.level.value_or(DefaultConfidenceLevel));
        choice.exponentials = &*exponentials;
        for (const ExponentialFitOnY* asked : {options.onY ? &exponentials->scaled : nullptr,
                                               options.offsetOnY ? &exponentials->offset : nullptr}) {
            if (!asked)
                continue;
            choice.fitsOnY.push_back(asked);
            for (std::string& line : TextTableLines(ExponentialOnYText(*asked)))
                printed.push_back(std::move(line));
            if (!asked->converged) {
                messages.Warn(asked->message);
                outcome.failed = true;
            }
        }
        printed.push_back(exponentials->verdict);
    }
    if (options.json) {
        if (options.degree || exponential) {
            const std::optional<double> digits = verdict.estimated ? std::optional<double>(verdict.digits) : std::nullopt;
            outcome.out = JsonReport({file, digits, std::move(coefficientDigits), messages.kept}, points, fit, ranges,
                                     *stable, *statistics, values, choice, inverses);
        } else {
            outcome.out = JsonModelChoice(file, points, messages.kept, choice);
        }
        outcome.out.push_back('\n');
    } else {
        Append(outcome.out, printed);
    }
    outcome.printed = true;
    // A singular system (dependent columns) leaves no verdict: its report is printed, the
    // file counts as failed.
    if ((options.degree || exponential) && !verdict.estimated)
        outcome.failed = true;
}

// What the messages of file `index` begin with.
std::string MessagePrefix(const Options& options, int index)
{
    return options.files.size() > 1 ? "approxia-fit: " + options.files[std::size_t(index)] + ": "
                                    : std::string("approxia-fit: ");
}

// File `index` of the options: its outcome, its messages shown at once or kept with it.
FileOutcome RunFile(const Options& options, int index, bool keepMessages)
{
    const std::string& file = options.files[std::size_t(index)];
    FileOutcome outcome;
    FileMessages messages(MessagePrefix(options, index), keepMessages ? &outcome.messages : nullptr);
    try {
        DoFile(options, file, messages, outcome);
    } catch (const CommandError& error) {
        messages.ShowMessage(error.what(), "Error");
        outcome.failed = true;
    } catch (const std::bad_alloc&) {
        messages.ShowMessage(OutOfMemoryText, "Error");
        outcome.failed = true;
    }
    // In JSON every file has its line: one that failed before its report says why.
    if (options.json && outcome.failed && !outcome.printed) {
        outcome.out = JsonFailure(file, messages.lastError);
        outcome.out.push_back('\n');
        outcome.printed = true;
    }
    return outcome;
}

// The outcome of file `index` when the worker that had it ended before reporting it: a
// failure that says so, in its place.
FileOutcome LostFile(const Options& options, int index, const std::string& why)
{
    FileOutcome outcome;
    FileMessages messages(MessagePrefix(options, index), &outcome.messages);
    messages.Remark(why);
    outcome.failed = true;
    if (options.json) {
        outcome.out = JsonFailure(options.files[std::size_t(index)], why);
        outcome.out.push_back('\n');
        outcome.printed = true;
    }
    return outcome;
}

// "approxia-fit: write error: ..." for a failed write of stdout, with its exit status.
int WriteError(int error)
{
    std::fprintf(stderr, "approxia-fit: write error: %s\n", std::strerror(error));
    return 1;
}

// Whether stdout took everything written to it: flushed, and at the end closed.
bool StdoutWritten(bool close)
{
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return false;
    return !close || std::fclose(stdout) == 0;
}

// Whether stdout is a pipe or a socket that nothing reads any more: a write to it would fail.
bool StdoutBroken()
{
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    return poll(&out, 1, 0) == 1 && (out.revents & (POLLERR | POLLHUP)) != 0;
}

// A file as itself, so that two names of one file (a link, another path to it) give one
// text: its device and inode where it exists, else the path it resolves to, links to
// nothing followed (a save through such a link finds the file once another has made it).
std::string FileIdentity(std::string path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) == 0)
        return "inode " + std::to_string(info.st_dev) + " " + std::to_string(info.st_ino);
    for (int links = 0; links < 40 && lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode); ++links) {
        char target[4096];
        const ssize_t size = readlink(path.c_str(), target, sizeof target);
        if (size <= 0 || std::size_t(size) == sizeof target)
            break;
        const std::string to(target, std::size_t(size));
        path = to[0] == '/' ? to : FolderOf(path) + "/" + to;
    }
    std::string folder = FolderOf(path);
    if (char* resolved = realpath(folder.c_str(), nullptr)) {
        folder = resolved;
        free(resolved);
    }
    return "path " + folder + (folder.back() == '/' ? "" : "/") + FileNameOf(path);
}

// The files of one task: together in one process when they share a results file (the file
// itself, whatever names lead to it), or with --gif when one's graph files can change the
// number that the other's next save takes (in one folder, the one base name, in small
// letters, begins with the other: "run" counts the GIF files of "run1" and the other way
// round); each on its own otherwise.
std::vector<std::vector<int>> Tasks(const Options& options)
{
    const int count = int(options.files.size());
    std::vector<std::vector<int>> tasks;
    if (!options.save && !options.gif) {
        for (int i = 0; i < count; ++i)
            tasks.push_back({i});
        return tasks;
    }
    struct Place {
        std::string folder;    // the data file's folder, links resolved
        std::string baseName;  // its name without the extension, in small letters
        std::string results;   // the results file, as FileIdentity gives it
        int file;
    };
    std::vector<Place> places;
    for (int i = 0; i < count; ++i) {
        const std::string file = AbsolutePath(options.files[std::size_t(i)]);
        std::string folder = FolderOf(file);
        if (char* resolved = realpath(folder.c_str(), nullptr)) {
            folder = resolved;
            free(resolved);
        }
        places.push_back({std::move(folder), ToSmallLetters(FileNameOf(WithoutExtension(file))),
                          FileIdentity(ResultsFilePath(file)), i});
    }
    std::vector<int> group(static_cast<std::size_t>(count));  // each file's group: the first file of it
    for (int i = 0; i < count; ++i)
        group[std::size_t(i)] = i;
    auto groupOf = [&](int i) {
        while (group[std::size_t(i)] != i)
            i = group[std::size_t(i)] = group[std::size_t(group[std::size_t(i)])];
        return i;
    };
    auto join = [&](int a, int b) {
        a = groupOf(a);
        b = groupOf(b);
        group[std::size_t(std::max(a, b))] = std::min(a, b);
    };
    std::vector<const Place*> sorted;
    for (const Place& place : places)
        sorted.push_back(&place);
    std::sort(sorted.begin(), sorted.end(), [](const Place* a, const Place* b) {
        return std::tie(a->results, a->file) < std::tie(b->results, b->file);
    });
    for (std::size_t k = 1; k < sorted.size(); ++k)
        if (sorted[k]->results == sorted[k - 1]->results)
            join(sorted[k]->file, sorted[k - 1]->file);
    if (options.gif) {
        std::sort(sorted.begin(), sorted.end(), [](const Place* a, const Place* b) {
            return std::tie(a->folder, a->baseName) < std::tie(b->folder, b->baseName);
        });
        // In name order a base name follows the names it begins with: the chain of those
        // names that the current one begins with ends in the longest of them.
        std::vector<const Place*> chain;
        for (const Place* place : sorted) {
            while (!chain.empty()
                   && (chain.back()->folder != place->folder || place->baseName.rfind(chain.back()->baseName, 0) != 0))
                chain.pop_back();
            if (!chain.empty())
                join(place->file, chain.back()->file);
            chain.push_back(place);
        }
    }
    std::vector<int> taskOf(static_cast<std::size_t>(count), -1);  // by the group's first file
    for (int i = 0; i < count; ++i) {
        int& task = taskOf[std::size_t(groupOf(i))];
        if (task < 0) {
            task = int(tasks.size());
            tasks.emplace_back();
        }
        tasks[std::size_t(task)].push_back(i);
    }
    return tasks;
}

int Run(const Options& options)
{
    bool printed = false;
    bool failed = false;
    bool warned = false;
    int writeError = 0;
    auto emit = [&](FileOutcome& outcome) {
        if (!outcome.messages.empty()) {
            std::fwrite(outcome.messages.data(), 1, outcome.messages.size(), stderr);
            std::fflush(stderr);
        }
        if (outcome.printed) {
            if (printed && !options.json)
                std::fputc('\n', stdout);
            std::fwrite(outcome.out.data(), 1, outcome.out.size(), stdout);
            printed = true;
        }
        failed = failed || outcome.failed;
        warned = warned || outcome.warned;
        if (!StdoutWritten(false)) {
            writeError = errno ? errno : EIO;
            return false;
        }
        return true;
    };

    const int count = int(options.files.size());
    const std::vector<std::vector<int>> tasks = Tasks(options);
    // One file needs no count of the processors (the files of the control group cost more
    // than a small fit). More workers than twice the processors only wait for each other.
    const int usable = count > 1 ? UsableProcessors() : 1;
    const int workers = count > 1 ? std::min({options.jobs.value_or(usable), int(tasks.size()), 2 * usable}) : 1;
    if (workers <= 1) {
        for (int i = 0; i < count; ++i) {
            FileOutcome outcome = RunFile(options, i, false);
            if (!emit(outcome))
                break;
        }
    } else {
        std::fflush(stdout);
        std::fflush(stderr);
        // The workers share the processors: a large fit in one of them takes its part only.
        const int threads = std::max(1, usable / workers);
        bool brokenStdout = false;
        FileJobCalls calls;
        calls.run = [&](int file) {
            static const bool shared = (WorkerPool::Instance().SetThreadCount(threads), true);  // once a process
            (void)shared;
            return RunFile(options, file, true);
        };
        calls.lost = [&](int file, const std::string& why) { return LostFile(options, file, why); };
        // As with -j 1, no file is begun once the output it would print cannot be written.
        calls.mayBegin = [&] {
            brokenStdout = brokenStdout || StdoutBroken();
            return !brokenStdout;
        };
        calls.emit = emit;
        RunInWorkers(tasks, count, workers, calls);
        // The end that the next write would have met: SIGPIPE, or where it is ignored, EPIPE.
        if (brokenStdout && writeError == 0) {
            raise(SIGPIPE);
            writeError = EPIPE;
        }
    }
    if (writeError == 0 && !StdoutWritten(true))
        writeError = errno ? errno : EIO;
    if (writeError)
        return WriteError(writeError);
    if (failed)
        return 1;
    return options.strict && warned ? 3 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    IgnoreFileSizeSignal();
    Options options;
    if (const int status = Parse(argc, argv, options))
        return status;
    if (options.help || options.version) {
        std::fputs(options.help ? Usage : "approxia-fit " APPROXIA_VERSION "\n", stdout);
        return StdoutWritten(true) ? 0 : WriteError(errno ? errno : EIO);
    }
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    try {
        return Run(options);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "approxia-fit: %s\n", OutOfMemoryText);
        return 1;
    }
}
