// The Insert menu's fields, system and label information, tag texts, pictures cut to a shape and stamps.
#include <QDialog>
#include <QMenu>
#include <algorithm>
#include <memory>

#include "app/command_ids.h"
#include "app/insert_ids.h"
#include "app/insert_texts.h"
#include "app/label_maker_app.h"
#include "app/label_maker_view.h"
#include "app/main_frame.h"
#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "engine/core/err.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/aid_path.h"
#include "engine/tools/drafter.h"
#include "engine/tools/edit_modify.h"
#include "engine/vector/edit_actions.h"
#include "files/label_text_dialogs.h"
#include "files/mp3_info_dialog.h"
#include "resources/app_texts.h"
#include "ui/qt_text.h"

namespace {

// The engine's vector edit context bound to another vector content (null:
// none); the content it leaves loses its back reference.
void BindDrafterContent(VQ::Pinsel::Drafter* drafter, VQ::FStroke::Basis* content) {
    // Does nothing without a drafter or when it is already bound to this content. The old
    // content's listener is cleared only while it still points at this drafter, so a content
    // another drafter has taken over keeps its listener.
    if (!drafter || drafter->layer == content) return;
    if (drafter->layer && drafter->layer->listener == drafter) drafter->layer->listener = nullptr;
    drafter->layer = content;
    if (content) content->listener = drafter;
}

// The index is zero-based, so index 3 needs at least four child layers; a null label or tree
// answers false.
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

}  // namespace

// Answers nullopt for any command that is not one of these six, so the caller can try another
// handler. For Checked it answers false and for Enabled whether the command may run. Otherwise it
// runs the handler and answers true, or answers false without running when the command is
// disabled.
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
    // No insert command runs while the whole sheet is shown.
    const bool wholeSheet = view_ && view_->WholeSheetDisplay();
    CLabelBitmap* label = CurrentLabelRecord();
    bool enabled = false;
    switch (id) {
        case cmd::kInsertField:
        // Fields and tag texts need layer index 3, pictures and stamps need layer index 2, and
        // label information needs only an edit target.
        case cmd::kInsertTagText: enabled = !wholeSheet && HasLayer(label, 3); break;
        case cmd::kSystemInfo: enabled = !wholeSheet; break;
        case cmd::kInsertLabelInfo: enabled = !wholeSheet && pinsel_.target != nullptr; break;
        default: enabled = !wholeSheet && HasLayer(label, 2); break;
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
    // The view is repainted after any handler ran, even one that returned early without a change.
    if (view_) view_->RepaintAll();
    return true;
}

void CMainFrame::FillInsertMenus(FrameMenus& menus) {
    QMenu* insert = menus.insert;
    if (!insert) return;
    namespace T = VQ::Texts;
    // The order of these calls is the menu's order; the separators split it into fields, tag text
    // and pictures.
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
    // The mode switches before the checks below, so it stays in text mode even when nothing is
    // inserted.
    if (state_.editMode != mode::kText) SetEditMode(mode::kText);
    CLabelBitmap* label = CurrentLabelRecord();
    if (!HasLayer(label, 3) || !pinsel_.target) return;
    CLabelInfoData* texts =
        currentLabel_ < labelSheet_->labelInfos.Count() ? labelSheet_->labelInfos[currentLabel_] : nullptr;
    // Declared before the dialog, so it outlives the dialog that points at it; a label without its
    // own info record shows empty texts.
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
    // The dialog gets every label's record and the current index, and the label's vector content
    // only while layer index 3 exists.
    dialog.SetLabelInfo(labelSheet_->labelInfos.Data(), labelSheet_->labelInfos.Count(), currentLabel_);
    dialog.SetLabelContext(labelSheet_->placedSheet,
                           HasLayer(label, 3) ? VectorContent(label->tree->GetChild(3)) : nullptr);
    // Cancel leaves the record and the label's texts as they were.
    if (dialog.exec() != QDialog::Accepted) return;
    dialog.GetLabelInfo(*texts);
    // The keys come from a fresh record set to field keys and pair with the label's texts index by
    // index. Both arrays point into objects that live through the call below.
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

// Retargets the engine at layer index 3, sets each key's text in one undo group, then restores the
// saved target, guide layer and drafter binding. Without an edit target or that layer it only
// marks the document modified.
void CMainFrame::FillNamedTextUnits(const char* const* keys, const VQ::String* const* texts, int count) {
    CLabelBitmap* label = CurrentLabelRecord();
    if (pinsel_.target && HasLayer(label, 3)) {
        VQ::FBitmap* savedTarget = pinsel_.target;
        VQ::FBitmap* savedGuide = pinsel_.guideLayer;
        VQ::Pinsel::Drafter* drafter = pinsel_.drafter;
        VQ::FStroke::Basis* savedContent = drafter ? drafter->layer : nullptr;
        VQ::FBitmap* layer = label->tree->GetChild(3);
        pinsel_.target = pinsel_.guideLayer = layer;
        BindDrafterContent(drafter, VectorContent(layer));
        // Cleared so the Japanese font notice shows at most once, after all keys ran.
        pinsel_.japaneseFontNoted = false;
        pinsel_.UndoGroup(label, true);
        try {
            for (int i = 0; i < count; ++i)
                pinsel_.RunAid(new VQ::AidPathSetStringInfo(
                                   label, new VQ::FStroke::AidSetStringInfo(label, keys[i], texts[i]->Text(), nullptr,
                                                                            false, true)),
                               0);
        } catch (const VQ::Err&) {
            // An error skips the remaining keys. The group is still closed below, so the keys
            // already set undo as one step.
            pinsel_.ResetAfterError();
        }
        pinsel_.UndoGroup(label, false);
        if (pinsel_.japaneseFontNoted) pinsel_.ShowJapaneseFontNotice();
        pinsel_.target = savedTarget;
        pinsel_.guideLayer = savedGuide;
        BindDrafterContent(drafter, savedContent);
    }
    doc_.SetModifiedFlag(true);
}

void CMainFrame::OnInsertTagText() {
    if (state_.editMode != mode::kText) SetEditMode(mode::kText);
    CLabelBitmap* label = CurrentLabelRecord();
    VQ::FBitmap* target = pinsel_.target;
    if (!HasLayer(label, 3) || !target) return;
    CId3Dialog dialog(this);
    dialog.RestoreParams(true, true);
    dialog.m_folder = app_.ID3LoadPath;
    // A set insertTagTextRun replaces the modal run. The dialog's folder is kept for next time
    // only when the dialog answers OK.
    const bool ok = insertTagTextRun ? insertTagTextRun(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok) return;
    app_.ID3LoadPath = dialog.m_folder;
    const VQ::FStroke::AttributeSummary summary = CentredTextSummary();
    // Integer halves: a target 101 wide puts the centre at x 50.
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
    try {
        // A picture that fits is inserted as is, as one undo step without a group.
        if (picture->width <= target->width && picture->height <= target->height) {
            pinsel_.RunAid(new VQ::AidPathNewBitmap(label, new VQ::FStroke::AidNewBitmap(label, centre, picture)), 0);
            return;
        }
        // Scales down to fit both ways and to keep the picture's proportions. A picture 800 by 400
        // on a target 400 by 300 gives min(0.5, 0.75) = 0.5, so 400 by 200. The insert and the
        // scale share one undo group.
        const double f = std::min(static_cast<double>(target->width) / picture->width,
                                  static_cast<double>(target->height) / picture->height);
        pinsel_.UndoGroup(label, true);
        pinsel_.RunAid(new VQ::AidPathNewBitmap(label, new VQ::FStroke::AidNewBitmap(label, centre, picture)), 0);
        // The new picture is the selection.
        pinsel_.RunAid(new VQ::AidModifyScale(label, static_cast<float>(f), static_cast<float>(f),
                                              app_.StretchCorrect ? 0 : 1),
                       0);
        pinsel_.UndoGroup(label, false);
    } catch (const VQ::Err&) {
        // The group is closed only while it is still open, since the path for a picture that fits
        // opens none.
        if (pinsel_.IsHostGroupOpen()) pinsel_.UndoGroup(label, false);
        pinsel_.ResetAfterError();
    }
}

void CMainFrame::OnInsertPicture() {}

void CMainFrame::OnInsertStamps() {}
