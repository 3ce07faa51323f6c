/*
 * Holds one fit's inputs and computes its statistics from them on request, keeping the result
 * until the fit or level changes.
 */
#include "app/CurrentStatistics.h"

void CurrentStatistics::Start(const Fit& fit, StableOnDemand stable)
{
    // Drops the verdict's digits too, so SetVerdictDigits() must follow Start().
    Clear();
    x_ = fit.x;
    // Degree 2 gives 3 terms, the constant included.
    terms_ = fit.degree + 1;
    exponential_ = fit.model == Model::Exponential;
    stable_.emplace(std::move(stable));
}

void CurrentStatistics::Clear()
{
    stable_.reset();
    statistics_.reset();
    verdictDigits_.reset();
    x_.clear();
    terms_ = 0;
    exponential_ = false;
}

void CurrentStatistics::SetLevel(double level)
{
    if (level == level_)
        return;
    level_ = level;
    statistics_.reset();
}

const FitStatistics* CurrentStatistics::Statistics()
{
    if (!stable_)
        return nullptr;
    if (!statistics_)
        statistics_ = ComputeFitStatistics(stable_->Solution(), x_.data(), int(x_.size()), terms_, exponential_, level_);
    return &*statistics_;
}
