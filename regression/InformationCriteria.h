// The information criteria that weigh a least-squares fit against its number of
// parameters, as R's AIC and BIC count them from logLik (σ one of the parameters), without
// R's constant N (ln 2π + 1), which is the same for every model of the same points and so
// changes no choice.
#pragma once

#include <string>

// N ln(RSS/N) + 2k + 2k(k + 1)/(N - k - 1), k = `parameters` + 1: NaN where N - k - 1 <= 0,
// -infinity for RSS = 0 (an exact fit).
long double Aicc(long double rss, int n, int parameters);

// N ln(RSS/N) + k ln N, k = `parameters` + 1: -infinity for RSS = 0.
long double Bic(long double rss, int n, int parameters);

// A difference of two criteria as the verdicts write it, to one decimal: "57.3", "2".
std::string CriterionDifferenceText(double difference);
