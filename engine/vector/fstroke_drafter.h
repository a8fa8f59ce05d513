#pragma once
// The vector edit context attached to a vector layer, and the vector command
// it runs. The layer tells it when its selection changes and clears the back
// pointer when it goes; the tool engine derives its own context from it to
// carry events and undo into the layer.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/core/vq_global.h"
#include "engine/vector/fstroke_base.h"
#include "engine/vector/fstroke_undo.h"

namespace VQ::FStroke {

class Attr;
class AttributeSummary;
class Basis;
class Drafter;
class Unit;
class View;

// A vector drawing or editing command. The Drafter forwards the tool
// engine's events to its current command; every slot does nothing here.
class Cmd {
public:
    using Owner = void*;
    using Point = TmpPoint<float>;

    virtual ~Cmd() = default;
    virtual void ButtonDown(Owner, Drafter*, const Point&) {}
    virtual void ButtonUp(Owner, Drafter*, const Point&) {}
    virtual void ButtonDblClk(Owner, Drafter*, const Point&) {}
    virtual void Move(Owner, Drafter*, const Point&) {}
    virtual void RightButtonDown(Owner, Drafter*, const Point&) {}
    virtual void RightButtonUp(Owner, Drafter*, const Point&) {}
    virtual void RightButtonDblClk(Owner, Drafter*, const Point&) {}
    virtual void Timer(Owner, Drafter*) {}
    virtual void Idle(Owner, Drafter*) {}
    virtual void KeyDown(Owner, Drafter*, int /*key*/, int /*value*/) {}
    virtual void KeyUp(Owner, Drafter*, int /*key*/) {}
    // An edit action is about to run.
    virtual void AidStarting() {}
    // A vector gesture is in progress.
    virtual bool IsBusy() { return busy != 0; }
    virtual void SetBusy(bool on) { busy = on ? 1 : 0; }
    // Told when it becomes the current vector command (an unfinished
    // gesture is abandoned), and when it stops being it.
    virtual void Cancel(Drafter*) {}
    virtual void Deactivate(Drafter*) {}

    std::uint8_t busy = 0;
    // Owned by the tool's parameter record; a created figure gets a clone.
    Attr* templateAttribute = nullptr;
};

// A vector edit action, run through Drafter::RunAid, which owns it. Every
// kind does its layer edit in Apply, inside one undo group of the Drafter.
class Aid {
public:
    using Owner = void*;

    explicit Aid(Owner owner = nullptr) : owner(owner) {}
    virtual ~Aid() = default;
    virtual bool IsFailed() { return failed != 0; }
    // Every kind sets done at the end of Apply; one that stays current
    // after Apply leaves it clear until it is done.
    virtual bool IsDone() { return done != 0; }
    virtual bool CanApply(Drafter*) { return true; }
    virtual void Apply(Drafter*) {}
    virtual void End(Drafter*) {}

    Owner owner = nullptr;
    std::uint8_t failed = 0;
    std::uint8_t done = 0;
};

// The texts the host's text dialog edits: the common settings and one text
// (CP932) per text unit; the dialog changes both in place.
struct PathTextEdit {
    AttributeSummary* summary = nullptr;
    std::vector<std::string> texts;
};

class Drafter {
public:
    using Owner = void*;
    using Point = TmpPoint<float>;

    // Modifier bits of `keys` and the key codes that set them.
    enum : std::uint8_t { KeyShift = 0x1, KeyCtrl = 0x2 };
    static constexpr int kShiftKeyCode = 2000;
    static constexpr int kCtrlKeyCode = 2001;

    Drafter() = default;
    Drafter(const Drafter&) = delete;
    Drafter& operator=(const Drafter&) = delete;
    virtual ~Drafter();

    // Events from the tool engine, forwarded to the current command while an
    // editable layer is attached; the key events then repeat the last move
    // so that the command's feedback follows the modifiers.
    virtual void ButtonDown(Owner owner, const Point& p);
    virtual void ButtonUp(Owner owner, const Point& p);
    virtual void ButtonDblClk(Owner owner, const Point& p);
    virtual void Move(Owner owner, const Point& p);
    virtual void RightButtonDown(Owner owner, const Point& p);
    virtual void RightButtonUp(Owner owner, const Point& p);
    virtual void RightButtonDblClk(Owner owner, const Point& p);
    virtual void Timer(Owner owner);
    virtual void Idle(Owner owner);
    virtual void KeyDown(Owner owner, int key, int value);
    virtual void KeyUp(Owner owner, int key);
    // Renders the delayed vector clipboard format.
    virtual void RenderFormat(Owner, std::uint32_t format) { RenderClipboardFormat(format, nullptr); }
    // The layer has active points or anchor points that a nudge would move.
    virtual bool HasActivePoints();

    // ---- what the host does (nothing here) ----
    // Kinds 0-1 the plain cursor, 2-9 the vector tools' cursors.
    virtual void SetCursorKind(int) {}
    virtual bool EditNewPathText(std::intptr_t) { return false; }
    // The host's text dialog; true when the user confirmed.
    virtual bool EditPathText(PathTextEdit&) { return false; }
    virtual void OnActiveChanged(Basis* /*layer*/, std::int32_t /*activeCount*/, std::int32_t /*reserved*/) {}
    // Takes a finished vector undo collection; without an engine to file it
    // in, it is dropped.
    virtual void PushUndo(Owner, UndoAry* vectorUndo) { delete vectorUndo; }
    virtual void CaptureMouse(Owner) {}
    virtual void ReleaseMouse(Owner) {}
    virtual int ResetInfo() { return 0; }
    virtual void PostPointInfo(const Point&, int /*kind*/) {}
    virtual void PostPointInfo(const Point& p) { PostPointInfo(p, 4); }
    // A status value of the kinds the vector commands post: 7 distance
    // (a, b), 11 rate (a, b), 12 degrees (a), 15 radius (a).
    virtual void PostValue(int /*kind*/, float /*a*/, float /*b*/) {}
    virtual void NoteJapaneseFont(Basis* /*layer*/) {}

    // ---- the undo group ----
    // Opens the group (or nests in the open one); the last owner given wins.
    // Returns the new depth.
    std::int32_t BeginUndo(Owner owner);
    // Closes one level; the outermost hands a non-empty group to PushUndo
    // and drops an empty one.
    void EndUndo();
    // Appends to the open group; without one the record is dropped.
    void AddUndo(Undo* record);
    // Closes the level it opened when it goes, also while an engine error
    // unwinds, so that no group stays open and swallows later edits.
    class UndoScope {
    public:
        UndoScope(Drafter& drafter, Owner owner) : drafter_(drafter) { drafter_.BeginUndo(owner); }
        ~UndoScope();
        UndoScope(const UndoScope&) = delete;
        UndoScope& operator=(const UndoScope&) = delete;

    private:
        Drafter& drafter_;
    };

    // ---- edit actions and edits of the layer ----
    // Ends the previous vector action, takes the new one, applies it and
    // ends it at once unless it stays active. Without an editable layer the
    // action is deleted unapplied; null only ends the previous one.
    void RunAid(Aid* action);
    // Selects every unlocked unit.
    void SelectAll(Owner owner, bool wantUndo);
    void SelectOff(Owner owner, bool wantUndo);
    // Inserts copies of the selected units moved by (dx, dy) and selects them.
    void DuplicateActive(Owner owner, bool wantUndo, float dx, float dy);
    // Moves the selected objects, or with duplicateFirst copies of them.
    void MoveActive(Owner owner, const Point& vector, bool duplicateFirst, bool wantUndo);
    // Moves the attributed units to the newest (front) or oldest (back) end
    // of the chain, in selection order; with keep nothing moves.
    void BringFrontBehind(Owner owner, bool toBack, bool keep, bool wantUndo);
    // Positions of the selected points the filter keeps (anchorsFlag false:
    // handles only; true: all with allFlag, else anchors only).
    void GetActivePointPositions(Array<Point>& out, bool anchorsFlag, bool allFlag);
    // New positions for them; nothing unless there is one entry per
    // collected point. With undo the caller has opened the group.
    void SetActivePointPositions(const Array<Point>& positions, bool wantUndo, bool anchorsFlag, bool allFlag);
    // Lets the host edit the texts of the selected text units and applies
    // what comes back, as one undo step.
    void EditActiveTexts(Owner owner);
    // The edit command's pick tolerances in layer pixels: points within X,
    // units within Y, both on both axes.
    float PickToleranceX() const;
    float PickToleranceY() const;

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

    Owner undoOwner = nullptr;
    std::int32_t undoDepth = 0;
    UndoAry* undoGroup = nullptr;  // owned while open

    Basis* layer = nullptr;
    Cmd* command = nullptr;  // the current vector command, not owned
    Aid* aid = nullptr;  // owned
    std::int32_t cursorKind = 0;
    // The path view whose scale sets the pick tolerances; none is scale 1.
    View* view = nullptr;
    std::uint8_t keys = 0;
    float gridX = 10.0f;
    float gridY = 10.0f;
    std::uint8_t snap = 0;
    Point lastPoint{0, 0};

private:
    // Whether events and edits reach the layer.
    bool Editable() const;
    // Removes and re-links one unit at either end of the chain, recorded.
    void Restack(Unit* unit, bool toBack, bool wantUndo);
};

}  // namespace VQ::FStroke
