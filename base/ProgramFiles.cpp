#include "base/ProgramFiles.h"

#include "base/PathText.h"

#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// PREFIX/KIND/approxia for an executable in PREFIX/bin.
std::string SystemFolder(const std::string& executableFolder, const char* kind)
{
    return FolderOf(executableFolder) + "/" + kind + "/approxia";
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
           && Exists(SystemFolder(executableFolder, "share") + "/" + HelpPageName);
}

std::string HelpPagePath(const std::string& executableFolder)
{
    return (InstalledForTheSystem(executableFolder) ? SystemFolder(executableFolder, "share") : executableFolder) + "/"
           + HelpPageName;
}

std::string ExamplesFolder(const std::string& executableFolder)
{
    return InstalledForTheSystem(executableFolder) ? SystemFolder(executableFolder, "share") + "/examples"
                                                   : executableFolder;
}

std::string ModulePath(const std::string& executableFolder, const std::string& name)
{
    const std::string beside = executableFolder + "/" + name;
    const std::string system = SystemFolder(executableFolder, "lib") + "/" + name;
    return Exists(beside) || !Exists(system) ? beside : system;
}
