// One display tile of a layer at a reduced scale: the layer's visible
// children blended bottom to top in runs, unchanged runs taken from the
// layer's display cache, filter layers working on what lies below them, and
// the result multiplied by the layer's display mask. The 8-bit and 16-bit
// instances share one template; DepthN below holds every difference.
#include "engine/blend/display_compositor.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/blend/blend_record.h"
#include "engine/blend/blend_tile8.h"
#include "engine/blend/reduced_layer_tile.h"
#include "engine/blend/reduced_tile.h"
#include "engine/core/err.h"
#include "engine/core/scratch_buffer.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/change_map.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/pixels/plane_bridge.h"

namespace VQ {

namespace {

// Run first decides whether the tile can show anything at all: bounds, an empty group, a zero
// mask. It handles a leaf layer or a group with one visible child directly. Otherwise it scans the
// children, splits them into runs and processes each run in order onto planesOut_ and alphaOut_,
// then multiplies in the display mask. The members count_, start_, cached_, key_ and space_ are
// set in Run before BuildRuns and ProcessRun read them, and take_ is filled by ScanChildren before
// any run is processed. ReducedDisplayMask builds that mask as the product of the companion,
// bounds and opacity factors its flags select. The entry points at the end take positions scaled
// by 65536.
constexpr int kCompositorTile = FBitmap::kTileSize;
// Every factor ReducedDisplayMask knows, so the display mask covers companion, bounds and opacity.
constexpr int kDisplayMaskFlags = FBitmap::kAlphaOpacity | FBitmap::kAlphaCompanion | FBitmap::kAlphaBounds;
// New partial composites stored per top-level call, besides the whole range.
constexpr int kMaxStoredRuns = 3;

// Counts tiles covering a length, rounding up: one pixel or kCompositorTile pixels give 1, and
// zero or negative lengths give 0.
int TilesFor(int pixels) { return pixels > 0 ? (pixels - 1) / kCompositorTile + 1 : 0; }

bool IsIndexed(FBitmap* layer) { return layer->GetColorSpace().Mode() == ColorModeIndexed; }

bool IsUniform(const PixBlk16& b, std::uint16_t v) { return !b.HasStorage() && b.Uniform() == v; }
// 8-bit blocks compare in their own sample scale, so 0xFFFF tests for full coverage after
// SampleOf.
bool IsUniform(const PixBlk8& b, std::uint16_t v) {
    return !b.HasStorage() && b.UniformSample() == PixBlk8::SampleOf(v);
}

struct Depth16 {
    using Blk = PixBlk16;
    using Planes = PixBlk16Planes;

    // The full-size compositor keeps its entries and change bits at scale 1.
    static bool UsesCache(float scale) { return scale != 1.0f; }
    // Depth8 negates the scale, so 8-bit and 16-bit entries at one scale never share a key.
    static float CacheKey(float scale) { return scale; }
    static void Composite(FBitmap& l, Planes& p, Blk& a, TmpPoint<int> pos, int f, float s, bool store) {
        l.CompositeDisplayTile16(p, a, pos, f, s, store);
    }
    static void Mask(FBitmap& l, Blk& out, TmpPoint<int> pos, int f, float s) {
        l.GetReducedAlphaTile16(out, pos, kDisplayMaskFlags, f, s);
    }
    static void OwnPixels(FBitmap& l, TmpPoint<int> pos, Planes& p, Blk& a, int f, float s) {
        l.RenderReducedLayerTile16(pos, p, a, f, s);
    }
    static void Bounds(FBitmap& l, TmpPoint<int> pos, int f, float s, Blk& out) {
        RenderReducedTile16(pos, f, s, &l, out, &FetchBoundsTile, nullptr, false, 0);
    }
    static void Blend(Planes& dst, const FColors& ds, const Planes& top, const FColors& ts, const Blk& copyMask,
                      const BlendRecord& rec, const Blk& m1, const Blk& m2) {
        dst.Compose(ds, top, ts, copyMask, rec, m1, m2);
    }
    static bool Lookup(TileDisplayCache& c, int first, int last, float key, TmpPoint<int> cell, Planes& p, Blk& a) {
        return c.Lookup16(first, last, key, cell, p, a);
    }
    static void Insert(TileDisplayCache& c, int first, int last, float key, TmpPoint<int> cell, const Planes& p,
                       const Blk& a) {
        c.Insert16(first, last, key, cell, p, a);
    }
    static void Filter(FBitmap& filter, Planes& q, Blk& p, const Blk& mask, TmpPoint<int> origin,
                       const FColors& space) {
        filter.ApplyOnCompose(q, p, mask, origin, space);
    }
    static std::uint16_t Opacity(std::uint16_t o) { return o; }
};

struct Depth8 {
    using Blk = PixBlk8;
    using Planes = PixBlk8Planes;

    // 8-bit composites use the cache at every scale, scale 1 included.
    static bool UsesCache(float) { return true; }
    static float CacheKey(float scale) { return -scale; }
    static void Composite(FBitmap& l, Planes& p, Blk& a, TmpPoint<int> pos, int f, float s, bool store) {
        l.CompositeDisplayTile8(p, a, pos, f, s, store);
    }
    static void Mask(FBitmap& l, Blk& out, TmpPoint<int> pos, int f, float s) {
        l.GetReducedAlphaTile8(out, pos, kDisplayMaskFlags, f, s);
    }
    static void OwnPixels(FBitmap& l, TmpPoint<int> pos, Planes& p, Blk& a, int f, float s) {
        l.RenderReducedLayerTile8(pos, p, a, f, s);
    }
    static void Bounds(FBitmap& l, TmpPoint<int> pos, int f, float s, Blk& out) {
        RenderReducedTile8(pos, f, s, &l, out, &FetchBoundsTile, nullptr, false, 0);
    }
    static void Blend(Planes& dst, const FColors& ds, const Planes& top, const FColors& ts, const Blk& copyMask,
                      const BlendRecord& rec, const Blk& m1, const Blk& m2) {
        BlendTile8(dst, ds, top, ts, copyMask, rec, m1, m2);
    }
    static void Widen(const Planes& in, PixBlk16Planes& out) {
        // Only as many planes as the 16-bit holder can take are widened; a negative count widens
        // none.
        const int n = std::clamp(in.count, 0, PixBlk16Planes::kMaxPlanes);
        out.Reset(n);
        for (int i = 0; i < n; ++i) out.plane[i].FromPixBlk8(in.plane[i]);
    }
    static void Narrow(const PixBlk16Planes& in, Planes& out) {
        const int n = std::clamp(in.count, 0, PixBlk8Planes::kMaxPlanes);
        out.Reset(n);
        for (int i = 0; i < n; ++i) out.plane[i].FromPixBlk16(in.plane[i]);
    }
    // The cache keeps indices up to kMaxIndex; widening for it would be wasted.
    static bool Keepable(int last) { return last <= TileDisplayCache::kMaxIndex; }
    static bool Lookup(TileDisplayCache& c, int first, int last, float key, TmpPoint<int> cell, Planes& p, Blk& a) {
        if (!Keepable(last)) return false;
        // A cache without 8-bit entries is read at 16 bits and narrowed, matching how Insert
        // widens before storing.
        if (c.KeepsDepth8()) return c.Lookup8(first, last, key, cell, p, a);
        PixBlk16Planes wide;
        PixBlk16 alpha(0);
        if (!c.Lookup16(first, last, key, cell, wide, alpha)) return false;
        Narrow(wide, p);
        a.FromPixBlk16(alpha);
        return true;
    }
    static void Insert(TileDisplayCache& c, int first, int last, float key, TmpPoint<int> cell, const Planes& p,
                       const Blk& a) {
        if (!Keepable(last)) return;
        if (c.KeepsDepth8()) {
            c.Insert8(first, last, key, cell, p, a);
            return;
        }
        PixBlk16Planes wide;
        Widen(p, wide);
        PixBlk16 alpha(0);
        alpha.FromPixBlk8(a);
        c.Insert16(first, last, key, cell, wide, alpha);
    }
    // The filter kinds work on 16-bit blocks.
    static void Filter(FBitmap& filter, Planes& q, Blk& p, const Blk& mask, TmpPoint<int> origin,
                       const FColors& space) {
        PixBlk16Planes wide;
        Widen(q, wide);
        PixBlk16 alpha(0), coverage(0);
        alpha.FromPixBlk8(p);
        coverage.FromPixBlk8(mask);
        filter.ApplyOnCompose(wide, alpha, coverage, origin, space);
        Narrow(wide, q);
        p.FromPixBlk16(alpha);
    }
    // Depth16 uses the layer opacity as it stands; here it goes through NormalizeUniform before
    // building or multiplying 8-bit blocks.
    static std::uint16_t Opacity(std::uint16_t o) { return PixBlk8::NormalizeUniform(o); }
};

// The display tile's source area and its tile rectangle in the layer.
struct TileGeometry {
    float scale = 0.0f;
    int span = 0;
    TmpPoint<int> first;
    TmpPoint<int> last;
    TmpPoint<int> cell;  // top-left source tile (I, J)
    int columns = 0;
    int rows = 0;

    // ReducedTileSourceRect fills span, first and last. cell and the counts step by 64 in those
    // coordinates. Example: first.x 100 and last.x 200 give cell.x 1 and 3 columns.
    TileGeometry(TmpPoint<int> sourcePos, int factor, float requested) : scale(requested) {
        ReducedTileSourceRect(sourcePos, factor, scale, span, first, last);
        cell = TmpPoint<int>(first.x >> 6, first.y >> 6);
        columns = (last.x >> 6) - cell.x + 1;
        rows = (last.y >> 6) - cell.y + 1;
    }
    TmpPoint<int> Origin() const { return TmpPoint<int>(cell.x * kCompositorTile, cell.y * kCompositorTile); }
    bool Misses(const FBitmap& layer) const {
        const std::int64_t x0 = first.x, y0 = first.y;
        // Computed in 64 bits so x0 + span - 1 cannot overflow; true only when the span lies
        // wholly left of, right of, above or below the layer.
        return x0 + span - 1 < 0 || x0 >= layer.width || y0 + span - 1 < 0 || y0 >= layer.height;
    }
};

// Whether every sample of the block is 0 or 0xFF.
bool IsBinaryMask8(const std::uint8_t* m) {
    // 0 and 0xFF are the two values that x + 1 (mod 256) takes below 2.
    std::uint8_t above = 0;
    // Example: 0x80 gives 0x81 >> 1 = 0x40, so the block is not binary.
    for (int i = 0; i < PixBlk8::kSamples; ++i) above |= static_cast<std::uint8_t>(m[i] + 1u) >> 1;
    return above == 0;
}

void MultiplyMaskOf(PixBlk16& alpha, const PixBlk16& mask) { alpha.MultiplyMask(mask); }
void MultiplyMaskOf(PixBlk8& alpha, const PixBlk8& mask) { MultiplyDisplayMask8(alpha, mask); }

// Multiplies a display mask into a composite's alpha.
template <class Blk>
void ApplyDisplayMask(Blk& alpha, const Blk& mask) {
    // With a uniform mask, 0 clears the alpha, full leaves it and any other value scales it by one
    // value.
    if (!mask.HasStorage()) {
        if (IsUniform(mask, 0))
            alpha = Blk(0);
        else if (!IsUniform(mask, 0xFFFF))
            alpha.MultiplyByValue(mask.Uniform());
        return;
    }
    // A stored mask over a uniform alpha: 0 stays 0, and full alpha becomes the mask itself, with
    // no product.
    if (IsUniform(alpha, 0)) return;
    if (IsUniform(alpha, 0xFFFF))
        alpha = mask;
    else
        MultiplyMaskOf(alpha, mask);
}

// Blends top onto base: a normal blend weighs the top by its share of the
// united coverage, so the union comes first; the other types mix by the two
// coverages and unite afterwards.
template <class D>
void BlendOnto(typename D::Planes& base, typename D::Blk& baseAlpha, const FColors& baseSpace,
               const typename D::Planes& top, const typename D::Blk& topAlpha, const FColors& topSpace,
               const BlendRecord& rec) {
    typename D::Blk weight(0);
    // For a normal blend, UnionCoverage runs on weight before Blend reads it as the copy mask. In
    // the other branch Blend gets weight at its initial 0 and the base coverage from before the
    // union.
    if (rec.blendType == kBlendCopy) {
        baseAlpha.UnionCoverage(topAlpha, weight);
        D::Blend(base, baseSpace, top, topSpace, weight, rec, baseAlpha, topAlpha);
    } else {
        D::Blend(base, baseSpace, top, topSpace, weight, rec, baseAlpha, topAlpha);
        baseAlpha.UnionCoverage(topAlpha, weight);
    }
}

// first and last are inclusive element indices, where -1 stands for the layer's own pixels.
// fromCache is set by ProcessRun when the run was looked up instead of composited.
struct ChildRun {
    int first;
    int last;
    std::uint8_t fromCache;
};

// Per-call state for one display tile, built and run once by the CompositeDisplayTile entry
// points.
template <class D>
class DisplayComposite {
public:
    using Blk = typename D::Blk;
    using Planes = typename D::Planes;

    DisplayComposite(FBitmap& layer, Planes& planesOut, Blk& alphaOut, TmpPoint<int> sourcePos, int factor,
                     float scale, bool store)
        : layer_(layer), planesOut_(planesOut), alphaOut_(alphaOut), pos_(sourcePos), factor_(factor),
          geo_(sourcePos, factor, scale), store_(store) {}

    void Run();

private:
    // Valid only after ScanChildren has sized and filled take_.
    bool Contributes(int i) { return take_[i] != 0; }
    FBitmap* Child(int i) const { return layer_[i]; }
    TmpPoint<int> PosIn(FBitmap* child) const { return SourcePosInChild(pos_, child->offset); }
    // The element's own blend settings, placed at this tile's origin and scale for the Blend step.
    BlendRecord RecordOf(FBitmap* l) const {
        BlendRecord rec;
        l->GetBlendParams(rec);
        rec.tileOriginX = pos_.x;
        rec.tileOriginY = pos_.y;
        rec.scale = geo_.scale;
        return rec;
    }
    // Children composite with store false here; only a group's single visible child in Run stores
    // its own entries.
    void RenderChild(FBitmap* child, Planes& p, Blk& a) const {
        D::Composite(*child, p, a, PosIn(child), factor_, geo_.scale, false);
    }

    void ScanChildren();
    FBitmap::CacheFBitmapForDepot* ChangeMapOf(int i);
    bool TakeChange(int i);
    void BuildRuns();
    void AddRun(int first, int last) { runs_[runCount_++] = ChildRun{first, last, 0}; }
    void ProcessRun(ChildRun& r, int n);
    void CompositeList(FBitmap* const* list, int count, int n, Planes& q, Blk& p);
    void RunFilter(FBitmap* filter, Planes& q, Blk& p);
    bool IsPlain(int i);

    FBitmap& layer_;
    Planes& planesOut_;
    Blk& alphaOut_;
    TmpPoint<int> pos_;
    int factor_;
    TileGeometry geo_;
    bool store_;

    int count_ = 0;
    // -1 when the layer's own pixels lie below its children, which holds for every non-group; 0
    // for groups.
    int start_ = 0;
    bool cached_ = false;
    float key_ = 0.0f;
    const FColors* space_ = nullptr;
    // One flag per child index: 1 when the child takes part in the composite.
    ScratchBuffer<std::uint8_t, 1024> take_;
    ScratchBuffer<ChildRun, 256> runs_;
    int runCount_ = 0;
    // Partial runs inserted in this call, capped by kMaxStoredRuns.
    int stored_ = 0;
};

// Filter layers count only above an ordinary visible child, except that a single visible filter is
// taken wherever it lies. Example: filter, normal, filter marks the first 0 and the last 1, while
// filter, normal marks both.
template <class D>
void DisplayComposite<D>::ScanChildren() {
    take_.Reserve(count_);
    bool ordinarySeen = false;
    int filters = 0, lastFilter = -1;
    for (int i = 0; i < count_; ++i) {
        FBitmap* child = Child(i);
        take_[i] = 0;
        if (!child || !child->visible) continue;
        if (!child->IsFilterLayer()) {
            take_[i] = 1;
            ordinarySeen = true;
        } else {
            ++filters;
            lastFilter = i;
            if (ordinarySeen) take_[i] = 1;
        }
    }
    if (filters == 1) take_[lastFilter] = 1;
}

template <class D>
FBitmap::CacheFBitmapForDepot* DisplayComposite<D>::ChangeMapOf(int i) {
    // -1 is the layer's own pixels, tracked by ownChangeMap, which Run creates whenever the cache
    // is used.
    if (i < 0) return layer_.ownChangeMap;
    FBitmap* child = Child(i);
    if (!child) return nullptr;
    // The map lives on the child and is made here on first need; it is a reference, so resetting
    // it below updates the child.
    FBitmap::CacheFBitmapForDepot*& map = child->parentChangeMap;
    // A map made before the parent was resized would miss the new tiles.
    if (map) {
        const TileBitMap* bits = map->Get(key_);
        if (bits->Columns() != TilesFor(layer_.width) || bits->Rows() != TilesFor(layer_.height)) {
            delete map;
            map = nullptr;
        }
    }
    if (!map) map = new FBitmap::CacheFBitmapForDepot(&layer_);
    return map;
}

// Tests and clears the element's change bits over the tile rectangle,
// dropping the cached runs there that hold the element.
template <class D>
bool DisplayComposite<D>::TakeChange(int i) {
    FBitmap::CacheFBitmapForDepot* map = ChangeMapOf(i);
    // No map, or no bit set over the tile rectangle, means unchanged: nothing is cleared or
    // dropped.
    if (!map || !map->AnyInTiles(key_, geo_.cell, geo_.columns, geo_.rows)) return false;
    map->SetTiles(key_, geo_.cell, geo_.columns, geo_.rows, false);
    // The invalidation loop is clamped to the layer's tile grid, with the end computed in 64 bits
    // so cell + columns cannot overflow.
    const int x0 = std::max(geo_.cell.x, 0), y0 = std::max(geo_.cell.y, 0);
    const int x1 = std::min<std::int64_t>(std::int64_t{geo_.cell.x} + geo_.columns, TilesFor(layer_.width));
    const int y1 = std::min<std::int64_t>(std::int64_t{geo_.cell.y} + geo_.rows, TilesFor(layer_.height));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) layer_.displayCache->InvalidateChild(key_, TmpPoint<int>(x, y), i);
    return true;
}

template <class D>
bool DisplayComposite<D>::IsPlain(int i) {
    // A missing child counts as plain. Plain means a normal blend, no filter and the layer's
    // colour space, which lets the element share a run with its neighbours.
    FBitmap* item = Child(i);
    return !item || (item->blendType == kBlendCopy && !item->IsFilterLayer() &&
                     item->GetColorSpace() == *space_);
}

template <class D>
void DisplayComposite<D>::BuildRuns() {
    // At most one run per element, and elements start at start_, which may be -1.
    runs_.Reserve(count_ + 2);
    runCount_ = 0;
    // Without the cache the whole range is one run, and no change bits are read or cleared.
    if (!cached_) {
        AddRun(start_, count_ - 1);
        return;
    }
    int i = start_;
    while (i < count_ && TakeChange(i)) ++i;
    int pending = start_;
    if (i > 0) {
        AddRun(start_, i - 1);
        pending = i;
    }
    for (; i < count_; ++i) {
        // Once a run exists, a non-plain element splits it; a changed element always does, its
        // bits cleared here. Index -1 never splits, though TakeChange still clears its bits.
        // Example: count_ 5, start_ -1, changes at -1 and 0, a filter at 2 and plain children 1, 3
        // and 4 give runs [-1,0], [1,1], [2,2], [3,4].
        bool split = i >= 0 && runCount_ > 0 && !IsPlain(i);
        if (TakeChange(i) && i >= 0) split = true;
        if (!split) continue;
        if (i - 1 >= pending) AddRun(pending, i - 1);
        AddRun(i, i);
        pending = i + 1;
    }
    if (count_ - 1 >= pending) AddRun(pending, count_ - 1);
}

// A filter layer's own one-plane composite, times its alpha, is the
// coverage under which its hook changes what lies below it.
template <class D>
void DisplayComposite<D>::RunFilter(FBitmap* filter, Planes& q, Blk& p) {
    Planes t;
    Blk a(0);
    RenderChild(filter, t, a);
    // A filter whose composite has other than one plane changes nothing.
    if (t.count != 1) return;
    a.MultiplyMask(t.plane[0]);
    D::Filter(*filter, q, p, a, geo_.Origin(), *space_);
}

template <class D>
void DisplayComposite<D>::CompositeList(FBitmap* const* list, int count, int n, Planes& q, Blk& p) {
    for (int j = 0; j < count; ++j) {
        FBitmap* u = list[j];
        // The layer itself appears in the list only for index -1, standing for its own pixels.
        if (u == &layer_) {
            D::OwnPixels(layer_, pos_, q, p, factor_, geo_.scale);
            continue;
        }
        // A filter not among the active children acts here only in the first run (n 0); in later
        // runs ProcessRun applies such a filter when it heads its run.
        if (u->IsFilterLayer() && !u->FindInActiveChildren()) {
            if (n == 0) RunFilter(u, q, p);
            continue;
        }
        const FColors& uSpace = u->GetColorSpace();
        const BlendRecord rec = RecordOf(u);
        // The shortcuts need a uniform run alpha and the same colour space.
        if (!p.HasStorage() && uSpace == *space_) {
            if (IsUniform(p, 0)) {  // nothing below: the child is the run so far
                q = Planes();
                RenderChild(u, q, p);
                continue;
            }
            if (IsUniform(p, 0xFFFF)) {  // an opaque base stays opaque
                Planes t;
                Blk a(0);
                RenderChild(u, t, a);
                // The base alpha stays full, so no union is needed; the child's alpha serves as
                // both copy mask and top coverage.
                if (!IsUniform(a, 0)) D::Blend(q, *space_, t, uSpace, a, rec, p, a);
                continue;
            }
        }
        Planes t;
        Blk a(0);
        RenderChild(u, t, a);
        // Fully transparent children are skipped.
        if (!IsUniform(a, 0)) BlendOnto<D>(q, p, *space_, t, a, uSpace, rec);
    }
}

template <class D>
void DisplayComposite<D>::ProcessRun(ChildRun& r, int n) {
    Planes q;
    Blk p(0);
    // The cache is consulted only with two or more children. While the output is still empty, a
    // hit lands straight in it and the run is done.
    if (cached_ && count_ >= 2) {
        if (IsUniform(alphaOut_, 0)) {
            if (D::Lookup(*layer_.displayCache, r.first, r.last, key_, geo_.cell, planesOut_, alphaOut_)) {
                r.fromCache = 1;
                return;  // landed in the result already
            }
        } else if (D::Lookup(*layer_.displayCache, r.first, r.last, key_, geo_.cell, q, p)) {
            r.fromCache = 1;
        }
    }
    if (!r.fromCache) {
        ScratchBuffer<FBitmap*, 1024> list(r.last - r.first + 1);
        int listed = 0;
        const TmpPoint<int> origin = geo_.Origin();
        for (int j = r.first; j <= r.last; ++j) {
            if (j < 0) {
                list[listed++] = &layer_;
                continue;
            }
            FBitmap* child = Child(j);
            if (!child || !Contributes(j)) continue;
            if (!child->IsFilterLayer()) {
                // The fill state over the tile rectangle lets empty children drop out without
                // rendering.
                const std::uint16_t fill =
                    child->GetBlocksFillState(origin - child->offset, geo_.columns, geo_.rows);
                if (fill == kFillEmpty) continue;
                // An opaque normal child hides everything below it in the run.
                if (fill == kFillFull && child->blendType == kBlendCopy) listed = 0;
            }
            list[listed++] = child;
        }
        CompositeList(list.Data(), listed, n, q, p);
        const bool whole = r.first == start_ && r.last == count_ - 1;
        // Only partial runs of two or more elements are stored, at most kMaxStoredRuns per call;
        // Run stores the whole range itself.
        if (cached_ && r.first < r.last && !whole && store_ && stored_ < kMaxStoredRuns) {
            D::Insert(*layer_.displayCache, r.first, r.last, key_, geo_.cell, q, p);
            ++stored_;
        }
    }

    FBitmap* head = r.first < 0 ? &layer_ : Child(r.first);
    // A later run headed by such a filter is applied to the output so far rather than blended; the
    // run's own composite is discarded.
    if (head && head != &layer_ && head->IsFilterLayer() && !head->FindInActiveChildren() && n > 0) {
        if (head->visible && Contributes(r.first)) RunFilter(head, planesOut_, alphaOut_);
        return;
    }
    // The first non-empty run becomes the output as is; later runs blend onto it with the blend
    // record of their first element.
    if (IsUniform(alphaOut_, 0)) {
        planesOut_ = q;
        alphaOut_ = p;
    } else if (!IsUniform(p, 0) && head) {
        BlendOnto<D>(planesOut_, alphaOut_, *space_, q, p, *space_, RecordOf(head));
    }
}

template <class D>
void DisplayComposite<D>::Run() {
    // Unbounded layers are never clipped to their size here.
    if (!layer_.IsUnbounded() && geo_.Misses(layer_)) {
        alphaOut_ = Blk(0);
        return;
    }
    count_ = layer_.Count();
    Blk mask(0);
    if (count_ == 0 && layer_.IsGroup()) {  // a group without children shows nothing
        alphaOut_ = Blk(0);
        return;
    }
    // For a leaf layer the mask is checked first, so a zero mask skips rendering.
    if (count_ == 0) {
        D::Mask(layer_, mask, pos_, factor_, geo_.scale);
        if (IsUniform(mask, 0)) {
            alphaOut_ = Blk(0);
            return;
        }
        D::OwnPixels(layer_, pos_, planesOut_, alphaOut_, factor_, geo_.scale);
        ApplyDisplayMask(alphaOut_, mask);
        return;
    }
    ScanChildren();
    if (layer_.IsGroup()) {
        int visibleCount = 0, lastVisible = -1;
        for (int i = 0; i < count_; ++i) {
            if (Child(i) && Child(i)->visible) {
                ++visibleCount;
                lastVisible = i;
            }
        }
        if (visibleCount == 0) {
            alphaOut_ = Blk(0);
            return;
        }
        // Indexed children skip this shortcut and go through the run path.
        if (visibleCount == 1 && !IsIndexed(Child(lastVisible))) {
            // The one visible child is the group's picture; the group's own
            // opacity, companion and bounds still apply, as at full size.
            D::Mask(layer_, mask, pos_, factor_, geo_.scale);
            if (IsUniform(mask, 0)) {
                alphaOut_ = Blk(0);
                return;
            }
            // It keeps its own cached composites, as the group would have:
            // a root holding one group is served from the group's cache.
            FBitmap* only = Child(lastVisible);
            D::Composite(*only, planesOut_, alphaOut_, PosIn(only), factor_, geo_.scale, store_);
            ApplyDisplayMask(alphaOut_, mask);
            return;
        }
    }
    D::Mask(layer_, mask, pos_, factor_, geo_.scale);
    if (IsUniform(mask, 0)) {
        alphaOut_ = Blk(0);
        return;
    }
    // pos_ counts in 1/65536 pixel, so the cache is used only when the whole-pixel part is a
    // multiple of kCompositorTile on both axes.
    const bool aligned = ((pos_.x >> 16) & (kCompositorTile - 1)) == 0 && ((pos_.y >> 16) & (kCompositorTile - 1)) == 0;
    cached_ = aligned && D::UsesCache(geo_.scale);
    key_ = D::CacheKey(geo_.scale);
    start_ = layer_.IsGroup() ? 0 : -1;
    space_ = &layer_.GetColorSpace();
    if (cached_) {
        // The cache and the layer's change map are created on first cached use and kept on the
        // layer.
        if (!layer_.displayCache) layer_.displayCache = NewTileDisplayCache(&layer_);
        if (!layer_.ownChangeMap) layer_.ownChangeMap = new FBitmap::CacheFBitmapForDepot(&layer_);
    }
    BuildRuns();
    // Cleared so ProcessRun takes the first non-empty run directly.
    alphaOut_ = Blk(0);
    for (int n = 0; n < runCount_; ++n) ProcessRun(runs_[n], n);
    // The whole range is stored on every call, unless its single run already came from the cache.
    if (cached_ && store_ && !(runCount_ == 1 && runs_[0].fromCache))
        D::Insert(*layer_.displayCache, start_, count_ - 1, key_, geo_.cell, planesOut_, alphaOut_);
    ApplyDisplayMask(alphaOut_, mask);
}

template <class D>
void ReducedDisplayMask(FBitmap& layer, typename D::Blk& out, TmpPoint<int> sourcePos, int flags, int factor,
                        float scale) {
    using Blk = typename D::Blk;
    // fresh stays true until a factor has set out; the first factor is copied and later ones are
    // multiplied in.
    bool fresh = true;
    const auto takeIn = [&](const Blk& factorBlock) {
        if (fresh)
            out = factorBlock;
        else
            out.MultiplyMask(factorBlock);
        fresh = false;
    };
    if (flags & FBitmap::kAlphaCompanion) {
        FBitmap* companion = layer.companion;
        // A visible companion contributes its first plane; with no planes the mask is 0, and a
        // zero mask ends the product early.
        if (companion && companion->visible) {
            typename D::Planes cp;
            Blk ca(0);
            D::Composite(*companion, cp, ca, SourcePosInChild(sourcePos, companion->offset), factor, scale, false);
            if (cp.count >= 1) {
                takeIn(cp.plane[0]);
            } else {
                out = Blk(0);
                fresh = false;
            }
            if (IsUniform(out, 0)) return;
        } else if (fresh) {
            out = Blk(0xFFFF);
        }
    }
    if (flags & FBitmap::kAlphaBounds) {
        if (!layer.IsUnbounded()) {
            const TileGeometry geo(sourcePos, factor, scale);
            // A span outside a bounded layer zeroes the mask outright.
            if (geo.Misses(layer)) {
                out = Blk(0);
                return;
            }
            Blk bounds(0);
            D::Bounds(layer, sourcePos, factor, scale, bounds);
            takeIn(bounds);
        } else if (fresh) {
            out = Blk(0xFFFF);
        }
    }
    if (flags & FBitmap::kAlphaOpacity) {
        const std::uint16_t opacity = D::Opacity(layer.opacity);
        // A first opacity factor is used as it stands; a later one multiplies, with 0 and full
        // needing no pass over samples.
        if (fresh) {
            out = Blk(opacity);
            fresh = false;
        } else if (opacity == 0) {
            out = Blk(0);
        } else if (opacity != 0xFFFF) {
            out.MultiplyByValue(opacity);
        }
    }
    // With no flags selected the mask is full.
    if (fresh) out = Blk(0xFFFF);
    out.CollapseIfUniform();
}

}  // namespace

void MultiplyDisplayMask8(PixBlk8& alpha, const PixBlk8& mask) {
    // The product widens both to 16 bits and narrows back, three passes and
    // two blocks; x times full is x and x times 0 is 0, so a mask of those
    // two values gives the same bytes as an and.
    if (!alpha.HasStorage() || !mask.HasStorage() || !IsBinaryMask8(mask.Data())) {
        alpha.MultiplyMask(mask);
        return;
    }
    const std::uint8_t* m = mask.Data();
    std::uint8_t* a = alpha.UniqueData();
    for (int i = 0; i < PixBlk8::kSamples; ++i) a[i] &= m[i];
}

TmpPoint<int> SourcePosInChild(TmpPoint<int> sourcePos, TmpPoint<int> offset) {
    // Offsets are whole pixels, scaled by 65536 to the position's units. The difference is
    // computed in 64 bits, and ErrBadData is thrown when it leaves int range. Example: x 0 with
    // offset 10 gives -655360.
    const std::int64_t x = std::int64_t{sourcePos.x} - std::int64_t{offset.x} * 65536;
    const std::int64_t y = std::int64_t{sourcePos.y} - std::int64_t{offset.y} * 65536;
    constexpr std::int64_t kLow = std::numeric_limits<int>::min(), kHigh = std::numeric_limits<int>::max();
    if (x < kLow || x > kHigh || y < kLow || y > kHigh) VQGlobal::Throw(ErrBadData);
    return TmpPoint<int>(static_cast<int>(x), static_cast<int>(y));
}

void CompositeDisplayTile8AtPixel(FBitmap& layer, PixBlk8Planes& planesOut, PixBlk8& alphaOut, TmpPoint<int> p,
                                  int factor, float scale, bool storeInCache) {
    // Example: p.x 40000 gives 2621440000, above INT_MAX, so ErrBadData is thrown instead of
    // wrapping.
    const std::int64_t x = std::int64_t{p.x} * 65536, y = std::int64_t{p.y} * 65536;
    constexpr std::int64_t kLow = std::numeric_limits<int>::min(), kHigh = std::numeric_limits<int>::max();
    if (x < kLow || x > kHigh || y < kLow || y > kHigh) VQGlobal::Throw(ErrBadData);
    layer.CompositeDisplayTile8(planesOut, alphaOut, TmpPoint<int>(static_cast<int>(x), static_cast<int>(y)), factor,
                                scale, storeInCache);
}

void FBitmap::CompositeDisplayTile8(PixBlk8Planes& planesOut, PixBlk8& alphaOut, TmpPoint<int> sourcePos,
                                    int factor, float scale, bool storeInCache) {
    // A fresh DisplayComposite per call, so no per-tile state outlives the call.
    DisplayComposite<Depth8>(*this, planesOut, alphaOut, sourcePos, factor, scale, storeInCache).Run();
}

void FBitmap::CompositeDisplayTile16(PixBlk16Planes& planesOut, PixBlk16& alphaOut, TmpPoint<int> sourcePos,
                                     int factor, float scale, bool storeInCache) {
    DisplayComposite<Depth16>(*this, planesOut, alphaOut, sourcePos, factor, scale, storeInCache).Run();
}

void FBitmap::GetReducedAlphaTile8(PixBlk8& out, TmpPoint<int> sourcePos, int flags, int factor, float scale) {
    ReducedDisplayMask<Depth8>(*this, out, sourcePos, flags, factor, scale);
}

void FBitmap::GetReducedAlphaTile16(PixBlk16& out, TmpPoint<int> sourcePos, int flags, int factor, float scale) {
    ReducedDisplayMask<Depth16>(*this, out, sourcePos, flags, factor, scale);
}

}  // namespace VQ
