#include "browser/FolderListing.h"

#include "base/CodePage.h"
#include "base/CommandErrors.h"
#include "base/Utf8Text.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Alphabetically by the names as shown (a name in Windows-1251 among the others as its
// letters say), names that differ only in case or only in their bytes by the bytes.
void SortByName(std::vector<FolderEntry>& entries)
{
    std::vector<std::pair<std::string, FolderEntry>> named;
    named.reserve(entries.size());
    for (FolderEntry& entry : entries)
        named.emplace_back(ShownText(entry.Stored), std::move(entry));
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
        const int order = CompareIgnoringCase(a.first, b.first);
        return order != 0 ? order < 0 : a.second.Stored < b.second.Stored;
    });
    entries.clear();
    for (auto& [shown, entry] : named)
        entries.push_back(std::move(entry));
}

std::string Formatted(const char* format, const std::tm& time)
{
    char text[128];
    const std::size_t length = std::strftime(text, sizeof text, format, &time);
    return std::string(text, length);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The long time without its seconds and the separator before them: the last two-digit
// group equal to the seconds (the seconds follow the minutes in every time format).
std::string WithoutSeconds(const std::string& time, int seconds)
{
    const std::string digits = {char('0' + seconds / 10), char('0' + seconds % 10)};
    for (std::size_t at = time.size(); at-- > 1;) {
        if (time.compare(at, 2, digits) == 0 && !IsDigit(time[at - 1])
            && (at + 2 >= time.size() || !IsDigit(time[at + 2])))
            return time.substr(0, at - 1) + time.substr(at + 2);
    }
    return time;
}

} // namespace

CommandError FolderError(const std::string& folder, const std::error_code& error)
{
    return CommandError("Cannot open folder " + folder + ": " + error.message());
}

bool PassesFilter(const std::string& fileName, const std::string& filter)
{
    if (filter.empty())
        return true;
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos)
        return false;
    return ToCapitals(filter).find(ToCapitals(fileName.substr(dot))) != std::string::npos;
}

FolderListing ReadFolder(const std::string& folder, const std::string& filter)
{
    std::error_code error;
    fs::directory_iterator entry(folder, error);
    if (error)
        throw FolderError(folder, error);

    std::vector<FolderEntry> folders, files;
    for (; entry != fs::directory_iterator(); entry.increment(error)) {
        if (error)
            throw FolderError(folder, error);
        std::string name = entry->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        std::error_code kindError;
        if (entry->is_directory(kindError))
            folders.push_back({ToCapitals(ShownText(name)), name, true});
        else if (entry->is_regular_file(kindError) && PassesFilter(name, filter))
            files.push_back({ToSmallLetters(ShownText(name)), name, false});
    }
    if (error)
        throw FolderError(folder, error);

    SortByName(folders);
    SortByName(files);
    FolderListing listing;
    if (folder != "/")
        listing.Entries.push_back({"..", "..", true});
    listing.Entries.insert(listing.Entries.end(), folders.begin(), folders.end());
    listing.LastFolderIndex = static_cast<int>(listing.Entries.size()) - 1;
    listing.Entries.insert(listing.Entries.end(), files.begin(), files.end());
    return listing;
}

int IndexToSelect(const FolderListing& listing, const std::string& name)
{
    for (std::size_t i = 0; i < listing.Entries.size(); ++i)
        if (listing.Entries[i].Stored == name)
            return static_cast<int>(i);
    return listing.Entries.empty() ? -1 : 0;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string ParentPath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string LastComponent(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<EntryInfo> DescribeEntry(const std::string& folder, const FolderEntry& entry)
{
    struct stat status {};
    if (::stat(JoinPath(folder, entry.Stored).c_str(), &status) != 0)
        return std::nullopt;
    const bool isFolder = S_ISDIR(status.st_mode);
    EntryInfo info;
    info.Name = entry.Shown;
    info.Kind = isFolder ? "<Каталог>" : std::to_string(static_cast<long long>(status.st_size)) + " байт";
    info.Date = FormatChangeTime(status.st_mtime, isFolder);
    return info;
}

std::string FormatChangeTime(std::time_t time, bool withSeconds)
{
    std::tm local {};
    if (!::localtime_r(&time, &local))
        return std::string();
    const std::string date = Formatted("%x", local);
    if (local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0)
        return date;
    const std::string clock = Formatted("%X", local);
    return date + " " + (withSeconds ? clock : WithoutSeconds(clock, local.tm_sec));
}
