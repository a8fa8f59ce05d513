// What the attributed units share, and changes of their colour, text,
// picture and frame attributes, each with its undo records.

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/transfer_params.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/vector/attribute_summary.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_bitmap.h"
#include "engine/vector/fstroke_edit_undo.h"
#include "engine/vector/fstroke_undo_records.h"
#include "engine/vector/fstroke_unit.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/fstroke_unit_mesh.h"

namespace VQ::FStroke {
namespace {

// The kind filter of ReplaceAttr that accepts every attribute.
constexpr std::int32_t kAnyAttributeKind = 512;

// With a name, the units are the ones found by that name; otherwise they are the attributed units.
void SelectUnits(Basis& layer, const char* unitName, BaseList& units) {
    if (unitName)
        layer.FindUnits(units, unitName);
    else
        layer.CollectAttributedUnits(units);
}

bool IsSpecialName(const Base* b) { return b->name && b->name[0] == '-'; }

// Label fields are named with a leading hyphen; an edited field becomes
// plain text.
void ClearSpecialName(Base* unit, bool clear, bool wantUndo, UndoAry& records) {
    // Does nothing unless clearing is asked for and the name starts with a hyphen; the old name is
    // recorded before it is removed.
    if (!clear || !IsSpecialName(unit)) return;
    if (wantUndo) records.Add(new UndoChgName(unit, unit->name));
    unit->SetName(nullptr);
}

// The style all characters of the text share.
CharStyle CommonStyle(const AttrString& text) {
    Array<CharStyle> chars(0, kArrayGrowStep);
    text.ExpandToChars(chars);
    CharStyle common;
    // Empty text yields a default style; otherwise the first character's style is narrowed by each
    // later character through IntersectMask.
    if (chars.IsEmpty()) return common;
    common = chars[0];
    for (std::int32_t i = 1; i < chars.Count(); ++i) common.IntersectMask(chars[i]);
    return common;
}

// Where a mesh text sits across its lines, from its alignment fractions.
std::int32_t MeshVerticalAlign(const UnitMesh& mesh, bool vertical) {
    const float u = mesh.alignU;
    const float v = mesh.alignV;
    float tested = 0;
    switch (mesh.sourceDirection & 3) {
    case 0: tested = vertical ? u : v; break;
    case 1: tested = vertical ? 1 - u : 1 - v; break;
    case 2: tested = vertical ? 1 - v : u; break;
    default: tested = vertical ? v : 1 - u; break;
    }
    if (vertical) return tested == 0.0f ? 2 : tested == 1.0f ? 0 : 1;
    return tested == 0.0f ? 0 : tested == 1.0f ? 2 : 1;
}

AttributeSummary SummaryOf(const Unit& unit, const AttrString& text) {
    AttributeSummary s(CommonStyle(text));
    s.horizontalAlign = text.alignment;
    s.direction = text.direction;
    // Bezier units report their arc layout but no vertical alignment, meshes report both, and any
    // other kind reports neither.
    if (unit.Kind() == KindUnitBez) {
        s.style.setMask &= ~AttributeSummary::MaskVerticalAlign;
        s.shapeMode = static_cast<const UnitBez&>(unit).arcLayout;
    } else if (unit.Kind() == KindUnitMesh) {
        const auto& mesh = static_cast<const UnitMesh&>(unit);
        s.verticalAlign = MeshVerticalAlign(mesh, text.IsVertical());
        s.shapeMode = mesh.pathMode;
    } else {
        s.style.setMask &= ~(AttributeSummary::MaskVerticalAlign | AttributeSummary::MaskShapeMode);
    }
    // A unit without Crct always reports ShapeFree, whatever its kind stored.
    if (!unit.GetCrct()) s.shapeMode = AttributeSummary::ShapeFree;
    return s;
}

// Swaps a changed clone into a slot: the record first, then the clone
// enters the layer and the slot.
void SwapInto(Basis& layer, Unit* unit, int slot, Attr* fresh, UndoAry& records) {
    records.Add(new UndoSetAttr(unit, slot, true));
    layer.Insert(fresh);
    unit->SetAttr(fresh, slot);
}

// Does nothing when no record was taken, so an untouched layer is not redrawn.
void AfterChange(Basis& layer, UndoAry& records) {
    if (records.IsEmpty()) return;
    layer.Invalidate(true);
    records.Add(new UndoGuideDirty(&layer));
}

// Replaces every attribute of the kind in the attributed units by a clone
// that `change` adjusts, refitting each changed unit.
template <class Change>
UndoAry* ReplaceKind(Basis& layer, std::int32_t kind, bool wantUndo, Change change) {
    BaseList units(0, kArrayGrowStep);
    layer.CollectAttributedUnits(units);
    auto records = std::make_unique<UndoAry>();
    for (Base* b : units) {
        auto* unit = static_cast<Unit*>(b);
        bool replaced = false;
        for (int slot = 0; slot < kUnitAttributeSlots; ++slot) {
            Attr* a = unit->GetAttribute(slot);
            if (!a || a->Kind() != kind) continue;
            // An attribute whose Clone returns null is left in place.
            std::unique_ptr<Attr> fresh(static_cast<Attr*>(a->Clone()));
            if (!fresh) continue;
            change(*fresh);
            SwapInto(layer, unit, slot, fresh.release(), *records);
            replaced = true;
        }
        if (!replaced) continue;
        // Each changed unit is refitted and adds its own Invalidate call and guide record. When
        // wantUndo is true and nothing matched, the returned list is empty, not null.
        records->Add(unit->FitToText(true, 0, false, 0, 0));
        layer.Invalidate(true);
        records->Add(new UndoGuideDirty(&layer));
    }
    return wantUndo ? records.release() : nullptr;
}

// The units of the selection in turn for the path-wise replacements: a unit
// whose path already has a handled unit loses its slot-0 attribute; `give`
// decides for the others (and answers whether the unit counts as handled).
template <class Give>
UndoAry* ReplacePathwise(Basis& layer, const char* unitName, Give give) {
    BaseList units(0, kArrayGrowStep);
    SelectUnits(layer, unitName, units);
    if (units.IsEmpty()) return nullptr;
    auto records = std::make_unique<UndoAry>();
    BaseList handled(0, kArrayGrowStep);
    for (Base* b : units) {
        // Only Bezier units take part; the others are skipped.
        if (b->Kind() != KindUnitBez) continue;
        auto* unit = static_cast<Unit*>(b);
        bool samePath = false;
        for (Base* h : handled)
            if (unit->InSamePath(h)) samePath = true;
        if (samePath) {
            // Once a unit of a path is handled, later units of that path lose their slot-0
            // attribute, with an undo record for each.
            if (unit->GetAttribute(0)) {
                records->Add(new UndoSetAttr(unit, 0, true));
                unit->SetAttr(nullptr, 0);
            }
            continue;
        }
        if (give(unit, *records)) handled.Add(unit);
    }
    AfterChange(layer, *records);
    // The list is always returned; callers drop it when no undo is wanted.
    return records.release();
}

}  // namespace

// Makes a new 8-bit RGB layer of the picture's size and composes the picture into it with normal
// blending. The picture is drawn at a zero offset, so the copy starts at its own origin. The
// picture's offset is put back on success and on a throw. The scale is cut to a whole number, so
// 2.7 becomes 2.
FBitmap* FlattenedPictureCopy(FBitmap* picture) {
    std::unique_ptr<FBitmap> rgb(NewRGBLayer(picture->width, picture->height, true, false, 8));
    // A null from NewRGBLayer is raised as ErrNoMemory.
    if (!rgb) VQGlobal::Throw(ErrNoMemory);
    const TmpPoint<int> offset = picture->offset;
    picture->offset = {0, 0};
    try {
        rgb->ComposeFrom(TransferParams(TransferParams::kBlendNormal, -1), picture, true);
    } catch (...) {
        picture->offset = offset;
        throw;
    }
    picture->offset = offset;
    rgb->scale = static_cast<float>(static_cast<std::int32_t>(picture->scale));
    return rgb.release();
}


// Intersects the summaries of every text attribute of the selection and collects a copy of each
// non-empty data block. It returns null when the selection holds no text.
AttributeSummary* Basis::GetActiveAttributes() {
    BaseList units(0, kArrayGrowStep);
    CollectAttributedUnits(units);
    std::unique_ptr<AttributeSummary> result;
    std::vector<AlignedBuffer<char>> blocks;
    for (Base* b : units) {
        auto* unit = static_cast<Unit*>(b);
        for (int slot = 0; slot < kUnitAttributeSlots; ++slot) {
            Attr* a = unit->GetAttribute(slot);
            if (!a || a->Kind() != KindAttrString) continue;
            const auto& text = static_cast<const AttrString&>(*a);
            if (text.dataBlock.Count() > 0) blocks.push_back(text.dataBlock);
            const AttributeSummary s = SummaryOf(*unit, text);
            if (!result)
                result = std::make_unique<AttributeSummary>(s);
            else
                result->IntersectMask(s);
        }
    }
    if (!result) return nullptr;
    // MaskDataBlocks is set only when at least one block was found, and cleared otherwise.
    result->style.setMask &= ~AttributeSummary::MaskDataBlocks;
    if (!blocks.empty()) result->style.setMask |= AttributeSummary::MaskDataBlocks;
    result->dataBlocks = std::move(blocks);
    return result.release();
}

UndoAry* Basis::SetUnitAttributes(const char* unitName, const char* newText, const AttributeSummary* summary,
                                  bool clearSpecialNames, bool fontCheck, bool* fontSubstituted, bool wantUndo) {
    // The flag is reset first, so it reports only substitutions made by this call.
    if (fontSubstituted) *fontSubstituted = false;
    if (!newText && !summary) return nullptr;
    BaseList units(0, kArrayGrowStep);
    SelectUnits(*this, unitName, units);
    if (units.IsEmpty()) return nullptr;
    AttributeSummary working;
    // Without a summary, the working summary carries an empty mask, and newText is the only change
    // passed on.
    working.style.setMask = 0;
    if (summary) working = *summary;
    auto records = std::make_unique<UndoAry>();
    for (Base* b : units) {
        auto* unit = static_cast<Unit*>(b);
        ClearSpecialName(unit, clearSpecialNames, wantUndo, *records);
        bool replaced = false;
        // Records are gathered whatever wantUndo is, so AfterChange still sees that something
        // changed; they are returned only when wantUndo is true.
        records->Add(Unit::ApplyTextStyle(unit, working, newText, fontCheck, &replaced, true));
        if (replaced && fontSubstituted) *fontSubstituted = true;
    }
    AfterChange(*this, *records);
    return wantUndo ? records.release() : nullptr;
}

// Intersects every colour attribute of the selection, with mergeMode nonzero selecting the merge
// form of IntersectMask. It returns null when no colour is found.
AttrColor* Basis::GetActiveColor(int mergeMode) {
    BaseList units(0, kArrayGrowStep);
    CollectAttributedUnits(units);
    std::unique_ptr<AttrColor> result;
    for (Base* b : units)
        for (int slot = 0; slot < kUnitAttributeSlots; ++slot) {
            Attr* a = static_cast<Unit*>(b)->GetAttribute(slot);
            if (!a || a->Kind() != KindAttrColor) continue;
            const auto& colour = static_cast<const AttrColor&>(*a);
            if (!result) {
                result.reset(colour.Clone());
                // In merge mode, the first colour is also passed through IntersectMask against
                // itself.
                if (mergeMode != 0) result->IntersectMask(*result, true);
            } else {
                result->IntersectMask(colour, mergeMode != 0);
            }
        }
    return result.release();
}

UndoAry* Basis::SetActiveColor(const AttrColor* colour, int mergeMode, bool wantUndo) {
    if (!colour) return nullptr;
    // Each colour attribute is replaced by a clone that takes the masked fields of the given
    // colour.
    return ReplaceKind(*this, KindAttrColor, wantUndo,
                       [&](Attr& a) { static_cast<AttrColor&>(a).CopyMasked(*colour, mergeMode != 0); });
}

AttrBitmapFrame* Basis::GetFrameInfo() {
    BaseList units(0, kArrayGrowStep);
    CollectAttributedUnits(units);
    std::unique_ptr<AttrBitmapFrame> result;
    for (Base* b : units)
        for (int slot = 0; slot < kUnitAttributeSlots; ++slot) {
            Attr* a = static_cast<Unit*>(b)->GetAttribute(slot);
            if (!a || a->Kind() != KindAttrBitmapFrame) continue;
            const auto& frame = static_cast<const AttrBitmapFrame&>(*a);
            // Settings only: a copy over the picture would join the
            // picture's referrers and dangle there once deleted.
            if (!result)
                result.reset(frame.CloneSettings());
            else
                result->IntersectMask(frame);
        }
    return result.release();
}

UndoAry* Basis::SetFrameInfo(const AttrBitmapFrame* settings, bool wantUndo) {
    if (!settings) return nullptr;
    // Each frame attribute is replaced by a clone that takes the masked fields of the given
    // settings.
    return ReplaceKind(*this, KindAttrBitmapFrame, wantUndo,
                       [&](Attr& a) { static_cast<AttrBitmapFrame&>(a).CopyMasked(*settings); });
}

// Puts a clone of the template into slot 0 of one unit per path, as long as the current attribute
// passes the kind filter.
UndoAry* Basis::ReplaceAttr(const char* unitName, const Attr* templ, std::int32_t kindFilter, bool clearSpecialNames,
                            bool wantUndo) {
    if (!templ) return nullptr;
    std::unique_ptr<UndoAry> records(ReplacePathwise(*this, unitName, [&](Unit* unit, UndoAry& into) {
        Attr* current = unit->GetAttribute(0);
        // A unit with no slot-0 attribute does not count as handled, so a later unit of the same
        // path can still take the template.
        if (!current) return false;
        if (kindFilter == kAnyAttributeKind || kindFilter == current->Kind()) {
            std::unique_ptr<Attr> fresh(static_cast<Attr*>(templ->Clone()));
            if (fresh) {
                SwapInto(*this, unit, 0, fresh.release(), into);
                ClearSpecialName(unit, clearSpecialNames, wantUndo, into);
            }
        }
        // A unit whose attribute fails the filter still counts as handled, so the later units of
        // its path lose their slot-0 attribute.
        return true;
    }));
    return wantUndo ? records.release() : nullptr;
}

UndoAry* Basis::SetBitmapFrame(const char* unitName, FBitmap* picture, const AttrBitmapFrame* settings,
                               const char* sourceName, bool clearSpecialNames, bool wantUndo) {
    // A null picture or settings, or a picture with no width or height, changes nothing.
    if (!picture || !settings || picture->width < 1 || picture->height < 1) return nullptr;
    std::unique_ptr<UndoAry> records(ReplacePathwise(*this, unitName, [&](Unit* unit, UndoAry& into) {
        // Each handled path gets its own flattened copy and its own picture object, which is
        // inserted with an undo record before the frame refers to it.
        auto* object = new Bitmap(FlattenedPictureCopy(picture));
        into.Add(InsertObject(this, object, true, true));
        std::unique_ptr<AttrBitmapFrame> frame(settings->CloneSettings());
        // The frame is built over the new object from a settings-only clone; the named frame then
        // replaces slot 0.
        std::unique_ptr<Attr> over(frame->CloneOverPicture(object));
        over->SetName(sourceName);
        SwapInto(*this, unit, 0, over.release(), into);
        ClearSpecialName(unit, clearSpecialNames, wantUndo, into);
        return true;
    }));
    return wantUndo ? records.release() : nullptr;
}

}  // namespace VQ::FStroke
