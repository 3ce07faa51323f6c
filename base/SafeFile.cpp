#include "base/SafeFile.h"

#include "base/PathText.h"

#include <atomic>
#include <csignal>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The file a path names: a link is followed to its final target.
std::string FollowLinks(const std::string& path)
{
    std::error_code error;
    if (!fs::is_symlink(path, error))
        return path;
    const fs::path resolved = fs::canonical(path, error);
    return error ? path : resolved.string();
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
    for (int attempt = 0; attempt < 100; ++attempt) {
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

bool FileReplacement::Commit()
{
    if (Failed() || committed_)
        return false;
    if (::fsync(fd_) != 0) {
        Fail("write", errno);
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        Fail("write", errno);
        return false;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        Fail("write", errno);
        return false;
    }
    temporary_.clear();
    committed_ = true;
    // The rename itself reaches the disk with the folder.
    std::error_code ignored;
    const std::string folder = FolderOf(fs::absolute(target_, ignored).string());
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

int ReplaceFileContent(const std::string& path, std::string_view bytes)
{
    FileReplacement replacement(path);
    replacement.Write(bytes);
    replacement.Commit();
    return replacement.Error();
}
