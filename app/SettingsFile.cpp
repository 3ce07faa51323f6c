#include "app/SettingsFile.h"

#include "base/ExecutablePath.h"
#include "base/PathText.h"
#include "base/SafeFile.h"
#include "graph/AppearanceRules.h"
#include "input/WholeNumber.h"

// The header-only build of SimpleIni: its template code is compiled here.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* FileDialogs = "FileDialogs";
constexpr const char* GraphArrange = "GraphArrange";

// ---- Reading -------------------------------------------------------------------------

class ProfileReader {
public:
    explicit ProfileReader(const std::string& text)
        : ini_(/*isUtf8*/ false, /*multiKey: the first of repeated keys counts*/ true, /*multiLine*/ false)
    {
        ini_.SetQuotes(true);
        ini_.LoadData(text);
    }

    std::string Text(const char* section, const char* key, const std::string& fallback) const
    {
        const char* value = ini_.GetValue(section, key, nullptr);
        return value ? std::string(value) : fallback;
    }

    int Integer(const char* section, const char* key, int fallback) const
    {
        const char* value = ini_.GetValue(section, key, nullptr);
        if (!value)
            return fallback;
        return WholeNumberFromText(value, SettingsIntegerSyntax).value_or(fallback);
    }

    bool Boolean(const char* section, const char* key, bool fallback) const
    {
        return Integer(section, key, fallback ? 1 : 0) != 0;
    }

private:
    CSimpleIniA ini_;
};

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

// ---- Writing -------------------------------------------------------------------------

bool SameName(const std::string& a, const std::string& b)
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

std::string Trimmed(const std::string& text)
{
    std::size_t first = 0, last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// The file's lines, edited the way the profile functions write a key: the first section
// of that name, the first key of that name in it, its line replaced; a new key goes after
// the last key of the section, a new section at the end of the file. Lines are analysed
// exactly as the reader does (';' and '#' start comments).
class ProfileLines {
public:
    explicit ProfileLines(const std::string& text)
    {
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            if (end == std::string::npos) {
                lines_.push_back(text.substr(start));
                break;
            }
            lines_.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        if (!lines_.empty() && !lines_.front().empty() && lines_.front().back() == '\r')
            lineEnd_ = "\r";
    }

    void Set(const std::string& section, const std::string& key, const std::string& value)
    {
        std::size_t i = 0;
        while (i < lines_.size() && !IsSection(i, section))
            ++i;
        if (i == lines_.size()) {
            if (!lines_.empty() && !Trimmed(lines_.back()).empty())
                lines_.push_back(lineEnd_);
            lines_.push_back("[" + section + "]" + lineEnd_);
            lines_.push_back(key + "=" + OneLine(value) + lineEnd_);
            return;
        }
        std::size_t insertAt = i + 1;
        for (++i; i < lines_.size() && !SectionName(i); ++i) {
            const std::optional<std::string> name = KeyName(i);
            if (!name)
                continue;
            if (SameName(*name, key)) {
                const bool carriageReturn = !lines_[i].empty() && lines_[i].back() == '\r';
                lines_[i] = *name + "=" + OneLine(value) + (carriageReturn ? "\r" : "");
                return;
            }
            insertAt = i + 1;
        }
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), key + "=" + OneLine(value) + lineEnd_);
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
    std::string Content(std::size_t i) const
    {
        std::string line = lines_[i];
        if (i == 0 && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        return Trimmed(line);
    }

    std::optional<std::string> SectionName(std::size_t i) const
    {
        const std::string line = Content(i);
        const std::size_t close = line.find(']');
        if (line.empty() || line[0] != '[' || close == std::string::npos)
            return std::nullopt;
        return Trimmed(line.substr(1, close - 1));
    }

    std::optional<std::string> KeyName(std::size_t i) const
    {
        const std::string line = Content(i);
        if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[')
            return std::nullopt;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            return std::nullopt;
        std::string name = Trimmed(line.substr(0, equals));
        if (name.empty())
            return std::nullopt;
        return name;
    }

    // A value is one line: a line break in it would start a line of its own.
    static std::string OneLine(std::string value)
    {
        for (char& c : value)
            if (c == '\n' || c == '\r')
                c = ' ';
        return value;
    }

    bool IsSection(std::size_t i, const std::string& name) const
    {
        const std::optional<std::string> section = SectionName(i);
        return section && SameName(*section, name);
    }

    std::vector<std::string> lines_;   // without their '\n'
    std::string lineEnd_;              // "\r" in a file with CR LF line ends
};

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

AppSettings ReadSettings(const std::string& iniPath, const std::string& executableFolder)
{
    const ProfileReader file(ReadFileText(iniPath).value_or(std::string()));
    const AppSettings defaults;
    AppSettings s;

    s.UseWindowsOpenDialog = file.Boolean(FileDialogs, "UseWindowsOpenDialog", defaults.UseWindowsOpenDialog);
    s.UseSaveDialog = file.Boolean(FileDialogs, "UseSaveDialog", defaults.UseSaveDialog);
    s.UseFilter = file.Boolean(FileDialogs, "UseFilter", defaults.UseFilter);
    s.FilterStr = file.Text(FileDialogs, "FilterStr", defaults.FilterStr);
    s.LastDir = file.Text(FileDialogs, "LastDir", executableFolder);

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

bool WriteSettings(const std::string& iniPath, const AppSettings& s)
{
    std::error_code error;
    if (fs::exists(iniPath, error) && ::access(iniPath.c_str(), R_OK) != 0)
        return false;   // content we cannot read cannot be kept
    const std::optional<std::string> text = ReadFileText(iniPath);
    if (!text)
        return false;
    ProfileLines file(*text);

    file.Set(FileDialogs, "UseWindowsOpenDialog", BooleanText(s.UseWindowsOpenDialog));
    file.Set(FileDialogs, "UseSaveDialog", BooleanText(s.UseSaveDialog));
    file.Set(FileDialogs, "UseFilter", BooleanText(s.UseFilter));
    file.Set(FileDialogs, "FilterStr", s.FilterStr);
    file.Set(FileDialogs, "LastDir", s.LastDir);

    if (s.SavePreferences) {
        const GraphAppearance& a = s.Appearance;
        file.Set(GraphArrange, "notDrawDots", BooleanText(a.NoDots));
        file.Set(GraphArrange, "DotsArrange", std::to_string(a.DotsKind));
        file.Set(GraphArrange, "DotsSize", a.DotsSizeText);
        file.Set(GraphArrange, "DotsColor", std::to_string(a.DotsColor));
        file.Set(GraphArrange, "notDrawCurve", BooleanText(a.NoCurve));
        file.Set(GraphArrange, "CirveWide", a.CurveWidthText);
        file.Set(GraphArrange, "CirveColor", std::to_string(a.CurveColor));
    }
    file.Set(GraphArrange, "SavePreferences", BooleanText(s.SavePreferences));

    return ReplaceFile(iniPath, file.Text());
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
