#pragma once
// Writing many pieces of memory to a file in one system call (writev), for
// the engine's file archive: records held in memory go to the file without
// first being copied into the stream's buffer.
#include <sys/types.h>
#include <sys/uio.h>

#include <cstdint>
#include <cstdio>

#include "engine/core/archive.h"

namespace platform {

using WritevFunction = ssize_t (*)(int fd, const struct iovec* pieces, int count);

// Writes every byte of the pieces, in order, to the descriptor, taking up
// partial writes and interrupted calls where they stopped. Answers 0, or the
// errno of the call that failed (EIO for a call that wrote nothing without
// an error); bytes before the failure may have been written.
int WriteAllPieces(int fd, const VQ::ArchivePiece* pieces, std::int32_t count, WritevFunction writev = ::writev);

// The engine's gathered file writer (see engine/core/archive.h): flushes the
// stream, writes the pieces to its descriptor and puts the stream's position
// after them. -1 for a stream without a seekable descriptor, untouched.
int WriteGatheredToFile(std::FILE* file, const VQ::ArchivePiece* pieces, std::int32_t count);

// Installs WriteGatheredToFile as the engine's gathered file writer.
void InstallGatheredFileWriter();

}  // namespace platform
