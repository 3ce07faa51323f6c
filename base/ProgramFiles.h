// The program's own files, in the two layouts it runs from:
//
//   beside the executables (the build folder, a folder of its own)
//     DIR/approxia, DIR/approxia-fit, DIR/approxia-fit-graph.so,
//     DIR/Approxia.htm, the examples DIR/*.dat, DIR/comma.txt
//   installed for the system (a package, `cmake --install` into a prefix)
//     PREFIX/bin/approxia, PREFIX/bin/approxia-fit,
//     PREFIX/lib/ARCH/approxia/approxia-fit-graph.so (ARCH the multiarch name),
//     PREFIX/share/approxia/Approxia.htm, PREFIX/share/approxia/examples/
//
// A program whose folder holds no help page but whose PREFIX/share/approxia does is
// installed for the system.
#pragma once

#include <string>

inline constexpr const char* HelpPageName = "Approxia.htm";

// Whether the executable in `executableFolder` is installed for the system.
bool InstalledForTheSystem(const std::string& executableFolder);
// The help page: beside the executable, or in the system layout's data folder. The file
// need not exist.
std::string HelpPagePath(const std::string& executableFolder);
// The folder of the example data files: the executable's own, or the system layout's.
std::string ExamplesFolder(const std::string& executableFolder);
// A module of the program (`name`, such as "approxia-fit-graph.so"): beside the
// executable when it is there, else in the system layout's PREFIX/lib/ARCH/approxia.
std::string ModulePath(const std::string& executableFolder, const std::string& name);
