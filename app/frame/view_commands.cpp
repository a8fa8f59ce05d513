// The menu commands of the main window and their enable rules: File commands
// go to the application and the document, Edit and View commands act on the
// current label and the view.
#include "app/frame/view_commands.h"

#include <QAction>
#include <algorithm>
#include <exception>

#include "app/frame/command_group.h"
#include "app/frame/command_ids.h"
#include "app/frame/label_maker_app.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "app/furniture/tool_bar.h"
#include "app/furniture/label_form_wnd.h"
#include "document/file_refusal.h"
#include "document/label_sheet_model.h"
#include "engine/core/err.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/edit_actions.h"
#include "generators/generated_pictures.h"
#include "resources/app_texts.h"
#include "sheets/print_data.h"
#include "sheets/sheet_commands.h"
#include "sheets/tov_preview_view.h"

// Zoom in scans back from the last index and returns the first factor above the current one; zoom
// out scans forward from index 0 and returns the first factor below it. When the list runs from
// the largest factor at index 0 downwards, that is the neighbouring step: from 1.0 at index 5,
// zoom in gives 4 and zoom out gives 6. Past either end, the first or last index comes back.
int ZoomStepIndex(double current, bool zoomIn) {
    // A margin for rounding: at 0.9999999, zooming in does not count the 1.0 entry as larger,
    // because 1.0 is not above 1.0000009.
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

// Maps the four layer commands to indices 0 to 3 and every other id to -1; the enable, checked and
// run paths all test for layer >= 0.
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

// Groups are asked in the order of groups_, and the first one that answers decides; when every
// group answers nullopt, the frame's own rules decide.
std::optional<bool> CMainFrame::AskCommandGroups(int id, CommandAsk ask) {
    for (const std::unique_ptr<CommandGroup>& group : groups_)
        if (std::optional<bool> answer = group->Answer(id, ask)) return answer;
    return std::nullopt;
}

void CMainFrame::FillViewContextMenu(QMenu& menu) {
    for (const std::unique_ptr<CommandGroup>& group : groups_) group->FillContextMenu(menu);
}

// Gathers the engine, the current label, its tree (null without a label), the edit mode and the
// whole-sheet flag into one value.
VQ::LabelCommandState CMainFrame::CommandState() {
    VQ::LabelCommandState state;
    state.engine = &pinsel_;
    CLabelBitmap* label = CurrentLabelRecord();
    state.label = label;
    state.labelTree = label ? label->tree : nullptr;
    state.editMode = state_.editMode;
    state.wholeSheet = view_ && view_->WholeSheetDisplay();
    return state;
}

bool CMainFrame::IsCommandEnabled(int id) {
    if (std::optional<bool> answer = AskCommandGroups(id, CommandAsk::Enabled)) return *answer;
    const bool wholeSheet = view_ && view_->WholeSheetDisplay();
    CLabelBitmap* label = CurrentLabelRecord();
    // The recent-file entries form one id range and are enabled together whenever whole-sheet
    // display is off.
    if (id >= cmd::kRecentFirst && id <= cmd::kRecentLast) return !wholeSheet;
    const int layer = LayerOfCommand(id);
    // A layer command needs the tree to have more children than its index, so layer 3 needs at
    // least 4 children.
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
        case cmd::kZoomToggle:
        case cmd::kViewRulers:
            return !wholeSheet && view_;
        case cmd::kViewZoomIn:
        case cmd::kViewZoomOut:
            return !wholeSheet && pinsel_.target != nullptr;
        case cmd::kViewLabelImage:
            return pinsel_.target != nullptr;
        case cmd::kViewWholeSheet:
        case cmd::kFilePrintDirect:
        case cmd::kRotateDocument:
        case cmd::kRotateSheetMenu:
            return preview_ == nullptr;
        case cmd::kFilePrintPreview:
            return preview_ == nullptr && labelSheet_->placedSheet != nullptr;
        case cmd::kFilePrint:
            return PrintCommandEnabled(labelSheet_.get(), pinsel_.target != nullptr);
        case cmd::kPrintAdjust:
            return pinsel_.target != nullptr || previewView_ != nullptr;
        case cmd::kPreviewPages:
            return previewView_ != nullptr;
        case cmd::kSelectLabelSheet:
        case cmd::kChangeLabelSheet:
            return preview_ == nullptr && SheetSelectionEnabled(wholeSheet);
        case cmd::kSheetInfo:
        case cmd::kSheetInfoMenu:
            return labelSheet_->placedSheet != nullptr;
        case cmd::kSystemInfo:
            return !wholeSheet;
        case cmd::kAppExit:
        case cmd::kAppAbout:
            return true;
        case cmd::kAppSetup:
            return !wholeSheet && preview_ == nullptr;
        case cmd::kPreviousLabel:
        case cmd::kNextLabel:
            return miniature_ && !wholeSheet && preview_ == nullptr;
        default:
            break;
    }
    // In whole-sheet display, every command the switch above did not settle is off; outside it,
    // the edit commands below ask the engine's checks.
    if (wholeSheet) return false;
    VQ::Pinsel* engine = &pinsel_;
    switch (id) {
        case cmd::kEditCut: return VQ::EditChecks::EditCutAllowed(engine);
        case cmd::kEditCopy: return VQ::EditChecks::EditCopyAllowed(engine);
        case cmd::kEditPaste: return VQ::EditChecks::EditPasteAllowed(engine, true);
        case cmd::kEditClear: return VQ::EditChecks::EditClearAllowed(engine);
        case cmd::kEditDuplicate: return VQ::EditChecks::EditDuplicateAllowed(engine);
        case cmd::kEditSelectAll: return VQ::EditChecks::EditSelectAllAllowed(engine);
        case cmd::kEditInvertSelection: return VQ::EditChecks::SelectionInvertAllowed(engine);
        case cmd::kEditDeselect: return VQ::EditChecks::EditDeselectAllowed(engine);
        // The about box comes with the splash windows.
        default: return false;
    }
}

// Chooses where a paste lands. A clipboard picture of exactly the label's size goes to its own
// centre, which is also the label's centre. Otherwise the client area's corners are mapped into
// label coordinates. When they enclose the whole label, the paste goes to the label's centre;
// otherwise it goes to the label point under the client's centre, bounded by the visible part of
// the label.
void CMainFrame::RunPaste() {
    CLabelBitmap* label = CurrentLabelRecord();
    if (!label || !label->tree || !view_) return;
    const float W = static_cast<float>(label->tree->width);
    const float H = static_cast<float>(label->tree->height);
    // The engine answers for the host's picture and its own copies alike.
    int w = 0, h = 0, resolution = 0, bits = 0, kind = 0;
    // QueryClipboard fills in the size and the other fields; only w and h are used here.
    const bool picture = pinsel_.QueryClipboard(this, w, h, resolution, bits, kind);
    VQ::Pinsel::Aid* paste = nullptr;
    if (picture && w == label->tree->width && h == label->tree->height) {
        paste = new VQ::AidEditPaste(label, {static_cast<float>(w / 2), static_cast<float>(h / 2)}, false, nullptr,
                                     this);
    } else {
        const LabelViewLayout& layout = view_->Layout();
        float x1 = 0, y1 = 0;
        float x2 = static_cast<float>(layout.clientWidth), y2 = static_cast<float>(layout.clientHeight);
        // ClientToLabel rewrites each pair in place, so (x1, y1) and (x2, y2) become the label
        // coordinates of the client's top-left and bottom-right corners.
        view_->ClientToLabel(x1, y1);
        view_->ClientToLabel(x2, y2);
        if (x1 <= 0 && y1 <= 0 && W <= x2 && H <= y2) {
            paste = new VQ::AidEditPaste(label, {W / 2, H / 2}, false, nullptr, this);
        } else {
            // For example, a label 600 wide that is seen from x 200 to 400 gives an area from 200
            // to 400, and the paste goes to 300, the point under the client's centre.
            float cx = static_cast<float>(layout.clientWidth / 2), cy = static_cast<float>(layout.clientHeight / 2);
            view_->ClientToLabel(cx, cy);
            // The visible part of the label is where the paste goes.
            const VQ::TmpRect<float> area(std::max(0.0f, x1), std::max(0.0f, y1), std::min(W, x2), std::min(H, y2));
            paste = new VQ::AidEditPaste(label, {cx, cy}, false, &area, this);
        }
    }
    pinsel_.RunAid(paste, 0);
}

bool CMainFrame::IsCommandChecked(int id) {
    if (std::optional<bool> answer = AskCommandGroups(id, CommandAsk::Checked)) return *answer;
    const int layer = LayerOfCommand(id);
    // Read from the frame's layer button state, which RunCommand flips.
    if (layer >= 0) return state_.layerButtons[static_cast<std::size_t>(layer)];
    if (id == cmd::kViewLabelImage) return labelSheet_->clipLayerVisible != 0;
    if (id == cmd::kViewWholeSheet) return view_ && view_->WholeSheetDisplay();
    if (id == cmd::kViewRulers) return state_.rulersShown;
    return false;
}

bool CMainFrame::RunCommand(int id) {
    // Each command checks its own rule again before it acts.
    if (!IsCommandEnabled(id)) return false;
    // A hook that returns false stops the command after its enable check and before anything else
    // happens, including the idle restart and the refresh below.
    if (beforeCommand && !beforeCommand(id)) return false;
    app_.RestartIdle();
    // What the command changed shows at once, in the menus and the bars
    // alike: a filter's dialog or a drop handled inside it has let the idle
    // pass run before the change.
    struct Refresh {
        // Declared after the hook check, so its destructor, and with it UpdateCommandUi, runs on
        // every exit from here on, including the early returns for groups and recent files.
        CMainFrame& frame;
        ~Refresh() {
            // Also while a failed command unwinds: a rule that throws then
            // leaves the items as they were rather than ending the program.
            try {
                frame.UpdateCommandUi();
            } catch (const VQ::Err&) {
            } catch (const std::exception&) {
            }
        }
    } refresh{*this};
    // A group that handles the command answers here, and its answer is returned after the title is
    // updated.
    if (std::optional<bool> answer = AskCommandGroups(id, CommandAsk::Run)) {
        TitleChanged();
        return *answer;
    }
    if (id >= cmd::kRecentFirst && id <= cmd::kRecentLast) {
        app_.OnOpenRecentFile(id);
        RebuildRecentMenu();
        return true;
    }
    const int layer = LayerOfCommand(id);
    if (layer >= 0) {
        // The button is flipped through a reference into state_; then the button row and the
        // layers' visibility are brought in line with it.
        bool& button = state_.layerButtons[static_cast<std::size_t>(layer)];
        button = !button;
        SyncLayerButtons();
        SyncLayerVisibility();
        return true;
    }
    if (id == cmd::kAppExit) {
        // The close asks to save first, like the window's close box.
        close();
        return true;
    }
    // The file, edit and view handlers are tried in that order; an id that none of them knows
    // returns false and leaves the title alone.
    if (!RunFileCommand(id) && !RunEditCommand(id) && !RunViewCommand(id)) return false;
    TitleChanged();
    return true;
}

bool CMainFrame::RunFileCommand(int id) {
    switch (id) {
        case cmd::kFileNew: app_.OnFileNew(); return true;
        case cmd::kFileNewLastSheet:
            // A new sheet replaces the trees the whole-sheet picture shows.
            if (view_->WholeSheetDisplay()) OnWholeSheetDisplay();
            app_.OnFileNewLastSheet();
            return true;
        case cmd::kFileOpen: app_.OnFileOpen(); return true;
        case cmd::kFileSave: doc_.OnFileSave(); return true;
        case cmd::kFileSaveAs: doc_.OnFileSaveAs(); return true;
        case cmd::kReopenLastDocument:
            // As for a new sheet, the whole-sheet handler runs first when that display is on.
            if (view_->WholeSheetDisplay()) OnWholeSheetDisplay();
            OnReopenLastDocument();
            return true;
        case cmd::kFilePrint: OnFilePrint(); return true;
        case cmd::kFilePrintDirect: OnFilePrintDirect(); return true;
        case cmd::kFilePrintPreview: OnFilePrintPreview(); return true;
        case cmd::kPrintAdjust:
            // When a print preview view is open, the adjustment goes to that view; otherwise the
            // frame handles it.
            if (previewView_)
                previewView_->Adjust();
            else
                OnPrintAdjust();
            return true;
        case cmd::kSelectLabelSheet:
        case cmd::kChangeLabelSheet: RunSheetSelection(id); return true;
        case cmd::kRotateDocument:
        case cmd::kRotateSheetMenu: OnRotateDocument(); return true;
        case cmd::kSheetInfo:
        case cmd::kSheetInfoMenu: OnSheetInformation(); return true;
        case cmd::kSystemInfo: OnSystemInformation(); return true;
        // This command is enabled only when previewView_ exists, so it is not null when reached
        // through RunCommand.
        case cmd::kPreviewPages: previewView_->TogglePagesShown(); return true;
        case cmd::kAppAbout: OnAppAbout(); return true;
        case cmd::kAppSetup: OnEnvironmentSettings(); return true;
        default: return false;
    }
}

void CMainFrame::RunUndoStep(CLabelBitmap& label, bool undo) {
    try {
        if (undo)
            label.undo.Undo();
        else
            label.undo.Redo();
    } catch (const VQ::Err& error) {
        // Memory that ran out, or a damaged step, while it was put back: the
        // step stays where it was and the user is told why. What it changed
        // before that stays changed, so the document counts as modified.
        app_.UserPrompts().Message(
            RefusalMessage({}, undo ? VQ::Texts::UndoFailed : VQ::Texts::RedoFailed, StepRefusalOf(error)).c_str());
        if (view_) view_->RepaintAll();
    }
    // The flag is set after a successful step and after a failed one alike.
    doc_.SetModifiedFlag(true);
}

bool CMainFrame::RunEditCommand(int id) {
    // label is dereferenced only by undo and redo, which IsCommandEnabled allows only when a label
    // exists.
    CLabelBitmap* label = CurrentLabelRecord();
    switch (id) {
        case cmd::kEditUndo:
            // When PrepareUndo returns true, the label's undo list is not stepped.
            if (!pinsel_.PrepareUndo()) RunUndoStep(*label, true);
            return true;
        case cmd::kEditRedo: RunUndoStep(*label, false); return true;
        case cmd::kEditCut: pinsel_.RunAid(new VQ::AidEditCut(label, this), 0); return true;
        case cmd::kEditCopy: pinsel_.RunAid(new VQ::AidEditCopy(label, this), 0); return true;
        case cmd::kEditPaste: RunPaste(); return true;
        case cmd::kEditClear: pinsel_.RunAid(new VQ::AidEditClear(label), 0); return true;
        case cmd::kEditDuplicate: pinsel_.RunAid(new VQ::AidEditDup(label), 0); return true;
        case cmd::kEditSelectAll: pinsel_.RunAid(new VQ::AidEditAll(label), 0); return true;
        case cmd::kEditInvertSelection: pinsel_.RunAid(new VQ::AidSelectionRev(label), 0); return true;
        case cmd::kEditDeselect: pinsel_.RunAid(new VQ::AidEditOff(label), 0); return true;
        default: return false;
    }
}

bool CMainFrame::RunViewCommand(int id) {
    switch (id) {
        case cmd::kViewWholeSheet: OnWholeSheetDisplay(); return true;
        // The zoom commands go through the tool bar's list, which shows
        // the zoom and sets the view's.
        case cmd::kViewFit: subTool_->Pane().SelectFit(); return true;
        case cmd::kZoomToggle:
            // A fixed zoom switches to fit; otherwise the pane's RestoreZoom is asked.
            if (subTool_->Pane().IsZoomFixed())
                subTool_->Pane().SelectFit();
            else
                subTool_->Pane().RestoreZoom();
            return true;
        case cmd::kViewZoomIn: subTool_->Pane().ZoomIn(); return true;
        case cmd::kViewZoomOut: subTool_->Pane().ZoomOut(); return true;
        // These commands are enabled only when miniature_ exists, so it is set when they are
        // reached through RunCommand.
        case cmd::kPreviousLabel: miniature_->PreviousLabel(); return true;
        case cmd::kNextLabel: miniature_->NextLabel(); return true;
        case cmd::kViewRulers:
            state_.rulersShown = !state_.rulersShown;
            ShowRulers();
            return true;
        case cmd::kViewLabelImage: ToggleLabelImage(); return true;
        default: return false;
    }
}

// Flips the sheet's flag between 0 and 1 and applies it to child 4 of each label tree that has
// more than four children; the other labels are left alone. The view then reapplies its clip.
void CMainFrame::ToggleLabelImage() {
    labelSheet_->clipLayerVisible = labelSheet_->clipLayerVisible ? 0 : 1;
    for (int i = 0; i < labelSheet_->LabelCount(); ++i) {
        CLabelBitmap* each = labelSheet_->GetLabel(i);
        if (each && each->tree && each->tree->GetChildCount() > 4)
            each->tree->GetChild(4)->SetVisible(labelSheet_->clipLayerVisible != 0);
    }
    view_->ApplyClipToLabel();
}
