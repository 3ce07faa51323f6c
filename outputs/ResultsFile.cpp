#include "outputs/ResultsFile.h"

#include "base/CodePage.h"
#include "base/CommandErrors.h"
#include "base/PathText.h"
#include "base/ProgramState.h"
#include "base/SafeFile.h"
#include "base/UserInterface.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct OpenedFile {
    int fd = -1;
    bool created = false;
    bool appended = false;  // an existing regular file of originalSize bytes
    off_t originalSize = 0;
};

// Puts the file back as it was before this save and throws the failure of `action`.
[[noreturn]] void FailAndRestore(OpenedFile& file, const std::string& path, const char* action, int error)
{
    if (file.fd >= 0) {
        if (file.appended)
            (void)!ftruncate(file.fd, file.originalSize);
        close(file.fd);
    } else if (file.appended) {
        (void)!truncate(path.c_str(), file.originalSize);
    }
    if (file.created)
        unlink(path.c_str());
    throw FileError::FromErrno(action, path, error);
}

void WriteAll(OpenedFile& file, const std::string& path, const std::string& bytes)
{
    if (const int error = WriteEverything(file.fd, bytes.data(), bytes.size()))
        FailAndRestore(file, path, "write", error);
}

} // namespace

std::string ResultsFilePath(const std::string& dataFileName)
{
    return WithoutExtension(dataFileName) + ".res";
}

std::string ResultsRecord(const std::vector<std::string>& memoLines)
{
    std::string text = "\r\n";
    for (const std::string& line : memoLines) {
        for (const char c : line) {
            if (c == '\n')
                text += '\r';
            text += c;
        }
        text += "\r\n";
    }
    text += "\r\n";
    return ToWindows1251(text);
}

bool SaveResults(const std::vector<std::string>& memoLines, bool useSaveDialog)
{
    const auto chosen = PathToSave(ResultsFilePath(Program.DataFileName), useSaveDialog);
    if (!chosen)
        return false;
    const std::string& path = *chosen;
    const std::string record = ResultsRecord(memoLines);
    const std::string name = FileNameOf(path);

    std::error_code ignored;
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
    OpenedFile file;
    if (exists) {
        Dialogs().ShowMessage("Файл " + name + " уже существует.\n Записи будут добавлены в этот файл.", "Запись");
        // Non-blocking only for the open itself, so that a pipe without a reader cannot hang us.
        file.fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
        if (file.fd < 0)
            throw FileError::FromErrno("open", path, errno);
        struct stat info {};
        if (fstat(file.fd, &info) == 0 && S_ISREG(info.st_mode)) {
            file.appended = true;
            file.originalSize = info.st_size;
        }
        fcntl(file.fd, F_SETFL, fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
    } else {
        file.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file.fd < 0)
            throw FileError::FromErrno("create", path, errno);
        file.created = true;
        if (!useSaveDialog)
            Dialogs().ShowMessage("Запись произведена. Файл " + name, "Запись");
    }
    WriteAll(file, path, record);
    const int fd = file.fd;
    file.fd = -1;
    if (close(fd) != 0 && errno != EINTR)
        FailAndRestore(file, path, "close", errno);
    return true;
}
