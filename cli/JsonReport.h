// The result of one fit for scripts: one JSON object on one line.
#pragma once

#include "graph/AutoScale.h"
#include "input/DataFileReader.h"
#include "regression/Calibration.h"
#include "regression/DegreeTable.h"
#include "regression/ExponentialOnY.h"
#include "regression/Fit.h"
#include "regression/FitStatistics.h"
#include "regression/StableFit.h"

#include <optional>
#include <string>
#include <vector>

// What the JSON report tells beside the fit itself.
struct JsonFacts {
    std::string file;                       // the FILE argument as given
    std::optional<double> digits;           // the accuracy verdict's estimate; none when singular
    std::vector<double> coefficientDigits;  // CoefficientDigits of the fit; empty: null
    std::vector<std::string> warnings;      // every message the fit showed, in order (each
                                            // written on one line)
};

// Which model the data support, where it was asked for: the table of degrees, and the
// exponential fits compared with the fits on Y that were asked for (in their order).
struct ModelChoice {
    const DegreeTable* degrees = nullptr;
    const ExponentialComparison* exponentials = nullptr;
    std::vector<const ExponentialFitOnY*> fitsOnY;
};

// The members of `fit` of `points`: file, points, model, degree, coefficients (and a, b
// for the exponential model), cko, r_squared, standard_errors, stable_coefficients,
// stable_digits, stable_cko, the statistics (level, df, adjusted_r_squared, f_statistic,
// f_p_value, confidence_intervals, for the exponential model a_standard_error and
// a_confidence_interval), values (a prediction at each --value X), with `inverses` (the X
// of each --inverse Y) inverse and for a straight line detection_limit and
// quantification_limit, digits,
// coefficient_digits, warnings, ranges (the graph's automatic ones) and points_table; the
// stable_* members, r_squared and standard_errors from `stable`, the stable solve of the
// fit's points, the statistics from `statistics` on it. Where the stable solution is not
// right to the digits the statistics need, r_squared, standard_errors and stable_cko are
// null with every statistic. Then those of `choice`: degree_table (per degree: degree, s,
// r_squared, adjusted_r_squared, aicc, bic, press, f_p_value, digits) and
// recommended_degree; fits_on_y (per fit: model, a, b, c, standard_errors,
// confidence_intervals, level, s, r_squared, aicc, iterations, converged, message),
// supported_model ("exponential" for the fit of ln Y, "exponential-y",
// "exponential-offset") and model_verdict. Reals print so that they read back to the same
// double; a value that is not defined (or not finite) is null.
std::string JsonReport(const JsonFacts& facts, const DataPoints& points, const Fit& fit, const GraphRanges& ranges,
                       StableOnDemand& stable, const FitStatistics& statistics, const std::vector<Prediction>& values,
                       const ModelChoice& choice = {}, const std::vector<InversePrediction>& inverses = {});

// The line of the fits on Y without the report's fit: file, points, the members of
// `choice` and warnings.
std::string JsonModelChoice(const std::string& file, const DataPoints& points, const std::vector<std::string>& warnings,
                            const ModelChoice& choice);

// The line of a file that could not be loaded or fitted: {"file": FILE, "error": TEXT}.
std::string JsonFailure(const std::string& file, const std::string& error);
