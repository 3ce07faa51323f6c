// The data file reader: two numbers per line, X then Y, at most 1001 points.
#pragma once

#include "base/Capacity.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct DataPoint {
    long double X;
    long double Y;
};

// One line of a data file, without its line end. Returns the point it holds, or nothing.
// Sets `decimalComma` as soon as a comma of a field has been turned into a point, even
// when the line then yields no point. A number beyond the extended range throws
// FloatingPointError.
std::optional<DataPoint> ParseDataLine(std::string_view line, bool& decimalComma);

enum class LoadOutcome { Loaded, NoData, SinglePoint };

// A line longer than this is no data line, whatever it holds: the reader passes over it
// without keeping it. No line of two numbers comes near it.
inline constexpr std::size_t MaxDataLineLength = 64 * 1024;
// The reader takes the file in pieces of this size.
inline constexpr std::size_t DataReadChunkSize = 256 * 1024;

// Which files the reader takes. The window refuses what is not a regular file, since a
// named pipe or a device could keep it waiting for ever; the command-line tool reads
// named pipes too (a pipe that never ends is its caller's), but no device, whose data
// may never end (/dev/zero); standard input it takes whatever it is.
enum class DataFileKinds { Any, RegularOrPipe, RegularOnly };

// The points of a data file, each value rounded to a real, in the order of their lines.
struct DataPoints {
    std::vector<double> x, y;
    // The file writes decimal commas: a comma of a field was read as the point (the listing
    // and the polynomial report then write commas too).
    bool decimalComma = false;
    int Count() const { return static_cast<int>(x.size()); }
};

// What reading a data file gave: the outcome, the points read (at most MaxPoints; those of
// a file with fewer than two as well), and whether more data lines followed them.
struct LoadedData {
    LoadOutcome outcome = LoadOutcome::NoData;
    DataPoints points;
    bool pointsBeyondLimit = false;
};

// Reads the data file at `path`. With two or more points the outcome is Loaded; with none
// or one it shows the message of the case (caption "Error"). Lines longer than
// MaxDataLineLength are skipped like any other line without a point. Throws FileError when
// the file cannot be opened or read, or is not of `kinds` (the message of a refused kind is
// the same for every caller), and FloatingPointError for a number that does not fit.
//
// With `lookBeyondLimit`, once MaxPoints points are stored the reader of a regular file
// goes on looking for one more data line (without touching decimalComma, and passing over
// errors from then on) and tells whether there was one; the points loaded are the same.
// A stream (a pipe, a terminal) is never read beyond the MaxPoints-th point: what follows
// may never end, so whether more points follow stays unknown and is not told.
LoadedData LoadDataFile(const std::string& path, DataFileKinds kinds = DataFileKinds::Any, bool lookBeyondLimit = false);

// The listing of the points as the text area shows it: one line per point, X and Y each
// by RealToText(6, 1, ...) (mirrored by decimalComma) padded on the left to 10 characters
// with two spaces between, then "Всего  " + N.
std::vector<std::string> DataListing(const DataPoints& points);
