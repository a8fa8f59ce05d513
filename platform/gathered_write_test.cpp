// Gathered writes: every byte in order through partial and interrupted
// calls, failures told as failures, and a layer saved with them gives the
// same file as one saved through the stream alone.

#include "platform/gathered_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/archive.h"
#include "engine/layers/tiles/tiled_grid.h"

namespace platform {
namespace gathered_write_test {

using Bytes = std::vector<std::uint8_t>;

// Odd sizes and an empty piece, as group heads, lengths and records come.
struct PieceRun {
    std::vector<Bytes> parts;
    std::vector<VQ::ArchivePiece> pieces;
    Bytes joined;
    PieceRun() {
        for (const int size : {8, 4, 8199, 0, 4, 1, 65539, 5}) {
            Bytes part(static_cast<std::size_t>(size));
            for (std::size_t k = 0; k < part.size(); ++k) part[k] = static_cast<std::uint8_t>(k * 13 + size);
            parts.push_back(std::move(part));
        }
        for (const Bytes& part : parts) {
            pieces.push_back({part.data(), static_cast<std::int32_t>(part.size())});
            joined.insert(joined.end(), part.begin(), part.end());
        }
    }
    std::int32_t Count() const { return static_cast<std::int32_t>(pieces.size()); }
};

// A descriptor that takes at most `limit` bytes a call, is interrupted on
// its first call, and has room for `room` bytes (then: full disk), or makes
// no progress at all.
struct FakeFile {
    Bytes bytes;
    std::size_t limit = std::numeric_limits<std::size_t>::max();
    std::size_t room = std::numeric_limits<std::size_t>::max();
    bool stuck = false;
    int calls = 0;
};
FakeFile* gFake = nullptr;

ssize_t FakeWritev(int, const struct iovec* pieces, int count) {
    FakeFile& f = *gFake;
    if (f.calls++ == 0) {
        errno = EINTR;
        return -1;
    }
    if (f.stuck) return 0;
    if (f.bytes.size() >= f.room) {
        errno = ENOSPC;
        return -1;
    }
    std::size_t take = std::min(f.limit, f.room - f.bytes.size());
    std::size_t wrote = 0;
    for (int i = 0; i < count && take > 0; ++i) {
        const std::size_t n = std::min(take, pieces[i].iov_len);
        const auto* from = static_cast<const std::uint8_t*>(pieces[i].iov_base);
        f.bytes.insert(f.bytes.end(), from, from + n);
        take -= n;
        wrote += n;
    }
    return static_cast<ssize_t>(wrote);
}

TEST(GatheredWrite, PartialAndInterruptedWritesAreTakenUpWhereTheyStopped) {
    const PieceRun run;
    for (const std::size_t limit : {std::size_t(3), std::size_t(4), std::size_t(8199), std::size_t(20000),
                                    std::numeric_limits<std::size_t>::max()}) {
        FakeFile file;
        file.limit = limit;
        gFake = &file;
        EXPECT_EQ(WriteAllPieces(7, run.pieces.data(), run.Count(), &FakeWritev), 0) << limit;
        EXPECT_EQ(file.bytes, run.joined) << limit;
    }
}

TEST(GatheredWrite, AFullDiskOrACallThatWritesNothingFails) {
    const PieceRun run;
    FakeFile full;
    full.limit = 5000;
    full.room = 10007;  // inside the third piece, after partial writes
    gFake = &full;
    EXPECT_EQ(WriteAllPieces(7, run.pieces.data(), run.Count(), &FakeWritev), ENOSPC);
    EXPECT_EQ(full.bytes, Bytes(run.joined.begin(), run.joined.begin() + 10007));
    FakeFile stuck;
    stuck.stuck = true;
    gFake = &stuck;
    EXPECT_EQ(WriteAllPieces(7, run.pieces.data(), run.Count(), &FakeWritev), EIO);
    // Nothing to write makes no call.
    FakeFile idle;
    gFake = &idle;
    EXPECT_EQ(WriteAllPieces(7, run.pieces.data() + 3, 1, &FakeWritev), 0);
    EXPECT_EQ(idle.calls, 0);
}

// ---- through the file archive ----------------------------------------------

std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("marrowby_gathered_" + std::to_string(::getpid()) + "_" + name))
        .string();
}

Bytes FileBytes(const std::string& path) {
    Bytes out;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<std::uint8_t>(c));
        std::fclose(f);
    }
    return out;
}

// Counts the calls of the platform's writer.
int gCalls = 0;
int CountedWrite(std::FILE* file, const VQ::ArchivePiece* pieces, std::int32_t count) {
    ++gCalls;
    return WriteGatheredToFile(file, pieces, count);
}

class WriterScope {
public:
    explicit WriterScope(VQ::GatheredFileWriter writer) : held_(VQ::SetGatheredFileWriter(writer)) { gCalls = 0; }
    ~WriterScope() { VQ::SetGatheredFileWriter(held_); }

private:
    VQ::GatheredFileWriter held_;
};

// Noise (decoded on reading, its records held), a ramp (kept packed, records
// of odd sizes) and flat areas (uniform groups).
void Paint(VQ::TiledGrid<VQ::PixBlk16>& grid) {
    std::vector<std::uint16_t> row(static_cast<std::size_t>(grid.Width()));
    for (int y = 0; y < grid.Height(); ++y) {
        for (int x = 0; x < grid.Width(); ++x) {
            const std::uint32_t h = (static_cast<std::uint32_t>(x) * 73856093u) ^ (static_cast<std::uint32_t>(y) * 19349663u);
            row[x] = x < 300 ? static_cast<std::uint16_t>(h ^ (h >> 13))
                   : x < 520 ? static_cast<std::uint16_t>(x * 97 + y * 31)
                             : 0x4000;
        }
        grid.PutRow({0, y}, grid.Width(), row.data());
    }
}

// Writes a layer body at version 3 after a head, then puts the body's length
// into the head, as the layer writers do: the position must follow the
// gathered writes.
void WriteFile(const std::string& path, VQ::TiledGrid<VQ::PixBlk16>& grid) {
    VQ::WARC out(path.c_str(), "wb");
    out.SetVersion(3);
    out.WriteInt(0);
    grid.WriteBody(out, nullptr);
    const std::int32_t end = out.GetPos();
    out.SetPos(0);
    out.WriteInt(end - 4);
    out.SetPos(end);
    out.WriteInt(-1);
    out.Flush();
}

TEST(GatheredWrite, AReopenedLayerSavesToTheSameFileWithAndWithoutIt) {
    VQ::TiledGrid<VQ::PixBlk16> painted(700, 530);
    Paint(painted);
    const std::string first = TempPath("first"), gathered = TempPath("gathered"), plain = TempPath("plain");
    WriteFile(first, painted);
    VQ::TiledGrid<VQ::PixBlk16> opened(700, 530, false);
    {
        VQ::WARC in(first.c_str(), "rb");
        in.SetVersion(3);
        std::int32_t length = 0;
        in.ReadInt(length);
        opened.ReadBody(in, nullptr);
        EXPECT_EQ(in.GetPos(), length + 4);
    }
    {
        WriterScope scope(&CountedWrite);
        WriteFile(gathered, opened);
        EXPECT_GT(gCalls, 0);
    }
    {
        WriterScope scope(nullptr);
        WriteFile(plain, opened);
    }
    const Bytes want = FileBytes(first);
    ASSERT_GT(want.size(), 700u * 530 * 2 / 2);
    EXPECT_EQ(FileBytes(gathered), want);
    EXPECT_EQ(FileBytes(plain), want);
    for (const std::string& p : {first, gathered, plain}) std::remove(p.c_str());
}

TEST(GatheredWrite, AFullDiskFailsTheSave) {
    VQ::TiledGrid<VQ::PixBlk16> painted(700, 530);
    Paint(painted);
    const std::string first = TempPath("full");
    WriteFile(first, painted);
    VQ::TiledGrid<VQ::PixBlk16> opened(700, 530, false);
    {
        VQ::WARC in(first.c_str(), "rb");
        in.SetVersion(3);
        in.Skip(4);
        opened.ReadBody(in, nullptr);
    }
    std::remove(first.c_str());
    if (std::FILE* probe = std::fopen("/dev/full", "wb")) {
        std::fclose(probe);
    } else {
        GTEST_SKIP() << "no /dev/full";
    }
    WriterScope scope(&CountedWrite);
    try {
        VQ::WARC out("/dev/full", "wb");
        out.SetVersion(3);
        opened.WriteBody(out, nullptr);
        out.Flush();
        ADD_FAILURE() << "a full disk passed for saved";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::no_space_on_device);
    }
    EXPECT_GT(gCalls, 0);
}

// A stream without a seekable descriptor is left to the archive, untouched.
TEST(GatheredWrite, APipeIsLeftToTheStream) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    std::FILE* out = ::fdopen(ends[1], "wb");
    ASSERT_NE(out, nullptr);
    const PieceRun run;
    EXPECT_EQ(WriteGatheredToFile(out, run.pieces.data(), run.Count()), -1);
    char byte;
    EXPECT_EQ(::read(ends[0], &byte, 1), -1);
    std::fclose(out);
    ::close(ends[0]);
}

}  // namespace gathered_write_test
}  // namespace platform
