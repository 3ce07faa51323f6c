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
    certified.dataFile = APPROXIA_TEST_DATA "/nist/" + name + ".dat";
    return certified;
}
