/*
 * Copies rectangles between 64 x 64 pixel blocks of 16, 8 or one bit and CoveragePlane8 or
 * CoveragePlane16 sample planes, changing depth on the way. Each public method forwards to
 * BlockToPlane or PlaneToBlock, which clip the rectangle to both the plane and the block and then
 * copy it row by row. Where the source has no samples of its own, they fill with its uniform
 * sample instead. They return early when both sides are uniform and already agree. One-bit blocks
 * are first widened into a temporary 8- or 16-bit block; a copy into a one-bit block goes through
 * that temporary and is thresholded back at kHalf.
 */
#include "engine/layers/tiles/block_plane_copy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace VQ {

namespace {

// One sample carried from depth From to depth To.
template <class To, class From>
To Convert(From v) {
    if constexpr (sizeof(To) == sizeof(From)) {
        return v;
    } else if constexpr (sizeof(To) > sizeof(From)) {
        // Multiplying by 257 maps the 8-bit range onto the full 16-bit range: 0 gives 0, 0x12
        // gives 0x1212 and 0xFF gives 0xFFFF.
        return static_cast<To>(v * 257);
    } else {
        // Narrowing keeps the high byte, so 0x12FF gives 0x12. A sample widened and then narrowed
        // comes back as it was.
        return static_cast<To>(v >> 8);
    }
}

template <class To, class From>
void ConvertRow(To* dst, const From* src, int n) {
    if constexpr (std::is_same_v<To, From>) {
        std::memcpy(dst, src, static_cast<std::size_t>(n) * sizeof(To));
    } else {
        for (int i = 0; i < n; ++i) dst[i] = Convert<To>(src[i]);
    }
}

// Clips the rectangle to the plane and to the 64 x 64 block, moving both
// positions alike; false when nothing is left.
bool ClipToBlockAndPlane(const CoveragePlaneExtent& plane, TmpPoint<int>& planePos, TmpPoint<int>& blockPos, int& w,
                         int& h) {
    // The block is described as a 64 x 64 plane extent, so one clip call can trim the rectangle
    // against both sides and shift both start points together.
    CoveragePlaneExtent block;
    block.width = block.height = PixBlk16::kSide;
    return plane.ClipRectPair(planePos, blockPos, block, w, h);
}

template <class Block, class Plane>
void BlockToPlane(const Block& block, TmpPoint<int> blockPos, TmpPoint<int> planePos, int w, int h, Plane& plane) {
    using P = std::remove_cvref_t<decltype(plane.uniform)>;
    if (!ClipToBlockAndPlane(plane, planePos, blockPos, w, h)) return;
    // This value fills rows when the block has no samples of its own, and it also decides the
    // early return below.
    const P value = Convert<P>(block.UniformSample());
    // A uniform block copied onto a uniform plane that already holds the same value would change
    // nothing. So the code returns before asking the plane for writable samples.
    if (!block.HasStorage() && !plane.data && plane.uniform == value) return;
    // Rows advance by the plane's width, while the source rows advance by the block's side of 64.
    P* out = plane.WritableData() + planePos.y * plane.width + planePos.x;
    const auto* in = block.Data();
    for (int y = 0; y < h; ++y, out += plane.width) {
        if (in)
            ConvertRow(out, in + (blockPos.y + y) * Block::kSide + blockPos.x, w);
        else
            std::fill_n(out, w, value);
    }
}

template <class Block, class Plane>
void PlaneToBlock(const Plane& plane, TmpPoint<int> planePos, TmpPoint<int> blockPos, int w, int h, Block& block) {
    using B = typename Block::Sample;
    if (!ClipToBlockAndPlane(plane, planePos, blockPos, w, h)) return;
    const B value = Convert<B>(plane.uniform);
    // This mirrors BlockToPlane. A uniform plane copied onto a uniform block of the same value
    // returns before the block is given writable samples or marked dirty.
    if (!plane.data && !block.HasStorage() && block.UniformSample() == value) return;
    B* out = block.WritableData(true) + blockPos.y * Block::kSide + blockPos.x;
    for (int y = 0; y < h; ++y, out += Block::kSide) {
        if (plane.data)
            ConvertRow(out, plane.data + (planePos.y + y) * plane.width + planePos.x, w);
        else
            std::fill_n(out, w, value);
    }
    // Any copy that gets past the early return marks the block dirty, even when it wrote only
    // uniform fills.
    block.SetDirty(true);
}

// A uniform one-bit block counts as all set for any non-zero value, so the
// widened temporary is built from that rule rather than from the raw value.
template <class Block>
Block Widen(const PixBlk1& bits) {
    Block wide;
    if (bits.HasData()) {
        wide.FromPixBlk1(bits);
    } else {
        wide.SetUniform(bits.Value() != 0 ? 0xFFFF : 0);
        // The uniform path carries the one-bit block's dirty flag over to the temporary, which the
        // data path does not set here.
        wide.SetDirty(bits.IsDirty());
    }
    return wide;
}

// The threshold passed to both FromThreshold8 and FromThreshold when a widened temporary is turned
// back into one bit.
constexpr std::uint16_t kHalf = 0x8000;

}  // namespace

// ---- 16-bit blocks ----

void PixBlk16::CopyAreaToPlane8(TmpPoint<int> blockPos, TmpPoint<int> planePos, int w, int h,
                                CoveragePlane8& plane) const {
    // A 16-bit block into an 8-bit plane: each sample keeps its high byte.
    BlockToPlane(*this, blockPos, planePos, w, h, plane);
}

void PixBlk16::CopyAreaFromPlane8(TmpPoint<int> planePos, TmpPoint<int> blockPos, int w, int h,
                                  const CoveragePlane8& plane) {
    PlaneToBlock(plane, planePos, blockPos, w, h, *this);
}

void PixBlk16::CopyAreaToPlane16(TmpPoint<int> blockPos, TmpPoint<int> planePos, int w, int h,
                                 CoveragePlane16& plane) const {
    // Same depth on both sides, so each row is a plain memcpy.
    BlockToPlane(*this, blockPos, planePos, w, h, plane);
}

void PixBlk16::CopyAreaFromPlane16(TmpPoint<int> planePos, TmpPoint<int> blockPos, int w, int h,
                                   const CoveragePlane16& plane) {
    PlaneToBlock(plane, planePos, blockPos, w, h, *this);
}

// ---- 8-bit blocks ----

void PixBlk8::CopyAreaToPlane8(TmpPoint<int> blockPos, TmpPoint<int> planePos, int w, int h,
                               CoveragePlane8& plane) const {
    BlockToPlane(*this, blockPos, planePos, w, h, plane);
}

void PixBlk8::CopyAreaFromPlane8(TmpPoint<int> planePos, TmpPoint<int> blockPos, int w, int h,
                                 const CoveragePlane8& plane) {
    PlaneToBlock(plane, planePos, blockPos, w, h, *this);
}

void PixBlk8::CopyAreaToPlane16(TmpPoint<int> blockPos, TmpPoint<int> planePos, int w, int h,
                                CoveragePlane16& plane) const {
    // An 8-bit block into a 16-bit plane: each sample is multiplied by 257.
    BlockToPlane(*this, blockPos, planePos, w, h, plane);
}

void PixBlk8::CopyAreaFromPlane16(TmpPoint<int> planePos, TmpPoint<int> blockPos, int w, int h,
                                  const CoveragePlane16& plane) {
    PlaneToBlock(plane, planePos, blockPos, w, h, *this);
}

// ---- one-bit blocks ----

void CopyAreaToPlane8(const PixBlk1& block, TmpPoint<int> blockPos, TmpPoint<int> planePos, int w, int h,
                      CoveragePlane8& plane) {
    // Only the temporary is read from, so the one-bit block itself is left unchanged.
    Widen<PixBlk8>(block).CopyAreaToPlane8(blockPos, planePos, w, h, plane);
}

void CopyAreaFromPlane8(PixBlk1& block, TmpPoint<int> planePos, TmpPoint<int> blockPos, int w, int h,
                        const CoveragePlane8& plane) {
    // The whole one-bit block is rebuilt from the temporary. This includes the samples outside the
    // rectangle, which were widened from their own bits.
    PixBlk8 wide = Widen<PixBlk8>(block);
    wide.CopyAreaFromPlane8(planePos, blockPos, w, h, plane);
    block.FromThreshold8(wide, kHalf);
}

void CopyAreaToPlane16(const PixBlk1& block, TmpPoint<int> blockPos, TmpPoint<int> planePos, int w, int h,
                       CoveragePlane16& plane) {
    Widen<PixBlk16>(block).CopyAreaToPlane16(blockPos, planePos, w, h, plane);
}

void CopyAreaFromPlane16(PixBlk1& block, TmpPoint<int> planePos, TmpPoint<int> blockPos, int w, int h,
                         const CoveragePlane16& plane) {
    // This is the same path as the 8-bit case, with a 16-bit temporary and FromThreshold.
    PixBlk16 wide = Widen<PixBlk16>(block);
    wide.CopyAreaFromPlane16(planePos, blockPos, w, h, plane);
    block.FromThreshold(wide, kHalf);
}

}  // namespace VQ
