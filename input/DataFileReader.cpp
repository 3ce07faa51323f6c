#include "input/DataFileReader.h"

#include "base/CommandErrors.h"
#include "base/PathText.h"
#include "base/UserInterface.h"
#include "input/NumberText.h"

#include <cerrno>
#include <cfenv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool MayStartLine(char c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == ',' || c == '-' || c == 'e' || c == 'E'
        || c == ';' || IsBlank(c);
}

bool MayStartSecondNumber(char c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E';
}

// Turns the first ',' of a field into '.', noting that the file writes decimal commas.
bool ReadField(std::string_view field, bool& decimalComma, long double& value)
{
    const auto comma = field.find(',');
    if (comma == std::string_view::npos)
        return TextToReal(field, value);
    decimalComma = true;
    char small[128];
    std::string large;
    char* copy = small;
    if (field.size() > sizeof small) {
        large.assign(field);
        copy = large.data();
    } else {
        std::memcpy(small, field.data(), field.size());
    }
    copy[comma] = '.';
    return TextToReal(std::string_view(copy, field.size()), value);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Refuses a file that is not of `kinds` (for every reader, with the same message), or a
// directory.
void RefuseOtherKinds(const struct stat& info, const std::string& path, DataFileKinds kinds)
{
    if (kinds == DataFileKinds::Any || S_ISREG(info.st_mode)
        || (kinds == DataFileKinds::RegularOrPipe && S_ISFIFO(info.st_mode)))
        return;
    if (S_ISDIR(info.st_mode))
        throw FileError::FromErrno("open", path, EISDIR);
    throw FileError("Cannot open file " + path + ": not a regular file (a named pipe, a socket or a device)");
}

struct OpenedDataFile {
    std::unique_ptr<std::FILE, FileCloser> file;
    bool regular;
};

// Opens the data file for reading. What `kinds` refuses is refused before anything is
// read from it: reading a named pipe or a device could wait for ever, and a device's data
// may never end.
OpenedDataFile OpenDataFile(const std::string& path, DataFileKinds kinds)
{
    struct stat info {};
    // A named pipe is opened as it is, waiting for its writer; so what it may not be is
    // refused first (a device's open could wait too).
    if (kinds == DataFileKinds::RegularOrPipe) {
        if (stat(path.c_str(), &info) != 0)
            throw FileError::FromErrno("open", path, errno);
        RefuseOtherKinds(info, path, kinds);
    }
    // Non-blocking only for the open itself, so that a pipe without a writer cannot hang it.
    const bool regularOnly = kinds == DataFileKinds::RegularOnly;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | (regularOnly ? O_NONBLOCK : 0));
    if (fd < 0)
        throw FileError::FromErrno("open", path, errno);
    const int statError = fstat(fd, &info) == 0 ? 0 : errno;
    if (statError != 0) {
        close(fd);
        throw FileError::FromErrno("open", path, statError);
    }
    try {
        RefuseOtherKinds(info, path, kinds);
    } catch (...) {
        close(fd);
        throw;
    }
    if (regularOnly)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::unique_ptr<std::FILE, FileCloser> file(fdopen(fd, "rb"));
    if (!file) {
        const int error = errno;
        close(fd);
        throw FileError::FromErrno("open", path, error);
    }
    return {std::move(file), S_ISREG(info.st_mode)};
}

// Feeds the lines of a file to `onLine` until it returns false or the file ends: a line
// ends at LF, every CR is dropped, a Ctrl-Z byte ends the file, and a UTF-8 byte-order
// mark at the very start is skipped. A line of more than MaxDataLineLength bytes is no
// data line: it is passed over without being kept, so memory stays bounded whatever the
// file holds. `onOpened(regular)` learns whether the file is a regular one before the
// first line.
template <typename OnOpened, typename OnLine>
void ForEachLine(const std::string& path, DataFileKinds kinds, OnOpened onOpened, OnLine onLine)
{
    const OpenedDataFile opened = OpenDataFile(path, kinds);
    onOpened(opened.regular);
    std::FILE* const file = opened.file.get();
    std::unique_ptr<char[]> chunk(new char[DataReadChunkSize]);
    std::string pending;        // the start of a line that continues in the next chunk
    std::size_t lineBytes = 0;  // of the current line so far, CRs included
    bool overlong = false;      // the current line is passed over up to its LF
    bool first = true;
    bool ended = false;
    auto appendWithoutCr = [&pending](const char* from, const char* to) {
        for (const char* c = from; c < to; ++c)
            if (*c != '\r')
                pending += *c;
    };

    while (!ended) {
        std::size_t size = std::fread(chunk.get(), 1, DataReadChunkSize, file);
        if (size == 0) {
            if (std::ferror(file))
                throw FileError::FromErrno("read", path, errno);
            break;
        }
        const char* data = chunk.get();
        if (first) {
            first = false;
            if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
                data += 3;
                size -= 3;
            }
        }
        const char* end = data + size;
        if (const void* ctrlZ = std::memchr(data, 0x1A, size)) {
            end = static_cast<const char*>(ctrlZ);
            ended = true;
        }
        const char* line = data;
        while (line < end) {
            const char* lf = static_cast<const char*>(std::memchr(line, '\n', end - line));
            const char* stop = lf ? lf : end;
            if (!overlong) {
                lineBytes += static_cast<std::size_t>(stop - line);
                if (lineBytes > MaxDataLineLength) {
                    overlong = true;
                    std::string().swap(pending);
                }
            }
            if (!lf) {
                if (!overlong)
                    appendWithoutCr(line, end);
                break;
            }
            bool goOn = true;
            if (overlong) {
                overlong = false;
            } else if (pending.empty() && !std::memchr(line, '\r', lf - line)) {
                goOn = onLine(std::string_view(line, lf - line));
            } else {
                appendWithoutCr(line, lf);
                goOn = onLine(std::string_view(pending));
                pending.clear();
            }
            if (!goOn)
                return;
            lineBytes = 0;
            line = lf + 1;
        }
    }
    if (!overlong && !pending.empty())
        onLine(std::string_view(pending));
}

std::string PaddedTo10(std::string text)
{
    if (text.size() < 10)
        text.insert(0, 10 - text.size(), ' ');
    return text;
}

} // namespace

std::optional<DataPoint> ParseDataLine(std::string_view s, bool& decimalComma)
{
    if (s.empty() || !MayStartLine(s.front()))
        return std::nullopt;
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    if (s.empty())
        return std::nullopt;
    while (IsBlank(s.back()))
        s.remove_suffix(1);

    std::size_t fieldEnd = 0;
    while (fieldEnd < s.size() && !IsBlank(s[fieldEnd]) && s[fieldEnd] != ';')
        ++fieldEnd;
    DataPoint point;
    if (!ReadField(s.substr(0, fieldEnd), decimalComma, point.X))
        return std::nullopt;

    std::size_t second = fieldEnd;
    while (second < s.size() && !MayStartSecondNumber(s[second]))
        ++second;
    if (second == s.size())
        return std::nullopt;
    if (!ReadField(s.substr(second), decimalComma, point.Y))
        return std::nullopt;
    return point;
}

LoadedData LoadDataFile(const std::string& path, DataFileKinds kinds, bool lookBeyondLimit)
{
    LoadedData loaded;
    DataPoints& points = loaded.points;
    points.x.reserve(MaxPoints);
    points.y.reserve(MaxPoints);
    bool lookBeyond = false;  // for one more point after the limit
    auto onLine = [&](std::string_view line) {
        if (points.Count() == MaxPoints) {
            // Neither the file's comma mark nor the floating-point flags learn of it.
            bool comma = false;
            std::fexcept_t flags;
            std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
            try {
                loaded.pointsBeyondLimit = ParseDataLine(line, comma).has_value();
            } catch (const FloatingPointError&) {
                loaded.pointsBeyondLimit = true;  // a number, though too large for a point
            }
            std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
            return !loaded.pointsBeyondLimit;
        }
        if (const auto point = ParseDataLine(line, points.decimalComma)) {
            points.x.push_back(ToReal(point->X));
            points.y.push_back(ToReal(point->Y));
        }
        return points.Count() < MaxPoints || lookBeyond;
    };
    try {
        ForEachLine(path, kinds, [&](bool regular) { lookBeyond = lookBeyondLimit && regular; }, onLine);
    } catch (const FileError&) {
        if (points.Count() < MaxPoints)
            throw;  // a failure after the limit leaves the points loaded as they are
    }

    if (points.Count() == 0) {
        Dialogs().ShowMessage("Файл " + FileNameOf(path) + " не содержит числовых данных", "Error");
        loaded.outcome = LoadOutcome::NoData;
    } else if (points.Count() == 1) {
        Dialogs().ShowMessage("Недостаточно данных " + FileNameOf(path), "Error");
        loaded.outcome = LoadOutcome::SinglePoint;
    } else {
        loaded.outcome = LoadOutcome::Loaded;
    }
    return loaded;
}

std::vector<std::string> DataListing(const DataPoints& points)
{
    const int n = points.Count();
    std::vector<std::string> lines;
    lines.reserve(std::size_t(n) + 1);
    for (int i = 0; i < n; ++i) {
        lines.push_back(PaddedTo10(MirrorDecimalComma(RealToText(6, 1, points.x[i]), points.decimalComma))
                        + "  "
                        + PaddedTo10(MirrorDecimalComma(RealToText(6, 1, points.y[i]), points.decimalComma)));
    }
    lines.push_back("Всего  " + std::to_string(n));
    return lines;
}
