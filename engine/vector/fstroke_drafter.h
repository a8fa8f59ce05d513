#pragma once
// The vector edit context attached to a vector layer, and the vector command
// it runs. The layer tells it when its selection changes and clears the back
// pointer when it goes; the tool engine derives its own context from it to
// carry events and undo into the layer.

#include <cstdint>

#include "engine/core/geometry.h"
#include "engine/core/vq_global.h"
#include "engine/vector/fstroke_base.h"
#include "engine/vector/fstroke_undo.h"

namespace VQ::FStroke {

class Basis;
class Drafter;

// A vector drawing or editing command.
class Cmd {
public:
    virtual ~Cmd() = default;
    // A vector gesture is in progress.
    virtual bool IsBusy() { return false; }
    // Told when it becomes the current vector command, and when it stops being it.
    virtual void Activate(Drafter*) {}
    virtual void Deactivate(Drafter*) {}
};

// A vector edit action, run through Drafter::RunAid, which owns it.
class Aid {
public:
    using Owner = void*;

    explicit Aid(Owner owner = nullptr) : owner(owner) {}
    virtual ~Aid() = default;
    virtual bool IsFailed() { return false; }
    virtual bool IsDone() { return true; }
    virtual bool CanApply() { return true; }
    virtual void Apply(Drafter*) {}
    virtual void End() {}

    Owner owner = nullptr;
    std::uint8_t flagA = 0;
    std::uint8_t flagB = 0;
};

class Drafter {
public:
    using Owner = void*;
    using Point = TmpPoint<float>;

    Drafter() = default;
    Drafter(const Drafter&) = delete;
    Drafter& operator=(const Drafter&) = delete;
    virtual ~Drafter() {
        delete currentAid;
        ClearCopyList();
    }

    // Events from the tool engine; the vector side forwards them to its
    // current command while the layer is editable.
    virtual void OnButtonDown(Owner, const Point&) {}
    virtual void OnButtonUp(Owner, const Point&) {}
    virtual void OnButtonDblClk(Owner, const Point&) {}
    virtual void OnMove(Owner, const Point&) {}
    virtual void OnRightButtonDown(Owner, const Point&) {}
    virtual void OnRightButtonUp(Owner, const Point&) {}
    virtual void OnRightButtonDblClk(Owner, const Point&) {}
    virtual void OnTimer(Owner) {}
    virtual void OnIdle(Owner) {}
    virtual void OnKeyDown(Owner, int /*key*/, int /*repeat*/) {}
    virtual void OnKeyUp(Owner, int /*key*/) {}
    // Renders the delayed vector clipboard format.
    virtual void RenderFormat(Owner, std::uint32_t format) { RenderClipboardFormat(format, nullptr); }
    // The layer has active points or anchor points that a nudge would move.
    virtual bool HasActivePoints() { return false; }

    // Ends the previous vector action, takes the new one, applies it and
    // ends it at once unless it stays active. Null only ends the previous.
    void RunAid(Aid* aid) {
        if (currentAid) {
            Aid* old = currentAid;
            currentAid = nullptr;
            old->End();
            delete old;
        }
        if (!aid) return;
        currentAid = aid;
        if (aid->CanApply()) aid->Apply(this);
        if (currentAid == aid && aid->IsDone()) {
            currentAid = nullptr;
            aid->End();
            delete aid;
        }
    }

    virtual void OnActiveChanged(Basis* /*layer*/, std::int32_t /*activeCount*/, std::int32_t /*reserved*/) {}
    // Takes a finished vector undo collection; without an engine to file it
    // in, it is dropped.
    virtual void PushUndo(Owner, UndoAry* vectorUndo) { delete vectorUndo; }

    // ---- clipboard ----
    // Whether Paste would do something.
    bool CanPaste();
    // Replaces the copy list by copies of the selection; with a window also
    // announces the vector format (and, for a single text, its plain text).
    void Copy(WindowHandle window);
    void Cut(Owner owner, WindowHandle window, bool wantUndo);
    // Deletes the selected objects; the rest of a cut path stays selected.
    void Clear(Owner owner, bool wantUndo);
    // Inserts the clipboard's vector objects in front and selects them.
    // Data from another program instance is outside input: whatever the
    // reader refuses counts as nothing on the clipboard.
    void Paste(Owner owner, const Point* point, WindowHandle window, const TmpRect<float>* rect, bool wantUndo);
    // Inserts the clipboard's picture, or else its text, as a new unit at
    // the point; one undo group, none when nothing came.
    void PasteInsertion(Owner owner, Point at, WindowHandle window, bool wantUndo);
    // Hands copies of the copy list, in a temporary layer, to the host.
    void RenderClipboardFormat(std::uint32_t format, WindowHandle window);
    void ClearCopyList();

    BaseList copyList{0, kArrayGrowStep};  // owned objects, none in a layer
    std::int32_t copyMode = 0;

    Basis* layer = nullptr;
    Cmd* command = nullptr;  // the current vector command, not owned
    Aid* currentAid = nullptr;  // owned
    std::int32_t cursorKind = 0;
};

}  // namespace VQ::FStroke
