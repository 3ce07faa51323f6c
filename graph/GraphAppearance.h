// What the graph appearance panel holds, as DrawGraph reads it. The window fills it from
// its controls; the command-line tool uses the defaults.
#pragma once

#include <cstdint>
#include <string>

// Colours are 0x00BBGGRR, red in the lowest byte, as the settings file stores them.
using GraphColor = std::uint32_t;

struct GraphAppearance {
    bool NoDots = false;                // "Не рисовать" of the data points
    int DotsKind = 0;                   // 0 circles, 1 crosses, 2 stars, 3 triangles; other: none
    std::string DotsSizeText = "6";     // marker size in pixels, as typed
    GraphColor DotsColor = 0x000000;    // black
    bool NoCurve = false;               // "Не рисовать" of the curve
    std::string CurveWidthText = "2";   // curve width in pixels, as typed
    GraphColor CurveColor = 0x0000FF;   // red
    // The bands about the curve, in a lighter shade of its colour, one pixel wide: the
    // confidence band of the mean dashed, the prediction band of a new reading dotted.
    bool ConfidenceBand = false;        // "Доверительная полоса"
    bool PredictionBand = false;        // "Полоса предсказания"
};
