/*
 * Copies the fit's points, then builds from them on request whichever comparison suits the fitted
 * model, and keeps it for later calls.
 */
#include "app/CurrentModelChoice.h"

void CurrentModelChoice::Start(const Fit& fit, const DataPoints& points)
{
    // Degrees() tests its table only for presence, so one left over would pass for this fit's.
    Clear();
    hasFit_ = true;
    exponential_ = fit.model == Model::Exponential;
    degree_ = fit.degree;
    x_ = points.x;
    y_ = points.y;
}

void CurrentModelChoice::Clear()
{
    hasFit_ = false;
    exponential_ = false;
    degree_ = 0;
    x_.clear();
    y_.clear();
    degrees_.reset();
    exponentials_.reset();
}

const DegreeTable* CurrentModelChoice::Degrees()
{
    if (!hasFit_ || exponential_)
        return nullptr;
    if (!degrees_)
        degrees_ = MakeDegreeTable(x_.data(), y_.data(), int(x_.size()), 0, TableDigits::Verdict);
    return &*degrees_;
}

const ExponentialComparison* CurrentModelChoice::Exponentials(double level)
{
    if (!hasFit_ || !exponential_)
        return nullptr;
    // level_ outlives Clear(), so presence is tested first.
    if (!exponentials_ || level_ != level) {
        exponentials_ = CompareExponentials(x_.data(), y_.data(), int(x_.size()), level);
        level_ = level;
    }
    return &*exponentials_;
}
