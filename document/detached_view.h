#pragma once
// A step that may replace label trees (an open, a design installed, a sheet
// changed, an undo of a design) first lets the view go of them: the cached
// view, the painting target, the colour readout and the drafter must not
// point into a tree the step deletes. A step that is refused, or throws,
// still replaced nothing, and the window must go on showing and editing the
// trees that stay; so unless the step commits, the scope's end binds the
// view again through Relayout, the road label and mode selection take. A
// step that commits lays the view out itself for what it installed.
//
// Shell is any side with InvalidateViewCaches() and Relayout(): the main
// frame, DocumentFrame or LabelSheetShell; a null shell does nothing.
template <class Shell>
class DetachedView {
public:
    explicit DetachedView(Shell* shell) : shell_(shell) {
        if (shell_) shell_->InvalidateViewCaches();
    }
    explicit DetachedView(Shell& shell) : DetachedView(&shell) {}
    ~DetachedView() {
        if (!shell_) return;
        try {
            shell_->Relayout();
        } catch (...) {
            // Left unbound, the view shows nothing; the next label or mode
            // choice binds it again.
        }
    }
    DetachedView(const DetachedView&) = delete;
    DetachedView& operator=(const DetachedView&) = delete;

    // The step succeeded: its caller binds the view to what it installed.
    void Commit() { shell_ = nullptr; }

private:
    Shell* shell_;
};
