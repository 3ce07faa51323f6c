#include "app/ProgramPlace.h"

#include "app/DriveCheck.h"
#include "app/ExecutablePath.h"
#include "app/SettingsFile.h"

ProgramPlace RunningProgramPlace()
{
    ProgramPlace place;
    place.SettingsPath = SettingsFilePath();
    place.ExecutableFolder = ExecutableFolder();
    place.OnFixedDisk = ExecutableOnFixedDisk();
    return place;
}
