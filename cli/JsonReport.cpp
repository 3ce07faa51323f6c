#include "JsonReport.h"

#include "base/Utf8Text.h"
#include "regression/FitCommand.h"
#include "regression/StableFit.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>

namespace {

using json = nlohmann::ordered_json;

// A real, or null where it is not finite (JSON has no infinities).
json Real(long double value)
{
    const double real = static_cast<double>(value);
    return std::isfinite(real) ? json(real) : json(nullptr);
}

json Reals(const std::vector<double>& values)
{
    json list = json::array();
    for (double value : values)
        list.push_back(Real(value));
    return list;
}

// [lower, upper].
json Interval(const ConfidenceInterval& interval)
{
    return json::array({Real(interval.lower), Real(interval.upper)});
}

// The pieces [lower, upper], an unbounded end null.
json Pieces(const std::vector<XInterval>& pieces)
{
    json list = json::array();
    for (const XInterval& piece : pieces)
        list.push_back(json::array({Real(piece.lower), Real(piece.upper)}));
    return list;
}

// A message on one line: every line end, with the blanks around it, becomes one space.
std::string OneLine(const std::string& text)
{
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') {
            line += text[i];
            continue;
        }
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        while (i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '\t' || text[i + 1] == '\n' || text[i + 1] == '\r'))
            ++i;
        if (!line.empty() && i + 1 < text.size())
            line += ' ';
    }
    return line;
}

// A text as a JSON string, as nlohmann's compact dump writes it, except that each byte
// that is not part of well-formed UTF-8 (a file name in another code page, say) becomes
// the escape of U+DC80 + byte, the surrogate Python's "surrogateescape" reads back as
// that byte; no valid text holds a lone surrogate, so the bytes are recovered exactly.
void AppendString(std::string& out, const std::string& text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        char32_t code;
        const std::size_t length = Utf8CharacterAt(text, i, code);
        if (length == 0) {
            const unsigned byte = static_cast<unsigned char>(text[i++]);
            out += "\\udc";
            out += hex[byte >> 4];
            out += hex[byte & 15];
            continue;
        }
        switch (code) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (code < 0x20) {
                out += "\\u00";
                out += hex[code >> 4];
                out += hex[code & 15];
            } else {
                out.append(text, i, length);
            }
        }
        i += length;
    }
    out += '"';
}

void AppendJson(std::string& out, const json& value)
{
    if (value.is_string()) {
        AppendString(out, value.get_ref<const std::string&>());
    } else if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (!first)
                out += ',';
            first = false;
            AppendString(out, key);
            out += ':';
            AppendJson(out, member);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        for (std::size_t k = 0; k < value.size(); ++k) {
            if (k > 0)
                out += ',';
            AppendJson(out, value[k]);
        }
        out += ']';
    } else if (value.is_number_float()) {
        // As nlohmann's dump writes a real (the shortest text that reads back to it), straight
        // into the line: a dump of each number makes a serializer, a string and a locale query.
        const double real = value.get_ref<const json::number_float_t&>();
        if (!std::isfinite(real)) {
            out += "null";
        } else {
            std::array<char, 64> text;  // the serializer's own buffer
            out.append(text.data(), nlohmann::detail::to_chars(text.data(), text.data() + text.size(), real));
        }
    } else if (value.is_number_integer()) {
        std::array<char, 24> text;
        const auto written = value.is_number_unsigned()
                                 ? std::to_chars(text.data(), text.data() + text.size(), value.get_ref<const json::number_unsigned_t&>())
                                 : std::to_chars(text.data(), text.data() + text.size(), value.get_ref<const json::number_integer_t&>());
        out.append(text.data(), written.ptr);
    } else {
        out += value.dump();  // true, false, null
    }
}

std::string Dump(const json& value)
{
    std::string out;
    out.reserve(4096);
    AppendJson(out, value);
    return out;
}

json Warnings(const std::vector<std::string>& texts)
{
    json warnings = json::array();
    for (const std::string& warning : texts)
        warnings.push_back(OneLine(warning));
    return warnings;
}

json FitOnY(const ExponentialFitOnY& fit)
{
    json member;
    member["model"] = ModelKey(fit.model);
    member["a"] = Real(fit.a);
    member["b"] = Real(fit.b);
    member["c"] = Real(fit.c);
    member["standard_errors"] = Reals(fit.standardErrors);
    json intervals = json::array();
    for (const ConfidenceInterval& interval : fit.confidenceIntervals)
        intervals.push_back(Interval(interval));
    member["confidence_intervals"] = std::move(intervals);
    member["level"] = fit.confidenceLevel;
    member["s"] = Real(fit.residualSd);
    member["r_squared"] = Real(fit.rSquared);
    member["aicc"] = Real(fit.aicc);
    member["iterations"] = fit.iterations;
    member["converged"] = fit.converged;
    member["message"] = fit.converged ? json(nullptr) : json(OneLine(fit.message));
    return member;
}

const char* SupportedKey(ExponentialChoice choice)
{
    switch (choice) {
    case ExponentialChoice::None:
        return nullptr;
    case ExponentialChoice::Linearised:
        return "exponential";
    case ExponentialChoice::Scaled:
        return ModelKey(ExponentialOnYModel::Scaled);
    case ExponentialChoice::Offset:
        return ModelKey(ExponentialOnYModel::Offset);
    }
    return nullptr;
}

void AddModelChoice(json& report, const ModelChoice& choice)
{
    if (const DegreeTable* degrees = choice.degrees) {
        json rows = json::array();
        for (const DegreeRow& row : degrees->rows)
            rows.push_back({{"degree", row.degree},
                            {"s", Real(row.residualSd)},
                            {"r_squared", Real(row.rSquared)},
                            {"adjusted_r_squared", Real(row.adjustedRSquared)},
                            {"aicc", Real(row.aicc)},
                            {"bic", Real(row.bic)},
                            {"press", Real(row.press)},
                            {"f_p_value", Real(row.fPValue)},
                            {"digits", Real(row.digits)}});
        report["degree_table"] = std::move(rows);
        report["recommended_degree"] = degrees->recommendedDegree > 0 ? json(degrees->recommendedDegree) : json(nullptr);
    }
    if (const ExponentialComparison* compared = choice.exponentials) {
        json fits = json::array();
        for (const ExponentialFitOnY* fit : choice.fitsOnY)
            fits.push_back(FitOnY(*fit));
        report["fits_on_y"] = std::move(fits);
        const char* supported = SupportedKey(compared->supported);
        report["supported_model"] = supported ? json(supported) : json(nullptr);
        report["model_verdict"] = OneLine(compared->verdict);
    }
}

} // namespace

std::string JsonModelChoice(const std::string& file, const DataPoints& points, const std::vector<std::string>& warnings,
                            const ModelChoice& choice)
{
    json report;
    report["file"] = file;
    report["points"] = points.Count();
    AddModelChoice(report, choice);
    report["warnings"] = Warnings(warnings);
    return Dump(report);
}

std::string JsonFailure(const std::string& file, const std::string& error)
{
    json line;
    line["file"] = file;
    line["error"] = OneLine(error);
    return Dump(line);
}

std::string JsonReport(const JsonFacts& facts, const DataPoints& points, const Fit& fit, const GraphRanges& ranges,
                       StableOnDemand& stableSolve, const FitStatistics& statistics, const std::vector<Prediction>& values,
                       const ModelChoice& choice, const std::vector<InversePrediction>& inverses)
{
    const bool exponential = fit.model == Model::Exponential;
    const int n = fit.PointCount();
    const int m = fit.Terms();
    json report;
    report["file"] = facts.file;
    report["points"] = n;
    report["model"] = exponential ? "exponential" : "polynomial";
    report["degree"] = m - 1;
    report["coefficients"] = Reals(fit.coefficients);

    if (exponential) {
        report["a"] = Real(std::exp(static_cast<long double>(fit.coefficients[0])));
        report["b"] = Real(fit.coefficients[1]);
    }
    // The residual standard deviation the polynomial report prints; for the exponential
    // model that of Y itself.
    if (n > m) {
        long double sumSq = fit.residualSumSq;
        if (exponential) {
            sumSq = 0;
            for (int i = 0; i < n; ++i) {
                const long double difference = FittedYp(fit, i) - points.y[i];
                sumSq += difference * difference;
            }
        }
        report["cko"] = Real(std::sqrt(sumSq / (n - m)));
    } else {
        report["cko"] = nullptr;
    }

    const StableSolution& stable = stableSolve.Solution();
    const json none = json(std::vector<std::nullptr_t>(std::size_t(m), nullptr));
    if (stable.solved) {
        // Too few right digits: none of what is built on the solution.
        const bool trusted = statistics.gap != StatisticsGap::Inexact;
        report["r_squared"] = trusted ? Real(stable.rSquared) : json(nullptr);
        report["standard_errors"] = trusted ? Reals(stable.standardErrors) : none;
        report["stable_coefficients"] = Reals(stable.coefficients);
        report["stable_digits"] = stable.digits;
        report["stable_cko"] = trusted ? Real(stable.residualSd) : json(nullptr);
    } else {
        report["r_squared"] = nullptr;
        report["standard_errors"] = none;
        report["stable_coefficients"] = none;
        report["stable_digits"] = nullptr;
        report["stable_cko"] = nullptr;
    }
    report["level"] = statistics.level;
    report["df"] = statistics.degreesOfFreedom;
    report["adjusted_r_squared"] = Real(statistics.adjustedRSquared);
    report["f_statistic"] = Real(statistics.fStatistic);
    report["f_p_value"] = Real(statistics.fPValue);
    json intervals = json::array();
    for (const CoefficientStatistics& c : statistics.coefficients)
        intervals.push_back(Interval(c.interval));
    report["confidence_intervals"] = std::move(intervals);
    if (exponential) {
        report["a_standard_error"] = Real(statistics.amplitude.standardError);
        report["a_confidence_interval"] = Interval(statistics.amplitude.interval);
    }
    json predictions = json::array();
    for (const Prediction& p : values)
        predictions.push_back({{"x", Real(p.x)},
                               {"y", Real(p.y)},
                               {"se_fit", Real(p.standardError)},
                               {"confidence", Interval(p.confidence)},
                               {"prediction", Interval(p.prediction)},
                               {"extrapolated", p.extrapolated}});
    report["values"] = std::move(predictions);
    if (!inverses.empty()) {
        json readings = json::array();
        for (const InversePrediction& inverse : inverses)
            readings.push_back({{"y", Real(inverse.y)},
                                {"replicates", inverse.replicates},
                                {"x", Reals(inverse.x)},
                                {"intervals", inverse.intervalsDefined ? Pieces(inverse.intervals) : json(nullptr)},
                                {"wald", inverse.intervalsDefined ? Pieces(inverse.wald) : json(nullptr)},
                                {"extrapolated", inverse.extrapolated},
                                {"note", inverse.note.empty() ? json(nullptr) : json(OneLine(inverse.note))}});
        report["inverse"] = std::move(readings);
        const DetectionLimits limits = DetectionLimitsOf(statistics);
        if (limits.straightLine) {
            report["detection_limit"] = Real(limits.detection);
            report["quantification_limit"] = Real(limits.quantification);
        }
    }
    report["digits"] = facts.digits ? json(*facts.digits) : json(nullptr);
    report["coefficient_digits"] = facts.coefficientDigits.empty() ? json(nullptr) : Reals(facts.coefficientDigits);
    AddModelChoice(report, choice);
    report["warnings"] = Warnings(facts.warnings);
    report["ranges"] = {{"x_min", Real(ranges.xMin)},
                        {"x_max", Real(ranges.xMax)},
                        {"y_min", Real(ranges.yMin)},
                        {"y_max", Real(ranges.yMax)}};
    json table = json::array();
    for (int i = 0; i < n; ++i)
        table.push_back({Real(points.x[i]), Real(points.y[i]), Real(FittedYp(fit, i))});
    report["points_table"] = std::move(table);
    return Dump(report);
}
