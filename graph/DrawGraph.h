// Drawing the graph (QtGui): frame, dotted grid, axes, ticks, labels, the fitted curve and
// the data point markers, from the program state and the appearance settings.
#pragma once

#include "graph/GifFile.h"
#include "graph/GraphAppearance.h"

class QFont;
class QImage;

constexpr int GraphWidth = 622;
constexpr int GraphHeight = 476;

// Paints the whole canvas of 622 x 476 logical pixels. `exponential` is the state of
// "Экспонента". At device pixel ratio 1 this is the picture that is shown, exported and
// copied; a canvas of a higher ratio (a scaled screen) gets the same layout in logical
// pixels, drawn at its own resolution.
void DrawGraph(QImage& canvas, const GraphAppearance& appearance, bool exponential);

// The pixels of a canvas of Format_RGB32, as the GIF writer takes them.
PixelView PixelsOf(const QImage& canvas);

// The font of the graph's texts: the window's 8-point sans face, regular or bold, drawn
// without antialiasing so that the picture holds only the colours drawn, and hinted as
// the system's font configuration says also where Qt scales the screens (which would
// leave it unhinted), so that the picture is the same at every scale.
QFont GraphFont(bool bold);
