// One-bit blocks: life, collapse, bit operations, reduction, quarters and the
// archive record.

#include "engine/pixels/pix_blk1.h"

#include <algorithm>
#include <cstring>

#include "engine/core/archive.h"
#include "engine/core/scratch_buffer.h"
#include "engine/core/vq_global.h"

namespace VQ {

namespace {

// Each 64-sample row packs into 8 bytes, so a row starts at y * 8 and the 512 bytes hold rows 0 to
// 63 in order.
constexpr int kRowBytes = 8;

// The byte is the row start plus x / 8, and bit 7 holds the leftmost sample; for example (9, 2)
// reads byte 17 under mask 0x40.
inline bool Bit(const uint8_t* bits, int x, int y) {
    return (bits[y * kRowBytes + (x >> 3)] & (0x80 >> (x & 7))) != 0;
}

inline void PutBit(uint8_t* bits, int x, int y, bool set) {
    uint8_t& b = bits[y * kRowBytes + (x >> 3)];
    const uint8_t m = static_cast<uint8_t>(0x80 >> (x & 7));
    b = set ? static_cast<uint8_t>(b | m) : static_cast<uint8_t>(b & ~m);
}

// The contents are whatever the allocator returns, so every caller fills all 512 bytes or sets
// them through MakeWritable.
uint8_t* NewBits() { return static_cast<uint8_t*>(VQGlobal::Alloc(PixBlk1::kBytes)); }

// Frees the bits it holds if an archive read throws before Release hands them to the block.
struct BitsOwner {
    uint8_t* p = nullptr;
    ~BitsOwner() { VQGlobal::Free(p); }
    uint8_t* Release() {
        uint8_t* q = p;
        p = nullptr;
        return q;
    }
};

}  // namespace

void PixBlk1::BufferFree::operator()(uint8_t* p) const { VQGlobal::Free(p); }

// A uniform source (no data) copies only its value and dirty flag; otherwise the copy gets its own
// 512 bytes.
PixBlk1::PixBlk1(const PixBlk1& other) : value_(other.value_), dirty_(other.dirty_) {
    if (other.data_) {
        data_ = NewBits();
        std::memcpy(data_, other.data_, kBytes);
    }
}

PixBlk1& PixBlk1::operator=(const PixBlk1& other) {
    if (this == &other) return *this;
    // The copy is made before FreeData, so this block keeps its old bits until the new ones exist.
    uint8_t* copy = nullptr;
    if (other.data_) {
        copy = NewBits();
        std::memcpy(copy, other.data_, kBytes);
    }
    FreeData();
    data_ = copy;
    value_ = other.value_;
    dirty_ = other.dirty_;
    return *this;
}

PixBlk1::~PixBlk1() { FreeData(); }

void PixBlk1::FreeData() {
    VQGlobal::Free(data_);
    data_ = nullptr;
}

uint8_t* PixBlk1::EnsureData() {
    if (!data_) data_ = NewBits();
    return data_;
}

// Without bits every sample reads as the block's uniform colour. Coordinates wrap by masking with
// 63, so x = 70 reads column 6 and x = -1 reads column 63.
bool PixBlk1::GetPixel(int x, int y) const {
    if (!data_) return value_ != 0;
    return Bit(data_, x & 63, y & 63);
}

void PixBlk1::SetPixel(int x, int y, bool set) {
    // Samples outside 0..63 are ignored rather than wrapped.
    if (unsigned(x) >= unsigned(kSide) || unsigned(y) >= unsigned(kSide)) return;
    // Writing a uniform block's own colour needs no bits, so nothing is allocated.
    if (!data_ && (value_ != 0) == set) return;
    MakeWritable();
    PutBit(data_, x, y, set);
    dirty_ = 1;
}

void PixBlk1::MakeWritable() {
    if (data_) return;
    // Bits are widened from the uniform value: any nonzero value fills with 0xFF. The block is
    // marked dirty so a later collapse will check it.
    std::memset(EnsureData(), value_ ? 0xFF : 0, kBytes);
    dirty_ = 1;
}

bool PixBlk1::CollapseIfUniform() {
    // A clean block is not rescanned. The flag is cleared on every path, so a second call after no
    // changes returns false at once.
    if (!data_ || !dirty_) {
        dirty_ = 0;
        return false;
    }
    dirty_ = 0;
    const uint8_t first = data_[0];
    // Any byte other than 0 or 0xFF already mixes colours; otherwise every byte is compared, four
    // at a time, with the first.
    if (first != 0 && first != 0xFF) return false;
    const uint32_t word = first ? 0xFFFFFFFFu : 0;
    for (int i = 0; i < kBytes; i += 4) {
        uint32_t w;
        std::memcpy(&w, data_ + i, 4);
        if (w != word) return false;
    }
    FreeData();
    // 0xFF * 257 gives 0xFFFF, and 0 stays 0.
    value_ = static_cast<uint16_t>(first * 257);
    return true;
}

bool PixBlk1::CollapseIfUniformArea(int w, int h) {
    if (!data_ || !dirty_) {
        dirty_ = 0;
        return false;
    }
    dirty_ = 0;
    w = std::clamp(w, 1, kSide);
    h = std::clamp(h, 1, kSide);
    // Only the top-left w x h samples decide the result. On a match the bits outside that area are
    // dropped with the rest.
    const bool first = Bit(data_, 0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (Bit(data_, x, y) != first) return false;
    FreeData();
    value_ = first ? 0xFFFF : 0;
    return true;
}

void PixBlk1::Invert() {
    if (!data_) {
        // Maps 0 to 0xFFFF and back.
        value_ = static_cast<uint16_t>(0xFFFF - value_);
        return;
    }
    for (int i = 0; i < kBytes; ++i) data_[i] = static_cast<uint8_t>(~data_[i]);
}

void PixBlk1::Or(const PixBlk1& other) {
    if (other.data_) {
        // ORing a block with itself changes nothing.
        if (&other == this) return;
        MakeWritable();
        for (int i = 0; i < kBytes; ++i) data_[i] |= other.data_[i];
        dirty_ = 1;
        return;
    }
    if (!data_) {
        value_ |= other.value_;
        return;
    }
    // A uniform clear source leaves the bits as they are; a set source fills them all.
    if (other.value_ != 0) std::memset(data_, 0xFF, kBytes);
}

// ---------------------------------------------------------------- reduction

namespace {

// Whether the cell's source samples in [c0, c1] x [r0, r1] of one block
// contain the wanted bit; whole bytes that cannot hold it are skipped.
bool BlockHas(const PixBlk1* b, int c0, int c1, int r0, int r1, bool wanted) {
    // A missing block counts as clear, so it holds a clear sample but never a set one.
    if (!b) return !wanted;
    if (!b->HasData()) return (b->Value() != 0) == wanted;
    const uint8_t* bits = b->Data();
    // A byte equal to skip holds no sample of the wanted colour; its complement holds only wanted
    // samples. Either case settles eight samples without testing bits.
    const uint8_t skip = wanted ? 0x00 : 0xFF;
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1;) {
            // Whole-byte tests apply only when the span covers a full aligned byte; ragged edges
            // go bit by bit.
            if ((c & 7) == 0 && c + 7 <= c1) {
                const uint8_t byte = bits[r * kRowBytes + (c >> 3)];
                if (byte != skip) {
                    if (byte == static_cast<uint8_t>(~skip)) return true;
                    for (int k = 0; k < 8; ++k)
                        if (((byte & (0x80 >> k)) != 0) == wanted) return true;
                }
                c += 8;
                continue;
            }
            if (Bit(bits, c, r) == wanted) return true;
            ++c;
        }
    }
    return false;
}

// Mode 0 looks for a set sample, mode 1 for a clear one; stops at the first.
bool CellHas(int n, const PixBlk1* const* blocks, int x, int y, bool wanted) {
    // Cell (x, y) covers an n x n square of source samples. For example, n = 2 and x = 40 give
    // columns 80..81, which lie in block column 1 at local columns 16..17.
    const int r0 = y * n, r1 = y * n + n - 1;
    const int c0 = x * n, c1 = x * n + n - 1;
    for (int br = r0 / 64; br <= r1 / 64; ++br) {
        for (int bc = c0 / 64; bc <= c1 / 64; ++bc) {
            const int rr0 = std::max(r0, br * 64) - br * 64, rr1 = std::min(r1, br * 64 + 63) - br * 64;
            const int cc0 = std::max(c0, bc * 64) - bc * 64, cc1 = std::min(c1, bc * 64 + 63) - bc * 64;
            // Sources are an n x n grid stored row by row, so grid row br, column bc is entry n *
            // br + bc.
            if (BlockHas(blocks[n * br + bc], cc0, cc1, rr0, rr1, wanted)) return true;
        }
    }
    return false;
}

}  // namespace

void PixBlk1::Reduce(int n, const PixBlk1* const* blocks, int w, int h, int mode) {
    if (n < 1 || !blocks) return;
    w = std::clamp(w, 0, kSide);
    h = std::clamp(h, 0, kSide);
    // Built apart first: this block may be one of the sources.
    uint8_t out[kBytes];
    // The work copy starts as the current samples, so those outside the w x h area keep their
    // values.
    MakeWritable();
    std::memcpy(out, data_, kBytes);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bool set = false;
            if (mode == 0) set = CellHas(n, blocks, x, y, true);
            else if (mode == 1) set = !CellHas(n, blocks, x, y, false);
            PutBit(out, x, y, set);
        }
    }
    std::memcpy(data_, out, kBytes);
    dirty_ = 1;
    // Collapses a result that came out uniform.
    CollapseIfUniform();
}

void PixBlk1::FromQuarters(const uint8_t* const quarters[4], const uint16_t values[4]) {
    uint8_t* bits = EnsureData();
    for (int q = 0; q < 4; ++q) {
        // Quarters 2 and 3 start 32 rows down and quarters 1 and 3 start 4 bytes (32 samples)
        // right; quarter 3 begins at byte 260.
        uint8_t* dst = bits + (q >= 2 ? 32 * kRowBytes : 0) + (q & 1 ? 4 : 0);
        for (int r = 0; r < 32; ++r) {
            if (quarters[q])
                std::memcpy(dst + r * kRowBytes, quarters[q] + r * 4, 4);
            else
                std::memset(dst + r * kRowBytes, values[q] >= 0x8000 ? 0xFF : 0, 4);
        }
    }
    // The value is unused while bits exist. Marking dirty lets a collapse check the assembled
    // bits.
    value_ = 0;
    dirty_ = 1;
}

// ------------------------------------------------------------ archive form

void PixBlk1::Write(ARCBase& archive) const {
    archive.WriteShort(static_cast<int16_t>(value_));
    archive.WriteByte(dirty_);
    // The depth field is always written as 1.
    archive.WriteByte(1);
    archive.WriteInt(data_ ? kModeBits : kModeUniform);
    if (data_) archive.Write(data_, kBytes);
}

void PixBlk1::Read(ARCBase& archive) {
    // The old bits go first. The new ones are attached only after every read succeeds, so a throw
    // leaves the block uniform.
    FreeData();
    int16_t value = 0;
    uint8_t dirty = 0, depth = 0;
    int32_t mode = 0;
    archive.ReadShort(value);
    archive.ReadByte(dirty);
    // Depth is read only to advance past it; depth_ is left unchanged.
    archive.ReadByte(depth);
    archive.ReadInt(mode);
    if (mode != kModeUniform && mode != kModeBits && mode != kModePackedRuns)
        VQGlobal::Throw(ErrBadData);
    BitsOwner bits;
    if (mode == kModeBits) {
        bits.p = NewBits();
        archive.Read(bits.p, kBytes);
    } else if (mode == kModePackedRuns) {
        bits.p = NewBits();
        ReadPackedRuns(archive, bits.p);
    }
    data_ = bits.Release();
    // Stored blocks hold 0 or 0xFFFF; any other value from a file means set,
    // as GetPixel reads it, so every widening agrees.
    value_ = value != 0 ? 0xFFFF : 0;
    dirty_ = dirty;
}

// Runs of alternating colour whose lengths are w-bit fields packed least
// significant bit first into little-endian words. Data longer than the work
// area, fields beyond the data and runs past the last sample are refused.
void PixBlk1::ReadPackedRuns(ARCBase& archive, uint8_t* bits) {
    uint8_t width = 0, colourByte = 0;
    int16_t runs = 0, length = 0;
    archive.ReadByte(width);
    archive.ReadByte(colourByte);
    archive.ReadShort(runs);
    archive.ReadShort(length);
    if (width < 1 || width > 16 || runs < 0 || length < 0 || length > kRunWorkBytes)
        VQGlobal::Throw(ErrBadData);
    // Four extra zero bytes let the three-byte field read at the end of the data stay inside the
    // buffer.
    ScratchBuffer<uint8_t, 1024> work(length + 4);
    uint8_t* data = work.Data();
    archive.Read(data, length);
    std::memset(data + length, 0, 4);
    std::memset(bits, 0, kBytes);

    const int64_t availableBits = int64_t(length) * 8;
    int64_t at = 0;
    int p = 0;
    // The top bit of the colour byte gives the first run's colour.
    bool set = (colourByte & 0x80) != 0;
    for (int k = 0; k < runs; ++k) {
        if (at + width > availableBits) VQGlobal::Throw(ErrBadData);
        const uint8_t* b = data + (at >> 3);   // a field of at most 16 bits spans 3 bytes
        const uint32_t field = b[0] | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16;
        // For example, width 12 at bit 20 reads bytes 2..4, shifts right by 4 and keeps 12 bits.
        const int d = int((field >> (at & 7)) & ((1u << width) - 1));
        at += width;
        // Runs may total at most 4096 samples. Any samples left over stay clear.
        if (d > kSide * kSide - p) VQGlobal::Throw(ErrBadData);
        if (set)
            for (int i = p; i < p + d; ++i) bits[i >> 3] |= static_cast<uint8_t>(0x80 >> (i & 7));
        p += d;
        set = !set;
    }
}

PixBlk1::QuarterBits PixBlk1::ReadQuarter(ARCBase& archive, uint16_t& valueOut) {
    int16_t value = 0, unused = 0;
    int32_t flag = 0;
    archive.ReadShort(value);
    // The second short is read only to advance past it.
    archive.ReadShort(unused);
    archive.ReadInt(flag);
    valueOut = static_cast<uint16_t>(value);
    // A zero flag means the quarter has no bits; valueOut then carries its uniform value.
    if (flag == 0) return nullptr;
    QuarterBits quarter(static_cast<uint8_t*>(VQGlobal::MallocNoThrow(kQuarterBytes)));
    // Allocation failure becomes ErrBlockStorage instead of a null quarter.
    if (!quarter) VQGlobal::Throw(ErrBlockStorage);
    archive.Read(quarter.get(), kQuarterBytes);
    return quarter;
}

}  // namespace VQ
