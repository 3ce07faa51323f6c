#include "outputs/ResultsFile.h"

#include "base/CodePage.h"
#include "base/CommandErrors.h"
#include "base/PathText.h"
#include "base/SafeFile.h"
#include "base/UserInterface.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct OpenedFile {
    int fd = -1;
    bool created = false;   // by this save
    bool regular = false;   // a regular file, locked; sizeUnderLock is its length then
    off_t sizeUnderLock = 0;
};

// Puts the file back as this save found it once it held the lock, and throws the failure
// of `action`. The lock is still held, so no other save has written since: cutting back to
// that length removes exactly this save's bytes. A file this save created and found empty
// is removed; a save waiting for its lock, or about to open it, then finds it gone and
// starts again.
[[noreturn]] void FailAndRestore(OpenedFile& file, const std::string& path, const char* action, int error)
{
    if (file.created && file.sizeUnderLock == 0)
        unlink(path.c_str());
    else if (file.regular)
        (void)!ftruncate(file.fd, file.sizeUnderLock);
    close(file.fd);
    throw FileError::FromErrno(action, path, error);
}

void WriteAll(OpenedFile& file, const std::string& path, const std::string& bytes)
{
    if (const int error = WriteEverything(file.fd, bytes.data(), bytes.size()))
        FailAndRestore(file, path, "write", error);
}

// Opens an existing file for appending. Non-blocking only for the open itself, so that a
// pipe without a reader cannot hang us.
int OpenToAppend(const std::string& path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Takes the exclusive lock of a regular file and notes its length under the lock. False
// when the path no longer names the file opened (a failed save removed the file it had
// created while this one waited): the save then starts again.
bool LockIfRegular(OpenedFile& file, const std::string& path)
{
    struct stat opened {};
    if (fstat(file.fd, &opened) != 0 || !S_ISREG(opened.st_mode))
        return true;
    // Without locks on this file system the save goes on unlocked.
    while (flock(file.fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat named {};
    if (fstat(file.fd, &opened) != 0 || opened.st_nlink == 0 || stat(path.c_str(), &named) != 0
        || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
        return false;
    file.regular = true;
    file.sizeUnderLock = opened.st_size;
    return true;
}

} // namespace

std::string ResultsFilePath(const std::string& dataFileName)
{
    return WithoutExtension(dataFileName) + ".res";
}

std::string ResultsRecord(const std::vector<std::string>& lines)
{
    std::string text = "\r\n";
    for (const std::string& line : lines) {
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

bool SaveResults(const std::vector<std::string>& lines, const std::string& dataFileName, bool useSaveDialog)
{
    const auto chosen = PathToSave(ResultsFilePath(dataFileName), useSaveDialog);
    if (!chosen)
        return false;
    const std::string& path = *chosen;
    const std::string record = ResultsRecord(lines);
    const std::string name = FileNameOf(path);

    const std::string exists = "Файл " + name + " уже существует.\n Записи будут добавлены в этот файл.";
    bool told = false;  // one message per save, even when it has to start again
    auto tell = [&told](const std::string& text) {
        if (!told)
            Dialogs().ShowMessage(text, "Запись");
        told = true;
    };
    OpenedFile file;
    for (;;) {
        file = OpenedFile{};
        std::error_code ignored;
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ignored))) {
            // Appending even here: another save may take the lock first (while the notice
            // below is open, say) and write its record, which this one must follow.
            file.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0666);
            if (file.fd >= 0) {
                file.created = true;
                if (!useSaveDialog)
                    tell("Запись произведена. Файл " + name);
            } else if (errno != EEXIST) {
                throw FileError::FromErrno("create", path, errno);
            }
            // EEXIST: another save created it meanwhile; this one appends to it.
        }
        if (file.fd < 0) {
            tell(exists);
            file.fd = OpenToAppend(path);
            if (file.fd < 0) {
                const int error = errno;
                // Gone since it was seen: the save that created it failed and removed it
                // (and another may have created it again since). A link to nothing stays
                // an error: no save creates the file a link names.
                if (error == ENOENT && !std::filesystem::is_symlink(std::filesystem::symlink_status(path, ignored)))
                    continue;
                throw FileError::FromErrno("open", path, error);
            }
        }
        if (LockIfRegular(file, path))
            break;
        close(file.fd);
    }
    // One write for the whole record (more only when the system writes less at a time).
    WriteAll(file, path, record);
    // A second descriptor keeps the lock while the first is closed, so that a failed close
    // can still cut the record off safely.
    const int keeper = dup(file.fd);
    if (close(file.fd) != 0 && errno != EINTR) {
        const int error = errno;
        file.fd = keeper;
        FailAndRestore(file, path, "close", error);
    }
    if (keeper >= 0)
        close(keeper);
    return true;
}
