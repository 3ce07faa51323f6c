// Where the running program lies.
#pragma once

#include <string>

// The full real path of the running executable (symbolic links resolved), or an empty
// text when the system does not tell.
std::string ExecutablePath();
// The folder of ExecutablePath().
std::string ExecutableFolder();
