#include "outputs/ValueTable.h"

#include "base/CommandErrors.h"
#include "base/UserInterface.h"
#include "input/NumberText.h"
#include "input/WholeNumber.h"
#include "outputs/NumberEntry.h"
#include "regression/FitCommand.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

std::string BoxText(long double x)
{
    return RealToText(3, 3, x);
}

std::string CountText(const TableInputs& inputs)
{
    return std::to_string(static_cast<long long>(inputs.steps) + 1);
}

} // namespace

TableBoxTexts OpenValueTable(TableInputs& inputs, long double xMin, long double xMax)
{
    if (inputs.steps == 0) {
        const long double step = (xMax - xMin) / 8;
        CheckFloatingPoint();
        inputs.xFrom = xMin;
        inputs.xTo = xMax;
        inputs.steps = 8;
        inputs.step = step;
    }
    return {BoxText(inputs.xFrom), BoxText(inputs.xTo), BoxText(inputs.step), CountText(inputs)};
}

bool LeaveTableXFrom(TableInputs& inputs, const std::string& text)
{
    return ReadNumberEntry(text, inputs.xFrom);
}

bool LeaveTableXTo(TableInputs& inputs, const std::string& text)
{
    return ReadNumberEntry(text, inputs.xTo);
}

std::optional<std::string> LeaveTableStep(TableInputs& inputs, const std::string& text)
{
    if (!ReadNumberEntry(text, inputs.step))
        return std::nullopt;
    const long double quotient = (inputs.xTo - inputs.xFrom) / inputs.step;
    CheckFloatingPoint();
    const long double steps = std::nearbyint(quotient);  // to nearest, halves to even
    if (!(steps >= INT_MIN && steps <= INT_MAX)) {
        ShowNotANumber();
        return std::nullopt;
    }
    inputs.steps = static_cast<int>(steps);
    return CountText(inputs);
}

void SetTableCount(TableInputs& inputs, int count)
{
    inputs.steps = count - 1;
    const long double step = (inputs.xTo - inputs.xFrom) / inputs.steps;
    CheckFloatingPoint();
    inputs.step = step;
}

std::optional<std::string> LeaveTableCount(TableInputs& inputs, const std::string& text)
{
    const std::optional<int> count = WholeNumberFromText(text);
    if (!count || *count == INT_MIN) {  // INT_MIN - 1 steps do not fit either
        ShowNotANumber();
        return std::nullopt;
    }
    SetTableCount(inputs, *count);
    return BoxText(inputs.step);
}

bool ValueTable(const FittedFunction& function, const TableInputs& inputs, const TableHeading& heading,
                std::vector<std::string>& lines)
{
    if (inputs.steps >= MaxTableRows) {
        Dialogs().ShowMessage("Слишком много строк в таблице: не более " + std::to_string(MaxTableRows), "Error");
        return false;
    }
    lines.clear();
    lines.reserve(static_cast<std::size_t>(std::max(inputs.steps, 0)) + 8 + function.coefficients.size());
    lines.push_back(DataFileLine(heading.dataFileName));
    for (std::string& line : CoefficientLines(function, false))
        lines.push_back(std::move(line));
    CheckFloatingPoint();
    lines.push_back(" №\t" + heading.xAxisName + "\t" + heading.yAxisName);
    for (int i = 0; i <= inputs.steps; ++i) {
        const long double x = static_cast<long double>(i) * inputs.step + inputs.xFrom;
        const long double y = FittedValue(function, x);
        CheckFloatingPoint();
        lines.push_back(std::to_string(i + 1) + "\t" + RealToText(4, 1, x) + "\t" + RealToText(4, 1, y));
    }
    return true;
}
