// Copy, cut, clear and paste of vector objects through the host clipboard.

#include <memory>

#include "engine/core/err.h"
#include "engine/core/host_service.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_drafter.h"
#include "engine/vector/fstroke_edit_undo.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_undo_records.h"
#include "engine/vector/fstroke_unit.h"

namespace VQ::FStroke {
namespace {

bool IsVectorLayerMode(std::int32_t mode, std::int32_t a) { return mode == -1 || mode == a; }

void CollectUnits(const BaseList& objects, BaseList& units) {
    for (Base* b : objects)
        if (b->IsUnit()) units.Add(b);
}

// The vector data from another instance, converted to the layer's mode; null
// when nothing usable came. The bytes are outside input: a refusal of the
// reader means nothing came.
Basis* ReadForeignLayer(VQGlobal::Env& host, WindowHandle window, std::int32_t mode) {
    std::unique_ptr<Basis> read;
    try {
        // The pasted pictures end up inside a layer of a tree, below the
        // tree's root and that layer: they are read as nested so deep, so
        // that the tree they join can always be read back.
        const ReadNestingReserve aroundTheLayer(2);
        read.reset(host.PasteStroke(window, false));
        // A clip whose use lists disagree with its references was not
        // written by a layer: refused whole rather than pasted repaired.
        if (read && read->usesRepaired) return nullptr;
        if (read) ConvertToMode(read.get(), mode);
    } catch (Err) {
        return nullptr;
    }
    return read.release();
}

}  // namespace

void Drafter::ClearCopyList() {
    for (Base* b : copyList) delete b;
    copyList.RemoveAll();
}

bool Drafter::CanPaste() {
    VQGlobal::Env* host = VQGlobal::GetHost();
    if (!layer || !host) return false;
    if (host->IsClipboardStroke()) {
        // The instance marker only picks between the copy list and the data.
        if (!host->IsOwnClipboard()) return true;
        return !copyList.IsEmpty() && copyMode == layer->mode;
    }
    if (host->IsClipboardDIB() && IsVectorLayerMode(layer->mode, 2)) return true;
    if (host->IsClipboardText() && IsVectorLayerMode(layer->mode, 3)) return true;
    return false;
}

void Drafter::Copy(WindowHandle window) {
    if (!layer) return;
    ClearCopyList();
    layer->DuplicateSelection(copyList, true);
    copyMode = layer->mode;
    VQGlobal::Env* host = VQGlobal::GetHost();
    if (!window || !host) return;
    host->CopyStroke(nullptr, window, true);
    const AttrString* only = nullptr;
    int texts = 0;
    for (Base* b : copyList) {
        if (b->Kind() != KindAttrString) continue;
        ++texts;
        only = static_cast<const AttrString*>(b);
    }
    if (texts != 1) return;
    if (!only->AlternateText().IsEmpty()) {
        host->SetClipboardText(only->AlternateText().Data());
        return;
    }
    String plain;
    only->GetText(plain);
    host->SetClipboardText(plain.Data());
}

void Drafter::Cut(Owner owner, WindowHandle window, bool wantUndo) {
    Copy(window);
    Clear(owner, wantUndo);
}

void Drafter::Clear(Owner owner, bool wantUndo) {
    if (!layer) return;
    layer->RebuildSelectionLists();
    const BaseList selected(layer->ActiveObjects());
    const BaseList companions(layer->PathCompanions());
    UndoScope scope(*this, owner);
    AddUndo(layer->DeactivateAll(wantUndo));
    // Removed with records even without undo: a removal may take later
    // entries of the list with it (a unit's points), which must stay alive
    // until the walk is done.
    UndoAry dropped;
    for (Base* b : selected) {
        if (b->owner != layer || !b->inLayer) continue;
        UndoAry* records = RemoveObject(layer, b, true, true);
        if (wantUndo)
            AddUndo(records);
        else
            dropped.Add(records);
    }
    BaseList kept(0, kArrayGrowStep);
    for (Base* b : companions) {
        if (b->owner != layer || !b->inLayer) continue;
        delete layer->SetActive(b, false, true);
        kept.Add(b);
    }
    if (!kept.IsEmpty() && wantUndo) AddUndo(new UndoActiveAll(kept, layer, 1));
}

void Drafter::Paste(Owner owner, const Point* point, WindowHandle window, const TmpRect<float>* rect, bool wantUndo) {
    VQGlobal::Env* host = VQGlobal::GetHost();
    if (!layer || !host || !CanPaste()) return;
    if (!host->IsClipboardStroke()) {
        PasteInsertion(owner, point ? *point : Point{0, 0}, window, wantUndo);
        return;
    }

    std::unique_ptr<Basis> temp(ReadForeignLayer(*host, window, layer->mode));
    if (!temp) {
        if (copyList.IsEmpty() || copyMode != layer->mode) return;
        BaseList units(0, kArrayGrowStep);
        CollectUnits(copyList, units);
        BaseList copies(0, kArrayGrowStep);
        DuplicateUnits(units, copies, true);
        temp = std::make_unique<Basis>(nullptr, 0);
        for (Base* c : copies) temp->Insert(c);
    }

    BaseList objects(0, 10000);
    TmpRect<float> bounds;
    for (Base* b = temp->First(); b; b = temp->After(b)) {
        objects.Add(b);
        if (b->IsPt()) {
            TmpRect<float> at;
            at.SetToPoint(static_cast<Pt*>(b)->GetPosition(0));
            bounds.Union(at);
        }
    }
    for (Base* b : objects) {
        b->Unlink(nullptr);
        b->owner = nullptr;
        b->inLayer = 0;
    }
    temp.reset();
    if (objects.IsEmpty()) return;

    if (bounds.IsValid() && rect) {
        const TmpRect<float> b = bounds.Normalized();
        const TmpPoint<float> mid{(b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2};
        const TmpRect<float> half((b.x1 + mid.x) / 2, (b.y1 + mid.y) / 2, (b.x2 + mid.x) / 2, (b.y2 + mid.y) / 2);
        if (!(rect->IsValid() && half.Intersects(*rect))) {
            TmpPoint<float> target{0, 0};
            if (point) {
                target = *point;
            } else if (rect->IsValid()) {
                const TmpRect<float> r = rect->Normalized();
                target = {(r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2};
            }
            for (Base* o : objects) {
                if (!o->IsPt()) continue;
                auto* p = static_cast<Pt*>(o);
                const TmpPoint<float> at = p->GetPosition(0);
                p->SetPosition({at.x + target.x - mid.x, at.y + target.y - mid.y}, 0);
            }
        }
    }

    UndoScope scope(*this, owner);
    AddUndo(layer->DeactivateAll(wantUndo));
    for (Base* o : objects) AddUndo(InsertObject(layer, o, wantUndo, true));
    BaseList units(0, kArrayGrowStep);
    units.Reserve(objects.Count());  // a whole layer may come
    for (Base* o : objects) {
        if (!o->IsUnit()) continue;
        delete layer->SetActive(o, false, true);
        units.Add(o);
    }
    if (wantUndo && !units.IsEmpty()) AddUndo(new UndoActiveAll(units, layer, 1));
}

void Drafter::PasteInsertion(Owner owner, Point at, WindowHandle window, bool wantUndo) {
    VQGlobal::Env* host = VQGlobal::GetHost();
    // Nothing that came opens no group.
    if (std::unique_ptr<FBitmap> picture{host->PasteBitmap(window, true)}) {
        UndoScope scope(*this, owner);
        AddUndo(layer->DeactivateAll(wantUndo));
        AddUndo(layer->InsertBitmap(at, picture.get(), true, wantUndo));
        return;
    }
    // Another program's picture the host refused (and said why): its text
    // beside it is not what is being pasted either.
    if (host->IsClipboardDIB() && !host->IsOwnClipboard()) return;
    std::unique_ptr<char[]> text(host->GetClipboardText(window));
    if (!text) return;
    UndoScope scope(*this, owner);
    AddUndo(layer->DeactivateAll(wantUndo));
    AddUndo(layer->InsertString(at, text.get(), nullptr, nullptr, true, wantUndo));
}

void Drafter::RenderClipboardFormat(std::uint32_t format, WindowHandle /*window*/) {
    VQGlobal::Env* host = VQGlobal::GetHost();
    if (!layer || !host || copyList.IsEmpty()) return;
    BaseList units(0, kArrayGrowStep);
    CollectUnits(copyList, units);
    BaseList copies(0, kArrayGrowStep);
    DuplicateUnits(units, copies, true);
    if (copies.IsEmpty()) return;
    Basis temp(nullptr, 0);
    for (Base* c : copies) temp.Insert(c);
    host->RenderStrokeFormat(&temp, format);
}

}  // namespace VQ::FStroke
