// Composing a layer (with its subtree) into another layer's pixels, tile by
// tile, under a blend type and the coverage of the selection masks: how
// pasted pictures, moved selections, filters and merged layers land.
#include <cstdint>

#include "engine/core/palette.h"
#include "engine/core/transfer_params.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/compose/mask_list_selection.h"
#include "engine/pixels/block_color_convert.h"
#include "engine/pixels/pix_blk.h"
#include "engine/pixels/pix_blk1.h"
#include "engine/pixels/plane_bridge.h"

namespace VQ {

namespace {

constexpr int kTile = FBitmap::kTileSize;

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

}  // namespace

void FBitmap::InvalidateTileIn(TmpPoint<int> p, const TmpRect<int>& r, bool enabled) {
    if (!enabled) return;
    TmpRect<int> area(p.x, p.y, p.x + kTile - 1, p.y + kTile - 1);
    if (!area.Intersect(r)) return;
    InvalidateRect(area, true);
    const int planes = GetPlaneCount();
    for (int i = 0; i < planes; ++i) {
        FBitmap* plane = GetPlane(i);
        if (plane && plane->editable) plane->InvalidateRect(area, true);
    }
    if (mask && mask->editable) mask->InvalidateRect(area, true);
}

void FBitmap::Compose(TransferParams params, FBitmap* source, const Array<FBitmap*>& masks, bool useDestinationMask,
                      bool invalidate, int /*reserved*/, const TmpRect<int>* clip, const TmpPoint<int>* offset) {
    if (!source || !visible || !editable) return;
    FBitmap* up = parent;
    const bool preview = up && up->previewLayer == this;
    FBitmap* lockedParentMask = up && up->mask && !up->mask->editable ? up->mask : nullptr;
    FBitmap* destinationMask = useDestinationMask ? mask : nullptr;
    const TmpPoint<int> off = offset ? *offset : TmpPoint<int>(0, 0);

    // The area, in the masks' coordinates first.
    TmpRect<int> R = PlacedBounds(this, off);
    if (clip) {
        if (!R.Intersect(*clip)) return;
        for (FBitmap* v : masks) {
            if (!Takes(v) || v->unbounded) continue;
            if (!R.Intersect(PlacedBounds(v, v->offset))) break;
        }
    } else {
        TmpRect<int> tiles;
        GetMaskListBounds(R, tiles, this, masks, &off);
        if (!tiles.IsValid()) return;
        if (!source->unbounded) R.Intersect(PlacedBounds(source, source->offset + off));
        if (preview && lockedParentMask) {
            TmpRect<int> content;
            lockedParentMask->FindContentBounds(content, 0);
            content.Offset(off);
            R.Intersect(content);
        }
    }
    if (!R.IsValid()) return;
    R = R.Normalized();
    R -= off;
    TmpRect<int> tileRect = R;
    tileRect.FloorDiv(kTile, kTile);

    TmpRect<int> content;
    GetBounds(content);
    FColors& dcs = GetColorSpace();
    FColors& scs = source->GetColorSpace();
    const ConversionPrecisionScope precision(GetPixelBits(0));
    if (dcs.Mode() == ColorModeIndexed) {
        Palette* palette = dcs.GetPalette();
        if (!palette) return;
        palette->BuildMaps();
        if (palette->UsedCount() <= 0) return;
    }
    const bool indexed = IsIndex();
    const int maskBits = destinationMask ? destinationMask->GetPixelBits(16) : 16;

    for (int row = tileRect.y1; row <= tileRect.y2; ++row) {
        for (int col = tileRect.x1; col <= tileRect.x2; ++col) {
            const TmpPoint<int> t(col * kTile, row * kTile);
            bool skip = false;
            for (FBitmap* v : masks) {
                if (Takes(v) && v->GetTileFillState(t - v->offset + off) == kFillEmpty) {
                    skip = true;
                    break;
                }
            }
            if (skip) continue;

            PixBlk16Planes SP;
            PixBlk16 SA(0);
            source->CompositeTile(SP, SA, t - source->offset, false);

            PixBlk16 M;
            M.FromRect(t, content);
            if (clip) {
                // Tiles reach past the clip; what lies outside it must stay
                // as it is, since only the clipped area is invalidated.
                PixBlk16 inClip;
                inClip.FromRect(t, R);
                M.MultiplyMask(inClip);
            }
            for (FBitmap* v : masks) {
                if (!Takes(v)) continue;
                const TmpPoint<int> q = t - v->offset + off;
                PixBlk16 B(0);
                v->GetTile(B, q);
                if (v->parent && v->parent->mask == v) Binarize(B);
                if (B.IsEmpty()) {
                    skip = true;
                    break;
                }
                M.MultiplyMask(B);
                if (!v->unbounded) {
                    TmpRect<int> vb;
                    v->GetBounds(vb);
                    PixBlk16 inside;
                    inside.FromRect(q, vb);
                    M.MultiplyMask(inside);
                }
            }
            if (skip) continue;
            if (preview && lockedParentMask) {
                PixBlk16 P(0);
                lockedParentMask->GetTile(P, t);
                P.Threshold(1);
                M.MultiplyMask(P);
            }
            if (indexed) M.Threshold(0x8000);
            M.CollapseIfUniform();
            if (M.IsEmpty()) continue;

            PixBlk16Planes DP;
            GetTileChannels(DP, t);
            PixBlk16 DA(0xFFFF);
            if (destinationMask) {
                DA = PixBlk16(0);
                destinationMask->GetTile(DA, t);
            }
            const auto writeColour = [&](PixBlk16Planes& planes) {
                CollapseAll(planes);
                PutTileChannels(planes, t, false);
            };
            const auto writeAlpha = [&](PixBlk16& alpha) {
                if (!destinationMask) return;
                alpha.CollapseIfUniform();
                destinationMask->PutTile(alpha, t, false);
            };

            const int type = params.blendType;
            if (type == TransferParams::kBlendErase) {
                if (!destinationMask) continue;
                if (M.IsFullUniform()) {
                    EmptyChannels(DP, dcs);
                    writeColour(DP);
                    destinationMask->PutTile(PixBlk16::EmptyBlock(), t, false);
                } else {
                    PixBlk16 keep(M);
                    keep.Invert();
                    DA.MultiplyMask(keep);
                    DA.CollapseIfUniform();
                    QuantizeToDepth(DA, maskBits);
                    PixBlk16 T(DA);
                    T.Threshold(1);
                    for (int i = 0; i < DP.count; ++i) DP.plane[i].MultiplyMask(T);
                    writeColour(DP);
                    writeAlpha(DA);
                }
            } else if (type == TransferParams::kBlendNormal && M.IsFullUniform() && SA.IsFullUniform() &&
                       destinationMask && dcs == scs) {
                writeColour(SP);
                writeAlpha(SA);
            } else if (type == TransferParams::kBlendReplace) {
                DA.BlendBlockMasked(SA, M);
                PixBlk16 W(SA);
                W.MultiplyMask(M);
                W.DivideByBlock(DA);
                DP.Compose(dcs, SP, scs, W, TransferParams(TransferParams::kBlendNormal), W, W);
                writeColour(DP);
                writeAlpha(DA);
            } else {
                SA.MultiplyMask(M);
                if (SA.IsEmpty()) continue;
                PixBlk16 W(0);
                const TransferParams tileParams = params.ForTile(t.x, t.y, width, height);
                if (type == TransferParams::kBlendNormal) DA.UnionCoverage(SA, W);
                DP.Compose(dcs, SP, scs, W, tileParams, DA, SA);
                if (type != TransferParams::kBlendNormal) DA.UnionCoverage(SA, W);
                writeColour(DP);
                writeAlpha(DA);
            }
            InvalidateTileIn(t, R, invalidate);
        }
    }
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
