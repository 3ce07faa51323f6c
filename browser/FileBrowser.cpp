#include "browser/FileBrowser.h"

#include "base/CommandErrors.h"
#include "base/DriveCheck.h"

#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace fs = std::filesystem;

FileBrowser::FileBrowser(std::vector<std::string> drives, std::string filter)
    : drives_(std::move(drives)), filter_(std::move(filter))
{
}

void FileBrowser::Create()
{
    driveFolders_.clear();
    selectName_.clear();
    std::error_code error;
    const fs::path start = fs::current_path(error);
    const std::string path = error ? std::string("/") : start.string();
    try {
        GoTo(path);
    } catch (const CommandError&) {
        current_ = path;
        listing_ = FolderListing();
        selected_ = -1;
    }
    startDrive_ = DriveHolding(current_);
    driveRoot_ = startDrive_ >= 0 ? drives_[startDrive_] : std::string();
    driveFolders_ = drives_;
    if (startDrive_ >= 0)
        driveFolders_[startDrive_] = current_;
}

void FileBrowser::Select(int index)
{
    if (index >= 0 && index < static_cast<int>(listing_.Entries.size()))
        selected_ = index;
}

std::optional<EntryInfo> FileBrowser::SelectedInfo() const
{
    if (selected_ < 0)
        return std::nullopt;
    return DescribeEntry(current_, listing_.Entries[selected_]);
}

bool FileBrowser::Activate()
{
    if (selected_ < 0)
        return false;
    const std::string name = listing_.Entries[selected_].Stored;
    if (name == "..") {
        GoUp();
        return false;
    }
    const std::string path = JoinPath(current_, name);
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        GoTo(path);
        return false;
    }
    fileChosen_ = true;
    return true;
}

std::string FileBrowser::Close()
{
    if (!fileChosen_)
        return std::string();
    fileChosen_ = false;
    if (selected_ < 0 || listing_.Entries[selected_].Stored == "..")
        return std::string();
    selectName_ = listing_.Entries[selected_].Stored;
    return JoinPath(current_, selectName_);
}

void FileBrowser::Reveal(const std::string& filePath)
{
    const std::string kept = selectName_;
    selectName_ = LastComponent(filePath);
    try {
        GoTo(ParentPath(filePath));
    } catch (const CommandError&) {
        selectName_ = kept;
    }
}

void FileBrowser::OpenDrivePanel()
{
    const int drive = DriveHolding(current_);
    driveRoot_ = drive >= 0 ? drives_[drive] : std::string();
    if (drive >= 0)
        driveFolders_[drive] = current_;
}

void FileBrowser::ConfirmDrive(int index)
{
    if (index >= 0 && index < static_cast<int>(driveFolders_.size()))
        GoTo(driveFolders_[index]);
}

void FileBrowser::GoTo(const std::string& path)
{
    std::error_code error;
    fs::current_path(path, error);
    if (error)
        throw FolderError(path, error);
    FolderListing listing;
    try {
        listing = ReadFolder(path, filter_);
    } catch (const CommandError&) {
        if (!current_.empty())
            fs::current_path(current_, error);
        throw;
    }
    current_ = path;
    listing_ = std::move(listing);
    selected_ = IndexToSelect(listing_, selectName_);
}

void FileBrowser::GoUp()
{
    const std::string kept = selectName_;
    selectName_ = LastComponent(current_);
    try {
        GoTo(ParentPath(current_));
    } catch (const CommandError&) {
        selectName_ = kept;
        throw;
    }
    selectName_ = kept;
}

int FileBrowser::DriveHolding(const std::string& path) const
{
    int best = -1;
    for (std::size_t i = 0; i < drives_.size(); ++i)
        if (IsWithin(path, drives_[i]) && (best < 0 || drives_[i].size() > drives_[best].size()))
            best = static_cast<int>(i);
    return best;
}
