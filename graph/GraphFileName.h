// Saving the graph as a numbered GIF file beside the data file: "run1.dat" gives
// run100.gif, run101.gif, ... run199.gif, then run100.gif again.
#pragma once

#include "graph/GifFile.h"

#include <string>

// The next graph file for `dataFileName`: base path (the path without its extension) +
// two digits + ".gif". The folder is searched for entries of any kind whose names begin
// with the base name and end with ".gif", ignoring letter case; the last of them in name
// order (ignoring case) gives the number: the text between the base name and ".gif" read
// as a whole number (WholeNumberFromText; anything else counts as -1), plus 1, 0 after 99.
// Without such an entry the number is 00.
std::string NextGraphFileName(const std::string& dataFileName);

// The save-as-GIF command without its window (Button4Click): writes `image` to
// NextGraphFileName(Program.DataFileName), or with `useSaveDialog` to the path chosen in
// the save dialog preset to that name (Cancel: nothing happens, false). Without the
// dialog it then shows "Файл <name> сохранен" under the caption "График". Returns true
// once the file is written. Failures throw as WriteGifFile does.
bool SaveGraphAsGif(const PixelView& image, bool useSaveDialog);
