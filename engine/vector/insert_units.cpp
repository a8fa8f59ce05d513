// New text and picture units, each a 1 x 1 mesh placed at a position.

#include <memory>

#include "engine/layers/tree/fbitmap.h"
#include "engine/vector/attribute_summary.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_bitmap.h"
#include "engine/vector/fstroke_edit_undo.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_mesh.h"

namespace VQ::FStroke {
namespace {

// The frame corners and the four anchors of a 1 x 1 grid.
constexpr int kCornerSlots[4] = {0, 1, 2, 3};
constexpr int kAnchorSlots[4] = {4, 9, 14, 19};

Pt* NewPoint(Basis* layer, TmpPoint<float> at) {
    auto* p = new Pt(layer, at);
    p->provisional = at;
    return p;
}

// Puts the points into the layer and the mesh, the attribute into slot 0,
// then the attribute and the mesh into the layer, each with its record.
void LinkMesh(Basis* layer, UnitMesh* mesh, Attr* attribute, const TmpPoint<float> (&corners)[4],
              const TmpPoint<float> (&anchors)[4], UndoAry& records) {
    for (int k = 0; k < 4; ++k) {
        Pt* p = NewPoint(layer, corners[k]);
        records.Add(InsertObject(layer, p, true, true));
        delete mesh->SetPoint(kCornerSlots[k], p, false);
    }
    for (int k = 0; k < 4; ++k) {
        Pt* p = NewPoint(layer, anchors[k]);
        records.Add(InsertObject(layer, p, true, true));
        delete mesh->SetPoint(kAnchorSlots[k], p, false);
    }
    mesh->SetAttr(attribute, 0);
    records.Add(InsertObject(layer, attribute, true, true));
    records.Add(InsertObject(layer, mesh, true, true));
}

// Nothing but planes hangs off the layer: no children, companion or vector
// layer of its own.
bool HoldsOnlyPlanes(FBitmap* layer) {
    if (layer->vectorModel || layer->companion) return false;
    for (int i = 0; i < layer->GetChildCount(); ++i)
        if (const FBitmap* child = layer->GetChild(i); child && !child->isPlane) return false;
    return true;
}

// A picture is copied as it is only when it nests nothing beyond a plain
// mask: it may come from a file read at the readers' deepest nesting, and
// inside the layer it stands deeper still, where the label holding it could
// not be read back.
bool HasOwnPixels(FBitmap* layer) {
    switch (layer->GetKind()) {
    case LayerKindRGB:
    case LayerKindCMYK:
    case LayerKindMLT:
    case LayerKindIndex: break;
    default:
        if (!layer->IsNBit()) return false;
    }
    FBitmap* mask = layer->mask;
    return HoldsOnlyPlanes(layer) && (!mask || (!mask->mask && HoldsOnlyPlanes(mask)));
}

}  // namespace

UndoAry* Basis::InsertString(TmpPoint<float> position, const char* text, const AttributeSummary* summary,
                             const char* unitName, bool activate, bool wantUndo) {
    auto records = std::make_unique<UndoAry>();
    if (!text) return wantUndo ? records.release() : nullptr;
    AttributeSummary working;
    working.style.setMask = CharStyle::MaskAll;
    working.horizontalAlign = 1;
    working.verticalAlign = 1;
    if (summary) working = *summary;

    auto* attribute = new AttrString(working.horizontalAlign, working.direction);
    std::unique_ptr<Attr> heldAttribute(attribute);
    auto* mesh = new UnitMesh(1, 1, this);
    std::unique_ptr<UnitMesh> heldMesh(mesh);
    mesh->SetName(unitName);
    mesh->SetCrct(true);
    mesh->alignU = 0;
    mesh->alignV = 0;
    mesh->pathMode = 0;
    mesh->scaleX = 1.0f;
    mesh->scaleY = 1.0f;
    const TmpPoint<float> at[4] = {position, position, position, position};
    heldAttribute.release();
    heldMesh.release();
    LinkMesh(this, mesh, attribute, at, at, *records);
    if (activate) records->Add(SetActive(mesh, true, true));
    records->Add(Unit::ApplyTextStyle(mesh, working, text, true, nullptr, true));
    return wantUndo ? records.release() : nullptr;
}

UndoAry* Basis::InsertBitmap(TmpPoint<float> position, FBitmap* picture, bool activate, bool wantUndo) {
    if (!picture || picture->width < 1 || picture->height < 1) return nullptr;
    std::unique_ptr<FBitmap> copy(HasOwnPixels(picture) ? picture->DeepCopy(FBitmap::CopyOptions{}, nullptr)
                                                         : FlattenedPictureCopy(picture));
    if (!copy) VQGlobal::Throw(ErrNoMemory);

    const float k = resolution != 0.0f && picture->scale != 0.0f ? resolution / picture->scale : 1.0f;
    const auto side = [k](int length) {
        const float scaled = k * static_cast<float>(length);
        if (!(scaled >= 1.0f)) return 1;
        return scaled >= 1.0e8f ? 100000000 : static_cast<int>(scaled);
    };
    const int w = side(picture->width);
    const int h = side(picture->height);
    const float x = position.x - static_cast<float>(w / 2);
    const float y = position.y - static_cast<float>(h / 2);
    const float right = x + static_cast<float>(w);
    const float bottom = y + static_cast<float>(h);

    auto records = std::make_unique<UndoAry>();
    auto* object = new Bitmap(copy.release());
    records->Add(InsertObject(this, object, true, true));
    auto* attribute = new AttrBitmap(object);
    auto* mesh = new UnitMesh(1, 1, this);
    mesh->SetCrct(false);
    mesh->pathMode = 0;
    mesh->scaleX = 1.0f;
    mesh->scaleY = 1.0f;
    mesh->alignU = 0.5f;
    mesh->alignV = 0.5f;
    const TmpPoint<float> corners[4] = {{x, y}, {right, y}, {right, bottom}, {x, bottom}};
    const TmpPoint<float> anchors[4] = {{x, y}, {right, y}, {x, bottom}, {right, bottom}};
    LinkMesh(this, mesh, attribute, corners, anchors, *records);
    if (activate) records->Add(SetActive(mesh, true, true));
    records->Add(mesh->FitToText(false, 0, false, 0, 0));
    return wantUndo ? records.release() : nullptr;
}

}  // namespace VQ::FStroke
