#include "app/ProgramPlace.h"

#include "base/DriveCheck.h"
#include "base/ExecutablePath.h"
#include "app/SettingsFile.h"

ProgramPlace RunningProgramPlace()
{
    ProgramPlace place;
    place.SettingsPath = SettingsFilePath();
    place.ExecutableFolder = ExecutableFolder();
    place.OnFixedDisk = ExecutableOnFixedDisk();
    return place;
}
