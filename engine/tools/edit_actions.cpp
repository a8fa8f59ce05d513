/*
 * Raster edit and selection commands run by the tool engine, the vector selection aids handed to
 * the vector edit context, and the checks that decide which edit commands are enabled. Edit
 * commands mark themselves done and forward to one engine call. Selection commands open an undo
 * group, file the undo for getting the mask ready, run their change, then close the group or, if
 * the mask ends up zero everywhere, undo and drop it. Under a path command, deselect and select
 * all go to the vector context, and the checks answer from the vector layer instead of the raster
 * root and target.
 */
#include "engine/tools/edit_actions.h"

#include <memory>

#include "engine/core/color_values.h"
#include "engine/core/transfer_params.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/undo/undo_records.h"
#include "engine/tools/drafter.h"
#include "engine/tools/edit_clipboard.h"
#include "engine/tools/edit_texts.h"
#include "engine/tools/undo_child_records.h"
#include "engine/vector/edit_actions.h"
#include "engine/vector/fstroke_basis.h"

namespace VQ {

// ---- edit family ------------------------------------------------------------------------

void AidEdit::Start(Pinsel* engine) {
    done = 1;  // also when the operation throws
    DoEdit(engine);
}

void AidEditCut::DoEdit(Pinsel* engine) { engine->Cut(owner, window); }
const char* AidEditCut::UndoName() { return Texts::AidNameCut; }

void AidEditCopy::DoEdit(Pinsel* engine) { engine->Copy(owner, window); }
const char* AidEditCopy::UndoName() { return Texts::AidNameCopy; }

void AidEditClear::DoEdit(Pinsel* engine) { engine->Clear(owner, false); }
const char* AidEditClear::UndoName() { return Texts::AidNameClear; }

void AidEditDup::DoEdit(Pinsel* engine) { engine->Duplicate(owner); }
const char* AidEditDup::UndoName() { return Texts::AidNameDup; }

AidEditPaste::AidEditPaste(Owner owner, const TmpPoint<float>& centre, bool pasteInto, const TmpRect<float>* area,
                           WindowHandle window, FBitmap* picture)
    : AidEdit(owner), centre(centre), pasteInto(pasteInto ? 1 : 0), picture(picture), window(window) {
    // The area is copied only when given, and areaGiven makes DoEdit pass null otherwise.
    if (area) {
        this->area = *area;
        areaGiven = 1;
    }
}

void AidEditPaste::DoEdit(Pinsel* engine) {
    // A missing centre or area reaches the engine as null rather than as a zero point or
    // rectangle.
    engine->Paste(owner, centreGiven ? &centre : nullptr, window, pasteInto != 0, picture,
                  areaGiven ? &area : nullptr);
}
const char* AidEditPaste::UndoName() { return Texts::AidNamePaste; }

// ---- selection family -------------------------------------------------------------------

namespace {

FBitmap* MaskAt(FBitmapRoot* root, int index) {
    // A null root or an index outside 0 to count minus 1 gives null, e.g. index -1, or index 3
    // with 3 planes.
    if (!root || index < 0 || index >= root->GetPlaneCount()) return nullptr;
    return root->GetPlane(index);
}

// Redraws the mask's non-zero pixels in the views of its parent.
void InvalidateMaskContent(FBitmap* mask) {
    FBitmap* parent = mask->GetParent();
    if (!parent) return;
    TmpRect<int> content;
    mask->FindContentBounds(content, 0);
    if (!content.IsValid()) return;
    // Bounds are in mask coordinates; content at (2, 3) in a mask at offset (10, 0) is redrawn at
    // (12, 3) in the parent.
    content.Offset(mask->offset);
    parent->InvalidateRectDeep(content, true);
}

FStroke::Basis* VectorLayer(Pinsel* engine) { return engine->drafter ? engine->drafter->layer : nullptr; }

}  // namespace

void AidSelection::SwapMaskContent(FBitmap* mask, FBitmap* other) {
    if (!mask || !other) return;
    // Redrawing before and after the swap covers the area of the old content as well as the new.
    InvalidateMaskContent(mask);
    mask->SwapContent(other, false);
    InvalidateMaskContent(mask);
}

// Returns a group the caller owns, holding the undo for getting the mask ready; it is empty when
// there is no document root.
FBitmap::UndoAry* AidSelection::CaptureSelectionUndo(Pinsel* engine, bool normalise) {
    auto group = std::make_unique<FBitmap::UndoAry>();
    FBitmapRoot* root = engine->GetDocumentRoot();
    if (!root) return group.release();
    if (FBitmap* mask = MaskAt(root, maskIndex)) {
        if (normalise && (mask->offset.x != 0 || mask->offset.y != 0)) {
            // A mask moved by a drag comes back to (0, 0), content and all.
            std::unique_ptr<FBitmap> placed(FBitmap::CreateNBit(root->width, root->height, 0, 8, nullptr));
            if (placed) {
                placed->ComposeFrom(TransferParams(), mask, false);
                SwapMaskContent(mask, placed.get());
                // After the swap the placed bitmap holds the mask's old content; the record takes
                // it over so undo can swap it back.
                group->Add(new FBitmap::UndoSwapContent(mask, placed.release(), true));
            }
        }
    } else if (maskIndex >= 0) {
        // Slots added on the way go again on undo, before the mask does.
        const int slots = root->GetPlaneCount();
        // EnsureMask may add several slots; if the count goes from 2 to 5, the record is given 2
        // and 5.
        root->EnsureMask(maskIndex);
        if (root->GetPlaneCount() > slots) group->Add(new UndoMaskSlotsAdded(root, slots, root->GetPlaneCount()));
        group->Add(new FBitmap::UndoNewSelection(root, maskIndex));
        if (invert) {
            root->InvertMask(maskIndex);
            group->Add(new FBitmap::UndoRevSelection(root, maskIndex));
        }
    }
    // With the engine's mergeFloatingOnPaste flag, the record from NewSelection is filed last in
    // the group.
    if (engine->mergeFloatingOnPaste) group->Add(engine->NewSelection(owner, maskIndex, false));
    return group.release();
}

// True means the operation stands: no mask, a mask that is not uniform, or a uniform non-zero
// value. Only a mask that is zero everywhere makes it false.
bool AidSelection::CheckSelection(Pinsel* engine) {
    FBitmap* mask = MaskAt(engine->GetDocumentRoot(), maskIndex);
    if (!mask) return true;
    ChannelValues value;
    if (!mask->GetUniformValue(value) || value.values[0] != 0) return true;
    // Nothing selected: the whole operation is rolled back.
    std::unique_ptr<FBitmap::UndoAry> group(engine->EndUndoGroup(false));
    if (group) group->Undo(true);
    group.reset();
    engine->ShowMessage(Texts::NoValidSelection);
    return false;
}

void AidSelection::StartSelection(Pinsel* engine) {
    done = 1;
    if (!engine->GetDocumentRoot()) return;
    engine->BeginUndoGroup(owner);
    try {
        // The mask preparation is filed before DoSelection runs, so its records precede the change
        // in the group.
        engine->AddUndo(CaptureSelectionUndo(engine, true));
        DoSelection(engine);
    } catch (...) {
        // The group is closed on a throw so begin and end stay paired, then the exception goes on.
        engine->EndUndoGroup(true);
        throw;
    }
    // When CheckSelection returns false it has already ended the group itself.
    if (CheckSelection(engine)) engine->EndUndoGroup(true);
}

void AidSelectionRev::DoSelection(Pinsel* engine) { engine->InvertSelection(owner, maskIndex); }
const char* AidSelectionRev::UndoName() { return Texts::AidNameSelectionRev; }

void AidSelectionOff::DoSelection(Pinsel* engine) { engine->DeleteSelection(owner, maskIndex); }
const char* AidSelectionOff::UndoName() { return Texts::AidNameSelectionOff; }

void AidEditOff::Start(Pinsel* engine) {
    // Under a path command the vector context runs its own aid; done is set here because
    // StartSelection, which sets it otherwise, is skipped. With no context nothing happens.
    if (engine->IsPathCommand()) {
        done = 1;
        if (engine->drafter) engine->drafter->RunAid(new FStroke::AidEditSelectOff(owner));
        return;
    }
    StartSelection(engine);
}
const char* AidEditOff::UndoName() { return Texts::AidNameEditOff; }

void AidEditAll::Start(Pinsel* engine) {
    if (engine->IsPathCommand()) {
        done = 1;
        if (engine->drafter) engine->drafter->RunAid(new FStroke::AidEditSelectAll(owner));
        return;
    }
    StartSelection(engine);
}

// The full mask matches the mask's size and flags and is filled with 0xFFFF; the caller owns it,
// and null comes back if creation fails.
FBitmap* AidEditAll::MakeFullMask(Pinsel*, FBitmap* mask) {
    FBitmap* full = mask->CreateEmptyLike(mask->width, mask->height, mask->flags, false);
    if (full) {
        ChannelValues value;
        value.SetSingle(0xFFFF);
        full->Fill(value, false);
    }
    return full;
}

void AidEditAll::DoSelection(Pinsel* engine) {
    FBitmapRoot* root = engine->GetDocumentRoot();
    FBitmap* mask = MaskAt(root, maskIndex);
    if (!mask) return;
    std::unique_ptr<FBitmap> full(MakeFullMask(engine, mask));
    if (!full) return;
    // The full mask is composed into a fresh empty bitmap, which is then swapped in; any failed
    // creation returns early with the mask untouched.
    std::unique_ptr<FBitmap> fresh(mask->CreateEmptyLike(mask->width, mask->height, mask->flags, false));
    if (!fresh) return;
    fresh->ComposeFrom(TransferParams(), full.get(), false);
    SwapMaskContent(mask, fresh.get());
    // The record takes the fresh bitmap, which now holds the old content, and goes into the group
    // StartSelection opened.
    engine->AddUndo(new FBitmap::UndoSwapContent(mask, fresh.release(), true));
    root->InvalidateAllDeep(true);
}
const char* AidEditAll::UndoName() { return Texts::AidNameEditAll; }

// ---- vector selection -------------------------------------------------------------------

void FStroke::AidEditSelectOff::Apply(Drafter* context) {
    if (context) context->SelectOff(owner, true);
    done = 1;
}

void FStroke::AidEditSelectAll::Apply(Drafter* context) {
    if (context) context->SelectAll(owner, true);
    done = 1;
}

// ---- enable checks ----------------------------------------------------------------------

namespace EditChecks {

namespace {

bool Floats(FBitmapRoot* root) { return root && root->ActiveChildren().Count() > 0; }
int FloatCount(FBitmapRoot* root) { return root ? root->ActiveChildren().Count() : 0; }
bool Selected(FBitmapRoot* root) { return root && root->HasSelection(); }
bool PixelStore(Pinsel* engine) { return engine->target && engine->target->HasPixelStore(); }
// The raster edits cut, clear, duplicate and paste nothing into a layer of
// figures, whatever a raster selection left over from the other layers says.
bool RasterTarget(Pinsel* engine) { return engine->target && !engine->target->vectorModel; }
bool Visible(Pinsel* engine) { return engine->target && engine->target->visible; }

bool VectorHasActiveObject(Pinsel* engine) {
    FStroke::Basis* layer = VectorLayer(engine);
    return layer && layer->ActiveObjects().Count() > 0;
}

// The layer's selection lists are rebuilt before they are counted; either units or point units
// being non-empty is enough.
bool VectorHasActiveUnits(Pinsel* engine) {
    FStroke::Basis* layer = VectorLayer(engine);
    if (!layer) return false;
    layer->RebuildSelectionLists();
    return layer->ActiveUnits().Count() > 0 || layer->ActivePointUnits().Count() > 0;
}

}  // namespace

bool RasterEditAllowed(Pinsel* engine) { return !engine->IsPathCommand() && engine->target; }

bool MoveDragAllowed(Pinsel* engine) {
    if (!RasterEditAllowed(engine)) return false;
    FBitmapRoot* root = engine->GetDocumentRoot();
    // Moving needs active children, or a selection on a target that has a pixel store.
    return root && (Floats(root) || (Selected(root) && PixelStore(engine)));
}

bool SelectionInvertAllowed(Pinsel* engine) {
    // Unlike move and drag, inverting also refuses a target with a vector model.
    if (!RasterEditAllowed(engine) || engine->target->vectorModel) return false;
    FBitmapRoot* root = engine->GetDocumentRoot();
    return root && (Floats(root) || Selected(root));
}

bool TransformAllowed(Pinsel* engine) {
    if (engine->IsPathCommand()) return VectorHasActiveUnits(engine);
    return MoveDragAllowed(engine);
}

// Under a vector command the vector layer answers whether the change keeps
// the selection within the label.
bool ArrangeRotateAllowed(Pinsel* engine) {
    if (engine->IsPathCommand()) return engine->drafter && FStroke::CanFitToLabel(engine->drafter, true, false, false);
    return TransformAllowed(engine);
}
bool ArrangeFlipAllowed(Pinsel* engine) {
    // The three flags passed to CanFitToLabel differ per check: rotate passes (true, false,
    // false), scale (false, true, false) and flip (false, false, true).
    if (engine->IsPathCommand()) return engine->drafter && FStroke::CanFitToLabel(engine->drafter, false, false, true);
    return TransformAllowed(engine);
}
bool ArrangeScaleAllowed(Pinsel* engine) {
    if (engine->IsPathCommand()) return engine->drafter && FStroke::CanFitToLabel(engine->drafter, false, true, false);
    return TransformAllowed(engine);
}
bool ArrangeSlantAllowed(Pinsel* engine) { return ArrangeScaleAllowed(engine); }

bool EditCutCopyBase(Pinsel* engine) {
    if (engine->IsPathCommand()) return VectorHasActiveObject(engine);
    if (!RasterTarget(engine)) return false;
    FBitmapRoot* root = engine->GetDocumentRoot();
    // Active children alone enable the edit; otherwise the target must be visible, hold a pixel
    // store and have a selection.
    return Floats(root) || (Visible(engine) && Selected(root) && PixelStore(engine));
}

bool EditClearAllowed(Pinsel* engine) { return EditCutCopyBase(engine); }

bool EditCutAllowed(Pinsel* engine) {
    if (engine->IsPathCommand()) return VectorHasActiveObject(engine);
    // Two or more active children disable cut, as they do copy, though clear has no such limit.
    if (FloatCount(engine->GetDocumentRoot()) >= 2) return false;
    return EditCutCopyBase(engine);
}

bool EditCopyAllowed(Pinsel* engine) {
    // Under a path command copy asks for active units, where cut and clear ask for an active
    // object.
    if (engine->IsPathCommand()) return VectorHasActiveUnits(engine);
    if (FloatCount(engine->GetDocumentRoot()) >= 2) return false;
    return EditCutCopyBase(engine);
}

bool EditPasteAllowed(Pinsel* engine, bool needsTarget) {
    // A non-null vector layer also means the context exists, so drafter is not null when CanPaste
    // is called.
    if (engine->IsPathCommand()) return VectorLayer(engine) && engine->drafter->CanPaste();
    if (engine->target && engine->target->vectorModel) return false;
    // needsTarget adds a visible target with a pixel store; then any source will do: the engine's
    // clipboard layers, the vector context's paste, or a bitmap on the system clipboard.
    if (needsTarget && (!Visible(engine) || !PixelStore(engine))) return false;
    return engine->clipboardLayers.Count() > 0 || (engine->drafter && engine->drafter->CanPaste()) ||
           VQGlobal::IsClipboardDIB();
}

bool EditDuplicateAllowed(Pinsel* engine) {
    if (engine->IsPathCommand()) return VectorHasActiveUnits(engine);
    // Raster duplicate ignores active children: it needs a visible raster target with a pixel
    // store and a selection.
    return RasterTarget(engine) && Visible(engine) && Selected(engine->GetDocumentRoot()) && PixelStore(engine);
}

bool DeselectAllowedRaster(Pinsel* engine) {
    FBitmapRoot* root = engine->GetDocumentRoot();
    return engine->target && !engine->target->vectorModel && root && (Floats(root) || Selected(root));
}

bool SelectAllAllowedRaster(Pinsel* engine) {
    return engine->target && !engine->target->vectorModel && engine->GetDocumentRoot();
}

bool EditDeselectAllowed(Pinsel* engine) {
    if (engine->IsPathCommand()) return VectorHasActiveObject(engine);
    return DeselectAllowedRaster(engine);
}

bool EditSelectAllAllowed(Pinsel* engine) {
    if (engine->IsPathCommand()) {
        FStroke::Basis* layer = VectorLayer(engine);
        // Select all under a path command needs only one object in the vector layer.
        return layer && layer->First() != nullptr;
    }
    return SelectAllAllowedRaster(engine);
}

}  // namespace EditChecks

}  // namespace VQ
