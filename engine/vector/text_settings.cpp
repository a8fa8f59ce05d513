// New text settings applied to the texts a unit carries: the text is never
// changed in place, a changed copy is swapped in, and the mesh or segment
// that carries it follows.

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/vector/attribute_summary.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_edit_undo.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_undo_records.h"
#include "engine/vector/fstroke_unit.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/fstroke_unit_mesh.h"

namespace VQ::FStroke {
namespace {

using FPoint = TmpPoint<float>;

// Direction codes 3 through 5 inclusive count as vertical; any other value, negative ones
// included, counts as horizontal, and AdjustMesh uses this only to tell whether a direction change
// crosses between the two.
bool IsVerticalTextDirection(std::int32_t d) { return d >= 3 && d <= 5; }

// 0, 1, 2 as 0, 0.5, 1; false for other values.
bool AlignFraction(std::int32_t align, float& out) {
    // On an out-of-range code out is left untouched, so the caller's u or v keeps the mesh's
    // current value; for example, align 2 gives 1.0 and align 7 changes nothing.
    if (align < 0 || align > 2) return false;
    out = static_cast<float>(align) * 0.5f;
    return true;
}

// The mesh's state before a change of one slot, recorded once.
class StateRecord {
public:
    // The record holds a reference to the undo array and must not outlive it; with wantUndo false,
    // Record does nothing.
    StateRecord(Unit* unit, UndoAry& into, bool wantUndo) : unit_(unit), into_(into), wantUndo_(wantUndo) {}
    void Record() {
        // Only the first call in a slot clones the mesh, so the record keeps the state from before
        // every change made in that slot.
        if (done_ || !wantUndo_) return;
        // Record runs before each change to the mesh, so the clone holds the mesh as it was.
        into_.Add(new UndoUnitEmptyMember(unit_, static_cast<Unit*>(unit_->Clone())));
        done_ = true;
    }

private:
    Unit* unit_;
    UndoAry& into_;
    bool wantUndo_;
    bool done_ = false;
};

// Every distinct point of the mesh, moved onto one place with a record.
void CollapseMesh(UnitMesh& mesh, FPoint at, UndoAry& into) {
    // One point can fill several grid slots, so points are kept once by pointer; otherwise a
    // shared point would be saved and moved twice.
    std::vector<Pt*> points;
    for (int i = 0; i < mesh.PointCount(); ++i)
        if (Pt* p = mesh.GetPoint(i); p && std::find(points.begin(), points.end(), p) == points.end())
            points.push_back(p);
    auto* modify = new UndoPtModify;
    into.Add(modify);
    // Every state is saved before any point moves, so the record holds the positions from before
    // the collapse.
    for (Pt* p : points) modify->Add(p->SaveState());
    for (Pt* p : points) p->SetPosition(at, 0);
    mesh.MarkDirty();
}

// The grid rebuilt with every point on the reference point: a 4 x 1 grid
// with handles along a path, a 1 x 1 grid without them in a box.
UndoAry* ResetGrid(UnitMesh& mesh, int shapeMode, bool wantUndo) {
    // at is zeroed so that it has a defined value before GetReferencePoint fills it.
    FPoint at{0, 0};
    mesh.GetReferencePoint(at, 0, true, 0, 0);
    const bool path = shapeMode == AttributeSummary::ShapeAlongPath;
    // Every entry is the reference point, so the rebuilt grid starts with all its points together.
    const std::vector<FPoint> positions(path ? 54 : 24, at);
    return mesh.ApplyPattern(path ? 4 : 1, 1, positions.data(), false, true, true, path, wantUndo);
}

// (u, v) turned into the source direction of the mesh.
FPoint TurnIntoSource(FPoint uv, int direction) {
    // Only the low two bits count, so 4 acts like 0 and 5 like 1; each case is a quarter turn of
    // the unit square, e.g. case 1 maps (0.25, 0) to (1, 0.25).
    switch (direction & 3) {
    case 1: return {1 - uv.y, uv.x};
    case 2: return {1 - uv.x, 1 - uv.y};
    case 3: return {uv.y, 1 - uv.x};
    default: return uv;
    }
}

// This is the per-slot result that AdjustMesh fills and ApplyTextStyle reads after the new text
// has been set.
struct SlotChange {
    // Set when the unit needs refitting at the end of ApplyTextStyle.
    bool changed = false;
    // The grid captured before a direction change, to be put back turned.
    bool reapply = false;
    std::vector<FPoint> pattern;
    int patternColumns = 0;
    int patternRows = 0;
    // True when more than 4 positions were captured.
    bool patternHandles = false;
};

// uv is taken by value, so the vertical-align update changes only this call's copy; a shape-mode
// grid reset goes to main, while mesh clones and the collapse go to sub.
void AdjustMesh(UnitMesh& mesh, const AttributeSummary& summary, bool oldVertical, bool directionChanged, FPoint uv,
                UndoAry& main, UndoAry& sub, SlotChange& change, bool wantUndo) {
    StateRecord state(&mesh, sub, wantUndo);
    bool resetNeeded = false;
    if (directionChanged) {
        resetNeeded = true;
        // The grid is captured to be put back later only when pathMode is 0.
        if (mesh.pathMode == 0) {
            const int captured = mesh.CapturePattern(change.pattern, true, false);
            // Columns and rows are swapped for old vertical text: a grid with 3 columns and 2 rows
            // captured under vertical text gives patternColumns 2 and patternRows 3.
            change.patternColumns = oldVertical ? mesh.rows : mesh.columns;
            change.patternRows = oldVertical ? mesh.columns : mesh.rows;
            change.patternHandles = captured > 4;
            // A capture of 0 positions leaves nothing to reapply.
            change.reapply = captured > 0;
        }
    }
    if (summary.Has(CharStyle::MaskSize)) {
        state.Record();
        mesh.SetCrct(true);
    }
    if (summary.Has(AttributeSummary::MaskShapeMode)) {
        // ShapeFree only clears the Crct flag; the grid and pathMode stay as they are.
        if (summary.shapeMode == AttributeSummary::ShapeFree) {
            state.Record();
            mesh.SetCrct(false);
        } else {
            if (!mesh.GetCrct()) {
                state.Record();
                mesh.SetCrct(true);
                change.changed = true;
            }
            // Record runs before ResetGrid so the clone keeps the old grid, and pathMode is
            // updated only after the reset.
            if (summary.shapeMode != mesh.pathMode) {
                change.changed = true;
                state.Record();
                main.Add(ResetGrid(mesh, summary.shapeMode, wantUndo));
                mesh.pathMode = summary.shapeMode;
                resetNeeded = true;
            }
        }
    }
    if (summary.Has(AttributeSummary::MaskVerticalAlign)) {
        // Any vertical-align request marks a change, even an out-of-range one; for old vertical
        // text, align 0 puts u at 1 and align 2 puts u at 0.
        change.changed = true;
        float f = 0;
        if (AlignFraction(summary.verticalAlign, f)) {
            if (oldVertical)
                uv.x = 1 - f;
            else
                uv.y = f;
        }
    }
    // The collapse runs only if the Crct flag is still set after the shape-mode step, so a
    // direction change on a mesh whose flag is off moves no points.
    if (resetNeeded && mesh.GetCrct()) {
        FPoint at{0, 0};
        mesh.GetReferencePoint(at, 0, true, 0, 0);
        CollapseMesh(mesh, at, sub);
    }
    if (summary.Has(AttributeSummary::MaskHorizontalAlign | AttributeSummary::MaskVerticalAlign)) {
        // A whole-mesh record is taken here only if nothing was added to sub yet; Record itself
        // also skips if it already ran.
        if (sub.IsEmpty()) state.Record();
        FPoint turned = TurnIntoSource(uv, mesh.sourceDirection);
        if (directionChanged) {
            const bool nowVertical = IsVerticalTextDirection(summary.direction);
            if (nowVertical && !oldVertical) turned = {1 - turned.y, turned.x};
            if (!nowVertical && oldVertical) turned = {turned.y, 1 - turned.x};
        }
        mesh.alignU = turned.x;
        mesh.alignV = turned.y;
        mesh.MarkDirty();
    }
}

}  // namespace

// Returns nullptr when no slot holds a text or when wantUndo is false; otherwise main holds one
// sub-array for each text slot, plus any reset, fit and pattern records, and a final fit.
UndoAry* Unit::ApplyTextStyle(Unit* unit, const AttributeSummary& summary, const char* newText, bool fontCheck,
                              bool* fontSubstituted, bool wantUndo) {
    auto main = std::make_unique<UndoAry>();
    // The flag is cleared first, so it reports only substitutions made by this call.
    if (fontSubstituted) *fontSubstituted = false;
    bool changed = false;
    bool anyText = false;
    auto* mesh = unit->Kind() == KindUnitMesh ? static_cast<UnitMesh*>(unit) : nullptr;
    auto* segment = unit->Kind() == KindUnitBez ? static_cast<UnitBez*>(unit) : nullptr;
    // Each slot holding an AttrString gets its own copy; slots of other kinds are skipped.
    for (int slot = 0; slot < kUnitAttributeSlots; ++slot) {
        Attr* a = unit->GetAttribute(slot);
        if (!a || a->Kind() != KindAttrString) continue;
        auto* text = static_cast<AttrString*>(a);
        anyText = true;
        // A size-changing style or new text forces the final refit.
        if (summary.Has(AttributeSummary::MaskSizeChanging) || newText) changed = true;

        // The original stays untouched for undo; unique_ptr frees the copy if anything throws
        // before it is released.
        std::unique_ptr<AttrString> copy(text->Clone());
        bool replaced = false;
        ListFromStyle(*copy, summary.style, newText, fontCheck, &replaced);
        if (replaced && fontSubstituted) *fontSubstituted = true;
        // This is read before copy->direction is overwritten below, so it reflects the text's
        // direction before this call.
        const bool oldVertical = copy->IsVertical();

        // Units that are not meshes start at (0, 0), and uv is never used for them.
        FPoint uv = mesh ? FPoint{mesh->alignU, mesh->alignV} : FPoint{0, 0};
        if (summary.Has(AttributeSummary::MaskHorizontalAlign)) {
            // The alignment code is stored even when out of range; for vertical text, align 1 sets
            // v to 0.5 and not u.
            copy->alignment = summary.horizontalAlign;
            float f = 0;
            if (AlignFraction(summary.horizontalAlign, f)) {
                if (oldVertical)
                    uv.y = f;
                else
                    uv.x = f;
            }
        }
        auto sub = std::make_unique<UndoAry>();
        bool directionChanged = false;
        // A direction counts as changed only when it differs from the copy's current one.
        if (summary.Has(AttributeSummary::MaskDirection) && summary.direction != copy->direction) {
            copy->direction = summary.direction;
            directionChanged = true;
            changed = true;
        }
        SlotChange change;
        if (mesh) {
            AdjustMesh(*mesh, summary, oldVertical, directionChanged, uv, *main, *sub, change, wantUndo);
            changed = changed || change.changed;
        }
        if (segment && summary.Has(AttributeSummary::MaskShapeMode)) {
            // The segment is cloned even for ShapeFree, where nothing else about it changes.
            if (wantUndo) sub->Add(new UndoUnitEmptyMember(segment, static_cast<Unit*>(segment->Clone())));
            if (summary.shapeMode != AttributeSummary::ShapeFree) {
                segment->arcLayout = summary.shapeMode;
                segment->MarkDirty();
                changed = true;
            }
        }
        if (summary.Has(AttributeSummary::MaskDataBlocks)) {
            // Only the first data block is used; an empty list frees the copy's block.
            if (!summary.dataBlocks.empty())
                copy->dataBlock = summary.dataBlocks.front();
            else
                copy->dataBlock.Free();
        }
        // sub is added even when it is empty, after any grid-reset record that AdjustMesh put into
        // main.
        main->Add(sub.release());

        // The copy enters the layer; the record takes the old text out when
        // this unit was its last holder.
        AttrString* fresh = copy.release();
        // With no owner, the copy is not inserted into any layer.
        if (unit->owner) unit->owner->Insert(fresh);
        // The record is made before SetAttr, so it sees the old attribute in the slot.
        main->Add(new UndoSetAttr(unit, slot, true));
        unit->SetAttr(fresh, slot);

        // The captured grid is put back only after the new text is in place, and the fit runs
        // first when the Crct flag is set.
        if (change.reapply && mesh) {
            if (mesh->GetCrct()) main->Add(mesh->FitToText(wantUndo, 0, false, 0, 0));
            main->Add(mesh->ApplyPattern(change.patternColumns, change.patternRows, change.pattern.data(), true,
                                         false, false, change.patternHandles, true));
        }
    }
    if (!anyText) return nullptr;
    // One refit covers all slots, and it runs after every text has been swapped.
    if (changed) main->Add(unit->FitToText(wantUndo, 0, false, 0, 0));
    // Without undo, the collected records are dropped together with main.
    return wantUndo ? main.release() : nullptr;
}

}  // namespace VQ::FStroke
