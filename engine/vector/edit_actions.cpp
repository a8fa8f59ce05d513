/*
 * Undoable edit actions (Aid subclasses) that transform, insert and re-attribute units on a
 * Drafter's current layer, plus enable tests saying whether such an edit would apply to anything.
 * A typical Apply checks for a drafter with a layer, opens a Drafter::UndoScope under the action's
 * owner, passes every undo record returned by the layer to AddUndo, and sets done to 1 even when
 * there was no layer. Constructors copy caller strings, summaries and attribute templates into
 * storage the action owns. Enable tests rebuild the layer's selection lists and then look at the
 * active units, or, when none are active, at the units selected through their points.
 */
#include "engine/vector/edit_actions.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_bitmap.h"
#include "engine/vector/fstroke_unit.h"
#include "engine/vector/fstroke_unit_mesh.h"
#include "engine/vector/mesh_pattern.h"

namespace VQ::FStroke {

// ---- transforms ----

AidModify::AidModify(Owner owner, bool duplicateFirst, float angle, float scaleX, float scaleY,
                     const TmpPoint<float>* translation, float rotationU, float rotationV,
                     const TmpPoint<float>* rotationPivot, float scaleU, float scaleV,
                     const TmpPoint<float>* scalePivot, bool withAttributes)
    : Aid(owner),
      scaleX(scaleX),
      scaleY(scaleY),
      angle(angle),
      rotationU(rotationU),
      rotationV(rotationV),
      scaleU(scaleU),
      scaleV(scaleV),
      duplicateFirst(duplicateFirst),
      withAttributes(withAttributes) {
    // Each optional pointer, when given, is copied and its has... flag set; TransformSelection
    // turns an unset part back into a null argument.
    if (rotationPivot) {
        this->rotationPivot = *rotationPivot;
        hasRotationPivot = true;
    }
    if (scalePivot) {
        this->scalePivot = *scalePivot;
        hasScalePivot = true;
    }
    if (translation) {
        this->translation = *translation;
        hasTranslation = true;
    }
}

// The duplication and the transform are recorded inside the same undo group.
void AidModify::TransformSelection(Drafter* drafter) {
    Drafter::UndoScope scope(*drafter, owner);
    if (duplicateFirst) drafter->DuplicateActive(owner, true, 0, 0);
    drafter->AddUndo(drafter->layer->Transform(true, angle, scaleX, scaleY, hasTranslation ? &translation : nullptr,
                                               rotationU, rotationV, hasRotationPivot ? &rotationPivot : nullptr,
                                               scaleU, scaleV, hasScalePivot ? &scalePivot : nullptr, true,
                                               withAttributes, false, false, false));
}

void AidModify::Apply(Drafter* drafter) {
    if (drafter && drafter->layer) TransformSelection(drafter);
    done = 1;
}

// Starts as an identity transform: angle 0, scale 1, no translation and no pivots. Fit fills in
// the scale and translation.
AidModifyFit::AidModifyFit(Owner owner, const TmpRect<float>& target, bool duplicateFirst, bool withAttributes)
    : AidModify(owner, duplicateFirst, 0, 1.0f, 1.0f, nullptr, 0, 0, nullptr, 0, 0, nullptr, withAttributes),
      target(target) {}

void AidModifyFit::Apply(Drafter* drafter) {
    if (drafter && drafter->layer) Fit(drafter);
    done = 1;
}

// Takes the union of the normalized bounds of every valid polygon in every path head's outline,
// then maps that box onto target. For example, bounds (10,20)-(30,60) and target (0,0)-(100,100)
// give scaleX 100/20 = 5, scaleY 100/40 = 2.5 and translation (−10, −20). A zero width or height
// keeps that scale at 1. With no valid bounds the fields are left as they are, so the transform
// uses the previous values.
void AidModifyFit::Fit(Drafter* drafter) {
    Basis* layer = drafter->layer;
    BaseList heads(0, 1000);
    layer->CollectPathHeads(heads);
    TmpRect<float> bounds;
    for (Base* b : heads) {
        TmpPolyPolygon<float> outline(8, 8);
        static_cast<Unit*>(b)->GetOutline(outline, 0, true);
        for (const TmpPolygon<float>& polygon : outline) {
            TmpRect<float> r;
            polygon.GetBounds(r);
            if (r.IsValid()) bounds.Union(r.Normalized());
        }
    }
    if (bounds.IsValid()) {
        const TmpRect<float> b = bounds.Normalized();
        const float w = b.x2 - b.x1;
        const float h = b.y2 - b.y1;
        scaleX = w != 0 ? (target.x2 - target.x1) / w : 1.0f;
        scaleY = h != 0 ? (target.y2 - target.y1) / h : 1.0f;
        translation = {target.x1 - b.x1, target.y1 - b.y1};
        hasTranslation = true;
    }
    TransformSelection(drafter);
}

// ---- the actions over one layer edit ----

namespace {

// A null text stays null, so TextOrNull later passes null again rather than an empty string.
std::unique_ptr<std::string> OwnedCopy(const char* text) {
    return text ? std::make_unique<std::string>(text) : nullptr;
}

const char* TextOrNull(const std::unique_ptr<std::string>& s) { return s ? s->c_str() : nullptr; }

std::unique_ptr<AttributeSummary> OwnedCopy(const AttributeSummary* summary) {
    return summary ? std::make_unique<AttributeSummary>(*summary) : nullptr;
}

// Runs the edit inside one undo group of the Drafter, when it has a layer;
// the action is done either way.
template <class Edit>
void InGroup(Aid& aid, Drafter* drafter, Edit edit) {
    // The undo scope ends with this block, before done is set.
    if (drafter && drafter->layer) {
        Drafter::UndoScope scope(*drafter, aid.owner);
        edit(*drafter->layer);
    }
    aid.done = 1;
}

}  // namespace

AidNewString::AidNewString(Owner owner, TmpPoint<float> position, const char* text, const AttributeSummary* summary,
                           const char* unitName)
    : Aid(owner), position(position), text(OwnedCopy(text)), summary(OwnedCopy(summary)), unitName(OwnedCopy(unitName)) {}

void AidNewString::Apply(Drafter* drafter) {
    // Both layer calls add to the same undo group.
    InGroup(*this, drafter, [&](Basis& layer) {
        drafter->AddUndo(layer.DeactivateAll(true));
        drafter->AddUndo(layer.InsertString(position, TextOrNull(text), summary.get(), TextOrNull(unitName), true, true));
    });
}

void AidNewBitmap::Apply(Drafter* drafter) {
    InGroup(*this, drafter, [&](Basis& layer) {
        drafter->AddUndo(layer.DeactivateAll(true));
        drafter->AddUndo(layer.InsertBitmap(position, picture, true, true));
    });
}

AidSetStringInfo::AidSetStringInfo(Owner owner, const char* unitName, const char* text,
                                   const AttributeSummary* summary, bool clearSpecialNames, bool fontCheck)
    : Aid(owner),
      unitName(OwnedCopy(unitName)),
      text(OwnedCopy(text)),
      summary(OwnedCopy(summary)),
      clearSpecialNames(clearSpecialNames),
      fontCheck(fontCheck) {}

void AidSetStringInfo::Apply(Drafter* drafter) {
    InGroup(*this, drafter, [&](Basis& layer) {
        // SetUnitAttributes sets this flag through the pointer; when it comes back true, the
        // Drafter is notified with the layer.
        bool substituted = false;
        drafter->AddUndo(layer.SetUnitAttributes(TextOrNull(unitName), TextOrNull(text), summary.get(), clearSpecialNames,
                                                 fontCheck, &substituted, true));
        if (substituted) drafter->NoteJapaneseFont(&layer);
    });
}

// The template is cloned so the action owns its copy, which the destructor deletes.
AidReplaceAttr::AidReplaceAttr(Owner owner, const char* unitName, const Attr* templ, std::int32_t kindFilter,
                               bool clearSpecialNames)
    : Aid(owner),
      unitName(OwnedCopy(unitName)),
      templ(templ ? static_cast<Attr*>(templ->Clone()) : nullptr),
      kindFilter(kindFilter),
      clearSpecialNames(clearSpecialNames) {}

AidReplaceAttr::~AidReplaceAttr() { delete templ; }

void AidReplaceAttr::Apply(Drafter* drafter) {
    InGroup(*this, drafter, [&](Basis& layer) {
        drafter->AddUndo(layer.ReplaceAttr(TextOrNull(unitName), templ, kindFilter, clearSpecialNames, true));
    });
}

AidSetBitmapFrame::AidSetBitmapFrame(Owner owner, const char* unitName, FBitmap* picture, const float (&values)[7],
                                     bool clearSpecialNames, const void* source, std::int32_t sourceLength)
    : Aid(owner), unitName(OwnedCopy(unitName)), picture(picture), clearSpecialNames(clearSpecialNames) {
    // Copies all seven settings. A null source or a non-positive length leaves sourceName empty;
    // otherwise one extra byte holds a terminating zero so the name can be passed as a C string.
    std::memcpy(settings, values, sizeof settings);
    if (source && sourceLength > 0) {
        sourceName.Allocate(sourceLength + 1);
        std::memcpy(sourceName.Data(), source, static_cast<std::size_t>(sourceLength));
        sourceName.Data()[sourceLength] = '\0';
    }
}

void AidSetBitmapFrame::Apply(Drafter* drafter) {
    InGroup(*this, drafter, [&](Basis& layer) {
        // The first setting is truncated to an integer; the other six are passed on as floats.
        const AttrBitmapFrame frame(nullptr, static_cast<std::int32_t>(settings[0]), settings[1], settings[2],
                                    settings[3], settings[4], settings[5], settings[6]);
        const char* source = sourceName.Count() > 0 ? sourceName.Data() : nullptr;
        drafter->AddUndo(layer.SetBitmapFrame(TextOrNull(unitName), picture, &frame, source, clearSpecialNames, true));
    });
}

void AidChgActiveUnitMeshPtn::Apply(Drafter* drafter) {
    InGroup(*this, drafter, [&](Basis& layer) {
        std::unique_ptr<MeshPattern::Grid> grid(MeshPattern::Build(entry, strength));
        // When Build yields no grid, nothing reaches the layer, but InGroup still marks the action
        // done.
        if (!grid) return;
        drafter->AddUndo(layer.ChangeMeshPattern(grid->cols, grid->rows, grid->points.data(), useTextTurn, false,
                                                 false, grid->generated, true));
    });
}

void AidUnitLock::Apply(Drafter* drafter) {
    InGroup(*this, drafter, [&](Basis& layer) { drafter->AddUndo(layer.SetUnitsLocked(true, true)); });
}

void AidUnitUnlock::Apply(Drafter* drafter) {
    InGroup(*this, drafter, [&](Basis& layer) { drafter->AddUndo(layer.SetUnitsLocked(false, true)); });
}

void AidUnitArrange::Apply(Drafter* drafter) {
    InGroup(*this, drafter, [&](Basis& layer) {
        // An invalid reference rectangle is passed as null.
        drafter->AddUndo(layer.ArrangeUnits(kind, reference.IsValid() ? &reference : nullptr, true));
    });
}

void AidUnitCrct::Apply(Drafter* drafter) {
    InGroup(*this, drafter, [&](Basis& layer) { drafter->AddUndo(layer.SetUnitsCrct(value, true)); });
}

void AidUnitMeshSrcDir::Apply(Drafter* drafter) {
    InGroup(*this, drafter,
            [&](Basis& layer) { drafter->AddUndo(layer.SetMeshSourceDirection(direction, textsOnly, true)); });
}

void AidEditBringFrontBehind::Apply(Drafter* drafter) {
    // Unlike the InGroup actions, this one opens no undo scope here: it marks itself done first
    // and then calls the Drafter directly.
    done = 1;
    if (drafter && drafter->layer) drafter->BringFrontBehind(owner, toBack, keep, true);
}

// ---- enable tests ----

namespace {

// The active units, or else the units selected through their points.
const BaseList& SelectedUnits(Basis& layer) {
    layer.RebuildSelectionLists();
    return layer.ActiveUnits().IsEmpty() ? layer.ActivePointUnits() : layer.ActiveUnits();
}

// True only for a mesh unit with crct set and a non-zero pathMode.
bool IsKeepShapePathText(const Base* b) {
    if (b->Kind() != KindUnitMesh) return false;
    const auto* mesh = static_cast<const UnitMesh*>(b);
    return mesh->GetCrct() && mesh->pathMode != 0;
}

// The default test for AllUnitsMatch: a colour attribute that has a line and no fill.
bool OutlinedUnfilled(Attr* attribute, Unit*, int) {
    if (!attribute || attribute->Kind() != KindAttrColor) return false;
    const auto* colour = static_cast<const AttrColor*>(attribute);
    return colour->line && !colour->fill;
}

}  // namespace

// Enabled when any selected mesh unit is not keep-shape path text.
bool CanChangeMeshPattern(Drafter* drafter) {
    if (!drafter || !drafter->layer) return false;
    for (Base* b : SelectedUnits(*drafter->layer))
        if (b->Kind() == KindUnitMesh && !IsKeepShapePathText(b)) return true;
    return false;
}

// Scans every object on the layer, not only the selection.
bool CanUnlock(Drafter* drafter) {
    if (!drafter || !drafter->layer) return false;
    for (Base* b = drafter->layer->First(); b; b = drafter->layer->After(b))
        if (b->IsUnit() && static_cast<Unit*>(b)->IsLocked()) return true;
    return false;
}

// Any keep-shape path text among the attributed units disables arranging. Otherwise distinct paths
// are counted through their first units, stopping at 3 because more cannot change the answer. A
// label needs one path; kind 7 and above needs three, other kinds two. For example, two separate
// paths with kind 7 give 2 < 3, so the answer is false.
bool CanArrangeUnits(Drafter* drafter, std::int32_t kind, bool inLabel) {
    if (!drafter || !drafter->layer) return false;
    BaseList units(0, kArrayGrowStep);
    drafter->layer->CollectAttributedUnits(units);
    for (Base* b : units)
        if (IsKeepShapePathText(b)) return false;
    BaseList paths(0, kArrayGrowStep);
    for (Base* b : units) {
        if (paths.Count() >= 3) break;
        if (b->PathFirst() != b) continue;
        bool counted = false;
        for (Base* p : paths) counted = counted || b->InSamePath(p);
        if (!counted) paths.Add(b);
    }
    if (inLabel) return paths.Count() >= 1;
    return paths.Count() >= (kind >= 7 ? 3 : 2);
}

// True when some mesh unit's crct differs from value, meaning that setting value would change it.
bool AnyMeshCrctDiffers(const BaseList& units, bool value) {
    for (Base* b : units)
        if (b->Kind() == KindUnitMesh && static_cast<const UnitMesh*>(b)->GetCrct() != value) return true;
    return false;
}

namespace {

// The active units, or else (none active) the units selected through their
// points; the enable tests look at one list, never both.
const BaseList& ActiveOrPointedUnits(Basis& layer) {
    layer.RebuildSelectionLists();
    return layer.ActiveUnits().Count() > 0 ? layer.ActiveUnits() : layer.ActivePointUnits();
}

}  // namespace

bool CanCrctOff(Drafter* drafter, bool value) {
    if (!drafter || !drafter->layer) return false;
    return AnyMeshCrctDiffers(ActiveOrPointedUnits(*drafter->layer), value);
}

// Enabled by a mesh unit whose direction differs; with textsOnly, that unit's first attribute must
// also be a string attribute.
bool CanSetMeshSourceDirection(Drafter* drafter, std::int32_t direction, bool textsOnly) {
    if (!drafter || !drafter->layer) return false;
    for (Base* b : ActiveOrPointedUnits(*drafter->layer)) {
        if (b->Kind() != KindUnitMesh) continue;
        const auto* mesh = static_cast<const UnitMesh*>(b);
        if (mesh->sourceDirection == direction) continue;
        const Attr* first = mesh->GetAttribute(0);
        if (textsOnly && (!first || first->Kind() != KindAttrString)) continue;
        return true;
    }
    return false;
}

// With a name, looks for an exact match among every unit on the layer; without one, for any
// selection at all.
bool HasUnitNamed(Basis* layer, const char* unitName) {
    if (!layer) return false;
    if (unitName) {
        for (Base* b = layer->First(); b; b = layer->After(b))
            if (b->IsUnit() && b->name && std::strcmp(b->name, unitName) == 0) return true;
        return false;
    }
    layer->RebuildSelectionLists();
    return !layer->ActiveUnits().IsEmpty() || !layer->ActivePointUnits().IsEmpty();
}

// An empty test falls back to OutlinedUnfilled. A name restricts the search to KindUnitBez units
// with exactly that name; otherwise the attributed units are used. Units without a first attribute
// are skipped, one failing unit makes the result false, and at least one unit must be tested for
// true.
bool AllUnitsMatch(Basis* layer, const char* unitName, const UnitAttributeTest& test) {
    if (!layer) return false;
    const UnitAttributeTest& check = test ? test : UnitAttributeTest(&OutlinedUnfilled);
    BaseList units(0, kArrayGrowStep);
    if (unitName) {
        for (Base* b = layer->First(); b; b = layer->After(b))
            if (b->Kind() == KindUnitBez && b->name && std::strcmp(b->name, unitName) == 0) units.Add(b);
    } else {
        layer->CollectAttributedUnits(units);
    }
    int tested = 0;
    for (Base* b : units) {
        auto* unit = static_cast<Unit*>(b);
        Attr* first = unit->GetAttribute(0);
        if (!first) continue;
        ++tested;
        if (!check(first, unit, 0)) return false;
    }
    return tested > 0;
}

bool CanSetBitmapFrame(Drafter* drafter, const char* unitName, const UnitAttributeTest& test) {
    return drafter && AllUnitsMatch(drafter->layer, unitName, test);
}

bool CanClearBitmapFrame(Drafter* drafter, const char* unitName) {
    return drafter && HasUnitNamed(drafter->layer, unitName);
}

// False when nothing is attributed. For a mesh with crct set, pathMode 0 blocks only scaling; any
// other mode blocks rotating, scaling and flipping.
bool CanFitToLabel(Drafter* drafter, bool rotate, bool scale, bool flip) {
    if (!drafter || !drafter->layer) return false;
    BaseList units(0, kArrayGrowStep);
    drafter->layer->CollectAttributedUnits(units);
    if (units.IsEmpty()) return false;
    for (Base* b : units) {
        if (b->Kind() != KindUnitMesh) continue;
        const auto* mesh = static_cast<const UnitMesh*>(b);
        if (!mesh->GetCrct()) continue;
        if (mesh->pathMode == 0 ? scale : (rotate || scale || flip)) return false;
    }
    return true;
}

}  // namespace VQ::FStroke
