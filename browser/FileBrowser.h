// The file browser's state and navigation, apart from its window: the folder shown (which
// is also the process's current folder), its list and selection, the entry to select on
// a rebuild, the choice of a file, and the drive panel's list of mount points with the
// folder last visited on each.
//
// Every change of folder first enters the new folder and reads it; when either fails, a
// CommandError is thrown and the folder, the process's current folder and the list stay
// as they were.
#pragma once

#include "browser/FolderListing.h"

#include <optional>
#include <string>
#include <vector>

class FileBrowser {
public:
    // `drives`: the mount points the drive panel offers, in their order. `filter`: the file
    // pattern the list applies (FolderListing's ReadFolder; empty: every file).
    FileBrowser(std::vector<std::string> drives, std::string filter);

    // Creation: lists the process's current folder (a folder that cannot be read shows an
    // empty list), and prepares the drive panel with the drive that holds it.
    void Create();

    // The file pattern of the rebuilds to come; the list shown stays as it is.
    void SetFilter(std::string filter) { filter_ = std::move(filter); }
    const std::string& Filter() const { return filter_; }

    // The folder shown, an absolute path (the window's title).
    const std::string& CurrentPath() const { return current_; }
    const FolderListing& Listing() const { return listing_; }
    // The selected entry, -1 when the list is empty.
    int Selected() const { return selected_; }
    void Select(int index);
    // The info boxes' texts for the selected entry; nothing when it cannot be found.
    std::optional<EntryInfo> SelectedInfo() const;

    // Enter or double click on the selected entry: enters a folder, goes up with ".."
    // (selecting the folder left), or chooses a file; returns true when a file was chosen
    // and the window is to close.
    bool Activate();

    // When the window closes: the full path of the chosen file (and that file becomes the
    // entry to select on later rebuilds), or empty when none was chosen.
    std::string Close();

    // A file chosen elsewhere (dropped on the main window, named on the command line):
    // its folder is entered and read, with the file as the entry to select, as if it had
    // been chosen here. A folder that cannot be entered or read leaves everything as it was.
    void Reveal(const std::string& filePath);

    // The entry that rebuilds select (a stored name).
    const std::string& SelectName() const { return selectName_; }

    const std::vector<std::string>& Drives() const { return drives_; }
    // The drive selected when the browser was created, -1 when no listed drive held it.
    int StartDrive() const { return startDrive_; }
    // The drive that holds the current folder (the longest listed mount point that
    // contains it), empty when none does.
    const std::string& DriveRoot() const { return driveRoot_; }
    // Per drive, the folder to go to when it is confirmed.
    const std::vector<std::string>& DriveFolders() const { return driveFolders_; }
    // Opening the drive panel: the current folder is remembered for its drive.
    void OpenDrivePanel();
    // Confirming a drive: goes to its remembered folder. An index outside the list (no
    // drive selected) changes nothing.
    void ConfirmDrive(int index);

private:
    void GoTo(const std::string& path);
    void GoUp();
    int DriveHolding(const std::string& path) const;

    std::vector<std::string> drives_;
    std::string filter_;
    std::vector<std::string> driveFolders_;
    std::string driveRoot_;
    int startDrive_ = -1;
    std::string current_;
    FolderListing listing_;
    int selected_ = -1;
    std::string selectName_;
    bool fileChosen_ = false;
};
