#pragma once
// The application's host of the tool engine. MyPinsel is the tool engine the
// main frame owns: it files the engine's undo groups in the current label's
// undo ring (merging what the engine allows, bracketing several edits as one
// step), redraws changed rectangles at once through the active view, shows
// progress in the status bar with the wait cursor, and lets ESC cancel a
// long edit.
//
// It reaches the frame and the view only through EngineHostShell, which the
// frame fills; every operation of it has a harmless default, so a missing
// view or frame means that nothing happens.
//
// ESC during long operations: while a progress display or busy state is
// open, the engine's progress steps and cancel checks let the event loop
// deliver pending events once (timers excluded) through an event filter that
// holds back every input event and records whether the first key press was
// ESC. The held input is delivered again, in order, when the operation ends,
// ESC included, as if it had waited in the queue. A window closed meanwhile
// closes after the edit, never inside it.
#include <cstdint>
#include <memory>

#include "engine/tools/pinsel.h"

class QWidget;
class CLabelBitmap;
class UTovUndoArray;
class UTovUndoBase;

// What the engine host and the worker-filter messages need of the main frame
// and the label view.
class EngineHostShell {
public:
    virtual ~EngineHostShell() = default;

    // CLabelMakerView::DrawRect of the active view: the rectangle in whole
    // label pixels (left, top, right, bottom; the engine's rectangle grown
    // outwards) rendered at once within the budget in milliseconds (200).
    // Nothing without an active view.
    virtual void RedrawLabelRect(int left, int top, int right, int bottom, int budgetMs) {
        (void)left, (void)top, (void)right, (void)bottom, (void)budgetMs;
    }
    // The active view's widget (mouse capture, focus of ESC), or null.
    virtual QWidget* ActiveView() { return nullptr; }
    // CMainFrame::SetProgress: (0, 0) starts, (range, position) shows,
    // (-1, 0) ends.
    virtual void SetProgress(int range, int position) { (void)range, (void)position; }
    // SetModifiedFlag(true) of the active document.
    virtual void SetDocumentModified() {}
    // The parent of message boxes (the main frame), or null.
    virtual QWidget* MessageParent() { return nullptr; }

    // The path-text dialogs of the creation tools and the command bar's text
    // attributes; without them nothing is edited.
    virtual bool RunNewPathTextDialog(std::intptr_t textRecord) { return (void)textRecord, false; }
    virtual bool RunPathTextDialog(void* textObject, std::intptr_t flag) {
        return (void)textObject, (void)flag, false;
    }
    virtual void ApplyCommandBarTextAttributes(void* textObject) { (void)textObject; }

    // ---- worker filters (app/frame/worker_filter.h) ----
    // The document's busy flag (CLabelMakerView::SetBusy).
    virtual void SetDocumentBusy(bool busy) { (void)busy; }
    // Draws the current label through the main cached view into the active
    // view at its scroll origin within the budget; false when the engine
    // failed while drawing.
    virtual bool DrawCurrentLabel(int budgetMs) { return (void)budgetMs, true; }
    // Pushes one entry on the current label's undo ring (PushLabelUndo, which
    // deletes it without a current label).
    virtual void PushCurrentLabelUndo(UTovUndoBase* entry);
    virtual void EnableMenuBar(bool enable) { (void)enable; }
    // A run ended (its undo step pushed, or reverted) with no input to
    // follow: what the menus and the bars enable is out of date.
    virtual void CommandStatesChanged() {}
    // A short note (CP932) in the status line's prompt place, until the
    // next prompt after a few seconds.
    virtual void ShowStatusNote(const char* text) { (void)text; }
};

class EngineInputHold;
class PictureReadWait;

class MyPinsel : public VQ::Pinsel {
public:
    // The owner the engine carries with every edit is the label record
    // (CLabelBitmap) whose undo ring receives its undo.
    explicit MyPinsel(EngineHostShell* shell = nullptr);
    // Deletes an undo group left open; restores the cursor it set.
    ~MyPinsel() override;

    void SetShell(EngineHostShell* shell) { shell_ = shell; }
    EngineHostShell* Shell() const { return shell_; }

    // ---- undo ----
    // Files a finished engine undo group (owned from here on) with the owner
    // label: into the open undo group, else merged into the label's last step
    // when that step takes it and nothing waits to be redone, else as a new
    // step. The document is marked modified in every case (a merged edit
    // changes it too).
    void PushUndo(Owner owner, Pinsel* engine, VQ::FBitmap::UndoAry* group) override;
    // Open: starts one undo step that collects every engine edit until the
    // matching close (opens nest; the outermost close counts). Close: files
    // the step on the owner's ring, also when it stayed empty. Nothing
    // without an owner.
    void UndoGroup(Owner owner, bool open);
    bool IsHostGroupOpen() const { return openGroup_ != nullptr; }

    // ---- Japanese font ----
    // Set when an engine edit replaced the font of a text holding Japanese
    // characters; callers clear it before an edit and test it afterwards.
    bool japaneseFontNoted = false;
    void NoteJapaneseFont() override { japaneseFontNoted = true; }
    // Set when an edit changed the selection's tool options; the command
    // bar's idle refresh clears it.
    bool toolOptionsChanged = false;
    void OnToolParamChanged(std::intptr_t, std::intptr_t, std::intptr_t) override { toolOptionsChanged = true; }
    // "The text holds Japanese, so a Japanese font was chosen" box; clears
    // the flag.
    void ShowJapaneseFontNotice();

    // ---- host operations of the engine ----
    void RedrawRect(Owner owner, Pinsel* engine, Compose* composition, const VQ::TmpRect<float>& rect) override;
    void CaptureMouse(std::intptr_t, std::intptr_t) override;
    void ReleaseMouse(std::intptr_t, std::intptr_t) override;
    void ProgressUIShow(int total, int position, const char* title) override;
    void ProgressUIEnd() override;
    // False (cancel) when the first key pressed since the display opened is
    // ESC; otherwise the bar moves on.
    bool ProgressUIStep(int increment) override;
    void ProgressUIClose() override;
    std::uint32_t GetTick() override;
    bool EditNewPathText(std::intptr_t textRecord) override;
    bool EditPathText(void* textObject, std::intptr_t flag) override;

    // Busy states show the wait cursor; CheckCancel throws VQ::ErrCancelled
    // when the first key pressed since the busy state opened is ESC.
    int BusyBegin() override;
    void BusyEnd() override;
    void CheckCancel() override;

    // Ends the cursor and held input of a progress or busy state that the
    // engine closed without telling the host (after an engine error). The
    // frame calls it after each engine entry or on its timer; harmless
    // otherwise.
    void SettleHostState();

    int ProgressRange() const { return progressRange_; }
    int ProgressPosition() const { return progressPosition_; }
    // True while a progress display or busy state holds input back.
    bool HoldsInput() const;

private:
    friend class PictureReadWait;
    void WaitCursorOn(bool& flag);
    void WaitCursorOff(bool& flag);
    void OpenHold();
    void CloseHold();
    bool EscapeFirst(bool force);

    EngineHostShell* shell_ = nullptr;
    UTovUndoArray* openGroup_ = nullptr;
    int openGroupDepth_ = 0;
    int progressRange_ = 0;
    int progressPosition_ = 0;
    bool progressOpen_ = false;
    bool busyOpen_ = false;
    bool progressCursor_ = false;
    bool busyCursor_ = false;
    bool pictureCursor_ = false;
    int holds_ = 0;
    std::unique_ptr<EngineInputHold> hold_;
    std::uint32_t lastPoll_ = 0;
};

// Pending events are delivered once with input held back (see above). While
// the hold is open, every input event is kept for later and the first key
// press decides whether ESC was pressed first.
class EngineInputHold {
public:
    EngineInputHold();
    // Delivers the held input again.
    ~EngineInputHold();
    EngineInputHold(const EngineInputHold&) = delete;
    EngineInputHold& operator=(const EngineInputHold&) = delete;

    // Lets the pending events through the hold; answers whether the first key
    // press seen since the hold opened was ESC.
    bool Poll();
    bool EscapeFirst() const;
    bool SawKey() const;
    // The held ESC key (press and release) is not delivered again: it
    // stopped what the hold was for.
    void DropEscape();

private:
    class Filter;
    std::unique_ptr<Filter> filter_;
};

// The frame's tool engine, for the parts of the program that reach it
// without the frame (null before the frame is made). The frame sets it, on
// the interface thread, whose outside picture reads (platform/
// picture_process.h) it then serves: the wait cursor, the input held back
// as in a busy state, the status bar's progress for a whole picture of
// some size (the decoding, then the rows), and ESC, which stops the read
// at once; a read so stopped is said on the status line, and its ESC is
// not delivered again.
void SetMainEngineHost(MyPinsel* host);
MyPinsel* GetMainEngineHost();
// GetMainEngineHost as the engine's progress sink: the getter the frame
// installs with SetMainPinselGetter (engine/layers/records/engine_image_file.h).
VQ::Progress* MainEngineHostProgress();
