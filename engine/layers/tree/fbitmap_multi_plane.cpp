// Multi-plane, RGB and CMYK layers: the plane list, ink tables, colour spaces,
// record bodies and the pixel operations passed on to the planes.

#include "engine/layers/tree/fbitmap_multi_plane.h"

#include <algorithm>
#include <utility>

#include "engine/core/archive.h"
#include "engine/core/color_management.h"
#include "engine/core/err.h"
#include "engine/layers/compose/coverage_plane.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

namespace {

// Groups of 256 x 256 pixels that one layer may hold; beyond this the group
// count no longer fits the int arithmetic of the grids.
constexpr std::int64_t kMultiPlaneMaxGroups = std::int64_t{1} << 24;
// Longest side that CheckLayerGeometry accepts; a side is checked before the group count is
// formed.
constexpr std::int64_t kMaxLayerSide = std::int64_t{1} << 30;

void WriteRecordEnd(ARCBase& archive) {
    // The end marker depends on the archive version: a single word before version 1, and from
    // version 1 a different word followed by a zero. ReadRecordEnd has to follow the same rule.
    if (archive.Version() < 1) {
        archive.WriteInt(99999999);
    } else {
        archive.WriteInt(99999998);
        archive.WriteInt(0);
    }
}

// The colour of an empty plane slot in a generic layer's colour space.
FColor DefaultSlotColor() {
    // An empty slot is shown as full white, fully opaque and grey.
    FColor c(static_cast<std::uint16_t>(0xFFFF));
    c.rgb.red = c.rgb.green = c.rgb.blue = c.rgb.opacity = 0xFFFF;
    c.mode = ColorModeGray;
    c.value = 0xFFFF;
    c.cmyk = WCMYKColor();
    c.cmyk.fifth = 0xFFFF;
    return c;
}

// Slot i is lit only on channel i: i = 1 gives (0, 0xFFFF, 0), fully opaque.
FColor MakeRgbInk(int i) {
    FColor c;
    c.rgb.red = i == 0 ? 0xFFFF : 0;
    c.rgb.green = i == 1 ? 0xFFFF : 0;
    c.rgb.blue = i == 2 ? 0xFFFF : 0;
    c.rgb.opacity = 0xFFFF;
    c.mode = ColorModeRGB;
    c.value = 0;
    c.cmyk = WCMYKColor();
    c.cmyk.fifth = 0xFFFF;
    return c;
}

FColor MakeCmykInk(int i) {
    FColor c;
    c.mode = ColorModeCMYK;
    c.value = 0;
    c.cmyk.cyan = i == 0 ? 0xFFFF : 0;
    c.cmyk.magenta = i == 1 ? 0xFFFF : 0;
    c.cmyk.yellow = i == 2 ? 0xFFFF : 0;
    c.cmyk.black = i == 3 ? 0xFFFF : 0;
    c.cmyk.fifth = 0xFFFF;
    // The screen colour of a CMYK ink is derived from its single full ink through CmykToRgb.
    CmykToRgb(c.cmyk.cyan, c.cmyk.magenta, c.cmyk.yellow, c.cmyk.black, c.rgb.red, c.rgb.green, c.rgb.blue);
    c.rgb.opacity = 0xFFFF;
    return c;
}

bool Inside(FBitmap* plane, TmpPoint<int> p) {
    // An unbounded plane accepts any point; a bounded one only points within 0..width-1 and
    // 0..height-1.
    return plane->unbounded || (p.x >= 0 && p.y >= 0 && p.x < plane->width && p.y < plane->height);
}

// The part of a run [x, x + count) on row y that lies inside the plane: first
// index into the run and length; length 0 when nothing does.
std::pair<int, int> ClipRun(FBitmap* plane, TmpPoint<int> start, int count) {
    if (count <= 0) return {0, 0};
    if (plane->unbounded) return {0, count};
    if (start.y < 0 || start.y >= plane->height) return {0, 0};
    // The sums are done in 64 bits so that start.x + count cannot overflow. Example: width 100,
    // start x -10, count 30 gives x0 0 and x1 20, so the result is {10, 20}.
    const std::int64_t x0 = std::max<std::int64_t>(start.x, 0);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{start.x} + count, plane->width);
    if (x1 <= x0) return {0, 0};
    return {static_cast<int>(x0 - start.x), static_cast<int>(x1 - x0)};
}

// Clips a rectangle transfer between a plane (at layer point q) and a buffer
// (at point b) of bufW x bufH to both; false when nothing is left. The raw
// operations of a plane do not clip, and neither side may be overrun.
bool ClipToPlaneAndBuffer(FBitmap* plane, TmpPoint<int>& q, TmpPoint<int>& b, int bufW, int bufH, int& w, int& h) {
    // A negative start cuts the length and moves the other side's origin by the same amount: at
    // -5, n 20 gives at 0, n 15, other + 5. The end is then cut at the limit. The plane is clipped
    // first (unless unbounded), then the buffer, and each side's shift keeps the two origins
    // aligned.
    auto clipAxis = [](int& at, int& other, int& n, int limit) {
        if (at < 0) {
            n += at;
            other -= at;
            at = 0;
        }
        if (std::int64_t{at} + n > limit) n = limit - at;
    };
    if (!plane->unbounded) {
        clipAxis(q.x, b.x, w, plane->width);
        clipAxis(q.y, b.y, h, plane->height);
    }
    clipAxis(b.x, q.x, w, bufW);
    clipAxis(b.y, q.y, h, bufH);
    return w > 0 && h > 0;
}

TmpRect<int> TileRect(TmpPoint<int> p) {
    // Corners are inclusive, so the rectangle covers exactly one tile from p.
    return TmpRect<int>(p.x, p.y, p.x + FBitmap::kTileSize - 1, p.y + FBitmap::kTileSize - 1);
}

}  // namespace

void CheckLayerGeometry(std::int64_t width, std::int64_t height, int bits, bool allowZeroBits) {
    if (width < 1 || height < 1 || width > kMaxLayerSide || height > kMaxLayerSide) throw ErrBadData;
    // Groups are counted with rounding up: 300 x 130 gives 2 x 1 = 2 groups.
    const std::int64_t groups = ((width + 255) / 256) * ((height + 255) / 256);
    if (groups > kMultiPlaneMaxGroups) throw ErrBadData;
    // The accepted depths are 1, 8 and 16, and 0 only when the caller allows it; every failure in
    // this function is ErrBadData.
    if (bits == 1 || bits == 8 || bits == 16 || (allowZeroBits && bits == 0)) return;
    throw ErrBadData;
}

// ---- the generic kind --------------------------------------------------------

FBitmapMLT::FBitmapMLT(int w, int h, std::uint8_t f) : FBitmap(w, h, f), planes_(0, kPlaneGrowStep) {
    colorSpace.SetMode(ColorModeMulti, nullptr, false);
    // Marked dirty so the ink list is built later from the slots as they are then.
    colorSpaceDirty = true;
}

FBitmapMLT::~FBitmapMLT() {
    // The layer deletes every plane still in its slots before freeing the slot list.
    for (FBitmap*& plane : planes_) {
        delete plane;
        plane = nullptr;
    }
    planes_.Free();
}

void FBitmapMLT::ReadData(ARCBase& archive) { archive.ReadRecordEnd(); }

void FBitmapMLT::CheckPlaneCount(std::int64_t count) {
    // A count outside 0..KindPlaneLimit() is refused as bad data.
    if (count < 0 || count > KindPlaneLimit()) throw ErrBadData;
}

void FBitmapMLT::WriteData(ARCBase& archive, Progress*, PaletteWriteRegistry*) { WriteRecordEnd(archive); }

int FBitmapMLT::AddPlane() {
    // A slot beyond what a plane set or colour space holds could never be
    // drawn and would overrun the fixed per-tile arrays.
    if (planes_.Count() >= KindPlaneLimit()) throw ErrBadData;
    colorSpaceDirty = true;
    // The new slot is empty until SetPlaneSlot fills it.
    return planes_.Add(nullptr);
}

int FBitmapMLT::InsertPlane(int index) {
    // A negative index appends, and an index past the end is clamped to the end.
    if (index < 0) return AddPlane();
    if (planes_.Count() >= KindPlaneLimit()) throw ErrBadData;
    if (index > planes_.Count()) index = planes_.Count();
    colorSpaceDirty = true;
    return planes_.Insert(index, nullptr);
}

void FBitmapMLT::RemovePlane(int index) {
    if (index < 0 || index >= planes_.Count()) return;
    // The slot is emptied through SetPlane before it is taken out of the list.
    SetPlane(index, nullptr);
    planes_.RemoveAt(index);
    colorSpaceDirty = true;
    InvalidateAll(true);
}

FBitmap* FBitmapMLT::GetPlane(int index) {
    return index >= 0 && index < planes_.Count() ? planes_[index] : nullptr;
}

void FBitmapMLT::SetPlaneSlot(int index, FBitmap* layer) {
    if (index < 0 || index >= planes_.Count()) return;
    FBitmap* old = planes_[index];
    // Putting the same plane back does nothing. An old plane is unlinked and flagged off, but it
    // is not deleted here.
    if (old == layer) return;
    if (old) {
        UnlinkChild(old);
        TmpRect<int> r;
        old->GetBounds(r);
        r.Offset(old->offset);
        // Bounds are offset into the layer's coordinates, so the old plane's area repaints.
        InvalidateRect(r, true);
        old->isPlane = false;
        old->maskNotOwned = false;
    }
    planes_[index] = layer;
    InvalidateAll(true);
    if (layer) {
        LinkChild(layer);
        TmpRect<int> r;
        layer->GetBounds(r);
        r.Offset(layer->offset);
        InvalidateRect(r, true);
        // maskNotOwned and isPlane are set on the plane that enters a slot and cleared on the
        // plane that leaves one.
        layer->maskNotOwned = true;
        layer->isPlane = true;
    }
    colorSpaceDirty = true;
}

void FBitmapMLT::UpdateColorSpace() {
    colorSpace.SetMode(ColorModeMulti, nullptr, true);
    auto& inks = colorSpace.ChannelColors();
    // There is one ink per slot in slot order; an empty slot gets the default colour so that
    // positions still match the slots.
    for (FBitmap* plane : planes_) inks.push_back(plane ? plane->ink : DefaultSlotColor());
}

namespace {

// Gives a new layer count announced plane slots, fill(made, i) filling slot
// i; the layer goes when a step throws.
template <class Fill>
FBitmap* AddEmptyPlanes(FBitmapMLT* made, int count, Fill fill) {
    try {
        for (int i = 0; i < count; ++i) {
            // Each slot is added and announced before it is filled. On a throw the new layer is
            // deleted together with any planes already set, and the error passes on.
            made->AddPlane();
            made->NotifyListeners(LayerEventPlaneAdded, made, nullptr, i);
            fill(made, i);
        }
    } catch (...) {
        delete made;
        throw;
    }
    return made;
}

}  // namespace

FBitmap* FBitmapMLT::CreateEmpty(int w, int h, std::uint8_t f) {
    // The copy has the same slot count. Each filled slot gets an empty plane of that plane's own
    // size and flags, and empty slots stay empty.
    return AddEmptyPlanes(new FBitmapMLT(w, h, f), planes_.Count(), [this](FBitmapMLT* made, int i) {
        if (FBitmap* plane = planes_[i])
            made->SetPlaneSlot(i, plane->CreateEmptyLike(plane->width, plane->height, plane->flags, true));
    });
}

bool FBitmapMLT::IsExchangeable(FBitmap* other) {
    auto* that = dynamic_cast<FBitmapMLT*>(other);
    if (!that) return false;
    // Both layers must have a mask or neither may; the masks, and each pair of filled slots, must
    // be exchangeable in turn.
    if (!mask != !that->mask) return false;
    if (mask && !mask->IsExchangeable(that->mask)) return false;
    if (planes_.Count() != that->planes_.Count()) return false;
    for (int i = 0; i < planes_.Count(); ++i) {
        FBitmap *a = planes_[i], *b = that->planes_[i];
        if (!a != !b) return false;
        if (a && !a->IsExchangeable(b)) return false;
    }
    return true;
}

void FBitmapMLT::ExchangeContent(FBitmap* other, bool invalidate) {
    auto* that = dynamic_cast<FBitmapMLT*>(other);
    // A mismatch returns silently and exchanges nothing.
    if (!that || that == this || planes_.Count() != that->planes_.Count()) return;
    if (mask && that->mask) mask->SwapContent(that->mask, false);
    // Invalidating both before and after the swap repaints both the old and the new areas.
    if (invalidate) {
        InvalidateAll(true);
        that->InvalidateAll(true);
    }
    for (int i = 0; i < planes_.Count(); ++i)
        if (planes_[i] && that->planes_[i]) planes_[i]->SwapContent(that->planes_[i], false);
    std::swap(offset, that->offset);
    std::swap(width, that->width);
    std::swap(height, that->height);
    if (invalidate) {
        InvalidateAll(true);
        that->InvalidateAll(true);
    }
    // Neither layer keeps an outline mask from before the swap.
    delete outlineMask;
    outlineMask = nullptr;
    delete that->outlineMask;
    that->outlineMask = nullptr;
}

void FBitmapMLT::Fill(const ChannelValues& values, bool invalidate) {
    // values[i] goes to slot i; extra values, extra slots, empty slots and non-editable planes are
    // skipped.
    for (int i = 0; i < planes_.Count() && i < values.count; ++i) {
        FBitmap* plane = planes_[i];
        if (!plane || !plane->editable) continue;
        ChannelValues one;
        one.Add(values.values[i]);
        plane->Fill(one, invalidate);
    }
}

void FBitmapMLT::Invert(bool invalidate) {
    for (FBitmap* plane : planes_)
        if (plane && plane->editable) plane->Invert(invalidate);
}

bool FBitmapMLT::GetUniformValue(ChannelValues& out) {
    out.count = 0;
    for (FBitmap* plane : planes_) {
        if (!plane) continue;
        ChannelValues one;
        // One plane that is not uniform, or that gives other than one value, makes the answer
        // false, and out is left partly filled.
        if (!plane->GetUniformValue(one) || one.count != 1) return false;
        out.Add(one.values[0]);
    }
    return true;
}

void FBitmapMLT::CopyContentFrom(FBitmap* other) {
    // Nothing happens unless the plane counts agree.
    if (!other || other == this || other->GetPlaneCount() != planes_.Count()) return;
    for (int i = 0; i < planes_.Count(); ++i) {
        FBitmap* source = other->GetPlane(i);
        if (planes_[i] && source) planes_[i]->CopyContentFrom(source);
    }
}

void FBitmapMLT::Optimize() {
    for (FBitmap* plane : planes_)
        if (plane) plane->Optimize();
}

void FBitmapMLT::Compress() {
    for (FBitmap* plane : planes_)
        if (plane) plane->Compress();
}

// Only the slot array is counted, not the planes' own data.
int FBitmapMLT::GetDataSize() { return static_cast<int>(planes_.Capacity() * sizeof(FBitmap*)); }

// ---- pixel operations ----------------------------------------------------------

template <class AcceptFn, class WriteFn>
void FBitmapMLT::WritePlanes(AcceptFn accept, WriteFn write) {
    bool first = true;
    for (int i = 0; i < planes_.Count(); ++i) {
        FBitmap* plane = planes_[i];
        if (!plane || !accept(plane, i)) continue;
        // The first accepted plane writes with its parent link in place. The planes after it are
        // detached from their parent while they write, so only one plane passes undo and
        // invalidation up to this layer.
        if (first) {
            first = false;
            write(plane, i);
            continue;
        }
        FBitmap* keep = plane->parent;
        plane->parent = nullptr;
        try {
            write(plane, i);
        } catch (...) {
            // The parent link is put back even when the write throws.
            plane->parent = keep;
            throw;
        }
        plane->parent = keep;
    }
}

std::uint16_t FBitmapMLT::GetValueRaw(TmpPoint<int> p) {
    // Only slot 0 is read; an empty or hidden first slot reads 0.
    FBitmap* plane = planes_.Count() > 0 ? planes_[0] : nullptr;
    if (!plane || !plane->visible) return 0;
    const TmpPoint<int> q(p.x - plane->offset.x, p.y - plane->offset.y);
    return Inside(plane, q) ? plane->GetValueRaw(q) : 0;
}

void FBitmapMLT::GetPixelRaw(TmpPoint<int> p, ChannelValues& out) {
    out.count = 0;
    for (FBitmap* plane : planes_) {
        // Hidden and empty slots add no value, so out.count is the number of visible planes.
        if (!plane || !plane->visible) continue;
        const TmpPoint<int> q(p.x - plane->offset.x, p.y - plane->offset.y);
        out.Add(Inside(plane, q) ? plane->GetValueRaw(q) : 0);
    }
}

void FBitmapMLT::SetValueRaw(TmpPoint<int> p, std::uint16_t value, bool invalidate) {
    // The layer records its own tile; each plane then records the tile at its own offset point
    // before it is written.
    RecordUndoTile(p);
    WritePlanes([](FBitmap* plane, int) { return plane->editable; },
                [&](FBitmap* plane, int) {
                    const TmpPoint<int> q(p.x - plane->offset.x, p.y - plane->offset.y);
                    if (!plane->visible || !Inside(plane, q)) return;
                    plane->RecordUndoTile(q);
                    plane->SetValueRaw(q, value, invalidate);
                    if (invalidate) plane->InvalidatePoint(q, true);
                });
}

void FBitmapMLT::SetPixelRaw(TmpPoint<int> p, const ChannelValues& values, bool invalidate) {
    RecordUndoTile(p);
    // Value i goes to slot i; slots at or past values.count are left as they are.
    WritePlanes([&](FBitmap* plane, int i) { return plane->editable && i < values.count; },
                [&](FBitmap* plane, int i) {
                    const TmpPoint<int> q(p.x - plane->offset.x, p.y - plane->offset.y);
                    if (!plane->visible || !Inside(plane, q)) return;
                    plane->RecordUndoTile(q);
                    plane->SetValueRaw(q, values.values[i], invalidate);
                    if (invalidate) plane->InvalidatePoint(q, true);
                });
}

void FBitmapMLT::GetTileChannelsRaw(PixBlk16Planes& out, TmpPoint<int> tile) {
    out.Reset(0);
    out.count = 0;
    // There is one block per slot, up to kMaxPlanes; a hidden or empty slot adds a block the plane
    // did not fill, so positions still match the slots.
    const int n = std::min<int>(planes_.Count(), PixBlk16Planes::kMaxPlanes);
    for (int i = 0; i < n; ++i) {
        PixBlk16 block;
        FBitmap* plane = planes_[i];
        if (plane && plane->visible)
            plane->GetTileRaw(block, TmpPoint<int>(tile.x - plane->offset.x, tile.y - plane->offset.y));
        out.Add(block);
    }
}

template <class Planes, class PutFn>
void FBitmapMLT::PutPlaneTiles(const Planes& blocks, TmpPoint<int> tile, bool invalidate, PutFn put) {
    // The tile is given in layer coordinates; each plane gets it shifted by its offset, so with an
    // offset it lands across that plane's own tile boundaries.
    RecordUndoTiles(TileRect(tile));
    WritePlanes([&](FBitmap* plane, int i) { return plane->editable && i < blocks.count; },
                [&](FBitmap* plane, int i) {
                    if (!plane->visible) return;
                    const TmpPoint<int> q(tile.x - plane->offset.x, tile.y - plane->offset.y);
                    plane->RecordUndoTiles(TileRect(q));
                    put(plane, *blocks.At(i), q);
                    if (invalidate) plane->InvalidateRect(TileRect(q), true);
                });
}

void FBitmapMLT::PutTileChannelsRaw(const PixBlk16Planes& blocks, TmpPoint<int> tile, bool invalidate) {
    PutPlaneTiles(blocks, tile, invalidate, [&](FBitmap* plane, const PixBlk16& block, TmpPoint<int> q) {
        plane->PutTileRaw(block, q, invalidate);
    });
}

void FBitmapMLT::PutTileChannels8Raw(const PixBlk8Planes& blocks, TmpPoint<int> tile, bool invalidate) {
    PutPlaneTiles(blocks, tile, invalidate, [&](FBitmap* plane, const PixBlk8& block, TmpPoint<int> q) {
        plane->PutTile8Raw(block, q, invalidate);
    });
}

void FBitmapMLT::PutRowRaw(TmpPoint<int> start, int count, const std::uint16_t* const* rows, bool invalidate) {
    if (count <= 0) return;
    RecordUndoTiles(TmpRect<int>(start.x, start.y, start.x + count - 1, start.y));
    // A null row pointer means that slot is not written.
    WritePlanes([&](FBitmap* plane, int i) { return plane->editable && rows[i]; },
                [&](FBitmap* plane, int i) {
                    const TmpPoint<int> q(start.x - plane->offset.x, start.y - plane->offset.y);
                    // Only the part of the run inside the plane is written, and the source row is
                    // advanced by skip to match.
                    const auto [skip, n] = ClipRun(plane, q, count);
                    if (!plane->visible || n == 0) return;
                    const TmpPoint<int> at(q.x + skip, q.y);
                    const std::uint16_t* row = rows[i] + skip;
                    plane->RecordUndoTiles(TmpRect<int>(at.x, at.y, at.x + n - 1, at.y));
                    plane->PutRowRaw(at, n, &row, invalidate);
                    if (invalidate) plane->InvalidateRect(TmpRect<int>(at.x, at.y, at.x + n - 1, at.y), true);
                });
}

void FBitmapMLT::FillRowRaw(TmpPoint<int> start, int count, const ChannelValues& values, bool invalidate) {
    if (count <= 0) return;
    RecordUndoTiles(TmpRect<int>(start.x, start.y, start.x + count - 1, start.y));
    WritePlanes([&](FBitmap* plane, int i) { return plane->editable && i < values.count; },
                [&](FBitmap* plane, int i) {
                    const TmpPoint<int> q(start.x - plane->offset.x, start.y - plane->offset.y);
                    const auto [skip, n] = ClipRun(plane, q, count);
                    if (!plane->visible || n == 0) return;
                    const TmpPoint<int> at(q.x + skip, q.y);
                    ChannelValues one;
                    one.Add(values.values[i]);
                    plane->RecordUndoTiles(TmpRect<int>(at.x, at.y, at.x + n - 1, at.y));
                    plane->FillRowRaw(at, n, one, invalidate);
                    if (invalidate) plane->InvalidateRect(TmpRect<int>(at.x, at.y, at.x + n - 1, at.y), true);
                });
}

void FBitmapMLT::GetRowRaw(TmpPoint<int> start, int count, std::uint16_t* const* rows) {
    for (int i = 0; i < planes_.Count(); ++i) {
        FBitmap* plane = planes_[i];
        // Reading stops at the first null row pointer. Parts of a row outside the plane keep what
        // the caller had in them.
        if (!rows[i]) break;
        if (!plane || !plane->visible) continue;
        const TmpPoint<int> q(start.x - plane->offset.x, start.y - plane->offset.y);
        const auto [skip, n] = ClipRun(plane, q, count);
        if (n == 0) continue;
        std::uint16_t* row = rows[i] + skip;
        plane->GetRowRaw(TmpPoint<int>(q.x + skip, q.y), n, &row);
    }
}

void FBitmapMLT::GetSquare(TmpPoint<int> p, int n, std::uint16_t* out) {
    // out holds one n x n square per slot, at least one square, all zeroed first. With 3 slots and
    // n 4 that is 48 values, and slot 1 starts at out + 16.
    const int slots = std::max(1, planes_.Count());
    std::fill(out, out + slots * n * n, std::uint16_t{0});
    for (int i = 0; i < planes_.Count(); ++i) {
        FBitmap* plane = planes_[i];
        if (!plane || !plane->visible) continue;
        std::uint16_t* o = out + i * n * n;
        const TmpPoint<int> q(p.x - plane->offset.x, p.y - plane->offset.y);
        // For a bounded plane, two corners inside means the whole square is inside. Any n other
        // than 2 is read through Get4x4Raw.
        if (Inside(plane, q) && Inside(plane, TmpPoint<int>(q.x + n - 1, q.y + n - 1))) {
            if (n == 2)
                plane->Get2x2Raw(q, o);
            else
                plane->Get4x4Raw(q, o);
            continue;
        }
        // The square straddles the plane's edge: only the pixels inside are read.
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                const TmpPoint<int> at(q.x + x, q.y + y);
                if (Inside(plane, at)) o[y * n + x] = plane->GetValueRaw(at);
            }
        }
    }
}

void FBitmapMLT::Get2x2Raw(TmpPoint<int> p, std::uint16_t* out) { GetSquare(p, 2, out); }

void FBitmapMLT::Get4x4Raw(TmpPoint<int> p, std::uint16_t* out) { GetSquare(p, 4, out); }

template <class Set, class ReadFn>
void FBitmapMLT::ReadPlaneRects(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int w, int h, Set& buffer,
                                ReadFn read) {
    buffer.Clear();
    const int n = std::min(planes_.Count(), Set::kMaxPlanes);
    for (int i = 0; i < n; ++i) {
        // Each slot gets a buffer plane added with 0, even when it is hidden or empty, so buffer
        // positions match the slots.
        auto* out = buffer.AddEmpty(0);
        FBitmap* plane = planes_[i];
        if (!plane || !plane->visible) continue;
        TmpPoint<int> q(layerPoint.x - plane->offset.x, layerPoint.y - plane->offset.y), b = bufferPoint;
        int cw = w, ch = h;
        // The copy is cut to both the plane and that buffer plane's size; nothing is read when
        // nothing is left.
        if (ClipToPlaneAndBuffer(plane, q, b, out->width, out->height, cw, ch)) read(plane, q, b, cw, ch, *out);
    }
}

void FBitmapMLT::ReadRectChannelsRaw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int w, int h,
                                     CoveragePlane16Set& buffer) {
    ReadPlaneRects(layerPoint, bufferPoint, w, h, buffer,
                   [](FBitmap* plane, TmpPoint<int> q, TmpPoint<int> b, int cw, int ch, CoveragePlane16& out) {
                       plane->ReadRectRaw(q, b, cw, ch, out);
                   });
}

void FBitmapMLT::ReadRectChannels8Raw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int w, int h,
                                      CoveragePlane8Set& buffer) {
    ReadPlaneRects(layerPoint, bufferPoint, w, h, buffer,
                   [](FBitmap* plane, TmpPoint<int> q, TmpPoint<int> b, int cw, int ch, CoveragePlane8& out) {
                       plane->ReadRect8Raw(q, b, cw, ch, out);
                   });
}

template <class Set, class WriteFn>
void FBitmapMLT::WritePlaneRects(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int w, int h,
                                 const Set& buffer, bool invalidate, WriteFn write) {
    if (w <= 0 || h <= 0) return;
    // The layer records the whole area once; each plane then records only its clipped part.
    RecordUndoTiles(TmpRect<int>(layerPoint.x, layerPoint.y, layerPoint.x + w - 1, layerPoint.y + h - 1));
    struct Part {
        TmpPoint<int> q, b;
        int w = 0, h = 0;
    };
    // The clip is recomputed in both lambdas from the same inputs, so accept and write agree on
    // what is written.
    auto clip = [&](FBitmap* plane, int i, Part& part) {
        const auto& src = *buffer.At(i);
        part = {TmpPoint<int>(layerPoint.x - plane->offset.x, layerPoint.y - plane->offset.y), bufferPoint, w, h};
        return ClipToPlaneAndBuffer(plane, part.q, part.b, src.width, src.height, part.w, part.h);
    };
    // A plane with nothing to write is not accepted, so that the one plane
    // that invalidates its parent really writes.
    WritePlanes(
        [&](FBitmap* plane, int i) {
            Part part;
            return plane->visible && plane->editable && i < std::min(buffer.count, Set::kMaxPlanes) &&
                   clip(plane, i, part);
        },
        [&](FBitmap* plane, int i) {
            Part part;
            clip(plane, i, part);
            const TmpRect<int> area(part.q.x, part.q.y, part.q.x + part.w - 1, part.q.y + part.h - 1);
            plane->RecordUndoTiles(area);
            write(plane, part.q, part.b, part.w, part.h, *buffer.At(i));
            if (invalidate) plane->InvalidateRect(area, true);
        });
}

void FBitmapMLT::WriteRectChannelsRaw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int w, int h,
                                      const CoveragePlane16Set& buffer, bool invalidate) {
    WritePlaneRects(layerPoint, bufferPoint, w, h, buffer, invalidate,
                    [&](FBitmap* plane, TmpPoint<int> q, TmpPoint<int> b, int cw, int ch, const CoveragePlane16& src) {
                        plane->WriteRectRaw(q, b, cw, ch, src, invalidate);
                    });
}

void FBitmapMLT::WriteRectChannels8Raw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int w, int h,
                                       const CoveragePlane8Set& buffer, bool invalidate) {
    WritePlaneRects(layerPoint, bufferPoint, w, h, buffer, invalidate,
                    [&](FBitmap* plane, TmpPoint<int> q, TmpPoint<int> b, int cw, int ch, const CoveragePlane8& src) {
                        plane->WriteRect8Raw(q, b, cw, ch, src, invalidate);
                    });
}

void FBitmapMLT::CopyTileFrom(int tx, int ty, int sourceTx, int sourceTy, FBitmap* source) {
    // The copy requires the same kind, and only slots present in both layers are copied.
    if (!source || source->GetKind() != GetKind()) return;
    const int n = std::min(planes_.Count(), source->GetPlaneCount());
    for (int i = 0; i < n; ++i) {
        FBitmap* mine = planes_[i];
        FBitmap* theirs = source->GetPlane(i);
        if (!mine || !theirs) continue;
        // With no offset the tile indices line up, and the plane copies the tile directly.
        // Otherwise the source tile is read whole and put at the shifted point.
        if (mine->offset.x == 0 && mine->offset.y == 0) {
            mine->CopyTileFrom(tx, ty, sourceTx, sourceTy, theirs);
            mine->InvalidateRect(TileRect({tx * kTileSize, ty * kTileSize}), true);
            continue;
        }
        PixBlk16 block;
        theirs->GetTileRaw(block, {sourceTx * kTileSize, sourceTy * kTileSize});
        const TmpPoint<int> q(tx * kTileSize - mine->offset.x, ty * kTileSize - mine->offset.y);
        mine->RecordUndoTiles(TileRect(q));
        mine->PutTileRaw(block, q, true);
        mine->InvalidateRect(TileRect(q), true);
    }
}

void FBitmapMLT::SwapTileWith(int tx, int ty, FBitmap* other) {
    if (!other || other == this || other->GetKind() != GetKind()) return;
    const int n = std::min(planes_.Count(), other->GetPlaneCount());
    const TmpPoint<int> at(tx * kTileSize, ty * kTileSize);
    for (int i = 0; i < n; ++i) {
        FBitmap* mine = planes_[i];
        FBitmap* theirs = other->GetPlane(i);
        if (!mine || !theirs) continue;
        if (mine->offset.x == 0 && mine->offset.y == 0) {
            mine->SwapTileWith(tx, ty, theirs);
            mine->InvalidateRect(TileRect(at), true);
            theirs->InvalidateRect(TileRect(at), true);
            continue;
        }
        const TmpPoint<int> q(at.x - mine->offset.x, at.y - mine->offset.y);
        PixBlk16 a, b;
        // Both tiles are read before either is written, so the two tiles exchange their contents.
        theirs->GetTileRaw(a, at);
        mine->GetTileRaw(b, q);
        mine->RecordUndoTiles(TileRect(q));
        theirs->RecordUndoTiles(TileRect(at));
        mine->PutTileRaw(a, q, true);
        theirs->PutTileRaw(b, at, true);
        mine->InvalidateRect(TileRect(q), true);
        theirs->InvalidateRect(TileRect(at), true);
    }
}

void FBitmapMLT::AddInkPlane(int w, int h, std::uint8_t f, int bits, const FColor& ink) {
    // The slot is added and announced before the plane is made; if CreateNBit returns null, the
    // slot stays empty.
    const int slot = AddPlane();
    NotifyListeners(LayerEventPlaneAdded, this, nullptr, slot);
    FBitmap* plane = CreateNBit(w, h, f, bits, nullptr);
    if (!plane) return;
    plane->ink = ink;
    plane->colorSpaceDirty = true;
    plane->InvalidateAll(true);
    SetPlane(slot, plane);
}

// ---- RGB -------------------------------------------------------------------------

const FColor& FBitmapRGB::Ink(int i) {
    // The inks are built once on first use; i must be 0, 1 or 2.
    static const FColor inks[3] = {MakeRgbInk(0), MakeRgbInk(1), MakeRgbInk(2)};
    return inks[i];
}

FBitmapRGB::FBitmapRGB(int w, int h, std::uint8_t f, int bits, bool makePlanes) : FBitmapMLT(w, h, f) {
    colorSpace.SetMode(ColorModeRGB, nullptr, false);
    // Without makePlanes the layer has no slots; CreateEmpty adds its own.
    if (!makePlanes) return;
    // Planes made before a failure go with the base part's destructor.
    CheckLayerGeometry(w, h, bits, false);
    // Three planes of the given depth are added, with the red, green and blue inks in that order.
    for (int i = 0; i < 3; ++i) AddInkPlane(w, h, f, bits, Ink(i));
}

void FBitmapRGB::ReadData(ARCBase& archive) {
    FBitmapMLT::ReadData(archive);
    // The base end marker is read first, then this kind's own; WriteData writes the two in the
    // same order.
    archive.ReadRecordEnd();
}

void FBitmapRGB::WriteData(ARCBase& archive, Progress* progress, PaletteWriteRegistry* palettes) {
    FBitmapMLT::WriteData(archive, progress, palettes);
    WriteRecordEnd(archive);
}

void FBitmapRGB::UpdateColorSpace() { colorSpace.SetMode(ColorModeRGB, nullptr, true); }

FBitmap* FBitmapRGB::CreateEmpty(int w, int h, std::uint8_t f) {
    // There are always three slots. A new plane takes the requested size, unlike the generic kind,
    // which keeps each plane's own size.
    return AddEmptyPlanes(new FBitmapRGB(w, h, f, 8, false), 3, [&](FBitmapMLT* made, int i) {
        if (FBitmap* plane = GetPlane(i)) made->SetPlaneSlot(i, plane->CreateEmptyLike(w, h, plane->flags, false));
    });
}

// ---- CMYK ------------------------------------------------------------------------

const FColor& FBitmapCMYK::Ink(int i) {
    // The inks are built once; i must be 0 to 3, in the order cyan, magenta, yellow, black.
    static const FColor inks[4] = {MakeCmykInk(0), MakeCmykInk(1), MakeCmykInk(2), MakeCmykInk(3)};
    return inks[i];
}

FBitmapCMYK::FBitmapCMYK(int w, int h, std::uint8_t f, int bits, bool makePlanes) : FBitmapMLT(w, h, f) {
    colorSpace.SetMode(ColorModeCMYK, nullptr, false);
    if (!makePlanes) return;
    CheckLayerGeometry(w, h, bits, false);
    // Four planes are added with the cyan, magenta, yellow and black inks in that order.
    for (int i = 0; i < 4; ++i) AddInkPlane(w, h, f, bits, Ink(i));
}

void FBitmapCMYK::ReadData(ARCBase& archive) {
    // The base end marker is read first, then this kind's own, mirroring WriteData.
    FBitmapMLT::ReadData(archive);
    archive.ReadRecordEnd();
}

void FBitmapCMYK::WriteData(ARCBase& archive, Progress* progress, PaletteWriteRegistry* palettes) {
    FBitmapMLT::WriteData(archive, progress, palettes);
    WriteRecordEnd(archive);
}

void FBitmapCMYK::UpdateColorSpace() { colorSpace.SetMode(ColorModeCMYK, nullptr, true); }

FBitmap* FBitmapCMYK::CreateEmpty(int w, int h, std::uint8_t f) {
    // There are always four slots, each filled slot sized to the request.
    return AddEmptyPlanes(new FBitmapCMYK(w, h, f, 8, false), 4, [&](FBitmapMLT* made, int i) {
        if (FBitmap* plane = GetPlane(i)) made->SetPlaneSlot(i, plane->CreateEmptyLike(w, h, plane->flags, false));
    });
}

}  // namespace VQ
