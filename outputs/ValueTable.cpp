#include "outputs/ValueTable.h"

#include "base/CommandErrors.h"
#include "base/ProgramState.h"
#include "base/UserInterface.h"
#include "input/NumberText.h"
#include "input/WholeNumber.h"
#include "outputs/NumberEntry.h"
#include "regression/FitCommand.h"
#include "regression/FittedFunction.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

std::string BoxText(long double x)
{
    return RealToText(3, 3, x);
}

std::string CountText()
{
    return std::to_string(static_cast<long long>(Program.TableSteps) + 1);
}

} // namespace

TableBoxTexts OpenValueTable()
{
    if (Program.TableSteps == 0) {
        const long double step = (Program.XMax - Program.XMin) / 8;
        CheckFloatingPoint();
        Program.TableXFrom = Program.XMin;
        Program.TableXTo = Program.XMax;
        Program.TableSteps = 8;
        Program.TableStep = step;
    }
    return {BoxText(Program.TableXFrom), BoxText(Program.TableXTo), BoxText(Program.TableStep), CountText()};
}

bool LeaveTableXFrom(const std::string& text)
{
    return ReadNumberEntry(text, Program.TableXFrom);
}

bool LeaveTableXTo(const std::string& text)
{
    return ReadNumberEntry(text, Program.TableXTo);
}

std::optional<std::string> LeaveTableStep(const std::string& text)
{
    if (!ReadNumberEntry(text, Program.TableStep))
        return std::nullopt;
    const long double quotient = (Program.TableXTo - Program.TableXFrom) / Program.TableStep;
    CheckFloatingPoint();
    const long double steps = std::nearbyint(quotient);  // to nearest, halves to even
    if (!(steps >= INT_MIN && steps <= INT_MAX)) {
        ShowNotANumber();
        return std::nullopt;
    }
    Program.TableSteps = static_cast<int>(steps);
    return CountText();
}

std::optional<std::string> LeaveTableCount(const std::string& text)
{
    const std::optional<int> count = WholeNumberFromText(text);
    if (!count || *count == INT_MIN) {  // INT_MIN - 1 steps do not fit either
        ShowNotANumber();
        return std::nullopt;
    }
    Program.TableSteps = *count - 1;
    const long double step = (Program.TableXTo - Program.TableXFrom) / Program.TableSteps;
    CheckFloatingPoint();
    Program.TableStep = step;
    return BoxText(Program.TableStep);
}

bool BuildValueTable(bool exponential, std::vector<std::string>& memo)
{
    if (Program.TableSteps >= MaxTableRows) {
        Dialogs().ShowMessage("Слишком много строк в таблице: не более " + std::to_string(MaxTableRows), "Error");
        return false;
    }
    memo.clear();
    memo.reserve(static_cast<std::size_t>(std::max(Program.TableSteps, 0)) + 8 + Program.TermCount);
    memo.push_back(DataFileLine());
    for (std::string& line : CoefficientLines(exponential, false))
        memo.push_back(std::move(line));
    CheckFloatingPoint();
    memo.push_back(" №\t" + Program.XAxisName + "\t" + Program.YAxisName);
    for (int i = 0; i <= Program.TableSteps; ++i) {
        const long double x = static_cast<long double>(i) * Program.TableStep + Program.TableXFrom;
        const long double y = FittedValue(x, exponential);
        CheckFloatingPoint();
        memo.push_back(std::to_string(i + 1) + "\t" + RealToText(4, 1, x) + "\t" + RealToText(4, 1, y));
    }
    return true;
}
