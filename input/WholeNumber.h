// Whole numbers typed into the window's boxes (marker size, curve width, point count).
#pragma once

#include <optional>
#include <string_view>

// Optional leading spaces, an optional sign, then decimal digits, or hexadecimal digits
// after '$', 'x' or '0x' (either case); nothing may follow. A value outside the signed
// 32-bit range, or a text without digits, gives nothing.
std::optional<int> WholeNumberFromText(std::string_view text);
