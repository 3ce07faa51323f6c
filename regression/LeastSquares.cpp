#include "regression/LeastSquares.h"

#include "app/CommandErrors.h"
#include "app/ProgramState.h"
#include "app/UserInterface.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr long double PivotThreshold = 1E-37L;

// Sums of the powers x^0 .. x^(2m-2) over the points and of x^r * y, each in point
// order, exactly as every cell of the normal equations receives them.
long double PowerSums[2 * MatrixSize];
long double RightSums[MatrixSize];

void FormNormalEquations(int m, int n)
{
    const int powers = 2 * m - 1;
    std::fill_n(PowerSums, powers, 0.0L);
    std::fill_n(RightSums, m, 0.0L);
    for (int i = 0; i < n; ++i) {
        const long double x = Program.DataX[i];
        const long double y = Program.DataY[i];
        long double power = 1;
        for (int p = 0; p < powers; ++p) {
            PowerSums[p] += power;
            if (p < m)
                RightSums[p] += power * y;
            if (p + 1 < powers)
                power *= x;
        }
    }
    CheckFloatingPoint();

    MatrixRow* M = Program.NormalMatrix;
    for (int r = 0; r < m; ++r) {
        std::copy_n(PowerSums + r, m, M[r]);
        M[r][m] = RightSums[r];
    }
    for (int c = 0; c < m; ++c)
        M[m][c] = c + 1;
    M[m][m] = PivotThreshold;
}

// Gauss-Jordan elimination with complete pivoting. Returns false for a singular system.
bool Eliminate(int m)
{
    MatrixRow* M = Program.NormalMatrix;
    for (int k = 0; k < m; ++k) {
        long double best = 0;
        int pivotRow = k, pivotColumn = k;
        for (int i = k; i < m; ++i)
            for (int j = k; j < m; ++j)
                if (std::fabs(M[i][j]) > best) {
                    best = std::fabs(M[i][j]);
                    pivotRow = i;
                    pivotColumn = j;
                }
        if (best < M[m][m]) {
            CheckFloatingPoint();
            return false;
        }
        for (int r = 0; r <= m; ++r)
            std::swap(M[r][k], M[r][pivotColumn]);
        for (int c = 0; c <= m; ++c)
            std::swap(M[k][c], M[pivotRow][c]);
        const long double p = M[k][k];
        for (int j = k; j <= m; ++j)
            M[k][j] = M[k][j] / p;
        for (int i = 0; i < m; ++i) {
            if (i == k)
                continue;
            const long double f = M[i][k];
            for (int j = k; j <= m; ++j)
                M[i][j] = M[i][j] - f * M[k][j];
        }
    }
    CheckFloatingPoint();
    return true;
}

// Column j of the reduced system is the identity's column j, so the value of the unknown
// labelled in column j stands in row j.
void TakeCoefficients(int m)
{
    MatrixRow* M = Program.NormalMatrix;
    static int columnOfUnknown[MatrixSize];
    for (int j = 0; j < m; ++j)
        columnOfUnknown[static_cast<int>(M[m][j]) - 1] = j;
    for (int v = 0; v < m; ++v)
        Program.Coeffs[v] = ToReal(M[columnOfUnknown[v]][m]);
}

void TakeFittedValues(int m, int n)
{
    long double sumSq = 0;
    for (int i = 0; i < n; ++i) {
        const long double x = Program.DataX[i];
        long double power = 1;
        double fitted = 0;
        for (int k = 0; k < m; ++k) {
            const long double t = power * Program.Coeffs[k];
            fitted = static_cast<double>(t + fitted);
            if (k + 1 < m)
                power *= x;
        }
        Program.FitY[i] = fitted;
        const double residual = static_cast<double>(static_cast<long double>(fitted) - Program.DataY[i]);
        Program.Residual[i] = residual;
        const double square = static_cast<double>(static_cast<long double>(residual) * residual);
        sumSq += square;
    }
    Program.ResidualSumSq = sumSq;
    CheckFloatingPoint();
}

} // namespace

void FitLeastSquares()
{
    const int m = Program.TermCount;
    const int n = Program.PointCount;

    Program.ResidualSumSq = 0;
    std::fill_n(Program.Coeffs.begin(), m, 0.0);
    std::fill_n(Program.FitY.begin(), n, 0.0);
    std::fill_n(Program.Residual.begin(), n, 0.0);

    FormNormalEquations(m, n);
    if (!Eliminate(m)) {
        Ui().ShowMessage("Система нормальных уравнений несовместима!", "Error");
        return;
    }
    TakeCoefficients(m);
    TakeFittedValues(m, n);
}
