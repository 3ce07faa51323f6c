// Where the running program keeps its settings and falls back to, and whether it may run
// there. The main window takes these at its creation; tests hand it a folder of their own.
#pragma once

#include <string>

struct ProgramPlace {
    std::string SettingsPath;       // the settings file, read at start-up, written at close
    std::string ExecutableFolder;   // "LastDir" when it is missing, and the fallback folder
    bool OnFixedDisk = true;        // the drive check: the executable lies on a fixed local disk
};

// The running executable's: its settings file (SettingsLocation), the folder of its
// examples (its own folder, or that of a system install), and its drive check.
ProgramPlace RunningProgramPlace();

// The settings file of the executable at `executablePath`. Beside it (its path with
// ".ini") while its folder is writable or that file exists and is writable, unless the
// program is installed for the system (base/ProgramFiles.h), whose folders are the
// system's: then only a file that is already there and writable is kept. Otherwise the
// user's $XDG_CONFIG_HOME/approxia/approxia.ini, or ~/.config/approxia/approxia.ini when
// XDG_CONFIG_HOME is unset or not an absolute path.
std::string SettingsLocation(const std::string& executablePath);

// Makes the folder that holds `settingsPath` when it is missing (the user's folder of
// settings on the first run); returns false when it cannot be made.
bool MakeSettingsFolder(const std::string& settingsPath);
