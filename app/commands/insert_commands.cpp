// The Insert menu's fields, system and label information, tag texts, pictures cut to a shape and stamps.
#include <QDialog>
#include <QMenu>
#include <algorithm>
#include <memory>
#include <vector>

#include "app/frame/command_ids.h"
#include "app/commands/command_groups.h"
#include "app/commands/insert_cascade.h"
#include "app/commands/insert_ids.h"
#include "app/commands/insert_texts.h"
#include "app/frame/label_maker_app.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "document/image_access.h"
#include "document/image_buffer.h"
#include "document/image_dialogs.h"
#include "document/label_form.h"
#include "document/label_sheet_model.h"
#include "document/label_sheet_shell.h"
#include "document/label_vector_model.h"
#include "engine/core/err.h"
#include "engine/core/transfer_params.h"
#include "engine/core/color_values.h"
#include "engine/core/vq_global.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/aid_path.h"
#include "engine/tools/drafter.h"
#include "engine/vector/edit_actions.h"
#include "files/label_text_dialogs.h"
#include "files/file_select_frame.h"
#include "files/insert_image_dialog.h"
#include "files/mp3_info_dialog.h"
#include "files/stamp_dialog.h"
#include "resources/app_texts.h"
#include "platform/win_path.h"
#include "ui/qt_text.h"

// Helpers of this group only (named: the unity build joins the groups).
namespace insert_commands {

// The engine's vector edit context bound to another vector content (null:
// none); the content it leaves loses its back reference.
void BindDrafterContent(VQ::Pinsel::Drafter* drafter, VQ::FStroke::Basis* content) {
    // An early return when the drafter is missing or already bound to this content, so the bound
    // content does not lose its own back reference.
    if (!drafter || drafter->layer == content) return;
    // Clears the old content's listener only if it still points at this drafter, so a listener set
    // by someone else stays.
    if (drafter->layer && drafter->layer->listener == drafter) drafter->layer->listener = nullptr;
    drafter->layer = content;
    // A null content leaves the drafter bound to nothing, with no listener to set.
    if (content) content->listener = drafter;
}

// A picture beyond the program's limit would load as nothing: says so, with
// the limit, and answers true; so too when the picture helper is not there
// to read it (before an empty dialog), and silently when the check was
// stopped with Esc (the status line has said so).
bool RefuseTooLargePicture(CLabelMakerApp::Prompts& prompts, const std::string& path) {
    // When the picture is within the limit, the last refusal decides. A stop by Esc answers true
    // without a message. A missing or unstarted helper falls through to the message. Any other
    // case lets the picture through.
    if (!FImageAccess::PictureBeyondLimit(path, nullptr, nullptr)) {
        const platform::PictureRefusal why = FImageAccess::LastPictureRefusal(path);
        if (why == platform::PictureRefusal::Stopped) return true;
        if (why != platform::PictureRefusal::HelperMissing && why != platform::PictureRefusal::HelperNotStarted)
            return false;
    }
    // Reached for a picture beyond the limit and for the two helper refusals.
    prompts.Message(FImageAccess::RefusedPictureMessage(path).c_str());
    return true;
}

// Indices count from zero, so HasLayer(label, 3) needs at least four children; a null label or
// tree answers false.
bool HasLayer(CLabelBitmap* label, int index) {
    return label && label->tree && label->tree->GetChildCount() > index;
}

// Texts are laid out centred both ways.
VQ::FStroke::AttributeSummary CentredTextSummary() {
    VQ::FStroke::AttributeSummary summary;
    summary.horizontalAlign = 1;
    summary.verticalAlign = 1;
    return summary;
}

// The part of the picture inside the rectangle (held to the picture) as a
// new RGB layer, clear wherever the picture is; null for an empty part.
VQ::FBitmap* CropPicture(VQ::FBitmap* picture, const insert_image::Selection& s) {
    // Each edge is held to the picture. For example, left -10 and right 150 on a 100-wide picture
    // become 0 and 100. An inverted or zero-width rectangle then fails the next test and yields
    // null.
    const int left = std::clamp(s.left, 0, picture->width), right = std::clamp(s.right, 0, picture->width);
    const int top = std::clamp(s.top, 0, picture->height), bottom = std::clamp(s.bottom, 0, picture->height);
    if (right - left < 1 || bottom - top < 1) return nullptr;
    // Held by unique_ptr so a throw while composing frees the new layer.
    std::unique_ptr<VQ::FBitmap> layer(VQ::NewRGBLayer(right - left, bottom - top, false, false, 8));
    // Allocation failure is raised as VQ::Err, which the picture command catches and reports.
    if (!layer) VQ::VQGlobal::Throw(VQ::ErrNoMemory);
    layer->ResetMask(0, 8);
    const VQ::TmpPoint<int> saved = picture->offset;
    // Shifting the picture by the rectangle's corner puts that corner at the new layer's origin.
    // With left 20 and top 10, picture pixel (20,10) lands on (0,0).
    picture->offset = {-left, -top};
    layer->ComposeFrom(VQ::TransferParams(VQ::TransferParams::kBlendNormal, -1), picture, true);
    // The caller's picture gets its own offset back, since it may still be placed whole.
    picture->offset = saved;
    // Ownership passes to the caller.
    return layer.release();
}

// Keeps the layer visible only inside the third label outline (the round
// one) stretched over it.
void CutToShape(VQ::FBitmap* layer, CLabelForm* outlines) {
    // The third outline is Entry(2), so at least three outlines are needed.
    CLabelForm::CLabelFormData* entry = outlines && outlines->Count() > 2 ? outlines->Entry(2) : nullptr;
    // Any missing piece (no outline, shape or mask, or a zero-sized outline) returns with the
    // layer left uncut.
    if (!entry || !entry->shape || entry->width < 1 || entry->height < 1 || !layer->mask) return;
    const int w = layer->width, h = layer->height;
    // Cloned so stretching does not alter the label form's own shape.
    std::unique_ptr<VQ::FStroke::Basis> shape(entry->shape->Clone());
    // Stretches the outline to the layer. A 200x100 layer over a 50x50 outline scales x by 4 and y
    // by 2.
    MapShapePoints(*shape, static_cast<float>(w) / entry->width, static_cast<float>(h) / entry->height, 0, 0);
    std::unique_ptr<VQ::FBitmap> cover(VQ::NewRGBLayer(w, h, false, false, 8));
    if (!cover) VQ::VQGlobal::Throw(VQ::ErrNoMemory);
    cover->ResetMask(0, 8);
    // Filling in white on the cleared cover mask leaves, per pixel, how far that pixel lies inside
    // the shape.
    shape->FillWithColor(cover->mask, VQ::WRGBColor(0xFFFF, 0xFFFF, 0xFFFF), true);
    std::vector<std::uint16_t> own(static_cast<std::size_t>(w)), inside(static_cast<std::size_t>(w));
    VQ::Array<const std::uint16_t*> rows;
    // The single pointer to own makes each PutRow write back the combined row.
    rows.Add(own.data());
    for (int y = 0; y < h; ++y) {
        layer->GetMaskRow({0, y}, w, own.data());
        cover->GetMaskRow({0, y}, w, inside.data());
        for (std::size_t x = 0; x < own.size(); ++x)
            own[x] = static_cast<std::uint16_t>((std::uint32_t{own[x]} * inside[x] + 32767) / 65535);
        layer->mask->PutRow({0, y}, w, rows, true);
    }
}

}  // namespace insert_commands

// Only acts when a target exists and the label has at least four layers. It points the engine and
// the drafter at the fourth layer (index 3) for the fills, then puts back the saved target, guide
// and drafter content. The document is marked modified even when nothing was filled.
void CMainFrame::FillNamedTextUnits(const char* const* keys, const VQ::String* const* texts, int count) {
    CLabelBitmap* label = CurrentLabelRecord();
    if (pinsel_.target && insert_commands::HasLayer(label, 3)) {
        VQ::FBitmap* savedTarget = pinsel_.target;
        VQ::FBitmap* savedGuide = pinsel_.guideLayer;
        VQ::Pinsel::Drafter* drafter = pinsel_.drafter;
        VQ::FStroke::Basis* savedContent = drafter ? drafter->layer : nullptr;
        VQ::FBitmap* layer = label->tree->GetChild(3);
        // Both the target and the guide point at the fourth layer so every aid acts there.
        pinsel_.target = pinsel_.guideLayer = layer;
        insert_commands::BindDrafterContent(drafter, VectorContent(layer));
        // Reset so the notice afterwards reflects only these fills.
        pinsel_.japaneseFontNoted = false;
        // The fills form one undo group, so a single undo removes all of them.
        pinsel_.UndoGroup(label, true);
        try {
            // The first VQ::Err ends the loop; the fills already run stay inside the open group.
            for (int i = 0; i < count; ++i)
                pinsel_.RunAid(new VQ::AidPathSetStringInfo(
                                   label, new VQ::FStroke::AidSetStringInfo(label, keys[i], texts[i]->Text(), nullptr,
                                                                            false, true)),
                               0);
        } catch (const VQ::Err&) {
            pinsel_.ResetAfterError();
        }
        // The group is closed on both the normal and the error path, before anything is restored.
        pinsel_.UndoGroup(label, false);
        if (pinsel_.japaneseFontNoted) pinsel_.ShowJapaneseFontNotice();
        pinsel_.target = savedTarget;
        pinsel_.guideLayer = savedGuide;
        insert_commands::BindDrafterContent(drafter, savedContent);
    }
    doc_.SetModifiedFlag(true);
}

namespace insert_commands {

// The Insert menu's fields, system and label information, tag texts,
// pictures and stamps.
class InsertCommands final : public CommandGroup {
public:
    explicit InsertCommands(CMainFrame& frame) : frame_(frame) {}
    std::optional<bool> Answer(int id, CommandAsk ask) override;
    void FillMenus(FrameMenus& menus) override;

    void OnInsertField();
    void OnInsertLabelInformation();
    void OnInsertTagText();
    void OnInsertPicture();
    void OnInsertStamps();

private:
    // Puts a picture (kept by the caller) at the centre of the target layer;
    // a picture larger than the layer is scaled into it in the same step.
    void InsertPictureUnit(VQ::FBitmap* picture);

    // The frame's parts these commands work on.
    CLabelMakerApp& App() { return frame_.App(); }
    MyPinsel& Engine() { return frame_.Pinsel(); }
    CLabelFormData& Sheet() { return *frame_.LabelSheet(); }
    int Current() const { return frame_.CurrentLabelIndex(); }

    // A reference only, so this group must not outlive its frame.
    CMainFrame& frame_;
};

// Ids outside this group answer nullopt so other groups are asked. Checked is always false.
// Enabled answers the rule. A run answers false when disabled; otherwise it runs the command,
// repaints and answers true, whether or not anything was inserted.
std::optional<bool> InsertCommands::Answer(int id, CommandAsk ask) {
    switch (id) {
        case cmd::kInsertField:
        case cmd::kSystemInfo:
        case cmd::kInsertLabelInfo:
        case cmd::kInsertTagText:
        case cmd::kInsertPicture:
        case cmd::kInsertStamps:
            break;
        default:
            return std::nullopt;
    }
    if (ask == CommandAsk::Checked) return false;
    const bool wholeSheet = frame_.View() && frame_.View()->WholeSheetDisplay();
    CLabelBitmap* label = frame_.CurrentLabelRecord();
    bool enabled = false;
    switch (id) {
        case cmd::kInsertField:
        // Fields and tag texts need the fourth layer; pictures and stamps, through the default
        // case, need the third.
        case cmd::kInsertTagText: enabled = !wholeSheet && HasLayer(label, 3); break;
        case cmd::kSystemInfo: enabled = !wholeSheet; break;
        case cmd::kInsertLabelInfo: enabled = !wholeSheet && Engine().target != nullptr; break;
        default: enabled = !wholeSheet && HasLayer(label, 2); break;
    }
    if (ask == CommandAsk::Enabled || !enabled) return enabled;
    switch (id) {
        case cmd::kInsertField: OnInsertField(); break;
        case cmd::kSystemInfo: frame_.OnSystemInformation(); break;
        case cmd::kInsertLabelInfo: OnInsertLabelInformation(); break;
        case cmd::kInsertTagText: OnInsertTagText(); break;
        case cmd::kInsertPicture: OnInsertPicture(); break;
        case cmd::kInsertStamps: OnInsertStamps(); break;
        default: break;
    }
    if (frame_.View()) frame_.View()->RepaintAll();
    return true;
}

void InsertCommands::FillMenus(FrameMenus& menus) {
    QMenu* insert = menus.insert;
    if (!insert) return;
    namespace T = VQ::Texts;
    // The order of these calls is the order of the items in the Insert menu.
    frame_.AddCommand(insert, cmd::kInsertField, T::InsertMenuField);
    frame_.AddCommand(insert, cmd::kSystemInfo, T::MenuInsertSystemInfo);
    frame_.AddCommand(insert, cmd::kInsertLabelInfo, T::InsertMenuLabelInfo);
    insert->addSeparator();
    frame_.AddCommand(insert, cmd::kInsertTagText, T::InsertMenuTagText);
    insert->addSeparator();
    frame_.AddCommand(insert, cmd::kInsertPicture, T::InsertMenuPicture);
    frame_.AddCommand(insert, cmd::kInsertStamps, T::InsertMenuStamps);
    insert->addSeparator();
}

// ---- texts ----------------------------------------------------------------------

void InsertCommands::OnInsertField() {
    // The mode is switched first, and only when it differs.
    if (frame_.State().editMode != mode::kText) frame_.SetEditMode(mode::kText);
    CLabelBitmap* label = frame_.CurrentLabelRecord();
    if (!HasLayer(label, 3) || !Engine().target) return;
    CLabelInfoData* texts =
        Current() < Sheet().labelInfos.Count() ? Sheet().labelInfos[Current()] : nullptr;
    CLabelInfoData none;
    CInsFieldDlg dialog(&frame_);
    dialog.SetSources(frame_.SystemInfo(), texts ? texts : &none);
    // Each press of its insert button is one undo step of the label.
    dialog.SetEngine(&Engine(), label);
    // The result is not used: each insert is made while the dialog runs.
    dialog.exec();
}

void InsertCommands::OnInsertLabelInformation() {
    CLabelBitmap* label = frame_.CurrentLabelRecord();
    // Without an info record for the current label there is nothing to edit or fill.
    if (!label || Current() >= Sheet().labelInfos.Count()) return;
    CLabelInfoData* texts = Sheet().labelInfos[Current()];
    if (!texts) return;
    CLabelInfoDlg dialog(&frame_);
    dialog.SetLabelInfo(Sheet().labelInfos.Data(), Sheet().labelInfos.Count(), Current());
    dialog.SetLabelContext(Sheet().placedSheet,
                           HasLayer(label, 3) ? VectorContent(label->tree->GetChild(3)) : nullptr);
    if (dialog.exec() != QDialog::Accepted) return;
    // The sheet's record takes the edited texts before they are filled into the layer.
    dialog.GetLabelInfo(*texts);
    CLabelInfoData keys;
    // The pointers taken below point into keys and texts, which both outlive the
    // FillNamedTextUnits call.
    keys.SetFieldKeys();
    const char* keyTexts[kLabelTextCount];
    const VQ::String* values[kLabelTextCount];
    for (int i = 0; i < kLabelTextCount; ++i) {
        keyTexts[i] = keys.Text(i).Text();
        values[i] = &texts->Text(i);
    }
    frame_.FillNamedTextUnits(keyTexts, values, kLabelTextCount);
}


void InsertCommands::OnInsertTagText() {
    if (frame_.State().editMode != mode::kText) frame_.SetEditMode(mode::kText);
    CLabelBitmap* label = frame_.CurrentLabelRecord();
    VQ::FBitmap* target = Engine().target;
    if (!HasLayer(label, 3) || !target) return;
    CId3Dialog dialog(&frame_);
    dialog.RestoreParams(true, true);
    dialog.m_folder = App().ID3LoadPath;
    // When set, insertTagTextRun stands in for the modal run and answers whether to go on.
    const bool ok = frame_.insertTagTextRun ? frame_.insertTagTextRun(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok) return;
    // The folder is remembered only after OK.
    App().ID3LoadPath = dialog.m_folder;
    const VQ::FStroke::AttributeSummary summary = CentredTextSummary();
    // The halving is done in integers, so a width of 301 gives a centre x of 150.
    const VQ::TmpPoint<float> centre(static_cast<float>(target->width / 2), static_cast<float>(target->height / 2));
    Engine().RunAid(new VQ::AidPathNewString(
                       label, new VQ::FStroke::AidNewString(label, centre, dialog.m_text.c_str(), &summary, nullptr)),
                   0);
}

// ---- pictures -------------------------------------------------------------------

void InsertCommands::InsertPictureUnit(VQ::FBitmap* picture) {
    CLabelBitmap* label = frame_.CurrentLabelRecord();
    VQ::FBitmap* target = Engine().target;
    if (!picture || !label || !target || picture->width < 1 || picture->height < 1) return;
    const VQ::TmpPoint<float> centre(static_cast<float>(target->width / 2), static_cast<float>(target->height / 2));
    // The picture lands at the layer's resolution: its size there decides
    // whether it fits, so a picture of another resolution fits too.
    const VQ::FStroke::Basis* content = VectorContent(target);
    // Rescales the picture to the layer's resolution. A content resolution of 300 over a picture
    // scale of 150 gives k = 2, so a 100-pixel picture counts as 200. A missing content or a zero
    // on either side gives 1.
    const double k = content && content->resolution != 0 && picture->scale != 0
                         ? static_cast<double>(content->resolution) / picture->scale
                         : 1.0;
    const double placedWidth = k * picture->width, placedHeight = k * picture->height;
    WaitCursor wait;  // a big picture takes a moment to place
    try {
        // A picture that fits is one aid and one undo step, with no group needed.
        if (placedWidth <= target->width && placedHeight <= target->height) {
            Engine().RunAid(new VQ::AidPathNewBitmap(label, new VQ::FStroke::AidNewBitmap(label, centre, picture)), 0);
            return;
        }
        // The smaller ratio fits both sides. A 400x300 layer and an 800x400 placement give
        // min(0.5, 0.75) = 0.5.
        const double f = std::min(target->width / placedWidth, target->height / placedHeight);
        Engine().UndoGroup(label, true);
        Engine().RunAid(new VQ::AidPathNewBitmap(label, new VQ::FStroke::AidNewBitmap(label, centre, picture)), 0);
        // The new picture is the selection: its corners scaled about the
        // centre; the picture keeps its pixels.
        const auto scale = static_cast<float>(f);
        auto* shrink = new VQ::FStroke::AidModifyScale(label, false, 0.0f, scale, scale, nullptr, 0.0f, 0.0f, nullptr,
                                                       0.0f, 0.0f, &centre, false);
        Engine().RunAid(new VQ::AidPath(label, shrink), 0);
        Engine().UndoGroup(label, false);
    } catch (const VQ::Err&) {
        // A throw may come before the group opens or inside it, so the group is closed only if it
        // is open.
        if (Engine().IsHostGroupOpen()) Engine().UndoGroup(label, false);
        Engine().ResetAfterError();
    }
}

void InsertCommands::OnInsertPicture() {
    if (frame_.State().editMode != mode::kShape) frame_.SetEditMode(mode::kShape);
    if (!HasLayer(frame_.CurrentLabelRecord(), 2) || !Engine().target) return;
    std::string path;
    // When set, insertPictureFileRun stands in for the file chooser and fills path.
    if (frame_.insertPictureFileRun) {
        if (!frame_.insertPictureFileRun(path)) return;
    } else {
        FStringArray chosen;
        if (!OpenImageFileDialog(kImageFormatVqf | kImageFormatOther, chosen, &frame_,
                                 VQ::Texts::InsertPictureChooseTitle, App().BmpLoadPath, std::string(), 1) ||
            chosen.empty())
            return;
        path = chosen.front();
    }
    if (RefuseTooLargePicture(App().UserPrompts(), path)) return;
    // Stored with a trailing backslash, and only once the dialog ends with OK.
    const std::string folder = std::string(platform::FolderPart(path)) + "\\";
    CFileSelectDlg dialog(&frame_);
    dialog.RestoreParams(true, true);
    dialog.SetPath(path);
    const bool ok = frame_.insertPictureRun ? frame_.insertPictureRun(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok) return;
    App().BmpLoadPath = folder;
    const std::unique_ptr<VQ::FBitmap> picture(dialog.TakePicture());
    // A read stopped by Esc ends silently; any other failure gets the message below.
    if (!picture && FImageAccess::PictureReadStopped(path)) return;
    if (!picture) {
        // A chosen file that no reader takes (damaged, or no picture at all):
        // the answer a drop of it gets, with its cause.
        App().UserPrompts().Message(FImageAccess::RefusedPictureMessage(path).c_str());
        return;
    }
    std::unique_ptr<VQ::FBitmap> cut;
    try {
        const insert_image::Selection s = dialog.GetSelection();
        // A selection of the whole picture needs no crop unless the ellipse cut is asked for.
        const bool whole = s == insert_image::Selection{0, 0, picture->width, picture->height};
        if (dialog.EllipseFlag()) {
            cut.reset(CropPicture(picture.get(), s));
            // An empty selection leaves cut null, so the whole picture is placed below.
            if (cut) CutToShape(cut.get(), frame_.LabelForm());
        } else if (!whole) {
            cut.reset(CropPicture(picture.get(), s));
        }
    } catch (const VQ::Err&) {
        App().UserPrompts().Message(VQ::Texts::InsertPictureFailed);
        return;
    }
    // The picture stays owned here; the insert helper takes it only as a source.
    InsertPictureUnit(cut ? cut.get() : picture.get());
}

void InsertCommands::OnInsertStamps() {
    if (frame_.State().editMode != mode::kShape) frame_.SetEditMode(mode::kShape);
    CLabelBitmap* label = frame_.CurrentLabelRecord();
    VQ::FBitmap* target = Engine().target;
    if (!HasLayer(label, 2) || !target) return;
    CFileSelectDlg5 dialog(&frame_);
    dialog.RestoreParams(true, true);
    dialog.stampFolder = App().StampFolder;
    const bool ok = frame_.insertStampsRun ? frame_.insertStampsRun(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok) return;
    // The cascade starts at the target's centre and is kept for every stamp of this run.
    StampCascade cascade(target->width, target->height);
    // Each stamp is a step of its own; one that no loader reads is skipped.
    for (const std::string& path : dialog.ResultPaths()) {
        std::unique_ptr<VQ::FBitmap> picture;
        {
            WaitCursor wait;
            // The wait cursor covers only the loading of each file.
            picture.reset(file_select::LoadPictureFile(path, false));
        }
        // Esc ends the whole insert; a stamp no loader reads is skipped.
        if (!picture && FImageAccess::PictureReadStopped(path)) break;
        if (!picture) continue;
        // The place is read before placing; a stamp skipped above does not advance the cascade,
        // but one whose placement threw does.
        const InsertPoint at = cascade.Current();
        const VQ::TmpPoint<float> point(static_cast<float>(at.x), static_cast<float>(at.y));
        try {
            Engine().RunAid(new VQ::AidPathNewBitmap(label, new VQ::FStroke::AidNewBitmap(label, point, picture.get())),
                           0);
        } catch (const VQ::Err&) {
            Engine().ResetAfterError();
        }
        cascade.Advance();
    }
}

}  // namespace insert_commands

// The frame receives the group through this factory.
std::unique_ptr<CommandGroup> MakeInsertCommands(CMainFrame& frame) {
    return std::make_unique<insert_commands::InsertCommands>(frame);
}
