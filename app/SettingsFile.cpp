#include "app/SettingsFile.h"

#include "base/CodePage.h"
#include "base/CommandErrors.h"
#include "base/ExecutablePath.h"
#include "base/PathText.h"
#include "base/SafeFile.h"
#include "graph/AppearanceRules.h"
#include "input/WholeNumber.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The file is taken in pieces of this size, and written in pieces of about this size.
constexpr std::size_t ChunkSize = 64 * 1024;

// ---- Where the file's bytes come from, and where the new ones go ---------------------

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Bytes into `to`: how many, 0 at the end, -1 when the source cannot be read.
    virtual std::ptrdiff_t Read(char* to, std::size_t size) = 0;
    // Back to the first byte; false when that fails.
    virtual bool Rewind() = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::ptrdiff_t Read(char* to, std::size_t size) override
    {
        const std::size_t n = std::min(size, bytes_.size() - at_);
        std::memcpy(to, bytes_.data() + at_, n);
        at_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }
    bool Rewind() override
    {
        at_ = 0;
        return true;
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// A settings file opened for reading, closed with the object. Nothing stands under the
// name: no bytes. Readable() is false when what stands there cannot be read as a file (a
// folder, a pipe, no permission).
class FileSource final : public ByteSource {
public:
    explicit FileSource(const std::string& path)
    {
        // Not waiting on a pipe: only the open is non-blocking, and only a regular file is read.
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0) {
            readable_ = errno == ENOENT;
            return;
        }
        struct stat info {};
        readable_ = ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)
                 && ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK) == 0;
    }
    ~FileSource() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    bool Readable() const { return readable_; }
    // Nothing stands under the name.
    bool Missing() const { return readable_ && fd_ < 0; }

    std::ptrdiff_t Read(char* to, std::size_t size) override
    {
        if (!readable_)
            return -1;
        if (fd_ < 0)
            return 0;
        for (;;) {
            const ssize_t n = ::read(fd_, to, size);
            if (n >= 0 || errno != EINTR)
                return n;
        }
    }
    bool Rewind() override { return readable_ && (fd_ < 0 || ::lseek(fd_, 0, SEEK_SET) == 0); }

private:
    int fd_ = -1;
    bool readable_ = false;
};

// The new file's bytes, gathered into pieces of about ChunkSize before they are written
// into the replacement, or all into a string.
class Output {
public:
    explicit Output(std::string& text) : text_(&text) {}
    explicit Output(FileReplacement& file) : file_(&file) {}
    ~Output() { Flush(); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void Put(std::string_view bytes)
    {
        if (text_) {
            text_->append(bytes);
            return;
        }
        if (pending_.size() + bytes.size() > ChunkSize)
            Flush();
        if (bytes.size() >= ChunkSize)
            file_->Write(bytes);
        else
            pending_.append(bytes);
    }

    void Flush()
    {
        if (file_ && !pending_.empty())
            file_->Write(pending_);
        pending_.clear();
    }

private:
    std::string* text_ = nullptr;
    FileReplacement* file_ = nullptr;
    std::string pending_;
};

// ---- Lines -------------------------------------------------------------------------

struct Line {
    std::size_t index = 0;
    std::optional<std::string_view> text;  // nothing for a line longer than MaxSettingsLineLength
    bool blank = true;                     // nothing but blanks (spaces, tabs, carriage returns)
    bool endsWithCr = false;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Calls onLine(line) for every line of the source. A line ends at a line feed, which is not
// part of it; bytes after the last line feed make a last line. A line longer than
// MaxSettingsLineLength is not kept: with `copy` its bytes go there as they pass, before
// onLine hears of it. Memory stays bounded whatever the source holds. False when the source
// could not be read.
template <typename OnLine>
bool ForEachLine(ByteSource& source, Output* copy, OnLine onLine)
{
    std::unique_ptr<char[]> chunk(new char[ChunkSize]);
    std::string pending;   // the start of a line that goes on in the next piece
    Line line;
    std::size_t lineBytes = 0;
    char last = 0;
    const auto take = [&](const char* from, const char* to) {
        if (from == to)
            return;
        const std::size_t size = static_cast<std::size_t>(to - from);
        for (const char* c = from; line.blank && c < to; ++c)
            line.blank = IsBlank(*c);
        last = to[-1];
        const bool wasLong = lineBytes > MaxSettingsLineLength;
        lineBytes += size;
        if (lineBytes <= MaxSettingsLineLength) {
            pending.append(from, size);
            return;
        }
        if (!wasLong) {
            if (copy)
                copy->Put(pending);
            std::string().swap(pending);
        }
        if (copy)
            copy->Put(std::string_view(from, size));
    };
    const auto end = [&](std::optional<std::string_view> direct) {
        line.endsWithCr = lineBytes > 0 && last == '\r';
        if (lineBytes <= MaxSettingsLineLength)
            line.text = direct ? *direct : std::string_view(pending);
        else
            line.text.reset();
        onLine(static_cast<const Line&>(line));
        pending.clear();
        lineBytes = 0;
        ++line.index;
        line.blank = true;
    };

    for (;;) {
        const std::ptrdiff_t size = source.Read(chunk.get(), ChunkSize);
        if (size < 0)
            return false;
        if (size == 0)
            break;
        const char* at = chunk.get();
        const char* const stop = at + size;
        while (at < stop) {
            const char* lf = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(stop - at)));
            if (!lf) {
                take(at, stop);
                break;
            }
            if (lineBytes == 0 && static_cast<std::size_t>(lf - at) <= MaxSettingsLineLength) {
                // The whole line is in this piece: seen where it is.
                for (const char* c = at; line.blank && c < lf; ++c)
                    line.blank = IsBlank(*c);
                lineBytes = static_cast<std::size_t>(lf - at);
                last = lf > at ? lf[-1] : 0;
                end(std::string_view(at, lineBytes));
            } else {
                take(at, lf);
                end(std::nullopt);
            }
            at = lf + 1;
        }
    }
    if (lineBytes > 0)
        end(std::nullopt);
    return true;
}

// ---- The file's grammar, for reading and writing alike ------------------------------

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::string_view Trimmed(std::string_view text)
{
    std::size_t first = 0, last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// The value of a key line's text after the '=': without surrounding blanks, and without
// one pair of double quotes around it.
std::string ValueOf(std::string_view text)
{
    text = Trimmed(text);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return std::string(text);
}

// The text to write after the '=' so that it reads back as `value`: a line feed would
// start a line of its own and becomes a space; blanks at either end, or quotes around
// it, are kept by quoting.
std::string WrittenValue(std::string value)
{
    for (char& c : value)
        if (c == '\n')
            c = ' ';
    return ValueOf(value) == value ? value : '"' + value + '"';
}

// What a line is, read the way the profile functions do. A section line starts with '['
// and has a ']'; its name is what stands between them. A key line is any other line that
// has an '=' after a name and does not start with ';' or '#' (a comment) or '['. The
// first line may start with a UTF-8 byte order mark; blanks around a line do not count.
struct LineMeaning {
    enum Kind { Other, Section, Key } kind = Other;
    std::string_view name;
    std::string_view afterEquals;   // of a key line
};

LineMeaning MeaningOf(std::string_view line, bool first)
{
    if (first && line.substr(0, 3) == "\xEF\xBB\xBF")
        line.remove_prefix(3);
    line = Trimmed(line);
    if (line.empty() || line[0] == ';' || line[0] == '#')
        return {};
    if (line[0] == '[') {
        const std::size_t close = line.find(']');
        if (close == std::string_view::npos)
            return {};
        return {LineMeaning::Section, Trimmed(line.substr(1, close - 1)), {}};
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return {};
    const std::string_view name = Trimmed(line.substr(0, equals));
    if (name.empty())
        return {};
    return {LineMeaning::Key, name, line.substr(equals + 1)};
}

// Our sections and keys, in the order in which they are written.
enum Section { FileDialogs, GraphArrange, SectionCount };
constexpr const char* SectionNames[SectionCount] = {"FileDialogs", "GraphArrange"};

enum Key {
    UseWindowsOpenDialogKey, UseSaveDialogKey, UseFilterKey, FilterStrKey, LastDirKey,
    NotDrawDotsKey, DotsArrangeKey, DotsSizeKey, DotsColorKey, NotDrawCurveKey, CirveWideKey,
    CirveColorKey, ConfidenceBandKey, PredictionBandKey, SavePreferencesKey, KeyCount
};
struct KeyName {
    Section section;
    const char* name;
    bool text;   // a text: kept as it stands in the file when it is written unchanged
};
constexpr KeyName Keys[KeyCount] = {
    {FileDialogs, "UseWindowsOpenDialog", false}, {FileDialogs, "UseSaveDialog", false},
    {FileDialogs, "UseFilter", false},            {FileDialogs, "FilterStr", true},
    {FileDialogs, "LastDir", true},               {GraphArrange, "notDrawDots", false},
    {GraphArrange, "DotsArrange", false},         {GraphArrange, "DotsSize", true},
    {GraphArrange, "DotsColor", false},           {GraphArrange, "notDrawCurve", false},
    {GraphArrange, "CirveWide", true},            {GraphArrange, "CirveColor", false},
    {GraphArrange, "ConfidenceBand", false},      {GraphArrange, "PredictionBand", false},
    {GraphArrange, "SavePreferences", false},
};

// What one pass over the file finds of our sections and keys. A key belongs to the section
// line above it; its value is found in the first section of that name, as its first key
// of that name; section and key names match without regard to case (ASCII letters).
// Lines longer than MaxSettingsLineLength are neither sections nor keys.
struct FoundKey {
    std::size_t line = 0;
    std::string name;    // as the file spells it
    std::string value;
    bool endsWithCr = false;
};

struct Survey {
    std::optional<std::size_t> sectionLine[SectionCount];
    std::size_t lastKeyLine[SectionCount] = {};   // of the section: new keys go after it
    std::optional<FoundKey> keys[KeyCount];
    std::size_t lines = 0;
    bool lastLineBlank = true;
    bool crLineEnds = false;                      // the first line ends with a carriage return
};

std::optional<Survey> SurveyOf(ByteSource& source)
{
    Survey survey;
    int current = -1;   // the section whose keys count, or none
    const bool read = ForEachLine(source, nullptr, [&](const Line& line) {
        if (line.index == 0)
            survey.crLineEnds = line.endsWithCr;
        survey.lines = line.index + 1;
        survey.lastLineBlank = line.blank;
        if (!line.text)
            return;
        const LineMeaning meaning = MeaningOf(*line.text, line.index == 0);
        if (meaning.kind == LineMeaning::Section) {
            current = -1;
            for (int s = 0; s < SectionCount; ++s)
                if (!survey.sectionLine[s] && SameName(meaning.name, SectionNames[s])) {
                    survey.sectionLine[s] = survey.lastKeyLine[s] = line.index;
                    current = s;
                }
        } else if (meaning.kind == LineMeaning::Key && current >= 0) {
            survey.lastKeyLine[current] = line.index;
            for (int k = 0; k < KeyCount; ++k)
                if (Keys[k].section == current && !survey.keys[k] && SameName(meaning.name, Keys[k].name))
                    survey.keys[k] = FoundKey{line.index, std::string(meaning.name), ValueOf(meaning.afterEquals),
                                              line.endsWithCr};
        }
    });
    if (!read)
        return std::nullopt;
    return survey;
}

// What is written for each of our keys: nothing for a key left as it is.
using Writes = std::array<std::optional<std::string>, KeyCount>;

// The file again, with the keys written: the line of a key found is replaced by
// "key=value" (the key spelt as the file spells it, a carriage return at its end kept); a
// text written as the file holds it keeps its line as it is. A new key goes after the last
// key of its section, a new section at the end of the file, after an empty line when the
// last line is not empty. Every other line keeps its bytes; every line is ended by a line
// feed. False when the source could not be read again.
bool Rewrite(ByteSource& source, const Survey& survey, const Writes& writes, Output& out)
{
    const std::string lineEnd = survey.crLineEnds ? "\r" : "";
    const auto keyLine = [&writes](int k, const std::string& name, bool carriageReturn) {
        return name + "=" + WrittenValue(*writes[k]) + (carriageReturn ? "\r" : "") + "\n";
    };
    // The lines where something happens, in order: a key replaced, or new keys after it.
    struct Event {
        std::size_t line;
        int key;        // the key replaced there, or -1
        int section;    // the section whose new keys follow the line, or -1
    };
    std::vector<Event> events;
    for (int k = 0; k < KeyCount; ++k)
        if (writes[k] && survey.keys[k] && !(Keys[k].text && *writes[k] == survey.keys[k]->value))
            events.push_back({survey.keys[k]->line, k, -1});
    for (int s = 0; s < SectionCount; ++s)
        if (survey.sectionLine[s])
            events.push_back({survey.lastKeyLine[s], -1, s});
    // On one line the key's own line comes before the keys that follow it.
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.line != b.line ? a.line < b.line : a.key > b.key;
    });
    std::size_t next = 0;

    const bool read = ForEachLine(source, &out, [&](const Line& line) {
        bool lineWritten = false;   // the line, or the key line in its place
        for (; next < events.size() && events[next].line == line.index; ++next) {
            const Event& event = events[next];
            if (event.key >= 0) {
                out.Put(keyLine(event.key, survey.keys[event.key]->name, survey.keys[event.key]->endsWithCr));
                lineWritten = true;
                continue;
            }
            if (!lineWritten) {
                out.Put(*line.text);   // a section or key line: never a long one
                out.Put("\n");
                lineWritten = true;
            }
            for (int k = 0; k < KeyCount; ++k)
                if (Keys[k].section == event.section && writes[k] && !survey.keys[k])
                    out.Put(keyLine(k, Keys[k].name, !lineEnd.empty()));
        }
        if (!lineWritten) {
            if (line.text)
                out.Put(*line.text);   // a long line has been copied already
            out.Put("\n");
        }
    });
    if (!read)
        return false;

    bool afterText = survey.lines > 0 && !survey.lastLineBlank;
    for (int s = 0; s < SectionCount; ++s) {
        if (survey.sectionLine[s])
            continue;
        bool any = false;
        for (int k = 0; k < KeyCount; ++k)
            any = any || (Keys[k].section == s && writes[k]);
        if (!any)
            continue;
        if (afterText)
            out.Put(lineEnd + "\n");
        out.Put("[" + std::string(SectionNames[s]) + "]" + lineEnd + "\n");
        for (int k = 0; k < KeyCount; ++k)
            if (Keys[k].section == s && writes[k])
                out.Put(keyLine(k, Keys[k].name, !lineEnd.empty()));
        afterText = true;
    }
    return true;
}

GraphColor StandardColorOr(int stored, GraphColor fallback)
{
    const auto color = static_cast<GraphColor>(stored);
    return stored >= 0 && StandardColorIndex(color) >= 0 ? color : fallback;
}

// A stored text as it is shown: one that is not UTF-8 was written by the Windows
// program, in Windows-1251. Where the system cannot convert, the bytes as they are.
std::string ShownText(const std::string& stored)
{
    try {
        return Utf8OrWindows1251(stored);
    } catch (const CommandError&) {
        return stored;
    }
}

class ProfileReader {
public:
    explicit ProfileReader(const Survey& file) : file_(file) {}

    // The stored text exactly as it is.
    std::string Bytes(Key key, const std::string& fallback) const
    {
        return file_.keys[key] ? file_.keys[key]->value : fallback;
    }

    // A text to be shown.
    std::string Text(Key key, const std::string& fallback) const
    {
        return file_.keys[key] ? ShownText(file_.keys[key]->value) : fallback;
    }

    int Integer(Key key, int fallback) const
    {
        if (!file_.keys[key])
            return fallback;
        return WholeNumberFromText(file_.keys[key]->value, SettingsIntegerSyntax).value_or(fallback);
    }

    bool Boolean(Key key, bool fallback) const { return Integer(key, fallback ? 1 : 0) != 0; }

private:
    const Survey& file_;
};

AppSettings SettingsOf(const Survey& survey, const std::string& executableFolder)
{
    const ProfileReader file(survey);
    const AppSettings defaults;
    AppSettings s;

    s.UseWindowsOpenDialog = file.Boolean(UseWindowsOpenDialogKey, defaults.UseWindowsOpenDialog);
    s.UseSaveDialog = file.Boolean(UseSaveDialogKey, defaults.UseSaveDialog);
    s.UseFilter = file.Boolean(UseFilterKey, defaults.UseFilter);
    s.FilterStr = file.Text(FilterStrKey, defaults.FilterStr);
    s.LastDir = file.Bytes(LastDirKey, executableFolder);   // a path: its bytes

    GraphAppearance& a = s.Appearance;
    const GraphAppearance& d = defaults.Appearance;
    a.NoDots = file.Boolean(NotDrawDotsKey, d.NoDots);
    a.DotsKind = file.Integer(DotsArrangeKey, d.DotsKind);
    if (a.DotsKind < 0 || a.DotsKind > 3)
        a.DotsKind = 0;
    a.DotsSizeText = file.Text(DotsSizeKey, d.DotsSizeText);
    a.DotsColor = StandardColorOr(file.Integer(DotsColorKey, int(d.DotsColor)), d.DotsColor);
    a.NoCurve = file.Boolean(NotDrawCurveKey, d.NoCurve);
    a.CurveWidthText = file.Text(CirveWideKey, d.CurveWidthText);
    a.CurveColor = StandardColorOr(file.Integer(CirveColorKey, int(d.CurveColor)), d.CurveColor);
    a.ConfidenceBand = file.Boolean(ConfidenceBandKey, d.ConfidenceBand);
    a.PredictionBand = file.Boolean(PredictionBandKey, d.PredictionBand);
    s.SavePreferences = file.Boolean(SavePreferencesKey, defaults.SavePreferences);
    return s;
}

std::string BooleanText(bool value)
{
    return value ? "1" : "0";
}

// What is written for the settings into a file of which `survey` was made. A shown text
// is stored with the bytes it has in the file when it shows as this text (the user left
// it as it was), so that a Windows-1251 text stays as it is.
Writes WritesOf(const Survey& survey, const AppSettings& s)
{
    Writes writes;
    const auto text = [&](Key key, const std::string& shown) {
        const std::optional<FoundKey>& stored = survey.keys[key];
        writes[key] = stored && ShownText(stored->value) == shown ? stored->value : shown;
    };
    writes[UseWindowsOpenDialogKey] = BooleanText(s.UseWindowsOpenDialog);
    writes[UseSaveDialogKey] = BooleanText(s.UseSaveDialog);
    writes[UseFilterKey] = BooleanText(s.UseFilter);
    text(FilterStrKey, s.FilterStr);
    writes[LastDirKey] = s.LastDir;
    if (s.SavePreferences) {
        const GraphAppearance& a = s.Appearance;
        writes[NotDrawDotsKey] = BooleanText(a.NoDots);
        writes[DotsArrangeKey] = std::to_string(a.DotsKind);
        text(DotsSizeKey, a.DotsSizeText);
        writes[DotsColorKey] = std::to_string(a.DotsColor);
        writes[NotDrawCurveKey] = BooleanText(a.NoCurve);
        text(CirveWideKey, a.CurveWidthText);
        writes[CirveColorKey] = std::to_string(a.CurveColor);
        writes[ConfidenceBandKey] = BooleanText(a.ConfidenceBand);
        writes[PredictionBandKey] = BooleanText(a.PredictionBand);
    }
    writes[SavePreferencesKey] = BooleanText(s.SavePreferences);
    return writes;
}

} // namespace

std::string SettingsFilePath(const std::string& executablePath)
{
    return WithoutExtension(executablePath) + ".ini";
}

std::string SettingsFilePath()
{
    return SettingsFilePath(ExecutablePath());
}

AppSettings SettingsFromBytes(std::string_view bytes, const std::string& executableFolder)
{
    MemorySource source(bytes);
    return SettingsOf(*SurveyOf(source), executableFolder);
}

std::string SettingsIntoBytes(std::string_view bytes, const AppSettings& settings)
{
    MemorySource source(bytes);
    const Survey survey = *SurveyOf(source);
    source.Rewind();
    std::string text;
    Output out(text);
    Rewrite(source, survey, WritesOf(survey, settings), out);
    return text;
}

AppSettings ReadSettings(const std::string& iniPath, const std::string& executableFolder, const std::string& startFrom)
{
    std::optional<FileSource> source;
    source.emplace(iniPath);
    if (source->Missing() && !startFrom.empty())
        source.emplace(startFrom);
    std::optional<Survey> survey;
    if (source->Readable())
        survey = SurveyOf(*source);
    return SettingsOf(survey.value_or(Survey{}), executableFolder);
}

bool WriteSettings(const std::string& iniPath, const AppSettings& s, const std::string& startFrom)
{
    // Content that cannot be read cannot be kept; a file made read-only stays as it is.
    std::optional<FileSource> source;
    source.emplace(iniPath);
    if (!source->Readable())
        return false;
    struct stat old {};
    if (::stat(iniPath.c_str(), &old) == 0 && ::access(iniPath.c_str(), W_OK) != 0)
        return false;
    // A first file keeps what the one it starts from holds, when that can be read.
    if (source->Missing() && !startFrom.empty()) {
        source.emplace(startFrom);
        if (!source->Readable())
            source.emplace(iniPath);
    }
    const std::optional<Survey> survey = SurveyOf(*source);
    if (!survey || !source->Rewind())
        return false;
    // The old file is read a second time, streamed into the new one.
    FileReplacement file(iniPath);
    {
        Output out(file);
        if (file.Failed() || !Rewrite(*source, *survey, WritesOf(*survey, s), out))
            return false;
    }
    return file.Commit();
}

std::string LastDirOf(const std::string& dataFileName)
{
    return dataFileName.empty() ? std::string() : FolderOf(dataFileName);
}

bool EnterLastDir(const std::string& lastDir, const std::string& executableFolder)
{
    std::error_code error;
    if (!lastDir.empty()) {
        fs::current_path(lastDir, error);
        if (!error)
            return true;
    }
    fs::current_path(executableFolder, error);
    return false;
}
