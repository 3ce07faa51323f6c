// Path texts as the commands use them: '/' separates folders.
#pragma once

#include <string>

// The part after the last '/': "/lab/run1.dat" gives "run1.dat".
std::string FileNameOf(const std::string& path);
// The part before the last '/': "/lab/run1.dat" gives "/lab", "/run1.dat" gives "/".
std::string FolderOf(const std::string& path);
// The path without the extension of its file name (from the last '.' of the file name
// on); a file name without '.' keeps the whole path. "/lab/a.b.dat" gives "/lab/a.b".
std::string WithoutExtension(const std::string& path);
// The path made absolute against the current folder, without "." and ".." steps; the
// path as it is when the current folder is unknown.
std::string AbsolutePath(const std::string& path);
