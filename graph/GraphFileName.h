// Saving the graph as a numbered GIF file beside the data file: "run1.dat" gives
// run100.gif, run101.gif, ... run199.gif, then run100.gif again.
#pragma once

#include "graph/GifFile.h"

#include <string>

// The graph file that the next save takes, as it is chosen: base path (the path without
// its extension) + two digits + ".gif". The folder is searched for entries of any kind
// whose names begin with the base name and end with ".gif", ignoring letter case; the
// last of them in name order (ignoring case) gives the number: the text between the base
// name and ".gif" read as a whole number (WholeNumberFromText; anything else counts as
// -1), plus 1, 0 after 99. Without such an entry the number is 00.
struct GraphFileChoice {
    std::string basePath;
    int number = 0;      // 0 .. 99, or below 0 after a negative number text
    bool taken = false;  // the search found an entry of that name: the save replaces it
    std::string Path() const { return Path(number); }
    std::string Path(int otherNumber) const;
};
GraphFileChoice ChooseGraphFile(const std::string& dataFileName);

// ChooseGraphFile(dataFileName).Path().
std::string NextGraphFileName(const std::string& dataFileName);

// Puts the finished new file in place under the chosen name and returns its path. A name
// that was free when chosen is taken only while it is still free: when another save has
// taken it since, the next number is tried, and so on up to 99; as after 99, the file
// numbered 00 is then replaced. A name that was taken when chosen is replaced. When the
// file fails, the path returned is the one tried last.
std::string PlaceGraphFile(FileReplacement& file, const GraphFileChoice& choice);

// The save-as-GIF command without its window (OnSaveGifClicked): writes `image` to the
// next graph file for `dataFileName` (see PlaceGraphFile), or with `useSaveDialog`
// to the path chosen in the save dialog preset to that name, replacing a file of that name
// (Cancel: nothing happens, false). Without the dialog it then shows "Файл <name>
// сохранен" under the caption "График", naming the file the save took. Returns true once
// the file is written. Failures throw as WriteGifFile does.
bool SaveGraphAsGif(const PixelView& image, const std::string& dataFileName, bool useSaveDialog);
