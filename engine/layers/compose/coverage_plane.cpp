/*
 * Implements rectangular coverage planes at 16 and 8 bits per sample. A plane holds either one
 * uniform value (data null) or a row-major sample buffer of width × height. A 16-bit plane's
 * buffer sits behind an 8-byte reference-count header, so copies share samples and are split by
 * copy-on-write in WritableData. An 8-bit plane owns its buffer and copies it deeply. Every
 * rectangle operation first clips the positions of all planes it touches together through
 * ClipPlanes, then handles uniform inputs without allocating, and otherwise writes through
 * WritableData. When source and destination are the same plane and the source lies earlier in
 * memory, it walks backwards. Writes set modified, which CollapseIfUniform reads and clears.
 */
#include "engine/layers/compose/coverage_plane.h"

#include <algorithm>
#include <cstring>

#include "engine/core/vq_global.h"
#include "engine/layers/compose/coverage_arithmetic.h"
#include "engine/pixels/packed_kernels.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

using namespace Coverage;

namespace {

// The sample block of a 16-bit plane: a reference count, padding that keeps
// the samples 8-byte aligned, then the samples.
constexpr std::size_t kHeaderBytes = 8;

// Only valid for pointers returned by NewBlock: the int32 count lives kHeaderBytes before the
// first sample.
std::int32_t& CountOf(std::uint16_t* samples) {
    return *reinterpret_cast<std::int32_t*>(reinterpret_cast<unsigned char*>(samples) - kHeaderBytes);
}

// The header plus n samples; the count starts at 1 for the caller, and the samples are left
// uninitialised.
std::uint16_t* NewBlock(std::size_t n) {
    auto* raw = static_cast<unsigned char*>(VQGlobal::Alloc(kHeaderBytes + n * sizeof(std::uint16_t)));
    auto* samples = reinterpret_cast<std::uint16_t*>(raw + kHeaderBytes);
    CountOf(samples) = 1;
    return samples;
}

// Steps back over the header so Free gets the pointer that Alloc returned.
void FreeBlock(std::uint16_t* samples) { VQGlobal::Free(reinterpret_cast<unsigned char*>(samples) - kHeaderBytes); }

// Negative sizes count as zero; for example width -3 and height 5 give 0, so Allocate and NewData
// skip allocation.
std::size_t Area(const CoveragePlaneExtent& p) {
    return static_cast<std::size_t>(std::max(p.width, 0)) * static_cast<std::size_t>(std::max(p.height, 0));
}

// One axis of a clip: moves every position so that [pos, pos + len) lies in
// each plane's [0, size).
bool ClipAxis(int* pos[], const int sizes[], int n, int& len) {
    // Each negative position shifts every position by the same amount, so the planes stay aligned
    // to each other. For example, positions -3 and 5 with len 10 become 0 and 8 with len 7. A
    // later position that is still negative shifts everything again.
    for (int i = 0; i < n; ++i) {
        if (*pos[i] < 0) {
            const int shift = -*pos[i];
            for (int k = 0; k < n; ++k) *pos[k] += shift;
            len -= shift;
        }
    }
    // Caps len by each plane's room to its edge. With sizes 64 and 64 and the positions above, len
    // becomes min(7, 64, 56) = 7; a position at or past its size makes len non-positive.
    for (int i = 0; i < n; ++i) len = std::min(len, sizes[i] - *pos[i]);
    return len > 0;
}

// Handles at most three planes, the size of the local arrays. Y is clipped only if X succeeds, so
// on false the positions may be partly moved.
bool ClipPlanes(PlanePoint* pos[], const CoveragePlaneExtent* planes[], int n, int& w, int& h) {
    int* xs[3];
    int* ys[3];
    int ws[3], hs[3];
    for (int i = 0; i < n; ++i) {
        xs[i] = &pos[i]->x;
        ys[i] = &pos[i]->y;
        ws[i] = planes[i]->width;
        hs[i] = planes[i]->height;
    }
    return ClipAxis(xs, ws, n, w) && ClipAxis(ys, hs, n, h);
}

// The normalised part of an inclusive rectangle inside a plane, as a
// position and size; false when invalid or outside.
bool RectInPlane(const PlaneRect& rect, const CoveragePlaneExtent& plane, PlanePoint& pos, int& w, int& h) {
    // Corners are widened to long long so clamping against width - 1 cannot overflow int. Example:
    // rect (-5,10)-(70,20) in a 64×64 plane gives pos (0,10), w 64, h 11.
    if (!rect.IsValid()) return false;
    PlaneRect r = rect;
    r.Normalize();
    const long long x1 = std::max<long long>(r.x1, 0), y1 = std::max<long long>(r.y1, 0);
    const long long x2 = std::min<long long>(r.x2, plane.width - 1LL), y2 = std::min<long long>(r.y2, plane.height - 1LL);
    if (x1 > x2 || y1 > y2) return false;
    pos = {static_cast<int>(x1), static_cast<int>(y1)};
    w = static_cast<int>(x2 - x1 + 1);
    h = static_cast<int>(y2 - y1 + 1);
    return true;
}

// The inverse of RectInPlane: inclusive corners from a position and a size; w and h are expected
// to be positive.
PlaneRect RectAt(PlanePoint pos, int w, int h) { return PlaneRect(pos.x, pos.y, pos.x + w - 1, pos.y + h - 1); }

// Visits a w x h rectangle; backwards (last row first, right to left) when a
// plane reads from itself ahead of where it writes.
template <class F>
void WalkRect(int w, int h, bool backwards, F f) {
    // Row-major order, first row first.
    if (!backwards) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) f(x, y);
    } else {
        for (int y = h - 1; y >= 0; --y)
            for (int x = w - 1; x >= 0; --x) f(x, y);
    }
}

// Source and destination are one plane and the source's first sample comes
// first in memory: a forward walk would read what it already wrote.
bool ReadsAhead(const void* plane, const void* src, PlanePoint srcPos, PlanePoint dstPos) {
    // Example: a copy from (0,0) to (1,0) in one plane. A forward walk would write x=1 before
    // reading it as the source for x=2, smearing the first sample along the row.
    return plane == src && (srcPos.y < dstPos.y || (srcPos.y == dstPos.y && srcPos.x < dstPos.x));
}

// The union-and-share step for one sample pair: returns the new destination
// and sets the newcomer's share.
template <class T, T kFull, T (*UnionF)(T, T), T (*ShareF)(std::uint32_t, std::uint32_t)>
T UnionSharePair(T d, T s, T& share) {
    // Shortcuts keep the edge values exact. A zero newcomer leaves d and contributes nothing. A
    // full newcomer takes everything. Over an empty d the newcomer is the whole union. Over a full
    // d the union stays full and the share is s / full = s. In general, 32768 over 32768 gives
    // union 49152 and share 43690.
    if (s == 0) {
        share = 0;
        return d;
    }
    if (s == kFull) {
        share = kFull;
        return kFull;
    }
    if (d == 0) {
        share = kFull;
        return s;
    }
    if (d == kFull) {
        share = s;
        return d;
    }
    const T u = UnionF(d, s);
    share = ShareF(s, u);
    return u;
}

// Adapters passed as the UnionF and ShareF template arguments of UnionShareRect.
std::uint16_t Union16F(std::uint16_t d, std::uint16_t s) { return Union16(d, s); }
std::uint16_t Share16F(std::uint32_t s, std::uint32_t u) { return Share16(s, u); }
std::uint8_t Union8F(std::uint8_t d, std::uint8_t s) { return Union8(d, s); }
std::uint8_t Share8F(std::uint32_t s, std::uint32_t u) { return Share8(s, u); }

// Shared body of the 16-bit union-share and the 8-bit masked combine.
template <class Plane, class T, T kFull, T (*UnionF)(T, T), T (*ShareF)(std::uint32_t, std::uint32_t)>
void UnionShareRect(Plane& dst, PlanePoint srcPos, PlanePoint dstPos, PlanePoint sharePos, int w, int h,
                    const Plane& src, Plane& share, bool store) {
    // dst, src and share are clipped together. share receives the newcomer's per-sample share in
    // any case, while dst is written only when store is set.
    if (!dst.ClipRectTriple(dstPos, srcPos, src, sharePos, share, w, h)) return;
    auto pair = UnionSharePair<T, kFull, UnionF, ShareF>;
    if (!src.data) {
        // A zero source contributes nothing. The whole share plane, not only the rectangle, is
        // reset to 0, and dst is left as it is.
        if (src.uniform == 0) {
            share.Reset(share.width, share.height, 0);
            return;
        }
        if (!dst.data) {
            // Both uniform: one pair evaluation decides the value for the whole rectangle in dst
            // and share.
            T shareValue = 0;
            const T d = pair(dst.uniform, src.uniform, shareValue);
            if (store) dst.FillRect(RectAt(dstPos, w, h), d);
            share.FillRect(RectAt(sharePos, w, h), shareValue);
            return;
        }
    }
    // With store unset, out stays null, so dst is read but never written or unshared.
    T* out = store ? dst.WritableData() : nullptr;
    T* shareOut = share.WritableData();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const T d = dst.At(dstPos.x + x, dstPos.y + y);
            const T s = src.At(srcPos.x + x, srcPos.y + y);
            T shareValue = 0;
            const T nd = pair(d, s, shareValue);
            if (out) out[(dstPos.y + y) * dst.width + dstPos.x + x] = nd;
            shareOut[(sharePos.y + y) * share.width + sharePos.x + x] = shareValue;
        }
    }
}

// Bodies that the 16 and 8-bit planes share; they differ only in how
// samples are stored, which the planes' own members hide.
template <class Plane>
bool CollapsePlane(Plane& plane) {
    // Scans only when samples exist and were written since the last call. modified is cleared
    // either way, so a repeated call without writes returns false at once.
    const bool scan = plane.data && plane.modified;
    plane.modified = 0;
    if (!scan) return false;
    const auto first = plane.data[0];
    // When every sample equals the first, the buffer is dropped and the plane becomes uniform with
    // that value.
    if (!std::all_of(plane.data, plane.data + Area(plane), [first](auto v) { return v == first; })) return false;
    plane.Release();
    plane.uniform = first;
    return true;
}

template <class Plane, class T>
void ResetPlane(Plane& plane, int w, int h, T value) {
    // Drops the samples (for 16-bit, one reference) before taking the new size, so a stale buffer
    // never meets the new dimensions; modified is not touched.
    plane.Release();
    plane.width = w;
    plane.height = h;
    plane.uniform = value;
}

template <class Plane, class T>
void FillPlaneRect(Plane& plane, const PlaneRect& rect, T value) {
    PlanePoint pos;
    int w, h;
    if (!RectInPlane(rect, plane, pos, w, h)) return;
    if (plane.Covers(pos, w, h)) {
        plane.Release();
        plane.uniform = value;
        return;
    }
    if (!plane.data && plane.uniform == value) return;
    T* d = plane.WritableData();
    for (int y = 0; y < h; ++y) std::fill_n(d + (pos.y + y) * plane.width + pos.x, w, value);
}

// Moves the rows of a clipped rectangle from s (row length srcWidth) to d
// (row length dstWidth), last row first when the source lies ahead.
template <class T>
void MoveRows(T* d, int dstWidth, PlanePoint dstPos, const T* s, int srcWidth, PlanePoint srcPos, int w, int h,
              bool backwards) {
    // memmove handles overlap within a row; the row order handles overlap between rows.
    auto row = [&](int y) {
        std::memmove(d + (dstPos.y + y) * dstWidth + dstPos.x, s + (srcPos.y + y) * srcWidth + srcPos.x,
                     static_cast<std::size_t>(w) * sizeof(T));
    };
    if (backwards) {
        for (int y = h - 1; y >= 0; --y) row(y);
    } else {
        for (int y = 0; y < h; ++y) row(y);
    }
}

template <class Set, class Plane>
void AddCopyTo(Set& set, const Plane& plane) {
    // A full set, or one with a negative count, ignores the plane. The copy follows the plane's
    // own copy rule: shared samples for 16-bit, duplicated for 8-bit.
    if (set.count < 0 || set.count >= Set::kMaxPlanes) return;
    set.planes[set.count] = plane;
    ++set.count;
}

template <class Set>
void ClearSet(Set& set) {
    // Releases every slot up to kMaxPlanes, not just the first count, then empties the set.
    for (auto& plane : set.planes) plane.Release();
    set.count = 0;
}

template <class Set, class T>
auto AddEmptyTo(Set& set, T value) -> decltype(&set.planes[0]) {
    // Returns null when the set is full. The new plane takes the set's width and height as a
    // uniform value, with modified cleared.
    if (set.count < 0 || set.count >= Set::kMaxPlanes) return nullptr;
    auto& plane = set.planes[set.count++];
    plane.Reset(set.width, set.height, value);
    plane.modified = 0;
    return &plane;
}

}  // namespace

// ---- clips ------------------------------------------------------------------

bool CoveragePlaneExtent::ClipRect(PlanePoint& pos, int& w, int& h) const {
    PlanePoint* p[] = {&pos};
    const CoveragePlaneExtent* planes[] = {this};
    return ClipPlanes(p, planes, 1, w, h);
}

bool CoveragePlaneExtent::ClipRectPair(PlanePoint& dstPos, PlanePoint& srcPos, const CoveragePlaneExtent& src, int& w,
                                       int& h) const {
    PlanePoint* p[] = {&dstPos, &srcPos};
    const CoveragePlaneExtent* planes[] = {this, &src};
    return ClipPlanes(p, planes, 2, w, h);
}

bool CoveragePlaneExtent::ClipRectTriple(PlanePoint& dstPos, PlanePoint& srcPos, const CoveragePlaneExtent& src,
                                         PlanePoint& thirdPos, const CoveragePlaneExtent& third, int& w, int& h) const {
    PlanePoint* p[] = {&dstPos, &srcPos, &thirdPos};
    const CoveragePlaneExtent* planes[] = {this, &src, &third};
    return ClipPlanes(p, planes, 3, w, h);
}

// ---- 16-bit storage -----------------------------------------------------------

CoveragePlane16::CoveragePlane16(int w, int h, std::uint16_t value) {
    width = w;
    height = h;
    uniform = value;
}

// Shares the other plane's samples and adds one reference to them.
CoveragePlane16::CoveragePlane16(const CoveragePlane16& other) : CoveragePlaneExtent(other) {
    data = other.data;
    uniform = other.uniform;
    if (data) ++CountOf(data);
}

// The count is raised before Release, so assigning a plane that already shares this block cannot
// free it in between.
CoveragePlane16& CoveragePlane16::operator=(const CoveragePlane16& other) {
    if (this == &other) return *this;
    if (other.data) ++CountOf(other.data);
    Release();
    CoveragePlaneExtent::operator=(other);
    data = other.data;
    uniform = other.uniform;
    return *this;
}

// Allocates before releasing the old block. n < 1 leaves the current data as it is, and new
// samples are uninitialised.
void CoveragePlane16::NewData(int n) {
    if (n < 1) return;
    std::uint16_t* fresh = NewBlock(static_cast<std::size_t>(n));
    Release();
    data = fresh;
}

// Only a block with two or more holders is copied. The other holders keep the original with one
// reference fewer, and this plane ends with a count of 1.
void CoveragePlane16::MakeUnique() {
    if (!data || CountOf(data) < 2) return;
    std::uint16_t* copy = NewBlock(Area(*this));
    std::memcpy(copy, data, Area(*this) * sizeof(std::uint16_t));
    --CountOf(data);
    data = copy;
}

// Frees the block only when this was its last reference; the pointer is cleared either way.
void CoveragePlane16::Release() {
    if (!data) return;
    if (--CountOf(data) < 1) FreeBlock(data);
    data = nullptr;
}

int CoveragePlane16::ShareCount() const { return data ? CountOf(data) : 0; }

// Does nothing when samples exist or the area is zero. With fill, each sample starts as the
// uniform value.
void CoveragePlane16::Allocate(bool fill) {
    if (data) return;
    const std::size_t n = Area(*this);
    if (n < 1) return;
    NewData(static_cast<int>(n));
    if (fill) std::fill(data, data + n, uniform);
    modified = 1;
}

// The single entry for writes: allocate (filled from uniform), unshare, then mark modified. It
// returns null for a zero-area plane.
std::uint16_t* CoveragePlane16::WritableData() {
    Allocate(true);
    MakeUnique();
    modified = 1;
    return data;
}

bool CoveragePlane16::CollapseIfUniform() { return CollapsePlane(*this); }

void CoveragePlane16::Reset(int w, int h, std::uint16_t value) { ResetPlane(*this, w, h, value); }

// ---- 16-bit combining ---------------------------------------------------------

void CoveragePlane16::MultiplyOpacity(std::uint16_t a) {
    // Opacity 0 empties the plane outright, and 65535 is the identity. A uniform full plane
    // becomes exactly a; otherwise Mul16 is used, so 32768 × 32768 gives 16384.
    if (a == 0) {
        Release();
        uniform = 0;
        modified = 0;
        return;
    }
    if (a == 65535) return;
    if (!data) {
        uniform = uniform == 65535 ? a : Mul16(a, uniform);
        return;
    }
    Scale16ByConstant(WritableData(), a, static_cast<int>(Area(*this)));
}

// The buffer path scales Area(*this) samples of src.data, so src must have at least this plane's
// area.
void CoveragePlane16::MultiplyPlane(const CoveragePlane16& src) {
    if (!src.data) {
        MultiplyOpacity(src.uniform);
        return;
    }
    // A zero uniform plane is left alone here instead of being allocated and scaled.
    if (!data && uniform == 0) return;  // zero times anything stays zero
    Scale16ByMask(WritableData(), src.data, static_cast<int>(Area(*this)));
}

// Same-size planes at the origin over the full extent reduce to the whole-plane multiply.
void CoveragePlane16::Combine(PlanePoint dstPos, PlanePoint srcPos, int w, int h, const CoveragePlane16& src) {
    if (dstPos.x == 0 && dstPos.y == 0 && srcPos.x == 0 && srcPos.y == 0 && w == width && h == height &&
        src.width == width && src.height == height) {
        MultiplyPlane(src);
        return;
    }
    if (!ClipRectPair(dstPos, srcPos, src, w, h)) return;
    if (!data && uniform == 0) return;
    // Both uniform over the whole plane: one product replaces the uniform; a partial rectangle
    // falls through and allocates.
    if (!src.data && !data && Covers(dstPos, w, h)) {
        uniform = Mul16(src.uniform, uniform);
        return;
    }
    std::uint16_t* d = WritableData() + dstPos.y * width + dstPos.x;
    if (src.data) {
        Scale16ByMaskStrided(d, src.data + srcPos.y * src.width + srcPos.x, w, h, width, src.width);
    } else {
        for (int y = 0; y < h; ++y) Scale16ByConstant(d + y * width, src.uniform, w);
    }
}

void CoveragePlane16::FillRect(const PlaneRect& rect, std::uint16_t value) { FillPlaneRect(*this, rect, value); }

// A uniform source becomes a fill. Copying a uniform plane onto itself, or onto an equal uniform,
// changes nothing.
void CoveragePlane16::CopyRect(PlanePoint srcPos, PlanePoint dstPos, int w, int h, const CoveragePlane16& src) {
    if (!ClipRectPair(dstPos, srcPos, src, w, h)) return;
    if (!src.data) {
        if (this == &src || (!data && uniform == src.uniform)) return;
        FillRect(RectAt(dstPos, w, h), src.uniform);
        return;
    }
    // When both rectangles cover their whole planes, assignment shares the source block instead of
    // copying samples.
    if (this != &src && Covers(dstPos, w, h) && src.Covers(srcPos, w, h)) {
        *this = src;  // the whole plane: share the samples
        return;
    }
    std::uint16_t* d = WritableData();
    const std::uint16_t* s = src.data;  // read after WritableData: src may be this plane
    // The row order follows ReadsAhead, so an overlapping move inside one plane keeps its source
    // rows intact.
    MoveRows(d, width, dstPos, s, src.width, srcPos, w, h, ReadsAhead(this, &src, srcPos, dstPos));
}

void CoveragePlane16::PutBlock(PlanePoint dstPos, const PixBlk16& block) {
    PutBlock(dstPos, block.Data(), block.Uniform());
}

// The block is treated as 64×64 and clipped with the plane. For example, dstPos (-10,0) moves
// srcPos to (10,0) and leaves w 54. A block without samples fills its clipped area with
// blockUniform.
void CoveragePlane16::PutBlock(PlanePoint dstPos, const std::uint16_t* samples, std::uint16_t blockUniform) {
    CoveragePlaneExtent block;
    block.width = block.height = 64;
    PlanePoint srcPos{0, 0};
    int w = 64, h = 64;
    if (!ClipRectPair(dstPos, srcPos, block, w, h)) return;
    if (!samples) {
        FillRect(RectAt(dstPos, w, h), blockUniform);
        return;
    }
    std::uint16_t* d = WritableData();
    for (int y = 0; y < h; ++y) {
        std::memcpy(d + (dstPos.y + y) * width + dstPos.x, samples + (srcPos.y + y) * 64 + srcPos.x,
                    static_cast<std::size_t>(w) * sizeof(std::uint16_t));
    }
}

// Mask 0 keeps dst, and 65535 is a plain copy. Any other m moves each sample part way:
// Mix16(0x1000, 0x3000, 0x8000) gives 0x2000. The per-sample walk relies on positions already
// clipped by the caller.
void CoveragePlane16::MixUniformMask(PlanePoint srcPos, PlanePoint dstPos, int w, int h, const CoveragePlane16& src,
                                     std::uint16_t m) {
    if (m == 0) return;
    if (m == 65535) {
        CopyRect(srcPos, dstPos, w, h, src);
        return;
    }
    // Both uniform: the mixed value becomes the uniform when the rectangle covers the plane,
    // otherwise a fill.
    if (!src.data && !data) {
        const std::uint16_t mixed = Mix16(uniform, src.uniform, m);
        if (Covers(dstPos, w, h)) {
            uniform = mixed;
            return;
        }
        FillRect(RectAt(dstPos, w, h), mixed);
        return;
    }
    std::uint16_t* d = WritableData();
    const CoveragePlane16& s = src;  // read after WritableData: src may be this plane
    WalkRect(w, h, ReadsAhead(this, &src, srcPos, dstPos), [&](int x, int y) {
        std::uint16_t& v = d[(dstPos.y + y) * width + dstPos.x + x];
        v = Mix16(v, s.At(srcPos.x + x, srcPos.y + y), m);
    });
}

// A uniform mask goes to the constant-mask path. A uniform source equal to a uniform dst cannot
// change anything.
void CoveragePlane16::MixRect(PlanePoint srcPos, PlanePoint dstPos, PlanePoint maskPos, int w, int h,
                              const CoveragePlane16& src, const CoveragePlane16& mask) {
    if (!ClipRectTriple(dstPos, srcPos, src, maskPos, mask, w, h)) return;
    if (!mask.data) {
        MixUniformMask(srcPos, dstPos, w, h, src, mask.uniform);
        return;
    }
    if (!src.data && !data && src.uniform == uniform) return;  // mixing a value toward itself
    const bool backwards = ReadsAhead(this, &src, srcPos, dstPos);
    std::uint16_t* d = WritableData();
    // When walking backwards, the kernels start at the last row and last column and step with
    // negated strides.
    const int step = backwards ? -1 : 1;
    const int first = backwards ? h - 1 : 0;
    const int lastColumn = backwards ? w - 1 : 0;
    std::uint16_t* dp = d + (dstPos.y + first) * width + dstPos.x + lastColumn;
    const std::uint16_t* mp = mask.data + (maskPos.y + first) * mask.width + maskPos.x + lastColumn;
    if (src.data) {
        const std::uint16_t* sp = src.data + (srcPos.y + first) * src.width + srcPos.x + lastColumn;
        CopyMasked16Strided(dp, sp, mp, w, h, step, step * width, step * src.width, step * mask.width);
    } else {
        FillMasked16Strided(dp, src.uniform, mp, w, h, step, step * width, step * mask.width);
    }
}

// The mask is read at the source position, so source and mask must share coordinates.
void CoveragePlane16::MixRectAligned(PlanePoint srcPos, PlanePoint dstPos, int w, int h, const CoveragePlane16& src,
                                     const CoveragePlane16& mask) {
    MixRect(srcPos, dstPos, srcPos, w, h, src, mask);
}

// Mixes toward a full-coverage plane by mask. dst 0x4000 under mask 0x8000 becomes 0xA000. The
// full plane takes the mask's size, so clipping matches the mask's.
void CoveragePlane16::RaiseRect(PlanePoint maskPos, PlanePoint dstPos, int w, int h, const CoveragePlane16& mask) {
    const CoveragePlane16 full(mask.width, mask.height, 65535);
    MixRectAligned(maskPos, dstPos, w, h, full, mask);
}

// The grouped kernels work on 8 samples at a time. They are used only when all three planes match
// in size and the width is a multiple of 8, which makes the area divisible by 8; otherwise the
// rectangle path runs.
void CoveragePlane16::Mix(const CoveragePlane16& src, const CoveragePlane16& mask) {
    const bool sameSize = src.width == width && src.height == height && mask.width == width &&
                          mask.height == height;
    if (!sameSize || width % 8 != 0) {
        MixRectAligned({0, 0}, {0, 0}, width, height, src, mask);
        return;
    }
    const int groups = static_cast<int>(Area(*this) / 8);
    if (!mask.data) {
        const std::uint16_t m = mask.uniform;
        if (m == 0) return;
        // A full uniform mask shares the source's samples through assignment.
        if (m == 65535) {
            *this = src;
            return;
        }
        if (src.data) {
            LerpToSource16(WritableData(), src.data, m, groups);
        } else if (data) {
            LerpToColor16(WritableData(), src.uniform, m, groups);
        } else {
            uniform = Mix16(uniform, src.uniform, m);
        }
        return;
    }
    if (src.data) {
        std::uint16_t* d = WritableData();
        LerpToSourceMasked16(d, src.data, mask.data, groups);
    } else if (data || src.uniform != uniform) {
        LerpToColorMasked16(WritableData(), src.uniform, mask.data, groups);
    }
}

void CoveragePlane16::Raise(const CoveragePlane16& mask) { RaiseRect({0, 0}, {0, 0}, width, height, mask); }

void CoveragePlane16::UnionShare(PlanePoint srcPos, PlanePoint dstPos, PlanePoint sharePos, int w, int h,
                                 const CoveragePlane16& src, CoveragePlane16& share, bool store) {
    UnionShareRect<CoveragePlane16, std::uint16_t, 65535, Union16F, Share16F>(*this, srcPos, dstPos, sharePos, w, h,
                                                                                src, share, store);
}

// The source holds 0..255 and scales dst by (255 - s) × 65535 / (65535 - s) / 255. s = 0 leaves d,
// and s = 255 gives 0. s = 128 gives a factor of 127, so full becomes 32639.
void CoveragePlane16::Attenuate8Rect(PlanePoint dstPos, PlanePoint srcPos, int w, int h, const CoveragePlane16& src) {
    if (!ClipRectPair(dstPos, srcPos, src, w, h)) return;
    auto attenuate = [](std::uint16_t d, std::uint16_t s) {
        const std::int64_t s8 = std::min<std::uint16_t>(s, 255);  // the source holds 0..255
        const std::int64_t k = (255 - s8) * 65535 / (65535 - s8);
        return static_cast<std::uint16_t>(k * d / 255);
    };
    // A zero source or a zero uniform dst leaves dst unchanged.
    if (!src.data && src.uniform == 0) return;
    if (!data && uniform == 0) return;
    if (!src.data && !data && Covers(dstPos, w, h)) {
        uniform = attenuate(uniform, src.uniform);
        return;
    }
    std::uint16_t* d = WritableData();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint16_t& v = d[(dstPos.y + y) * width + dstPos.x + x];
            v = attenuate(v, src.At(srcPos.x + x, srcPos.y + y));
        }
}

// rect is given in outer coordinates and moved into the plane by subtracting pos. Example: pos
// (64,0) with rect (70,0)-(200,10) gives x 6..63, y 0..10 in a 64-wide plane. An invalid rect
// stays invalid and yields zero coverage.
void CoveragePlane16::SetRectCoverage(PlanePoint pos, const PlaneRect& rect) {
    PlaneRect local = rect;
    if (local.IsValid()) {
        local.Normalize();
        local = PlaneRect(local.x1 - pos.x, local.y1 - pos.y, local.x2 - pos.x, local.y2 - pos.y);
    }
    PlanePoint inner;
    int w, h;
    // Any earlier samples are dropped first, so the result depends only on rect.
    Release();
    if (!RectInPlane(local, *this, inner, w, h)) {
        uniform = 0;
        return;
    }
    if (Covers(inner, w, h)) {
        uniform = 65535;
        return;
    }
    // A partial rectangle: background 0 everywhere, then 65535 inside the rectangle.
    uniform = 0;
    Allocate(true);
    for (int y = 0; y < h; ++y) std::fill_n(data + (inner.y + y) * width + inner.x, w, std::uint16_t{65535});
}

// ---- 8-bit plane --------------------------------------------------------------

CoveragePlane8::CoveragePlane8(int w, int h, std::uint8_t value) {
    width = w;
    height = h;
    uniform = value;
}

// An 8-bit copy duplicates the samples, so two planes never share a buffer.
CoveragePlane8::CoveragePlane8(const CoveragePlane8& other) : CoveragePlaneExtent(other) {
    uniform = other.uniform;
    if (other.data && Area(other) > 0) {
        data = static_cast<std::uint8_t*>(VQGlobal::Alloc(Area(other)));
        std::memcpy(data, other.data, Area(other));
    }
}

// The copy is made before Release, so other's samples are still readable when this plane drops its
// own.
CoveragePlane8& CoveragePlane8::operator=(const CoveragePlane8& other) {
    if (this == &other) return *this;
    std::uint8_t* copy = nullptr;
    if (other.data && Area(other) > 0) {
        copy = static_cast<std::uint8_t*>(VQGlobal::Alloc(Area(other)));
        std::memcpy(copy, other.data, Area(other));
    }
    Release();
    CoveragePlaneExtent::operator=(other);
    uniform = other.uniform;
    data = copy;
    return *this;
}

void CoveragePlane8::Release() {
    VQGlobal::Free(data);
    data = nullptr;
}

void CoveragePlane8::Allocate(bool fill) {
    if (data) return;
    const std::size_t n = Area(*this);
    if (n < 1) return;
    data = static_cast<std::uint8_t*>(VQGlobal::Alloc(n));
    if (fill) std::memset(data, uniform, n);
    modified = 1;
}

// No sharing exists at 8 bits, so there is no unsharing step.
std::uint8_t* CoveragePlane8::WritableData() {
    Allocate(true);
    modified = 1;
    return data;
}

bool CoveragePlane8::CollapseIfUniform() { return CollapsePlane(*this); }

void CoveragePlane8::Reset(int w, int h, std::uint8_t value) { ResetPlane(*this, w, h, value); }

// The uniform is mapped too, so a uniform plane changes without allocating; only buffered planes
// are mapped per sample.
template <class F>
void CoveragePlane8::MapValues(F f) {
    uniform = f(uniform);
    if (!data) return;
    std::uint8_t* d = WritableData();
    const std::size_t n = Area(*this);
    for (std::size_t i = 0; i < n; ++i) d[i] = f(d[i]);
}

// Example: with a = 128, sample 127 becomes 0 and 128 becomes 255.
void CoveragePlane8::Threshold(std::uint8_t a) {
    MapValues([a](std::uint8_t v) { return static_cast<std::uint8_t>(v >= a ? 255 : 0); });
}

// Saturating: 200 plus 100 gives 255.
void CoveragePlane8::AddValue(std::uint8_t a) {
    if (a == 0) return;
    MapValues([a](std::uint8_t v) { return Add8(v, a); });
}

void CoveragePlane8::SubtractValue(std::uint8_t a) {
    if (a == 0) return;
    MapValues([a](std::uint8_t v) { return Sub8(v, a); });
}

// Opacity 0 empties the plane and 255 keeps it; otherwise Mul8(128, 128) gives 64, and a full
// sample becomes exactly a.
void CoveragePlane8::MultiplyOpacity(std::uint8_t a) {
    if (a == 0) {
        Release();
        uniform = 0;
        modified = 0;
        return;
    }
    if (a == 255) return;
    MapValues([a](std::uint8_t v) { return v == 255 ? a : Mul8(a, v); });
}

// Both uniform: an unchanged result does nothing and a covering rectangle changes the uniform.
// Only a partial rectangle falls through and allocates.
template <class F>
void CoveragePlane8::ApplyRect(PlanePoint dstPos, PlanePoint srcPos, int w, int h, const CoveragePlane8& src, F f) {
    if (!ClipRectPair(dstPos, srcPos, src, w, h)) return;
    if (!src.data && !data) {
        const std::uint8_t result = f(uniform, src.uniform);
        if (result == uniform) return;
        if (Covers(dstPos, w, h)) {
            uniform = result;
            return;
        }
    }
    std::uint8_t* d = WritableData();
    const CoveragePlane8& s = src;
    WalkRect(w, h, ReadsAhead(this, &src, srcPos, dstPos), [&](int x, int y) {
        std::uint8_t& v = d[(dstPos.y + y) * width + dstPos.x + x];
        v = f(v, s.At(srcPos.x + x, srcPos.y + y));
    });
}

// The per-sample path reads Area(*this) samples of src.data, so src must be at least as large. A
// full uniform dst stays 255.
void CoveragePlane8::AddPlane(const CoveragePlane8& src) {
    if (!src.data) {
        AddValue(src.uniform);
        return;
    }
    if (!data && uniform == 255) return;
    std::uint8_t* d = WritableData();
    const std::size_t n = Area(*this);
    for (std::size_t i = 0; i < n; ++i) d[i] = Add8(d[i], src.data[i]);
}

// A zero uniform dst stays 0 under any subtraction.
void CoveragePlane8::SubtractPlane(const CoveragePlane8& src) {
    if (!src.data) {
        SubtractValue(src.uniform);
        return;
    }
    if (!data && uniform == 0) return;
    std::uint8_t* d = WritableData();
    const std::size_t n = Area(*this);
    for (std::size_t i = 0; i < n; ++i) d[i] = Sub8(d[i], src.data[i]);
}

// Whole-plane operands take the plane-wide path; anything else is clipped inside ApplyRect.
void CoveragePlane8::AddRect(PlanePoint dstPos, PlanePoint srcPos, int w, int h, const CoveragePlane8& src) {
    if (Covers(dstPos, w, h) && src.Covers(srcPos, w, h)) {
        AddPlane(src);
        return;
    }
    ApplyRect(dstPos, srcPos, w, h, src, [](std::uint8_t d, std::uint8_t s) { return Add8(d, s); });
}

void CoveragePlane8::SubtractRect(PlanePoint dstPos, PlanePoint srcPos, int w, int h, const CoveragePlane8& src) {
    if (Covers(dstPos, w, h) && src.Covers(srcPos, w, h)) {
        SubtractPlane(src);
        return;
    }
    ApplyRect(dstPos, srcPos, w, h, src, [](std::uint8_t d, std::uint8_t s) { return Sub8(d, s); });
}

void CoveragePlane8::FillRect(const PlaneRect& rect, std::uint8_t value) { FillPlaneRect(*this, rect, value); }

// Unlike the 16-bit copy, full-plane copies also move rows, since 8-bit planes cannot share
// samples.
void CoveragePlane8::CopyRect(PlanePoint srcPos, PlanePoint dstPos, int w, int h, const CoveragePlane8& src) {
    if (!ClipRectPair(dstPos, srcPos, src, w, h)) return;
    if (!src.data) {
        if (this == &src || (!data && uniform == src.uniform)) return;
        FillRect(RectAt(dstPos, w, h), src.uniform);
        return;
    }
    std::uint8_t* d = WritableData();
    MoveRows(d, width, dstPos, static_cast<const std::uint8_t*>(src.data), src.width, srcPos, w, h,
             ReadsAhead(this, &src, srcPos, dstPos));
}

// Each destination sample moves toward the source by its own mask sample; Mix8(0, 255, 128) gives
// 128.
void CoveragePlane8::Combine(PlanePoint srcPos, PlanePoint dstPos, PlanePoint maskPos, int w, int h,
                             const CoveragePlane8& src, const CoveragePlane8& mask) {
    if (!ClipRectTriple(dstPos, srcPos, src, maskPos, mask, w, h)) return;
    if (!mask.data) {
        const std::uint8_t m = mask.uniform;
        if (m == 0) return;
        if (m == 255) {
            CopyRect(srcPos, dstPos, w, h, src);
            return;
        }
        ApplyRect(dstPos, srcPos, w, h, src, [m](std::uint8_t d, std::uint8_t s) { return Mix8(d, s, m); });
        return;
    }
    if (!src.data && !data && src.uniform == uniform) return;
    std::uint8_t* d = WritableData();
    WalkRect(w, h, ReadsAhead(this, &src, srcPos, dstPos), [&](int x, int y) {
        std::uint8_t& v = d[(dstPos.y + y) * width + dstPos.x + x];
        v = Mix8(v, src.At(srcPos.x + x, srcPos.y + y), mask.At(maskPos.x + x, maskPos.y + y));
    });
}

// The 8-bit union-share with full at 255: 128 over 128 gives union 192 and share 170.
void CoveragePlane8::CombineMasked(PlanePoint srcPos, PlanePoint dstPos, PlanePoint sharePos, int w, int h,
                                   const CoveragePlane8& src, CoveragePlane8& share, bool store) {
    UnionShareRect<CoveragePlane8, std::uint8_t, 255, Union8F, Share8F>(*this, srcPos, dstPos, sharePos, w, h, src,
                                                                          share, store);
}

// Set members forward to the shared template bodies.
void CoveragePlane8Set::AddCopy(const CoveragePlane8& plane) { AddCopyTo(*this, plane); }
void CoveragePlane8Set::Clear() { ClearSet(*this); }
CoveragePlane8* CoveragePlane8Set::AddEmpty(std::uint8_t value) { return AddEmptyTo(*this, value); }

// Same forwarding for the 16-bit set, whose copies share samples.
void CoveragePlane16Set::AddCopy(const CoveragePlane16& plane) { AddCopyTo(*this, plane); }
void CoveragePlane16Set::Clear() { ClearSet(*this); }
CoveragePlane16* CoveragePlane16Set::AddEmpty(std::uint16_t value) { return AddEmptyTo(*this, value); }

}  // namespace VQ
