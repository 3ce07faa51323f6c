// The statistics of the fit that the window shows, at the confidence level of its
// statistics panel: made the first time something asks for them (the panel, a band of the
// graph, the intervals of the single value), from the stable solve that the fit's verdict
// shares, and made again only for another level or another fit.
#pragma once

#include "regression/Fit.h"
#include "regression/FitStatistics.h"
#include "regression/StableFit.h"

#include <optional>
#include <vector>

class CurrentStatistics {
public:
    // A new fit, with the stable solve of its points (StableSolveOf(fit)).
    void Start(const Fit& fit, StableOnDemand stable);
    // No fit: a file is being loaded, or a fit ended before its end.
    void Clear();

    bool HasFit() const { return stable_.has_value(); }
    // The fit's model (false without a fit).
    bool Exponential() const { return exponential_; }
    // The stable solve of the fit, for its verdict. Only with a fit.
    StableOnDemand& Stable() { return *stable_; }

    // The verdict's right digits of the fit's coefficients; none after a singular system.
    void SetVerdictDigits(std::optional<double> digits) { verdictDigits_ = digits; }
    std::optional<double> VerdictDigits() const { return verdictDigits_; }

    double Level() const { return level_; }
    // `level` strictly between 0 and 1 (IsConfidenceLevel); it stays for later fits.
    void SetLevel(double level);

    // The statistics at Level(); null without a fit. Valid until the next change.
    const FitStatistics* Statistics();

private:
    std::optional<StableOnDemand> stable_;
    std::vector<double> x_;  // the fit's X
    int terms_ = 0;
    bool exponential_ = false;
    std::optional<double> verdictDigits_;
    double level_ = DefaultConfidenceLevel;
    std::optional<FitStatistics> statistics_;
};
