// The settings file, read -> written -> read. Whatever bytes the file holds: the settings
// read back after a write are those written, a second write changes no byte, and texts
// written into it (any UTF-8 for the shown ones, any bytes for the folder, no line feed)
// read back as they were. Some inputs also go through the file itself (written beside
// it, renamed over it).
#include "app/SettingsFile.h"
#include "base/CodePage.h"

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
    note(a.FilterStr == b.FilterStr, ("FilterStr '" + a.FilterStr + "' / '" + b.FilterStr + "'").c_str());
    note(a.LastDir == b.LastDir, ("LastDir '" + a.LastDir + "' / '" + b.LastDir + "'").c_str());
    note(a.SavePreferences == b.SavePreferences, "SavePreferences");
    note(p.NoDots == q.NoDots, "notDrawDots");
    note(p.DotsKind == q.DotsKind, "DotsArrange");
    note(p.DotsSizeText == q.DotsSizeText, ("DotsSize '" + p.DotsSizeText + "' / '" + q.DotsSizeText + "'").c_str());
    note(p.DotsColor == q.DotsColor, "DotsColor");
    note(p.NoCurve == q.NoCurve, "notDrawCurve");
    note(p.CurveWidthText == q.CurveWidthText, ("CirveWide '" + p.CurveWidthText + "' / '" + q.CurveWidthText + "'").c_str());
    note(p.CurveColor == q.CurveColor, "CirveColor");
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
    const std::string_view bytes = rest.substr(0, rest.size() * data[0] / 255);
    std::string_view tail = rest.substr(bytes.size());

    const AppSettings first = SettingsFromBytes(bytes, "/program");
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
    // The shown texts come from edit boxes, so they are UTF-8; the folder is any bytes.
    changed.FilterStr = Utf8OrWindows1251(NextText(tail));
    changed.LastDir = NextText(tail);
    changed.Appearance.DotsSizeText = Utf8OrWindows1251(NextText(tail));
    changed.Appearance.CurveWidthText = Utf8OrWindows1251(NextText(tail));
    AppSettings wanted = changed;
    if (!changed.SavePreferences)
        wanted.Appearance = first.Appearance;  // not written: what the file held stays
    const AppSettings readBack = SettingsFromBytes(SettingsIntoBytes(bytes, changed), "/program");
    if (const std::string d = Differences(wanted, readBack); !d.empty())
        Fail("settings written into the file read back otherwise:", d);

    if (data[1] >> 4 == 0xF)
        FileRoundTrip(bytes);
    return 0;
}
