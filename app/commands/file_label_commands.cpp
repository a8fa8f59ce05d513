// The File menu's wizard, template, background, frame and label-file
// commands: each opens its dialog for the current label and puts what it
// gives into the label (designs through the label sheet, with undo; pictures
// through one engine edit action).
#include <QAction>
#include <QMenu>

#include <algorithm>

#include "app/frame/command_ids.h"
#include "app/commands/command_groups.h"
#include "app/commands/file_label_ids.h"
#include "app/commands/file_label_texts.h"
#include "app/frame/label_maker_app.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "app/furniture/status_bar.h"
#include "document/image_access.h"
#include "document/image_buffer.h"
#include "document/detached_view.h"
#include "document/file_refusal.h"
#include "document/image_dialogs.h"
#include "document/label_files.h"
#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "document/safe_save.h"
#include "document/shell_helpers.h"
#include "document/sheet_records.h"
#include "document/units.h"
#include "engine/core/err.h"
#include "engine/core/transfer_params.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/edit_modify.h"
#include "engine/tools/tool_texts.h"
#include "files/file_select_dialogs.h"
#include "files/template_dialogs.h"
#include "platform/win_path.h"
#include "resources/app_texts.h"
#include "ui/qt_text.h"

namespace {

// What the dialogs are told of a label: its box in engine pixels (label
// plus bleed on each side), its shape code and its bleed.
struct LabelBox {
    // Width and height stay 0 when BoxOf finds no sheet or no area, so the dialogs are then told
    // of an empty box; shape keeps 1 and bleed keeps 0 in that case.
    int width = 0;
    int height = 0;
    int shape = 1;
    int bleed = 0;
};

// Free-layout sheets keep one area per label, so the label index picks the area; every other
// layout reads area 0 for all labels. The bleed counts on both sides: an area 50 mm wide with 3 mm
// bleed gives width = MmToDots180(50 + 2 × 3) = MmToDots180(56), while bleed alone is
// MmToDots180(3).
LabelBox BoxOf(const LFBaseData* sheet, int index) {
    LabelBox box;
    if (!sheet) return box;
    const LabelRect* area = sheet->Area(sheet->layout == kLayoutFree ? index : 0);
    if (!area) return box;
    box.width = static_cast<int>(MmToDots180(area->width + 2 * area->bleed));
    box.height = static_cast<int>(MmToDots180(area->height + 2 * area->bleed));
    box.shape = area->shape;
    box.bleed = static_cast<int>(MmToDots180(area->bleed));
    return box;
}

// Wizard and template designs need the four label layers with vector
// content in the shapes and texts layers.
bool IsDesign(VQ::FBitmap* tree) {
    // The dynamic_cast turns away any tree that is not a root, and the && chain stops before
    // GetChild on a tree with fewer than four children. Callers delete a tree that fails here and
    // place nothing.
    return tree && dynamic_cast<VQ::FBitmapRoot*>(tree) && tree->GetChildCount() >= 4 &&
           VectorContent(tree->GetChild(2)) && VectorContent(tree->GetChild(3));
}

// Answer turns the wizard off for exactly these four category codes. The enable test sets each one
// in turn and expects RunCommand to refuse it too.
bool WizardDisabledFor(std::int32_t category) {
    return category == 6 || category == 20 || category == 21 || category == 22;
}

// Writes left, top, right, bottom into out, the order in which PlaceDesign builds its TmpRect from
// crop[0..3]. out must have room for four ints.
void CropOf(const file_select::Rect& r, int out[4]) {
    out[0] = r.left;
    out[1] = r.top;
    out[2] = r.right;
    out[3] = r.bottom;
}

// A new 8-bit RGB layer for layer 0 (white, opaque) or layer 1 (clear),
// with a mask where the target has one.
std::unique_ptr<VQ::FBitmap> PictureLayer(int width, int height, int layerIndex, bool withMask) {
    // A failed allocation gives null, which the caller takes as the end of the load, with the
    // label untouched.
    std::unique_ptr<VQ::FBitmap> layer(VQ::NewRGBLayer(width, height, false, false, 8));
    if (!layer) return nullptr;
    // The background gets 0xFFFF in all three channels, so any part the picture does not cover
    // reads as white. Its mask, when one is asked for, is opaque everywhere.
    if (layerIndex == 0) {
        VQ::ChannelValues white;
        for (int i = 0; i < 3; ++i) white.Add(0xFFFF);
        layer->Fill(white, false);
        if (withMask) layer->ResetMask(0xFFFF, 8);
    } else {
        // Every other layer starts with a zero mask, so only what the picture composes onto it
        // becomes visible and the rest stays see-through.
        layer->ResetMask(0, 8);
    }
    return layer;
}

// The source is moved only for this one compose and set back to (0, 0) afterwards, so a later
// Resize or compose of the same source starts from its own origin. Callers pass the negated crop
// corner: a crop with left 30 and top 10 puts the picture at (-30, -10), so crop pixel (30, 10)
// lands on destination pixel (0, 0).
void ComposeAt(VQ::FBitmap& destination, VQ::FBitmap& source, int x, int y, bool useMask) {
    source.SetOffset({x, y}, false);
    // useMask is true for the frame layer, so the picture's transparency is carried into the
    // destination.
    destination.ComposeFrom(VQ::TransferParams(VQ::TransferParams::kBlendNormal, -1), &source, useMask);
    source.SetOffset({0, 0}, false);
}

}  // namespace

// The sheet selection's wizard result, kept until the labels sit on the new
// sheet.
struct CMainFrame::SheetWizardDesigns {
    // single is the wizard's one template and perLabel its per-label results.
    // PlaceSheetWizardDesigns uses perLabel only on free-layout sheets and single otherwise; every
    // placed label gets texts and crop.
    std::unique_ptr<VQ::FBitmap> single;
    std::vector<file_select::LabelTemplateEntry> perLabel;
    CLabelInfoData texts;
    file_select::Rect crop;
};

namespace file_label_commands {

// File > wizard, template, picture and label loads: a design from the wizard
// or a template for the current label (or every label of its part), a
// picture into the background or frame layer as one undo step, a saved label
// into the current label.
class FileLabelCommands final : public CommandGroup {
public:
    // Only a reference to the frame is kept, so the frame has to outlive this group.
    explicit FileLabelCommands(CMainFrame& frame) : frame_(frame) {}
    std::optional<bool> Answer(int id, CommandAsk ask) override;
    void FillMenus(FrameMenus& menus) override;

    // 32873, 32918, 32874, 32875, 32846.
    void OnFileWizard();
    void OnFileTemplate();
    void OnLoadBackground();
    void OnLoadFrame();
    void OnLoadLabel();

private:
    // layerIndex 0 loads the background through CFileSelectDlg1; any other index takes the frame
    // path through CFileSelectDlg2.
    void LoadLayerPicture(int layerIndex);
    // The label's frame, the system information and the disc templates'
    // folder, as the wizard and the template dialog both take them.
    template <class DesignDialog>
    void SetDesignFrame(DesignDialog& dialog, const VQ::FBitmap& tree, const LabelBox& box) {
        // The frame size comes from the label's tree here. RunSheetWizard has no label tree yet,
        // so it sets the same fields from the sheet's box instead.
        dialog.frameWidth = tree.width;
        dialog.frameHeight = tree.height;
        dialog.frameShape = box.shape;
        dialog.innerMargin = box.bleed;
        dialog.systemInfo = frame_.SystemInfo();
        // discTemplateRoot is set only when the material folder differs from the template folder;
        // otherwise it keeps whatever the dialog starts with.
        if (App().MaterialTemplateFolder != App().TemplateFolder) dialog.discTemplateRoot = App().MaterialTemplateFolder;
    }

    // The frame's parts these commands work on.
    CLabelMakerApp& App() { return frame_.App(); }
    MyPinsel& Engine() { return frame_.Pinsel(); }
    // Dereferences LabelSheet() without a check, so callers rely on the frame having a label
    // sheet.
    CLabelFormData& Sheet() { return *frame_.LabelSheet(); }
    int Current() const { return frame_.CurrentLabelIndex(); }

    CMainFrame& frame_;
};

}  // namespace file_label_commands

// Returns std::nullopt for any id outside these six, which leaves the id to another group. For the
// six, a Checked ask is always false and an Enabled ask applies the rules below. Any other ask
// runs the command and answers true, even when its dialog was cancelled or nothing changed.
std::optional<bool> file_label_commands::FileLabelCommands::Answer(int id, CommandAsk ask) {
    switch (id) {
        case cmd::kFileWizard:
        case cmd::kFileTemplate:
        case cmd::kLoadBackground:
        case cmd::kLoadFrame:
        case cmd::kLoadLabel:
        case cmd::kSaveLabel: break;
        default: return std::nullopt;
    }
    if (ask == CommandAsk::Checked) return false;
    // Every enable rule below starts from this, so whole-sheet display turns all six commands off.
    const bool wholeSheet = frame_.View() && frame_.View()->WholeSheetDisplay();
    CLabelBitmap* label = frame_.CurrentLabelRecord();
    if (ask == CommandAsk::Enabled) {
        switch (id) {
            case cmd::kFileWizard:
                // The wizard needs a sheet whose category is not one that WizardDisabledFor lists.
                // The target layer plays no part here.
                return !wholeSheet && Sheet().sheet && !WizardDisabledFor(Sheet().sheet->category);
            // These child counts match LoadLayerPicture's own guard: the background needs child 0
            // and the frame needs child 1.
            case cmd::kLoadBackground: return !wholeSheet && label && label->tree && label->tree->GetChildCount() > 0;
            case cmd::kLoadFrame: return !wholeSheet && label && label->tree && label->tree->GetChildCount() > 1;
            // Template, load label and save label need the engine's target layer. The test clears
            // the target and sees these three go off while the background load stays on.
            default: return !wholeSheet && Engine().target != nullptr;
        }
    }
    switch (id) {
        case cmd::kFileWizard: OnFileWizard(); break;
        case cmd::kFileTemplate: OnFileTemplate(); break;
        case cmd::kLoadBackground: OnLoadBackground(); break;
        case cmd::kLoadFrame: OnLoadFrame(); break;
        case cmd::kLoadLabel: OnLoadLabel(); break;
        case cmd::kSaveLabel: frame_.OnSaveLabel(); break;
        default: break;
    }
    return true;
}

void file_label_commands::FileLabelCommands::FillMenus(FrameMenus& menus) {
    // The start screen's File menu is new, open, settings and the recent files.
    if (!menus.file || menus.resource == 231) return;
    namespace T = VQ::Texts;
    // The items go before this menu's own sheet commands (the frame's Action() may
    // answer another resource's item, and the items would then end up
    // after the recent files).
    QAction* before = nullptr;
    // If several actions carry the sheet command, the last one found is used.
    for (QAction* action : menus.file->actions())
        if (action->data().toInt() == cmd::kSelectLabelSheet) before = action;
    // Every action appended to the File menu from here on, submenu entries included, sits at index
    // firstNew or above. The move below relies on this.
    const int firstNew = static_cast<int>(menus.file->actions().size());
    frame_.AddCommand(menus.file, cmd::kFileWizard, T::FlMenuWizard);
    frame_.AddCommand(menus.file, cmd::kFileTemplate, T::FlMenuTemplate);
    QMenu* load = FrameMenus::Sub(menus.file, T::FlMenuLoad);
    frame_.AddCommand(load, cmd::kLoadBackground, T::FlMenuLoadBackground);
    frame_.AddCommand(load, cmd::kLoadFrame, T::FlMenuLoadFrame);
    QMenu* labels = FrameMenus::Sub(menus.file, T::FlMenuLabel);
    frame_.AddCommand(labels, cmd::kLoadLabel, T::FlMenuLoadLabel);
    frame_.AddCommand(labels, cmd::kSaveLabel, T::FlMenuSaveLabel);
    // Without the sheet command, the new items stay at the menu's end.
    if (!before) return;
    const QList<QAction*> all = menus.file->actions();
    // Each new action is taken out and put back before the sheet command in turn, so the items
    // keep their order. The separator then goes between them and that command.
    for (int i = firstNew; i < all.size(); ++i) {
        menus.file->removeAction(all[i]);
        menus.file->insertAction(before, all[i]);
    }
    menus.file->insertSeparator(before);
}

// A set runFileLabelDialog hook answers instead of the dialog, which lets tests drive the widgets
// themselves. Without the hook only a QDialog can run, and any other widget counts as cancelled.
bool CMainFrame::RunFileLabelDialog(QWidget& dialog) {
    if (runFileLabelDialog) return runFileLabelDialog(dialog);
    auto* modal = qobject_cast<QDialog*>(&dialog);
    return modal && modal->exec() == QDialog::Accepted;
}

// Takes ownership of tree and texts on every path. A call can set japaneseFont but never clears
// it, so a loop over labels can share one flag and show the note once.
bool CMainFrame::PlaceDesign(int index, VQ::FBitmap* tree, CLabelInfoData* texts, const int crop[4],
                             int quarterTurns, bool& japaneseFont) {
    std::unique_ptr<CLabelInfoData> ownTexts(texts);
    std::unique_ptr<VQ::FBitmap> ownTree(tree);
    auto* root = dynamic_cast<VQ::FBitmapRoot*>(tree);
    CLabelBitmap* target = labelSheet_->GetLabel(index);
    // A non-root tree, a missing label or label tree, or null texts fail here; the unique_ptrs
    // then free whatever was passed in.
    if (!root || !target || !target->tree || !ownTexts) return false;
    // The design is fitted to the label's present tree size, and the crop rectangle chooses which
    // part of the design fills it.
    const VQ::TmpPoint<int> box(target->tree->width, target->tree->height);
    const VQ::TmpRect<int> rect(crop[0], crop[1], crop[2], crop[3]);
    try {
        std::uint8_t japanese = 0;
        ApplyLabelInfoText(root, &japanese, ownTexts.get(), &systemInfo_);
        japaneseFont = japaneseFont || japanese != 0;
        // Starts as ErrNoMemory, so a fit failure that leaves the code unset is reported as lack
        // of memory.
        VQ::Err fitError = VQ::ErrNoMemory;
        if (!FitBitmapToBox(root, &box, &rect, quarterTurns, true, true, &fitError)) {
            // Said, not dropped without a word: memory, or a damaged template.
            app_.UserPrompts().Message(LabelFitRefusal({}, fitError).c_str());
            return false;
        }
        // Commit runs only after the install returned true. A false return or a throw leaves
        // detached uncommitted when it goes out of scope.
        DetachedView<CMainFrame> detached(this);
        // Nothing is installed when this throws: the label keeps its design.
        if (!labelSheet_->SetLabelBitmapAndInfo(index, root, ownTexts.release(), true, 0, false, false, true))
            return false;
        detached.Commit();
    } catch (const VQ::Err& error) {
        // Any VQ::Err thrown by the text, fit or install steps ends here as one command-failed
        // message. The test checks for exactly one message and for unchanged label, texts and undo
        // count.
        app_.UserPrompts().Message(RefusalMessage({}, VQ::Texts::CommandFailed, InstallRefusalOf(error)).c_str());
        return false;
    }
    // The tree is released only on success, once the label sheet holds the root; on each earlier
    // return ownTree frees it.
    ownTree.release();
    return true;
}

// Runs after at least one design was placed. The order is: relayout, show every layer, mark the
// document modified, show the font note at most once, then switch to the background edit mode.
void CMainFrame::FinishDesigns(bool japaneseFont) {
    Relayout();
    ShowAllLayers();
    doc_.SetModifiedFlag(true);
    if (japaneseFont) app_.UserPrompts().Message(VQ::Texts::JapaneseFontNote);
    SetEditMode(mode::kBackground);
}

// Cancelling the wizard returns without touching the label. Accepting places either the per-label
// results or the single template.
void file_label_commands::FileLabelCommands::OnFileWizard() {
    CLabelBitmap* label = frame_.CurrentLabelRecord();
    if (!label || !label->tree) return;
    const LabelBox box = BoxOf(Sheet().placedSheet, Current());
    std::vector<const CLabelInfoData*> infos;
    // The dialog gets every label's texts, not only the current one's, together with the current
    // index.
    for (int i = 0; i < Sheet().labelInfos.Count(); ++i) infos.push_back(Sheet().labelInfos[i]);
    file_select::CFileWizardDlg dialog(&frame_);
    dialog.SetTargetLabel(infos.data(), static_cast<int>(infos.size()), Current());
    dialog.m_sheet = Sheet().placedSheet;
    SetDesignFrame(dialog, *label->tree, box);
    dialog.m_partFolder = App().TemplateFolder;
    // The template the dialog may hold is taken and deleted even on cancel.
    if (!frame_.RunFileLabelDialog(dialog)) {
        delete dialog.TakeTemplate();
        return;
    }
    WaitCursor wait;
    bool japanese = false;
    int crop[4];
    bool placed = false;
    // Per-label results are matched to labels by position. Entries without a tree, or beyond the
    // sheet's label count, are skipped.
    if (!dialog.m_results.empty()) {
        // The current label is saved and restored, because each placement switches to its own
        // label.
        const int keep = Current();
        for (int i = 0; i < static_cast<int>(dialog.m_results.size()); ++i) {
            file_select::LabelTemplateEntry& entry = dialog.m_results[static_cast<std::size_t>(i)];
            if (!entry.tree || i >= Sheet().LabelCount()) continue;
            // Each label's undo step goes on its own history.
            frame_.SetCurrentLabelIndex(i);
            CropOf(entry.placement, crop);
            // Each label gets its own copy of the wizard's texts, since PlaceDesign takes
            // ownership of the copy. placed turns true once any label succeeds.
            placed |= frame_.PlaceDesign(i, entry.tree.release(), new CLabelInfoData(dialog.m_templateInfo), crop, 0,
                                         japanese);
        }
        frame_.SetCurrentLabelIndex(keep);
    } else {
        // Only the single-template path checks IsDesign; per-label trees go to PlaceDesign as they
        // come.
        VQ::FBitmap* tree = dialog.TakeTemplate();
        if (!IsDesign(tree)) {
            delete tree;
            return;
        }
        CropOf(dialog.m_placement, crop);
        placed = frame_.PlaceDesign(Current(), tree, new CLabelInfoData(dialog.m_templateInfo), crop, 0, japanese);
    }
    // Nothing placed: the window stays as it was, in its mode, unmodified.
    if (placed) frame_.FinishDesigns(japanese);
    else frame_.Relayout();
}

// The template is taken from the dialog before the answer is looked at, so the unique_ptr frees it
// on cancel as well as when IsDesign refuses it.
void file_label_commands::FileLabelCommands::OnFileTemplate() {
    CLabelBitmap* label = frame_.CurrentLabelRecord();
    if (!label || !label->tree) return;
    const LabelBox box = BoxOf(Sheet().placedSheet, Current());
    file_select::CFileTemplateDlg dialog(&frame_);
    dialog.RestoreParams(true, true);
    SetDesignFrame(dialog, *label->tree, box);
    dialog.m_templateRoot = App().TemplateFolder;
    dialog.sheet = Sheet().sheet;
    dialog.labelIndex = Current();
    const bool accepted = frame_.RunFileLabelDialog(dialog);
    std::unique_ptr<VQ::FBitmap> tree(dialog.TakeTemplate());
    if (!accepted) return;
    WaitCursor wait;
    if (!IsDesign(tree.get())) return;
    CLabelInfoData* texts = nullptr;
    // If the current index is past the stored texts, this is null, and the template's texts are
    // used even with m_excludeText set.
    const CLabelInfoData* current =
        Current() < Sheet().labelInfos.Count() ? Sheet().labelInfos[Current()] : nullptr;
    // With m_excludeText the label keeps a copy of its own texts, and the test sees title1 stay as
    // it was. Without it, the template's title replaces the label's.
    if (dialog.m_excludeText && current) texts = new CLabelInfoData(*current);
    else texts = new CLabelInfoData(dialog.m_templateInfo);
    bool japanese = false;
    int crop[4];
    CropOf(dialog.m_placement, crop);
    // Only a successful placement finishes with relayout, the modified flag and background mode; a
    // failure leaves the window as it was.
    if (frame_.PlaceDesign(Current(), tree.release(), texts, crop, 0, japanese)) frame_.FinishDesigns(japanese);
}

void file_label_commands::FileLabelCommands::OnLoadBackground() { LoadLayerPicture(0); }
void file_label_commands::FileLabelCommands::OnLoadFrame() { LoadLayerPicture(1); }

// One undo step replaces the whole target layer. Every early return leaves the label and its
// history untouched.
void file_label_commands::FileLabelCommands::LoadLayerPicture(int layerIndex) {
    CLabelBitmap* label = frame_.CurrentLabelRecord();
    if (!label || !label->tree || label->tree->GetChildCount() <= layerIndex) return;
    // The edit mode switches to the chosen layer before the dialog opens, and it stays switched
    // even if the dialog is cancelled.
    frame_.SetEditMode(layerIndex == 0 ? mode::kBackground : mode::kFrame);
    const LabelBox box = BoxOf(Sheet().placedSheet, Current());
    const int W = label->tree->width, H = label->tree->height;
    std::unique_ptr<VQ::FBitmap> picture;
    file_select::Rect crop;
    if (layerIndex == 0) {
        file_select::CFileSelectDlg1 dialog(&frame_);
        dialog.RestoreParams(true, true);
        dialog.materialFolder = App().BackFolder;
        // The first run opens BackFolder plus Photo\\. After an accepted load, the folder the
        // dialog ended in is remembered below and used from then on.
        dialog.baseFolder = frame_.backgroundFolder.empty() ? App().BackFolder + "Photo\\" : frame_.backgroundFolder;
        dialog.materialFlag = frame_.backgroundMaterial;
        dialog.frameWidth = W;
        dialog.frameHeight = H;
        dialog.frameShape = box.shape;
        dialog.innerMargin = box.bleed;
        const bool accepted = frame_.RunFileLabelDialog(dialog);
        picture.reset(dialog.TakePicture());
        // An accepted dialog that gives no picture for a chosen path, where reading was not
        // stopped, gets the same refusal message a drop or insert would get. A cancel stays
        // silent.
        if (accepted && !picture && !dialog.GetSelectedPath().empty() &&
            !FImageAccess::PictureReadStopped(dialog.GetSelectedPath())) {
            // The answer a drop or an insert of the file gets.
            App().UserPrompts().Message(FImageAccess::RefusedPictureMessage(dialog.GetSelectedPath()).c_str());
        }
        if (!accepted || !picture) return;
        // The folder and the material flag are kept only after a picture was loaded.
        frame_.backgroundFolder = dialog.baseFolder;
        frame_.backgroundMaterial = dialog.materialFlag;
        crop = dialog.SourceRect();
    } else {
        file_select::CFileSelectDlg2 dialog(&frame_);
        dialog.RestoreParams(true, true);
        dialog.frameFolder = App().FrameFolder;
        dialog.labelTree = label->tree;
        dialog.frameWidth = W;
        dialog.frameHeight = H;
        dialog.frameShape = box.shape;
        dialog.innerMargin = box.bleed;
        const bool accepted = frame_.RunFileLabelDialog(dialog);
        picture.reset(dialog.TakePicture());
        if (!accepted || !picture) return;
        crop = dialog.SourceRect();
    }
    // An empty crop, or one whose footprint exceeds MaxPicturePixels, ends the load without a
    // message.
    if (crop.Width() < 1 || crop.Height() < 1 ||
        FImageAccess::PictureFootprint(crop.Width(), crop.Height()) > FImageAccess::MaxPicturePixels())
        return;
    WaitCursor wait;
    VQ::FBitmap* target = label->tree->GetChild(layerIndex);
    // frame is true only for layer 1. It decides both whether new layers get a mask and whether
    // composing honours masks.
    const bool frame = layerIndex == 1;
    std::unique_ptr<VQ::FBitmap> replacement;
    try {
        // Example: on a 200 × 100 label, a crop with left 30, top 10, right 130, bottom 60 is 100
        // × 50. The picture is composed at (-30, -10) into a 100 × 50 layer, which is resized to
        // 200 × 100. The crop then becomes the whole label, so the compose below starts at the
        // origin.
        if (crop.Width() != W || crop.Height() != H) {
            // The covered part first, then scaled to the label.
            std::unique_ptr<VQ::FBitmap> cut = PictureLayer(crop.Width(), crop.Height(), layerIndex, frame);
            if (!cut) return;
            ComposeAt(*cut, *picture, -crop.left, -crop.top, frame);
            // Resize's further arguments are passed as they stand; a null result ends the load.
            picture.reset(cut->Resize(W, H, frame, 3, nullptr, 0.0f, 0.0f));
            if (!picture) return;
            crop = {0, 0, W, H};
        }
        // The replacement gets a mask for the frame, or when the current layer has one, so the
        // swap does not drop an existing mask.
        replacement = PictureLayer(W, H, layerIndex, frame || target->mask != nullptr);
        if (!replacement) return;
        ComposeAt(*replacement, *picture, -crop.left, -crop.top, frame);
    } catch (VQ::Err) {
        return;
    }
    picture.reset();
    // RunAid with AidSwapContent is the one undo step: undoing it puts the old layer back, which
    // the tests check by fingerprint. Ownership of replacement passes to the aid.
    Engine().RunAid(new VQ::AidSwapContent(label, replacement.release(), target), 0);
    // The layer's button is turned on and visibility is synced, so the loaded layer shows.
    frame_.State().layerButtons[static_cast<std::size_t>(layerIndex)] = true;
    frame_.SyncLayerButtons();
    frame_.SyncLayerVisibility();
    frame_.ApplyEditMode();
    if (frame_.View()) frame_.View()->RepaintAll();
}

// Reads a saved label file, fits it to the current label and installs it with its texts. A refusal
// while reading or fitting is reported with the chosen path.
void file_label_commands::FileLabelCommands::OnLoadLabel() {
    CLabelBitmap* label = frame_.CurrentLabelRecord();
    if (!label || !label->tree) return;
    const LabelBox box = BoxOf(Sheet().placedSheet, Current());
    file_select::CFileSelectDlg4 dialog(&frame_);
    dialog.RestoreParams(true, true);
    dialog.folder = App().LabelLoadFolder;
    dialog.frameWidth = label->tree->width;
    dialog.frameHeight = label->tree->height;
    dialog.frameShape = box.shape;
    dialog.innerMargin = box.bleed;
    if (!frame_.RunFileLabelDialog(dialog)) return;
    WaitCursor wait;
    // The dialog's preview tree is not used; the file is read again below.
    delete dialog.TakePreviewTree();
    VQ::FBitmap* read = nullptr;
    CLabelInfoData* texts = nullptr;
    // The flag is cleared before reading, so the note at the end reports only objects dropped from
    // this file.
    ClearRemovedObjectsFlag();
    const std::string path = dialog.GetSelectedPath();
    FileRefusal why = FileRefusal::None;
    // A failed read, or one that gives no tree, frees both outputs. The test damages the file
    // after it is picked and expects the label to keep its tree.
    if (!ReadLabelFile(path, &read, &texts, nullptr, false, &why) || !read) {
        delete read;
        delete texts;
        // The user chose this file: a refusal says which and why.
        App().UserPrompts().Message(RefusalMessage(path, VQ::Texts::FileUnreadable, why).c_str());
        return;
    }
    // A file without texts installs empty texts rather than none.
    std::unique_ptr<CLabelInfoData> ownTexts(texts ? texts : new CLabelInfoData());
    // A non-root tree leaves tree null. read is then deleted and the load ends without a message.
    std::unique_ptr<VQ::FBitmapRoot> tree(dynamic_cast<VQ::FBitmapRoot*>(read));
    if (!tree) {
        delete read;
        return;
    }
    VQ::Err fitError = VQ::ErrNoMemory;
    bool fitted = false;
    try {
        const VQ::TmpPoint<int> size(label->tree->width, label->tree->height);
        const file_select::Rect r = dialog.SourceRect();
        const VQ::TmpRect<int> rect(r.left, r.top, r.right, r.bottom);
        // For a turned label, a fit with no box or rectangle and three quarter turns runs first,
        // and && skips everything after it if it fails. The second fit matches the label size and
        // the dialog's source rectangle.
        fitted = (!dialog.Turned() || FitBitmapToBox(tree.get(), nullptr, nullptr, 3, true, true, &fitError)) &&
                 FitBitmapToBox(tree.get(), &size, &rect, 0, true, true, &fitError);
    } catch (const VQ::Err& error) {
        fitError = error;
    }
    if (!fitted) {
        App().UserPrompts().ErrorMessage(LabelFitRefusal(path, fitError).c_str());
        return;
    }
    // If the install fails, nothing below runs: no relayout, no remembered folder, no modified
    // flag.
    if (!frame_.InstallLabelDesign(path, Current(), std::move(tree), std::move(ownTexts))) return;
    frame_.Relayout();
    // Only a successful load remembers the dialog's folder.
    App().LabelLoadFolder = dialog.folder;
    frame_.ShowAllLayers();
    frame_.Document().SetModifiedFlag(true);
    frame_.SetEditMode(mode::kBackground);
    if (RemovedObjectsFlag()) App().UserPrompts().Message(VQ::Texts::UnsupportedObjectsRemoved);
}

// Chooses a path, then writes a label file for a .vlb name and an image file for any other name.
// Returns whether the file was written.
bool CMainFrame::OnSaveLabel() {
    CLabelBitmap* label = CurrentLabelRecord();
    if (!label || !label->tree) return false;
    std::string chosen;
    // In tests, chooseLabelSavePath replaces the save dialog and receives the same folder and
    // untitled name.
    const bool ok = chooseLabelSavePath
                        ? chooseLabelSavePath(app_.LabelSaveFolder, VQ::Texts::FlUntitledLabel, chosen)
                        : SaveImageFileDialog(3, chosen, this, VQ::Texts::FlSaveLabelTitle, app_.LabelSaveFolder,
                                              VQ::Texts::FlUntitledLabel, label->tree);
    if (!ok || chosen.empty()) return false;
    WaitCursor wait;
    bool written = false;
    ForgetSaveFailure();
    std::string name(platform::FileNamePart(chosen));
    // Only A to Z are lowered, so a name ending in .VLB still matches below. Other bytes, such as
    // UTF-8, pass through unchanged.
    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".vlb") == 0) {
        CLabelInfoData empty;
        CLabelInfoData* texts =
            currentLabel_ < labelSheet_->labelInfos.Count() ? labelSheet_->labelInfos[currentLabel_] : nullptr;
        // WriteLabelFile counts as success only when it returns 1. A label with no stored texts is
        // saved with an empty set.
        written = WriteLabelFile(chosen, label->tree, texts ? texts : &empty, nullptr) == 1;
        if (!written) app_.UserPrompts().Message(SaveFailureMessageFor(chosen, VQ::Texts::CommandFailed).c_str());
    } else {
        ImageBuffer buffer;
        buffer.engineMode = true;
        buffer.layer = label->tree;
        int error = 0;
        written = FImageAccess::SaveImageFileQuietly(chosen, &buffer, &error);
        buffer.layer = nullptr;  // the label keeps its tree
        if (!written)
            app_.UserPrompts().Message(SaveFailureMessageFor(chosen, ImageLIB::Err{error}.Message()).c_str());
    }
    if (written) {
        std::string folder(platform::FolderPart(chosen));
        if (!platform::EndsWithSeparator(folder)) folder += '\\';
        app_.LabelSaveFolder = folder;
    }
    return written;
}

// Returns 0 when designs were kept for PlaceSheetWizardDesigns, 1 when the user went back to the
// sheets, and 2 on any other cancel. Earlier kept designs are dropped first, so a cancel leaves
// none.
int CMainFrame::RunSheetWizard(const LFBaseData* placed, int labelIndex) {
    sheetWizard_.reset();
    const LabelBox box = BoxOf(placed, labelIndex);
    file_select::CFileWizardDlg dialog(this);
    dialog.m_fromSheetSelection = true;
    dialog.SetTargetLabel(nullptr, 0, labelIndex);
    dialog.m_sheet = placed;
    // No label exists yet for this sheet, so the frame size is the box of the placed sheet's area,
    // bleed included.
    dialog.frameWidth = box.width;
    dialog.frameHeight = box.height;
    dialog.frameShape = box.shape;
    dialog.innerMargin = box.bleed;
    dialog.m_partFolder = app_.TemplateFolder;
    dialog.systemInfo = &systemInfo_;
    if (app_.MaterialTemplateFolder != app_.TemplateFolder) dialog.discTemplateRoot = app_.MaterialTemplateFolder;
    if (!RunFileLabelDialog(dialog)) {
        delete dialog.TakeTemplate();
        return dialog.m_backToSheets ? 1 : 2;
    }
    // The results move into sheetWizard_ and wait there until the new sheet's labels exist.
    auto designs = std::make_shared<SheetWizardDesigns>();
    designs->texts = dialog.m_templateInfo;
    designs->crop = dialog.m_placement;
    designs->perLabel = std::move(dialog.m_results);
    designs->single.reset(dialog.TakeTemplate());
    sheetWizard_ = designs;
    return 0;
}

// Moves the kept designs out of sheetWizard_, so a second call finds none and returns false. The
// return value says whether a placed text asks for the Japanese font note, not whether anything
// was placed.
bool CMainFrame::PlaceSheetWizardDesigns() {
    std::shared_ptr<SheetWizardDesigns> designs = std::move(sheetWizard_);
    if (!designs) return false;
    bool japanese = false;
    int crop[4];
    // A grid layout places only the single template, on the current label, even when per-label
    // results exist. A free layout places each result on the label at its position.
    const bool grid = labelSheet_->placedSheet && labelSheet_->placedSheet->layout != kLayoutFree;
    if (!grid && !designs->perLabel.empty()) {
        const int chosen = currentLabel_;
        for (int i = 0; i < static_cast<int>(designs->perLabel.size()) && i < labelSheet_->LabelCount(); ++i) {
            file_select::LabelTemplateEntry& entry = designs->perLabel[static_cast<std::size_t>(i)];
            if (!entry.tree) continue;
            SetCurrentLabelIndex(i);
            CropOf(entry.placement, crop);
            // A placement that fails is skipped without a word here, and the others still go
            // ahead.
            PlaceDesign(i, entry.tree.release(), new CLabelInfoData(designs->texts), crop, 0, japanese);
        }
        SetCurrentLabelIndex(chosen);
    } else if (IsDesign(designs->single.get())) {
        CropOf(designs->crop, crop);
        PlaceDesign(currentLabel_, designs->single.release(), new CLabelInfoData(designs->texts), crop, 0,
                    japanese);
    }
    // Relayout runs whether or not anything was placed.
    Relayout();
    return japanese;
}

// Builds this group around the frame; the frame reaches it through the table of makers.
std::unique_ptr<CommandGroup> MakeFileLabelCommands(CMainFrame& frame) {
    return std::make_unique<file_label_commands::FileLabelCommands>(frame);
}
