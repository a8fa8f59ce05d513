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

// Writes the file (system path) through the writer; nothing is shown.
SaveResult WriteFileSafely(const std::string& systemPath, const ArchiveWriter& writer);
// The same, and every failure is told through the host's message box: a full
// disk as "ディスクの空き容量が足りません。", a write-protected file as
// "ファイルが読み取り専用のため書き込めません。", anything else as
// "書き込みに失敗しました。". True when saved.
bool SaveFileSafely(const std::string& systemPath, const ArchiveWriter& writer);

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
