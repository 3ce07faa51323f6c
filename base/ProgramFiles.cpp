#include "base/ProgramFiles.h"

#include "base/PathText.h"

#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

#ifndef APPROXIA_MODULE_FOLDER
#define APPROXIA_MODULE_FOLDER "lib/approxia"
#endif

// PREFIX/FOLDER for an executable in PREFIX/bin.
std::string SystemFolder(const std::string& executableFolder, const char* folder)
{
    return FolderOf(executableFolder) + "/" + folder;
}

bool Exists(const std::string& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

} // namespace

bool InstalledForTheSystem(const std::string& executableFolder)
{
    return !Exists(executableFolder + "/" + HelpPageName)
           && Exists(SystemFolder(executableFolder, "share/approxia") + "/" + HelpPageName);
}

std::string HelpPagePath(const std::string& executableFolder)
{
    return (InstalledForTheSystem(executableFolder) ? SystemFolder(executableFolder, "share/approxia") : executableFolder) + "/"
           + HelpPageName;
}

std::string ExamplesFolder(const std::string& executableFolder)
{
    return InstalledForTheSystem(executableFolder) ? SystemFolder(executableFolder, "share/approxia/examples")
                                                   : executableFolder;
}

std::string ModulePath(const std::string& executableFolder, const std::string& name)
{
    const std::string beside = executableFolder + "/" + name;
    const std::string system = SystemFolder(executableFolder, APPROXIA_MODULE_FOLDER) + "/" + name;
    return Exists(beside) || !Exists(system) ? beside : system;
}
