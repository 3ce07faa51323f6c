// Whole numbers typed into edit boxes or found in file names.
#pragma once

#include <string_view>

// Reads the whole text as a signed 32-bit integer: optional leading spaces, an optional
// sign, then decimal digits, or hexadecimal digits after '$', 'x' or "0x" (either case
// of x and of the digits); nothing may follow. A value outside -2147483648 .. 2147483647
// fails. Returns false for any other text and leaves `value` unchanged.
bool TextToInteger(std::string_view text, int& value);
