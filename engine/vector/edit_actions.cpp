#include "engine/vector/edit_actions.h"

#include <memory>

#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_unit.h"
#include "engine/vector/fstroke_unit_mesh.h"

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

AidModifyFit::AidModifyFit(Owner owner, const TmpRect<float>& target, bool duplicateFirst, bool withAttributes)
    : AidModify(owner, duplicateFirst, 0, 1.0f, 1.0f, nullptr, 0, 0, nullptr, 0, 0, nullptr, withAttributes),
      target(target) {}

void AidModifyFit::Apply(Drafter* drafter) {
    done = 1;
    if (!drafter || !drafter->layer) return;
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
