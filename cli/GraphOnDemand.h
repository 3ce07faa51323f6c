// The graph export of approxia-fit. Drawing needs Qt, which a fit without --gif never
// loads: the export lives in the module approxia-fit-graph.so beside the executable (or
// in PREFIX/lib/approxia when installed for the system), loaded the first time a graph
// is wanted.
#pragma once

#include "graph/DrawGraph.h"

#include <string>

// Draws `content` as the window shows it after the fit (the default appearance, the whole
// picture) and writes it to the next numbered GIF file of the data file `dataFileName`.
// Throws CommandError when the module cannot be loaded, and whatever the export throws.
void SaveGraphOnDemand(const GraphContent& content, const std::string& dataFileName);

// The module's entry: GraphExportFunction.
using GraphExportFunction = void (*)(const GraphContent& content, const std::string& dataFileName);
inline constexpr const char* GraphExportEntry = "ApproxiaFitSaveGraph";
inline constexpr const char* GraphExportModule = "approxia-fit-graph.so";
