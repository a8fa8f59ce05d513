// One block from an n x n square of blocks: box average, masked average or pick.

#include <cstring>

#include "engine/core/scratch_buffer.h"
#include "engine/core/vq_global.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

namespace {

// Each block is a 64 x 64 square of samples. Cell (x, y) of the result covers the n x n samples
// that start at (x n, y n) of the gathered square, whose side is n * 64.
constexpr int kReduceSide = 64;
// Worked: 724 * 64 = 46336 per side gives 2,147,024,896 samples, under 2^31 - 1; 725 would give
// 2,152,960,000.
constexpr int kMaxGatherSide = 724;  // (724 * 64)^2 samples still fit an int32 count

// floor(sum / k) by a 32-bit reciprocal: one less on exact positive multiples of k.
inline uint32_t ReciprocalQuotient(uint32_t sum, uint32_t k) {
    // m is floor(2^32 / k). Callers pass k of at least 9, so m fits 32 bits. Worked: k = 9 gives m
    // = 477218588, and sum = 2295 (nine samples of 255) gives 254.
    const uint32_t m = static_cast<uint32_t>((uint64_t(1) << 32) / k);
    return static_cast<uint32_t>((uint64_t(sum) * m) >> 32);
}

// For these factors the unmasked box average goes through ReciprocalQuotient; every other n
// divides exactly, so n = 4 gives sum / 16.
inline bool BoxUsesReciprocal(int n) {
    return n == 3 || n == 5 || n == 6 || n == 7 || n == 9 || n == 10;
}

// Copies the n x n blocks into one array of side n * 64; uniform blocks fill their square.
template <class Blk>
void Gather(typename Blk::Sample* out, int n, const Blk* const* blocks) {
    using T = typename Blk::Sample;
    // Block (i, j) lands at row i * 64, column j * 64 of a square whose rows are stride samples
    // long.
    const int stride = n * kReduceSide;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // The block array is row-major: i picks the block row and j the block column.
            const Blk* b = blocks[i * n + j];
            T* dst = out + std::size_t(i) * kReduceSide * stride + std::size_t(j) * kReduceSide;
            // A missing block reads as uniform 0. A block without storage has no Data(), so its
            // square is filled with its uniform sample.
            const T* src = b ? b->Data() : nullptr;
            const T v = b ? b->UniformSample() : T(0);
            for (int r = 0; r < kReduceSide; ++r) {
                T* row = dst + std::size_t(r) * stride;
                if (src)
                    std::memcpy(row, src + r * kReduceSide, kReduceSide * sizeof(T));
                else
                    for (int c = 0; c < kReduceSide; ++c) row[c] = v;
            }
        }
    }
}

// src and mask point at the cell's top-left sample, and stride steps one row down. A pick takes
// that first sample and ignores the mask.
template <class T>
T CellValue(const T* src, const T* mask, int n, std::size_t stride, bool pick) {
    if (pick) return src[0];
    uint64_t sum = 0;
    if (!mask) {
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) sum += src[r * stride + c];
        const uint32_t k = uint32_t(n) * uint32_t(n);
        if (BoxUsesReciprocal(n)) return static_cast<T>(ReciprocalQuotient(uint32_t(sum), k));
        return static_cast<T>(sum / k);
    }
    // Only samples whose mask is nonzero are summed and counted. A missing mask block gathers as
    // zeros, so its samples never count.
    uint32_t count = 0;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            if (!mask[r * stride + c]) continue;
            sum += src[r * stride + c];
            ++count;
        }
    }
    // A cell with no counted samples becomes 0.
    if (count == 0) return 0;
    // A fully counted 3 x 3 cell goes through the same reciprocal as the unmasked box, so nine
    // samples of 255 give 254 here too.
    if (n == 3 && count == 9) return static_cast<T>(ReciprocalQuotient(uint32_t(sum), 9));
    return static_cast<T>(sum / count);
}

// The pick without the gathered square: cell (x, y) takes the sample at
// (x n, y n) of the square straight from its block (0 where a block is
// missing), as the gathered square would hold it.
template <class Blk>
void PickInto(Blk& r, int n, const Blk* const* blocks) {
    using T = typename Blk::Sample;
    // Each output column maps to a source block column and to an offset within that block. For
    // example, n = 3 and x = 22 give sample 66, which is block 1, offset 2.
    int column[kReduceSide], offset[kReduceSide];
    for (int x = 0; x < kReduceSide; ++x) {
        column[x] = x * n / kReduceSide;
        offset[x] = x * n % kReduceSide;
    }
    // Together these two calls leave r with unshared, dirty storage to write into. The caller
    // makes sure r is not one of the sources.
    r.MakeUnique();
    r.MakeWritable(true);
    T* out = r.Data();
    for (int y = 0; y < kReduceSide; ++y) {
        const Blk* const* row = blocks + std::size_t(y * n / kReduceSide) * n;
        const int line = (y * n % kReduceSide) * kReduceSide;
        // last caches the current block column, so each block is looked up once per run of columns
        // rather than once per sample.
        int last = -1;
        const T* data = nullptr;
        T value = 0;
        for (int x = 0; x < kReduceSide; ++x) {
            if (column[x] != last) {
                last = column[x];
                const Blk* b = row[last];
                data = b ? b->Data() : nullptr;
                value = b ? b->UniformSample() : T(0);
            }
            out[y * kReduceSide + x] = data ? data[line + offset[x]] : value;
        }
    }
    // A dirty result whose samples all match drops back to a uniform block.
    r.CollapseIfUniform();
}

template <class Blk>
void ReduceInto(Blk& r, int n, const Blk* const* blocks, const Blk* const* masks, bool pick) {
    using T = typename Blk::Sample;
    // A zero or negative n, or a null block array, leaves r unchanged. For n = 1, r shares block
    // 0's storage, and a missing block 0 leaves r as it was.
    if (n < 1 || !blocks) return;
    if (n == 1) {
        if (blocks[0]) r = *blocks[0];
        return;
    }
    // If every block is present, without storage and of the same 16-bit uniform value, the result
    // is that value and no buffer is needed. Any missing block ends the check.
    if (blocks[0] && !blocks[0]->HasStorage()) {
        const uint16_t v = blocks[0]->Uniform();
        bool same = true;
        for (int i = 1; same && i < n * n; ++i)
            same = blocks[i] && !blocks[i]->HasStorage() && blocks[i]->Uniform() == v;
        if (same) {
            r.SetUniform(v);
            return;
        }
    }
    // The gathered square must fit the work buffer's count.
    if (n > kMaxGatherSide) VQGlobal::Throw(ErrNoMemory);
    // A pick reads the sources directly unless r is one of them, because PickInto overwrites r
    // while still reading blocks.
    if (pick) {
        bool aliased = false;
        for (int i = 0; !aliased && i < n * n; ++i) aliased = blocks[i] == &r;
        if (!aliased) {
            PickInto(r, n, blocks);
            return;
        }
    }
    const std::size_t stride = std::size_t(n) * kReduceSide;
    ScratchBuffer<T, 65536> src(static_cast<int32_t>(stride * stride));
    Gather(src.Data(), n, blocks);
    // The mask square is sized and gathered only when masks are given; otherwise the buffer is
    // asked for zero samples.
    ScratchBuffer<T, 65536> msk(masks ? static_cast<int32_t>(stride * stride) : 0);
    if (masks) Gather(msk.Data(), n, masks);

    // r is written only after both squares are gathered, so r may also be a source.
    r.MakeUnique();
    r.MakeWritable(true);
    T* out = r.Data();
    for (int y = 0; y < kReduceSide; ++y) {
        for (int x = 0; x < kReduceSide; ++x) {
            // at is the cell's top-left sample: row y n, column x n of the gathered square.
            const std::size_t at = std::size_t(y) * n * stride + std::size_t(x) * n;
            out[y * kReduceSide + x] =
                CellValue(src.Data() + at, masks ? msk.Data() + at : nullptr, n, stride, pick);
        }
    }
    r.CollapseIfUniform();
}

}  // namespace

// Both depths share ReduceInto, with Sample fixing the element type.
void PixBlk16::Reduce(int n, const PixBlk16* const* blocks, const PixBlk16* const* masks,
                      bool pick) {
    ReduceInto(*this, n, blocks, masks, pick);
}

void PixBlk8::Reduce(int n, const PixBlk8* const* blocks, const PixBlk8* const* masks,
                     bool pick) {
    ReduceInto(*this, n, blocks, masks, pick);
}

}  // namespace VQ
