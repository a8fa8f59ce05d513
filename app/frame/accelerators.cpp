// The main window's accelerator table: the keys the Edit and View menus show
// beside their items (the File and Edit items' own shortcuts, Ctrl+N, Ctrl+O,
// Ctrl+S, Ctrl+P, Ctrl+K, Ctrl+Z and Ctrl+Y, sit on the items). A key runs
// its command only when the command's enable rule allows; a dialog has its
// own window, so the keys never reach past it. While a worker filter runs,
// Esc stays the filter's; in the print preview it closes the preview.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>

#include "app/frame/command_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "sheets/tov_preview_view.h"

namespace {

struct Accelerator {
    int command;
    QKeyCombination key;
};

// + and - match the keypad's keys too (Qt tries a keypad key without its
// keypad flag when nothing else matches).
const Accelerator kAccelerators[] = {
    {cmd::kEditCut, Qt::CTRL | Qt::Key_X},
    {cmd::kEditCopy, Qt::CTRL | Qt::Key_C},
    {cmd::kEditPaste, Qt::CTRL | Qt::Key_V},
    {cmd::kEditClear, QKeyCombination(Qt::Key_Delete)},
    {cmd::kEditDuplicate, Qt::CTRL | Qt::Key_D},
    {cmd::kEditSelectAll, Qt::CTRL | Qt::Key_A},
    {cmd::kEditDeselect, QKeyCombination(Qt::Key_Escape)},
    {cmd::kViewZoomIn, QKeyCombination(Qt::Key_Plus)},
    {cmd::kViewZoomOut, QKeyCombination(Qt::Key_Minus)},
};

// Esc while the document is busy or a worker filter runs is no shortcut: it
// goes on as a key press to the view, which tells the filter.
class AcceleratorEscapeGuard : public QObject {
public:
    explicit AcceleratorEscapeGuard(CMainFrame& frame) : QObject(&frame), frame_(frame) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride) return false;
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape || !frame_.KeysBelongToWorker()) return false;
        event->accept();
        return true;
    }

private:
    CMainFrame& frame_;
};

}  // namespace

bool CMainFrame::KeysBelongToWorker() const {
    return doc_.busy != 0 || (view_ && view_->WorkerFilterRunning());
}

void CMainFrame::InstallAccelerators() {
    for (const Accelerator& accelerator : kAccelerators) {
        auto* action = new QAction(this);
        action->setShortcut(QKeySequence(accelerator.key));
        action->setShortcutContext(Qt::WindowShortcut);
        const int id = accelerator.command;
        connect(action, &QAction::triggered, this, [this, id] { RunAccelerator(id); });
        addAction(action);
    }
    qApp->installEventFilter(new AcceleratorEscapeGuard(*this));
}

void CMainFrame::RunAccelerator(int id) {
    if (KeysBelongToWorker()) return;
    // Esc leaves the print preview, which has nothing to deselect.
    if (id == cmd::kEditDeselect && previewView_) {
        previewView_->Close();
        return;
    }
    RunCommand(id);
}
