#include "graph/GifFile.h"

#include "base/CommandErrors.h"
#include "base/SafeFile.h"

#include <gif_lib.h>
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
    std::uint32_t lastColor = 0;
    GifPixelType lastIndex = 0;
    bool haveLast = false;
    std::size_t out = 0;
    for (int y = 0; y < image.height; ++y) {
        const std::uint32_t* row = image.pixels + y * image.rowStride;
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t color = row[x] & 0xFFFFFFu;
            if (!haveLast || color != lastColor) {
                auto found = indexOf.find(color);
                if (found == indexOf.end()) {
                    if (picture.palette.size() == MaxGifColors)
                        throw CommandError("Файл " + path + " не записан: в рисунке больше "
                                           + std::to_string(MaxGifColors) + " цветов, столько формат GIF не вмещает");
                    found = indexOf.emplace(color, static_cast<GifPixelType>(picture.palette.size())).first;
                    picture.palette.push_back({static_cast<GifByteType>(color >> 16),
                                               static_cast<GifByteType>(color >> 8),
                                               static_cast<GifByteType>(color)});
                }
                lastColor = color;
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

int WriteToFile(GifFileType* gif, const GifByteType* bytes, int length)
{
    return static_cast<FileReplacement*>(gif->UserData)->Write(bytes, static_cast<std::size_t>(length)) ? length : 0;
}

// Encodes `picture` into the new file. Returns 0 or the giflib error code.
int Encode(FileReplacement& file, const IndexedPicture& picture, int width, int height)
{
    int error = 0;
    GifFileType* gif = EGifOpen(&file, WriteToFile, &error);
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
    WriteGifFile(path, image, [&path](FileReplacement& file) {
        file.Commit();
        return path;
    });
}

std::string WriteGifFile(const std::string& path, const PixelView& image,
                         const std::function<std::string(FileReplacement&)>& place)
{
    if (image.width < 1 || image.height < 1 || image.width > 65535 || image.height > 65535)
        throw CommandError("Файл " + path + " не записан: рисунок " + std::to_string(image.width) + " x "
                           + std::to_string(image.height) + " не годится для формата GIF");
    const IndexedPicture picture = ToIndexed(path, image);

    FileReplacement file(path);
    const int gifError = file.Failed() ? 0 : Encode(file, picture, image.width, image.height);
    std::string placed = path;
    if (!file.Failed() && gifError == 0)
        placed = place(file);
    if (file.Failed())
        throw FileError::FromErrno(file.Action(), placed, file.Error());
    if (gifError != 0)
        throw FileError("Cannot write file " + path + ": " + GifErrorString(gifError));
    return placed;
}
