#include "base/SafeFile.h"

#include "base/PathText.h"

#include <atomic>
#include <csignal>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The file a path names: links are followed, one after the other, to the file the last
// one names, which need not exist yet. A relative link is read from the folder that holds
// it. A loop of links gives the path itself.
std::string FollowLinks(const std::string& path)
{
    fs::path current = path;
    for (int links = 0; links < 40; ++links) {
        std::error_code error;
        if (!fs::is_symlink(current, error))
            return current.string();
        const fs::path target = fs::read_symlink(current, error);
        if (error)
            return path;
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return path;
}

std::atomic<bool> unnamedFilesUsed{true};

// Open files that have no name can be given one through /proc (or, without it, by a
// process that may link any file it has open).
bool UnnamedFilesCanBeNamed()
{
    return ::access("/proc/self/fd", X_OK) == 0;
}

// The errors by which open() says that a file system, or the kernel, makes no files
// without a name: the named temporary file serves there.
bool NoUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Gives the file without a name open as `fd` the name `path`. Returns 0, or the error
// number: EEXIST when an entry of that name exists, which is never replaced.
int NameUnnamedFile(int fd, const std::string& path)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    const int error = errno;
    if (error != ENOENT || UnnamedFilesCanBeNamed())
        return error;
    return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

// A name for the temporary file, hidden and beside the target, different at every call.
std::string TemporaryName(const std::string& target)
{
    static std::atomic<unsigned long long> counter{0};
    const std::string folder = FolderOf(target);
    // Short enough whatever the length of the file name.
    const std::string prefix = (folder.empty() ? std::string(".") : folder) + "/." + FileNameOf(target).substr(0, 200);
    unsigned long long seed = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    seed ^= static_cast<unsigned long long>(::getpid()) << 32;
    seed += counter.fetch_add(1) * 0x9E3779B97F4A7C15ull;
    static constexpr char Digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix = ".";
    for (int i = 0; i < 8; ++i, seed /= 36)
        suffix += Digits[seed % 36];
    return prefix + suffix;
}

} // namespace

void UseUnnamedFiles(bool use)
{
    unnamedFilesUsed = use;
}

void IgnoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

int WriteEverything(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(fd, bytes + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : ENOSPC;
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

FileReplacement::FileReplacement(const std::string& path) : target_(FollowLinks(path))
{
    struct stat old {};
    const bool existed = ::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (unnamedFilesUsed && UnnamedFilesCanBeNamed()) {
        const std::string folder = FolderOf(target_);
        fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        unnamed_ = fd_ >= 0;
        if (!unnamed_ && !NoUnnamedFiles(errno)) {
            Fail("create", errno);
            return;
        }
    }
    for (int attempt = 0; !unnamed_ && attempt < 100; ++attempt) {
        std::string name = TemporaryName(target_);
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temporary_ = std::move(name);
            break;
        }
        if (errno != EEXIST) {
            Fail("create", errno);
            return;
        }
    }
    if (fd_ < 0) {
        Fail("create", EEXIST);
        return;
    }
    if (existed && ::fchmod(fd_, old.st_mode & 07777) != 0)
        Fail("write", errno);
}

FileReplacement::~FileReplacement()
{
    if (!committed_ && !Failed())
        Fail("write", ECANCELED);
}

void FileReplacement::Fail(const char* action, int error)
{
    if (error_ == 0) {
        error_ = error != 0 ? error : EIO;
        action_ = action;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

bool FileReplacement::Write(const void* data, std::size_t size)
{
    if (Failed() || committed_)
        return false;
    if (const int error = WriteEverything(fd_, data, size)) {
        Fail("write", error);
        return false;
    }
    return true;
}

bool FileReplacement::Finish()
{
    if (fd_ < 0 || synced_)
        return true;
    if (::fsync(fd_) != 0) {
        Fail("write", errno);
        return false;
    }
    synced_ = true;
    // A file without a name lives only as long as it is open: it is closed once placed.
    if (unnamed_)
        return true;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        Fail("write", errno);
        return false;
    }
    return true;
}

bool FileReplacement::NameTemporarily()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryName(target_);
        const int error = NameUnnamedFile(fd_, name);
        if (error == 0) {
            temporary_ = std::move(name);
            return true;
        }
        if (error != EEXIST) {
            Fail("write", error);
            return false;
        }
    }
    Fail("write", EEXIST);
    return false;
}

void FileReplacement::Placed(const std::string& path)
{
    if (fd_ >= 0) {
        ::close(fd_);   // synced: what the close could report has been reported
        fd_ = -1;
    }
    temporary_.clear();
    committed_ = true;
    // The new name itself reaches the disk with the folder.
    std::error_code ignored;
    const std::string folder = FolderOf(fs::absolute(path, ignored).string());
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

bool FileReplacement::Commit()
{
    if (Failed() || committed_ || !Finish())
        return false;
    if (unnamed_) {
        // No file of that name yet: the new one takes the name at once.
        const int error = NameUnnamedFile(fd_, target_);
        if (error == 0) {
            Placed(target_);
            return true;
        }
        // Otherwise it gets a name of its own beside the old one, to be renamed over it:
        // a name it holds only for that moment.
        if (error != EEXIST) {
            Fail("write", error);
            return false;
        }
        if (!NameTemporarily())
            return false;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        Fail("write", errno);
        return false;
    }
    Placed(target_);
    return true;
}

bool FileReplacement::CommitOver(const std::string& path)
{
    const std::string target = FollowLinks(path);
    if (target == target_)
        return Commit();
    if (Failed() || committed_)
        return false;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)
        && (fd_ >= 0 ? ::fchmod(fd_, old.st_mode & 07777) : ::chmod(temporary_.c_str(), old.st_mode & 07777)) != 0) {
        Fail("write", errno);
        return false;
    }
    target_ = target;
    return Commit();
}

FileReplacement::Placement FileReplacement::CommitAsNew(const std::string& path)
{
    if (Failed() || committed_ || !Finish())
        return Placement::Failed;
    int error = 0;
    if (unnamed_) {
        // A link never replaces an existing entry.
        error = NameUnnamedFile(fd_, path);
    } else if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        error = errno;
        // A file system without that kind of rename: a second link refuses an existing
        // name as well, and the temporary name is then let go.
        if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
            error = ::link(temporary_.c_str(), path.c_str()) == 0 ? 0 : errno;
            if (error == 0)
                ::unlink(temporary_.c_str());
        }
    }
    if (error == EEXIST)
        return Placement::NameTaken;
    if (error != 0) {
        Fail("write", error);
        return Placement::Failed;
    }
    target_ = path;
    Placed(path);
    return Placement::Placed;
}

int ReplaceFileContent(const std::string& path, std::string_view bytes)
{
    FileReplacement replacement(path);
    replacement.Write(bytes);
    replacement.Commit();
    return replacement.Error();
}
