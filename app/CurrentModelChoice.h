// Which model the data of the fit that the window shows support, for the statistics
// panel: after a polynomial fit the table of degrees (with the verdict's digits of every
// degree), after an exponential fit the fits on Y beside the fit of ln Y. Made the first
// time the panel asks, and again only for another fit (or, for the fits on Y, another
// confidence level).
#pragma once

#include "input/DataFileReader.h"
#include "regression/DegreeTable.h"
#include "regression/ExponentialOnY.h"
#include "regression/Fit.h"

#include <optional>
#include <vector>

class CurrentModelChoice {
public:
    // A new fit of `points` (the points as read, Y itself for the exponential model too).
    void Start(const Fit& fit, const DataPoints& points);
    // No fit: a file is being loaded, or a fit ended before its end.
    void Clear();

    bool HasFit() const { return hasFit_; }
    bool Exponential() const { return exponential_; }
    // The degree fitted (polynomial).
    int FittedDegree() const { return degree_; }

    // After a polynomial fit: its table of degrees; null otherwise. Valid until the next
    // change.
    const DegreeTable* Degrees();
    // After an exponential fit: the three fits compared at `level`; null otherwise.
    const ExponentialComparison* Exponentials(double level);

private:
    bool hasFit_ = false;
    bool exponential_ = false;
    int degree_ = 0;
    std::vector<double> x_, y_;
    std::optional<DegreeTable> degrees_;
    std::optional<ExponentialComparison> exponentials_;
    double level_ = 0;  // of exponentials_
};
