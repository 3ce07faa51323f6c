#include "regression/LiteralLeastSquares.h"

#include <cfenv>
#include <cmath>
#include <vector>

namespace {

constexpr int Size = 1001;
long double M[Size][Size];  // the reference's own normal equations

} // namespace

LiteralFit FitLiterally(const double* X, const double* Y, int n, int m)
{
    std::feclearexcept(FE_ALL_EXCEPT);
    LiteralFit fit;
    // 1. Clear.
    fit.residualSumSq = 0;
    fit.coeffs.assign(m, 0.0);
    fit.fitY.assign(n, 0.0);
    fit.residual.assign(n, 0.0);
    for (int r = 0; r < m; ++r)
        for (int c = 0; c <= m; ++c)
            M[r][c] = 0;

    // 2. Normal equations; power[k] = x^k, formed as x^(k-1) * x.
    std::vector<long double> power(2 * m - 1);
    for (int i = 0; i < n; ++i) {
        const long double x = X[i];
        const long double y = Y[i];
        power[0] = 1;
        for (int k = 1; k <= 2 * m - 2; ++k)
            power[k] = power[k - 1] * x;
        for (int r = 0; r < m; ++r) {
            const long double product = power[r] * y;
            M[r][m] = M[r][m] + product;
            for (int c = 0; c < m; ++c)
                M[r][c] = M[r][c] + power[r + c];
        }
    }

    // 3. Labels and threshold.
    for (int c = 0; c < m; ++c)
        M[m][c] = c + 1;
    M[m][m] = 1E-37L;

    // 4. Elimination.
    for (int k = 0; k < m; ++k) {
        long double best = 0;
        int pivotRow = 0, pivotColumn = 0;
        for (int i = k; i < m; ++i)
            for (int j = k; j < m; ++j)
                if (std::fabs(M[i][j]) > best) {
                    best = std::fabs(M[i][j]);
                    pivotRow = i;
                    pivotColumn = j;
                }
        if (best < M[m][m]) {
            fit.singular = true;
            fit.raisedFlags = std::fetestexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID);
            return fit;
        }
        for (int r = 0; r <= m; ++r) {
            const long double t = M[r][k];
            M[r][k] = M[r][pivotColumn];
            M[r][pivotColumn] = t;
        }
        for (int c = 0; c <= m; ++c) {
            const long double t = M[k][c];
            M[k][c] = M[pivotRow][c];
            M[pivotRow][c] = t;
        }
        const long double p = M[k][k];
        for (int j = k; j <= m; ++j)
            M[k][j] = M[k][j] / p;
        for (int i = 0; i < m; ++i) {
            if (i == k)
                continue;
            const long double f = M[i][k];
            for (int j = k; j <= m; ++j) {
                const long double product = f * M[k][j];
                M[i][j] = M[i][j] - product;
            }
        }
    }

    // 5. Unscramble.
    for (int v = 1; v <= m; ++v) {
        int j = 0;
        while (j < m && M[m][j] != v)
            ++j;
        int i = 0;
        while (j < m && i < m && M[i][j] != 1)
            ++i;
        if (j < m && i < m)
            fit.coeffs[v - 1] = static_cast<double>(M[i][m]);
    }

    // 6. Fitted values, deviations, residual sum.
    for (int i = 0; i < n; ++i) {
        const long double x = X[i];
        long double xk = 1;
        for (int k = 0; k < m; ++k) {
            if (k > 0)
                xk = xk * x;
            const long double t = xk * fit.coeffs[k];
            fit.fitY[i] = static_cast<double>(t + fit.fitY[i]);
        }
        fit.residual[i] = static_cast<double>(static_cast<long double>(fit.fitY[i]) - Y[i]);
        const double s = static_cast<double>(static_cast<long double>(fit.residual[i]) * fit.residual[i]);
        fit.residualSumSq = fit.residualSumSq + s;
    }
    fit.raisedFlags = std::fetestexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID);
    std::feclearexcept(FE_ALL_EXCEPT);
    return fit;
}
