// The settings file, read -> written -> read: whatever bytes the file held, the settings
// read back after a write are those that were written, and a second write changes no byte.
#include "app/SettingsFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool SameSettings(const AppSettings& a, const AppSettings& b)
{
    const GraphAppearance& p = a.Appearance;
    const GraphAppearance& q = b.Appearance;
    return a.UseWindowsOpenDialog == b.UseWindowsOpenDialog && a.UseSaveDialog == b.UseSaveDialog
        && a.UseFilter == b.UseFilter && a.FilterStr == b.FilterStr && a.LastDir == b.LastDir
        && a.SavePreferences == b.SavePreferences && p.NoDots == q.NoDots && p.DotsKind == q.DotsKind
        && p.DotsSizeText == q.DotsSizeText && p.DotsColor == q.DotsColor && p.NoCurve == q.NoCurve
        && p.CurveWidthText == q.CurveWidthText && p.CurveColor == q.CurveColor;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // On a memory file system where there is one, since every write syncs.
    static const std::string folder = [] {
        for (const char* parent : {"/dev/shm", "/tmp"}) {
            std::string name = std::string(parent) + "/approxia-fuzz-settings.XXXXXX";
            if (mkdtemp(name.data()))
                return name;
        }
        std::abort();
    }();
    const std::string path = folder + "/approxia.ini";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));

    const AppSettings first = ReadSettings(path, "/program");
    if (!WriteSettings(path, first))
        std::abort();
    const std::string written = Bytes(path);
    const AppSettings second = ReadSettings(path, "/program");
    if (!WriteSettings(path, second))
        std::abort();
    const std::string rewritten = Bytes(path);
    if (!SameSettings(first, second) || written != rewritten) {
        std::fprintf(stderr, "the settings read back differ (%s), or the second write changed the file (%s)\n",
                     SameSettings(first, second) ? "no" : "yes", written == rewritten ? "no" : "yes");
        std::abort();
    }
    return 0;
}
