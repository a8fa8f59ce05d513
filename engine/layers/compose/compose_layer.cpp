// Composing a layer (with its subtree) into another layer's pixels, tile by
// tile, under a blend type and the coverage of the selection masks: how
// pasted pictures, moved selections, filters and merged layers land.
#include <cstdint>

#include "engine/core/palette.h"
#include "engine/core/transfer_params.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/compose/mask_list_selection.h"
#include "engine/layers/tree/mask_placement.h"
#include "engine/pixels/block_color_convert.h"
#include "engine/pixels/pix_blk.h"
#include "engine/pixels/pix_blk1.h"
#include "engine/pixels/plane_bridge.h"

namespace VQ {

namespace {

constexpr int kComposeTile = FBitmap::kTileSize;

bool Takes(const FBitmap* v) { return v && v->visible; }

// The layer's content rectangle moved to where it sits; an empty content
// rectangle stands for the single point at its offset.
TmpRect<int> PlacedBounds(FBitmap* layer, TmpPoint<int> at) {
    TmpRect<int> r;
    layer->GetBounds(r);
    r.Offset(at);
    return r;
}

void EmptyChannels(PixBlk16Planes& planes, const FColors& space) {
    planes.Reset(0);
    const int n = ChannelCountOf(space);
    for (int i = 0; i < n && i < PixBlk16Planes::kMaxPlanes; ++i) planes.Add(PixBlk16::EmptyBlock());
}

void CollapseAll(PixBlk16Planes& planes) {
    for (int i = 0; i < planes.count; ++i) planes.plane[i].CollapseIfUniform();
}

// Keeps only what a mask of the given depth can hold.
void QuantizeToDepth(PixBlk16& block, int bits) {
    if (bits == 1) {
        PixBlk1 b;
        b.FromThreshold(block, 0x8000);
        block.FromPixBlk1(b);
    } else if (bits == 8) {
        PixBlk8 b(block);
        block.FromPixBlk8(b);
    }
}

// Full wherever the block is not 0.
void Binarize(PixBlk16& block) {
    PixBlk1 b;
    b.FromThreshold(block, 1);
    block.FromPixBlk1(b);
}

// What the steps of composing one layer into another share.
struct ComposeJob {
    FBitmap& dest;
    FBitmap& source;
    const Array<FBitmap*>& masks;
    const TransferParams& params;
    const TmpRect<int>* clip;
    TmpPoint<int> off;  // the destination's place in the masks' coordinates
    bool invalidate;
    bool preview = false;  // the destination is its parent's preview layer
    FBitmap* lockedParentMask = nullptr;
    FBitmap* destinationMask = nullptr;
    TmpRect<int> area{};     // what may change, in the destination's coordinates
    TmpRect<int> content{};  // the destination's content rectangle
    const FColors* dcs = nullptr;
    const FColors* scs = nullptr;
    bool indexed = false;
    int maskBits = 16;
};

void TakeMasks(ComposeJob& job, bool useDestinationMask) {
    FBitmap* up = job.dest.parent;
    job.preview = up && up->previewLayer == &job.dest;
    job.lockedParentMask = up && up->mask && !up->mask->editable ? up->mask : nullptr;
    job.destinationMask = useDestinationMask ? job.dest.mask : nullptr;
}

// With a clip: the destination's rectangle within the clip and the content
// of every bounded mask. False when nothing is left.
bool ClipArea(ComposeJob& job, TmpRect<int>& R) {
    if (!R.Intersect(*job.clip)) return false;
    for (FBitmap* v : job.masks) {
        if (!Takes(v) || v->unbounded) continue;
        if (!R.Intersect(PlacedBounds(v, v->offset))) break;
    }
    return true;
}

// Without a clip: the destination's rectangle within the masks' content,
// the source's rectangle and, for a preview, its parent's locked mask.
bool MaskedArea(ComposeJob& job, TmpRect<int>& R) {
    TmpRect<int> tiles;
    GetMaskListBounds(R, tiles, &job.dest, job.masks, &job.off);
    if (!tiles.IsValid()) return false;
    if (!job.source.unbounded) R.Intersect(PlacedBounds(&job.source, job.source.offset + job.off));
    if (job.preview && job.lockedParentMask) {
        TmpRect<int> content;
        job.lockedParentMask->FindContentBounds(content, 0);
        content.Offset(job.lockedParentMask->offset + job.off);
        R.Intersect(content);
    }
    return true;
}

// The area that may change, found in the masks' coordinates and handed on
// in the destination's. False when there is none.
bool FindArea(ComposeJob& job) {
    TmpRect<int> R = PlacedBounds(&job.dest, job.off);
    if (!(job.clip ? ClipArea(job, R) : MaskedArea(job, R))) return false;
    if (!R.IsValid()) return false;
    R = R.Normalized();
    R -= job.off;
    job.area = R;
    return true;
}

// An indexed destination needs a palette with entries in use.
bool PaletteReady(FColors& dcs) {
    if (dcs.Mode() != ColorModeIndexed) return true;
    Palette* palette = dcs.GetPalette();
    if (!palette) return false;
    palette->BuildMaps();
    return palette->UsedCount() > 0;
}

// A tile where some visible mask is certainly empty is left out.
bool MasksSkipTile(const ComposeJob& job, TmpPoint<int> t) {
    for (FBitmap* v : job.masks)
        if (Takes(v) && v->GetTileFillState(t - v->offset + job.off) == kFillEmpty) return true;
    return false;
}

// Multiplies every visible mask of the list into M; false when one of them
// leaves nothing. A layer's own mask counts wherever it is not 0.
bool MultiplyListMasks(const ComposeJob& job, TmpPoint<int> t, PixBlk16& M) {
    for (FBitmap* v : job.masks) {
        if (!Takes(v)) continue;
        const TmpPoint<int> q = t - v->offset + job.off;
        PixBlk16 B(0);
        v->GetTile(B, q);
        if (v->parent && v->parent->mask == v) Binarize(B);
        if (B.IsEmpty()) return false;
        M.MultiplyMask(B);
        if (!v->unbounded) {
            TmpRect<int> vb;
            v->GetBounds(vb);
            PixBlk16 inside;
            inside.FromRect(q, vb);
            M.MultiplyMask(inside);
        }
    }
    return true;
}

// The coverage M of the tile: the destination's content, the clip, the
// masks and a preview's locked parent mask; false when it is empty.
bool TileCoverage(const ComposeJob& job, TmpPoint<int> t, PixBlk16& M) {
    M.FromRect(t, job.content);
    if (job.clip) {
        // Tiles reach past the clip; what lies outside it must stay as it
        // is, since only the clipped area is invalidated.
        PixBlk16 inClip;
        inClip.FromRect(t, job.area);
        M.MultiplyMask(inClip);
    }
    if (!MultiplyListMasks(job, t, M)) return false;
    if (job.preview && job.lockedParentMask) {
        PixBlk16 P(0);
        job.lockedParentMask->GetTile(P, MaskPoint(*job.lockedParentMask, t));
        P.Threshold(1);
        M.MultiplyMask(P);
    }
    if (job.indexed) M.Threshold(0x8000);
    M.CollapseIfUniform();
    return !M.IsEmpty();
}

void WriteColour(const ComposeJob& job, TmpPoint<int> t, PixBlk16Planes& planes) {
    CollapseAll(planes);
    job.dest.PutTileChannels(planes, t, false);
}

void WriteAlpha(const ComposeJob& job, TmpPoint<int> t, PixBlk16& alpha) {
    if (!job.destinationMask) return;
    alpha.CollapseIfUniform();
    job.destinationMask->PutTile(alpha, MaskPoint(*job.destinationMask, t), false);
}

// Erasing takes the covered share out of the destination's mask; colour
// stays only where some mask is left. Nothing without a mask.
bool EraseTile(const ComposeJob& job, TmpPoint<int> t, const PixBlk16& M, PixBlk16Planes& DP, PixBlk16& DA) {
    if (!job.destinationMask) return false;
    if (M.IsFullUniform()) {
        EmptyChannels(DP, *job.dcs);
        WriteColour(job, t, DP);
        job.destinationMask->PutTile(PixBlk16::EmptyBlock(), MaskPoint(*job.destinationMask, t), false);
        return true;
    }
    PixBlk16 keep(M);
    keep.Invert();
    DA.MultiplyMask(keep);
    DA.CollapseIfUniform();
    QuantizeToDepth(DA, job.maskBits);
    PixBlk16 T(DA);
    T.Threshold(1);
    for (int i = 0; i < DP.count; ++i) DP.plane[i].MultiplyMask(T);
    WriteColour(job, t, DP);
    WriteAlpha(job, t, DA);
    return true;
}

// Replacing moves the destination's mask toward the source's alpha by M,
// and its colour toward the source's by the source's share of the result.
void ReplaceTile(const ComposeJob& job, TmpPoint<int> t, const PixBlk16& M, const PixBlk16Planes& SP,
                 const PixBlk16& SA, PixBlk16Planes& DP, PixBlk16& DA) {
    DA.BlendBlockMasked(SA, M);
    PixBlk16 W(SA);
    W.MultiplyMask(M);
    W.DivideByBlock(DA);
    DP.Compose(*job.dcs, SP, *job.scs, W, TransferParams(TransferParams::kBlendNormal), W, W);
    WriteColour(job, t, DP);
    WriteAlpha(job, t, DA);
}

// Any blend type of the planes compositor, the source's alpha times M as
// its coverage; normal blending weighs by the share of the united coverage.
// False when the source covers nothing here.
bool BlendTile(const ComposeJob& job, TmpPoint<int> t, const PixBlk16& M, const PixBlk16Planes& SP, PixBlk16& SA,
               PixBlk16Planes& DP, PixBlk16& DA) {
    const int type = job.params.blendType;
    SA.MultiplyMask(M);
    if (SA.IsEmpty()) return false;
    PixBlk16 W(0);
    const TransferParams tileParams = job.params.ForTile(t.x, t.y, job.dest.width, job.dest.height);
    if (type == TransferParams::kBlendNormal) DA.UnionCoverage(SA, W);
    DP.Compose(*job.dcs, SP, *job.scs, W, tileParams, DA, SA);
    if (type != TransferParams::kBlendNormal) DA.UnionCoverage(SA, W);
    WriteColour(job, t, DP);
    WriteAlpha(job, t, DA);
    return true;
}

// Writes the tile by blend type; false when nothing was written.
bool WriteTile(const ComposeJob& job, TmpPoint<int> t, const PixBlk16& M, PixBlk16Planes& SP, PixBlk16& SA,
               PixBlk16Planes& DP, PixBlk16& DA) {
    const int type = job.params.blendType;
    if (type == TransferParams::kBlendErase) return EraseTile(job, t, M, DP, DA);
    // Normal over a full coverage and an opaque source: the source itself.
    if (type == TransferParams::kBlendNormal && M.IsFullUniform() && SA.IsFullUniform() && job.destinationMask &&
        *job.dcs == *job.scs) {
        WriteColour(job, t, SP);
        WriteAlpha(job, t, SA);
        return true;
    }
    if (type == TransferParams::kBlendReplace) {
        ReplaceTile(job, t, M, SP, SA, DP, DA);
        return true;
    }
    return BlendTile(job, t, M, SP, SA, DP, DA);
}

// One destination tile: the source's composite under the coverage, written
// into the destination's channels and mask by blend type.
void ComposeTile(const ComposeJob& job, TmpPoint<int> t) {
    if (MasksSkipTile(job, t)) return;
    PixBlk16Planes SP;
    PixBlk16 SA(0);
    job.source.CompositeTile(SP, SA, t - job.source.offset, false);
    PixBlk16 M;
    if (!TileCoverage(job, t, M)) return;

    PixBlk16Planes DP;
    job.dest.GetTileChannels(DP, t);
    PixBlk16 DA(0xFFFF);
    if (job.destinationMask) {
        DA = PixBlk16(0);
        job.destinationMask->GetTile(DA, MaskPoint(*job.destinationMask, t));
    }
    if (WriteTile(job, t, M, SP, SA, DP, DA)) job.dest.InvalidateTileIn(t, job.area, job.invalidate);
}

}  // namespace

void FBitmap::InvalidateTileIn(TmpPoint<int> p, const TmpRect<int>& r, bool enabled) {
    if (!enabled) return;
    TmpRect<int> area(p.x, p.y, p.x + kComposeTile - 1, p.y + kComposeTile - 1);
    if (!area.Intersect(r)) return;
    InvalidateRect(area, true);
    const int planes = GetPlaneCount();
    for (int i = 0; i < planes; ++i) {
        FBitmap* plane = GetPlane(i);
        if (plane && plane->editable) plane->InvalidateRect(area, true);
    }
    if (mask && mask->editable) mask->InvalidateRect(MaskRect(*mask, area), true);
}

void FBitmap::Compose(TransferParams params, FBitmap* source, const Array<FBitmap*>& masks, bool useDestinationMask,
                      bool invalidate, int /*reserved*/, const TmpRect<int>* clip, const TmpPoint<int>* offset) {
    if (!source || !visible || !editable) return;
    ComposeJob job{*this, *source, masks, params, clip, offset ? *offset : TmpPoint<int>(0, 0), invalidate};
    TakeMasks(job, useDestinationMask);
    if (!FindArea(job)) return;
    TmpRect<int> tileRect = job.area;
    tileRect.FloorDiv(kComposeTile, kComposeTile);

    GetBounds(job.content);
    FColors& dcs = GetColorSpace();
    job.dcs = &dcs;
    job.scs = &source->GetColorSpace();
    const ConversionPrecisionScope precision(GetPixelBits(0));
    if (!PaletteReady(dcs)) return;
    job.indexed = IsIndex();
    job.maskBits = job.destinationMask ? job.destinationMask->GetPixelBits(16) : 16;

    for (int row = tileRect.y1; row <= tileRect.y2; ++row)
        for (int col = tileRect.x1; col <= tileRect.x2; ++col) ComposeTile(job, {col * kComposeTile, row * kComposeTile});
}

void FBitmap::ComposeFrom(const TransferParams& params, FBitmap* source, bool useDestinationMask) {
    Compose(params, source, Array<FBitmap*>(), useDestinationMask, true, 0, nullptr, nullptr);
}

void FBitmap::ComposeIntoParent() {
    FBitmap* up = parent;
    if (!up || !visible) return;
    TransferParams params;
    GetBlendParams(params);
    const bool hidden = !up->visible;
    if (hidden) up->SetVisibleEx(true, true);
    struct Rehide {
        FBitmap* layer;
        bool active;
        ~Rehide() {
            if (active) layer->SetVisibleEx(false, true);
        }
    } rehide{up, hidden};
    up->Compose(params, this, Array<FBitmap*>(), true, true, 0, nullptr, nullptr);
}

}  // namespace VQ
