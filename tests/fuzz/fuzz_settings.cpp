// The settings file against a plain reference of its grammar (SettingsReference.h): what
// the program reads from any bytes, and the file it writes back, both with the settings it
// read and with others, are the reference's; every line that it does not set comes back
// byte for byte. Then read -> written -> read: the settings read back after a write are
// those written, a second write changes no byte, and texts written into it (any UTF-8 for
// the shown ones, any bytes for the folder, no line feed) read back as they were. Some
// inputs also go through the file itself (written beside it, renamed over it).
//
// Lines longer than any setting come from short inputs: in the file's bytes, 0xFE H L C
// stands for the byte C repeated H * 256 + L times, and 0xFE 0xFE for one 0xFE (the file
// stops growing a little beyond three times the longest setting).
#include "SettingsReference.h"
#include "app/SettingsFile.h"
#include "base/CodePage.h"
#include "base/CommandErrors.h"
#include "graph/AppearanceRules.h"
#include "input/WholeNumber.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// A text for a message: long ones cut short.
std::string Clipped(const std::string& text)
{
    return text.size() <= 60 ? text : text.substr(0, 40) + "... (" + std::to_string(text.size()) + " bytes)";
}

// The names of the settings that differ, empty when none does.
std::string Differences(const AppSettings& a, const AppSettings& b)
{
    const GraphAppearance& p = a.Appearance;
    const GraphAppearance& q = b.Appearance;
    std::string names;
    auto note = [&names](bool same, const char* name) {
        if (!same)
            names += std::string(names.empty() ? "" : ", ") + name;
    };
    note(a.UseWindowsOpenDialog == b.UseWindowsOpenDialog, "UseWindowsOpenDialog");
    note(a.UseSaveDialog == b.UseSaveDialog, "UseSaveDialog");
    note(a.UseFilter == b.UseFilter, "UseFilter");
    note(a.FilterStr == b.FilterStr, ("FilterStr '" + Clipped(a.FilterStr) + "' / '" + Clipped(b.FilterStr) + "'").c_str());
    note(a.LastDir == b.LastDir, ("LastDir '" + Clipped(a.LastDir) + "' / '" + Clipped(b.LastDir) + "'").c_str());
    note(a.SavePreferences == b.SavePreferences, "SavePreferences");
    note(p.NoDots == q.NoDots, "notDrawDots");
    note(p.DotsKind == q.DotsKind, "DotsArrange");
    note(p.DotsSizeText == q.DotsSizeText, ("DotsSize '" + Clipped(p.DotsSizeText) + "' / '" + Clipped(q.DotsSizeText) + "'").c_str());
    note(p.DotsColor == q.DotsColor, "DotsColor");
    note(p.NoCurve == q.NoCurve, "notDrawCurve");
    note(p.CurveWidthText == q.CurveWidthText, ("CirveWide '" + Clipped(p.CurveWidthText) + "' / '" + Clipped(q.CurveWidthText) + "'").c_str());
    note(p.CurveColor == q.CurveColor, "CirveColor");
    note(p.ConfidenceBand == q.ConfidenceBand, "ConfidenceBand");
    note(p.PredictionBand == q.PredictionBand, "PredictionBand");
    return names;
}

[[noreturn]] void Fail(const char* what, const std::string& differences = {})
{
    std::fprintf(stderr, "settings round trip: %s %s\n", what, differences.c_str());
    std::abort();
}

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Texts for the settings from the input's tail: pieces separated by 0xFF, line feeds left
// out (a line holds a value).
std::string NextText(std::string_view& tail)
{
    const std::size_t end = tail.find('\xFF');
    std::string text(tail.substr(0, end));
    tail.remove_prefix(end == std::string_view::npos ? tail.size() : end + 1);
    std::erase(text, '\n');
    return text;
}

// The file's bytes from their coded form, at most a few lines longer than any setting, as
// long files only repeat what short ones show.
std::string Expanded(std::string_view coded)
{
    std::string bytes;
    for (std::size_t i = 0; i < coded.size() && bytes.size() <= 3 * MaxSettingsLineLength; ++i) {
        if (coded[i] != '\xFE') {
            bytes += coded[i];
        } else if (i + 1 < coded.size() && coded[i + 1] == '\xFE') {
            bytes += coded[++i];
        } else if (i + 3 < coded.size()) {
            const std::size_t count = std::size_t(std::uint8_t(coded[i + 1])) * 256 + std::uint8_t(coded[i + 2]);
            bytes.append(count, coded[i + 3]);
            i += 3;
        }
    }
    return bytes;
}

// ---- What the reference makes of the file ----------------------------------------------

std::string Shown(const std::string& stored)
{
    try {
        return Utf8OrWindows1251(stored);
    } catch (const CommandError&) {
        return stored;
    }
}

AppSettings ReferenceSettings(const reference::IniFile& file)
{
    const AppSettings defaults;
    const auto integer = [&file](const char* section, const char* key, int fallback) {
        const std::optional<std::string> value = file.Get(section, key);
        return value ? WholeNumberFromText(*value, SettingsIntegerSyntax).value_or(fallback) : fallback;
    };
    const auto boolean = [&](const char* section, const char* key, bool fallback) {
        return integer(section, key, fallback) != 0;
    };
    const auto text = [&file](const char* section, const char* key, const std::string& fallback) {
        const std::optional<std::string> value = file.Get(section, key);
        return value ? Shown(*value) : fallback;
    };
    const auto color = [&](const char* key, GraphColor fallback) {
        const int stored = integer("GraphArrange", key, int(fallback));
        return stored >= 0 && StandardColorIndex(GraphColor(stored)) >= 0 ? GraphColor(stored) : fallback;
    };
    AppSettings s;
    s.UseWindowsOpenDialog = boolean("FileDialogs", "UseWindowsOpenDialog", false);
    s.UseSaveDialog = boolean("FileDialogs", "UseSaveDialog", false);
    s.UseFilter = boolean("FileDialogs", "UseFilter", true);
    s.FilterStr = text("FileDialogs", "FilterStr", defaults.FilterStr);
    s.LastDir = file.Get("FileDialogs", "LastDir").value_or("/program");
    GraphAppearance& a = s.Appearance;
    a.NoDots = boolean("GraphArrange", "notDrawDots", false);
    a.DotsKind = integer("GraphArrange", "DotsArrange", 0);
    if (a.DotsKind < 0 || a.DotsKind > 3)
        a.DotsKind = 0;
    a.DotsSizeText = text("GraphArrange", "DotsSize", defaults.Appearance.DotsSizeText);
    a.DotsColor = color("DotsColor", defaults.Appearance.DotsColor);
    a.NoCurve = boolean("GraphArrange", "notDrawCurve", false);
    a.CurveWidthText = text("GraphArrange", "CirveWide", defaults.Appearance.CurveWidthText);
    a.CurveColor = color("CirveColor", defaults.Appearance.CurveColor);
    a.ConfidenceBand = boolean("GraphArrange", "ConfidenceBand", false);
    a.PredictionBand = boolean("GraphArrange", "PredictionBand", false);
    s.SavePreferences = boolean("GraphArrange", "SavePreferences", true);
    return s;
}

// The file the reference writes, key by key in the program's order: the five of
// "FileDialogs", the appearance when it is to be saved, "SavePreferences". A shown text
// that shows as the stored one is stored as it was.
std::string ReferenceWrite(std::string_view bytes, const AppSettings& s)
{
    reference::IniFile file(bytes, MaxSettingsLineLength);
    const auto flag = [](bool value) { return std::string(value ? "1" : "0"); };
    const auto text = [&file](const char* section, const char* key, const std::string& shown) {
        const std::optional<std::string> stored = file.Get(section, key);
        file.Set(section, key, stored && Shown(*stored) == shown ? *stored : shown, true);
    };
    file.Set("FileDialogs", "UseWindowsOpenDialog", flag(s.UseWindowsOpenDialog), false);
    file.Set("FileDialogs", "UseSaveDialog", flag(s.UseSaveDialog), false);
    file.Set("FileDialogs", "UseFilter", flag(s.UseFilter), false);
    text("FileDialogs", "FilterStr", s.FilterStr);
    file.Set("FileDialogs", "LastDir", s.LastDir, true);
    if (s.SavePreferences) {
        const GraphAppearance& a = s.Appearance;
        file.Set("GraphArrange", "notDrawDots", flag(a.NoDots), false);
        file.Set("GraphArrange", "DotsArrange", std::to_string(a.DotsKind), false);
        text("GraphArrange", "DotsSize", a.DotsSizeText);
        file.Set("GraphArrange", "DotsColor", std::to_string(a.DotsColor), false);
        file.Set("GraphArrange", "notDrawCurve", flag(a.NoCurve), false);
        text("GraphArrange", "CirveWide", a.CurveWidthText);
        file.Set("GraphArrange", "CirveColor", std::to_string(a.CurveColor), false);
        file.Set("GraphArrange", "ConfidenceBand", flag(a.ConfidenceBand), false);
        file.Set("GraphArrange", "PredictionBand", flag(a.PredictionBand), false);
    }
    file.Set("GraphArrange", "SavePreferences", flag(s.SavePreferences), false);

    // Every line of the file that was not set is still there, unchanged and in order.
    const reference::IniFile before(bytes, MaxSettingsLineLength);
    std::size_t next = 0;
    for (const reference::IniFile::Line& line : file.Lines()) {
        if (!line.from)
            continue;
        if (*line.from < next || line.bytes != before.Lines()[*line.from].bytes)
            Fail("the reference lost a line");
        next = *line.from + 1;
    }
    return file.Text();
}

// Whether every line of `bytes` but those of the keys written comes back in `written`,
// byte for byte and in order. Lines ended by a line feed; the last may lack it in `bytes`.
bool KeepsTheOtherLines(std::string_view bytes, std::string_view written, const AppSettings& s)
{
    const reference::IniFile before(bytes, MaxSettingsLineLength);
    std::vector<bool> set(before.Lines().size(), false);
    const auto mark = [&](const char* section, const char* key) {
        if (const std::optional<std::size_t> line = before.KeyLine(section, key))
            set[*line] = true;
    };
    for (const char* key : {"UseWindowsOpenDialog", "UseSaveDialog", "UseFilter", "FilterStr", "LastDir"})
        mark("FileDialogs", key);
    if (s.SavePreferences)
        for (const char* key : {"notDrawDots", "DotsArrange", "DotsSize", "DotsColor", "notDrawCurve", "CirveWide",
                                "CirveColor", "ConfidenceBand", "PredictionBand"})
            mark("GraphArrange", key);
    mark("GraphArrange", "SavePreferences");
    const reference::IniFile after(written, MaxSettingsLineLength);
    std::size_t at = 0;
    for (std::size_t i = 0; i < before.Lines().size(); ++i) {
        if (set[i])
            continue;
        while (at < after.Lines().size() && after.Lines()[at].bytes != before.Lines()[i].bytes)
            ++at;
        if (at == after.Lines().size())
            return false;
        ++at;
    }
    return true;
}

void CompareWithTheReference(std::string_view bytes, const AppSettings& s, const char* which)
{
    const std::string written = SettingsIntoBytes(bytes, s);
    if (written != ReferenceWrite(bytes, s)) {
        std::fprintf(stderr, "with %s:\n", which);
        Fail("the file written differs from the reference's");
    }
    if (!KeepsTheOtherLines(bytes, written, s)) {
        std::fprintf(stderr, "with %s:\n", which);
        Fail("a line that is not set did not come back as it was");
    }
}

void FileRoundTrip(std::string_view bytes)
{
    // On a memory file system where there is one, since every write syncs; removed at exit.
    static const struct Folder {
        std::string path;
        Folder()
        {
            for (const char* parent : {"/dev/shm", "/tmp"}) {
                path = std::string(parent) + "/approxia-fuzz-settings.XXXXXX";
                if (mkdtemp(path.data()))
                    return;
            }
            std::abort();
        }
        ~Folder() { std::filesystem::remove_all(path); }
    } folder;
    const std::string path = folder.path + "/approxia.ini";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    const AppSettings first = ReadSettings(path, "/program");
    if (!WriteSettings(path, first))
        Fail("the file could not be written");
    if (const std::string d = Differences(first, ReadSettings(path, "/program")); !d.empty())
        Fail("the file's settings read back differ:", d);
    if (Bytes(path) != SettingsIntoBytes(bytes, first))
        Fail("the file differs from the bytes written");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // Byte 0: how many bytes of the rest are the file (in 1/256ths); the others give texts
    // and switches to write into it.
    const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::string_view coded = rest.substr(0, rest.size() * data[0] / 255);
    std::string_view tail = rest.substr(coded.size());
    const std::string bytes = Expanded(coded);

    const AppSettings first = SettingsFromBytes(bytes, "/program");
    if (const std::string d = Differences(ReferenceSettings(reference::IniFile(bytes, MaxSettingsLineLength)), first);
        !d.empty())
        Fail("the settings read differ from the reference's:", d);
    CompareWithTheReference(bytes, first, "the settings read");
    const std::string written = SettingsIntoBytes(bytes, first);
    const AppSettings second = SettingsFromBytes(written, "/program");
    if (const std::string d = Differences(first, second); !d.empty())
        Fail("the settings read back after writing what was read differ:", d);
    if (SettingsIntoBytes(written, second) != written)
        Fail("a second write changed the bytes");

    AppSettings changed = first;
    changed.UseWindowsOpenDialog = data[1] & 1;
    changed.UseSaveDialog = data[1] & 2;
    changed.UseFilter = data[1] & 4;
    changed.SavePreferences = data[1] & 8;
    changed.Appearance.NoDots = data[1] & 16;
    changed.Appearance.NoCurve = data[1] & 32;
    changed.Appearance.ConfidenceBand = data[1] & 64;
    changed.Appearance.PredictionBand = data[1] & 128;
    // The shown texts come from edit boxes, so they are UTF-8; the folder is any bytes.
    changed.FilterStr = Utf8OrWindows1251(NextText(tail));
    changed.LastDir = NextText(tail);
    changed.Appearance.DotsSizeText = Utf8OrWindows1251(NextText(tail));
    changed.Appearance.CurveWidthText = Utf8OrWindows1251(NextText(tail));
    AppSettings wanted = changed;
    if (!changed.SavePreferences)
        wanted.Appearance = first.Appearance;  // not written: what the file held stays
    CompareWithTheReference(bytes, changed, "other settings");
    const AppSettings readBack = SettingsFromBytes(SettingsIntoBytes(bytes, changed), "/program");
    if (const std::string d = Differences(wanted, readBack); !d.empty())
        Fail("settings written into the file read back otherwise:", d);

    if (data[1] >> 4 == 0xF)
        FileRoundTrip(bytes);
    return 0;
}
