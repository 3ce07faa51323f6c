// What the file browser shows of one folder: its entries sorted for the list, the filter
// rule, the info texts of an entry and the path rules. Paths are absolute, separated by
// '/', and the root "/" is never followed by a second '/'.
#pragma once

#include <ctime>
#include <optional>
#include <system_error>
#include <string>
#include <vector>

struct FolderEntry {
    // Folders in capitals, files in small letters, the parent ".."; a name that is not
    // UTF-8 read as Windows-1251 (ShownText).
    std::string Shown;
    std::string Stored;   // the name as it is stored on disk; every look-up uses it
    bool IsFolder = false;
};

struct FolderListing {
    std::vector<FolderEntry> Entries;   // the folders, then the files
    int LastFolderIndex = -1;           // entries 0 .. LastFolderIndex are folders
};

// Whether a file name passes the filter: always when the filter is empty; otherwise when
// the name's extension (from its last '.' on, the point included) in capitals occurs
// anywhere in the filter in capitals. A name without '.' never passes a filter.
bool PassesFilter(const std::string& fileName, const std::string& filter);

class CommandError;

// The error of a folder that cannot be entered or read: "Cannot open folder <path>: <reason>".
CommandError FolderError(const std::string& folder, const std::error_code& error);

// Reads the folder: ".." first (except at the root "/"), then its folders, then the files
// that pass the filter, each group sorted alphabetically by the names shown, ignoring
// case in the locale's order. Hidden entries (names beginning with '.') are left out, and
// so is everything that is neither a folder nor a regular file (devices, pipes, sockets,
// broken links).
// Throws CommandError when the folder cannot be read.
FolderListing ReadFolder(const std::string& folder, const std::string& filter);

// The index of the first entry whose stored name is `name`, else 0 (-1 for no entries).
int IndexToSelect(const FolderListing& listing, const std::string& name);

// "folder/name", without a second '/' after the root.
std::string JoinPath(const std::string& folder, const std::string& name);
// The path without its last component: "/a/b" gives "/a", "/a" gives "/".
std::string ParentPath(const std::string& path);
// The last component: "/a/b" gives "b"; the root gives "".
std::string LastComponent(const std::string& path);

// The three info boxes for an entry.
struct EntryInfo {
    std::string Name;   // the shown text
    std::string Kind;   // "<Каталог>" or the size + " байт"
    std::string Date;   // the last change, see FormatChangeTime
};

// Looks the entry up in the folder (links followed); nothing when it is not there.
std::optional<EntryInfo> DescribeEntry(const std::string& folder, const FolderEntry& entry);

// A last-change time in local time: the locale's short date, then, unless the time is
// exactly midnight, a blank and the locale's long time, without its seconds for files.
std::string FormatChangeTime(std::time_t time, bool withSeconds);
