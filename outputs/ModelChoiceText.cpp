#include "outputs/ModelChoiceText.h"

#include "input/NumberText.h"
#include "outputs/StatisticsText.h"

#include <cmath>

namespace {

std::string NumberText(int digits, double value)
{
    if (value == -HUGE_VAL)
        return RealToText(digits, 1, value);  // "-INF": the criteria of an exact fit
    return std::isfinite(value) ? RealToText(digits, 1, value) : NotDefinedText;
}

std::string LevelText(double level)
{
    return RealToText(15, 1, level);
}

const char* const ParameterNames[3] = {"A", "B", "C"};

} // namespace

TextTable DegreeTableText(const DegreeTable& table, int fittedDegree)
{
    TextTable text;
    text.title = "Выбор степени: ";
    text.title += table.rows.empty() ? std::string("нет степеней")
                                     : "степени 1 … " + std::to_string(table.HighestDegree());
    text.title += ", N = " + std::to_string(table.points);
    text.header = {"Степень", "s", "R²", "R² скорр.", "AICc", "BIC", "PRESS", "p (F)", "Верных цифр"};
    for (const DegreeRow& row : table.rows)
        text.rows.push_back({std::to_string(row.degree), NumberText(6, row.residualSd), NumberText(10, row.rSquared),
                             NumberText(10, row.adjustedRSquared), NumberText(6, row.aicc), NumberText(6, row.bic),
                             NumberText(6, row.press), NumberText(3, row.fPValue), NumberText(3, row.digits)});
    text.notes = DegreeAdvice(table, fittedDegree);
    return text;
}

TextTable ExponentialOnYText(const ExponentialFitOnY& fit)
{
    TextTable text;
    text.title = std::string("Наименьшие квадраты по Y: ") + ModelFormula(fit.model) + ", доверительная вероятность "
                 + LevelText(fit.confidenceLevel);
    if (fit.converged) {
        text.header = {"Параметр", "Значение", "Стандартная ошибка", "Нижняя граница", "Верхняя граница"};
        const std::vector<long double> values = fit.parameterValues();
        for (std::size_t k = 0; k < values.size(); ++k) {
            const ConfidenceInterval& interval = fit.confidenceIntervals[k];
            text.rows.push_back({ParameterNames[k], NumberText(15, double(values[k])), NumberText(6, fit.standardErrors[k]),
                                 StatisticsBoundText(interval.lower, interval, 4),
                                 StatisticsBoundText(interval.upper, interval, 4)});
        }
        text.rows.push_back({"s", NumberText(6, fit.residualSd)});
        text.rows.push_back({"R²", NumberText(15, fit.rSquared)});
        text.rows.push_back({"AICc", NumberText(6, fit.aicc)});
    }
    text.rows.push_back({"Шагов поиска B", std::to_string(fit.iterations)});
    text.rows.push_back({"Сошёлся", fit.converged ? "да" : "нет"});
    if (!fit.converged)
        text.notes.push_back(fit.message);
    return text;
}

TextTable ExponentialComparisonText(const ExponentialComparison& comparison)
{
    TextTable text;
    text.title = "Экспонента: подбор по ln Y и по Y";
    text.header = {"Модель", "A", "B", "C", "s по Y", "AICc"};
    const LinearisedExponential& line = comparison.linearised;
    if (line.fitted)
        text.rows.push_back({ChoiceTitle(ExponentialChoice::Linearised), NumberText(8, double(line.a)),
                             NumberText(8, double(line.b)), "", NumberText(6, line.residualSdOnY), NumberText(6, line.aicc)});
    else
        text.rows.push_back({ChoiceTitle(ExponentialChoice::Linearised), "не подобрана"});
    const std::pair<ExponentialChoice, const ExponentialFitOnY*> fits[] = {
        {ExponentialChoice::Scaled, &comparison.scaled},
        {ExponentialChoice::Offset, &comparison.offset},
    };
    for (const auto& [choice, fit] : fits) {
        if (!fit->converged) {
            text.rows.push_back({ChoiceTitle(choice), "не подобрана"});
            continue;
        }
        text.rows.push_back({ChoiceTitle(choice), NumberText(8, double(fit->a)), NumberText(8, double(fit->b)),
                             fit->model == ExponentialOnYModel::Offset ? NumberText(8, double(fit->c)) : std::string(),
                             NumberText(6, fit->residualSd), NumberText(6, fit->aicc)});
    }
    text.notes.push_back(comparison.verdict);
    return text;
}

std::vector<std::string> TextTableLines(const TextTable& table)
{
    std::vector<std::string> lines{table.title};
    if (!table.header.empty())
        lines.push_back(TabSeparated(table.header));
    for (const std::vector<std::string>& row : table.rows)
        lines.push_back(TabSeparated(row));
    lines.insert(lines.end(), table.notes.begin(), table.notes.end());
    return lines;
}
