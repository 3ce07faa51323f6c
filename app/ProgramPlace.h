// Where the running program keeps its settings and falls back to, and whether it may run
// there. The main window takes these at its creation; tests hand it a folder of their own.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct ProgramPlace {
    std::string SettingsPath;       // the settings file, read at start-up, written at close
    std::string ExecutableFolder;   // "LastDir" when it is missing, and the fallback folder:
                                    // the folder of the examples (StartingFolder)
    bool OnFixedDisk = true;        // the drive check: the executable lies on a fixed local disk
    // The settings file that SettingsPath starts from while it is not there yet (ReadSettings,
    // WriteSettings): the one beside the executable when the settings cannot be kept there.
    std::string SettingsStart;
    // The mount points that the file browser's drive panel offers; by default the system's
    // fixed local disks.
    std::optional<std::vector<std::string>> BrowserDrives;
};

// The running executable's: ProgramPlaceOf it, and its drive check.
ProgramPlace RunningProgramPlace();

// The place of the executable at `executablePath`: its settings file (SettingsLocation),
// with the file beside it to start from when that is not the one, and its StartingFolder.
// Makes the user's folder of settings when the settings go there.
ProgramPlace ProgramPlaceOf(const std::string& executablePath);

// The folder where a program in `executableFolder` starts while no other is stored: the
// folder of its examples. For a program installed for the system, whose examples lie in a
// folder of the system, it is the user's copy of them, UserExamplesFolder: on a start that
// does not find that folder, the examples are copied into it (each file written whole; a
// copy that fails is taken away again and the system's folder serves meanwhile). A folder
// that is there is left as the user has it.
std::string StartingFolder(const std::string& executableFolder);
// $XDG_DATA_HOME/approxia/examples, or ~/.local/share/approxia/examples when
// XDG_DATA_HOME is unset or not an absolute path.
std::string UserExamplesFolder();

// The settings file of the executable at `executablePath`. Beside it (its path with
// ".ini") while its folder is writable, for the file is replaced by a new one made in that
// folder; for a program installed for the system (base/ProgramFiles.h), whose folders are
// the system's, only when a writable file is there already. Otherwise the user's
// $XDG_CONFIG_HOME/approxia/approxia.ini, or ~/.config/approxia/approxia.ini when
// XDG_CONFIG_HOME is unset or not an absolute path; while that one is not there, the file
// beside the executable is where the settings start from (ProgramPlace::SettingsStart).
std::string SettingsLocation(const std::string& executablePath);

// Makes the folder that holds `settingsPath` when it is missing (the user's folder of
// settings on the first run); returns false when it cannot be made.
bool MakeSettingsFolder(const std::string& settingsPath);
