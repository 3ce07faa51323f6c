/*
 * Moves values between the shared Program state and the engine's own types, in both directions.
 * Loading fills the points and their count, a fit then fills the coefficients and residuals, and
 * the graph and table functions read back what those steps left. PointCount and TermCount tell how
 * much of the arrays is current, so they must change together with the data.
 */
#include "app/ProgramValues.h"

#include "base/ProgramState.h"

#include <algorithm>

DataPoints ProgramPoints()
{
    const int n = Program.PointCount;
    DataPoints points;
    points.x.assign(Program.DataX.begin(), Program.DataX.begin() + n);
    points.y.assign(Program.DataY.begin(), Program.DataY.begin() + n);
    points.decimalComma = Program.DecimalComma;
    return points;
}

LoadOutcome LoadIntoProgram(DataFileKinds kinds)
{
    // Program changes only after the reader has returned, so an exception from it leaves the
    // earlier data whole.
    const LoadedData loaded = LoadDataFile(Program.DataFileName, kinds);
    const DataPoints& points = loaded.points;
    Program.DecimalComma = points.decimalComma;
    if (loaded.outcome == LoadOutcome::Loaded) {
        std::copy(points.x.begin(), points.x.end(), Program.DataX.begin());
        std::copy(points.y.begin(), points.y.end(), Program.DataY.begin());
        Program.PointCount = points.Count();
    }
    return loaded.outcome;
}

std::span<const double> ProgramY()
{
    // A view, not a copy: a later load changes the values under it while its length stays the old
    // one.
    return {Program.DataY.data(), static_cast<std::size_t>(Program.PointCount)};
}

void StoreFit(const Fit& fit)
{
    // FitIntoProgram stores even when the fitting throws, so an untouched Fit can arrive here;
    // going on would set TermCount to 1 for a polynomial.
    if (fit.degree == 0)
        return;
    // Degree 3 gives 4 terms, the constant included.
    Program.TermCount = fit.model == Model::Exponential ? 2 : fit.degree + 1;
    std::copy(fit.coefficients.begin(), fit.coefficients.end(), Program.Coeffs.begin());
    std::copy(fit.fitted.begin(), fit.fitted.end(), Program.FitY.begin());
    std::copy(fit.residuals.begin(), fit.residuals.end(), Program.Residual.begin());
    Program.ResidualSumSq = fit.residualSumSq;
}

FittedFunction ProgramFunction(Model model)
{
    // The exponential model reads its two coefficients whatever fit left them.
    const int terms = model == Model::Exponential ? std::max(Program.TermCount, 2) : Program.TermCount;
    // With TermCount 4 the exponential view also spans four coefficients; the maximum only raises
    // smaller counts.
    return {model, {Program.Coeffs.data(), static_cast<std::size_t>(terms)}};
}

GraphRanges ProgramRanges()
{
    return {Program.XMin, Program.XMax, Program.YMin, Program.YMax};
}

void SetAutomaticRanges()
{
    const std::size_t n = static_cast<std::size_t>(Program.PointCount);
    // Replaces whatever ranges were set before.
    const GraphRanges ranges = AutoScale({Program.DataX.data(), n}, {Program.DataY.data(), n});
    Program.XMin = ranges.xMin;
    Program.XMax = ranges.xMax;
    Program.YMin = ranges.yMin;
    Program.YMax = ranges.yMax;
}

GraphContent ProgramGraphContent(Model model)
{
    const std::size_t n = static_cast<std::size_t>(Program.PointCount);
    return {{Program.DataX.data(), n}, {Program.DataY.data(), n}, ProgramFunction(model), ProgramRanges(),
            Program.XAxisName, Program.YAxisName};
}

TableInputs ProgramTableInputs()
{
    return {Program.TableXFrom, Program.TableXTo, Program.TableStep, Program.TableSteps};
}

void StoreTableInputs(const TableInputs& inputs)
{
    Program.TableXFrom = inputs.xFrom;
    Program.TableXTo = inputs.xTo;
    Program.TableStep = inputs.step;
    Program.TableSteps = inputs.steps;
}

TableHeading ProgramTableHeading()
{
    return {Program.DataFileName, Program.XAxisName, Program.YAxisName};
}
