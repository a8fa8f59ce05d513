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

// Writes a temporary file in the target's folder, flushes it to disk and renames
// it over the target (through a symbolic link to the file it names). On any
// failure the old file stays as it was, the temporary file is removed and the
// result is false. An existing file's permission bits are kept.
bool WriteFileAtomically(const std::string& realPath, std::string_view bytes);

}  // namespace platform
