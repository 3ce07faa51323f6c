#include "graph/AppearanceRules.h"

#include "base/Utf8Text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

bool ReadWholeNumber(const std::string& text, int& value)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    std::size_t digits = i;
    if (digits < text.size() && (text[digits] == '+' || text[digits] == '-'))
        ++digits;
    if (digits >= text.size())
        return false;
    for (std::size_t k = digits; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9')
            return false;
    errno = 0;
    const long long number = std::strtoll(text.c_str() + i, nullptr, 10);
    if (errno == ERANGE || number < INT_MIN || number > INT_MAX)
        return false;
    value = static_cast<int>(number);
    return true;
}

} // namespace

SpinnerValue ClampSpinnerText(const std::string& text, int min, int max, int fallback)
{
    int number;
    int position;
    if (!ReadWholeNumber(text, number))
        position = fallback;
    else if (number > max)
        position = max;
    else if (number < min)
        position = min;
    else
        position = number;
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
