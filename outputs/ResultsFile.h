// The results file: the text area's text appended as one record to a text file beside the
// data file, in Windows-1251 with CR LF line ends, so that records appended to an older
// file stay readable.
#pragma once

#include <string>
#include <vector>

// The data file's path with its extension replaced by ".res" (a name without '.' gets
// ".res" appended): "/lab/run1.dat" gives "/lab/run1.res", "/lab/data" "/lab/data.res".
std::string ResultsFilePath(const std::string& dataFileName);

// The bytes of one record: an empty line, every line of the text area, an empty line, each line
// ended by CR LF, in Windows-1251. A line feed inside a line ends a line as well.
std::string ResultsRecord(const std::vector<std::string>& lines);

// The save-results command without its window (OnSaveResultsClicked). The path is
// ResultsFilePath(dataFileName), or with `useSaveDialog` the path chosen in the save
// dialog preset to it (Cancel: nothing happens, false). When a directory entry of
// any kind exists under the path, "Файл <name> уже существует.\n Записи будут добавлены
// в этот файл." is shown (caption "Запись") and the record is appended; otherwise the file
// is created and, without the dialog, "Запись произведена. Файл <name>" is shown (caption
// "Запись") before the record is written. Every save writes its record at the end of the
// file as it stands once the save holds the file's lock, the one that created it too.
// Returns true once the record is in the file.
//
// A failure of the file system throws FileError with the system's reason. The file then
// holds what it held before: a partly appended record is cut off again, a file created
// by this save is removed.
bool SaveResults(const std::vector<std::string>& lines, const std::string& dataFileName, bool useSaveDialog);
