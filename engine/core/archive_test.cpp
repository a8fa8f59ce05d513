/*
 * Checks the archives by running each write-then-read scenario through every archive kind in one
 * parameterised suite. Further tests check forms (little-endian values, counted strings, record
 * ends), BuffArc's growth, and the bounds of the fixed archives. For WARC they check sharing of a
 * FILE, its size cache, and the routing of runs of pieces to a gathered writer installed for the
 * test. Helper archives stand in for one that cannot tell its size and for a file archive that
 * watches and adds to its writes; FailingHeap limits what the heap grants. Files go under the temp
 * directory and are removed after use.
 */
#include "engine/core/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/vq_string.h"
#include "engine/core/vq_global.h"
#include "engine/testing/failing_heap.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The engine error a call throws, or 0.
int ErrOf(const std::function<void()>& call) {
    // Only VQ::Err is caught: std::system_error and other exceptions leave the helper and fail the
    // test.
    try {
        call();
    } catch (VQ::Err e) {
        return e;
    }
    return 0;
}

// Copies up to Size, the highest end written, not up to the capacity.
Bytes BuffBytes(const VQ::BuffArc& a) { return Bytes(a.Data(), a.Data() + a.Size()); }

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() /
            (std::string("marrowby_archive_") + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + name))
        .string();
}

// An archive over bytes that cannot tell its size; records every read.
class UnsizedArc : public VQ::ARCBase {
public:
    explicit UnsizedArc(Bytes bytes) : bytes_(std::move(bytes)) {}
    // Remaining stays the base's -1, so the base code cannot check sizes ahead and this Read
    // throws ErrBadData itself past the end. Every requested length is recorded, the failing one
    // included, so tests can see which reads the base code made.
    void Read(void* destination, std::int32_t length) override {
        reads.push_back(length);
        // Negative lengths are refused before the unsigned comparison.
        if (length < 0 || static_cast<std::size_t>(length) > bytes_.size() - pos_) throw VQ::ErrBadData;
        std::memcpy(destination, bytes_.data() + pos_, static_cast<std::size_t>(length));
        pos_ += static_cast<std::size_t>(length);
    }
    // Writes are discarded; only reading is tested through this archive.
    void Write(const void*, std::int32_t) override {}
    std::vector<std::int32_t> reads;

private:
    Bytes bytes_;
    std::size_t pos_ = 0;
};

// ---- every archive kind through one interface ----------------------------

// Writes through a fresh archive of one kind, then reads the same bytes back
// through an archive of the same kind.
struct ArchiveKind {
    const char* name;
    // run takes the write callback and the read callback and owns the archive between them.
    std::function<void(const std::function<void(VQ::ARCBase&)>&, const std::function<void(VQ::ARCBase&)>&)> run;
};

void RunBuff(const std::function<void(VQ::ARCBase&)>& write, const std::function<void(VQ::ARCBase&)>& read) {
    // A capacity and step of 16 make the writes grow the buffer; reading starts from SetPos(0)
    // over the same buffer.
    VQ::BuffArc a(16, 16);
    write(a);
    a.SetPos(0);
    read(a);
}

void RunMem(const std::function<void(VQ::ARCBase&)>& write, const std::function<void(VQ::ARCBase&)>& read) {
    // Bytes are staged in a BuffArc, copied out, and read through a const MemArc whose end is
    // exactly the copy's size.
    VQ::BuffArc staging(0, 64);
    write(staging);
    Bytes memory = BuffBytes(staging);
    VQ::MemArc a(static_cast<const void*>(memory.data()), static_cast<std::int32_t>(memory.size()));
    read(a);
}

void RunStack(const std::function<void(VQ::ARCBase&)>& write, const std::function<void(VQ::ARCBase&)>& read) {
    // Kept on the heap because its 8448-byte buffer is inline.
    auto a = std::make_unique<VQ::StackArc<>>();
    write(*a);
    a->SetPos(0);
    read(*a);
}

void RunFile(const std::function<void(VQ::ARCBase&)>& write, const std::function<void(VQ::ARCBase&)>& read) {
    const std::string path = TempPath("kind.bin");
    {
        VQ::WARC w(path.c_str(), "wb");
        write(w);
    }
    {
        VQ::WARC r(path.c_str(), "rb");
        read(r);
    }
    std::remove(path.c_str());
}

void RunChain(const std::function<void(VQ::ARCBase&)>& write, const std::function<void(VQ::ARCBase&)>& read) {
    VQ::ChainArc a(7);  // small blocks so values straddle block ends
    write(a);
    a.Rewind();
    read(a);
}

class EveryArchive : public ::testing::TestWithParam<ArchiveKind> {};

TEST_P(EveryArchive, ValuesAndStringsRoundTrip) {
    // Three strings: text, a default string and an empty literal. The read side expects the
    // default one back with no data and the empty one with Size 1, and Remaining 0 shows every
    // byte was consumed.
    GetParam().run(
        [](VQ::ARCBase& a) {
            a.WriteByte(0xAB);
            a.WriteShort(-2);
            a.WriteInt(-123456789);
            a.WriteFloat(1.5f);
            VQ::String("ラベル").Write(a);
            VQ::String().Write(a);
            VQ::String("").Write(a);
        },
        [](VQ::ARCBase& a) {
            std::uint8_t b;
            std::int16_t s;
            std::int32_t i;
            float f;
            a.ReadByte(b);
            a.ReadShort(s);
            a.ReadInt(i);
            a.ReadFloat(f);
            EXPECT_EQ(b, 0xAB);
            EXPECT_EQ(s, -2);
            EXPECT_EQ(i, -123456789);
            EXPECT_EQ(f, 1.5f);
            VQ::String text, none, empty;
            text.Read(a);
            none.Read(a);
            empty.Read(a);
            EXPECT_EQ(text, "ラベル");
            EXPECT_EQ(none.Size(), 0);
            EXPECT_EQ(none.Data(), nullptr);
            EXPECT_EQ(empty.Size(), 1);
            EXPECT_EQ(a.Remaining(), 0);
        });
}

TEST_P(EveryArchive, ReadsPastTheEndThrowBadData) {
    GetParam().run([](VQ::ARCBase& a) { a.WriteShort(7); },
                   [](VQ::ARCBase& a) {
                       std::int32_t i = 0;
                       // Two bytes cannot be read as an int.
                       EXPECT_EQ(ErrOf([&] { a.ReadInt(i); }), VQ::ErrBadData);
                   });
    GetParam().run([](VQ::ARCBase& a) { a.WriteInt(1); },
                   [](VQ::ARCBase& a) {
                       std::uint8_t buf[8];
                       std::int32_t i;
                       a.ReadInt(i);
                       // After reading exactly the data, one more byte, a skip of one and a
                       // negative length must all throw ErrBadData.
                       EXPECT_EQ(ErrOf([&] { a.Read(buf, 1); }), VQ::ErrBadData);
                       EXPECT_EQ(ErrOf([&] { a.Skip(1); }), VQ::ErrBadData);
                       EXPECT_EQ(ErrOf([&] { a.Read(buf, -1); }), VQ::ErrBadData);
                   });
}

TEST_P(EveryArchive, BadStringLengthsThrowBadData) {
    struct Case {
        const char* what;
        std::int32_t declared;
        int bytesPresent;
    };
    // Declared sizes larger than the bytes present, up to the largest int32.
    const Case cases[] = {
        {"truncated text", 10, 3},
        {"declared size just past the end", 5, 4},
        {"huge declared size", 0x7FFFFFFF, 4},
    };
    for (const Case& c : cases) {
        GetParam().run(
            [&](VQ::ARCBase& a) {
                a.WriteInt(c.declared);
                for (int i = 0; i < c.bytesPresent; ++i) a.WriteByte('x');
            },
            [&](VQ::ARCBase& a) {
                // Starting from "old" checks that a failed read leaves the string empty, not as it
                // was.
                VQ::String s("old");
                EXPECT_EQ(ErrOf([&] { s.Read(a); }), VQ::ErrBadData) << c.what;
                EXPECT_EQ(s.Size(), 0) << c.what;
            });
    }
}

TEST_P(EveryArchive, SkipAndRecordEnds) {
    GetParam().run(
        [](VQ::ARCBase& a) {
            // An extension marker, its length 3 and its bytes, then the plain end marker: the two
            // ReadRecordEnd calls must consume all of these and leave 42 next.
            a.WriteInt(99999998);
            a.WriteInt(3);
            a.Write("abc", 3);
            a.WriteInt(99999999);
            a.WriteInt(42);
        },
        [](VQ::ARCBase& a) {
            a.ReadRecordEnd();
            a.ReadRecordEnd();
            std::int32_t v;
            a.ReadInt(v);
            EXPECT_EQ(v, 42);
        });
}

// The name lambda names each instance by its kind, for example EveryArchive/WARC.
INSTANTIATE_TEST_SUITE_P(Archives, EveryArchive,
                         ::testing::Values(ArchiveKind{"BuffArc", RunBuff}, ArchiveKind{"MemArc", RunMem},
                                           ArchiveKind{"StackArc", RunStack}, ArchiveKind{"WARC", RunFile},
                                           ArchiveKind{"ChainArc", RunChain}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- forms and base behaviour --------------------------------------------

TEST(ArchiveForm, IntegersAreLittleEndianAndStringsCountTheirNul) {
    VQ::BuffArc a(0, 16);
    a.WriteInt(0x01020304);
    a.WriteShort(0x0506);
    a.WriteFloat(1.0f);
    VQ::String("abc").Write(a);
    // 0x01020304 is stored as 04 03 02 01, 0x0506 as 06 05, 1.0f as 00 00 80 3F, and "abc" as the
    // size 4, its nul counted, then the bytes and the nul.
    EXPECT_EQ(BuffBytes(a), (Bytes{4, 3, 2, 1, 6, 5, 0, 0, 0x80, 0x3F, 4, 0, 0, 0, 'a', 'b', 'c', 0}));
}

TEST(ArchiveForm, SizeBelowOneReadsAnEmptyStringAndOnlyTheSize) {
    // Zero, -1 and the smallest int32 all give an empty string with no data. Position 4 shows that
    // only the size was read and the 77 after it was left.
    for (std::int32_t size : {0, -1, -2147483647 - 1}) {
        VQ::BuffArc a(0, 16);
        a.WriteInt(size);
        a.WriteInt(77);
        a.SetPos(0);
        VQ::String s("old");
        s.Read(a);
        EXPECT_EQ(s.Size(), 0);
        EXPECT_EQ(s.Data(), nullptr);
        EXPECT_EQ(a.GetPos(), 4);
    }
}

TEST(ArchiveForm, TextWithoutItsNulStillEndsInOne) {
    // The size 3 covers only the text; the string still reports Size 3 and a terminated Text.
    const std::uint8_t bytes[] = {3, 0, 0, 0, 'a', 'b', 'c'};
    VQ::MemArc a(static_cast<const void*>(bytes), sizeof bytes);
    VQ::String s;
    s.Read(a);
    EXPECT_EQ(s.Size(), 3);
    EXPECT_STREQ(s.Text(), "abc");
}

TEST(ArchiveBase, UnsizedArchiveCapsStringSizesBeforeAllocating) {
    Bytes bytes = {0, 0, 0, 0x7F};  // declares 2 GB
    UnsizedArc huge(bytes);
    VQ::String s;
    // The size exceeds kMaxUnsizedStringBytes, so with no remaining size to check against, the
    // read is refused before allocating.
    EXPECT_EQ(ErrOf([&] { s.Read(huge); }), VQ::ErrBadData);
    EXPECT_EQ(huge.reads, (std::vector<std::int32_t>{4}));  // nothing read after the size

    // The size 3 counts the nul after "hi".
    UnsizedArc fine(Bytes{3, 0, 0, 0, 'h', 'i', 0});
    s.Read(fine);
    EXPECT_EQ(s, "hi");
}

TEST(ArchiveBase, SkipReadsInPiecesOf16K) {
    UnsizedArc a(Bytes(40000));
    a.Skip(40000);
    // 16384 + 16384 + 7232 = 40000.
    EXPECT_EQ(a.reads, (std::vector<std::int32_t>{16384, 16384, 7232}));
    a.reads.clear();
    // Zero and negative skips make no reads at all.
    a.Skip(0);
    a.Skip(-5);
    EXPECT_TRUE(a.reads.empty());
}

TEST(ArchiveBase, SettingsStartAtZeroAndAllModesAndAreRestored) {
    VQ::BuffArc a(0, 16);
    EXPECT_EQ(a.Version(), 0);
    EXPECT_EQ(a.AcceptedModes(), -1);
    a.SetVersion(2);
    EXPECT_EQ(ErrOf([&] {
                  // 1 << 2 is 4; the throw out of the lambda must still run the scope's
                  // destructor.
                  VQ::ArchiveSettingsScope scope(a, VQ::kArchiveVersionNewest, 1 << 2);
                  EXPECT_EQ(a.Version(), 99999);
                  EXPECT_EQ(a.AcceptedModes(), 4);
                  VQ::VQGlobal::Throw(VQ::ErrBadData);
              }),
              VQ::ErrBadData);
    // The version set before the scope and the default all-modes -1 both come back.
    EXPECT_EQ(a.Version(), 2);
    EXPECT_EQ(a.AcceptedModes(), -1);

    VQ::ChainArc nested(1024);
    a.SetAcceptedModes(6);
    // Settings copy between archives of different kinds.
    nested.CopySettingsFrom(a);
    EXPECT_EQ(nested.Version(), 2);
    EXPECT_EQ(nested.AcceptedModes(), 6);
}

TEST(ArchiveBase, BadRecordEndsThrow) {
    // Each byte set must make ReadRecordEnd throw ErrBadData; four zero bytes match neither
    // marker.
    for (const Bytes& bytes : {Bytes{0, 0, 0, 0}, Bytes{0xFE, 0xE0, 0xF5, 0x05, 0xFF, 0xFF, 0xFF, 0xFF},
                               Bytes{0xFE, 0xE0, 0xF5, 0x05, 9, 0, 0, 0, 1}}) {
        VQ::MemArc a(static_cast<const void*>(bytes.data()), static_cast<std::int32_t>(bytes.size()));
        EXPECT_EQ(ErrOf([&] { a.ReadRecordEnd(); }), VQ::ErrBadData);
    }
}

TEST(ArchiveBase, ChainedReads) {
    const std::uint8_t bytes[] = {9, 1, 0, 0, 0};
    VQ::MemArc a(static_cast<const void*>(bytes), sizeof bytes);
    std::uint8_t b;
    std::int32_t i;
    // The inner call returns the archive the outer one reads from: a byte 9, then the int 1.
    VQ::ArcReadInt(VQ::ArcReadByte(a, b), i);
    EXPECT_EQ(b, 9);
    EXPECT_EQ(i, 1);
}

// ---- BuffArc -------------------------------------------------------------

TEST(BuffArc, GrowsToTheNeededEndPlusOneStepOrByHalf) {
    struct Case {
        std::int32_t capacity, step;
        std::vector<std::int32_t> writes;
        std::int32_t wantCapacity;
    };
    const Case cases[] = {
        {4, 8, {4}, 4},         // an end equal to the capacity does not grow
        {4, 8, {4, 1}, 13},     // 5 + 8
        {0, 0, {3}, 3},         // no step: exactly the end
        {0, 65536, {1}, 65537},
        {16, -5, {20}, 24},     // a negative step counts as none: half as much again is more
        {100, 0, {101}, 150},   // half as much again
        {100, 8, {160}, 168},   // the end and a step is more
    };
    // Each case writes n bytes of value 1 into a fresh archive. Example {16, -5, {20}, 24}: the
    // step counts as 0, so needed is 20 and half as much again, 24, is larger.
    for (const Case& c : cases) {
        VQ::BuffArc a(c.capacity, c.step);
        for (std::int32_t n : c.writes) a.Write(Bytes(static_cast<std::size_t>(n), 1).data(), n);
        EXPECT_EQ(a.Capacity(), c.wantCapacity) << c.capacity << "/" << c.step;
    }
}

// A stream written in small pieces into a buffer of the usual 64 KiB step:
// the block under it moves a logarithmic number of times (a fixed step would
// move all of it 256 times on the way to 16 MiB), and keeps every byte.
TEST(BuffArc, ManySmallWritesMoveTheBlockSeldom) {
    // 16 MiB in pieces of 1000 bytes, starting from 64 KiB.
    constexpr std::int32_t kPiece = 1000, kTotal = 16 << 20;
    VQ::BuffArc a(65536, 65536);
    Bytes piece(kPiece);
    int moves = 0;
    for (std::int32_t written = 0; written < kTotal; written += kPiece) {
        // Each byte's value depends on its absolute offset, so a byte lost or misplaced during
        // growth shows in the check below.
        for (std::int32_t i = 0; i < kPiece; ++i) piece[i] = static_cast<std::uint8_t>((written + i) * 7 / 5);
        const std::int32_t capacity = a.Capacity();
        a.Write(piece.data(), kPiece);
        // Counts changes of capacity, each one a growth of the block.
        moves += a.Capacity() != capacity;
    }
    // Growth by half from 64 KiB to 16 MiB takes about 14 steps (log base 1.5 of 256), within the
    // bound of 16.
    EXPECT_LE(moves, 16);
    std::int64_t wrong = 0;
    for (std::int32_t i = 0; i < a.Size(); ++i) wrong += a.Data()[i] != static_cast<std::uint8_t>(i * 7 / 5);
    EXPECT_EQ(wrong, 0);
}

// Half as much again is a wish: where the heap refuses it the block grows to
// the needed end and step alone, and where it refuses that too the write
// fails as before with the bytes already written intact.
TEST(BuffArc, ARefusedAmpleBlockFallsBackOnTheNeededEnd) {
    VQ::VQGlobal::ResetAllocatorForTesting();
    VQ::BuffArc a(100, 0);
    // Fills the capacity exactly, so the next write must grow.
    a.Write(Bytes(100, 3).data(), 100);
    {
        VQ::Testing::FailingHeap heap(111);  // 110 is granted, 150 is not
        // End 110 with step 0 gives needed 110 and ample 150; the refused 150 falls back on 110.
        a.Write(Bytes(10, 4).data(), 10);
        EXPECT_EQ(heap.Attempts(), 1);
    }
    EXPECT_EQ(a.Capacity(), 110);
    {
        VQ::Testing::FailingHeap heap(111);
        // End 120 now needs 120 and wants 165; both exceed what the heap grants, so the write
        // throws.
        EXPECT_EQ(ErrOf([&] { a.Write(Bytes(10, 5).data(), 10); }), VQ::ErrNoMemory);
    }
    Bytes want(100, 3);
    want.insert(want.end(), 10, 4);
    // The failed write left the bytes and the capacity as they were.
    EXPECT_EQ(BuffBytes(a), want);
    EXPECT_EQ(a.Capacity(), 110);
    // Once the heap scope ends, the same write grows the buffer and succeeds.
    a.Write(Bytes(10, 5).data(), 10);
    EXPECT_EQ(a.Size(), 120);
}

TEST(BuffArc, RewritingInPlaceKeepsTheSize) {
    VQ::BuffArc a(0, 16);
    a.Write("0123456789", 10);
    a.SetPos(0);
    // Overwrites the first three bytes; Size stays 10 and the position moves to 3.
    a.Write("abc", 3);
    EXPECT_EQ(a.Size(), 10);
    EXPECT_EQ(a.GetPos(), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.Data()), 10), "abc3456789");
}

TEST(SeekableArchives, PositionsOutsideTheDataThrowBadData) {
    VQ::BuffArc buff(0, 16);
    buff.Write("12345", 5);
    // The end is a valid position; a refused SetPos leaves the position at 5.
    EXPECT_TRUE(buff.SetPos(5));
    EXPECT_EQ(ErrOf([&] { buff.SetPos(6); }), VQ::ErrBadData);
    EXPECT_EQ(ErrOf([&] { buff.SetPos(-1); }), VQ::ErrBadData);
    EXPECT_EQ(buff.GetPos(), 5);

    std::uint8_t memory[4] = {};
    VQ::MemArc mem(memory, 4);
    EXPECT_TRUE(mem.SetPos(4));
    EXPECT_EQ(ErrOf([&] { mem.SetPos(5); }), VQ::ErrBadData);
    // A start past the size fails in the constructor.
    EXPECT_EQ(ErrOf([&] { VQ::MemArc bad(memory, 4, 5); }), VQ::ErrBadData);

    VQ::StackArc<> stack;
    stack.WriteInt(1);
    // StackArc's end is 4 after one int, though its capacity is 8448.
    EXPECT_EQ(ErrOf([&] { stack.SetPos(5); }), VQ::ErrBadData);  // past what was written

    VQ::ChainArc chain(64);
    chain.WriteInt(1);
    // ChainArc keeps the base answers: no seeking, SetPos false, GetPos 0.
    EXPECT_FALSE(chain.CanSeek());
    EXPECT_FALSE(chain.SetPos(0));
    EXPECT_EQ(chain.GetPos(), 0);
}

// ---- MemArc and StackArc -------------------------------------------------

TEST(MemArc, WritesStayInsideTheBlock) {
    std::uint8_t memory[6] = {};
    // Six bytes starting at 2: the int fills bytes 2 to 5, the next byte has no room, and bytes 0
    // and 1 stay zero.
    VQ::MemArc a(memory, 6, 2);
    a.WriteInt(0x04030201);
    EXPECT_EQ(ErrOf([&] { a.WriteByte(5); }), VQ::ErrNoMemory);
    EXPECT_EQ(Bytes(memory, memory + 6), (Bytes{0, 0, 1, 2, 3, 4}));

    const std::uint8_t constant[4] = {1, 2, 3, 4};
    VQ::MemArc readOnly(static_cast<const void*>(constant), 4);
    // Over const memory no byte fits, but reading still works.
    EXPECT_EQ(ErrOf([&] { readOnly.WriteByte(0); }), VQ::ErrNoMemory);
    std::int32_t v;
    readOnly.ReadInt(v);
    EXPECT_EQ(v, 0x04030201);
}

TEST(StackArc, HoldsExactlyOneBufferAndRefusesMore) {
    auto a = std::make_unique<VQ::StackArc<>>();
    const Bytes tile(8448, 0x5A);
    // 8000 + 449 is one byte over 8448. The refused write leaves the position at 8000, and 448
    // then fills the buffer exactly.
    a->Write(tile.data(), 8000);
    EXPECT_EQ(ErrOf([&] { a->Write(tile.data(), 449); }), VQ::ErrNoMemory);
    EXPECT_EQ(a->GetPos(), 8000);
    a->Write(tile.data(), 448);
    EXPECT_EQ(a->Size(), 8448);
    EXPECT_EQ(ErrOf([&] { a->WriteByte(0); }), VQ::ErrNoMemory);
}

// ---- WARC ----------------------------------------------------------------

TEST(WARC, ShortReadThrowsButCountedReadReports) {
    const std::string path = TempPath("short.bin");
    {
        VQ::WARC w(path.c_str(), "wb");
        w.Write("0123456789", 10);
    }
    VQ::WARC r(path.c_str(), "rb");
    r.SetPos(5);
    char buf[8];
    std::int32_t count = -1;
    // From position 5 of 10, ReadCounted reports 5; Read of the same 8 throws, and 11 is past the
    // size.
    r.ReadCounted(buf, 8, count);
    EXPECT_EQ(count, 5);
    r.SetPos(5);
    EXPECT_EQ(ErrOf([&] { r.Read(buf, 8); }), VQ::ErrBadData);
    EXPECT_EQ(ErrOf([&] { r.SetPos(11); }), VQ::ErrBadData);
    std::remove(path.c_str());
}

TEST(WARC, SharesAnOpenFileWithItsOtherWriters) {
    const std::string path = TempPath("shared.bin");
    std::FILE* f = std::fopen(path.c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    std::fputs("HEAD", f);  // buffered in the file, flushed by the archive
    {
        VQ::WARC a(f);
        a.WriteInt(7);
        // The four bytes of HEAD plus the int put the position at 8; the archive leaves the file
        // open for the test to close.
        EXPECT_EQ(a.GetPos(), 8);
        a.SetPos(0);
        char head[4];
        a.Read(head, 4);
        EXPECT_EQ(std::string(head, 4), "HEAD");
        std::int32_t v;
        a.ReadInt(v);
        EXPECT_EQ(v, 7);
    }
    std::fclose(f);
    std::remove(path.c_str());
}

// The size is kept while reading; writes, in between or through the file,
// must be seen by the next Remaining and SetPos.
TEST(WARC, RemainingFollowsWritesBetweenReads) {
    const std::string path = TempPath("remaining.bin");
    std::FILE* f = std::fopen(path.c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    {
        VQ::WARC a(f);
        // Trace: 8 bytes are written, so Remaining from 0 is 8, and after one int it is 4 from the
        // cached size. Writing at 8 drops the cache so SetPos(12) is allowed. File() drops it
        // again, and "TAIL" appended and flushed makes the size 16.
        a.WriteInt(1);
        a.WriteInt(2);
        a.SetPos(0);
        EXPECT_EQ(a.Remaining(), 8);
        std::int32_t v;
        a.ReadInt(v);
        EXPECT_EQ(a.Remaining(), 4);
        a.SetPos(8);
        a.WriteInt(3);
        EXPECT_NO_THROW(a.SetPos(12));
        EXPECT_EQ(a.Remaining(), 0);
        EXPECT_THROW(a.SetPos(13), VQ::Err);
        a.SetPos(4);
        EXPECT_EQ(a.Remaining(), 8);
        std::FILE* raw = a.File();
        std::fseek(raw, 0, SEEK_END);
        std::fputs("TAIL", raw);
        a.Flush();
        a.SetPos(16);
        EXPECT_EQ(a.Remaining(), 0);
        a.SetPos(12);
        char tail[4];
        a.Read(tail, 4);
        EXPECT_EQ(std::string(tail, 4), "TAIL");
    }
    std::fclose(f);
    std::remove(path.c_str());
}

// ---- runs of pieces ---------------------------------------------------------

// Odd sizes, an empty piece and more than the bytes a file archive gathers.
struct PieceRun {
    std::vector<Bytes> parts;
    std::vector<VQ::ArchivePiece> pieces;
    Bytes joined;
    PieceRun() {
        // The sizes include an empty and a one-byte piece; the total, 48224, is above the 32 KiB a
        // file archive gathers.
        for (const int size : {8, 4, 8199, 0, 4, 1, 40000, 3, 5}) {
            Bytes part(static_cast<std::size_t>(size));
            // Contents depend on offset and piece size, so a piece out of order or doubled is
            // caught.
            for (std::size_t k = 0; k < part.size(); ++k) part[k] = static_cast<std::uint8_t>(k * 7 + size);
            parts.push_back(std::move(part));
        }
        for (const Bytes& part : parts) {
            pieces.push_back({part.data(), static_cast<std::int32_t>(part.size())});
            joined.insert(joined.end(), part.begin(), part.end());
        }
    }
    std::int32_t Count() const { return static_cast<std::int32_t>(pieces.size()); }
};

// A gathered writer for the tests: writes through the stream itself, and
// answers what it was told to.
struct TestWriter {
    // Static counters, reset by each GatheredWriterScope.
    static inline int calls = 0;
    static inline int pieces = 0;
    static inline int answer = 0;
    static int Write(std::FILE* file, const VQ::ArchivePiece* p, std::int32_t count) {
        ++calls;
        pieces += count;
        // A nonzero answer is returned with nothing written.
        if (answer != 0) return answer;
        // Writing through the same FILE puts the pieces after whatever the stream still buffers.
        for (std::int32_t i = 0; i < count; ++i)
            if (p[i].size > 0) std::fwrite(p[i].data, 1, static_cast<std::size_t>(p[i].size), file);
        return 0;
    }
};

class GatheredWriterScope {
public:
    // Installs the test writer, resets its counters, and puts the replaced writer back on
    // destruction.
    explicit GatheredWriterScope(int answer) : held_(VQ::SetGatheredFileWriter(&TestWriter::Write)) {
        TestWriter::calls = TestWriter::pieces = 0;
        TestWriter::answer = answer;
    }
    ~GatheredWriterScope() { VQ::SetGatheredFileWriter(held_); }

private:
    VQ::GatheredFileWriter held_;
};

Bytes FileBytes(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    Bytes out;
    // A missing file gives no bytes.
    if (!f) return out;
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
    return out;
}

TEST(ArchivePieces, EveryArchiveWritesThemOneAfterAnother) {
    const PieceRun run;
    // Each kind takes its plain path; the bytes 1 and 2 around the run show the pieces keep their
    // place between other writes.
    for (const ArchiveKind& kind : {ArchiveKind{"buff", RunBuff}, ArchiveKind{"chain", RunChain},
                                    ArchiveKind{"file", RunFile}}) {
        kind.run(
            [&](VQ::ARCBase& a) {
                a.WriteByte(1);
                a.WritePieces(run.pieces.data(), run.Count());
                a.WriteByte(2);
            },
            [&](VQ::ARCBase& a) {
                Bytes back(run.joined.size() + 2);
                a.Read(back.data(), static_cast<std::int32_t>(back.size()));
                EXPECT_EQ(back.front(), 1) << kind.name;
                EXPECT_EQ(back.back(), 2) << kind.name;
                EXPECT_TRUE(std::equal(run.joined.begin(), run.joined.end(), back.begin() + 1)) << kind.name;
            });
    }
}

// With a gathered writer the file holds the same bytes, the position follows,
// and a run too small to pay for a call of its own never reaches the writer.
TEST(ArchivePieces, FileArchiveHandsLargeRunsToTheGatheredWriter) {
    const PieceRun run;
    const std::string path = TempPath("pieces.bin");
    GatheredWriterScope scope(0);
    {
        VQ::WARC w(path.c_str(), "wb");
        w.WriteInt(5);
        // 8 + 4 + 8199 = 8211, under 32 KiB, so the writer is not called.
        w.WritePieces(run.pieces.data(), 3);  // 8211 bytes
        EXPECT_EQ(TestWriter::calls, 0);
        w.WritePieces(run.pieces.data(), run.Count());
        EXPECT_EQ(TestWriter::calls, 1);
        EXPECT_EQ(TestWriter::pieces, run.Count());
        // The position counts the int, the small run and the full run of 48224 bytes.
        EXPECT_EQ(w.GetPos(), 4 + 8211 + static_cast<std::int32_t>(run.joined.size()));
        w.WriteInt(6);
    }
    Bytes want = {5, 0, 0, 0};
    want.insert(want.end(), run.joined.begin(), run.joined.begin() + 8211);
    want.insert(want.end(), run.joined.begin(), run.joined.end());
    want.insert(want.end(), {6, 0, 0, 0});
    EXPECT_EQ(FileBytes(path), want);
    std::remove(path.c_str());
}

// A file archive that watches its writes (a disk that fills up) sees every
// piece; bytes it writes of its own keep their place.
class WatchingArc : public VQ::WARC {
public:
    WatchingArc(const char* path, std::int64_t room) : VQ::WARC(path, "wb"), room_(room) {}
    void Write(const void* source, std::int32_t length) override {
        // A write that would pass the room throws no_space_on_device before any byte goes.
        if (written + length > room_) throw std::system_error(std::make_error_code(std::errc::no_space_on_device));
        written += length;
        VQ::WARC::Write(source, length);
        // The extra "!" goes through WARC::Write directly, uncounted, and matches no piece, which
        // ends gathering at that point.
        if (length == 1) VQ::WARC::Write("!", 1);
    }
    std::int64_t written = 0;

private:
    std::int64_t room_;
};

TEST(ArchivePieces, AnArchiveBuiltOnTheFileArchiveSeesEveryPiece) {
    const PieceRun run;
    const std::string path = TempPath("watched.bin");
    GatheredWriterScope scope(0);
    {
        WatchingArc w(path.c_str(), 1 << 20);
        w.WritePieces(run.pieces.data(), run.Count());
        // written counts only the pieces, not the "!".
        EXPECT_EQ(w.written, static_cast<std::int64_t>(run.joined.size()));
    }
    // The one-byte piece (index 5) is followed by the watcher's own byte.
    const std::size_t cut = 8 + 4 + 8199 + 4 + 1;
    Bytes want(run.joined.begin(), run.joined.begin() + cut);
    want.push_back('!');
    want.insert(want.end(), run.joined.begin() + cut, run.joined.end());
    EXPECT_EQ(FileBytes(path), want);
    {
        // After the 8- and 4-byte pieces, the 8199-byte piece passes the 5000 limit. The failure
        // still hands the 12 seen bytes to the writer, and only those reach the file.
        WatchingArc w(path.c_str(), 5000);  // full at the third piece
        try {
            w.WritePieces(run.pieces.data(), run.Count());
            ADD_FAILURE() << "a full disk passed for written";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::errc::no_space_on_device);
        }
    }
    EXPECT_EQ(FileBytes(path), Bytes(run.joined.begin(), run.joined.begin() + 12));
    std::remove(path.c_str());
}

// The writer's failure is the archive's failure; a file it cannot gather to
// is written piece by piece.
TEST(ArchivePieces, GatheredWriterFailuresThrowAndRefusalsFallBack) {
    const PieceRun run;
    const std::string path = TempPath("refused.bin");
    {
        // ENOSPC from the writer surfaces as a system_error with no_space_on_device.
        GatheredWriterScope scope(ENOSPC);
        VQ::WARC w(path.c_str(), "wb");
        try {
            w.WritePieces(run.pieces.data(), run.Count());
            ADD_FAILURE() << "a failed gathered write passed for written";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::errc::no_space_on_device);
        }
    }
    {
        GatheredWriterScope scope(-1);
        VQ::WARC w(path.c_str(), "wb");
        // With -1 the writer is asked once and the archive writes every piece itself, so the file
        // still holds the whole run.
        w.WritePieces(run.pieces.data(), run.Count());
        EXPECT_EQ(TestWriter::calls, 1);
    }
    EXPECT_EQ(FileBytes(path), run.joined);
    std::remove(path.c_str());
}

TEST(WARC, MissingFileThrowsSystemError) {
    // The directories in the path do not exist, so fopen fails and the constructor throws.
    EXPECT_THROW(VQ::WARC(TempPath("no/such/dir/x").c_str(), "rb"), std::system_error);
}

// ---- ChainArc ------------------------------------------------------------

TEST(ChainArc, SplitsWritesIntoBlocks) {
    VQ::ChainArc a(65536);
    const Bytes data(70000, 3);
    // 30000 + 40000 = 70000 fills one block of 65536 and leaves 4464 in a second.
    a.Write(data.data(), 30000);
    a.Write(data.data(), 40000);
    EXPECT_EQ(a.BlockCount(), 2);
    EXPECT_EQ(a.Total(), 70000);
    EXPECT_EQ(a.BlockBytes(0), 65536);
    EXPECT_EQ(a.BlockBytes(1), 4464);
}

TEST(ChainArc, CloseTrimsAndLaterWritesStillWork) {
    VQ::ChainArc a(4);
    // Blocks of 4 hold "abcd" and "ef"; Close cuts the second to 2 bytes.
    a.Write("abcdef", 6);
    a.Close();
    EXPECT_TRUE(a.IsClosed());
    // "gh" first restores the second block to 4 bytes and fills it; 'i' opens a third.
    a.Write("gh", 2);
    a.WriteByte('i');
    EXPECT_EQ(a.BlockCount(), 3);

    std::string all(static_cast<std::size_t>(a.Total()), '?');
    a.CopyTo(all.data());
    EXPECT_EQ(all, "abcdefghi");

    VQ::BuffArc copy(0, 16);
    a.WriteTo(copy);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.Data()), 9), "abcdefghi");

    char read[9];
    // Reading starts at 0 since nothing was read before. After 9 bytes nothing is left, and Rewind
    // makes all 9 readable again.
    a.Read(read, 9);
    EXPECT_EQ(std::string(read, 9), "abcdefghi");
    EXPECT_EQ(ErrOf([&] { a.ReadByte(*reinterpret_cast<std::uint8_t*>(read)); }), VQ::ErrBadData);
    a.Rewind();
    EXPECT_EQ(a.Remaining(), 9);
}

}  // namespace
