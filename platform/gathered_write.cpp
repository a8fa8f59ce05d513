#include "platform/gathered_write.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

// Pieces per call; Linux takes up to 1024 (IOV_MAX).
constexpr int kPiecesPerCall = 256;

}  // namespace

int WriteAllPieces(int fd, const VQ::ArchivePiece* pieces, std::int32_t count, WritevFunction writev) {
    std::int32_t next = 0;   // first piece not wholly written
    std::size_t done = 0;    // bytes of it already written
    while (true) {
        while (next < count && std::size_t(std::max(pieces[next].size, 0)) <= done) {
            ++next;
            done = 0;
        }
        if (next == count) return 0;
        struct iovec batch[kPiecesPerCall];
        int n = 0;
        for (std::int32_t i = next; i < count && n < kPiecesPerCall; ++i) {
            if (pieces[i].size <= 0) continue;
            const std::size_t skip = i == next ? done : 0;
            batch[n].iov_base = const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(pieces[i].data) + skip);
            batch[n].iov_len = std::size_t(pieces[i].size) - skip;
            ++n;
        }
        errno = 0;
        const ssize_t wrote = writev(fd, batch, n);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return errno != 0 ? errno : EIO;
        }
        if (wrote == 0) return EIO;
        // Advance over what went, piece by piece.
        std::size_t left = std::size_t(wrote);
        while (left > 0 && next < count) {
            const std::size_t rest = std::size_t(std::max(pieces[next].size, 0)) - done;
            if (left < rest) {
                done += left;
                left = 0;
            } else {
                left -= rest;
                ++next;
                done = 0;
            }
        }
    }
}

int WriteGatheredToFile(std::FILE* file, const VQ::ArchivePiece* pieces, std::int32_t count) {
    const int fd = ::fileno(file);
    if (fd < 0) return -1;
    errno = 0;
    if (std::fflush(file) != 0) return errno != 0 ? errno : EIO;
    if (::lseek(fd, 0, SEEK_CUR) < 0) return -1;
    const int error = WriteAllPieces(fd, pieces, count);
    // The stream keeps its own idea of the position: it is told where the
    // writes ended, also after a failure.
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    errno = 0;
    if (end < 0 || ::fseeko(file, end, SEEK_SET) != 0) return error != 0 ? error : (errno != 0 ? errno : EIO);
    return error;
}

void InstallGatheredFileWriter() { VQ::SetGatheredFileWriter(&WriteGatheredToFile); }

}  // namespace platform
