// Numbers typed into the boxes of the value-table, single-value and calibration panels.
#pragma once

#include <string_view>

inline constexpr const char* NotANumberText = "Нечисловое значение";

// Shows "Нечисловое значение" under the caption "Error".
void ShowNotANumber();

// Reads `text` with TextToReal; on a text that is not a number shows the message above
// and returns false, leaving `value` unchanged. A number beyond the extended range
// throws FloatingPointError.
bool ReadNumberEntry(std::string_view text, long double& value);

inline constexpr const char* ReplicatesText = "Число измерений должно быть целым числом, не меньше 1";

// Reads the number of readings of the calibration panel: a whole number from 1, in
// decimal. A text that is no number at all shows "Нечисловое значение", another number
// the message above (caption "Error"); both return false and leave `count` unchanged.
bool ReadReplicatesEntry(std::string_view text, int& count);
