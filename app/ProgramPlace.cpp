#include "app/ProgramPlace.h"

#include "base/DriveCheck.h"
#include "base/ExecutablePath.h"
#include "base/PathText.h"
#include "base/ProgramFiles.h"
#include "base/SafeFile.h"
#include "app/SettingsFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

// Judged for the user the program runs as, as writing the file will be.
bool Writable(const std::string& path)
{
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// The user's base folder that the XDG variable `variable` names when it is an absolute
// path, else HOME/`inHome`.
std::string UserFolder(const char* variable, const char* inHome)
{
    const char* named = std::getenv(variable);
    if (named && named[0] == '/')
        return named;
    const char* home = std::getenv("HOME");
    std::string folder = home && *home ? home : std::string();
    if (folder.empty())
        if (const passwd* user = ::getpwuid(::geteuid()); user && user->pw_dir)
            folder = user->pw_dir;
    return folder + "/" + inHome;
}

// Makes `folder` when it is missing, with at most `depth` - 1 of the folders above it
// that are missing too; only the user reads the folders made. True when it is there.
bool MakeUserFolder(const std::string& folder, int depth)
{
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return true;
    if (depth <= 0 || folder.empty() || folder == "/" || !MakeUserFolder(FolderOf(folder), depth - 1))
        return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || std::filesystem::is_directory(folder, error);
}

// Copies the regular files of `from` into the new folder `to`, each written whole. When
// one cannot be copied, what was copied goes again with the folder, and false is returned.
bool CopyExamples(const std::string& from, const std::string& to)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_directory(from, error) || !MakeUserFolder(to, 4))
        return false;
    bool copied = true;
    for (fs::directory_iterator entry(from, error), end; copied && !error && entry != end; entry.increment(error)) {
        if (!entry->is_regular_file(error))
            continue;
        std::ifstream in(entry->path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        copied = in && ReplaceFileContent(to + "/" + entry->path().filename().string(), bytes.str()) == 0;
    }
    if (copied && !error)
        return true;
    fs::remove_all(to, error);
    return false;
}

} // namespace

std::string UserExamplesFolder()
{
    return UserFolder("XDG_DATA_HOME", ".local/share") + "/approxia/examples";
}

std::string StartingFolder(const std::string& executableFolder)
{
    const std::string examples = ExamplesFolder(executableFolder);
    if (!InstalledForTheSystem(executableFolder))
        return examples;
    const std::string copy = UserExamplesFolder();
    std::error_code error;
    if (std::filesystem::is_directory(copy, error) || CopyExamples(examples, copy))
        return copy;
    return examples;
}

std::string SettingsLocation(const std::string& executablePath)
{
    const std::string beside = SettingsFilePath(executablePath);
    const std::string folder = FolderOf(executablePath);
    if (Writable(folder) && (Writable(beside) || !InstalledForTheSystem(folder)))
        return beside;
    return UserFolder("XDG_CONFIG_HOME", ".config") + "/approxia/approxia.ini";
}

bool MakeSettingsFolder(const std::string& settingsPath)
{
    return MakeUserFolder(FolderOf(settingsPath), 2);
}

ProgramPlace ProgramPlaceOf(const std::string& executable)
{
    ProgramPlace place;
    place.SettingsPath = SettingsLocation(executable);
    if (place.SettingsPath != SettingsFilePath(executable)) {
        MakeSettingsFolder(place.SettingsPath);
        place.SettingsStart = SettingsFilePath(executable);
    }
    place.ExecutableFolder = StartingFolder(FolderOf(executable));
    return place;
}

ProgramPlace RunningProgramPlace()
{
    ProgramPlace place = ProgramPlaceOf(ExecutablePath());
    place.OnFixedDisk = ExecutableOnFixedDisk();
    return place;
}
