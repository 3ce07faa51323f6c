// Where the running program keeps its settings and falls back to, and whether it may run
// there. The main window takes these at its creation; tests hand it a folder of their own.
#pragma once

#include <string>

struct ProgramPlace {
    std::string SettingsPath;       // the settings file, read at start-up, written at close
    std::string ExecutableFolder;   // "LastDir" when it is missing, and the fallback folder
    bool OnFixedDisk = true;        // the drive check: the executable lies on a fixed local disk
};

// The running executable's: its path with ".ini", its folder, and its drive check.
ProgramPlace RunningProgramPlace();
