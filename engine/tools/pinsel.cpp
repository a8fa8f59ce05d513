/*
 * Builds and tears down the engine object and carries out its simpler engine and host operations:
 * undo keeping, messages, root and action lookup, command switching, colours and cursor choice.
 * GetDocumentRoot is the shared lookup; CurrentAid, PrepareUndo and the cursor choice all go
 * through it. SetCommand keeps the drafter's path command in step with the engine's command, then
 * files any open undo group with the host.
 */
#include "engine/tools/pinsel.h"

#include <memory>

#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/undo/undo_records.h"
#include "engine/tools/compositions.h"
#include "engine/tools/drafter.h"
#include "engine/tools/status_info.h"
#include "engine/tools/tool_texts.h"
#include "engine/tools/vector_edit_hooks.h"

namespace VQ {

Pinsel::Pinsel(FBitmap* layer, Cmd* cmd) : target(layer), guideLayer(layer), command(cmd) {
    paintComposition = SharedPaintComposition();
    eraseComposition = SharedEraseComposition();
    try {
        // Each empty slot is held by unique_ptr until Add succeeds, so a failed Add frees it; the
        // catch frees the slots already added and the drafter.
        drafter = new Drafter(this);
        for (int i = 0; i < kStatusSlots; ++i) {
            std::unique_ptr<Info> empty(new InfoEmpty);
            infoSlots.Add(empty.get());
            empty.release();
        }
    } catch (...) {
        for (Info* info : infoSlots) delete info;
        delete drafter;
        throw;
    }
}

// Open groups are not filed with the host, but they are freed: nothing
// else would.
Pinsel::~Pinsel() {
    for (FBitmap* copy : clipboardLayers) delete copy;
    for (Info* info : infoSlots) delete info;
    delete drafter;
    DeleteOpenGroups();
    delete keptUndo_;
}

void Pinsel::PushUndo(Owner, Pinsel*, FBitmap::UndoAry* group) {
    // Handing in the kept group again must not delete it.
    if (group == keptUndo_) return;
    delete keptUndo_;
    keptUndo_ = group;
}

void Pinsel::ShowMessage(const char* text) {
    VQGlobal::ErrorBox(text);
    // The modifier bits are cleared because the message box swallows their key-up events.
    keyState &= static_cast<std::uint8_t>(~(kShiftHeld | kCtrlHeld | kTabHeld));
}

void Pinsel::MessageEmptySelection() { ShowMessage(Texts::EmptySelection); }

void Pinsel::NoteJapaneseFont() {
    ShowMessage(Texts::JapaneseFontNote);
}

void Pinsel::DropBitmap(Owner, const TmpPoint<float>&, FBitmap* layer) { delete layer; }

FBitmapRoot* Pinsel::GetDocumentRoot() const {
    if (!target) return rootFallback;
    // A target that is itself the root is used directly; anything that is not a root kind gives
    // null.
    FBitmap* root = target->GetKind() == LayerKindRoot ? target : target->GetRoot();
    if (!root || root->GetKind() != LayerKindRoot) return nullptr;
    return static_cast<FBitmapRoot*>(root);
}

Pinsel::Aid* Pinsel::CurrentAid() const {
    FBitmapRoot* root = GetDocumentRoot();
    return root ? dynamic_cast<Aid*>(root->CurrentAid()) : nullptr;
}

void Pinsel::SetCommand(Cmd* cmd, int kind) {
    if (cmd) cmd->kind = kind;
    // Slot 1 is the cursor shown when no action or selection drag applies.
    cursorSlots[1] = 0;
    if (guideLayer && !CurrentAid()) guideLayer->ClearGuides(0, true);
    command = cmd;
    FStroke::Cmd* pathCmd = cmd ? cmd->GetPathCmd() : nullptr;
    // The old path command is deactivated and the new one cancelled against the drafter only when
    // it changes.
    if (drafter && pathCmd != drafter->command) {
        if (drafter->command) drafter->command->Deactivate(drafter);
        drafter->command = pathCmd;
        if (pathCmd) pathCmd->Cancel(drafter);
        drafter->cursorKind = 1;
    }
    HandOverOpenGroup();
}

bool Pinsel::IsPathCommand() const { return command && command->GetPathCmd() != nullptr; }

void Pinsel::SetForegroundColor(const FColor& colour) {
    if (&colour != &foregroundColour) foregroundColour = colour;
    if (command) command->OnForegroundColor(this);
}

void Pinsel::SetBackgroundColor(const FColor& colour) {
    if (&colour != &backgroundColour) backgroundColour = colour;
    if (command) command->OnBackgroundColor(this);
}

int Pinsel::GetCursorId() {
    // Busy comes first, then any running action's cursor, then the drag cursor when the command
    // allows a selection drag, else slot 1.
    if (busyActive && busyShown) return kBusyCursor;
    if (CurrentAid()) return cursorSlots[2];
    if (cursorSlots[0] != 0 && command && command->AllowsSelectionDrag(this)) return cursorSlots[0];
    return cursorSlots[1];
}

void Pinsel::SetModeSlot(int value, int index) {
    // Indexes outside 0 to 3 are ignored.
    if (index >= 0 && index < 4) cursorSlots[index] = value;
}

bool Pinsel::PrepareUndo() {
    cursorSlots[2] = 0;
    FBitmapRoot* root = GetDocumentRoot();
    return root ? root->EndAllAids(this) : false;
}

// The group is deleted at once, so a scratch engine keeps no undo.
void TmpPinsel::PushUndo(Owner, Pinsel*, FBitmap::UndoAry* group) { delete group; }

}  // namespace VQ
