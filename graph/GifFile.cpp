#include "graph/GifFile.h"

#include "base/CommandErrors.h"
#include "base/PathText.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

struct IndexedPicture {
    std::vector<GifColorType> palette;  // the picture's colours, padded to a power of two
    int bitsPerPixel = 1;
    std::vector<GifPixelType> indices;  // row by row, width per row
};

IndexedPicture ToIndexed(const std::string& path, const PixelView& image)
{
    IndexedPicture picture;
    picture.indices.resize(static_cast<std::size_t>(image.width) * image.height);
    std::unordered_map<std::uint32_t, GifPixelType> indexOf;
    std::uint32_t lastColour = 0;
    GifPixelType lastIndex = 0;
    bool haveLast = false;
    std::size_t out = 0;
    for (int y = 0; y < image.height; ++y) {
        const std::uint32_t* row = image.pixels + y * image.rowStride;
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t colour = row[x] & 0xFFFFFFu;
            if (!haveLast || colour != lastColour) {
                auto found = indexOf.find(colour);
                if (found == indexOf.end()) {
                    if (picture.palette.size() == MaxGifColours)
                        throw CommandError("Файл " + path + " не записан: в рисунке больше "
                                           + std::to_string(MaxGifColours) + " цветов, столько формат GIF не вмещает");
                    found = indexOf.emplace(colour, static_cast<GifPixelType>(picture.palette.size())).first;
                    picture.palette.push_back({static_cast<GifByteType>(colour >> 16),
                                               static_cast<GifByteType>(colour >> 8),
                                               static_cast<GifByteType>(colour)});
                }
                lastColour = colour;
                lastIndex = found->second;
                haveLast = true;
            }
            picture.indices[out++] = lastIndex;
        }
    }
    while ((1u << picture.bitsPerPixel) < picture.palette.size())
        ++picture.bitsPerPixel;
    picture.palette.resize(std::size_t(1) << picture.bitsPerPixel, GifColorType{0, 0, 0});
    return picture;
}

// Where giflib's output goes: the temporary file, with the first write error kept.
struct Sink {
    int fd = -1;
    int errorNumber = 0;
};

int WriteToSink(GifFileType* gif, const GifByteType* bytes, int length)
{
    auto* sink = static_cast<Sink*>(gif->UserData);
    int done = 0;
    while (done < length) {
        const ssize_t written = write(sink->fd, bytes + done, static_cast<std::size_t>(length - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            sink->errorNumber = written < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<int>(written);
    }
    return done;
}

// The mode a new file gets, or the mode of the file being replaced.
mode_t ModeFor(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return info.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Encodes `picture` into the open file `sink.fd`. Returns 0 or the giflib error code.
int Encode(Sink& sink, const IndexedPicture& picture, int width, int height)
{
    int error = 0;
    GifFileType* gif = EGifOpen(&sink, WriteToSink, &error);
    if (!gif)
        return error;
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(picture.palette.size()), picture.palette.data());
    bool ok = map && EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK
           && EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < height; ++y)
        ok = EGifPutLine(gif, const_cast<GifPixelType*>(picture.indices.data()) + std::size_t(y) * width, width) == GIF_OK;
    if (!ok)
        error = gif->Error ? gif->Error : E_GIF_ERR_NOT_ENOUGH_MEM;
    GifFreeMapObject(map);
    int closeError = 0;
    if (EGifCloseFile(gif, &closeError) != GIF_OK && error == 0)
        error = closeError;
    return error;
}

} // namespace

void WriteGifFile(const std::string& path, const PixelView& image)
{
    if (image.width < 1 || image.height < 1 || image.width > 65535 || image.height > 65535)
        throw CommandError("Файл " + path + " не записан: рисунок " + std::to_string(image.width) + " x "
                           + std::to_string(image.height) + " не годится для формата GIF");
    const IndexedPicture picture = ToIndexed(path, image);

    const std::string folder = FolderOf(path);
    // Hidden, beside the target, short enough for any file name length.
    std::string temporary = (folder.empty() ? std::string(".") : folder) + "/." + FileNameOf(path).substr(0, 200) + ".XXXXXX";
    Sink sink;
    sink.fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (sink.fd < 0)
        throw FileError::FromErrno("create", path, errno);

    auto fail = [&](int errorNumber, int gifError) {
        if (sink.fd >= 0)
            close(sink.fd);
        unlink(temporary.c_str());
        if (errorNumber != 0)
            throw FileError::FromErrno("write", path, errorNumber);
        throw FileError("Cannot write file " + path + ": " + GifErrorString(gifError));
    };

    if (fchmod(sink.fd, ModeFor(path)) != 0)
        fail(errno, 0);
    if (const int gifError = Encode(sink, picture, image.width, image.height))
        fail(sink.errorNumber, gifError);
    if (fsync(sink.fd) != 0)
        fail(errno, 0);
    const int fd = sink.fd;
    sink.fd = -1;
    if (close(fd) != 0)
        fail(errno, 0);
    if (rename(temporary.c_str(), path.c_str()) != 0)
        fail(errno, 0);
}
