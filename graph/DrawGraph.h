// Drawing the graph (QtGui): frame, dotted grid, axes, ticks, labels, the fitted curve and
// the data point markers, from what the graph shows and the appearance settings.
#pragma once

#include "graph/AutoScale.h"
#include "graph/GifFile.h"
#include "graph/GraphAppearance.h"
#include "regression/FitStatistics.h"
#include "regression/FittedFunction.h"

#include <span>
#include <string>

class QFont;
class QImage;

constexpr int GraphWidth = 622;
constexpr int GraphHeight = 476;

// The plot rectangle in the picture's pixels: the axes meet at (PlotLeft, PlotBottom).
constexpr int PlotLeft = 40;
constexpr int PlotRight = 600;
constexpr int PlotTop = 10;
constexpr int PlotBottom = 450;

// What the graph shows: the data points (a marker each), the fitted function's curve over
// the X range, the ranges and the axis names; and the statistics of the fit, whose bands
// the appearance may ask for (none: no bands, nor where the statistics have a gap).
struct GraphContent {
    std::span<const double> x, y;
    FittedFunction curve;
    GraphRanges ranges;
    std::string xAxisName = "X";
    std::string yAxisName = "Y";
    const FitStatistics* statistics = nullptr;
};

// Paints the whole canvas of 622 x 476 logical pixels. At device pixel ratio 1 this is the
// picture that is shown, exported and copied; a canvas of a higher ratio (a scaled screen)
// gets the same layout in logical pixels, drawn at its own resolution. The bands, when
// asked for, lie under the curve and the markers: a value at every pixel column of the
// plot, from XMin to XMax, joined by one-pixel lines (a column whose value maps to no
// finite pixel breaks them).
void DrawGraph(QImage& canvas, const GraphAppearance& appearance, const GraphContent& content);

// The pixels of a canvas of Format_RGB32, as the GIF writer takes them.
PixelView PixelsOf(const QImage& canvas);

// The font of the graph's texts: the window's 8-point sans face, regular or bold, drawn
// without antialiasing so that the picture holds only the colours drawn, and hinted as
// the system's font configuration says also where Qt scales the screens (which would
// leave it unhinted), so that the picture is the same at every scale.
QFont GraphFont(bool bold);
