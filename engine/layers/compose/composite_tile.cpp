// Compositing a layer and its visible children into one 64 x 64 tile, with
// partial composites of runs of unchanged children kept per tile.
#include <cstdint>

#include "engine/core/scratch_buffer.h"
#include "engine/core/transfer_params.h"
#include "engine/layers/compose/block_coverage.h"
#include "engine/layers/tree/change_map.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/pixels/plane_bridge.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

namespace {

constexpr int kCompositeTile = FBitmap::kTileSize;
constexpr float kFullSize = 1.0f;
// New partial composites stored per call, besides the whole range.
constexpr int kMaxStoredRuns = 3;

// Consecutive items composited together: -1 is the layer's own pixels.
struct ChildRun {
    int first;
    int last;
    std::uint8_t fromCache;
};

int TilesFor(int pixels) { return pixels > 0 ? (pixels - 1) / kCompositeTile + 1 : 0; }

// A child's change map under its parent is sized by the parent's grid when
// first used; after the parent is resized its bits would miss new tiles, so
// it is made again (with every bit set).
bool FitsGrid(FBitmap::CacheFBitmapForDepot& map, const FBitmap& owner) {
    const TileBitMap* bits = map.Get(kFullSize);
    return !bits || (bits->Columns() == TilesFor(owner.width) && bits->Rows() == TilesFor(owner.height));
}

bool IsIndexed(FBitmap* layer) { return layer->GetColorSpace().Mode() == ColorModeIndexed; }

void SetEmptyPlanes(PixBlk16Planes& planes, int channels) {
    planes.count = 0;
    for (int i = 0; i < channels && i < PixBlk16Planes::kMaxPlanes; ++i) planes.Add(PixBlk16::EmptyBlock());
}

// The tile position in 16.16 fixed point, wrapping as the kernels expect.
std::int32_t Fixed16(int v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << 16); }

// A normal blend under a full uniform weight in one colour space takes the
// source's planes as they are: they are shared instead of copied, with the
// state the copy would leave (dirty where samples are held).
bool ShareUnderFullWeight(PixBlk16Planes& dst, const FColors& dstSpace, const PixBlk16Planes& src,
                          const FColors& srcSpace, const PixBlk16& weight, const TransferParams& params) {
    if (params.blendType != TransferParams::kBlendNormal || !params.IsPerChannelType() || !weight.IsFullUniform() ||
        !(dstSpace == srcSpace))
        return false;
    const int e = ChannelCountOf(dstSpace);
    if (src.count <= 0 || src.count != dst.count || dst.count < e) return false;
    for (int i = 0; i < src.count; ++i) {
        dst.plane[i] = src.plane[i];
        dst.plane[i].SetDirty(dst.plane[i].HasStorage());
    }
    return true;
}

// Blends (src, srcAlpha) onto (dst, dstAlpha): normal blending weighs the
// source colour by its share of the united coverage; the other types merge
// by the two alphas, and the coverage is united afterwards.
void ComposeOnto(PixBlk16Planes& dst, PixBlk16& dstAlpha, const FColors& dstSpace, const PixBlk16Planes& src,
                 const PixBlk16& srcAlpha, const FColors& srcSpace, const TransferParams& params) {
    PixBlk16 weight(0);
    if (params.blendType == TransferParams::kBlendNormal) {
        dstAlpha.UnionCoverage(srcAlpha, weight);
        if (ShareUnderFullWeight(dst, dstSpace, src, srcSpace, weight, params)) return;
        dst.Compose(dstSpace, src, srcSpace, weight, params, dstAlpha, srcAlpha);
    } else {
        dst.Compose(dstSpace, src, srcSpace, weight, params, dstAlpha, srcAlpha);
        dstAlpha.UnionCoverage(srcAlpha, weight);
    }
}

// Runs a filter layer's compose hook over what lies below it, under the
// filter layer's one-plane composite (times its alpha) as mask.
void ApplyFilter(FBitmap* filter, PixBlk16Planes& planes, PixBlk16& alpha, TmpPoint<int> p, const FColors& space) {
    PixBlk16Planes fp;
    PixBlk16 fa(0);
    filter->CompositeTile(fp, fa, p - filter->offset, false);
    if (fp.count != 1) return;
    fa.MultiplyMask(fp.plane[0]);
    filter->ApplyOnCompose(planes, alpha, fa, p, space);
}

FBitmap::DisplayTile8Compositor gDisplayTile8 = nullptr;

// The root's composite mode that asks for the 8-bit path.
constexpr int kCompositeMode8Bit = 2;

bool Wants8BitCompositing(FBitmap* root) {
    if (!gDisplayTile8 || !root) return false;
    const auto* treeRoot = dynamic_cast<const FBitmapRoot*>(root);
    return treeRoot && treeRoot->GetCompositeMode() == kCompositeMode8Bit;
}

// The 8-bit road's composite, widened to the 16-bit blocks the caller wants.
void CompositeThrough8Bit(FBitmap& layer, PixBlk16Planes& planesOut, PixBlk16& alphaOut, TmpPoint<int> p,
                          bool storeInCache) {
    PixBlk8Planes planes8;
    PixBlk8 alpha8(0);
    gDisplayTile8(layer, planes8, alpha8, p, 1, 0.0f, storeInCache);
    int count = planes8.count < 0 ? 0 : planes8.count;
    if (count > PixBlk16Planes::kMaxPlanes) count = PixBlk16Planes::kMaxPlanes;
    planesOut.Reset(count);
    for (int i = 0; i < count; ++i) planesOut.plane[i].FromPixBlk8(planes8.plane[i]);
    alphaOut.FromPixBlk8(alpha8);
}

// A tile area at p wholly beside a bounded layer.
bool TileOutside(const FBitmap& layer, TmpPoint<int> p) {
    return !layer.unbounded &&
           (p.x < -(kCompositeTile - 1) || p.x >= layer.width || p.y < -(kCompositeTile - 1) || p.y >= layer.height);
}

// The layer's own alpha factors that apply on top of its composite.
constexpr int kOwnFlags = FBitmap::kAlphaOpacity | FBitmap::kAlphaCompanion | FBitmap::kAlphaBounds;

// A layer without children: its own pixels under its whole alpha.
void CompositeOwnPixels(FBitmap& layer, PixBlk16Planes& planesOut, PixBlk16& alphaOut, TmpPoint<int> p) {
    alphaOut = PixBlk16(0);
    layer.GetAlphaTile(alphaOut, p, kOwnFlags | FBitmap::kAlphaOwn);
    if (!alphaOut.IsEmpty()) {
        PixBlk16Planes planes;
        layer.GetTileChannels(planes, p);
        planesOut = planes;
    } else {
        SetEmptyPlanes(planesOut, layer.GetChannelCount());
    }
}

struct TakenChildren {
    int visibleCount = 0;
    int lastVisible = -1;
};

// Which children take part (take[i] = 1): a filter layer needs something
// ordinary below it, unless it is the only visible filter layer.
TakenChildren ChooseTakenChildren(FBitmap& layer, std::uint8_t* take) {
    TakenChildren taken;
    bool ordinarySeen = false;
    int filters = 0;
    int lastFilter = -1;
    for (int i = 0; i < layer.Count(); ++i) {
        FBitmap* child = layer[i];
        take[i] = 0;
        if (!child || !child->visible) continue;
        ++taken.visibleCount;
        taken.lastVisible = i;
        if (!child->IsFilterLayer()) {
            take[i] = 1;
            ordinarySeen = true;
        } else {
            ++filters;
            lastFilter = i;
            if (ordinarySeen) take[i] = 1;
        }
    }
    if (filters == 1) take[lastFilter] = 1;
    return taken;
}

// A group with no visible child shows nothing; one visible child (not
// indexed) is the group's picture, under the group's own opacity, companion
// and bounds. True when the shortcut gave the output.
bool GroupShortcut(FBitmap& group, const TakenChildren& taken, PixBlk16Planes& planesOut, PixBlk16& alphaOut,
                   PixBlk16& ownAlpha, TmpPoint<int> p, bool storeInCache) {
    if (taken.visibleCount == 0) {
        alphaOut = PixBlk16(0);
        return true;
    }
    FBitmap* only = group[taken.lastVisible];
    if (taken.visibleCount != 1 || IsIndexed(only)) return false;
    group.GetAlphaTile(ownAlpha, p, kOwnFlags);
    if (ownAlpha.IsEmpty()) {
        alphaOut = PixBlk16(0);
        return true;
    }
    // The child keeps its cached composites as the group would have.
    only->CompositeTile(planesOut, alphaOut, p - only->offset, storeInCache);
    ApplyOwnAlpha(alphaOut, ownAlpha);
    return true;
}

// What the steps of compositing a layer's items run by run share. Item -1
// is the layer's own pixels, items 0 .. n - 1 its children.
struct RunComposite {
    FBitmap& layer;
    TmpPoint<int> p;
    bool storeInCache;
    int n;
    int start;          // -1, or 0 for a group (no pixels of its own)
    bool aligned;       // on the tile grid: change maps and cached runs apply
    TmpPoint<int> tile;
    const FColors& cs;
    const std::uint8_t* take;
};

RunComposite StartRunComposite(FBitmap& layer, TmpPoint<int> p, bool storeInCache, const std::uint8_t* take) {
    const TmpPoint<int> tile(p.x / kCompositeTile, p.y / kCompositeTile);
    const bool aligned = p.x % kCompositeTile == 0 && p.y % kCompositeTile == 0;
    const int start = layer.IsGroup() ? 0 : -1;
    const FColors& cs = layer.GetColorSpace();
    if (!layer.displayCache) layer.displayCache = NewTileDisplayCache(&layer);
    if (!layer.ownChangeMap) layer.ownChangeMap = new FBitmap::CacheFBitmapForDepot(&layer);
    return RunComposite{layer, p, storeInCache, layer.Count(), start, aligned, tile, cs, take};
}

// The change map of item i: own pixels, or child i under this layer.
FBitmap::CacheFBitmapForDepot* ChangeMapOf(FBitmap& layer, int i) {
    if (i < 0) return layer.ownChangeMap;
    FBitmap* child = layer[i];
    if (!child) return nullptr;
    if (child->parentChangeMap && !FitsGrid(*child->parentChangeMap, layer)) {
        delete child->parentChangeMap;
        child->parentChangeMap = nullptr;
    }
    if (!child->parentChangeMap) child->parentChangeMap = new FBitmap::CacheFBitmapForDepot(&layer);
    return child->parentChangeMap;
}

// Tests and clears the item's change bit, dropping cached runs over it.
bool TakeChange(RunComposite& job, int i) {
    FBitmap::CacheFBitmapForDepot* map = ChangeMapOf(job.layer, i);
    if (!map || !map->TestTile(kFullSize, job.tile)) return false;
    map->SetTile(kFullSize, job.tile, false);
    job.layer.displayCache->InvalidateChild(kFullSize, job.tile, i);
    return true;
}

// Whether item i (after the first run) needs a run of its own: another
// blend type, a filter or another colour space.
bool StandsApart(const RunComposite& job, int i) {
    FBitmap* item = job.layer[i];
    return item && (item->blendType != TransferParams::kBlendNormal || item->IsFilterLayer() ||
                    !(item->GetColorSpace() == job.cs));
}

// On the grid: the changed items at the bottom form one run, every changed
// child or child that stands apart a run of its own, and the unchanged
// items between them runs that the cache may hold. Off the grid: one run.
int PlanRuns(RunComposite& job, ChildRun* runs) {
    int runCount = 0;
    const auto addRun = [&](int first, int last) { runs[runCount++] = ChildRun{first, last, 0}; };
    if (!job.aligned) {
        addRun(job.start, job.n - 1);
        return runCount;
    }
    int i = job.start;
    while (i < job.n && TakeChange(job, i)) ++i;
    int runStart = job.start;
    if (i > 0) {
        addRun(job.start, i - 1);
        runStart = i;
    }
    for (; i < job.n; ++i) {
        const int prev = i - 1;
        bool split = runCount > 0 && i >= 0 && StandsApart(job, i);
        if (TakeChange(job, i) && i >= 0) split = true;
        if (split) {
            if (prev >= runStart) addRun(runStart, prev);
            addRun(i, i);
            runStart = i + 1;
        }
    }
    if (job.n - 1 >= runStart) addRun(runStart, job.n - 1);
    return runCount;
}

// A cached composite of the run: the first one lands in the output at once
// (true: nothing more to do), a later one in (P, A).
bool LookUpRun(RunComposite& job, ChildRun& r, PixBlk16Planes& P, PixBlk16& A, PixBlk16Planes& planesOut,
               PixBlk16& alphaOut) {
    if (!job.aligned) return false;
    TileDisplayCache* cache = job.layer.displayCache;
    if (alphaOut.IsEmpty()) {
        if (cache->Lookup16(r.first, r.last, kFullSize, job.tile, planesOut, alphaOut)) {
            r.fromCache = 1;
            return true;
        }
    } else if (cache->Lookup16(r.first, r.last, kFullSize, job.tile, P, A)) {
        r.fromCache = 1;
    }
    return false;
}

// The layers of a run that take part, bottom first; a full normal child
// hides everything below it in the run.
int ListRunLayers(const RunComposite& job, const ChildRun& r, FBitmap** layers) {
    int count = 0;
    for (int j = r.first; j <= r.last; ++j) {
        if (j < 0) {
            layers[count++] = &job.layer;
            continue;
        }
        FBitmap* child = job.layer[j];
        if (!child || !child->visible || !job.take[j]) continue;
        if (!child->IsFilterLayer()) {
            const std::uint16_t state = child->GetAlphaFillState(job.p - child->offset, FBitmap::kAlphaAll);
            if (state == kFillEmpty) continue;
            if (state == kFillFull && child->blendType == TransferParams::kBlendNormal) count = 0;
        }
        layers[count++] = child;
    }
    return count;
}

// Composites one layer L of a run into the run's (P, A): over an empty or
// opaque uniform accumulator in the same colour space without the union.
void AddToRun(const RunComposite& job, FBitmap* L, PixBlk16Planes& P, PixBlk16& A) {
    const TmpPoint<int> lp = job.p - L->offset;
    const FColors& lcs = L->GetColorSpace();
    TransferParams params;
    L->GetBlendParams(params);
    params.tileOriginX = Fixed16(job.p.x);
    params.tileOriginY = Fixed16(job.p.y);
    if (!A.HasStorage() && lcs == job.cs) {
        if (A.Uniform() == 0) {
            P = PixBlk16Planes();
            L->CompositeTile(P, A, lp, false);
            return;
        }
        if (A.Uniform() == 0xFFFF) {
            PixBlk16Planes T;
            PixBlk16 TA(0);
            L->CompositeTile(T, TA, lp, false);
            if (!TA.IsEmpty() && !ShareUnderFullWeight(P, job.cs, T, lcs, TA, params))
                P.Compose(job.cs, T, lcs, TA, params, A, TA);
            return;
        }
    }
    PixBlk16Planes T;
    PixBlk16 TA(0);
    L->CompositeTile(T, TA, lp, false);
    if (!TA.IsEmpty()) ComposeOnto(P, A, job.cs, T, TA, lcs, params);
}

// Composites the run's layers, bottom first, into (P, A). A filter layer
// outside the active children works on the first run only.
void CompositeRunLayers(const RunComposite& job, FBitmap* const* layers, int count, int k, PixBlk16Planes& P,
                        PixBlk16& A) {
    for (int j = 0; j < count; ++j) {
        FBitmap* L = layers[j];
        if (L == &job.layer) {
            A = PixBlk16(0);
            job.layer.GetAlphaTile(A, job.p, FBitmap::kAlphaOwn);
            if (!A.IsEmpty()) {
                P = PixBlk16Planes();
                job.layer.GetTileChannels(P, job.p);
            }
            continue;
        }
        if (L->IsFilterLayer() && !L->FindInActiveChildren()) {
            if (k == 0) ApplyFilter(L, P, A, job.p, job.cs);
            continue;
        }
        AddToRun(job, L, P, A);
    }
}

// Partial composites worth keeping: runs of several items on the grid,
// other than the whole range (stored at the end).
bool StoresRun(const RunComposite& job, const ChildRun& r) {
    return job.aligned && r.first < r.last && !(r.first == job.start && r.last == job.n - 1) && job.storeInCache;
}

// Merges a run's (P, A) into the output under its first item's blend type;
// a run led by a filter layer outside the active children filters the
// output instead.
void MergeRun(const RunComposite& job, const ChildRun& r, int k, PixBlk16Planes& P, PixBlk16& A,
              PixBlk16Planes& planesOut, PixBlk16& alphaOut) {
    FBitmap* F = r.first < 0 ? &job.layer : job.layer[r.first];
    if (F && F != &job.layer && F->IsFilterLayer() && !F->FindInActiveChildren() && k > 0) {
        if (F->visible && job.take[r.first]) ApplyFilter(F, planesOut, alphaOut, job.p, job.cs);
        return;
    }
    if (alphaOut.IsEmpty()) {
        planesOut = P;
        alphaOut = A;
    } else if (!A.IsEmpty()) {
        TransferParams params;
        if (F) F->GetBlendParams(params);
        ComposeOnto(planesOut, alphaOut, job.cs, P, A, job.cs, params);
    }
}

// Each run from the cache or composited afresh (and kept when worth it),
// then merged into the output, bottom run first.
void CompositeRuns(RunComposite& job, ChildRun* runs, int runCount, PixBlk16Planes& planesOut,
                   PixBlk16& alphaOut) {
    ScratchBuffer<FBitmap*, 1024> layers(job.n + 1);
    int stored = 0;
    for (int k = 0; k < runCount; ++k) {
        ChildRun& r = runs[k];
        PixBlk16Planes P;
        PixBlk16 A(0);
        if (LookUpRun(job, r, P, A, planesOut, alphaOut)) continue;
        if (!r.fromCache) {
            const int count = ListRunLayers(job, r, layers.Data());
            CompositeRunLayers(job, layers.Data(), count, k, P, A);
            if (StoresRun(job, r) && stored < kMaxStoredRuns) {
                job.layer.displayCache->Insert16(r.first, r.last, kFullSize, job.tile, P, A);
                ++stored;
            }
        }
        MergeRun(job, r, k, P, A, planesOut, alphaOut);
    }
}

}  // namespace

FBitmap::DisplayTile8Compositor FBitmap::SetDisplayTile8Compositor(DisplayTile8Compositor compositor) {
    DisplayTile8Compositor old = gDisplayTile8;
    gDisplayTile8 = compositor;
    return old;
}

void FBitmap::ApplyOnCompose(PixBlk16Planes&, PixBlk16&, const PixBlk16&, TmpPoint<int>, const FColors&) {}

void FBitmap::CompositeTile(PixBlk16Planes& planesOut, PixBlk16& alphaOut, TmpPoint<int> p, bool storeInCache) {
    if (Wants8BitCompositing(root)) {
        CompositeThrough8Bit(*this, planesOut, alphaOut, p, storeInCache);
        return;
    }
    if (TileOutside(*this, p)) {
        alphaOut = PixBlk16(0);
        return;
    }
    const int n = Count();
    if (n == 0) {
        CompositeOwnPixels(*this, planesOut, alphaOut, p);
        return;
    }
    ScratchBuffer<std::uint8_t, 1024> take(n);
    const TakenChildren taken = ChooseTakenChildren(*this, take.Data());

    PixBlk16 ownAlpha(0);
    if (IsGroup() && GroupShortcut(*this, taken, planesOut, alphaOut, ownAlpha, p, storeInCache)) return;
    GetAlphaTile(ownAlpha, p, kOwnFlags);
    if (ownAlpha.IsEmpty()) {
        alphaOut = PixBlk16(0);
        return;
    }

    RunComposite job = StartRunComposite(*this, p, storeInCache, take.Data());
    ScratchBuffer<ChildRun, 256> runs(n + 2);
    const int runCount = PlanRuns(job, runs.Data());
    alphaOut = PixBlk16(0);
    CompositeRuns(job, runs.Data(), runCount, planesOut, alphaOut);
    if (job.aligned && storeInCache && !(runCount == 1 && runs[0].fromCache))
        displayCache->Insert16(job.start, n - 1, kFullSize, job.tile, planesOut, alphaOut);

    ApplyOwnAlpha(alphaOut, ownAlpha);
}

std::uint16_t FBitmap::GetBlocksFillState(TmpPoint<int> origin, int columns, int rows) {
    bool first = true;
    std::uint16_t common = kFillMixed;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const TmpPoint<int> at(origin.x + c * kCompositeTile, origin.y + r * kCompositeTile);
            const std::uint16_t state = GetAlphaFillState(at, kAlphaAll);
            if (state == kFillMixed) return kFillMixed;
            if (first) {
                common = state;
                first = false;
            } else if (state != common) {
                return kFillMixed;
            }
        }
    }
    return common;
}

void FBitmap::GetLumaTile(PixBlk16& out, TmpPoint<int> p) {
    PixBlk16Planes planes;
    PixBlk16 alpha(0);
    if (IsNBit() && !mask) {
        if (Count() == 0) {
            GetTile(out, p);
            return;
        }
        CompositeTile(planes, alpha, p, false);
        out = planes.count > 0 ? planes.plane[0] : PixBlk16(0);
        return;
    }
    CompositeTile(planes, alpha, p, false);
    if (alpha.IsEmpty() || planes.count <= 0) {
        out = PixBlk16(0);
        return;
    }
    if (planes.count == 1) {
        out = planes.plane[0];
    } else {
        PixBlk16Triple rgb(0);
        rgb.SetFromPlanes(planes, GetColorSpace());
        out.SetLuma(rgb.red, rgb.green, rgb.blue);
    }
    if (!alpha.IsFullUniform()) out.MultiplyMask(alpha);
}

}  // namespace VQ
