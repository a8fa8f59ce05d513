/*
 * Copy, cut, clear, paste, duplicate and the clipboard query of the engine. Under a path command
 * each operation becomes a vector edit action that is handed to the drafter. Its Apply calls the
 * matching drafter operation and sets done. On raster layers, Copy fills the engine's own
 * clipboard: clipboardLayers holds the copies, clipboardParents holds their source parents in the
 * same order, and clipboardSource holds the target. Paste takes a given picture, the host's bitmap
 * or those copies, centres them and floats each one above the target. Cut is a Copy followed by a
 * Clear. Every raster edit is recorded with AddUndo inside an undo group that is closed even when
 * a step throws.
 */
#include "engine/tools/edit_clipboard.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "engine/core/color_values.h"
#include "engine/core/fcolors.h"
#include "engine/layers/compose/mask_list_selection.h"
#include "engine/core/palette.h"
#include "engine/layers/tree/fbitmap_index.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/undo/undo_records.h"
#include "engine/tools/drafter.h"
#include "engine/tools/edit_texts.h"
#include "engine/tools/undo_child_records.h"

namespace VQ {

// ---- vector actions -------------------------------------------------------------------

void FStroke::AidEditCopy::Apply(Drafter* context) {
    context->Copy(window);
    // Each vector action is finished after a single Apply: done is set whatever the drafter did.
    done = 1;
}

void FStroke::AidEditCut::Apply(Drafter* context) {
    context->Cut(owner, window, true);
    done = 1;
}

void FStroke::AidEditClear::Apply(Drafter* context) {
    context->Clear(owner, true);
    done = 1;
}

// A null point or area leaves its Given flag at 0, so Apply passes nullptr back to the drafter
// instead of the member's default value.
FStroke::AidEditPaste::AidEditPaste(Owner owner, const TmpPoint<float>* at, WindowHandle window,
                                    const TmpRect<float>* area)
    : AidEditActivedUnit(owner), window(window) {
    if (at) {
        point = *at;
        pointGiven = 1;
    }
    if (area) {
        rect = *area;
        rectGiven = 1;
    }
}

void FStroke::AidEditPaste::Apply(Drafter* context) {
    context->Paste(owner, pointGiven ? &point : nullptr, window, rectGiven ? &rect : nullptr, true);
    done = 1;
}

void FStroke::AidEditDup::Apply(Drafter* context) {
    context->DuplicateActive(owner, true, 16.0f, 16.0f);
    done = 1;
}

void FStroke::AidMove::Apply(Drafter* context) {
    context->MoveActive(owner, offset, duplicateFirst != 0, true);
    done = 1;
}

namespace EditClipboardHelpers {

// The visible floating layers of the root, in order.
Array<FBitmap*> VisibleFloating(FBitmapRoot* root) {
    Array<FBitmap*> list{0, 16};
    // A null root gives an empty list.
    if (!root) return list;
    for (FBitmap* layer : root->ActiveChildren())
        if (layer && layer->visible) list.Add(layer);
    return list;
}

// Runs a vector action through the engine's vector edit context, which owns
// it from there; without a context it is dropped.
void RunVector(Pinsel& engine, FStroke::Aid* aid) {
    if (engine.drafter)
        engine.drafter->RunAid(aid);
    else
        delete aid;
}

// The layer's origin as GetAbsoluteOffset reports it; the layer must not be null.
TmpPoint<int> Absolute(FBitmap* layer) {
    TmpPoint<int> at;
    layer->GetAbsoluteOffset(at, false, nullptr);
    return at;
}

int BitsOf(FBitmap* layer) {
    // A null layer and any other kind both count as 8 bits.
    switch (layer ? layer->GetKind() : 0) {
        case LayerKind1Bit: return 1;
        case LayerKind8Bit: return 8;
        case LayerKind16Bit: return 16;
        default: return 8;
    }
}

// Where a paste goes: the middle of the selection's content or of the first
// floating layer (else the point, else the target's middle), in the
// target's coordinates. Pasting into, the selection's mask is taken.
TmpPoint<float> PasteCentre(FBitmapRoot* root, FBitmap* target, const TmpPoint<float>* point, bool pasteInto,
                            std::unique_ptr<FBitmap>& takenMask) {
    const TmpPoint<int> origin = Absolute(target);
    // A given point is taken in the same coordinates as the origin. Otherwise the target's middle
    // is used: a 200x80 target at (100,50) gives (200,90).
    TmpPoint<float> centre = point ? *point
                                   : TmpPoint<float>{origin.x + target->width / 2.0f, origin.y + target->height / 2.0f};
    const Array<FBitmap*>& floating = root->ActiveChildren();
    // With nothing floating, the selection mask in plane 0 decides the centre.
    if (floating.Count() == 0) {
        FBitmap* mask = root->GetPlaneCount() > 0 ? root->GetPlane(0) : nullptr;
        if (mask) {
            TmpRect<int> content;
            mask->FindContentBounds(content, 0);
            if (content.IsValid()) {
                // The content bounds are in the mask's own coordinates, and the mask's offset
                // moves them into the origin's coordinates.
                content.Offset(mask->offset);
                content.Normalize();
                // The integer halving truncates: content from x 10 with a width of 5 is centred at
                // 12.
                centre = {static_cast<float>(content.x1 + (content.Width()) / 2),
                          static_cast<float>(content.y1 + (content.Height()) / 2)};
            }
            // When pasting into, the mask is duplicated even if its content is empty.
            if (pasteInto) takenMask.reset(mask->Duplicate(true));
        }
    } else {
        // Only the first floating layer places the paste; any others are ignored here.
        FBitmap* first = floating[0];
        const TmpPoint<int> at = Absolute(first);
        centre = {at.x + first->width / 2.0f, at.y + first->height / 2.0f};
        if (pasteInto) {
            takenMask.reset(root->BuildActiveMask(8));
            if (takenMask) takenMask->SetEditable(false);
        }
    }
    // The result is made relative to the target: (200,90) with the target at (100,50) becomes
    // (100,40).
    centre.x -= static_cast<float>(origin.x);
    centre.y -= static_cast<float>(origin.y);
    return centre;
}

// Floats a new layer alone above the target, clipped to the old selection
// when pasting into it (origin: where the target was when the paste began).
void FloatAbove(Pinsel& engine, FBitmapRoot* root, FBitmap* target, std::unique_ptr<FBitmap> layer,
                FBitmap* takenMask, TmpPoint<int> origin) {
    // ConvertForTarget hands back either the same picture or a new one. deleteSource is false, so
    // the original stays with `layer`.
    std::unique_ptr<FBitmap> owned(engine.ConvertForTarget(layer.get(), target, false));
    // After this, exactly one unique_ptr holds each bitmap: the same picture moves to `owned`, and
    // a replaced original is freed.
    if (owned.get() == layer.get())
        layer.release();
    else
        layer.reset();
    try {
        target->AddChild(owned.get(), true);
    } catch (...) {
        // Among the target's children the tree owns it; short of that it
        // is still this step's to free.
        if (target->Find(owned.get()) >= 0)
            owned.release();
        else if (owned->GetParent() == target)
            target->UnlinkChild(owned.get());
        throw;
    }
    // From here the target's children own the layer.
    FBitmap* converted = owned.release();
    engine.AddUndo(new FBitmap::UndoChildAdd(target, -1));
    if (takenMask) {
        // The clip is the taken mask moved into the layer's own coordinates. A mask at (120,60), a
        // target origin of (100,50) and a layer offset of (5,5) give (15,5).
        if (FBitmap* clip = takenMask->Duplicate(true)) {
            clip->SetOffset({takenMask->offset.x - origin.x - converted->offset.x,
                             takenMask->offset.y - origin.y - converted->offset.y},
                            false);
            converted->SetCompanion(clip, true);
        }
    }
    // The layer becomes the only floating layer added here, and one record that lists just it
    // makes this undoable.
    root->AddActiveChild(converted, false);
    Array<FBitmap*> listed{0, 1};
    listed.Add(converted);
    engine.AddUndo(new FBitmap::UndoActiveChild(root, listed, true));
}

// Opens the paste's undo group; what floats is merged down or dropped.
void BeginPaste(Pinsel& engine, Pinsel::Owner owner) {
    // The caller closes this group with EndUndoGroup on every path. Whatever floated before is
    // merged or cleared first, so the pasted layers join the floating set alone.
    engine.BeginUndoGroup(owner);
    if (engine.mergeFloatingOnPaste) {
        engine.MergeFloating(owner, true);
        engine.DeleteSelection(owner, 0);
    } else {
        engine.ClearFloating(owner);
    }
}

// Runs the body inside an undo group of the owner's, closed (and filed)
// also when the body throws.
template <class Body>
void InUndoGroup(Pinsel& engine, Pinsel::Owner owner, Body&& body) {
    // The group is closed with EndUndoGroup(true) whether the body returns or throws, and the
    // exception goes on to the caller.
    engine.BeginUndoGroup(owner);
    try {
        body();
    } catch (...) {
        engine.EndUndoGroup(true);
        throw;
    }
    engine.EndUndoGroup(true);
}

}  // namespace EditClipboardHelpers

// The copies are owned by the engine and deleted here. Both parallel lists end empty.
// clipboardSource is left as it was.
void EmptyEngineClipboard(Pinsel& engine) {
    for (FBitmap* copy : engine.clipboardLayers) delete copy;
    engine.clipboardLayers.RemoveAll();
    engine.clipboardParents.RemoveAll();
}

bool Pinsel::Copy(Owner owner, WindowHandle window) {
    Pinsel& engine = *this;
    // Under a path command the raster copies are dropped and the drafter does the copy.
    if (engine.IsPathCommand()) {
        EmptyEngineClipboard(engine);
        EditClipboardHelpers::RunVector(engine, new FStroke::AidEditCopy(owner, window));
        return true;
    }
    FBitmap* target = engine.target;
    // With no target the call reports success and leaves the clipboard as it was.
    if (!target) return true;
    FBitmapRoot* root = engine.GetDocumentRoot();
    const int floating = root ? root->ActiveChildren().Count() : 0;
    // More than one floating layer is refused. The clipboard is untouched and false tells Cut to
    // stop.
    if (floating > 1) {
        engine.ShowMessage(Texts::CopyRefusedSkewered);
        return false;
    }
    if (floating == 0) {
        // A null copy means the selection is empty. The old clipboard is kept.
        std::unique_ptr<FBitmap> copy(CopySelected(target));
        if (!copy) {
            engine.MessageEmptySelection();
            return false;
        }
        // The drafter's copy list is cleared so that only these raster copies remain on offer.
        if (engine.drafter) engine.drafter->ClearCopyList();
        EmptyEngineClipboard(engine);
        engine.clipboardSource = target;
        // clipboardParents pairs each copy with the layer it came from; a selection copy comes
        // from the target itself.
        engine.clipboardParents.Add(target);
        copy->InheritPalette(target);
        engine.clipboardLayers.Add(copy.release());
    } else {
        if (engine.drafter) engine.drafter->ClearCopyList();
        EmptyEngineClipboard(engine);
        engine.clipboardSource = target;
        // Only one floating layer can reach this point. If it is hidden, the clipboard ends empty
        // and true is still returned.
        for (FBitmap* layer : EditClipboardHelpers::VisibleFloating(root)) {
            std::unique_ptr<FBitmap> copy(layer->Duplicate(true));
            if (!copy) continue;
            copy->InheritPalette(layer);
            engine.clipboardParents.Add(layer->GetParent());
            engine.clipboardLayers.Add(copy.release());
        }
    }
    // The host offers the picture and renders it only when asked.
    if (window)
        for (int i = 0; i < engine.clipboardLayers.Count(); ++i) VQGlobal::CopyBitmap(nullptr, window, true);
    return true;
}

void Pinsel::Cut(Owner owner, WindowHandle window) {
    Pinsel& engine = *this;
    if (engine.IsPathCommand()) {
        EmptyEngineClipboard(engine);
        EditClipboardHelpers::RunVector(engine, new FStroke::AidEditCut(owner, window));
        return;
    }
    // Clear removes nothing from a layer of figures: no copy either, so that
    // a cut never reports what it did not do.
    if (!engine.target || engine.target->vectorModel) return;
    // A refused copy or an empty selection stops the cut before anything is erased.
    if (!Copy(owner, window)) return;
    // Clear opens its own undo group, nested inside this one, so the whole cut is one group.
    EditClipboardHelpers::InUndoGroup(engine, owner, [&] { Clear(owner, true); });
}

void Pinsel::Clear(Owner owner, bool deselect) {
    Pinsel& engine = *this;
    if (engine.IsPathCommand()) {
        EditClipboardHelpers::RunVector(engine, new FStroke::AidEditClear(owner));
        return;
    }
    FBitmap* target = engine.target;
    FBitmapRoot* root = engine.GetDocumentRoot();
    if (!target || target->vectorModel || !root) return;
    EditClipboardHelpers::InUndoGroup(engine, owner, [&] {
        // With nothing floating the selection's pixels are erased. Otherwise the floating layers
        // are removed, and their undo record comes from RemoveActiveChildren.
        if (root->ActiveChildren().Count() == 0) {
            engine.ApplyErase(owner, nullptr);
            if (deselect) engine.DeleteSelection(owner, 0);
        } else {
            engine.AddUndo(root->RemoveActiveChildren());
        }
    });
}

FBitmap* Pinsel::ConvertForTarget(FBitmap* picture, FBitmap* target, bool deleteSource) {
    Pinsel& engine = *this;
    // The return value is either a new bitmap or the picture itself. Callers tell the two apart by
    // comparing pointers.
    if (!picture || !target) return picture;
    const FColors& colours = target->GetColorSpace();
    const FColors& own = picture->GetColorSpace();
    const bool targetIndexed = colours.Mode() == ColorModeIndexed;
    std::unique_ptr<FBitmap> made;
    // A picture is converted when its colour space differs from the target's or when it is not
    // indexed. Only an indexed picture in the target's own colour space takes the palette branch.
    if (!(own == colours) || !picture->IsIndex()) {
        // A non-indexed target gets a deep copy in the target's colour mode.
        if (!targetIndexed) {
            FBitmap::CopyOptions options;
            options.targetMode = colours.Mode();
            made.reset(picture->DeepCopy(options, nullptr));
        } else if (Palette* palette = colours.GetPalette()) {
            made.reset(target->CreateEmptyLike(picture->width, picture->height, picture->flags, false));
            if (made) {
                const PackedRGB key(engine.indexKey[0], engine.indexKey[1], engine.indexKey[2]);
                picture->MapToIndexLayer(made.get(), palette, engine.indexMethod, true, engine.indexThreshold, &key,
                                         nullptr);
                made->InheritPalette(target);
                made->SetOffset(picture->offset, false);
            }
        }
    } else if (Palette* theirs = colours.GetPalette()) {
        // Both indexed alike: the copy takes the target's palette, its
        // transparency moved to the target's transparent entry.
        made.reset(picture->Duplicate(true));
        Palette* mine = own.GetPalette();
        if (auto* index = dynamic_cast<FBitmapIndex*>(made.get())) {
            if (mine && mine->Transparent() != theirs->Transparent()) {
                index->RemapIndex(-1, mine->Transparent());
                index->RemapIndex(theirs->Transparent(), -1);
            }
            index->SetPalette(theirs);
        } else if (made) {
            made->InheritPalette(target);
        }
    }
    // When no new bitmap was made, the original is returned and is not deleted, even with
    // deleteSource.
    if (!made) return picture;
    if (deleteSource) delete picture;
    return made.release();
}

void Pinsel::Paste(Owner owner, const TmpPoint<float>* point, WindowHandle window, bool pasteInto, FBitmap* picture,
                   const TmpRect<float>* rect) {
    using namespace EditClipboardHelpers;
    Pinsel& engine = *this;
    FBitmap* target = engine.target;
    // The vector path is taken only with no picture given and a drafter that can paste. Otherwise
    // even a path command pastes raster.
    if (!picture && engine.IsPathCommand() && engine.drafter && engine.drafter->CanPaste()) {
        TmpPoint<float> at = point ? *point : TmpPoint<float>();
        // Without a point the vector paste goes to the target's middle in the target's own size,
        // with no origin added.
        if (!point && target) at = {target->width / 2.0f, target->height / 2.0f};
        RunVector(engine, new FStroke::AidEditPaste(owner, &at, window, rect));
        return;
    }
    FBitmapRoot* root = engine.GetDocumentRoot();
    if (!target || target->vectorModel || !root) return;
    const TmpPoint<int> origin = Absolute(target);
    std::unique_ptr<FBitmap> takenMask;
    // centre is relative to the target's origin.
    const TmpPoint<float> centre = PasteCentre(root, target, point, pasteInto, takenMask);

    // With no picture given, the bitmap comes from the host clipboard, which may yield null.
    std::unique_ptr<FBitmap> source(picture ? picture->Duplicate(true) : VQGlobal::PasteBitmap(window, false));
    if (source) {
        // The source's middle is placed on the centre: a 60x30 bitmap at centre (100,40) is set at
        // (70,25).
        source->SetOffset({static_cast<int>(centre.x - source->width / 2.0f),
                           static_cast<int>(centre.y - source->height / 2.0f)},
                          true);
        // A bitmap without a mask gets a full one before it floats.
        if (!source->mask) source->ResetMask(0xFFFF, 8);
        BeginPaste(engine, owner);
        try {
            FloatAbove(engine, root, target, std::move(source), takenMask.get(), origin);
        } catch (...) {
            engine.EndUndoGroup(true);
            throw;
        }
        engine.EndUndoGroup(true);
        return;
    }
    // Another program's picture the host refused (and said why): the copies
    // made here earlier are not what is being pasted.
    if (!picture && VQGlobal::IsClipboardDIB() && !VQGlobal::IsOwnClipboard()) return;
    if (engine.clipboardLayers.Count() == 0) return;
    // All copies share one offset, computed from the first copy's size, so they float one on top
    // of another at the same place.
    FBitmap* first = engine.clipboardLayers[0];
    const TmpPoint<int> offset{static_cast<int>(centre.x - first->width / 2.0f),
                               static_cast<int>(centre.y - first->height / 2.0f)};
    BeginPaste(engine, owner);
    try {
        for (FBitmap* copy : engine.clipboardLayers) {
            std::unique_ptr<FBitmap> layer(copy->Duplicate(true));
            // A copy that fails to duplicate is skipped, and the remaining copies are still
            // pasted.
            if (!layer) continue;
            layer->SetOffset(offset, false);
            FloatAbove(engine, root, target, std::move(layer), takenMask.get(), origin);
        }
    } catch (...) {
        engine.EndUndoGroup(true);
        throw;
    }
    engine.EndUndoGroup(true);
}

void Pinsel::Duplicate(Owner owner) {
    Pinsel& engine = *this;
    if (engine.IsPathCommand()) {
        EditClipboardHelpers::RunVector(engine, new FStroke::AidEditDup(owner));
        return;
    }
    FBitmap* target = engine.target;
    FBitmapRoot* root = engine.GetDocumentRoot();
    if (!target || target->vectorModel || !root) return;
    EditClipboardHelpers::InUndoGroup(engine, owner, [&] {
        // With nothing floating, the selection is copied and then deselected. The copy goes in
        // front of the target's children, or is appended if there are none, and becomes the
        // floating layer.
        if (root->ActiveChildren().Count() == 0) {
            std::unique_ptr<FBitmap> copy(CopySelected(target));
            if (copy) {
                engine.DeleteSelection(owner, 0);
                FBitmap* floating = copy.release();
                if (target->GetChildCount() > 0)
                    target->InsertChild(0, floating, true);
                else
                    target->AddChild(floating, true);
                root->AddActiveChild(floating, false);
                Array<FBitmap*> listed{0, 1};
                listed.Add(floating);
                engine.AddUndo(new FBitmap::UndoActiveChild(root, listed, true));
                // Two records are filed: first the floating set, then the insertion at index 0.
                engine.AddUndo(new FBitmap::UndoChildIns(target, 0));
            }
        } else {
            // Each visible floating layer with a parent is copied in just after itself. A copy of
            // the last child, or of one its parent does not find, is appended and recorded with
            // index -1.
            Array<FBitmap*> copies{0, 16};
            for (FBitmap* layer : EditClipboardHelpers::VisibleFloating(root)) {
                FBitmap* parent = layer->GetParent();
                if (!parent) continue;
                std::unique_ptr<FBitmap> copy(layer->Duplicate(true));
                if (!copy) continue;
                const int at = parent->Find(layer);
                FBitmap* made = copy.release();
                int index;
                if (at < 0 || at + 1 >= parent->GetChildCount()) {
                    parent->AddChild(made, true);
                    index = -1;
                } else {
                    index = parent->InsertChild(at + 1, made, true);
                }
                engine.AddUndo(new FBitmap::UndoChildIns(parent, index));
                copies.Add(made);
            }
            // The copies replace the old floating set, and SetActiveChildren supplies the undo
            // record.
            engine.AddUndo(root->SetActiveChildren(copies));
        }
    });
}

bool Pinsel::QueryClipboard(WindowHandle window, int& width, int& height, int& resolution, int& bits, int& kind) {
    Pinsel& engine = *this;
    std::int32_t w = 0, h = 0, r = 0;
    // The host's bitmap takes precedence. It always reports 8 bits and the RGB kind.
    if (VQGlobal::GetClipboardDIBSize(window, &w, &h, &r)) {
        width = w;
        height = h;
        resolution = r;
        bits = 8;
        kind = LayerKindRGB;
        return true;
    }
    // Otherwise the first engine copy answers. An empty clipboard answers false and leaves the
    // outputs unset.
    if (engine.clipboardLayers.Count() == 0) return false;
    FBitmap* first = engine.clipboardLayers[0];
    kind = first->GetKind();
    width = first->width;
    height = first->height;
    // The resolution read from a file may be anything: truncated to 16 bits
    // only when it is a number in range.
    const float scale = first->scale;
    // A scale of 300.7 reports 300. A scale of 70000 wraps to 4464 in 16 bits. NaN and infinity
    // report 0.
    resolution = std::isfinite(scale) && std::fabs(scale) < 2147483520.0f
                     ? static_cast<std::uint16_t>(static_cast<std::int32_t>(scale))
                     : 0;
    // A multi-plane copy reports the bits of its first plane.
    bits = EditClipboardHelpers::BitsOf(kind == LayerKindMLT ? first->GetPlane(0) : first);
    return true;
}

}  // namespace VQ
