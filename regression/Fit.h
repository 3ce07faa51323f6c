// A fit of one model to the points of a data file: what the fit command computes, and what
// its report, the accuracy verdict, the graph, the value table and approxia-fit's JSON
// report read of it.
#pragma once

#include "regression/FittedFunction.h"
#include "regression/LeastSquares.h"
#include "regression/StableFit.h"

#include <optional>
#include <vector>

// The solver's results (coefficients, fitted values and residuals in the model's terms:
// of ln Y for the exponential model; the probes and normal sums that the verdict weighs)
// with the model, the degree and the points they belong to. `outcome` is the solver's:
// Singular also where the stable solve stood in.
struct Fit : LeastSquaresSolution {
    Model model = Model::Polynomial;
    // The degree after the degree rules; 1 for the exponential model (ln A and B).
    int degree = 0;
    // The points as the solver took them: X, and Y or for the exponential model ln Y.
    std::vector<double> x;
    std::vector<double> modelY;
    // Where the solver found a pivot below its threshold but the columns are independent:
    // the stable solve of the same points, whose coefficients stand in for the zeros.
    std::optional<StableSolution> standIn;

    int PointCount() const { return static_cast<int>(x.size()); }
    FittedFunction Function() const { return {model, coefficients}; }
};
