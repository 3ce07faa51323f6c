#include "app/SettingsFile.h"

#include "base/CodePage.h"
#include "base/CommandErrors.h"
#include "base/ExecutablePath.h"
#include "base/PathText.h"
#include "base/SafeFile.h"
#include "graph/AppearanceRules.h"
#include "input/WholeNumber.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* FileDialogs = "FileDialogs";
constexpr const char* GraphArrange = "GraphArrange";

// The whole file, empty when there is none; nothing when what stands under its name
// cannot be read as a file (a folder, a pipe, a read error).
std::optional<std::string> ReadFileText(const std::string& path)
{
    std::error_code error;
    const fs::file_type type = fs::status(path, error).type();
    if (type == fs::file_type::not_found)
        return std::string();
    if (type != fs::file_type::regular)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    try {
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        return std::nullopt;
    }
}

GraphColor StandardColorOr(int stored, GraphColor fallback)
{
    const auto color = static_cast<GraphColor>(stored);
    return stored >= 0 && StandardColorIndex(color) >= 0 ? color : fallback;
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

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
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

// The file as lines, read and edited the way the profile functions do. A line ends at a
// line feed (a carriage return before it is a blank at the line's end). A section line
// starts with '[' and has a ']'; its name is what stands between them. A key line is
// any other line that has an '=' after a name and does not start with ';' or '#' (a
// comment) or '['. A key belongs to the section line above it; a key above every
// section line belongs to none.
//
// A key's value is found in the first section of that name, as its first key of that
// name; section and key names match without regard to case (ASCII letters). Setting a
// key replaces that line; a new key goes after the last key of the section, a new
// section at the end of the file. Every other line keeps its bytes.
class ProfileLines {
public:
    explicit ProfileLines(std::string_view text)
    {
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos) {
                lines_.emplace_back(text.substr(start));
                break;
            }
            lines_.emplace_back(text.substr(start, end - start));
            start = end + 1;
        }
        if (!lines_.empty() && !lines_.front().empty() && lines_.front().back() == '\r')
            lineEnd_ = "\r";
    }

    // The value of the key, nothing when the file has none.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const
    {
        const Place place = Locate(section, key);
        if (!place.key)
            return std::nullopt;
        const std::string_view content = Content(*place.key);
        return ValueOf(content.substr(content.find('=') + 1));
    }

    void Set(const std::string& section, const std::string& key, const std::string& value)
    {
        const Place place = Locate(section, key);
        if (place.key) {
            std::string& line = lines_[*place.key];
            const bool carriageReturn = !line.empty() && line.back() == '\r';
            line = std::string(*KeyName(*place.key)) + "=" + WrittenValue(value) + (carriageReturn ? "\r" : "");
        } else if (place.section) {
            lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(place.insertAt), key + "=" + WrittenValue(value) + lineEnd_);
        } else {
            if (!lines_.empty() && !Trimmed(lines_.back()).empty())
                lines_.push_back(lineEnd_);
            lines_.push_back("[" + section + "]" + lineEnd_);
            lines_.push_back(key + "=" + WrittenValue(value) + lineEnd_);
        }
    }

    std::string Text() const
    {
        std::string text;
        for (const std::string& line : lines_)
            text += line + '\n';
        return text;
    }

private:
    // The line without a leading UTF-8 byte order mark (first line) and blanks.
    std::string_view Content(std::size_t i) const
    {
        std::string_view line = lines_[i];
        if (i == 0 && line.substr(0, 3) == "\xEF\xBB\xBF")
            line.remove_prefix(3);
        return Trimmed(line);
    }

    std::optional<std::string_view> SectionName(std::size_t i) const
    {
        const std::string_view line = Content(i);
        const std::size_t close = line.find(']');
        if (line.empty() || line[0] != '[' || close == std::string_view::npos)
            return std::nullopt;
        return Trimmed(line.substr(1, close - 1));
    }

    std::optional<std::string_view> KeyName(std::size_t i) const
    {
        const std::string_view line = Content(i);
        if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[')
            return std::nullopt;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return std::nullopt;
        const std::string_view name = Trimmed(line.substr(0, equals));
        if (name.empty())
            return std::nullopt;
        return name;
    }

    bool IsSection(std::size_t i, std::string_view name) const
    {
        const std::optional<std::string_view> section = SectionName(i);
        return section && SameName(*section, name);
    }

    // Where a key is: the line of the first section of that name and the line of its
    // first key of that name, and the line after its last key, where a new key goes.
    struct Place {
        std::optional<std::size_t> section;
        std::optional<std::size_t> key;
        std::size_t insertAt = 0;
    };

    Place Locate(std::string_view section, std::string_view key) const
    {
        Place place;
        std::size_t i = 0;
        while (i < lines_.size() && !IsSection(i, section))
            ++i;
        if (i == lines_.size())
            return place;
        place.section = i;
        place.insertAt = i + 1;
        for (++i; i < lines_.size() && !SectionName(i); ++i) {
            const std::optional<std::string_view> name = KeyName(i);
            if (!name)
                continue;
            if (SameName(*name, key)) {
                place.key = i;
                break;
            }
            place.insertAt = i + 1;
        }
        return place;
    }

    std::vector<std::string> lines_;   // without their '\n'
    std::string lineEnd_;              // "\r" in a file with CR LF line ends
};

// A stored text as it is shown: one that is not UTF-8 is in Windows-1251, as older
// settings files hold it. Where the system cannot convert, the bytes as they are.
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
    explicit ProfileReader(const ProfileLines& file) : file_(file) {}

    // The stored text exactly as it is.
    std::string Bytes(const char* section, const char* key, const std::string& fallback) const
    {
        return file_.Find(section, key).value_or(fallback);
    }

    // A text to be shown.
    std::string Text(const char* section, const char* key, const std::string& fallback) const
    {
        const std::optional<std::string> value = file_.Find(section, key);
        return value ? ShownText(*value) : fallback;
    }

    int Integer(const char* section, const char* key, int fallback) const
    {
        const std::optional<std::string> value = file_.Find(section, key);
        if (!value)
            return fallback;
        return WholeNumberFromText(*value, SettingsIntegerSyntax).value_or(fallback);
    }

    bool Boolean(const char* section, const char* key, bool fallback) const
    {
        return Integer(section, key, fallback ? 1 : 0) != 0;
    }

private:
    const ProfileLines& file_;
};

// The text to store for a shown text: the stored bytes when they show as this text (the
// user left it as it was), so that a Windows-1251 text stays as it is; the text otherwise.
std::string StoredText(const ProfileLines& file, const char* section, const char* key, const std::string& shown)
{
    const std::optional<std::string> stored = file.Find(section, key);
    return stored && ShownText(*stored) == shown ? *stored : shown;
}

// Replaces the file with the text; a file made read-only stays as it is.
bool ReplaceFile(const std::string& path, const std::string& text)
{
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && ::access(path.c_str(), W_OK) != 0)
        return false;
    return ReplaceFileContent(path, text) == 0;
}

std::string BooleanText(bool value)
{
    return value ? "1" : "0";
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
    const ProfileLines lines(bytes);
    const ProfileReader file(lines);
    const AppSettings defaults;
    AppSettings s;

    s.UseWindowsOpenDialog = file.Boolean(FileDialogs, "UseWindowsOpenDialog", defaults.UseWindowsOpenDialog);
    s.UseSaveDialog = file.Boolean(FileDialogs, "UseSaveDialog", defaults.UseSaveDialog);
    s.UseFilter = file.Boolean(FileDialogs, "UseFilter", defaults.UseFilter);
    s.FilterStr = file.Text(FileDialogs, "FilterStr", defaults.FilterStr);
    s.LastDir = file.Bytes(FileDialogs, "LastDir", executableFolder);   // a path: its bytes

    GraphAppearance& a = s.Appearance;
    const GraphAppearance& d = defaults.Appearance;
    a.NoDots = file.Boolean(GraphArrange, "notDrawDots", d.NoDots);
    a.DotsKind = file.Integer(GraphArrange, "DotsArrange", d.DotsKind);
    if (a.DotsKind < 0 || a.DotsKind > 3)
        a.DotsKind = 0;
    a.DotsSizeText = file.Text(GraphArrange, "DotsSize", d.DotsSizeText);
    a.DotsColor = StandardColorOr(file.Integer(GraphArrange, "DotsColor", int(d.DotsColor)), d.DotsColor);
    a.NoCurve = file.Boolean(GraphArrange, "notDrawCurve", d.NoCurve);
    a.CurveWidthText = file.Text(GraphArrange, "CirveWide", d.CurveWidthText);
    a.CurveColor = StandardColorOr(file.Integer(GraphArrange, "CirveColor", int(d.CurveColor)), d.CurveColor);
    s.SavePreferences = file.Boolean(GraphArrange, "SavePreferences", defaults.SavePreferences);
    return s;
}

std::string SettingsIntoBytes(std::string_view bytes, const AppSettings& s)
{
    ProfileLines file(bytes);
    const auto setText = [&file](const char* section, const char* key, const std::string& shown) {
        file.Set(section, key, StoredText(file, section, key, shown));
    };

    file.Set(FileDialogs, "UseWindowsOpenDialog", BooleanText(s.UseWindowsOpenDialog));
    file.Set(FileDialogs, "UseSaveDialog", BooleanText(s.UseSaveDialog));
    file.Set(FileDialogs, "UseFilter", BooleanText(s.UseFilter));
    setText(FileDialogs, "FilterStr", s.FilterStr);
    file.Set(FileDialogs, "LastDir", s.LastDir);

    if (s.SavePreferences) {
        const GraphAppearance& a = s.Appearance;
        file.Set(GraphArrange, "notDrawDots", BooleanText(a.NoDots));
        file.Set(GraphArrange, "DotsArrange", std::to_string(a.DotsKind));
        setText(GraphArrange, "DotsSize", a.DotsSizeText);
        file.Set(GraphArrange, "DotsColor", std::to_string(a.DotsColor));
        file.Set(GraphArrange, "notDrawCurve", BooleanText(a.NoCurve));
        setText(GraphArrange, "CirveWide", a.CurveWidthText);
        file.Set(GraphArrange, "CirveColor", std::to_string(a.CurveColor));
    }
    file.Set(GraphArrange, "SavePreferences", BooleanText(s.SavePreferences));
    return file.Text();
}

AppSettings ReadSettings(const std::string& iniPath, const std::string& executableFolder)
{
    return SettingsFromBytes(ReadFileText(iniPath).value_or(std::string()), executableFolder);
}

bool WriteSettings(const std::string& iniPath, const AppSettings& s)
{
    std::error_code error;
    if (fs::exists(iniPath, error) && ::access(iniPath.c_str(), R_OK) != 0)
        return false;   // content we cannot read cannot be kept
    const std::optional<std::string> text = ReadFileText(iniPath);
    if (!text)
        return false;
    return ReplaceFile(iniPath, SettingsIntoBytes(*text, s));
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
