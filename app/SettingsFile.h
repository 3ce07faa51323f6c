// The settings file beside the executable (its path with the extension ".ini"): the file
// dialog options, the last data folder and the graph appearance, read at start-up and
// written when the main window closes.
//
// Section "FileDialogs": UseWindowsOpenDialog, UseSaveDialog, UseFilter (booleans),
// FilterStr, LastDir (texts). Section "GraphArrange": notDrawDots (boolean), DotsArrange
// (integer), DotsSize (text), DotsColor (colour), notDrawCurve (boolean), CirveWide
// (text), CirveColor (colour), ConfidenceBand, PredictionBand, SavePreferences (booleans).
//
// The file follows the grammar of the classic profile files (the line editor in
// SettingsFile.cpp): "[name]" section lines and "key=value" lines, names matched without
// regard to case, the first section and key of a name counting. A value is everything
// after the '=', without blanks around it and with one pair of surrounding quotes removed.
// Booleans are written "1"/"0" and read as integers, non-zero being true; integers read in
// decimal or as 0x hex. A missing file, section or key, or an integer that does not read,
// gives the default.
//
// Writing changes only our keys' lines, quoting a value that would not read back
// otherwise, and keeps every other line byte for byte; a text written as the file holds
// it keeps its line as it was. The new text replaces the file atomically, so a failed
// write leaves the old file whole. The file is read in pieces (twice when it is written),
// so memory stays bounded however large it is.
//
// Texts that are shown (FilterStr, DotsSize, CirveWide) are read as UTF-8, or as
// Windows-1251 when they are not UTF-8, as older settings files hold them. A text the
// user left as it was is written back with the bytes it had. LastDir is a path and is
// taken as its bytes.
#pragma once

#include "graph/GraphAppearance.h"

#include <cstddef>
#include <string>
#include <string_view>

// The values of the controls that the settings file feeds and stores.
struct AppSettings {
    // "FileDialogs"
    bool UseWindowsOpenDialog = false;        // standardOpenDialogCheckBox
    bool UseSaveDialog = false;               // saveDialogCheckBox
    bool UseFilter = true;                    // filterCheckBox
    std::string FilterStr = "*.dat; *.txt";   // filterBox
    // Read: the stored folder (the executable's folder when the key is missing), to be
    // entered with EnterLastDir. Written: LastDirOf(Program.DataFileName).
    std::string LastDir;

    // "GraphArrange": noMarkersCheckBox, markerKindBox, markerSizeBox, markerColourBox,
    // noCurveCheckBox, curveWidthBox, curveColourBox, confidenceBandCheckBox,
    // predictionBandCheckBox (both off when their keys are missing). Read values are always valid for the
    // controls: a DotsArrange outside 0 .. 3 reads as 0, a colour that is none of the
    // sixteen standard ones as the picker's default (black for the markers, red for the
    // curve). The two texts are taken unchecked.
    GraphAppearance Appearance;
    bool SavePreferences = true;              // savePreferencesCheckBox: the nine keys above are
                                              // written only when it is set
};

inline constexpr const char* SettingsWriteFailurePrefix = "Unable to write to ";

// A line of more than this many bytes is no setting, whatever it holds: reading passes over
// it without keeping it, and writing copies it through unchanged, so that memory stays
// bounded whatever the file holds. No line the program writes comes near it: the longest
// is a text box's text (32767 characters, 3 bytes each at most in UTF-8) after its key.
inline constexpr std::size_t MaxSettingsLineLength = 128 * 1024;

// The executable's path with its extension replaced by ".ini".
std::string SettingsFilePath(const std::string& executablePath);
// The same for the running executable.
std::string SettingsFilePath();

// Reads the file; every key that is missing or does not read takes its default, and
// "LastDir" defaults to `executableFolder`. Never fails. While nothing stands under
// `iniPath`, the settings are read from `startFrom` instead (when it is not empty).
AppSettings ReadSettings(const std::string& iniPath, const std::string& executableFolder,
                         const std::string& startFrom = {});

// Writes every "FileDialogs" key and "SavePreferences", and the nine appearance keys
// when SavePreferences is set, keeping all other content of the file. Returns false when
// the file cannot be written; the file is then as it was before. While nothing stands
// under `iniPath`, the new file is made from the content of `startFrom` (when it is not
// empty and can be read), which is left as it is.
bool WriteSettings(const std::string& iniPath, const AppSettings& settings, const std::string& startFrom = {});

// The same two without the file: the settings that a file of `bytes` holds, and the
// bytes of that file with `settings` written into it. Reading what was written gives the
// settings written, and writing what was read changes nothing more, for any bytes.
AppSettings SettingsFromBytes(std::string_view bytes, const std::string& executableFolder);
std::string SettingsIntoBytes(std::string_view bytes, const AppSettings& settings);

// The value stored as "LastDir": the folder of the data file, empty when none was chosen.
std::string LastDirOf(const std::string& dataFileName);

// Makes `lastDir` the process's current folder; when it is empty or cannot be entered,
// the executable's folder instead, without a message. Returns whether lastDir was used.
bool EnterLastDir(const std::string& lastDir, const std::string& executableFolder);
