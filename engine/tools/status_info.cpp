/*
 * Keeps the engine's status slots and fills them from the pointer. PostInfo takes ownership of
 * each value and puts it in the first slot whose current value accepts its kind, deleting the old
 * value. ResetInfo refills the list with empty values. The point, colour and size posters build
 * values and hand them to PostInfo. PostSizeInfo resets first, so its slots fill in the order
 * colour, point, size.
 */
#include "engine/tools/status_info.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "engine/core/palette.h"
#include "engine/layers/tree/fbitmap_root.h"

namespace VQ {
namespace {

// Truncation toward zero, saturated: a pointer far outside the label must
// not turn into an undefined conversion.
int TruncateToInt(float v) {
    // NaN fails the self-comparison and gives 0. Otherwise the value truncates toward zero: 70.9
    // gives 70 and -0.5 gives 0.
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int>(v);
}

// The index sits in the high byte, so 0x2A00 gives 42.
int IndexOfColourValue(std::uint16_t value) { return (value >> 8) & 0xFF; }

}  // namespace

// Deletes every held value, then adds infoSlotLimit empty values and returns the new count. A
// negative limit leaves no slots. The unique_ptr owns each empty value until Add has taken it.
int Pinsel::ResetInfo() {
    for (Info*& info : infoSlots) {
        delete info;
        info = nullptr;
    }
    infoSlots.RemoveAll();
    for (int i = 0; i < infoSlotLimit; ++i) {
        std::unique_ptr<Info> empty(new InfoEmpty);
        infoSlots.Add(empty.get());
        empty.release();
    }
    return infoSlots.Count();
}

void Pinsel::PostInfo(Info* info) {
    std::unique_ptr<Info> value(info);
    if (!value) return;
    const int kind = value->GetKind();
    // Replaces the first slot in list order that is null or whose value accepts the kind. An empty
    // value accepts any kind, and a colour value accepts any colour kind.
    for (Info*& slot : infoSlots) {
        if (slot && !slot->IsSameSlot(kind)) continue;
        delete slot;
        slot = value.release();
        return;
    }
    // Reached when no slot matched. Unless the limit is negative, the unique_ptr deletes the value
    // on return; a negative limit appends it instead.
    if (infoSlotLimit >= 0) return;  // a full set of slots takes no new kind
    infoSlots.Add(value.get());
    value.release();
}

void Pinsel::PostPointInfo(const TmpPoint<float>& p, int kind) {
    TmpPoint<float> shown = p;
    // An event redirected to a floating layer shows the point in that
    // layer's own coordinates.
    if (savedTarget && target) {
        // An offset of (100, 200) turns (101.5, 202) into (1.5, 2).
        shown.x -= static_cast<float>(target->offset.x);
        shown.y -= static_cast<float>(target->offset.y);
    }
    switch (kind) {
        case InfoKindPoint: PostInfo(new InfoPoint(shown.x, shown.y)); break;
        case InfoKindPoint1: PostInfo(new InfoPoint1(shown.x, shown.y)); break;
        case InfoKindPoint2: PostInfo(new InfoPoint2(shown.x, shown.y)); break;
        default: break;
    }
}

void Pinsel::PostColorInfo(const TmpPoint<float>& p) {
    // The readout layer comes first, then the guide layer, then the target; with none of them
    // nothing is posted.
    FBitmap* layer = colourReadoutLayer.Get();
    if (!layer) layer = guideLayer;
    if (!layer) layer = target;
    if (!layer) return;
    const TmpPoint<int> at(TruncateToInt(p.x), TruncateToInt(p.y));

    FBitmap* indexLayer = guideLayer ? guideLayer->GetChild(0) : nullptr;
    // This path needs the guide layer's first child to be an index layer. Children are walked from
    // last to first, skipping null, hidden and blend-type-0 ones.
    if (layer->IsGroup() && layer->GetChildCount() > 0 && indexLayer && indexLayer->GetKind() == LayerKindIndex) {
        bool haveFallback = false;
        int fallback = 0;
        for (int i = layer->GetChildCount() - 1; i >= 0; --i) {
            FBitmap* child = layer->GetChild(i);
            if (!child || !child->visible || child->blendType == 0) continue;
            FColor colour;
            if (child->GetColorAt(at, colour) != 0 && colour.mode == ColorModeIndexed) {
                PostInfo(new InfoIndexColor(IndexOfColourValue(colour.value), child));
                return;
            }
            if (haveFallback) continue;
            // Only the first child with a palette, in that order, sets the fallback. Its
            // transparent index is posted against the guide layer's first child when no child gave
            // an indexed colour.
            if (Palette* palette = child->FindPalette()) {
                fallback = palette->Transparent();
                haveFallback = true;
            }
        }
        if (haveFallback) PostInfo(new InfoIndexColor(fallback, indexLayer));
        return;
    }

    FColor colour;
    // A zero result means there is no colour at the point, so nothing is posted; the same holds
    // for any mode not handled below.
    if (layer->GetColorAt(at, colour) == 0) return;
    switch (colour.mode) {
        case ColorModeGray: {
            const std::uint16_t* c = colour.Components();
            PostInfo(new InfoGray(c ? c[0] : colour.value));
            break;
        }
        case ColorModeRGB: PostInfo(new InfoRGB(colour.rgb.red, colour.rgb.green, colour.rgb.blue)); break;
        case ColorModeCMYK:
            PostInfo(new InfoCMYK(colour.cmyk.cyan, colour.cmyk.magenta, colour.cmyk.yellow, colour.cmyk.black));
            break;
        case ColorModeIndexed: PostInfo(new InfoIndexColor(IndexOfColourValue(colour.value), guideLayer)); break;
        default: break;
    }
}

void Pinsel::PostSizeInfo(const TmpPoint<float>& p) {
    ResetInfo();
    PostColorInfo(p);
    PostPointInfo(p, InfoKindPoint);
    FBitmapRoot* root = GetDocumentRoot();
    if (!root) return;

    TmpRect<int> rect;
    // With a selection, the size is the content bounds of plane 0 when it is visible. Otherwise it
    // is the union of the visible active children's bounds, each moved by its absolute offset. For
    // example, 10x4 at (20, 30) and 5x5 at (40, 30) give 25 by 5.
    if (root->HasSelection()) {
        FBitmap* mask = root->GetPlane(0);
        if (mask && mask->visible) mask->FindContentBounds(rect, 0);
    } else {
        for (FBitmap* layer : root->ActiveChildren()) {
            if (!layer || !layer->visible) continue;
            TmpRect<int> bounds;
            layer->GetBounds(bounds);
            if (!bounds.IsValid()) continue;
            TmpPoint<int> offset;
            layer->GetAbsoluteOffset(offset, false, nullptr);
            bounds.Offset(offset);
            rect.Union(bounds.Normalized());
        }
    }
    if (!rect.IsValid()) return;
    PostInfo(new InfoSize(static_cast<float>(rect.Width()), static_cast<float>(rect.Height())));
}

}  // namespace VQ
