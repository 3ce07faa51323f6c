// The rules of the graph appearance panel that do not depend on the widgets: the clamps
// that the marker size and curve width boxes apply when the focus leaves them, the cuts
// of the axis names, and the sixteen standard colours of the two colour pickers.
#pragma once

#include "graph/GraphAppearance.h"

#include <array>
#include <string>

// What a spinner-attached edit box shows after its exit handler: the text and the
// spinner's position (the text is always the position in decimal).
struct SpinnerValue {
    std::string Text;
    int Position = 0;
};

inline constexpr int MarkerSizeMin = 2, MarkerSizeMax = 50, MarkerSizeFallback = 4;
inline constexpr int CurveWidthMin = 1, CurveWidthMax = 10, CurveWidthFallback = 2;
inline constexpr std::size_t YAxisNameLength = 3, XAxisNameLength = 2;

// The text read as a whole number (signed decimal, leading blanks allowed, nothing after
// the digits), clamped to min .. max; a text that is no whole number (or one beyond the
// range of an integer) gives the fallback.
SpinnerValue ClampSpinnerText(const std::string& text, int min, int max, int fallback);
// OnMarkerSizeBoxLeft: 2 .. 50, otherwise 4.
SpinnerValue ClampMarkerSize(const std::string& text);
// OnCurveWidthBoxLeft: 1 .. 10, otherwise 2.
SpinnerValue ClampCurveWidth(const std::string& text);

// OnYAxisNameBoxLeft and OnXAxisNameBoxLeft: the first 3 (Y) or 2 (X) characters of the
// typed name.
std::string CutYAxisName(const std::string& text);
std::string CutXAxisName(const std::string& text);

struct NamedColor {
    const char* Name;   // the identifier the picker shows, e.g. "clBlack"
    GraphColor Value;   // 0x00BBGGRR, as the settings file stores it
};

// The sixteen standard colours in the pickers' order.
extern const std::array<NamedColor, 16> StandardColors;

// Index of the colour in StandardColors, or -1 when it is none of them.
int StandardColorIndex(GraphColor color);
