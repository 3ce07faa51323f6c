#include "graph/AppearanceRules.h"

#include "base/Utf8Text.h"
#include "input/WholeNumber.h"

SpinnerValue ClampSpinnerText(const std::string& text, int min, int max, int fallback)
{
    const std::optional<int> number = WholeNumberFromText(text, SpinnerTextSyntax);
    int position;
    if (!number)
        position = fallback;
    else if (*number > max)
        position = max;
    else if (*number < min)
        position = min;
    else
        position = *number;
    return {std::to_string(position), position};
}

SpinnerValue ClampMarkerSize(const std::string& text)
{
    return ClampSpinnerText(text, MarkerSizeMin, MarkerSizeMax, MarkerSizeFallback);
}

SpinnerValue ClampCurveWidth(const std::string& text)
{
    return ClampSpinnerText(text, CurveWidthMin, CurveWidthMax, CurveWidthFallback);
}

std::string CutYAxisName(const std::string& text)
{
    return FirstCharacters(text, YAxisNameLength);
}

std::string CutXAxisName(const std::string& text)
{
    return FirstCharacters(text, XAxisNameLength);
}

const std::array<NamedColor, 16> StandardColors = {{
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
}};

int StandardColorIndex(GraphColor color)
{
    for (std::size_t i = 0; i < StandardColors.size(); ++i)
        if (StandardColors[i].Value == color)
            return static_cast<int>(i);
    return -1;
}
