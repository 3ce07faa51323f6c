#include "base/ProgramState.h"

#include <algorithm>

namespace {

// Static storage of zeros: the system maps its pages only when a fit first touches them,
// so a small fit costs a few pages, not 16 MB of zeroing at start-up.
alignas(64) MatrixRow NormalMatrixCells[MatrixSize];

MatrixRow* NormalMatrixStorage()
{
    return NormalMatrixCells;
}

ProgramState StartupState()
{
    ProgramState state;
    state.NormalMatrix = NormalMatrixStorage();
    return state;
}

} // namespace

ProgramState Program = StartupState();

void ResetProgramState()
{
    MatrixRow* matrix = NormalMatrixStorage();
    Program = ProgramState{};
    Program.NormalMatrix = matrix;
    std::fill_n(&matrix[0][0], std::size_t(MatrixSize) * MatrixSize, MatrixCell{});
}

void SetStartupValues()
{
    Program.XAxisName = "X";
    Program.YAxisName = "Y";
    Program.TableXFrom = 0;
    Program.TableXTo = 0;
    Program.TableSteps = 0;
    Program.TableStep = 0;
}
