#include "base/ProgramState.h"

ProgramState Program;

void ResetProgramState()
{
    Program = ProgramState{};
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
