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
// removed and the result is false. An existing file's permission bits are kept.
// The temporary file is "." + target name + ".saving-" + six letters or digits,
// locked while it is written; those of the same target that a killed save left
// behind (unlocked, regular, the user's own) are removed by the next save.
// Paths holding a NUL byte are refused by both functions.
bool WriteFileAtomically(const std::string& realPath, std::string_view bytes);

// The temporary file of a save of target (a real path whose links are already
// followed), for writers that stream their bytes: named and locked as above,
// after removing those that killed saves of the same target left. The lock
// lasts while any descriptor of it is open: keep one until the rename. The
// descriptor with its path, or -1 with errno.
int OpenSaveTemporary(const std::string& target, std::string& temporaryPath);

}  // namespace platform

namespace platform {

// Writes a file of a private folder of the user's: the folder must be a real
// folder (not a link) owned by the user, and is made 0700; the file is
// written as a temporary file (0600) and renamed over the name, so a link
// planted at the name is replaced, never written through. False on any
// failure, the old file left as it was.
bool ReplacePrivateFile(const std::string& realFolder, const std::string& name, std::string_view bytes);

}  // namespace platform
