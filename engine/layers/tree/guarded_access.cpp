// Guarded pixel, row, rectangle and tile access of a layer: the clipping,
// visibility and editability tests, undo tiles and invalidation around the
// raw operations of the layer kinds.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/fcolor.h"
#include "engine/core/fcolors.h"
#include "engine/core/transfer_params.h"
#include "engine/layers/compose/coverage_plane.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/mask_placement.h"
#include "engine/pixels/pix_blk.h"
#include "engine/pixels/plane_bridge.h"

namespace VQ {

namespace {

// Every tile here is a square of this side; tile indices times this value give the pixel corner of
// a tile, as CopyTile, SwapTile and the tile comparisons do.
constexpr int kGuardedTile = FBitmap::kTileSize;

// The rectangle is inclusive on both ends, so p = (64, 128) gives (64, 128, 127, 191), one whole
// tile; p is taken as the corner and is not aligned here.
TmpRect<int> TileAreaAt(TmpPoint<int> p) { return TmpRect<int>(p.x, p.y, p.x + kGuardedTile - 1, p.y + kGuardedTile - 1); }

// Tiles along a side of n pixels (ceil(n / 64)).
int GuardedTilesAlong(int n) { return n > 0 ? (n - 1) / kGuardedTile + 1 : 0; }

// Takes tile indices, not pixels: a layer 130 wide has 3 tiles along x, so tx 0 to 2 pass. Unlike
// PointInside, the unbounded flag frees nothing here.
bool NamesTile(const FBitmap& layer, int tx, int ty) {
    return tx >= 0 && ty >= 0 && tx < GuardedTilesAlong(layer.width) && ty < GuardedTilesAlong(layer.height);
}

// Equality follows storage: a block with storage never equals a uniform block, even when every
// stored sample matches that uniform value.
bool BlocksEqual(const PixBlk16& a, const PixBlk16& b) {
    if (a.HasStorage() != b.HasStorage()) return false;
    if (!a.HasStorage()) return a.Uniform() == b.Uniform();
    return std::memcmp(a.Data(), b.Data(), PixBlk16::kBytes) == 0;
}

}  // namespace

// ---- common tests -----------------------------------------------------------------

namespace {

// The unbounded flag frees only layers without a pixel grid (containers,
// computed layers): a grid has its size whatever a file said.
bool FreeOfBounds(FBitmap& l) { return l.IsUnbounded() && !l.HasPixelStore(); }

// Pixel test against [0, width) x [0, height), skipped only for layers free of bounds.
bool PointInside(FBitmap& l, TmpPoint<int> p) {
    return FreeOfBounds(l) || (p.x >= 0 && p.x < l.width && p.y >= 0 && p.y < l.height);
}

// True when any part of the 64-square starting at p overlaps the layer: p = (-63, 0) still reaches
// column 0, while p = (-64, 0) does not.
bool TileInside(FBitmap& l, TmpPoint<int> p) {
    return FreeOfBounds(l) || (p.x + kGuardedTile - 1 >= 0 && p.x < l.width && p.y + kGuardedTile - 1 >= 0 && p.y < l.height);
}

// Rows are clipped to the layer's area in x for every layer (ClipRow), so
// in y too.
bool RowInside(const FBitmap& l, TmpPoint<int> start, int count) {
    // The right end is summed in 64 bits so a large count cannot wrap; the row passes when any of
    // its pixels falls inside in x.
    return start.y >= 0 && start.y < l.height && std::int64_t{start.x} + count - 1 >= 0 && start.x < l.width;
}

// A hidden layer refuses writes just as a locked one does; every write path below tests this
// first.
bool Writable(const FBitmap& l) { return l.visible && l.editable; }

// Clips a row to [0, width) in x, every layer alike; the pointers are
// advanced on the copy. False when nothing is left.
template <class Ptr>
bool ClipRow(const FBitmap& l, TmpPoint<int>& start, int& count, std::vector<Ptr>* rows) {
    // Both values are widened so that start plus count cannot overflow while clipping.
    std::int64_t x = start.x;
    std::int64_t n = count;
    // Left clip: with start.x = -5 and count = 20, n becomes 15 and each non-null pointer moves 5
    // samples on, so the first kept sample lands at column 0; a row wholly off the left leaves the
    // pointers unmoved.
    if (x < 0) {
        n += x;
        if (rows)
            for (Ptr& r : *rows)
                if (r && n > 0) r += -x;
        x = 0;
    }
    // Right clip: width 100, x 90, n 20 gives n = 10.
    if (x + n >= l.width) n = std::int64_t{l.width} - x;
    // On false, start and count keep their incoming values, though pointers may already have
    // moved.
    if (n <= 0) return false;
    start.x = static_cast<int>(x);
    count = static_cast<int>(n);
    return true;
}

}  // namespace

// Multi-channel spaces count their channel colours, capped at what ChannelValues can hold; other
// modes have a fixed count per mode.
int FBitmap::GetChannelCount() {
    FColors& space = GetColorSpace();
    if (space.Mode() == ColorModeMulti)
        return std::min<int>(static_cast<int>(space.ChannelColors().size()), ChannelValues::kMax);
    return ChannelCount(space.Mode());
}

// ---- single pixels -------------------------------------------------------------------

void FBitmap::GetPixel(TmpPoint<int> p, ChannelValues& out) {
    // Outside the layer every channel reads 0, and the stroke view is not realised.
    if (!PointInside(*this, p)) {
        out.Fill(GetChannelCount(), 0);
        return;
    }
    // Each read path here realises the stroke view before its raw read.
    RealizeStrokeView();
    GetPixelRaw(p, out);
}

void FBitmap::SetPixel(TmpPoint<int> p, const ChannelValues& values, bool invalidate) {
    // Refused writes are silent. The undo tile is recorded before the raw write so it keeps the
    // old contents; the raw call never invalidates, this method does so only when asked.
    if (!Writable(*this) || !PointInside(*this, p)) return;
    RecordUndoTile(p);
    SetPixelRaw(p, values, false);
    if (invalidate) InvalidatePoint(p, true);
}

// Same bounds rule as GetPixel, with 0 for outside points.
std::uint16_t FBitmap::GetValue(TmpPoint<int> p) {
    if (!PointInside(*this, p)) return 0;
    RealizeStrokeView();
    return GetValueRaw(p);
}

// Same order as SetPixel: undo tile, raw write, then optional invalidation.
void FBitmap::SetValue(TmpPoint<int> p, std::uint16_t value, bool invalidate) {
    if (!Writable(*this) || !PointInside(*this, p)) return;
    RecordUndoTile(p);
    SetValueRaw(p, value, false);
    if (invalidate) InvalidatePoint(p, true);
}

// out is channel-major, four samples per channel: out[c * 4 + i] with i ordering (x, y), (x + 1,
// y), (x, y + 1), (x + 1, y + 1).
void FBitmap::Get2x2(TmpPoint<int> p, std::uint16_t* out) {
    // The buffer is sized by the plane count, so no more channels are written.
    const int channels = std::max(1, GetPlaneCount());
    // Zeroing first makes any of the four pixels outside the layer read 0.
    std::fill(out, out + 4 * channels, std::uint16_t{0});
    // Tested against the layer's size for unbounded layers too.
    if (p.x + 1 < 0 || p.y + 1 < 0 || p.x >= width || p.y >= height) return;
    RealizeStrokeView();
    // FloorDiv keeps negative points in tile -1; p.x = 63 spans tiles 0 and 1, so it takes the
    // per-pixel path.
    const bool oneTile = FloorDiv(p.x, kGuardedTile) == FloorDiv(p.x + 1, kGuardedTile) &&
                         FloorDiv(p.y, kGuardedTile) == FloorDiv(p.y + 1, kGuardedTile);
    // The raw 2x2 read is used only when all four pixels share one tile and lie inside; otherwise
    // GetPixel supplies each pixel with its own bounds test.
    if (oneTile && p.x + 1 < width && p.y + 1 < height) {
        Get2x2Raw(p, out);
        return;
    }
    const TmpPoint<int> at[4] = {p, {p.x + 1, p.y}, {p.x, p.y + 1}, {p.x + 1, p.y + 1}};
    ChannelValues v;
    for (int i = 0; i < 4; ++i) {
        // Reset per pixel so a pixel answering fewer channels does not keep values of the previous
        // one.
        v = ChannelValues();
        GetPixel(at[i], v);
        // Caps the copy at the buffer's channel count.
        const int n = std::min(channels, static_cast<int>(v.count));
        for (int c = 0; c < n; ++c) out[c * 4 + i] = v.values[c];
    }
}

// Answers the composited alpha at p and, when it is not 0, the colour there.
std::uint16_t FBitmap::GetColorAt(TmpPoint<int> p, FColor& out) {
    if (!PointInside(*this, p)) {
        out = FColor();  // RGB black, fully opaque, mode 2, no inks or names
        return 0;
    }
    // FloorDiv gives the tile's corner for negative points too: p = (-1, 70) gives (-64, 64).
    const TmpPoint<int> corner(FloorDiv(p.x, kGuardedTile) * kGuardedTile, FloorDiv(p.y, kGuardedTile) * kGuardedTile);
    PixBlk16Planes planes;
    PixBlk16 alpha(0);
    CompositeTile(planes, alpha, corner, false);
    const int x = p.x - corner.x, y = p.y - corner.y;
    const std::uint16_t a = alpha.GetPixel(x, y);
    // A fully transparent pixel leaves out as the caller passed it.
    if (a == 0) return 0;
    ChannelValues values;
    const int n = std::min(planes.count, static_cast<int>(ChannelValues::kMax));
    for (int i = 0; i < n; ++i) values.Add(planes.At(i)->GetPixel(x, y));
    out = FColor(values, GetColorSpace());
    return a;
}

// A hit needs the layer visible, p inside, and a non-zero alpha at p in the alpha tile read with
// kAlphaAll.
bool FBitmap::HitTest(TmpPoint<int> p) {
    if (!visible || !PointInside(*this, p)) return false;
    const TmpPoint<int> corner(FloorDiv(p.x, kGuardedTile) * kGuardedTile, FloorDiv(p.y, kGuardedTile) * kGuardedTile);
    PixBlk16 alpha(0);
    GetAlphaTile(alpha, corner, kAlphaAll);
    return alpha.GetPixel(p.x - corner.x, p.y - corner.y) != 0;
}

// ---- the mask ------------------------------------------------------------------------

std::uint16_t FBitmap::GetMaskValue(TmpPoint<int> p) {
    // Outside the layer nothing is masked in: 0; a layer with no mask answers full 0xFFFF.
    if (!PointInside(*this, p)) return 0;
    if (!mask) return 0xFFFF;
    RealizeStrokeView();
    return mask->GetValue(MaskPoint(*mask, p));
}

// Without a mask all four samples are full 0xFFFF.
void FBitmap::GetMask2x2(TmpPoint<int> p, std::uint16_t* out) {
    if (!mask) {
        std::fill(out, out + 4, std::uint16_t{0xFFFF});
        return;
    }
    RealizeStrokeView();
    // The mask is one-channel; keep any wider answer off the caller's four samples.
    std::uint16_t samples[4 * PixBlk16Planes::kMaxPlanes] = {};
    // Get2x2 writes four samples per plane, so a mask with more planes than the buffer holds is
    // not read and out keeps its values.
    if (mask->GetPlaneCount() > PixBlk16Planes::kMaxPlanes) return;
    mask->Get2x2(MaskPoint(*mask, p), samples);
    std::copy(samples, samples + 4, out);
}

// Only the bounds are tested here; the mask is written with its own invalidation off, and the
// layer invalidates the point when asked.
void FBitmap::SetMaskValue(TmpPoint<int> p, std::uint16_t value, bool invalidate) {
    if (!PointInside(*this, p)) return;
    RecordUndoTile(p);
    if (mask) mask->SetValue(MaskPoint(*mask, p), value, false);
    if (invalidate) InvalidatePoint(p, true);
}

// A hidden mask counts as none, and the row then takes the layer's default alpha.
void FBitmap::GetMaskRow(TmpPoint<int> start, int count, std::uint16_t* out) {
    if (count <= 0) return;
    const bool masked = mask && mask->visible;
    // Where a mask does not reach, nothing shows: 0, as in the alpha tile.
    std::fill(out, out + count, masked ? std::uint16_t{0} : GetDefaultAlpha());
    // The mask's GetRow clips to the mask, so samples beyond it keep the 0 written above.
    if (!masked) return;
    RealizeStrokeView();
    Array<std::uint16_t*> rows;
    rows.Add(out);
    mask->GetRow(MaskPoint(*mask, start), count, rows);
}

void FBitmap::PutMaskRow(TmpPoint<int> start, int count, const std::uint16_t* samples, bool invalidate) {
    // The mask itself must be visible and editable.
    if (!mask || !Writable(*mask) || count <= 0) return;
    // The layer's tile record keeps the mask's tiles with its own.
    const auto last = static_cast<int>(std::min<std::int64_t>(std::int64_t{start.x} + count - 1, INT32_MAX));
    RecordUndoTiles(TmpRect<int>(start.x, start.y, last, start.y));
    Array<const std::uint16_t*> rows;
    rows.Add(samples);
    mask->PutRow(MaskPoint(*mask, start), count, rows, invalidate);
}

// ---- rows ----------------------------------------------------------------------------

void FBitmap::GetRow(TmpPoint<int> start, int count, const Array<std::uint16_t*>& rows) {
    // A row that misses the layer or asks for nothing leaves the caller's buffers untouched.
    if (count <= 0 || !RowInside(*this, start, count)) return;
    RealizeStrokeView();
    // The pointers are copied so ClipRow can advance them without changing the caller's array.
    std::vector<std::uint16_t*> ptrs(rows.begin(), rows.end());
    if (!ClipRow(*this, start, count, &ptrs) || ptrs.empty()) return;
    GetRowRaw(start, count, ptrs.data());
}

// Undo and invalidation cover only the clipped run, so columns off the layer are never recorded.
void FBitmap::PutRow(TmpPoint<int> start, int count, const Array<const std::uint16_t*>& rows, bool invalidate) {
    if (count <= 0 || !Writable(*this) || !RowInside(*this, start, count)) return;
    std::vector<const std::uint16_t*> ptrs(rows.begin(), rows.end());
    if (!ClipRow(*this, start, count, &ptrs) || ptrs.empty()) return;
    const TmpRect<int> run(start.x, start.y, start.x + count - 1, start.y);
    RecordUndoTiles(run);
    PutRowRaw(start, count, ptrs.data(), invalidate);
    if (invalidate) InvalidateRect(run, true);
}

void FBitmap::FillRow(TmpPoint<int> start, int count, const ChannelValues& values, bool invalidate) {
    if (count <= 0 || !Writable(*this) || !RowInside(*this, start, count)) return;
    // No buffers to advance; the template argument is given because nullptr cannot fix the pointer
    // type.
    if (!ClipRow<const std::uint16_t*>(*this, start, count, nullptr)) return;
    const TmpRect<int> run(start.x, start.y, start.x + count - 1, start.y);
    RecordUndoTiles(run);
    FillRowRaw(start, count, values, invalidate);
    if (invalidate) InvalidateRect(run, true);
}

// ---- rectangles ----------------------------------------------------------------------

bool FBitmap::ClipTransfer(TmpPoint<int>& layerPoint, TmpPoint<int>& planePoint, int planeWidth, int planeHeight,
                           int& w, int& h) {
    // Both points and w, h move together. False only when a bounded layer lies wholly off the
    // rectangle; a true answer may still leave w or h at 0 or below, which callers test.
    if (!unbounded) {
        if (std::int64_t{layerPoint.x} + w - 1 < 0 || layerPoint.x >= width) return false;
        if (std::int64_t{layerPoint.y} + h - 1 < 0 || layerPoint.y >= height) return false;
    }
    // Layer clip: layer x = -3, plane x = 0, n = 10 becomes layer x = 0, plane x = 3, n = 7.
    // Unbounded layers are clipped to their width and height as well.
    auto clipLayer = [](int& x, int& px, int& n, int extent) {
        if (x < 0) {
            n += x;
            px -= x;
            x = 0;
        }
        if (std::int64_t{x} + n > extent) n = extent - x;
    };
    // The same clip seen from the plane side, run after the layer clip so both limits hold at the
    // end.
    auto clipPlane = [](int& x, int& px, int& n, int extent) {
        if (px < 0) {
            n += px;
            x -= px;
            px = 0;
        }
        if (std::int64_t{px} + n > extent) n = extent - px;
    };
    clipLayer(layerPoint.x, planePoint.x, w, width);
    clipLayer(layerPoint.y, planePoint.y, h, height);
    clipPlane(layerPoint.x, planePoint.x, w, planeWidth);
    clipPlane(layerPoint.y, planePoint.y, h, planeHeight);
    return true;
}

namespace {

// Runs a read after the clip; an empty clipped area calls nothing.
template <class Plane, class Raw>
void GuardedRead(FBitmap& l, TmpPoint<int> at, TmpPoint<int> into, int w, int h, Plane& plane, Raw raw) {
    // A rectangle clipped to nothing reads nothing and does not realise the stroke view.
    if (!l.ClipTransfer(at, into, plane.width, plane.height, w, h) || w <= 0 || h <= 0) return;
    l.RealizeStrokeView();
    (l.*raw)(at, into, w, h, plane);
}

// The plane point comes first here but is passed second to ClipTransfer, which takes the layer
// point first.
template <class Plane, class Raw>
void GuardedWrite(FBitmap& l, TmpPoint<int> from, TmpPoint<int> at, int w, int h, const Plane& plane,
                  bool invalidate, Raw raw) {
    if (!Writable(l)) return;
    if (!l.ClipTransfer(at, from, plane.width, plane.height, w, h) || w <= 0 || h <= 0) return;
    // The area is taken after clipping, so undo and invalidation match what is written.
    const TmpRect<int> area(at.x, at.y, at.x + w - 1, at.y + h - 1);
    l.RecordUndoTiles(area);
    (l.*raw)(at, from, w, h, plane, invalidate);
    if (invalidate) l.InvalidateRect(area, true);
}

}  // namespace

// Reads take the layer point first and the plane point second.
void FBitmap::ReadRect(TmpPoint<int> layerPoint, TmpPoint<int> planePoint, int w, int h, CoveragePlane16& plane) {
    GuardedRead(*this, layerPoint, planePoint, w, h, plane, &FBitmap::ReadRectRaw);
}

void FBitmap::ReadRectChannels(TmpPoint<int> layerPoint, TmpPoint<int> planePoint, int w, int h,
                               CoveragePlane16Set& planes) {
    GuardedRead(*this, layerPoint, planePoint, w, h, planes, &FBitmap::ReadRectChannelsRaw);
}

void FBitmap::ReadRect8(TmpPoint<int> layerPoint, TmpPoint<int> planePoint, int w, int h, CoveragePlane8& plane) {
    GuardedRead(*this, layerPoint, planePoint, w, h, plane, &FBitmap::ReadRect8Raw);
}

void FBitmap::ReadRectChannels8(TmpPoint<int> layerPoint, TmpPoint<int> planePoint, int w, int h,
                                CoveragePlane8Set& planes) {
    GuardedRead(*this, layerPoint, planePoint, w, h, planes, &FBitmap::ReadRectChannels8Raw);
}

// Writes take the plane point first and the layer point second, the reverse of the reads.
void FBitmap::WriteRect(TmpPoint<int> planePoint, TmpPoint<int> layerPoint, int w, int h,
                        const CoveragePlane16& plane, bool invalidate) {
    GuardedWrite(*this, planePoint, layerPoint, w, h, plane, invalidate, &FBitmap::WriteRectRaw);
}

void FBitmap::WriteRectChannels(TmpPoint<int> planePoint, TmpPoint<int> layerPoint, int w, int h,
                                const CoveragePlane16Set& planes, bool invalidate) {
    GuardedWrite(*this, planePoint, layerPoint, w, h, planes, invalidate, &FBitmap::WriteRectChannelsRaw);
}

void FBitmap::WriteRect8(TmpPoint<int> planePoint, TmpPoint<int> layerPoint, int w, int h,
                         const CoveragePlane8& plane, bool invalidate) {
    GuardedWrite(*this, planePoint, layerPoint, w, h, plane, invalidate, &FBitmap::WriteRect8Raw);
}

void FBitmap::WriteRectChannels8(TmpPoint<int> planePoint, TmpPoint<int> layerPoint, int w, int h,
                                 const CoveragePlane8Set& planes, bool invalidate) {
    GuardedWrite(*this, planePoint, layerPoint, w, h, planes, invalidate, &FBitmap::WriteRectChannels8Raw);
}

// ---- tiles ---------------------------------------------------------------------------

void FBitmap::GetTile(PixBlk16& out, TmpPoint<int> p) {
    // A tile missing the layer leaves out as it was.
    if (!TileInside(*this, p)) return;
    RealizeStrokeView();
    GetTileRaw(out, p);
}

void FBitmap::GetTile8(PixBlk8& out, TmpPoint<int> p) {
    if (!TileInside(*this, p)) return;
    RealizeStrokeView();
    GetTile8Raw(out, p);
}

void FBitmap::PutTile(const PixBlk16& block, TmpPoint<int> p, bool invalidate) {
    if (!Writable(*this) || !TileInside(*this, p)) return;
    RecordUndoTiles(TileAreaAt(p));
    PutTileRaw(block, p, invalidate);
    if (invalidate) InvalidateRect(TileAreaAt(p), true);
}

// Outside the layer the answer is still one empty block per channel of the layer.
void FBitmap::GetTileChannels(PixBlk16Planes& out, TmpPoint<int> p) {
    if (!TileInside(*this, p)) {
        out.Reset(0);
        const int n = GetChannelCount();
        for (int i = 0; i < n; ++i) out.Add(PixBlk16::EmptyBlock());
        return;
    }
    RealizeStrokeView();
    GetTileChannelsRaw(out, p);
}

// When the spaces differ, the layer's own channels are read and then converted into the space
// asked for.
void FBitmap::GetTileChannelsIn(PixBlk16Planes& out, TmpPoint<int> p, const FColors& space) {
    FColors& own = GetColorSpace();
    if (own == space) {
        GetTileChannels(out, p);
        return;
    }
    PixBlk16Planes mine;
    GetTileChannels(mine, p);
    // A plain copy under full weight: the source replaces what out held.
    out = PixBlk16Planes();
    // Full source alpha and coverage make the conversion a plain copy into the target space.
    const PixBlk16 full(0xFFFF);
    out.Compose(space, mine, own, full, TransferParams(), full, full);
    // A layer without channel blocks of its own still answers one block per
    // channel of the space asked for.
    const int wanted = std::min(ChannelCountOf(space), static_cast<int>(PixBlk16Planes::kMaxPlanes));
    while (out.count < wanted) out.Add(PixBlk16::EmptyBlock());
}

// Same guard order as the other tile writes: writability, overlap, undo tile, raw write,
// invalidation.
void FBitmap::PutTileChannels(const PixBlk16Planes& blocks, TmpPoint<int> p, bool invalidate) {
    if (!Writable(*this) || !TileInside(*this, p)) return;
    RecordUndoTiles(TileAreaAt(p));
    PutTileChannelsRaw(blocks, p, invalidate);
    if (invalidate) InvalidateRect(TileAreaAt(p), true);
}

void FBitmap::PutTile8(const PixBlk8& block, TmpPoint<int> p, bool invalidate) {
    if (!Writable(*this) || !TileInside(*this, p)) return;
    RecordUndoTiles(TileAreaAt(p));
    PutTile8Raw(block, p, invalidate);
    if (invalidate) InvalidateRect(TileAreaAt(p), true);
}

void FBitmap::PutTileChannels8(const PixBlk8Planes& blocks, TmpPoint<int> p, bool invalidate) {
    if (!Writable(*this) || !TileInside(*this, p)) return;
    RecordUndoTiles(TileAreaAt(p));
    PutTileChannels8Raw(blocks, p, invalidate);
    if (invalidate) InvalidateRect(TileAreaAt(p), true);
}

// A tile off the layer reports kFillEmpty without realising the stroke view.
std::uint16_t FBitmap::GetAreaFillStateAt(TmpPoint<int> p, int arg) {
    if (!TileInside(*this, p)) return kFillEmpty;
    RealizeStrokeView();
    return GetAreaFillState(p, arg);
}

// Tile indices on both sides; both layers must be of one kind and both tiles must exist. Unlike
// PutTile, no undo tile is recorded and writability is not tested, and only this layer is
// invalidated.
void FBitmap::CopyTile(int tx, int ty, int sourceTx, int sourceTy, FBitmap* source, bool invalidate) {
    if (!source || source->GetKind() != GetKind()) return;
    if (!NamesTile(*this, tx, ty) || !NamesTile(*source, sourceTx, sourceTy)) return;
    CopyTileFrom(tx, ty, sourceTx, sourceTy, source);
    if (invalidate) InvalidateRect(TileAreaAt({tx * kGuardedTile, ty * kGuardedTile}), true);
}

// The tile must exist at the same indices in both layers, and both are invalidated over the same
// area.
void FBitmap::SwapTile(int tx, int ty, FBitmap* other, bool invalidate) {
    if (!other || other->GetKind() != GetKind()) return;
    if (!NamesTile(*this, tx, ty) || !NamesTile(*other, tx, ty)) return;
    SwapTileWith(tx, ty, other);
    if (invalidate) {
        const TmpRect<int> area = TileAreaAt({tx * kGuardedTile, ty * kGuardedTile});
        other->InvalidateRect(area, true);
        InvalidateRect(area, true);
    }
}

// Indices outside the grid compare unequal. The comparison is storage-sensitive, so a uniform tile
// differs from a stored one holding the same samples.
bool FBitmap::TileEquals(const PixBlk16& block, int tx, int ty) {
    if (!NamesTile(*this, tx, ty)) return false;
    RealizeStrokeView();
    PixBlk16 mine(0);
    GetTile(mine, {tx * kGuardedTile, ty * kGuardedTile});
    return BlocksEqual(mine, block);
}

// A different channel count compares unequal before any block is looked at.
bool FBitmap::TileChannelsEqual(const PixBlk16Planes& blocks, int tx, int ty) {
    if (!NamesTile(*this, tx, ty)) return false;
    RealizeStrokeView();
    PixBlk16Planes mine;
    GetTileChannels(mine, {tx * kGuardedTile, ty * kGuardedTile});
    if (mine.count != blocks.count) return false;
    for (int i = 0; i < mine.count; ++i)
        if (!BlocksEqual(*mine.At(i), *blocks.At(i))) return false;
    return true;
}

}  // namespace VQ
