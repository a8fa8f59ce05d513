#pragma once
// Saving a user file without ever leaving it half written: the content goes
// to a temporary file in the target's folder, is flushed to the disk and then
// renamed over the target. Any failure (file system, full disk, an engine
// error of the writer) removes the temporary file and leaves the old file as
// it was.
#include <cstdint>
#include <functional>
#include <string>

#include "document/file_refusal.h"
#include "engine/core/archive.h"

// ReadOnly: the target exists and is write-protected (it is left alone).
enum class SaveResult { Ok, DiskFull, FileError, EngineError, ReadOnly };

using ArchiveWriter = std::function<void(VQ::ARCBase& archive)>;
using ArchiveReader = std::function<void(VQ::ARCBase& archive)>;

// Writes the file (system path) through the writer; nothing is shown. A file
// that would pass maxBytes (when not negative: the most its reader takes) is
// not written, and fails as too large (EFBIG), the old file kept.
SaveResult WriteFileSafely(const std::string& systemPath, const ArchiveWriter& writer, std::int64_t maxBytes = -1);

// What the last WriteFileSafely of this thread met: the file (system path,
// empty after a save that succeeded), the result and the system's error
// number of the failing step (ENOMEM for an engine error of memory, 0 where
// none applies).
struct SaveFailure {
    std::string systemPath;
    SaveResult result = SaveResult::Ok;
    int error = 0;
    // The writer's own sentence for a content it refused (CP932), else empty.
    std::string cause;
};
const SaveFailure& LastSaveFailure();
// The cause of a failed file operation as one sentence (CP932), as the user
// reads it: "ディスクの空き容量が足りません。" for a full disk, a folder that
// takes no file, a read-only disk, a name or path too long, a missing folder,
// a loop of links, a folder in the way ...; null for errors without one.
const char* FileErrorCause(int error);
// The message of a failed save (CP932): the file, "書き込みに失敗しました。"
// and, on a third line, its cause where one is known (a write-protected file:
// "ファイルが読み取り専用のため書き込めません。").
std::string SaveFailureMessage(const SaveFailure& failure);
// For writers that may fail before they reach WriteFileSafely: forget the
// last failure first, then after a failed save of the file take
// SaveFailureMessage when the file's own save failed, else the file and the
// writer's fallback sentence.
void ForgetSaveFailure();
std::string SaveFailureMessageFor(const std::string& systemPath, const char* fallback);

// A save the writer refuses before writing (the file is left alone), for
// the cause given (CP932): noted as the last failure and told through the
// host's message box like any failed save. Always false.
bool RefuseSave(const std::string& systemPath, std::string cause);

// Gives the last failure the writer's own sentence (CP932) for what it
// could not write, and tells the last failure through the host's message
// box (SaveFailureMessage); the latter is always false.
void NoteSaveCause(std::string cause);
bool TellLastSaveFailure();

// The same as WriteFileSafely, and a failure is told through the host's
// message box (SaveFailureMessage). True when saved.
bool SaveFileSafely(const std::string& systemPath, const ArchiveWriter& writer, std::int64_t maxBytes = -1);

// Opens the file (system path) for reading and runs the reader over it; false
// when it cannot be opened or the reader ends in an engine or file error,
// whose cause goes to why when given.
bool ReadUserFile(const std::string& systemPath, const ArchiveReader& reader, FileRefusal* why = nullptr);

// Reads the whole file (at most maxBytes, and below 2 GiB) into memory first
// and runs the reader over it: cheaper than many small reads of the file
// when the reader asks often how many bytes are left.
bool ReadWholeUserFile(const std::string& systemPath, std::int64_t maxBytes, const ArchiveReader& reader,
                       FileRefusal* why = nullptr);

// Tests: the disk takes this many more bytes per save before reporting that it
// is full (negative: no limit).
void SetSaveCapacityForTesting(std::int64_t bytes);
