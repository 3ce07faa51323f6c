#include "base/ProgramState.h"

#include <algorithm>
#include <memory>

namespace {

MatrixRow* NormalMatrixStorage()
{
    static const std::unique_ptr<MatrixRow[]> storage(new MatrixRow[MatrixSize]());
    return storage.get();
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
    std::fill_n(&matrix[0][0], std::size_t(MatrixSize) * MatrixSize, 0.0L);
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
