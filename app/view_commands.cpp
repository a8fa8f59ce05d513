// The menu commands of the main window and their enable rules: File commands
// go to the application and the document, Edit and View commands act on the
// current label and the view.
#include "app/view_commands.h"

#include <QAction>

#include "app/command_ids.h"
#include "app/label_maker_app.h"
#include "app/label_maker_view.h"
#include "app/main_frame.h"
#include "document/label_sheet_model.h"
#include "engine/layers/tree/fbitmap_root.h"

// Zooming in scans kZoomFactors from the last index down and returns the first factor above
// current. Zooming out scans from index 0 up and returns the first factor below current. The 1e-6
// margin keeps a current zoom equal to a listed factor from being chosen again. When no factor
// qualifies, zoom in falls back to index 0 and zoom out to the last index. The result is the
// neighbouring step only if the list runs from largest to smallest.
int ZoomStepIndex(double current, bool zoomIn) {
    constexpr double kSame = 1e-6;
    if (zoomIn) {
        for (int i = kZoomListCount - 1; i >= 0; --i)
            if (kZoomFactors[i] > current + kSame) return i;
        return 0;
    }
    for (int i = 0; i < kZoomListCount; ++i)
        if (kZoomFactors[i] < current - kSame) return i;
    return kZoomListCount - 1;
}

namespace {

// Maps the four layer-view commands to tree child indexes 0 to 3. Any other id gives -1, and the
// callers then go on to their other checks.
int LayerOfCommand(int id) {
    switch (id) {
        case cmd::kViewLayer0: return 0;
        case cmd::kViewLayer1: return 1;
        case cmd::kViewLayer2: return 2;
        case cmd::kViewLayer3: return 3;
        default: return -1;
    }
}

}  // namespace

bool CMainFrame::IsCommandEnabled(int id) {
    const bool wholeSheet = view_ && view_->WholeSheetDisplay();
    CLabelBitmap* label = CurrentLabelRecord();
    // Each recent-file id in the range kRecentFirst to kRecentLast is enabled whenever the
    // whole-sheet display is off.
    if (id >= cmd::kRecentFirst && id <= cmd::kRecentLast) return !wholeSheet;
    const int layer = LayerOfCommand(id);
    // A layer command needs more children in the current label's tree than its index; for example,
    // kViewLayer2 needs at least three children.
    if (layer >= 0) return !wholeSheet && label && label->tree && label->tree->GetChildCount() > layer;
    switch (id) {
        case cmd::kFileNew:
        case cmd::kFileOpen:
            return !wholeSheet;
        case cmd::kFileNewLastSheet:
        case cmd::kFileSave:
        case cmd::kFileSaveAs:
        case cmd::kReopenLastDocument:
            return true;
        case cmd::kEditUndo:
            return !wholeSheet && label && label->undo.CanUndo();
        case cmd::kEditRedo:
            return !wholeSheet && label && label->undo.CanRedo();
        case cmd::kViewFit:
            return !wholeSheet && view_ && !view_->Layout().zoomToFit;
        case cmd::kViewZoomIn:
        case cmd::kViewZoomOut:
            // Zoom stepping needs pinsel_.target and is off in the whole-sheet display. Label
            // image (next case) needs only the target.
            return !wholeSheet && pinsel_.target != nullptr;
        case cmd::kViewLabelImage:
            return pinsel_.target != nullptr;
        // Clipboard and selection commands wait for the tool engine's edit
        // actions; the whole-sheet display and the about box come with the
        // printing and splash windows.
        default:
            return false;
    }
}

bool CMainFrame::IsCommandChecked(int id) {
    const int layer = LayerOfCommand(id);
    // The checked state of a layer command comes from the frame's layerButtons, not from the
    // tree's visibility.
    if (layer >= 0) return state_.layerButtons[static_cast<std::size_t>(layer)];
    if (id == cmd::kViewLabelImage) return labelSheet_->clipLayerVisible != 0;
    if (id == cmd::kViewWholeSheet) return view_ && view_->WholeSheetDisplay();
    return false;
}

bool CMainFrame::RunCommand(int id) {
    // This check also keeps label non-null for the undo and redo cases below, since those are
    // enabled only with a label.
    if (!IsCommandEnabled(id)) return false;
    CLabelBitmap* label = CurrentLabelRecord();
    if (id >= cmd::kRecentFirst && id <= cmd::kRecentLast) {
        app_.OnOpenRecentFile(id);
        // The recent menu is rebuilt after each open from the list.
        RebuildRecentMenu();
        return true;
    }
    const int layer = LayerOfCommand(id);
    if (layer >= 0) {
        bool& button = state_.layerButtons[static_cast<std::size_t>(layer)];
        // The stored button is flipped first; SyncLayerVisibility then applies the buttons to the
        // layers.
        button = !button;
        SyncLayerVisibility();
        return true;
    }
    switch (id) {
        case cmd::kFileNew: app_.OnFileNew(); break;
        case cmd::kFileNewLastSheet: app_.OnFileNewLastSheet(); break;
        case cmd::kFileOpen: app_.OnFileOpen(); break;
        case cmd::kFileSave: doc_.OnFileSave(); break;
        case cmd::kFileSaveAs: doc_.OnFileSaveAs(); break;
        case cmd::kReopenLastDocument: OnReopenLastDocument(); break;
        case cmd::kEditUndo:
            // When PrepareUndo returns true, the label's undo stack is left alone and the document
            // is not marked modified.
            if (!pinsel_.PrepareUndo()) {
                label->undo.Undo();
                doc_.SetModifiedFlag(true);
            }
            break;
        case cmd::kEditRedo:
            label->undo.Redo();
            doc_.SetModifiedFlag(true);
            break;
        case cmd::kViewFit:
            // Fit sets the zoom list index to kZoomFitIndex and passes -1.0f to SetZoom.
            state_.zoomListIndex = kZoomFitIndex;
            view_->SetZoom(-1.0f);
            break;
        case cmd::kViewZoomIn:
        case cmd::kViewZoomOut: {
            // While the layout is zoomed to fit, the starting zoom is read from cacheView_ rather
            // than from the layout's zoom field.
            const double current = view_->Layout().zoomToFit ? cacheView_.GetZoom()
                                                               : static_cast<double>(view_->Layout().zoom);
            state_.zoomListIndex = ZoomStepIndex(current, id == cmd::kViewZoomIn);
            view_->SetZoom(static_cast<float>(kZoomFactors[state_.zoomListIndex]));
            break;
        }
        case cmd::kViewLabelImage: {
            // clipLayerVisible toggles between 0 and 1. The new value is applied to child 4 of
            // each label whose tree has at least five children; other labels are skipped.
            labelSheet_->clipLayerVisible = labelSheet_->clipLayerVisible ? 0 : 1;
            for (int i = 0; i < labelSheet_->LabelCount(); ++i) {
                CLabelBitmap* each = labelSheet_->GetLabel(i);
                if (each && each->tree && each->tree->GetChildCount() > 4)
                    each->tree->GetChild(4)->SetVisible(labelSheet_->clipLayerVisible != 0);
            }
            break;
        }
        default:
            return false;
    }
    // Only the switch cases reach here. Recent-file and layer commands return earlier without
    // TitleChanged, and an unhandled id returns false.
    TitleChanged();
    return true;
}
