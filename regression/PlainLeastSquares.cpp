#include "regression/PlainLeastSquares.h"

#include "base/CommandErrors.h"
#include "regression/FittedFunction.h"

#include <cmath>
#include <string>
#include <utility>

LeastSquaresSolution FitPlainly(const double* x, const double* y, int n, int m)
{
    if (m < 1 || m > MatrixSize - 1 || n < 1 || n > MaxPoints)
        throw CommandError("Cannot fit " + std::to_string(m) + " coefficients to " + std::to_string(n) + " points");

    // 1. Clear.
    LeastSquaresSolution fit;
    fit.coefficients.assign(m, 0.0);
    fit.fitted.assign(n, 0.0);
    fit.residuals.assign(n, 0.0);
    fit.residualSumSq = 0;

    // 2. Normal equations. M[r][c] receives x^(r+c) of every point in point order, as every
    // other cell with the same r + c does: each sum is formed once.
    std::vector<long double> powerSums(2 * m - 1, 0.0L);
    std::vector<long double> rightSums(m, 0.0L);
    for (int i = 0; i < n; ++i) {
        const long double xi = x[i];
        const long double yi = y[i];
        long double power = 1;  // x^p
        for (int p = 0; p <= 2 * m - 2; ++p) {
            if (p > 0)
                power = power * xi;
            powerSums[p] = powerSums[p] + power;
            if (p < m) {
                const long double product = power * yi;
                rightSums[p] = rightSums[p] + product;
            }
        }
    }
    CheckFloatingPoint();

    const int size = m + 1;  // rows 0 .. m (the labels in row m), columns 0 .. m (the right-hand side in m)
    std::vector<long double> cells(std::size_t(size) * size);
    auto M = [&](int r, int c) -> long double& { return cells[std::size_t(r) * size + c]; };
    for (int r = 0; r < m; ++r) {
        for (int c = 0; c < m; ++c)
            M(r, c) = powerSums[r + c];
        M(r, m) = rightSums[r];
    }

    // 3. Labels and threshold.
    for (int c = 0; c < m; ++c)
        M(m, c) = c + 1;
    M(m, m) = PivotThreshold;

    // 4. Elimination.
    for (int k = 0; k < m; ++k) {
        long double best = 0;
        int pivotRow = 0, pivotColumn = 0;
        for (int i = k; i < m; ++i)
            for (int j = k; j < m; ++j)
                if (std::fabs(M(i, j)) > best) {
                    best = std::fabs(M(i, j));
                    pivotRow = i;
                    pivotColumn = j;
                }
        if (best < M(m, m)) {
            CheckFloatingPoint();  // an overflow on the way ends the fit first
            fit.outcome = FitOutcome::Singular;
            return fit;
        }
        for (int r = 0; r <= m; ++r)
            std::swap(M(r, k), M(r, pivotColumn));
        for (int c = 0; c <= m; ++c)
            std::swap(M(k, c), M(pivotRow, c));
        const long double pivot = M(k, k);
        for (int j = k; j <= m; ++j)
            M(k, j) = M(k, j) / pivot;
        for (int i = 0; i < m; ++i) {
            if (i == k)
                continue;
            const long double f = M(i, k);
            for (int j = k; j <= m; ++j) {
                const long double product = f * M(k, j);
                M(i, j) = M(i, j) - product;
            }
        }
    }
    CheckFloatingPoint();

    // 5. Unscramble: the unknown labelled v stands in the column j that carries label v; its
    // value is in the row that holds 1 in that column.
    for (int v = 1; v <= m; ++v) {
        int j = 0;
        while (j < m && M(m, j) != v)
            ++j;
        int i = 0;
        while (j < m && i < m && M(i, j) != 1)
            ++i;
        if (j < m && i < m)
            fit.coefficients[v - 1] = ToReal(M(i, m));
    }

    // 6. Fitted values, deviations, residual sum.
    TakeFittedValues(x, y, fit);
    return fit;
}
