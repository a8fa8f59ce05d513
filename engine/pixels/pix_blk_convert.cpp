// Moving samples between blocks without arithmetic: depth conversion, shifted
// copies, quarters, mirror and quarter turns, threshold and histogram.

#include <algorithm>
#include <cstring>

#include "engine/pixels/packed_kernels.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

namespace {

// Blocks are 64 by 64 samples, stored row by row.
constexpr int kSide = 64;

// Widening repeats the byte; narrowing keeps the high byte.
inline uint16_t Widen(uint8_t b) { return static_cast<uint16_t>(b * 257); }
inline uint8_t Narrow(uint16_t v) { return static_cast<uint8_t>(v >> 8); }

template <class D, class S>
inline D Convert(S v) {
    // Same sizes pass through; 8 to 16 bits widens, and 16 to 8 bits narrows.
    if constexpr (sizeof(D) == sizeof(S)) return v;
    else if constexpr (sizeof(D) == 2) return Widen(v);
    else return Narrow(v);
}

// d(X, Y) := s(X + dx, Y + dy) over the overlap; d's other samples stay.
// dx and dy lie in -63..63 and d is stored and unique.
template <class D, class S>
void CopyOverlap(D* d, const S* s, int dx, int dy) {
    // Example: dx = -5 gives 59 columns, written from destination column 5 and read from source
    // column 0.
    const int cols = kSide - (dx < 0 ? -dx : dx);
    const int rows = kSide - (dy < 0 ? -dy : dy);
    const int dCol = dx < 0 ? -dx : 0, dRow = dy < 0 ? -dy : 0;
    const int sCol = dx > 0 ? dx : 0, sRow = dy > 0 ? dy : 0;
    // Walk rows away from the shift so a block copied onto itself reads each
    // row before it is overwritten.
    for (int k = 0; k < rows; ++k) {
        int r = dy > 0 ? k : rows - 1 - k;
        D* dp = d + (dRow + r) * kSide + dCol;
        const S* sp = s + (sRow + r) * kSide + sCol;
        if constexpr (sizeof(D) == sizeof(S)) {
            // memmove is used because, when d and s are the same block, the source and destination
            // ranges of a row overlap whenever dx is non-zero.
            std::memmove(dp, sp, std::size_t(cols) * sizeof(D));
        } else {
            for (int c = 0; c < cols; ++c) dp[c] = Convert<D>(sp[c]);
        }
    }
}

template <class D>
void FillOverlap(D* d, D v, int dx, int dy) {
    const int cols = kSide - (dx < 0 ? -dx : dx);
    const int rows = kSide - (dy < 0 ? -dy : dy);
    const int dCol = dx < 0 ? -dx : 0, dRow = dy < 0 ? -dy : 0;
    for (int r = 0; r < rows; ++r) {
        D* dp = d + (dRow + r) * kSide + dCol;
        for (int c = 0; c < cols; ++c) dp[c] = v;
    }
}

// Any shift outside -63..63 leaves no overlap.
bool ShiftFitsBlock(int dx, int dy) { return dx >= -63 && dx <= 63 && dy >= -63 && dy <= 63; }

// Steps 3 to 5 of a shifted copy, once the shift is known to overlap.
template <class DBlk, class SBlk>
void ShiftedCopyBody(const SBlk& s, DBlk& d, int dx, int dy) {
    if (!d.HasStorage()) {
        // A uniform source of the same value would write nothing new, so the destination stays
        // storage-less.
        if (!s.HasStorage() && s.Uniform() == d.Uniform()) return;
        d.MakeWritable(true);
    }
    // Made unique before writing, so that any other handle sharing the storage keeps its samples.
    d.MakeUnique();
    if (s.HasStorage())
        CopyOverlap(d.Data(), s.Data(), dx, dy);
    else
        FillOverlap(d.Data(), DBlk::SampleOf(s.Uniform()), dx, dy);
    d.SetDirty(true);
    // A shift can leave every sample equal, in which case the block goes back to a uniform.
    d.CollapseIfUniform();
}

template <class Blk>
void BuildFromQuarters(Blk& b, const typename Blk::Sample* const quarters[4],
                       const uint16_t values[4]) {
    using T = typename Blk::Sample;
    // Fresh storage is taken, then the quarters are placed: 0 top-left, 1 top-right, 2
    // bottom-left, 3 bottom-right. Each quarter's source is 32 by 32 with a stride of 32, and a
    // null source fills that quarter with values[q].
    b.Release();
    b.Acquire();
    b.MakeUnique();
    T* p = b.Data();
    for (int q = 0; q < 4; ++q) {
        T* dst = p + (q >= 2 ? 32 * kSide : 0) + (q & 1 ? 32 : 0);
        const T* src = quarters[q];
        const T v = Blk::SampleOf(values[q]);
        for (int r = 0; r < 32; ++r) {
            T* row = dst + r * kSide;
            if (src)
                std::memcpy(row, src + r * 32, 32 * sizeof(T));
            else
                for (int c = 0; c < 32; ++c) row[c] = v;
        }
    }
}

}  // namespace

// ---- depth conversion ----

void PixBlk8::FromPixBlk16(const PixBlk16& src) {
    // The high byte of the uniform is kept and repeated, so 0x12AB becomes 0x1212. The result is
    // always marked dirty.
    uniform_ = static_cast<uint16_t>((src.Uniform() >> 8) * 257);
    dirty_ = 1;
    Release();
    if (!src.HasStorage()) return;
    Acquire();
    MakeUnique();
    const uint16_t* s = src.Data();
    uint8_t* d = Data();
    for (int i = 0; i < kSamples; ++i) d[i] = Narrow(s[i]);
}

void PixBlk16::FromPixBlk8(const PixBlk8& src) {
    uniform_ = src.Uniform();
    // Unlike narrowing, widening carries the source's dirty flag across.
    dirty_ = src.IsDirty() ? 1 : 0;
    Release();
    if (!src.HasStorage()) return;
    Acquire();
    MakeUnique();
    ExpandBytesToWords(Data(), src.Data(), kSamples);
}

// ---- shifted copies ----

void PixBlk16::CopyShifted(PixBlk16& dst, int dx, int dy) const {
    // A zero shift is a plain assignment.
    if (dx == 0 && dy == 0) {
        dst = *this;
        return;
    }
    // A shift out of range leaves dst as it was.
    if (!ShiftFitsBlock(dx, dy)) return;
    ShiftedCopyBody(*this, dst, dx, dy);
}

void PixBlk8::CopyShifted(PixBlk8& dst, int dx, int dy) const {
    if (dx == 0 && dy == 0) {
        dst = *this;
        return;
    }
    if (!ShiftFitsBlock(dx, dy)) return;
    ShiftedCopyBody(*this, dst, dx, dy);
}

void PixBlk8::CopyShiftedTo16(PixBlk16& dst, int dx, int dy) const {
    if (dx == 0 && dy == 0) {
        dst.FromPixBlk8(*this);
        return;
    }
    if (!ShiftFitsBlock(dx, dy)) return;
    ShiftedCopyBody(*this, dst, dx, dy);
}

void PixBlk16::CopyShiftedTo8(PixBlk8& dst, int dx, int dy) const {
    if (dx == 0 && dy == 0) {
        dst.FromPixBlk16(*this);
        return;
    }
    if (!ShiftFitsBlock(dx, dy)) return;
    ShiftedCopyBody(*this, dst, dx, dy);
}

void PixBlk8::CopyShiftedFrom16(const PixBlk16& src, int dx, int dy) {
    MakeUnique();
    if (dx == 0 && dy == 0) {
        FromPixBlk16(src);
        return;
    }
    if (!ShiftFitsBlock(dx, dy)) return;
    ShiftedCopyBody(src, *this, dx, dy);
}

// ---- quarters ----

void PixBlk16::FromQuarters(const uint16_t* const quarters[4], const uint16_t values[4]) {
    BuildFromQuarters(*this, quarters, values);
    // The samples now live in storage, so the uniform field is reset to 0.
    uniform_ = 0;
}

void PixBlk8::FromQuarters(const uint8_t* const quarters[4], const uint16_t values[4]) {
    BuildFromQuarters(*this, quarters, values);
    uniform_ = 0;
}

// ---- rectangle coverage ----

namespace {

template <class Blk>
void RectCoverage(Blk& b, const TmpPoint<int>& o, const TmpRect<int>& r) {
    using T = typename Blk::Sample;
    if (!r.IsValid()) {
        // An invalid rectangle gives an empty block.
        b.SetUniform(0);
        return;
    }
    // 64-bit so that corners near the int limits cannot overflow.
    const int64_t x = o.x, y = o.y;
    // The rectangle's bounds are inclusive and the block covers x..x+63. If the block lies wholly
    // inside, it is full; if the two are disjoint, it is empty.
    if (r.x1 <= x && x + 63 <= r.x2 && r.y1 <= y && y + 63 <= r.y2) {
        b.SetUniform(0xFFFF);
        return;
    }
    if (x + 63 < r.x1 || r.x2 < x || y + 63 < r.y1 || r.y2 < y) {
        b.SetUniform(0);
        return;
    }
    b.SetUniform(0);
    b.MakeWritable(true);
    T* p = b.Data();
    // Clamps the rectangle to block columns: o.x = 100 with x1 = 120 and x2 = 300 gives columns
    // 20..63.
    const int c0 = int(std::max<int64_t>(r.x1 - x, 0)), c1 = int(std::min<int64_t>(r.x2 - x, 63));
    const int r0 = int(std::max<int64_t>(r.y1 - y, 0)), r1 = int(std::min<int64_t>(r.y2 - y, 63));
    for (int row = r0; row <= r1; ++row)
        for (int c = c0; c <= c1; ++c) p[row * kSide + c] = static_cast<T>(~T(0));
    b.SetDirty(true);
}

}  // namespace

void PixBlk16::FromRect(const TmpPoint<int>& origin, const TmpRect<int>& rect) {
    RectCoverage(*this, origin, rect);
}

void PixBlk8::FromRect(const TmpPoint<int>& origin, const TmpRect<int>& rect) {
    RectCoverage(*this, origin, rect);
}

// ---- mirror and quarter turns ----

void PixBlk16::FlipHorizontal() {
    // Mirroring a uniform block changes nothing, so uniform blocks return at once.
    if (!storage_) return;
    MakeUnique();
    uint16_t* p = Data();
    for (int r = 0; r < kSide; ++r) {
        uint16_t* row = p + r * kSide;
        for (int a = 0, b = kSide - 1; a < b; ++a, --b) {
            uint16_t t = row[a];
            row[a] = row[b];
            row[b] = t;
        }
    }
}

void PixBlk16::FlipVertical() {
    if (!storage_) return;
    MakeUnique();
    uint16_t* p = Data();
    uint16_t tmp[kSide];
    // Swaps row 0 with row 63, row 1 with row 62, and so on up to the middle.
    for (int r = 0; r < kSide / 2; ++r) {
        uint16_t* a = p + r * kSide;
        uint16_t* b = p + (kSide - 1 - r) * kSide;
        std::memcpy(tmp, a, sizeof tmp);
        std::memcpy(a, b, sizeof tmp);
        std::memcpy(b, tmp, sizeof tmp);
    }
}

void PixBlk16::Rotate90(int quarterTurns) {
    // Reduces any turn count to 0..3, so -1 becomes 3.
    int q = ((quarterTurns % 4) + 4) % 4;
    if (q == 0 || !storage_) return;
    // A half turn is a vertical flip plus a horizontal flip.
    if (q == 2) {
        FlipVertical();
        FlipHorizontal();
        return;
    }
    MakeUnique();
    uint16_t* p = Data();
    uint16_t tmp[kSamples];
    // Works from a copy because every output sample is read from another position of the same
    // block.
    std::memcpy(tmp, p, sizeof tmp);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            uint16_t v = tmp[y * kSide + x];
            if (q == 1)
                p[x * kSide + (kSide - 1 - y)] = v;   // (x, y) -> (63 - y, x)
            else
                p[(kSide - 1 - x) * kSide + y] = v;   // (x, y) -> (y, 63 - x)
        }
    }
}

// ---- threshold and histogram ----

void PixBlk16::Threshold(uint16_t t) {
    if (!storage_) {
        // A uniform block is thresholded as a single value and stays uniform.
        uniform_ = uniform_ >= t ? 0xFFFF : 0;
        return;
    }
    MakeUnique();
    uint16_t* p = Data();
    for (int i = 0; i < kSamples; ++i) p[i] = p[i] >= t ? 0xFFFF : 0;
    // Every sample is now 0 or 0xFFFF, so the block often collapses back to a uniform.
    CollapseIfUniform();
}

int PixBlk16::Histogram(int counts[256], const PixBlk16* mask) const {
    // Adds to counts without clearing them, binning by high byte and returning how many samples
    // were counted. A mask only selects samples where it is non-zero; its weight plays no part. An
    // empty mask counts nothing, and a uniform non-empty mask counts every sample.
    if (mask && mask->IsEmpty()) return 0;
    const uint16_t* m = mask && mask->HasStorage() ? mask->Data() : nullptr;
    if (storage_) {
        const uint16_t* p = Data();
        if (!m) {
            for (int i = 0; i < kSamples; ++i) ++counts[p[i] >> 8];
            return kSamples;
        }
        int n = 0;
        for (int i = 0; i < kSamples; ++i) {
            if (!m[i]) continue;
            ++counts[p[i] >> 8];
            ++n;
        }
        return n;
    }
    int n = kSamples;
    if (m) {
        n = 0;
        for (int i = 0; i < kSamples; ++i) n += m[i] != 0;
    }
    // A uniform block puts all n counted samples in its single bin.
    counts[uniform_ >> 8] += n;
    return n;
}

}  // namespace VQ
