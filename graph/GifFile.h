// Writing a picture as a GIF file with giflib: one image of the whole picture, with a
// palette that holds exactly the picture's colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class FileReplacement;

// A picture in memory, rows from the top. Each pixel is a 32-bit value 0xAARRGGBB (red
// in bits 16..23, blue in the lowest byte); the alpha byte is ignored. These are the
// pixels of a QImage of Format_RGB32 (PixelsOf in graph/DrawGraph.h).
struct PixelView {
    const std::uint32_t* pixels = nullptr;  // the first pixel of the top row
    int width = 0;
    int height = 0;
    std::ptrdiff_t rowStride = 0;           // pixels from the start of one row to the next
};

// The largest number of colours a GIF palette holds.
inline constexpr int MaxGifColors = 256;

// Writes `image` to `path` as a GIF file (GIF87a, one image, no transparency), replacing
// a file of that name. The palette lists the picture's colours in the order of their
// first appearance, padded with black to the next power of two (at least 2).
//
// A picture of more than 256 colours throws CommandError and writes nothing: it is never
// reduced. The file is written to a temporary file and put in place only when whole (see
// base/SafeFile.h), so an existing file survives every failure and a killed save leaves
// no half-written file; a failure of the file system throws FileError naming `path` and
// giving the reason.
void WriteGifFile(const std::string& path, const PixelView& image);

// The same, with `place` putting the finished file in place instead of the rename over
// `path`: it gets the new file, written and ready, and returns the path it gave it (or
// tried last, when the file failed). A failure throws FileError naming that path.
// Returns the path.
std::string WriteGifFile(const std::string& path, const PixelView& image,
                         const std::function<std::string(FileReplacement&)>& place);
