// Drawing the graph (QtGui): frame, dotted grid, axes, ticks, labels, the fitted curve and
// the data point markers, from the program state and the appearance settings.
#pragma once

#include "graph/GifFile.h"
#include "graph/GraphAppearance.h"

class QFont;
class QImage;

constexpr int GraphWidth = 622;
constexpr int GraphHeight = 476;

// Paints the whole 622 x 476 canvas. `exponential` is the state of "Экспонента".
void DrawGraph(QImage& canvas, const GraphAppearance& appearance, bool exponential);

// The pixels of a canvas of Format_RGB32, as the GIF writer takes them.
PixelView PixelsOf(const QImage& canvas);

// The font of the graph's texts: the window's 8-point sans face, regular or bold, drawn
// without antialiasing so that the picture holds only the colours drawn.
QFont GraphFont(bool bold);
