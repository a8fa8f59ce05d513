// Compositing a layer and its visible children into one 64 x 64 tile, with
// partial composites of runs of unchanged children kept per tile.
#include <cstdint>

#include "engine/core/scratch_buffer.h"
#include "engine/core/transfer_params.h"
#include "engine/layers/tree/change_map.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/pixels/plane_bridge.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

namespace {

constexpr int kTile = FBitmap::kTileSize;
constexpr float kFullSize = 1.0f;
// New partial composites stored per call, besides the whole range.
constexpr int kMaxStoredRuns = 3;

// Consecutive items composited together: -1 is the layer's own pixels.
struct ChildRun {
    int first;
    int last;
    std::uint8_t fromCache;
};

int TilesFor(int pixels) { return pixels > 0 ? (pixels - 1) / kTile + 1 : 0; }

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

// Applies the layer's own alpha (opacity, companion, bounds) to a composite.
void ApplyOwnAlpha(PixBlk16& alpha, const PixBlk16& own) {
    if (!own.HasStorage()) {
        const std::uint16_t v = own.Uniform();
        if (v == 0)
            alpha = PixBlk16(0);
        else if (v != 0xFFFF)
            alpha.MultiplyByValue(v);
        return;
    }
    if (alpha.IsEmpty()) return;
    if (alpha.IsFullUniform())
        alpha = own;
    else
        alpha.MultiplyByBlock(own);
}

// Blends (src, srcAlpha) onto (dst, dstAlpha): normal blending weighs the
// source colour by its share of the united coverage; the other types merge
// by the two alphas, and the coverage is united afterwards.
void ComposeOnto(PixBlk16Planes& dst, PixBlk16& dstAlpha, const FColors& dstSpace, const PixBlk16Planes& src,
                 const PixBlk16& srcAlpha, const FColors& srcSpace, const TransferParams& params) {
    PixBlk16 weight(0);
    if (params.blendType == TransferParams::kBlendNormal) {
        dstAlpha.UnionCoverage(srcAlpha, weight);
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

}  // namespace

FBitmap::DisplayTile8Compositor FBitmap::SetDisplayTile8Compositor(DisplayTile8Compositor compositor) {
    DisplayTile8Compositor old = gDisplayTile8;
    gDisplayTile8 = compositor;
    return old;
}

void FBitmap::ApplyOnCompose(PixBlk16Planes&, PixBlk16&, const PixBlk16&, TmpPoint<int>, const FColors&) {}

void FBitmap::CompositeTile(PixBlk16Planes& planesOut, PixBlk16& alphaOut, TmpPoint<int> p, bool storeInCache) {
    if (Wants8BitCompositing(root)) {
        PixBlk8Planes planes8;
        PixBlk8 alpha8(0);
        gDisplayTile8(*this, planes8, alpha8, p, 1, 0.0f, storeInCache);
        int count = planes8.count < 0 ? 0 : planes8.count;
        if (count > PixBlk16Planes::kMaxPlanes) count = PixBlk16Planes::kMaxPlanes;
        planesOut.Reset(count);
        for (int i = 0; i < count; ++i) planesOut.plane[i].FromPixBlk8(planes8.plane[i]);
        alphaOut.FromPixBlk8(alpha8);
        return;
    }
    const int x = p.x;
    const int y = p.y;
    if (!unbounded && (x < -(kTile - 1) || x >= width || y < -(kTile - 1) || y >= height)) {
        alphaOut = PixBlk16(0);
        return;
    }
    const int n = Count();
    constexpr int kOwnFlags = kAlphaOpacity | kAlphaCompanion | kAlphaBounds;

    if (n == 0) {
        alphaOut = PixBlk16(0);
        GetAlphaTile(alphaOut, p, kOwnFlags | kAlphaOwn);
        if (!alphaOut.IsEmpty()) {
            PixBlk16Planes planes;
            GetTileChannels(planes, p);
            planesOut = planes;
        } else {
            SetEmptyPlanes(planesOut, GetChannelCount());
        }
        return;
    }

    // Which children take part: a filter layer needs something ordinary
    // below it, unless it is the only visible filter layer.
    ScratchBuffer<std::uint8_t, 1024> take(n);
    bool ordinarySeen = false;
    int filters = 0;
    int lastFilter = -1;
    int visibleCount = 0;
    int lastVisible = -1;
    for (int i = 0; i < n; ++i) {
        FBitmap* child = (*this)[i];
        take[i] = 0;
        if (!child || !child->visible) continue;
        ++visibleCount;
        lastVisible = i;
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

    PixBlk16 ownAlpha(0);
    if (IsGroup()) {
        if (visibleCount == 0) {
            alphaOut = PixBlk16(0);
            return;
        }
        if (visibleCount == 1 && !IsIndexed((*this)[lastVisible])) {
            // One visible child is the group's picture; the group's own
            // opacity, companion and bounds still apply to it.
            FBitmap* only = (*this)[lastVisible];
            GetAlphaTile(ownAlpha, p, kOwnFlags);
            if (ownAlpha.IsEmpty()) {
                alphaOut = PixBlk16(0);
                return;
            }
            only->CompositeTile(planesOut, alphaOut, p - only->offset, false);
            ApplyOwnAlpha(alphaOut, ownAlpha);
            return;
        }
    }

    GetAlphaTile(ownAlpha, p, kOwnFlags);
    if (ownAlpha.IsEmpty()) {
        alphaOut = PixBlk16(0);
        return;
    }

    const TmpPoint<int> tile(x / kTile, y / kTile);
    const bool aligned = x % kTile == 0 && y % kTile == 0;
    const int start = IsGroup() ? 0 : -1;
    const FColors& cs = GetColorSpace();
    if (!displayCache) displayCache = new TileDisplayCache(this);
    if (!ownChangeMap) ownChangeMap = new CacheFBitmapForDepot(this);

    // The change map of item i: own pixels, or child i under this layer.
    const auto changeMapOf = [this](int i) -> CacheFBitmapForDepot* {
        if (i < 0) return ownChangeMap;
        FBitmap* child = (*this)[i];
        if (!child) return nullptr;
        if (child->parentChangeMap && !FitsGrid(*child->parentChangeMap, *this)) {
            delete child->parentChangeMap;
            child->parentChangeMap = nullptr;
        }
        if (!child->parentChangeMap) child->parentChangeMap = new CacheFBitmapForDepot(this);
        return child->parentChangeMap;
    };
    // Tests and clears the item's change bit, dropping cached runs over it.
    const auto takeChange = [&](int i) {
        CacheFBitmapForDepot* map = changeMapOf(i);
        if (!map || !map->TestTile(kFullSize, tile)) return false;
        map->SetTile(kFullSize, tile, false);
        displayCache->InvalidateChild(kFullSize, tile, i);
        return true;
    };

    ScratchBuffer<ChildRun, 256> runs(n + 2);
    int runCount = 0;
    const auto addRun = [&](int first, int last) { runs[runCount++] = ChildRun{first, last, 0}; };
    if (aligned) {
        int i = start;
        while (i < n && takeChange(i)) ++i;
        int runStart = start;
        if (i > 0) {
            addRun(start, i - 1);
            runStart = i;
        }
        for (; i < n; ++i) {
            const int prev = i - 1;
            bool split = false;
            if (runCount > 0 && i >= 0) {
                FBitmap* item = (*this)[i];
                split = item && (item->blendType != 1 || item->IsFilterLayer() || !(item->GetColorSpace() == cs));
            }
            if (takeChange(i) && i >= 0) split = true;
            if (split) {
                if (prev >= runStart) addRun(runStart, prev);
                addRun(i, i);
                runStart = i + 1;
            }
        }
        if (n - 1 >= runStart) addRun(runStart, n - 1);
    } else {
        addRun(start, n - 1);
    }

    alphaOut = PixBlk16(0);
    ScratchBuffer<FBitmap*, 1024> layers(n + 1);
    int stored = 0;
    for (int k = 0; k < runCount; ++k) {
        ChildRun& r = runs[k];
        PixBlk16Planes P;
        PixBlk16 A(0);

        if (aligned) {
            if (alphaOut.IsEmpty()) {
                if (displayCache->Lookup16(r.first, r.last, kFullSize, tile, planesOut, alphaOut)) {
                    r.fromCache = 1;
                    continue;  // landed in the output already
                }
            } else if (displayCache->Lookup16(r.first, r.last, kFullSize, tile, P, A)) {
                r.fromCache = 1;
            }
        }

        if (!r.fromCache) {
            int count = 0;
            for (int j = r.first; j <= r.last; ++j) {
                if (j < 0) {
                    layers[count++] = this;
                    continue;
                }
                FBitmap* child = (*this)[j];
                if (!child || !child->visible || !take[j]) continue;
                if (!child->IsFilterLayer()) {
                    const std::uint16_t state = child->GetAlphaFillState(p - child->offset, kAlphaAll);
                    if (state == kFillEmpty) continue;
                    // A full normal child hides everything below it in the run.
                    if (state == kFillFull && child->blendType == 1) count = 0;
                }
                layers[count++] = child;
            }

            for (int j = 0; j < count; ++j) {
                FBitmap* L = layers[j];
                if (L == this) {
                    A = PixBlk16(0);
                    GetAlphaTile(A, p, kAlphaOwn);
                    if (!A.IsEmpty()) {
                        P = PixBlk16Planes();
                        GetTileChannels(P, p);
                    }
                    continue;
                }
                const TmpPoint<int> lp = p - L->offset;
                if (L->IsFilterLayer() && !L->FindInActiveChildren()) {
                    if (k == 0) ApplyFilter(L, P, A, p, cs);
                    continue;
                }
                const FColors& lcs = L->GetColorSpace();
                TransferParams params;
                L->GetBlendParams(params);
                params.tileOriginX = Fixed16(x);
                params.tileOriginY = Fixed16(y);
                if (!A.HasStorage() && lcs == cs) {
                    if (A.Uniform() == 0) {
                        P = PixBlk16Planes();
                        L->CompositeTile(P, A, lp, false);
                        continue;
                    }
                    if (A.Uniform() == 0xFFFF) {
                        PixBlk16Planes T;
                        PixBlk16 TA(0);
                        L->CompositeTile(T, TA, lp, false);
                        if (!TA.IsEmpty()) P.Compose(cs, T, lcs, TA, params, A, TA);
                        continue;
                    }
                }
                PixBlk16Planes T;
                PixBlk16 TA(0);
                L->CompositeTile(T, TA, lp, false);
                if (!TA.IsEmpty()) ComposeOnto(P, A, cs, T, TA, lcs, params);
            }

            if (aligned && r.first < r.last && !(r.first == start && r.last == n - 1) && storeInCache &&
                stored < kMaxStoredRuns) {
                displayCache->Insert16(r.first, r.last, kFullSize, tile, P, A);
                ++stored;
            }
        }

        FBitmap* F = r.first < 0 ? this : (*this)[r.first];
        if (F && F != this && F->IsFilterLayer() && !F->FindInActiveChildren() && k > 0) {
            if (F->visible && take[r.first]) ApplyFilter(F, planesOut, alphaOut, p, cs);
            continue;
        }
        if (alphaOut.IsEmpty()) {
            planesOut = P;
            alphaOut = A;
        } else if (!A.IsEmpty()) {
            TransferParams params;
            if (F) F->GetBlendParams(params);
            ComposeOnto(planesOut, alphaOut, cs, P, A, cs, params);
        }
    }

    if (aligned && storeInCache && !(runCount == 1 && runs[0].fromCache))
        displayCache->Insert16(start, n - 1, kFullSize, tile, planesOut, alphaOut);

    ApplyOwnAlpha(alphaOut, ownAlpha);
}

std::uint16_t FBitmap::GetBlocksFillState(TmpPoint<int> origin, int columns, int rows) {
    bool first = true;
    std::uint16_t common = kFillMixed;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const TmpPoint<int> at(origin.x + c * kTile, origin.y + r * kTile);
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
