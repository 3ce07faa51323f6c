/*
 * Turns the numbers of a finished fit into text in two independent ways: a table, and one line
 * with a pair of intervals. The table is first built from cells that are already formatted strings
 * and then flattened to tab-separated lines, so digits are chosen in the first step alone.
 * Interval bounds take the same route in both, through a function that picks their digits from the
 * interval's own width. Nothing is kept between calls.
 */
#include "outputs/StatisticsText.h"

#include "input/NumberText.h"

#include <algorithm>
#include <cmath>

namespace {

std::string NumberText(int digits, double value)
{
    // NaN is how a statistic that could not be computed arrives here.
    return std::isnan(value) ? NotDefinedText : RealToText(digits, 1, value);
}

std::string LevelText(double level)
{
    // Fifteen significant digits are few enough to hide the binary rounding of a level such as
    // 0.95.
    return RealToText(15, 1, level);
}

std::string IntervalText(const ConfidenceInterval& interval)
{
    return "[" + StatisticsBoundText(interval.lower, interval, 4) + "; " + StatisticsBoundText(interval.upper, interval, 4)
           + "]";
}

std::vector<std::string> CoefficientRow(const std::string& name, const CoefficientStatistics& c)
{
    return {name, NumberText(15, c.value), NumberText(6, c.standardError), StatisticsBoundText(c.interval.lower, c.interval, 4),
            StatisticsBoundText(c.interval.upper, c.interval, 4)};
}

} // namespace

std::string StatisticsBoundText(double bound, const ConfidenceInterval& interval, int digits)
{
    if (std::isnan(bound))
        return NotDefinedText;
    const double width = interval.upper - interval.lower;
    const double size = std::max(std::fabs(interval.lower), std::fabs(interval.upper));
    // A width that is zero, infinite or NaN gives no scale to go by, so the bound then gets the
    // full 15 digits.
    int more = 15 - digits;
    // For [1234.5; 1234.7] the larger bound has exponent 3 and the width, 0.2, has exponent -1, so
    // 4 digits become 8. Around zero the width can exceed both bounds, as in [-6; 6], and the
    // clamp keeps the difference of -1 from taking digits away.
    if (width > 0 && std::isfinite(width) && size > 0)
        more = std::clamp(int(std::floor(std::log10(size)) - std::floor(std::log10(width))), 0, 15 - digits);
    return RealToText(digits + more, 1, bound);
}

StatisticsTable MakeStatisticsTable(const FitStatistics& statistics, std::optional<double> verdictDigits)
{
    StatisticsTable table;
    table.title = std::string("Статистика: ")
                  + (statistics.exponential ? std::string("ln Y = ln A + B*x")
                                            : "полином " + std::to_string(statistics.terms - 1) + " степени")
                  + ", доверительная вероятность " + LevelText(statistics.level);
    table.header = {"Коэффициент", "Значение", "Стандартная ошибка", "Нижняя граница", "Верхняя граница"};
    for (int k = 0; k < int(statistics.coefficients.size()); ++k)
        table.coefficients.push_back(
            CoefficientRow(StatisticsCoefficientName(k, statistics.exponential), statistics.coefficients[std::size_t(k)]));
    // A is held apart from the coefficients, which carry ln A and B, so its row is added after the
    // loop.
    if (statistics.exponential)
        table.coefficients.push_back(CoefficientRow("A", statistics.amplitude));
    table.summary = {
        {"s", NumberText(6, statistics.residualSd)},
        {"R²", NumberText(15, statistics.rSquared)},
        {"R² скорректированный", NumberText(15, statistics.adjustedRSquared)},
        {"ν", std::to_string(statistics.degreesOfFreedom)},
        {"F", NumberText(8, statistics.fStatistic)},
        {"p (F)", NumberText(3, statistics.fPValue)},
        {"Верных цифр коэффициентов", verdictDigits ? RealToText(3, 1, *verdictDigits) : std::string(NotDefinedText)},
    };
    table.warning = statistics.warning;
    return table;
}

std::string TabSeparated(const std::vector<std::string>& cells)
{
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i)
        line += (i > 0 ? "\t" : "") + cells[i];
    return line;
}

std::vector<std::string> StatisticsTableLines(const StatisticsTable& table)
{
    std::vector<std::string> lines{table.title, TabSeparated(table.header)};
    for (const std::vector<std::string>& row : table.coefficients)
        lines.push_back(TabSeparated(row));
    for (const auto& [name, value] : table.summary)
        lines.push_back(name + "\t" + value);
    if (!table.warning.empty())
        lines.push_back(table.warning);
    return lines;
}

std::string PredictionIntervalsText(const Prediction& prediction, double level)
{
    std::string text = "P = " + LevelText(level) + ": ";
    // One undefined lower bound is enough to replace both intervals.
    if (std::isnan(prediction.confidence.lower) || std::isnan(prediction.prediction.lower))
        return text + "интервалы не определены";
    text += "среднее " + IntervalText(prediction.confidence) + ", новое измерение " + IntervalText(prediction.prediction);
    if (prediction.extrapolated)
        text += ", X вне диапазона данных";
    return text;
}
