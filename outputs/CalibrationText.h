// The calibration as text: the line of X from a measured Y that the window appends to the
// text area (and so to the results file) and approxia-fit prints after the report, and
// the detection limits of a straight line as the calibration panel shows them.
#pragma once

#include "regression/Calibration.h"

#include <string>

// The note of a line where there is no fit to read X off under the chosen model.
inline constexpr const char* NoStatisticsOfModelText = "X не определено: нет расчета для выбранной модели";

// "Y = 12.5   X = 26.29   (95 %: 26.07 … 26.51; по Вальду: 26.07 … 26.51)": Y (with
// " (k = 3)" for more than one reading), every X̂ ("; " between two), the inversion
// interval's pieces and then the Wald intervals at the level, an unbounded end as INF or
// -INF; then the note, three spaces before it. Every number by RealToText(4, 1, ·), as
// the single value writes its X and Y. Without X̂ or intervals their part is left out;
// "(95 %: не определено)" where there are X̂ but no intervals.
std::string InverseLine(const InversePrediction& inverse);

// "Предел обнаружения (3,3·s/|b|) = 0.307, предел количественного определения (10·s/|b|) =
// 0.9302" for a straight line, the limits by RealToText(4, 1, ·); that these rules are
// for a straight line for any other model; that they are not defined where the
// statistics have a gap.
std::string DetectionLimitsText(const DetectionLimits& limits);
