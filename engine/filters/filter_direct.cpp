// Direct and whole-image execution: the work layer, the three pools, the
// periodic and final merge, and the whole-image sampling helpers.

#include "engine/filters/filter_direct.h"

#include <algorithm>
#include <optional>

#include "engine/core/parallel_pieces.h"
#include "engine/filters/filter_dot.h"
#include "engine/layers/compose/mask_list_selection.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_index.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/undo/tile_stream_undo.h"
#include "engine/layers/undo/undo_records.h"
#include "engine/tools/pinsel.h"

namespace VQ {

namespace {

// Side in pixels of the square tiles that both tile maps count. Pixel (130, 70) falls in tile
// column 2, row 1.
constexpr int kDirectSide = 64;

// Rounds up so that a partial tile at an edge counts. 150 pixels give (150 + 63) / 64 = 3 tiles,
// and zero or negative sizes give 0.
int DirectTilesAcross(int pixels) { return pixels <= 0 ? 0 : (pixels + kDirectSide - 1) / kDirectSide; }

// True only when the layer's root is of the root kind and reports this layer as its active child.
// Flush passes the answer on to the merge.
bool IsFloatingLayer(FBitmap* layer) {
    FBitmap* root = layer->GetRoot();
    return root && root->GetKind() == LayerKindRoot && static_cast<FBitmapRoot*>(root)->HasActiveChild(layer);
}

}  // namespace

FilterDirect::~FilterDirect() { ClearWork(); }

// Every pointer is reset after its delete, so the destructor's call after Execute's own frees
// nothing twice. workMask is only reset, because it is the work layer's own mask.
void FilterDirect::ClearWork() {
    delete sourcePool;
    delete maskPool;
    delete destinationPool;
    sourcePool = nullptr;
    maskPool = nullptr;
    destinationPool = nullptr;
    delete work;
    work = nullptr;
    workMask = nullptr;
    changedTiles = {};
    doneTiles = {};
}

// A 256 by 256 target has 4 x 4 = 16 tiles. A 2000 by 2000 one has 32 x 32 = 1024, and the tests
// expect mode 0 for it. Without an engine or target the answer is 0.
int FilterDirect::ExecutionMode(Pinsel* engine) {
    FBitmap* t = engine ? (engine->composition ? engine->composition->GetTargetLayer(engine) : engine->target) : nullptr;
    if (!t) return 0;
    const std::int64_t tiles = std::int64_t{DirectTilesAcross(t->width)} * DirectTilesAcross(t->height);
    return tiles < PoolChipCount(t) && !VetoDirect() ? 1 : 0;
}

// The base writes nothing and reports success.
bool FilterDirect::Process(Pinsel*, const TmpRect<int>&, TmpPoint<int>, ChipCursor, int, ChipCursor, ChipCursor,
                           int) {
    return true;
}

// Only channel 0's source and destination cursors reach Process. The pool width, the area width
// and the alpha cursors are dropped, so a filter that needs them overrides this method.
bool FilterDirect::ProcessChips(Pinsel* engine, const TmpRect<int>& area, int, int, TmpPoint<int> origin,
                                ChipCursor mask, int channelCount, ChipCursor* sources, ChipCursor,
                                ChipCursor* destinations, ChipCursor, int channelCount2) {
    return Process(engine, area, origin, mask, channelCount, sources[0], destinations[0], channelCount2);
}

// FloorDiv puts negative coordinates in negative tiles, which the range check drops. Marks outside
// the work layer are ignored.
void FilterDirect::MarkTileAt(TmpPoint<int> p, bool value) {
    const int c = FloorDiv(p.x, kDirectSide), r = FloorDiv(p.y, kDirectSide);
    if (c < 0 || r < 0 || c >= workColumns || r >= workRows) return;
    doneTiles[static_cast<std::size_t>(r) * workColumns + c] = value ? 1 : 0;
}

void FilterDirect::MarkTilesIn(const TmpRect<int>& rect, bool value) {
    // Does nothing before PrepareWork has sized the map. Tile bounds below are inclusive and
    // clamped to the map.
    if (!rect.IsValid() || doneTiles.empty()) return;
    TmpRect<int> tiles = rect.Normalized();
    tiles.FloorDiv(kDirectSide, kDirectSide);
    for (int r = std::max(tiles.y1, 0); r <= std::min(tiles.y2, workRows - 1); ++r)
        for (int c = std::max(tiles.x1, 0); c <= std::min(tiles.x2, workColumns - 1); ++c)
            doneTiles[static_cast<std::size_t>(r) * workColumns + c] = value ? 1 : 0;
}

const FColors* FilterDirect::WorkColorSpace() const {
    static const FColors rgb(ColorModeRGB);
    // With convert set, the cursors deliver RGB samples, so the shared static RGB space answers.
    // Before a work layer exists the answer is null.
    if (convert) return &rgb;
    return work ? &work->colorSpace : nullptr;
}

// An n-bit layer gets a 16-bit n-bit copy and an RGB layer a 16-bit RGB one. Any other kind gets
// an empty layer of its own kind.
FBitmap* FilterDirect::CreateWorkLayer16(FBitmap* layer) {
    if (layer->IsNBit()) return FBitmap::CreateNBit(layer->width, layer->height, 0, 16, nullptr);
    if (layer->GetKind() == LayerKindRGB) return new FBitmapRGB(layer->width, layer->height, 1, 16, true);
    return layer->CreateEmptyLike(layer->width, layer->height, 0, false);
}

void FilterDirect::Flush(Pinsel*, bool periodic, bool final) {
    if (!work || !destinationPool) return;
    // The merge reads tiles from the work layer, so the chips still held in the pool are written
    // there first.
    destinationPool->FlushAll();
    if (final) destinationPool->Free();
    FBitmap* t = target;
    if (!t) return;
    const bool floating = IsFloatingLayer(t);
    // A periodic call merges only tiles marked done and clears those marks as it goes. A final
    // call, or a filter whose MergesAllChanged says true, merges every changed tile.
    const bool onlyDone = periodic && !MergesAllChanged();
    for (int r = 0; r < workRows; ++r) {
        for (int c = 0; c < workColumns; ++c) {
            const std::size_t i = static_cast<std::size_t>(r) * workColumns + c;
            if (onlyDone) {
                if (!doneTiles[i]) continue;
                doneTiles[i] = 0;
            }
            // Tiles that are done but never written are passed over.
            if (!changedTiles[i]) continue;
            // Every merge starts from the content the undo step began with.
            if (undo) undo->RestoreTile(c, r, false);
            const TmpPoint<int> p(c * kDirectSide, r * kDirectSide);
            // Without a selection list the tile merges at full strength. The selection is read at
            // the tile plus the offset, in the masks' frame.
            PixBlk16 mask(0xFFFF);
            if (masks) GetMaskListTile(mask, *masks, {p.x + offset.x, p.y + offset.y});
            PixBlk16Planes present, result;
            t->GetTileChannels(present, p);
            // Both alphas stay opaque when the target or the work layer has no mask.
            PixBlk16 presentAlpha(0xFFFF), resultAlpha(0xFFFF);
            if (targetMask) ReadLayerMaskTile(*targetMask, presentAlpha, p);
            work->GetTileChannels(result, p);
            if (workMask) workMask->GetTile(resultAlpha, p);
            ApplyFilterBlock(FilterPixBlk::kMergeAlphaAndColour, present, presentAlpha, result, resultAlpha, mask, t,
                             targetMask, floating, p, nullptr, true);
            ++tilesMerged;
            // Cleared so that a later flush does not merge the same content again.
            changedTiles[i] = 0;
            if (final) {
                // The work tile is done with: release it.
                PixBlk16Planes empty;
                empty.Reset(result.count);
                work->PutTileChannels(empty, p, false);
                if (workMask) workMask->PutTile(PixBlk16(0), p, false);
            }
        }
    }
}

// Needs target and targetMask set first, because the work layer's kind, size and mask come from
// them.
void FilterDirect::PrepareWork(FBitmap* t) {
    // 2. The work layer.
    if (WantsWork16()) {
        work = CreateWorkLayer16(t);
        if (work && targetMask) {
            work->ResetMask(0, 16);
            workMask = work->mask;
        }
    } else {
        work = t->CreateEmptyLike(t->width, t->height, 0, targetMask != nullptr);
        if (work && targetMask) workMask = work->mask;
    }
    if (!work) VQGlobal::Throw(ErrNoMemory);
    // An index work layer takes the target's palette, so its indices stand for the target's
    // colours.
    if (t->GetKind() == LayerKindIndex && work->GetKind() == LayerKindIndex)
        static_cast<FBitmapIndex*>(work)->SetPalette(t->colorSpace.GetPalette());

    // 3. Tile maps.
    workColumns = DirectTilesAcross(work->width);
    workRows = DirectTilesAcross(work->height);
    // One byte per 64-pixel tile of the work layer, zeroed at the start of each run.
    changedTiles.assign(static_cast<std::size_t>(workColumns) * workRows, 0);
    doneTiles.assign(static_cast<std::size_t>(workColumns) * workRows, 0);
    // Null when the target's recorder is of another kind. Flush then merges without restoring
    // tiles first.
    undo = dynamic_cast<FBitmap::UndoChg*>(t->undoRecorder);
}

bool FilterDirect::AreaOfRun(Pinsel* engine, const Array<FBitmap*>& maskList, const TmpRect<int>* clip,
                             const TmpPoint<int>* at, TmpRect<int>& d) {
    // 4-6. The area, the content crop and the clip.
    TmpRect<int> tiles;
    GetMaskListBounds(d, tiles, target, maskList, at);
    if (!d.IsValid()) return false;
    // The bounds are in the masks' frame, and subtracting the offset gives target pixels. With the
    // layer at (32, 0), a selection over x 32..95 gives d over x 0..63.
    d.Offset({-offset.x, -offset.y});
    d.Normalize();
    tiles = d;
    tiles.FloorDiv(kDirectSide, kDirectSide);
    // When transparent pixels are skipped and the target has an editable mask, d is cut to the
    // mask's content. Empty content or no overlap ends the run.
    if (SkipsTransparentFor(engine) && targetMask) {
        TmpRect<int> b = LayerMaskContent(*targetMask);
        TmpRect<int> bt = b;
        bt.Normalize();
        bt.FloorDiv(kDirectSide, kDirectSide);
        if (!b.IsValid() || !d.Intersect(b) || !tiles.Intersect(bt)) return false;
    }
    if (clip) {
        // The clip is in the masks' frame; the tiles are the target's.
        TmpRect<int> c = clip->Normalized();
        c.Offset({-offset.x, -offset.y});
        c.FloorDiv(kDirectSide, kDirectSide);
        if (!tiles.Intersect(c)) return false;
    }
    return true;
}

void FilterDirect::MakePools(const Array<FBitmap*>& maskList) {
    // 7. Pools; the destination takes first loads from the source's chips
    // only when both hold chips of one size.
    destinationPool = new ChipMotherDst(PoolChipCount(work), work, target, convert != 0, false);
    // The destination pool is handed the map that Flush reads; nothing else in this file sets it.
    destinationPool->written = &changedTiles;
    sourcePool = new ChipMotherSrc(PoolChipCount(target), target, convert != 0, false);
    // The mask pool has a fixed 300 chips, whatever the depth.
    maskPool = new ChipMotherMask(300, target, &maskList, offset);
    if (destinationPool->dataSize == sourcePool->dataSize) destinationPool->copyPool = sourcePool;
}

void FilterDirect::RunOverPools(Pinsel* engine, const TmpRect<int>& d) {
    // 8. Cursors at the area's origin.
    const TmpPoint<int> origin(d.x1, d.y1);
    // One source and one destination cursor per channel of the source pool, all starting at the
    // area's top-left corner.
    const int channels = sourcePool->channels;
    ChipCursor sources[PixBlk16Planes::kMaxPlanes], destinations[PixBlk16Planes::kMaxPlanes];
    for (int c = 0; c < channels; ++c) {
        sources[c].Init(sourcePool, origin, c);
        destinations[c].Init(destinationPool, origin, c);
    }
    ChipCursor sourceMask, destinationMask, maskCursor;
    // Channel -1 gives the cursors that read alpha: the source's, the destination's and the
    // selection's.
    sourceMask.Init(sourcePool, origin, -1);
    destinationMask.Init(destinationPool, origin, -1);
    maskCursor.Init(maskPool, origin, -1);

    // 9. The filter.
    ProcessChips(engine, d, sourcePool->tileColumns * kDirectSide, d.Width(), origin, maskCursor, channels, sources,
                 sourceMask, destinations, destinationMask, channels);
}

void FilterDirect::Execute(Pinsel* engine, const Array<FBitmap*>& maskList, const TmpRect<int>* clip,
                           const TmpPoint<int>* at) {
    ResetWork();
    tilesMerged = 0;
    masks = &maskList;
    offset = at ? *at : TmpPoint<int>{};
    FBitmap* t = target;
    // A target set before the call is kept. Otherwise the composition's target layer is used, or
    // the engine's own target when there is no composition.
    if (!t && engine) t = engine->composition ? engine->composition->GetTargetLayer(engine) : engine->target;
    if (!t || t->IsUnbounded()) return;
    target = t;
    // A mask that is not editable counts as absent for both the work layer and the merge.
    targetMask = t->mask && t->mask->editable ? t->mask : nullptr;
    convert = RejectsColorMode(engine, t) ? 1 : 0;
    PrepareWork(t);
    TmpRect<int> d;
    // An empty area frees the work layer and the tile maps, and no pools are made.
    if (!AreaOfRun(engine, maskList, clip, at, d)) {
        ClearWork();
        return;
    }
    std::optional<KeepOnThisThread> alone;
    // When splitting the area's pixel count would not pay, the guard keeps work on this thread
    // until Execute returns, flush included.
    if (!SplitPays(std::int64_t{d.Width()} * d.Height(), SplitFloor(), ParallelThreads())) alone.emplace();
    MakePools(maskList);
    FBitmap::UndoFBitmapSerial* serial = dynamic_cast<FBitmap::UndoFBitmapSerial*>(t->undoRecorder);
    bool failed = false;
    // error is overwritten whenever failed is set, so this initial value is never thrown.
    Err error = ErrNoMemory;
    try {
        RunOverPools(engine, d);
    } catch (Err e) {
        failed = true;
        error = e;
    }

    // 10. Clean-up: what was written so far is merged whatever happened.
    delete maskPool;
    maskPool = nullptr;
    // The destination pool is detached from the source pool before that pool is deleted.
    if (destinationPool->copyPool == sourcePool) destinationPool->copyPool = nullptr;
    delete sourcePool;
    sourcePool = nullptr;
    // The final flush runs even after a throw, so a filter cancelled at row 100 leaves rows 50 and
    // 99 changed, and undo covers them.
    try {
        Flush(engine, false, true);
    } catch (Err e) {
        // The run's own error wins. A flush error is reported only when the run succeeded.
        if (!failed) {
            failed = true;
            error = e;
        }
    }
    if (serial) serial->CloseStreams();
    ClearWork();
    if (failed) VQGlobal::Throw(error);
}

// ---- whole-image ----------------------------------------------------------------------

bool FilterWhole::Process(Pinsel* engine, const TmpRect<int>& a, TmpPoint<int>, ChipCursor mask, int channelCount,
                          ChipCursor source, ChipCursor destination, int channelCount2) {
    // The cursors and counts are kept in members so that ProcessWhole and the sampling helpers can
    // reach them.
    area = a;
    maskCursor = mask;
    sourceCursor = source;
    destinationCursor = destination;
    channelCountByte = static_cast<std::uint8_t>(channelCount);
    channelCountValue = channelCount2;
    if (entryHooks) {
        WholeRequest request;
        request.engine = engine;
        request.area = a;
        // Status 0 from the plug-in entry means success.
        return entryHooks->RunWhole(*this, request) == 0;
    }
    // ProcessWhole's answer is ignored, so this path always reports success.
    ProcessWhole(engine, a, a);
    return true;
}

bool FilterWhole::ProcessWhole(Pinsel*, const TmpRect<int>&, const TmpRect<int>&) { return true; }

// Bounds are inclusive. With an invalid area every point is outside, so the helpers read zeros and
// write nothing.
bool FilterCommonFunction::Inside(TmpPoint<int> p) const {
    if (!area.IsValid()) return false;
    const TmpRect<int> a = area.Normalized();
    return a.x1 <= p.x && p.x <= a.x2 && a.y1 <= p.y && p.y <= a.y2;
}

std::uint16_t FilterCommonFunction::WeightAt(TmpPoint<int> p, bool withMask) {
    if (!Inside(p)) return 0;
    // A copy, so the member source cursor keeps its place; the selection cursor, by contrast, is
    // moved.
    ChipCursor alpha = sourceCursor;
    alpha.MoveTo(p.x, p.y);
    std::uint32_t a = alpha.GetAlpha(true);
    if (withMask) {
        maskCursor.MoveTo(p.x, p.y);
        // The product is divided by 65536 and then topped up by its top bit, so that opaque times
        // opaque stays opaque: 0xFFFF x 0xFFFF >> 16 = 0xFFFE, plus 0xFFFE >> 15 = 1 gives 0xFFFF.
        const std::uint32_t x = (a * maskCursor.GetAlpha(true)) >> 16;
        a = x + (x >> 15);
    }
    return static_cast<std::uint16_t>(a);
}

void FilterCommonFunction::WriteAlpha(TmpPoint<int> p, std::uint16_t value) {
    if (!Inside(p)) return;
    destinationCursor.MoveTo(p.x, p.y);
    destinationCursor.SetAlpha(value, true);
    // A tile marked done may be merged by the next periodic flush while the filter still writes
    // elsewhere.
    MarkTileAt(p, true);
}

void FilterCommonFunction::WritePixel(TmpPoint<int> p, const ChannelValues& values) {
    if (!Inside(p)) return;
    ChipCursor cursor = destinationCursor;
    cursor.MoveTo(p.x, p.y);
    // Values beyond the layer's channels are dropped. With fewer values, the remaining channels
    // keep what they held.
    const int n = std::min<int>(values.count, channelCountValue);
    for (int c = 0; c < n; ++c) cursor.SetSample(values.values[c], c, true);
    MarkTileAt(p, true);
}

// Outside the area the answer is 0 and the cursor is not moved.
std::uint16_t FilterCommonFunction::SampleChannel(TmpPoint<int> p, ChipCursor& cursor, int channel) {
    if (!Inside(p)) return 0;
    cursor.MoveTo(p.x, p.y);
    return cursor.GetSample(channel, true);
}

void FilterCommonFunction::Sample2x2(TmpPoint<int> p, std::uint16_t out[4], ChipCursor& cursor, int channel) {
    // The cursor's 2x2 read is used only when the whole block lies inside the area. Otherwise each
    // point is read alone, so at the right edge out[1] and out[3] are 0.
    if (Inside(p) && Inside({p.x + 1, p.y + 1})) {
        cursor.MoveTo(p.x, p.y);
        cursor.Get2x2(out, channel, true);
        return;
    }
    const TmpPoint<int> points[4] = {{p.x, p.y}, {p.x + 1, p.y}, {p.x, p.y + 1}, {p.x + 1, p.y + 1}};
    for (int i = 0; i < 4; ++i) out[i] = SampleChannel(points[i], cursor, channel);
}

void FilterCommonFunction::SamplePixel(TmpPoint<int> p, ChannelValues& out, ChipCursor& cursor) {
    const bool inside = Inside(p);
    if (inside) cursor.MoveTo(p.x, p.y);
    // With three channels on both sides, the list keeps its count. Otherwise it is rebuilt with
    // the layer's channels up to its capacity, all zero when p is outside.
    if (channelCountValue == 3 && out.count == 3) {
        for (int c = 0; c < 3; ++c) out.values[c] = inside ? cursor.GetSample(c, true) : 0;
        return;
    }
    out = ChannelValues();
    for (int c = 0; c < std::min(channelCountValue, ChannelValues::kMax); ++c)
        out.Add(inside ? cursor.GetSample(c, true) : 0);
}

std::uint16_t FilterCommonFunction::SampleBilinear(TmpPoint<float> p, ChannelValues& values) {
    if (!area.IsValid()) return 0;
    const TmpRect<int> a = area.Normalized();
    // The point into the area, short of its last column and row.
    const float lastX = static_cast<float>(std::max(a.x1, a.x2 - 1));
    const float lastY = static_cast<float>(std::max(a.y1, a.y2 - 1));
    float x = p.x, y = p.y;
    // The negated comparison also pulls a NaN coordinate to the first column.
    if (!(x >= static_cast<float>(a.x1))) x = static_cast<float>(a.x1);
    // A point at or past the last column moves to the column before it, so x = 7.9 on an area
    // ending at 7 reads column 6.
    if (x >= static_cast<float>(a.x2)) x = lastX;
    if (!(y >= static_cast<float>(a.y1))) y = static_cast<float>(a.y1);
    if (y >= static_cast<float>(a.y2)) y = lastY;
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    // At the right or bottom border the neighbour is the point's own column or row. So x = 6.5
    // blends column 6 with itself, giving red 6000.
    const bool right = ix + 1 >= a.x2, bottom = iy + 1 >= a.y2;
    const auto read4 = [&](int channel, std::uint16_t s[4]) {
        if (!right && !bottom) {
            Sample2x2({ix, iy}, s, sourceCursor, channel);
            return;
        }
        ChipCursor cursor = sourceCursor;
        const int x1 = right ? ix : ix + 1, y1 = bottom ? iy : iy + 1;
        const TmpPoint<int> points[4] = {{ix, iy}, {x1, iy}, {ix, y1}, {x1, y1}};
        for (int i = 0; i < 4; ++i) s[i] = SampleChannel(points[i], cursor, channel);
    };
    std::uint16_t s[4];
    read4(-1, s);
    // When all four alphas (channel -1) are 0, the answer is 0 and values keep their earlier
    // contents.
    if ((s[0] | s[1] | s[2] | s[3]) == 0) return 0;
    // 14-bit weights. At (2.5, 3.25), bx = 8192 and by = 12288, giving w00 = 6144, w10 = 6144, w01
    // = 2048 and w11 = 2048, which sum to 16384; red blends to 2500.
    const auto bx = static_cast<std::int32_t>(16384.0f - (x - static_cast<float>(ix)) * 16384.0f);
    const auto by = static_cast<std::int32_t>(16384.0f - (y - static_cast<float>(iy)) * 16384.0f);
    const std::int32_t w00 = (bx * by) >> 14, w10 = by - w00, w01 = bx - w00, w11 = 16384 - bx - by + w00;
    const auto blend = [&](const std::uint16_t v[4]) {
        return static_cast<std::uint16_t>((w00 * v[0] + w10 * v[1] + w01 * v[2] + w11 * v[3]) >> 14);
    };
    // Colours get the same weights as alpha but are not weighted by it. At (3.5, 4.0) a
    // transparent right neighbour halves alpha to 32767 while red stays 3500.
    const std::uint16_t alpha = blend(s);
    const int n = std::min<int>(channelCountValue, ChannelValues::kMax);
    values.count = n;
    for (int c = 0; c < n; ++c) {
        read4(c, s);
        values.values[c] = blend(s);
    }
    return alpha;
}

}  // namespace VQ
