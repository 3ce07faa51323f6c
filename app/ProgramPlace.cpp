#include "app/ProgramPlace.h"

#include "base/DriveCheck.h"
#include "base/ExecutablePath.h"
#include "base/PathText.h"
#include "base/ProgramFiles.h"
#include "app/SettingsFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// Judged for the user the program runs as, as writing the file will be.
bool Writable(const std::string& path)
{
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

std::string UserConfigFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return config;
    const char* home = std::getenv("HOME");
    std::string folder = home && *home ? home : std::string();
    if (folder.empty())
        if (const passwd* user = ::getpwuid(::geteuid()); user && user->pw_dir)
            folder = user->pw_dir;
    return folder + "/.config";
}

} // namespace

std::string SettingsLocation(const std::string& executablePath)
{
    const std::string beside = SettingsFilePath(executablePath);
    const std::string folder = FolderOf(executablePath);
    if (Writable(folder) && (Writable(beside) || !InstalledForTheSystem(folder)))
        return beside;
    return UserConfigFolder() + "/approxia/approxia.ini";
}

bool MakeSettingsFolder(const std::string& settingsPath)
{
    const std::string folder = FolderOf(settingsPath);
    std::error_code error;
    if (std::filesystem::is_directory(folder, error))
        return true;
    // Only the user reads the folders of his settings.
    const std::filesystem::path parent = std::filesystem::path(folder).parent_path();
    if (!std::filesystem::exists(parent, error) && ::mkdir(parent.c_str(), 0700) != 0)
        return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || std::filesystem::is_directory(folder, error);
}

ProgramPlace ProgramPlaceOf(const std::string& executable)
{
    ProgramPlace place;
    place.SettingsPath = SettingsLocation(executable);
    if (place.SettingsPath != SettingsFilePath(executable)) {
        MakeSettingsFolder(place.SettingsPath);
        place.SettingsStart = SettingsFilePath(executable);
    }
    place.ExecutableFolder = ExamplesFolder(FolderOf(executable));
    return place;
}

ProgramPlace RunningProgramPlace()
{
    ProgramPlace place = ProgramPlaceOf(ExecutablePath());
    place.OnFixedDisk = ExecutableOnFixedDisk();
    return place;
}
