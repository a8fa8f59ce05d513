// The Arrange menu, the object commands of the view's context menu, the
// serial-number field, the pictures along the edge of figures, and the grid
// and snap switches. The rules and actions are ArrangeCommands'; here they
// meet the frame's state, its dialogs and its menus.
#include "app/frame/main_frame.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "app/commands/arrange_ids.h"
#include "app/commands/command_groups.h"
#include "app/commands/arrange_texts.h"
#include "app/frame/command_ids.h"
#include "app/frame/label_maker_app.h"
#include "app/frame/label_maker_view.h"
#include "dialogs/arrange_dlgs.h"
#include "dialogs/bitmap_frame_dlg.h"
#include "dialogs/grid_dlg.h"
#include "dialogs/mesh_pattern_dlg.h"
#include "dialogs/number_field_dlg.h"
#include "dialogs/position_dlgs.h"
#include "document/label_sheet_model.h"
#include "engine/core/err.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/aid_path.h"
#include "engine/vector/attribute_summary.h"
#include "engine/vector/edit_actions.h"
#include "engine/vector/fstroke_attr.h"
#include "files/insert_texts.h"
#include "files/stamp_dialog.h"
#include "generators/arrange_commands.h"
#include "generators/number_field_commands.h"
#include "palettes/bar/command_bar.h"
#include "palettes/bar/palette_wnd.h"
#include "palettes/records/vector_records.h"
#include "platform/win_path.h"
#include "resources/app_texts.h"
#include "ui/qt_text.h"
#include "ui/window_placement.h"

namespace ArrAC = VQ::ArrangeCommands;
namespace ArrNF = VQ::NumberFieldCommands;

namespace arrange_frame {

// Answer declines (nullopt) any id not in this list. An id that Enabled or Run handles must also
// be listed here, or they are never reached.
constexpr int kOwnIds[] = {
    cmd::kAlignObjects,     cmd::kDistributeObjects,  cmd::kBringToFront,      cmd::kSendToBack,
    cmd::kFlipVertical,     cmd::kFlipHorizontal,     cmd::kRotate180,         cmd::kRotateLeft90,
    cmd::kRotateRight90,    cmd::kFreeRotate,         cmd::kRotateByAngle,     cmd::kScale,
    cmd::kSlant,            cmd::kScaleByRatio,       cmd::kMeshTransform,     cmd::kLockOn,
    cmd::kViewGrid,         cmd::kViewSnap,           cmd::kLockOff,           cmd::kAlignInLabel,
    cmd::kDistributeInLabel, cmd::kKeepShape,         cmd::kReverseAdvanceOn,  cmd::kReverseAdvanceOff,
    cmd::kCentreOnLabel,    cmd::kFitToLabel,         cmd::kBitmapFrameSet,    cmd::kBitmapFrameClear,
    cmd::kInsertNumberField, cmd::kEditNumberField,   cmd::kArrangeBarcode,    cmd::kArrangeBarcodeEdit,
    cmd::kArrangeMergeField, cmd::kArrangeMergeFieldEdit,
};

// Linear search over the short fixed list.
bool IsOwnId(int id) { return std::find(std::begin(kOwnIds), std::end(kOwnIds), id) != std::end(kOwnIds); }

// The percentages as their edits show them (two decimals): the dialog adds
// a ten-thousandth for its own rounding, which must not turn 100 % into a
// scaling step.
double ShownPercent(float percent) { return std::round(static_cast<double>(percent) * 100.0) / 100.0; }

}  // namespace arrange_frame

namespace arrange_frame {

// The menu text without its access key and accelerator.
QString PlainMenuText(QString text) {
    // Cuts everything from the tab onwards, then a parenthesised access key, then any ampersands
    // left. For example, "Copy(&C)\tCtrl+C" is cut to "Copy(&C)", then loses "(&C)" (open 4, close
    // 7, four characters), leaving "Copy".
    const int tab = text.indexOf('\t');
    if (tab >= 0) text.truncate(tab);
    const int open = text.indexOf("(&");
    // The parentheses are removed only when a closing one follows; "Save(&S" keeps its "(" and
    // only loses the ampersand.
    if (open >= 0 && text.indexOf(')', open) >= 0) text.remove(open, text.indexOf(')', open) - open + 1);
    return text.remove('&');
}

// The Arrange menu, the object commands, the grid and the serial-number
// field; the view's context menu is this group's too.
class ArrangeCommands final : public CommandGroup {
public:
    // Holds the frame by reference, so the frame must outlive this group.
    explicit ArrangeCommands(CMainFrame& frame) : frame_(frame) {}
    std::optional<bool> Answer(int id, CommandAsk ask) override;
    void FillMenus(FrameMenus& menus) override;
    const char* Prompt(int id) const override {
        // The figure layer's keep-shape item is the picture-size reset.
        if (id == cmd::kKeepShape && frame_.CommandBar() && frame_.CommandBar()->Mode() == mode::kShape)
            id = cmd::kKeepShapePromptFigure;
        // The status-line prompts of the two number-field commands.
        if (id == cmd::kInsertNumberField) return VQ::Texts::ArrPromptInsertNumberField;
        if (id == cmd::kEditNumberField) return VQ::Texts::ArrPromptEditNumberField;
        return nullptr;
    }
    void FillContextMenu(QMenu& menu) override;

    // The grid dialog (32880) and the snap switch (32881).
    void OnGrid();
    void OnSnap();
    // Keyboard context menu (233): the view's menu at its top-left corner.
    void OnContextMenuKey();

private:
    // Enabled and Run receive only ids that Answer has already checked against kOwnIds.
    bool Enabled(int id);
    bool Run(int id);
    // Runs a dialog of these commands modally (or the tests' stand-in).
    bool RunDialog(QDialog& dialog);
    void RunAlignDialog(int id);
    void RunScaleByRatio();
    void RunBitmapFrameSet();
    void RunBitmapFrameClear();
    void RunInsertNumberField();
    void RunEditNumberField();

    // FillMenus' steps: the Arrange menu by the layer's resource, the grid
    // and snap items beside the rulers, the fields in the Insert menu.
    void FillArrangeMenu(QMenu& menu, bool figure, bool text);
    void AddGridItems(QMenu& menu);
    void AddFieldItems(QMenu& menu, bool text);
    void InstallContextMenuKey();

    // The frame's parts these commands work on.
    CLabelMakerApp& App() { return frame_.App(); }
    MyPinsel& Engine() { return frame_.Pinsel(); }

    // The frame whose state, menus, view and dialog hooks every command here reads and changes.
    CMainFrame& frame_;
};

// ---- rules ----------------------------------------------------------------------------------

std::optional<bool> ArrangeCommands::Answer(int id, CommandAsk ask) {
    // No answer at all differs from false: false means disabled or unchecked, while nullopt leaves
    // the id to someone else.
    if (!IsOwnId(id)) return std::nullopt;
    switch (ask) {
        case CommandAsk::Enabled: return Enabled(id);
        case CommandAsk::Checked:
            // Only snap and keep-shape ever report a check mark; every other own id is unchecked.
            if (id == cmd::kViewSnap) return frame_.CacheView().Snap();
            if (id == cmd::kKeepShape) return ArrAC::KeepShapeState(frame_.CommandState()).checked;
            return false;
        // Run returns true for every id it dispatches, even when a dialog is cancelled or the
        // engine throws. It returns false only for the barcode and merge-field ids, which it has
        // no action for.
        case CommandAsk::Run: return Run(id);
    }
    // Reached only if ask holds a value outside the three cases.
    return false;
}

bool ArrangeCommands::Enabled(int id) {
    // One snapshot of the label's state per query; the ArrangeCommands rules read from it.
    const VQ::LabelCommandState state = frame_.CommandState();
    switch (id) {
        case cmd::kViewGrid:
        // Grid and snap are checked before the label test, so they work with no current label, but
        // not in the whole-sheet view.
        case cmd::kViewSnap: return !state.wholeSheet;
        case cmd::kArrangeBarcode:
        case cmd::kArrangeBarcodeEdit:
        case cmd::kArrangeMergeField:
        // The barcode and merge-field items are always shown disabled.
        case cmd::kArrangeMergeFieldEdit: return false;
        case cmd::kInsertNumberField:
            // Needs a single-label view and a label tree with more than three children; like grid
            // and snap, it is decided before the current-label test.
            return !state.wholeSheet && state.labelTree && state.labelTree->GetChildCount() > 3;
        case cmd::kEditNumberField: return ArrNF::CanEditNumberField(state);
        default: break;
    }
    // Every command below needs a current label, and the matching ArrangeCommands rule decides the
    // rest.
    if (!state.label) return false;
    switch (id) {
        case cmd::kAlignObjects: return ArrAC::AlignObjectsEnabled(state);
        case cmd::kDistributeObjects: return ArrAC::DistributeObjectsEnabled(state);
        case cmd::kAlignInLabel:
        case cmd::kDistributeInLabel:
        case cmd::kCentreOnLabel: return ArrAC::InLabelEnabled(state);
        case cmd::kFitToLabel: return ArrAC::FitToLabelEnabled(state);
        case cmd::kBringToFront:
        case cmd::kSendToBack:
        case cmd::kLockOn: return ArrAC::OrderEnabled(state);
        case cmd::kLockOff: return ArrAC::UnlockEnabled(state);
        case cmd::kKeepShape: return ArrAC::KeepShapeState(state).enabled;
        case cmd::kReverseAdvanceOn: return ArrAC::ReverseAdvanceEnabled(state, true);
        case cmd::kReverseAdvanceOff: return ArrAC::ReverseAdvanceEnabled(state, false);
        case cmd::kFlipVertical:
        case cmd::kFlipHorizontal: return ArrAC::FlipEnabled(state);
        case cmd::kRotate180:
        case cmd::kRotateLeft90:
        case cmd::kRotateRight90:
        case cmd::kFreeRotate:
        case cmd::kRotateByAngle: return ArrAC::RotateEnabled(state);
        case cmd::kScale:
        case cmd::kScaleByRatio: return ArrAC::ScaleEnabled(state);
        case cmd::kSlant: return ArrAC::SlantEnabled(state);
        case cmd::kMeshTransform: return ArrAC::MeshTransformEnabled(state);
        case cmd::kBitmapFrameSet: return ArrAC::BitmapFrameSetEnabled(state);
        case cmd::kBitmapFrameClear: return ArrAC::BitmapFrameClearEnabled(state);
        default: return false;
    }
}

// ---- running --------------------------------------------------------------------------------

bool ArrangeCommands::RunDialog(QDialog& dialog) {
    // When the frame supplies arrangeDialogRun, that hook decides OK or Cancel instead of a modal
    // exec, and the dialog is not run by this code.
    if (frame_.arrangeDialogRun) return frame_.arrangeDialogRun(dialog);
    return dialog.exec() == QDialog::Accepted;
}

bool ArrangeCommands::Run(int id) {
    // The dialogs keep their choices in the application's dialog state.
    try {
        // Used by the commands that act at once. The dialog paths read CommandState again after
        // their dialog closes instead of using this snapshot.
        const VQ::LabelCommandState state = frame_.CommandState();
        switch (id) {
            case cmd::kViewGrid: OnGrid(); break;
            case cmd::kViewSnap: OnSnap(); break;
            case cmd::kAlignObjects:
            case cmd::kDistributeObjects:
            case cmd::kAlignInLabel:
            case cmd::kDistributeInLabel: RunAlignDialog(id); break;
            case cmd::kCentreOnLabel: ArrAC::CentreOnLabel(state); break;
            case cmd::kFitToLabel: ArrAC::FitToLabel(state); break;
            case cmd::kBringToFront: ArrAC::BringToFront(state); break;
            case cmd::kSendToBack: ArrAC::SendToBack(state); break;
            case cmd::kLockOn: ArrAC::LockOn(state); break;
            case cmd::kLockOff: ArrAC::LockOff(state); break;
            case cmd::kKeepShape: ArrAC::KeepShape(state); break;
            case cmd::kReverseAdvanceOn: ArrAC::ReverseAdvance(state, true); break;
            case cmd::kReverseAdvanceOff: ArrAC::ReverseAdvance(state, false); break;
            // Flip's flag is true for the horizontal flip.
            case cmd::kFlipVertical: ArrAC::Flip(state, false); break;
            case cmd::kFlipHorizontal: ArrAC::Flip(state, true); break;
            // Rotate90 counts quarter turns: 1 is right, 2 is half, and 3 stands for a left turn.
            case cmd::kRotate180: ArrAC::Rotate90(state, 2); break;
            case cmd::kRotateLeft90: ArrAC::Rotate90(state, 3); break;
            case cmd::kRotateRight90: ArrAC::Rotate90(state, 1); break;
            case cmd::kFreeRotate: ArrAC::FreeRotate(state); break;
            // The application's StretchCorrect goes to both interactive scaling and scaling by
            // ratio.
            case cmd::kScale: ArrAC::InteractiveScale(state, App().StretchCorrect); break;
            case cmd::kSlant: ArrAC::Slant(state); break;
            case cmd::kRotateByAngle: {
                CArrangeRotDlg dialog(&frame_);
                // Opens with the stored angle and direction; OK stores the new ones.
                dialog.UseStoredSettings(true, true);
                if (RunDialog(dialog))
                    ArrAC::RotateByAngle(frame_.CommandState(), dialog.settings.angle, dialog.settings.direction);
                break;
            }
            case cmd::kScaleByRatio: RunScaleByRatio(); break;
            case cmd::kMeshTransform: {
                MeshPtnDlg dialog(&frame_);
                dialog.UseStoredSettings(true, true);
                if (RunDialog(dialog))
                    ArrAC::MeshTransform(frame_.CommandState(), dialog.ResultPattern(), dialog.ResultAmount());
                break;
            }
            case cmd::kBitmapFrameSet: RunBitmapFrameSet(); break;
            case cmd::kBitmapFrameClear: RunBitmapFrameClear(); break;
            case cmd::kInsertNumberField: RunInsertNumberField(); break;
            case cmd::kEditNumberField: RunEditNumberField(); break;
            default: return false;
        }
    } catch (const VQ::Err&) {
        // The engine reported its failure; the frame goes on.
        if (Engine().IsHostGroupOpen()) Engine().UndoGroup(frame_.CurrentLabelRecord(), false);
        // Runs whichever command threw. Any undo group the failed command left open has just been
        // closed, so the engine is reset without a pending group.
        Engine().ResetAfterError();
    }
    // The view repaints after every dispatched command, including cancelled and failed ones.
    if (frame_.View()) frame_.View()->RepaintAll();
    // true means the id was dispatched, not that the action changed anything.
    return true;
}

void ArrangeCommands::RunAlignDialog(int id) {
    // The four dialogs share CPosArrangeDlg, which gives Code and Margin.
    std::unique_ptr<CPosArrangeDlg> dialog;
    switch (id) {
        case cmd::kAlignObjects: dialog = std::make_unique<CPosLineUpDlg>(&frame_); break;
        case cmd::kDistributeObjects: dialog = std::make_unique<CPosSpaceDlg>(&frame_); break;
        case cmd::kAlignInLabel: dialog = std::make_unique<CPoslLineUpDlg>(&frame_); break;
        // Run sends only four ids here, so the default case is kDistributeInLabel.
        default: dialog = std::make_unique<CPoslSpaceDlg>(&frame_); break;
    }
    // Opens with the last choice and margin; OK keeps the new ones.
    dialog->UseStoredSettings(true, true);
    if (!RunDialog(*dialog)) return;
    // Read after the dialog closes so that the action sees the state as it is now.
    const VQ::LabelCommandState state = frame_.CommandState();
    const int code = dialog->Code();
    switch (id) {
        case cmd::kAlignObjects: ArrAC::AlignObjects(state, code); break;
        case cmd::kDistributeObjects: ArrAC::DistributeObjects(state, code); break;
        // Only the in-label variants use the margin.
        case cmd::kAlignInLabel: ArrAC::AlignInLabel(state, code, dialog->Margin()); break;
        default: ArrAC::DistributeInLabel(state, code, dialog->Margin()); break;
    }
}

void ArrangeCommands::RunScaleByRatio() {
    // Shape and text modes scale vector objects by percent; the other modes scale the raster edit
    // area by its pixel size.
    const int mode = frame_.State().editMode;
    const bool vector = mode == mode::kShape || mode == mode::kText;
    CArrangeZoonDlg dialog(&frame_);
    // Every run starts from the command's values; OK still stores them.
    dialog.UseStoredSettings(false, true);
    ArrangeZoomModel& model = dialog.model;
    int oldWidth = 100, oldHeight = 100;
    model.m_dpi = 180;  // the engine's pixels in every mode
    if (!vector) {
        // The bounds are inclusive pixel coordinates: x1 = 10 and x2 = 109 give a width of 100. An
        // invalid or inverted box ends the command before the dialog opens.
        const VQ::TmpRect<int> bounds = Engine().GetEditBounds(true);
        if (!bounds.IsValid() || bounds.x2 < bounds.x1 || bounds.y2 < bounds.y1) return;
        oldWidth = bounds.x2 - bounds.x1 + 1;
        oldHeight = bounds.y2 - bounds.y1 + 1;
    } else {
        // Vector objects have no pixel size here, so the dialog starts from 100 × 100 with
        // m_sizeLocked set.
        model.m_sizeLocked = 1;
    }
    model.m_baseWidth = model.m_origWidth = oldWidth;
    model.m_baseHeight = model.m_origHeight = oldHeight;
    // Both percentages start at 100 so that an unchanged OK gives no scaling.
    model.m_widthPercent = model.m_heightPercent = 100.0f;
    if (!RunDialog(dialog)) return;
    float sx = 1.0f, sy = 1.0f;
    // Vector mode rounds the percentages to two decimals before turning them into factors, so
    // 100.0001 becomes round(10000.01) / 100 = 100.00. Raster mode compares the new pixel size
    // with the old one. Scale runs only when the helper reports a change.
    const bool scales =
        vector ? ArrAC::ScaleFactorsForPercent(ShownPercent(model.m_widthPercent), ShownPercent(model.m_heightPercent),
                                               sx, sy)
               : ArrAC::ScaleFactorsForPixels(oldWidth, oldHeight, model.m_baseWidth, model.m_baseHeight, sx, sy);
    if (scales) ArrAC::Scale(frame_.CommandState(), sx, sy, App().StretchCorrect);
}

void ArrangeCommands::RunBitmapFrameSet() {
    const VQ::LabelCommandState state = frame_.CommandState();
    // Acts only on a single label in shape mode with a visible target; otherwise nothing opens.
    if (state.wholeSheet || state.editMode != mode::kShape || !Engine().target || !Engine().target->visible) return;
    CBitmapFrameDlg dialog(&frame_);
    // The dialog's preview draws from the label's layer tree.
    dialog.SetPreviewSource(state.labelTree);
    ArrAC::BitmapFrameValues values;
    // When the figure already has an edge picture, its turn, size and gap prefill the dialog;
    // otherwise the dialog keeps its own values.
    if (ArrAC::GetBitmapFrameValues(state, values)) {
        dialog.settings.turn = values.turn;
        dialog.settings.width = values.width;
        dialog.settings.height = values.height;
        dialog.settings.spacing = values.gap;
    }
    // One picture from the stamp thumbnails, with the stamp dialog's stored size.
    dialog.choosePicture = [this] {
        CFileSelectDlg5 stamps(&frame_);
        stamps.RestoreParams(true, true);
        stamps.title = VQ::Texts::StampChoosePictureTitle;
        stamps.multipleSelection = false;
        stamps.stampFolder = App().StampFolder;
        // The frame's insertStampsRun replaces exec when set. An empty string means cancelled or
        // nothing chosen, and only the first path is used.
        const bool ok = frame_.insertStampsRun ? frame_.insertStampsRun(stamps) : stamps.exec() == QDialog::Accepted;
        return ok && !stamps.ResultPaths().empty() ? stamps.ResultPaths().front() : std::string();
    };
    // The preview edits with a select tool of its own, whose record keeps its command.
    dialog.makeEditCommand = [](VQ::Pinsel& engine) {
        // The aliasing shared_ptr points at the command but owns the record, so the record lives
        // exactly as long as the preview holds the command.
        auto record = std::make_shared<DataCmdParaPathEdit2>();
        VQ::Pinsel::Cmd* command = record->MakeCommand(&engine, nullptr, nullptr, nullptr);
        return std::shared_ptr<VQ::Pinsel::Cmd>(record, command);
    };
    if (!RunDialog(dialog)) return;
    // Width, height and gap are converted to float for the attribute.
    values = {dialog.settings.turn, static_cast<float>(dialog.settings.width),
              static_cast<float>(dialog.settings.height), static_cast<float>(dialog.settings.spacing)};
    // With a newly chosen picture the edge image is replaced; without one, only the turn, size and
    // gap change.
    const VQ::LabelCommandState now = frame_.CommandState();
    // The attribute takes its own copy; the dialog frees the picture it made.
    if (VQ::FBitmap* picture = dialog.ChosenPicture())
        ArrAC::SetBitmapFrame(now, picture, values);
    else
        ArrAC::SetBitmapFrameValues(now, values);
}

void ArrangeCommands::RunBitmapFrameClear() {
    // The figure becomes a line again in the palette's colour, width and opacity.
    VQ::FStroke::AttrColor colour;
    // Without a command bar, the line falls back to black.
    if (frame_.CommandBar())
        frame_.CommandBar()->PalettePane()->FillColorAttribute(colour);
    else
        colour.SetLine(new VQ::FStroke::CatColor(VQ::FColor(VQ::WRGBColor(0, 0, 0))));
    ArrAC::ClearBitmapFrame(frame_.CommandState(), &colour);
}

void ArrangeCommands::RunInsertNumberField() {
    // The field is a text: the text layer first, even when the dialog is cancelled.
    if (frame_.State().editMode != mode::kText) frame_.OnModeButton(mode::kText);
    // Runs after the switch, so a cancelled dialog still leaves the text layer current.
    CNumberFieldDlg dialog(&frame_);
    if (!RunDialog(dialog)) return;
    // The dialog's settings become a byte blob kept with the field, and its formatted start value
    // is the text inserted.
    std::vector<std::uint8_t> blob;
    dialog.SaveBlob(blob);
    std::string text;
    dialog.FormatStart(text);
    // Read after the mode switch and the dialog, so the undo group and the font step both target
    // the label that is current now.
    CLabelBitmap* label = frame_.CurrentLabelRecord();
    // The field's default character settings name no face: it takes the
    // program's default one, in the same undo step.
    Engine().UndoGroup(label, true);
    // The font step runs only when the field was inserted; the group below closes either way.
    if (ArrNF::InsertNumberField(frame_.CommandState(), text.c_str(), blob)) {
        VQ::FStroke::AttributeSummary look;
        // The mask limits the change to the font name; the field's other character settings stay.
        look.style.setMask = CharStyle::MaskFontName;
        look.style.fontName = VQ::String(VQ::Texts::DefaultFontFace);
        Engine().RunAid(new VQ::AidPathSetStringInfo(
                           label, new VQ::FStroke::AidSetStringInfo(label, nullptr, text.c_str(), &look, false, false)),
                       0);
    }
    // Closes the group opened above, so the insertion and its font undo as one step.
    Engine().UndoGroup(label, false);
}

void ArrangeCommands::RunEditNumberField() {
    // The dialog opens even when no field can be edited; it then shows its defaults, and OK
    // changes nothing.
    const bool editable = ArrNF::CanEditNumberField(frame_.CommandState());
    CNumberFieldDlg dialog(&frame_);
    std::vector<std::uint8_t> blob;
    // A blob loads only when the field has one; otherwise the dialog keeps its defaults.
    if (editable && ArrNF::GetNumberFieldBlob(frame_.CommandState(), blob)) dialog.LoadBlob(blob);
    if (!RunDialog(dialog) || !editable) return;
    dialog.SaveBlob(blob);
    std::string text;
    dialog.FormatStart(text);
    ArrNF::EditNumberField(frame_.CommandState(), text.c_str(), blob);
}

// ---- grid, snap and the keyboard's context menu --------------------------------------------

void ArrangeCommands::OnGrid() {
    CShowGlidDlg dialog(&frame_);
    dialog.UseStoredSettings(true, true);
    // The grid in force wins over the stored record.
    dialog.settings.rasterPitch = frame_.State().gridPixelX;
    dialog.settings.vectorPitch = frame_.State().gridMmX;
    // Shown and snap are read from the view, not from the stored record.
    dialog.settings.shown = frame_.CacheView().IsGridShown() ? 1 : 0;
    dialog.settings.snap = frame_.CacheView().Snap() ? 1 : 0;
    if (!RunDialog(dialog)) return;
    // The dialog gives one pitch per kind, and it is used for both X and Y.
    frame_.State().gridPixelX = frame_.State().gridPixelY = dialog.settings.rasterPitch;
    frame_.State().gridMmX = frame_.State().gridMmY = dialog.settings.vectorPitch;
    // The new pitches are applied before the grid's visibility and snap switches change.
    frame_.ApplyGridPitch();
    frame_.CacheView().SetShowGrid(dialog.settings.shown != 0);
    frame_.CacheView().SetSnapToGrid(dialog.settings.snap != 0);
}

// Toggles the same flag that Answer reads for the snap item's check mark.
void ArrangeCommands::OnSnap() { frame_.CacheView().SetSnapToGrid(!frame_.CacheView().Snap()); }

void ArrangeCommands::OnContextMenuKey() {
    MyPinsel& engine = Engine();
    // Does nothing while there is no view, the document is busy, or the engine is inside a tool
    // step, holds the input or runs a busy command.
    if (!frame_.View() || frame_.Document().busy || engine.CurrentAid() || engine.inAidCall || engine.HoldsInput() ||
        (engine.command && engine.command->IsBusy()))
        return;
    // As for the right button: no menu over the preview or the start panel.
    if (frame_.State().editMode == mode::kPrintPreview || frame_.State().editMode == mode::kStartScreen) return;
    // Opens at the viewport's top-left corner, mapped to screen coordinates.
    frame_.View()->OpenContextMenu(frame_.View()->viewport()->mapToGlobal(QPoint(0, 0)));
}


void ArrangeCommands::FillMenus(FrameMenus& menus) {
    // Resource 248 gives the figure layout and 222 the text layout; any other resource gets the
    // raster layout, without the object commands.
    const bool figure = menus.resource == 248, text = menus.resource == 222;
    if (menus.arrange) FillArrangeMenu(*menus.arrange, figure, text);
    if (menus.view) AddGridItems(*menus.view);
    if (menus.insert) AddFieldItems(*menus.insert, text);
    // The keyboard's context menu (Apps key, Shift+F10), once for the window.
    if (!frame_.findChild<QAction*>(QStringLiteral("contextMenuKey"))) InstallContextMenuKey();
}

void ArrangeCommands::FillArrangeMenu(QMenu& menu, bool figure, bool text) {
    namespace T = VQ::Texts;
    QMenu* arrange = &menu;
    // Flip, rotate, scale and slant are offered in every layout; mesh is offered only in the text
    // layout.
    frame_.AddCommand(arrange, cmd::kFlipVertical, T::ArrFlipVertical);
    frame_.AddCommand(arrange, cmd::kFlipHorizontal, T::ArrFlipHorizontal);
    arrange->addSeparator();
    frame_.AddCommand(arrange, cmd::kRotate180, T::ArrRotate180);
    frame_.AddCommand(arrange, cmd::kRotateLeft90, T::ArrRotateLeft90);
    frame_.AddCommand(arrange, cmd::kRotateRight90, T::ArrRotateRight90);
    frame_.AddCommand(arrange, cmd::kFreeRotate, T::ArrFreeRotate);
    frame_.AddCommand(arrange, cmd::kRotateByAngle, T::ArrRotateByAngle);
    arrange->addSeparator();
    frame_.AddCommand(arrange, cmd::kScale, T::ArrScale);
    frame_.AddCommand(arrange, cmd::kScaleByRatio, T::ArrScaleByRatio);
    frame_.AddCommand(arrange, cmd::kSlant, T::ArrSlant);
    if (text) frame_.AddCommand(arrange, cmd::kMeshTransform, T::ArrMeshTransform);
    if (figure || text) {
        // The object commands act on vector units: not in the raster layers' bar.
        arrange->addSeparator();
        frame_.AddCommand(arrange, cmd::kAlignInLabel, T::ArrAlignInLabel);
        frame_.AddCommand(arrange, cmd::kDistributeInLabel, T::ArrDistributeInLabel);
        arrange->addSeparator();
        frame_.AddCommand(arrange, cmd::kAlignObjects, T::ArrAlignObjects);
        frame_.AddCommand(arrange, cmd::kDistributeObjects, T::ArrDistributeObjects);
        arrange->addSeparator();
        frame_.AddCommand(arrange, cmd::kCentreOnLabel, T::ArrCentreOnLabel);
        frame_.AddCommand(arrange, cmd::kFitToLabel, T::ArrFitToLabel);
        arrange->addSeparator();
        frame_.AddCommand(arrange, cmd::kBringToFront, T::ArrBringToFront);
        frame_.AddCommand(arrange, cmd::kSendToBack, T::ArrSendToBack);
        arrange->addSeparator();
        frame_.AddCommand(arrange, cmd::kLockOn, T::ArrLockOn);
        frame_.AddCommand(arrange, cmd::kLockOff, T::ArrLockOff);
        arrange->addSeparator();
        // In the figure layout the item reads as the picture-size reset; the text flag is passed
        // on as the last argument.
        frame_.AddCommand(arrange, cmd::kKeepShape, figure ? T::ArrResetPictureSize : T::ArrKeepShapeOff, text);
    }
    if (text) {
        frame_.AddCommand(arrange, cmd::kReverseAdvanceOn, T::ArrReverseAdvanceOn);
        frame_.AddCommand(arrange, cmd::kReverseAdvanceOff, T::ArrReverseAdvanceOff);
    }
    if (figure) {
        // The edge-picture items sit in a submenu, in the figure layout only.
        QMenu* edge = FrameMenus::Sub(arrange, T::ArrBitmapFrame);
        frame_.AddCommand(edge, cmd::kBitmapFrameSet, T::ArrBitmapFrameSet);
        frame_.AddCommand(edge, cmd::kBitmapFrameClear, T::ArrBitmapFrameClear);
    }
}

void ArrangeCommands::AddGridItems(QMenu& menu) {
    namespace T = VQ::Texts;
    QMenu* view = &menu;
    // Beside the rulers, as in the view's menu.
    QAction* rulers = nullptr;
    // If several items carry the rulers' id, the last one found wins.
    for (QAction* action : view->actions())
        if (action->data().toInt() == cmd::kViewRulers) rulers = action;
    const int at = rulers ? static_cast<int>(view->actions().indexOf(rulers)) + 1 : -1;
    // Taken before the new items exist. With no rulers, or with the rulers last, before is null
    // and grid and snap stay where AddCommand placed them.
    QAction* before = at >= 0 && at < view->actions().size() ? view->actions().at(at) : nullptr;
    QAction* grid = frame_.AddCommand(view, cmd::kViewGrid, T::ArrViewGrid);
    QAction* snap = frame_.AddCommand(view, cmd::kViewSnap, T::ArrViewSnap, true);
    if (before) {
        // QWidget::insertAction moves an action already in the menu, so grid and then snap end up
        // right after the rulers.
        view->insertAction(before, grid);
        view->insertAction(before, snap);
    }
}

void ArrangeCommands::AddFieldItems(QMenu& menu, bool text) {
    namespace T = VQ::Texts;
    QMenu* insert = &menu;
    // A new field switches to the text layer, so every layer's bar offers it.
    QMenu* field = FrameMenus::Sub(insert, T::ArrNumberField);
    // Inserting a field is offered in every layout; editing it, and the barcode and merge-field
    // items, only in the text layout.
    frame_.AddCommand(field, cmd::kInsertNumberField, T::ArrInsertNumberField);
    if (text) {
        frame_.AddCommand(field, cmd::kEditNumberField, T::ArrEditNumberField);
        insert->addSeparator();
        frame_.AddCommand(insert, cmd::kArrangeBarcode, T::ArrBarcode);
        frame_.AddCommand(insert, cmd::kArrangeBarcodeEdit, T::ArrBarcodeEdit);
        frame_.AddCommand(insert, cmd::kArrangeMergeField, T::ArrMergeField);
        frame_.AddCommand(insert, cmd::kArrangeMergeFieldEdit, T::ArrMergeFieldEdit);
    }
}

void ArrangeCommands::InstallContextMenuKey() {
    // Parented to the frame, which owns and deletes it with itself.
    auto* key = new QAction(&frame_);
    key->setObjectName(QStringLiteral("contextMenuKey"));
    // The Menu key and Shift+F10 anywhere in the window.
    key->setShortcuts({QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
    key->setShortcutContext(Qt::WindowShortcut);
    frame_.addAction(key);
    // The lambda keeps this, so the group must live as long as the frame's action does.
    QObject::connect(key, &QAction::triggered, &frame_, [this] { OnContextMenuKey(); });
}

void ArrangeCommands::FillContextMenu(QMenu& menu) {
    namespace T = VQ::Texts;
    // Items take the text of the frame's item of the same id, without
    // access key and accelerator; commands no menu offers are left out.
    const auto add = [&](QMenu* into, int id) -> bool {
        // Ids without a frame action are skipped; the returned flag tells addGroups whether
        // anything was added.
        QAction* source = frame_.Action(id);
        if (!source) return false;
        QString text = PlainMenuText(source->text());
        // The keep-shape text follows the current edit mode rather than the frame item's text.
        if (id == cmd::kKeepShape)
            text = PlainMenuText(UiText(frame_.State().editMode == mode::kShape ? T::ArrResetPictureSize
                                                                                 : T::ArrKeepShapeOff));
        QAction* action = into->addAction(text);
        action->setData(id);
        // Enabled and checked states are copied once, when the menu is built.
        action->setEnabled(frame_.IsCommandEnabled(id));
        action->setCheckable(source->isCheckable());
        action->setChecked(frame_.IsCommandChecked(id));
        // The menu is the connection's context, so the slot goes with the menu; running goes
        // through the frame's RunCommand.
        QObject::connect(action, &QAction::triggered, &menu, [this, id] { frame_.RunCommand(id); });
        return true;
    };
    // Groups of ids with a separator between groups that show something.
    const auto addGroups = [&](QMenu* into, std::initializer_list<std::initializer_list<int>> groups) {
        bool any = false;
        for (const auto& group : groups) {
            // A separator goes before every group after the first one that added something, and is
            // taken back if its group adds nothing. For example, groups {A}, {missing} and {B}
            // give A, separator, B.
            QAction* separator = any ? into->addSeparator() : nullptr;
            bool added = false;
            // add is called first in the expression so that every id is tried even after one has
            // succeeded.
            for (int id : group) added = add(into, id) || added;
            if (!added && separator) into->removeAction(separator);
            any = any || added;
        }
    };
    add(&menu, cmd::kEditCut);
    add(&menu, cmd::kEditCopy);
    add(&menu, cmd::kEditPaste);
    QMenu* view = menu.addMenu(PlainMenuText(UiText(T::MenuView)));
    addGroups(view, {{cmd::kViewFit, cmd::kViewZoomIn, cmd::kViewZoomOut},
                     {cmd::kViewLayer0, cmd::kViewLayer1, cmd::kViewLayer2, cmd::kViewLayer3},
                     {cmd::kViewLabelImage},
                     {cmd::kViewRulers, cmd::kViewGrid, cmd::kViewSnap},
                     {cmd::kPreviousLabel, cmd::kNextLabel}});
    // The insert commands by their ids: field, system and label information;
    // MP3 tags; picture and stamp; 3D text and fractal; gradations.
    QMenu* insert = menu.addMenu(UiText(T::ArrContextInsert));
    // Ids without a frame action drop out, and any group left empty loses its separator.
    addGroups(insert, {{32878, cmd::kSystemInfo, 32907}, {32917}, {32790, 32791}, {32852, 32853}, {32854, 32855}});
    QMenu* twoColour = insert->addMenu(UiText(T::ArrContextGradation2));
    for (int id = 32856; id <= 32859; ++id) add(twoColour, id);
    // The two-colour submenu is removed when none of its four ids has a frame action.
    if (twoColour->isEmpty()) insert->removeAction(twoColour->menuAction());
    QMenu* format = menu.addMenu(UiText(T::ArrFormat));
    addGroups(format, {{cmd::kAlignInLabel, cmd::kDistributeInLabel},
                       {cmd::kAlignObjects, cmd::kDistributeObjects},
                       {cmd::kCentreOnLabel, cmd::kFitToLabel},
                       {cmd::kBringToFront, cmd::kSendToBack},
                       {cmd::kLockOn, cmd::kLockOff},
                       {cmd::kKeepShape},
                       {cmd::kReverseAdvanceOn, cmd::kReverseAdvanceOff}});
    QMenu* edge = format->addMenu(UiText(T::ArrBitmapFrame));
    // Each edge item is added only if the frame has its action.
    add(edge, cmd::kBitmapFrameSet);
    add(edge, cmd::kBitmapFrameClear);
}

}  // namespace arrange_frame

// The frame's factory for this group; the group holds frame by reference.
std::unique_ptr<CommandGroup> MakeArrangeCommands(CMainFrame& frame) {
    return std::make_unique<arrange_frame::ArrangeCommands>(frame);
}
