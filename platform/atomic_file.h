#pragma once
// Whole-file reads with a size limit and whole-file writes that never leave a
// half-written target. Paths here are real file-system paths (see win_path.h
// for the system's own CP932 paths).
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

enum class ReadStatus { Ok, NotFound, TooLarge, Failed };

struct FileBytes {
    ReadStatus status = ReadStatus::Failed;
    std::string bytes;
};

// Reads a regular file of at most maxBytes; larger files give TooLarge and no bytes.
FileBytes ReadFileLimited(const std::string& realPath, size_t maxBytes);

// Opens a regular file for reading without ever waiting: a named pipe, a
// device or a folder is refused at once (-1 with errno EINVAL) instead of
// blocking the caller until some writer comes. The descriptor (blocking
// again, close-on-exec) or -1 with errno.
int OpenRegularFile(const std::string& realPath);

// Writes a temporary file in the target's folder, flushes it to disk and renames
// it over the target. A symbolic link stays and the file it names is written,
// also when that file does not exist yet (chains of links are followed; a loop
// fails). On any failure the old file stays as it was, the temporary file is
// removed and the result is false with errno saying why (ELOOP for a loop of
// links, EISDIR for a folder in the way, ENAMETOOLONG for a name or path past
// the system's limits, or that of the failing step). An existing file's
// permission bits are kept. Paths holding a NUL byte are refused by both
// functions.
bool WriteFileAtomically(const std::string& realPath, std::string_view bytes);

// The temporary file of a save of target (a real path whose links are already
// followed), for writers that stream their bytes. It lies in the target's
// folder and is reached through that folder's descriptor, so it fits wherever
// the target fits: a name of up to the folder's limit in a path just short of
// the system's. It is named "." + target name + ".saving-" + six letters or
// digits; where that would pass the folder's name limit, the target's name is
// cut (at a whole UTF-8 character) and marked with "~" and eight hex digits of
// a checksum of the whole name. It is locked while open; those of the same
// target that killed saves left (unlocked, regular, the user's own) are removed
// when a new one is made. Removed again unless committed.
class SaveTemporary {
public:
    explicit SaveTemporary(const std::string& target);
    ~SaveTemporary();
    SaveTemporary(const SaveTemporary&) = delete;
    SaveTemporary& operator=(const SaveTemporary&) = delete;

    bool IsOpen() const { return file_ >= 0; }
    // Open for reading and writing; the lock lasts while it is open.
    int Descriptor() const { return file_; }
    // Why it could not be made: ENAMETOOLONG for a target name or path past
    // the limits, else the errno of the failing step; 0 when open.
    int Error() const { return error_; }
    // Flushes the file to disk and renames it over the target; 0 or errno.
    int Commit();
    // A path that opens this very file again, for writers that take a file
    // name (a print engine): what they write is committed like the rest.
    std::string ReopenPath() const;
    // Gives the file the permission bits of the target it replaces (0644
    // for a new one); false when that fails.
    bool TakeTargetMode();

private:
    int folder_ = -1;
    int file_ = -1;
    int error_ = 0;
    bool committed_ = false;
    std::string name_;
    std::string temporary_;
};

// The file a save of realPath replaces: symbolic links followed (empty for
// a loop of links).
std::string SaveTarget(const std::string& realPath);

// 0 when a save could replace the file now, else the errno it would meet:
// ELOOP for a loop of links, EISDIR or EINVAL for something other than a
// file in the way, and that of making a file in its folder (EACCES, EROFS,
// ENOENT ...). Nothing is left behind.
int ReplaceError(const std::string& realPath);

// Tests: each write through WriteFileAtomically or ReplacePrivateFile takes
// at most this many bytes before the disk reports that it is full (ENOSPC);
// negative: no limit.
void SetWriteCapacityForTesting(long long bytes);

}  // namespace platform

namespace platform {

// Writes a file of a private folder of the user's: the folder must be a real
// folder (not a link) owned by the user, and is made 0700; the file is
// written as a temporary file (0600) and renamed over the name, so a link
// planted at the name is replaced, never written through. False on any
// failure, the old file left as it was.
bool ReplacePrivateFile(const std::string& realFolder, const std::string& name, std::string_view bytes);

}  // namespace platform
