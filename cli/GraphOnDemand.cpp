#include "cli/GraphOnDemand.h"

#include "base/CommandErrors.h"
#include "base/ExecutablePath.h"
#include "base/ProgramFiles.h"

#include <dlfcn.h>

#include <string>

void SaveGraphOnDemand(const GraphContent& content, const std::string& dataFileName)
{
    static GraphExportFunction save = nullptr;
    if (!save) {
        const std::string path = ModulePath(ExecutableFolder(), GraphExportModule);
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module)
            throw CommandError(std::string("Cannot load the graph export: ") + dlerror());
        save = reinterpret_cast<GraphExportFunction>(dlsym(module, GraphExportEntry));
        if (!save)
            throw CommandError(std::string("Cannot load the graph export: ") + dlerror());
    }
    save(content, dataFileName);
}
