#pragma once
// What the label-sheet document asks of the application shell: the current
// label, the progress gauge, the view's layout and caches, the no-frame print
// flag and the label-shape store. The shell installs its implementation at
// start-up; without one every request is a no-op answering "nothing".
class CLabelForm;
class CLabelFormData;

class LabelSheetShell {
public:
    virtual ~LabelSheetShell() = default;
    // The main frame's model and its current label index (-1 for none).
    virtual CLabelFormData* LabelSheet() = 0;
    virtual int CurrentLabel() = 0;
    virtual void SetCurrentLabelIndex(int index) = 0;
    // CLabelMakerView::Relayout of the active view.
    virtual void Relayout() = 0;
    // Drops the view's cached pictures of the current tree.
    virtual void InvalidateViewCaches() = 0;
    // (0, 0) start, (range, position) step, (-1, 0) end.
    virtual void SetProgress(int range, int position) = 0;
    virtual void SetNoFramePrint(bool noFrame) = 0;
    virtual CLabelForm* LabelForm() = 0;
    // The wait cursor of long operations, on and off.
    virtual void SetWaitCursor(bool on) { (void)on; }
};

void SetLabelSheetShell(LabelSheetShell* shell);
LabelSheetShell* GetLabelSheetShell();

// Shows the wait cursor for the life of the scope.
class WaitCursor {
public:
    WaitCursor() {
        if (LabelSheetShell* shell = GetLabelSheetShell()) shell->SetWaitCursor(true);
    }
    ~WaitCursor() {
        if (LabelSheetShell* shell = GetLabelSheetShell()) shell->SetWaitCursor(false);
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
