// The graph export of approxia-fit. Drawing needs Qt, which a fit without --gif never
// loads: the export lives in the module approxia-fit-graph.so beside the executable (or
// in PREFIX/lib/approxia when installed for the system), loaded the first time a graph
// is wanted.
#pragma once

// Draws the graph as the window shows it after the fit (the default appearance, the
// automatic ranges, the whole picture) and writes it to the next numbered GIF file.
// Throws CommandError when the module cannot be loaded, and whatever the export throws.
void SaveGraphOnDemand(bool exponential);

// The name of the module's entry: void (*)(bool exponential).
inline constexpr const char* GraphExportEntry = "ApproxiaFitSaveGraph";
inline constexpr const char* GraphExportModule = "approxia-fit-graph.so";
