// Writing files so that a failure never leaves half a file behind.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Makes a write beyond the process's file-size limit (ulimit -f) fail with EFBIG, as a full
// disk would, instead of killing the process with SIGXFSZ, so that the write's own failure
// handling runs. Both programs call it at start.
void IgnoreFileSizeSignal();

// Writes all `size` bytes to the open file `fd`, writing again after an interruption or
// a short write. Returns 0, or the error number of the write that failed (ENOSPC when
// the system wrote nothing and gave no reason).
int WriteEverything(int fd, const void* data, std::size_t size);

// The new content of a file, written into a temporary file beside it and put in place
// only when complete and synced: the file is always either the old one, untouched, or the
// whole new one. The new file keeps the permissions of the one it replaces; a new file gets
// those of any new file (0666 less the umask). A link is followed: the file it names is
// replaced and the link stays; a link to a file that does not exist yet makes that file.
//
// Where the file system has them (O_TMPFILE), the temporary file has no name: a process
// killed while it writes leaves nothing behind. The finished file is linked under the
// target's name when that name is free, and otherwise under a hidden name beside it, which
// is at once renamed over the target. Elsewhere the temporary file is a hidden file beside
// the target (".NAME.XXXXXXXX") from the start.
//
// Until Commit succeeds the target is untouched. When any step fails, or the object goes
// away without a successful Commit, the temporary file is removed.
class FileReplacement {
public:
    // Creates the temporary file; on failure Failed() is true and Action() is "create".
    explicit FileReplacement(const std::string& path);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Appends bytes to the new content. False once any step has failed.
    bool Write(const void* data, std::size_t size);
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }

    // Syncs the new file, renames it over the target and syncs the folder. False when a
    // step fails (or has failed before); the target is then as it was.
    bool Commit();
    // The same with another file in the target's folder as the one replaced (a link
    // followed, its permissions kept).
    bool CommitOver(const std::string& path);

    // Gives the new file the name `path`, in the target's folder, only if no directory
    // entry of that name exists when it is put there; an existing entry is never
    // replaced, whoever made it and however recently. NameTaken leaves the new file ready
    // to be placed again under another name; after Failed it is removed.
    enum class Placement { Placed, NameTaken, Failed };
    Placement CommitAsNew(const std::string& path);

    bool Failed() const { return error_ != 0; }
    // The error number of the first failure, 0 while none.
    int Error() const { return error_; }
    // What failed, for a message "Cannot <action> file ...": "create" or "write".
    const char* Action() const { return action_; }

private:
    void Fail(const char* action, int error);
    bool Finish();                        // syncs the new file, once, and closes a named one
    bool NameTemporarily();               // gives the file without a name a hidden name
    void Placed(const std::string& path); // the new file is there: the folder is synced

    std::string target_;      // the file replaced: the path, or the file a link names
    std::string temporary_;   // empty when there is none (any more)
    int fd_ = -1;
    int error_ = 0;
    const char* action_ = "write";
    bool unnamed_ = false;    // the new file was made without a name
    bool synced_ = false;
    bool committed_ = false;
};

// Whether FileReplacement makes its temporary files without a name where it can (the
// default). Off, it always uses the named temporary file, as on a file system without
// unnamed files: the tests run that form too.
void UseUnnamedFiles(bool use);

// Replaces the file's whole content with `bytes` (see FileReplacement). Returns 0 or the
// error number of the failure; the file is then as it was and no temporary file is left.
int ReplaceFileContent(const std::string& path, std::string_view bytes);
