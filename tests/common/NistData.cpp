#include "common/NistData.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

NistCertified ReadNistCertified(const std::string& name)
{
    NistCertified certified;
    std::ifstream table(APPROXIA_TEST_DATA "/nist/certified.tsv");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string dataset, param, value, error;
        int degree = 0;
        fields >> dataset >> degree >> param >> value >> error;
        if (dataset != name)
            continue;
        certified.value[param] = std::strtod(value.c_str(), nullptr);
        certified.standardError[param] = error.empty() ? 0.0 : std::strtod(error.c_str(), nullptr);
        certified.degree = degree;
    }
    std::ifstream rSquared(APPROXIA_TEST_DATA "/nist/r_squared.tsv");
    while (std::getline(rSquared, line)) {
        std::istringstream fields(line);
        std::string dataset, value;
        fields >> dataset >> value;
        if (dataset == name)
            certified.rSquared = std::strtod(value.c_str(), nullptr);
    }
    std::ifstream anova(APPROXIA_TEST_DATA "/nist/anova.tsv");
    while (std::getline(anova, line)) {
        std::istringstream fields(line);
        std::string dataset, regressionSs, residualSs, f;
        int regressionDf = 0, residualDf = 0;
        fields >> dataset >> regressionDf >> regressionSs >> residualDf >> residualSs >> f;
        if (dataset != name)
            continue;
        certified.regressionDf = regressionDf;
        certified.residualDf = residualDf;
        certified.regressionSumSq = std::strtod(regressionSs.c_str(), nullptr);
        certified.residualSumSq = std::strtod(residualSs.c_str(), nullptr);
        certified.fStatistic = std::strtod(f.c_str(), nullptr);  // "Infinity" reads as infinity
    }
    certified.dataFile = APPROXIA_TEST_DATA "/nist/" + name + ".dat";
    return certified;
}
