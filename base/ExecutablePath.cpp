#include "base/ExecutablePath.h"

#include "base/PathText.h"

#include <filesystem>
#include <system_error>

std::string ExecutablePath()
{
    std::error_code error;
    const auto path = std::filesystem::canonical("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::string ExecutableFolder()
{
    return FolderOf(ExecutablePath());
}
