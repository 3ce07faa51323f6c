// Numbers typed into the boxes of the value-table and single-value panels.
#pragma once

#include <string_view>

inline constexpr const char* NotANumberText = "Нечисловое значение";

// Shows "Нечисловое значение" under the caption "Error".
void ShowNotANumber();

// Reads `text` with TextToReal; on a text that is not a number shows the message above
// and returns false, leaving `value` unchanged. A number beyond the extended range
// throws FloatingPointError.
bool ReadNumberEntry(std::string_view text, long double& value);
