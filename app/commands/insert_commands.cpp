// The Insert menu's fields, system and label information, tag texts, pictures cut to a shape and stamps.
#include <QDialog>
#include <QMenu>
#include <algorithm>
#include <cmath>
#include <cstdio>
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
    if (!drafter || drafter->layer == content) return;
    if (drafter->layer && drafter->layer->listener == drafter) drafter->layer->listener = nullptr;
    drafter->layer = content;
    if (content) content->listener = drafter;
}

// A picture beyond the program's limit would load as nothing: says so, with
// the limit, and answers true.
bool RefuseTooLargePicture(CLabelMakerApp::Prompts& prompts, const std::string& path) {
    int width = 0, height = 0;
    if (!FImageAccess::PictureBeyondLimit(path, &width, &height)) return false;
    const long long limit = FImageAccess::MaxPicturePixels();
    const int side = static_cast<int>(std::sqrt(static_cast<double>(limit)));
    char text[512];
    std::snprintf(text, sizeof text, VQ::Texts::PictureTooLarge, width, height, limit, side, side);
    prompts.Message(text);
    return true;
}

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
    const int left = std::clamp(s.left, 0, picture->width), right = std::clamp(s.right, 0, picture->width);
    const int top = std::clamp(s.top, 0, picture->height), bottom = std::clamp(s.bottom, 0, picture->height);
    if (right - left < 1 || bottom - top < 1) return nullptr;
    std::unique_ptr<VQ::FBitmap> layer(VQ::NewRGBLayer(right - left, bottom - top, false, false, 8));
    if (!layer) VQ::VQGlobal::Throw(VQ::ErrNoMemory);
    layer->ResetMask(0, 8);
    const VQ::TmpPoint<int> saved = picture->offset;
    picture->offset = {-left, -top};
    layer->ComposeFrom(VQ::TransferParams(VQ::TransferParams::kBlendNormal, -1), picture, true);
    picture->offset = saved;
    return layer.release();
}

// Keeps the layer visible only inside the third label outline (the round
// one) stretched over it.
void CutToShape(VQ::FBitmap* layer, CLabelForm* outlines) {
    CLabelForm::CLabelFormData* entry = outlines && outlines->Count() > 2 ? outlines->Entry(2) : nullptr;
    if (!entry || !entry->shape || entry->width < 1 || entry->height < 1 || !layer->mask) return;
    const int w = layer->width, h = layer->height;
    std::unique_ptr<VQ::FStroke::Basis> shape(entry->shape->Clone());
    MapShapePoints(*shape, static_cast<float>(w) / entry->width, static_cast<float>(h) / entry->height, 0, 0);
    std::unique_ptr<VQ::FBitmap> cover(VQ::NewRGBLayer(w, h, false, false, 8));
    if (!cover) VQ::VQGlobal::Throw(VQ::ErrNoMemory);
    cover->ResetMask(0, 8);
    shape->FillWithColor(cover->mask, VQ::WRGBColor(0xFFFF, 0xFFFF, 0xFFFF), true);
    std::vector<std::uint16_t> own(static_cast<std::size_t>(w)), inside(static_cast<std::size_t>(w));
    VQ::Array<const std::uint16_t*> rows;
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

std::optional<bool> CMainFrame::InsertCommand(int id, CommandAsk ask) {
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
    const bool wholeSheet = view_ && view_->WholeSheetDisplay();
    CLabelBitmap* label = CurrentLabelRecord();
    bool enabled = false;
    switch (id) {
        case cmd::kInsertField:
        case cmd::kInsertTagText: enabled = !wholeSheet && insert_commands::HasLayer(label, 3); break;
        case cmd::kSystemInfo: enabled = !wholeSheet; break;
        case cmd::kInsertLabelInfo: enabled = !wholeSheet && pinsel_.target != nullptr; break;
        default: enabled = !wholeSheet && insert_commands::HasLayer(label, 2); break;
    }
    if (ask == CommandAsk::Enabled || !enabled) return enabled;
    switch (id) {
        case cmd::kInsertField: OnInsertField(); break;
        case cmd::kSystemInfo: OnSystemInformation(); break;
        case cmd::kInsertLabelInfo: OnInsertLabelInformation(); break;
        case cmd::kInsertTagText: OnInsertTagText(); break;
        case cmd::kInsertPicture: OnInsertPicture(); break;
        case cmd::kInsertStamps: OnInsertStamps(); break;
        default: break;
    }
    if (view_) view_->RepaintAll();
    return true;
}

void CMainFrame::FillInsertMenus(FrameMenus& menus) {
    QMenu* insert = menus.insert;
    if (!insert) return;
    namespace T = VQ::Texts;
    AddCommand(insert, cmd::kInsertField, T::InsertMenuField);
    AddCommand(insert, cmd::kSystemInfo, T::MenuInsertSystemInfo);
    AddCommand(insert, cmd::kInsertLabelInfo, T::InsertMenuLabelInfo);
    insert->addSeparator();
    AddCommand(insert, cmd::kInsertTagText, T::InsertMenuTagText);
    insert->addSeparator();
    AddCommand(insert, cmd::kInsertPicture, T::InsertMenuPicture);
    AddCommand(insert, cmd::kInsertStamps, T::InsertMenuStamps);
    insert->addSeparator();
}

// ---- texts ----------------------------------------------------------------------

void CMainFrame::OnInsertField() {
    if (state_.editMode != mode::kText) SetEditMode(mode::kText);
    CLabelBitmap* label = CurrentLabelRecord();
    if (!insert_commands::HasLayer(label, 3) || !pinsel_.target) return;
    CLabelInfoData* texts =
        currentLabel_ < labelSheet_->labelInfos.Count() ? labelSheet_->labelInfos[currentLabel_] : nullptr;
    CLabelInfoData none;
    CInsFieldDlg dialog(this);
    dialog.SetSources(&systemInfo_, texts ? texts : &none);
    // Each press of its insert button is one undo step of the label.
    dialog.SetEngine(&pinsel_, label);
    dialog.exec();
}

void CMainFrame::OnInsertLabelInformation() {
    CLabelBitmap* label = CurrentLabelRecord();
    if (!label || currentLabel_ >= labelSheet_->labelInfos.Count()) return;
    CLabelInfoData* texts = labelSheet_->labelInfos[currentLabel_];
    if (!texts) return;
    CLabelInfoDlg dialog(this);
    dialog.SetLabelInfo(labelSheet_->labelInfos.Data(), labelSheet_->labelInfos.Count(), currentLabel_);
    dialog.SetLabelContext(labelSheet_->placedSheet,
                           insert_commands::HasLayer(label, 3) ? VectorContent(label->tree->GetChild(3)) : nullptr);
    if (dialog.exec() != QDialog::Accepted) return;
    dialog.GetLabelInfo(*texts);
    CLabelInfoData keys;
    keys.SetFieldKeys();
    const char* keyTexts[kLabelTextCount];
    const VQ::String* values[kLabelTextCount];
    for (int i = 0; i < kLabelTextCount; ++i) {
        keyTexts[i] = keys.Text(i).Text();
        values[i] = &texts->Text(i);
    }
    FillNamedTextUnits(keyTexts, values, kLabelTextCount);
}

void CMainFrame::FillNamedTextUnits(const char* const* keys, const VQ::String* const* texts, int count) {
    CLabelBitmap* label = CurrentLabelRecord();
    if (pinsel_.target && insert_commands::HasLayer(label, 3)) {
        VQ::FBitmap* savedTarget = pinsel_.target;
        VQ::FBitmap* savedGuide = pinsel_.guideLayer;
        VQ::Pinsel::Drafter* drafter = pinsel_.drafter;
        VQ::FStroke::Basis* savedContent = drafter ? drafter->layer : nullptr;
        VQ::FBitmap* layer = label->tree->GetChild(3);
        pinsel_.target = pinsel_.guideLayer = layer;
        insert_commands::BindDrafterContent(drafter, VectorContent(layer));
        pinsel_.japaneseFontNoted = false;
        pinsel_.UndoGroup(label, true);
        try {
            for (int i = 0; i < count; ++i)
                pinsel_.RunAid(new VQ::AidPathSetStringInfo(
                                   label, new VQ::FStroke::AidSetStringInfo(label, keys[i], texts[i]->Text(), nullptr,
                                                                            false, true)),
                               0);
        } catch (const VQ::Err&) {
            pinsel_.ResetAfterError();
        }
        pinsel_.UndoGroup(label, false);
        if (pinsel_.japaneseFontNoted) pinsel_.ShowJapaneseFontNotice();
        pinsel_.target = savedTarget;
        pinsel_.guideLayer = savedGuide;
        insert_commands::BindDrafterContent(drafter, savedContent);
    }
    doc_.SetModifiedFlag(true);
}

void CMainFrame::OnInsertTagText() {
    if (state_.editMode != mode::kText) SetEditMode(mode::kText);
    CLabelBitmap* label = CurrentLabelRecord();
    VQ::FBitmap* target = pinsel_.target;
    if (!insert_commands::HasLayer(label, 3) || !target) return;
    CId3Dialog dialog(this);
    dialog.RestoreParams(true, true);
    dialog.m_folder = app_.ID3LoadPath;
    const bool ok = insertTagTextRun ? insertTagTextRun(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok) return;
    app_.ID3LoadPath = dialog.m_folder;
    const VQ::FStroke::AttributeSummary summary = insert_commands::CentredTextSummary();
    const VQ::TmpPoint<float> centre(static_cast<float>(target->width / 2), static_cast<float>(target->height / 2));
    pinsel_.RunAid(new VQ::AidPathNewString(
                       label, new VQ::FStroke::AidNewString(label, centre, dialog.m_text.c_str(), &summary, nullptr)),
                   0);
}

// ---- pictures -------------------------------------------------------------------

void CMainFrame::InsertPictureUnit(VQ::FBitmap* picture) {
    CLabelBitmap* label = CurrentLabelRecord();
    VQ::FBitmap* target = pinsel_.target;
    if (!picture || !label || !target || picture->width < 1 || picture->height < 1) return;
    const VQ::TmpPoint<float> centre(static_cast<float>(target->width / 2), static_cast<float>(target->height / 2));
    // The picture lands at the layer's resolution: its size there decides
    // whether it fits, so a picture of another resolution fits too.
    const VQ::FStroke::Basis* content = VectorContent(target);
    const double k = content && content->resolution != 0 && picture->scale != 0
                         ? static_cast<double>(content->resolution) / picture->scale
                         : 1.0;
    const double placedWidth = k * picture->width, placedHeight = k * picture->height;
    WaitCursor wait;  // a big picture takes a moment to place
    try {
        if (placedWidth <= target->width && placedHeight <= target->height) {
            pinsel_.RunAid(new VQ::AidPathNewBitmap(label, new VQ::FStroke::AidNewBitmap(label, centre, picture)), 0);
            return;
        }
        const double f = std::min(target->width / placedWidth, target->height / placedHeight);
        pinsel_.UndoGroup(label, true);
        pinsel_.RunAid(new VQ::AidPathNewBitmap(label, new VQ::FStroke::AidNewBitmap(label, centre, picture)), 0);
        // The new picture is the selection: its corners scaled about the
        // centre; the picture keeps its pixels.
        const auto scale = static_cast<float>(f);
        auto* shrink = new VQ::FStroke::AidModifyScale(label, false, 0.0f, scale, scale, nullptr, 0.0f, 0.0f, nullptr,
                                                       0.0f, 0.0f, &centre, false);
        pinsel_.RunAid(new VQ::AidPath(label, shrink), 0);
        pinsel_.UndoGroup(label, false);
    } catch (const VQ::Err&) {
        if (pinsel_.IsHostGroupOpen()) pinsel_.UndoGroup(label, false);
        pinsel_.ResetAfterError();
    }
}

void CMainFrame::OnInsertPicture() {
    if (state_.editMode != mode::kShape) SetEditMode(mode::kShape);
    if (!insert_commands::HasLayer(CurrentLabelRecord(), 2) || !pinsel_.target) return;
    std::string path;
    if (insertPictureFileRun) {
        if (!insertPictureFileRun(path)) return;
    } else {
        FStringArray chosen;
        if (!OpenImageFileDialog(kImageFormatVqf | kImageFormatOther, chosen, this, VQ::Texts::InsertPictureChooseTitle,
                                 app_.BmpLoadPath, std::string(), 1) ||
            chosen.empty())
            return;
        path = chosen.front();
    }
    if (insert_commands::RefuseTooLargePicture(app_.UserPrompts(), path)) return;
    const std::string folder = std::string(platform::FolderPart(path)) + "\\";
    CFileSelectDlg dialog(this);
    dialog.RestoreParams(true, true);
    dialog.SetPath(path);
    const bool ok = insertPictureRun ? insertPictureRun(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok) return;
    app_.BmpLoadPath = folder;
    const std::unique_ptr<VQ::FBitmap> picture(dialog.TakePicture());
    if (!picture) {
        // A chosen file that no reader takes (damaged, or no picture at all).
        app_.UserPrompts().Message(VQ::Texts::InsertPictureFailed);
        return;
    }
    std::unique_ptr<VQ::FBitmap> cut;
    try {
        const insert_image::Selection s = dialog.GetSelection();
        const bool whole = s == insert_image::Selection{0, 0, picture->width, picture->height};
        if (dialog.EllipseFlag()) {
            cut.reset(insert_commands::CropPicture(picture.get(), s));
            if (cut) insert_commands::CutToShape(cut.get(), labelShapes_.get());
        } else if (!whole) {
            cut.reset(insert_commands::CropPicture(picture.get(), s));
        }
    } catch (const VQ::Err&) {
        app_.UserPrompts().Message(VQ::Texts::InsertPictureFailed);
        return;
    }
    InsertPictureUnit(cut ? cut.get() : picture.get());
}

void CMainFrame::OnInsertStamps() {
    if (state_.editMode != mode::kShape) SetEditMode(mode::kShape);
    CLabelBitmap* label = CurrentLabelRecord();
    VQ::FBitmap* target = pinsel_.target;
    if (!insert_commands::HasLayer(label, 2) || !target) return;
    CFileSelectDlg5 dialog(this);
    dialog.RestoreParams(true, true);
    dialog.stampFolder = app_.StampFolder;
    const bool ok = insertStampsRun ? insertStampsRun(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok) return;
    StampCascade cascade(target->width, target->height);
    // Each stamp is a step of its own; one that no loader reads is skipped.
    for (const std::string& path : dialog.ResultPaths()) {
        std::unique_ptr<VQ::FBitmap> picture;
        {
            WaitCursor wait;
            picture.reset(file_select::LoadPictureFile(path, false));
        }
        if (!picture) continue;
        const InsertPoint at = cascade.Current();
        const VQ::TmpPoint<float> point(static_cast<float>(at.x), static_cast<float>(at.y));
        try {
            pinsel_.RunAid(new VQ::AidPathNewBitmap(label, new VQ::FStroke::AidNewBitmap(label, point, picture.get())),
                           0);
        } catch (const VQ::Err&) {
            pinsel_.ResetAfterError();
        }
        cascade.Advance();
    }
}

namespace insert_commands {

// The group's menu items and answers are the frame's members of this file.
class InsertCommands final : public CommandGroup {
public:
    explicit InsertCommands(CMainFrame& frame) : frame_(frame) {}
    std::optional<bool> Answer(int id, CommandAsk ask) override { return frame_.InsertCommand(id, ask); }
    void FillMenus(FrameMenus& menus) override { frame_.FillInsertMenus(menus); }

private:
    CMainFrame& frame_;
};

}  // namespace insert_commands

std::unique_ptr<CommandGroup> MakeInsertCommands(CMainFrame& frame) { return std::make_unique<insert_commands::InsertCommands>(frame); }
