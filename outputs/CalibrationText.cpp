#include "outputs/CalibrationText.h"

#include "input/NumberText.h"

#include <cmath>
#include <vector>

namespace {

std::string Number(double value)
{
    return RealToText(4, 1, value);
}

std::string Pieces(const std::vector<XInterval>& pieces)
{
    std::string text;
    for (const XInterval& piece : pieces) {
        if (!text.empty())
            text += "; ";
        text += Number(piece.lower) + " … " + Number(piece.upper);
    }
    return text;
}

} // namespace

std::string InverseLine(const InversePrediction& inverse)
{
    std::string line = "Y = " + RealToText(4, 1, inverse.y);
    if (inverse.replicates > 1)
        line += " (k = " + std::to_string(inverse.replicates) + ")";
    if (!inverse.x.empty()) {
        line += "   X = ";
        for (std::size_t i = 0; i < inverse.x.size(); ++i)
            line += (i > 0 ? "; " : "") + Number(inverse.x[i]);
    }
    const std::string level = RealToText(4, 1, 100 * static_cast<long double>(inverse.level)) + " %: ";
    if (inverse.intervalsDefined && !(inverse.x.empty() && inverse.intervals.empty())) {
        line += "   (" + level + Pieces(inverse.intervals);
        if (!inverse.wald.empty())
            line += "; по Вальду: " + Pieces(inverse.wald);
        line += ")";
    } else if (!inverse.intervalsDefined && !inverse.x.empty()) {
        line += "   (" + level + "не определено)";
    }
    if (!inverse.note.empty())
        line += "   " + inverse.note;
    return line;
}

std::string DetectionLimitsText(const DetectionLimits& limits)
{
    if (!limits.straightLine)
        return DetectionLimitsOnlyForLineText;
    if (std::isnan(limits.detection))
        return "Пределы обнаружения и количественного определения не определены";
    return std::string("Предел обнаружения (") + DetectionRuleText + ") = " + Number(limits.detection)
           + ", предел количественного определения (" + QuantificationRuleText + ") = " + Number(limits.quantification);
}
