// The sixteen standard colours that the appearance panel's colour pickers list, with the
// identifiers the pickers show and the values the settings file stores.
#pragma once

#include "graph/GraphAppearance.h"

#include <array>

struct StandardColour {
    const char* Name;
    GraphColor Value;  // 0x00BBGGRR
};

inline constexpr std::array<StandardColour, 16> StandardColours{{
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

// The item index of `value` in StandardColours, or -1 when it is none of them.
constexpr int StandardColourIndex(GraphColor value)
{
    for (int i = 0; i < static_cast<int>(StandardColours.size()); ++i)
        if (StandardColours[i].Value == value)
            return i;
    return -1;
}
