// The NIST StRD polynomial data sets of tests/data/nist: the certified values of one set.
#pragma once

#include <map>
#include <string>

struct NistCertified {
    int degree = 0;  // 0 when the set is not in the table
    // "B0" .. "B<degree>" and "residual_sd": the certified value and its standard error
    // (0 for residual_sd).
    std::map<std::string, double> value;
    std::map<std::string, double> standardError;
    double rSquared = 0;
    // The analysis of variance: the regression's and the residual's sums of squares and
    // degrees of freedom, and F (infinite where the residual sum of squares is 0).
    double regressionSumSq = 0, residualSumSq = 0, fStatistic = 0;
    int regressionDf = 0, residualDf = 0;
    std::string dataFile;  // full path of the set's .dat file
};

NistCertified ReadNistCertified(const std::string& name);
