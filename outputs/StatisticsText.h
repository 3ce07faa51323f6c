// The statistics of a fit as text: the statistics panel's table (what the window shows,
// what its copy button puts on the clipboard as tab-separated lines and what
// approxia-fit --stats prints after the report) and the two intervals of a single value
// (the single-value panel's label, and the line after each approxia-fit --value line).
// None of it goes into the text area: the report and the results file stay as they are.
#pragma once

#include "regression/FitStatistics.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// What a statistic that is not defined shows, as the report writes CKO(Y).
inline constexpr const char* NotDefinedText = "не определено";

struct StatisticsTable {
    // "Статистика: полином 2 степени, доверительная вероятность 0.95", or for the
    // exponential model "Статистика: ln Y = ln A + B*x, доверительная вероятность 0.95".
    std::string title;
    // "Коэффициент", "Значение", "Стандартная ошибка", "Нижняя граница", "Верхняя граница".
    std::vector<std::string> header;
    // One row a coefficient (A0 .., or ln A, B and then A): its name, its value to 15
    // significant digits, its standard error to 6, and the bounds of its interval with
    // as many digits as show the interval's width to 4 (StatisticsBoundText).
    std::vector<std::vector<std::string>> coefficients;
    // s, R², adjusted R², ν, F, its p-value and the verdict's right digits of the report's
    // coefficients: each a name and its value.
    std::vector<std::pair<std::string, std::string>> summary;
    std::string warning;  // why statistics are missing; empty without a gap
};

// The table of `statistics`; `verdictDigits` the accuracy verdict's digits of the fit
// (none where it has none: after a singular system).
StatisticsTable MakeStatisticsTable(const FitStatistics& statistics, std::optional<double> verdictDigits);

// The cells as one line, a tab between two.
std::string TabSeparated(const std::vector<std::string>& cells);

// The table as lines of tab-separated cells: the title, the header, the coefficients, the
// summary (name, value) and the warning when there is one.
std::vector<std::string> StatisticsTableLines(const StatisticsTable& table);

// A bound of the interval [lower, upper] by RealToText with `digits` significant digits
// and one more for each decimal place by which the width's first digit lies below the
// larger bound's (15 at most), so that the width shows `digits` of its own; NotDefinedText
// for one that is NaN.
std::string StatisticsBoundText(double bound, const ConfidenceInterval& interval, int digits);

// "P = 0.95: среднее [16.21; 17.79], новое измерение [15.05; 18.95]", with
// ", X вне диапазона данных" where X is extrapolated; "P = 0.95: интервалы не определены"
// where they are not. Bounds by StatisticsBoundText with 4 digits.
std::string PredictionIntervalsText(const Prediction& prediction, double level);
