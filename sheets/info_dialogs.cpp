/*
 * Two Qt dialogs of labelled edit boxes in a form layout above their buttons, each keeping its
 * edits in a map keyed by control id. Both build every edit in the constructor from a fixed table.
 * The sheet dialog exchanges values through its public string fields, filled by FillLabelFormInfo,
 * while the system dialog keeps a CSystemInfoData copy that goes in through SetData and comes out
 * through GetData. OnInitDialog copies the held values into the edits, and accept copies the edits
 * back before closing, so a rejected dialog keeps its values.
 */
#include "sheets/info_dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/c_number.h"
#include "sheets/sheet_dialog_texts.h"
#include "sheets/sheets_texts.h"
#include "ui/controls/small_controls.h"

namespace {

namespace T = VQ::Texts;

// One form row: a control id and the label text shown beside its edit.
struct InfoDialogRow {
    int id;
    const char* label;
};

// The rows appear on screen in this order.
constexpr InfoDialogRow kFormRows[] = {
    {CLabelFormInfoDlg::kCompany, T::FormInfoCompany},     {CLabelFormInfoDlg::kPlacement, T::FormInfoPlacement},
    {CLabelFormInfoDlg::kPaperSize, T::FormInfoPaper},     {CLabelFormInfoDlg::kSheetNumber, T::FormInfoNumber},
    {CLabelFormInfoDlg::kType, T::FormInfoType},           {CLabelFormInfoDlg::kGenre, T::FormInfoGenre},
    {CLabelFormInfoDlg::kUsage, T::FormInfoUsage},         {CLabelFormInfoDlg::kLabelCount, T::FormInfoCount},
};

// Index i names the same item here, in kSystemInfoEditIds and in values_.Text(i).
constexpr const char* kSystemLabels[kSystemTextCount] = {
    T::SystemCompany,  T::SystemPost,     T::SystemCharge, T::SystemTel,   T::SystemFax,
    T::SystemZip,      T::SystemAddress1, T::SystemAddress2, T::SystemUrl, T::SystemMail,
    T::SystemFree1,    T::SystemFree2,    T::SystemFree3,  T::SystemFree4,
};

// A form of labelled edit boxes above OK (and Cancel).
QFormLayout* BuildInfoForm(QDialog* dialog, bool withCancel) {
    // Every widget and layout gets the dialog as its Qt parent, so the dialog deletes them and
    // none is freed here.
    auto* outer = new QVBoxLayout(dialog);
    auto* form = new QFormLayout;
    outer->addLayout(form);
    auto* buttons = new QDialogButtonBox(dialog);
    // The default button, so Enter accepts.
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    if (withCancel) buttons->addButton(UiText(T::SelectCancel), QDialogButtonBox::RejectRole);
    // QDialog::accept is virtual, so OK runs each dialog's own accept, which takes back the edits.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    outer->addWidget(buttons);
    return form;
}

QLineEdit* AddInfoEdit(QDialog* dialog, QFormLayout* form, int id, const char* label, std::map<int, QLineEdit*>& edits) {
    // The property keeps the control id on the widget itself.
    auto* edit = new CcEditCtrl(dialog);
    edit->setProperty("controlId", id);
    auto* caption = new QLabel(UiText(label), dialog);
    // As the buddy, the caption passes its mnemonic's focus to the edit.
    caption->setBuddy(edit);
    form->addRow(caption, edit);
    // A second row with the same id would replace the first in the map; each table here holds
    // distinct ids.
    edits[id] = edit;
    return edit;
}

void TakeEditText(VQ::String& target, const QLineEdit* edit) { target.Assign(SystemText(edit->text()).c_str()); }

}  // namespace

const int kSystemInfoEditIds[kSystemTextCount] = {1239, 1240, 1241, 1242, 1243, 1244, 1245,
                                                  1246, 1247, 1367, 1248, 1249, 1250, 1251};

// All edits exist once construction ends, so Edit works before the dialog is shown.
CLabelFormInfoDlg::CLabelFormInfoDlg(QWidget* parent) : CTovDialog(216, parent) {
    setWindowTitle(UiText(T::FormInfoTitle));
    setFont(SheetDialogFont());
    setMinimumWidth(340);
    QFormLayout* form = BuildInfoForm(this, false);
    for (const InfoDialogRow& row : kFormRows) AddInfoEdit(this, form, row.id, row.label, edits_);
}

// An unknown id gives nullptr and adds nothing to the map, unlike the operator[] used below.
QLineEdit* CLabelFormInfoDlg::Edit(int id) const {
    const auto it = edits_.find(id);
    return it == edits_.end() ? nullptr : it->second;
}

void CLabelFormInfoDlg::OnInitDialog() {
    const std::pair<int, const VQ::String*> texts[] = {
        {kCompany, &company}, {kPlacement, &placement}, {kPaperSize, &paperSize}, {kSheetNumber, &sheetNumber},
        {kType, &type},       {kGenre, &genre},         {kUsage, &usage}};
    // operator[] finds every id here, because the constructor made each one.
    for (const auto& [id, text] : texts) edits_[id]->setText(UiText(text->Text()));
    edits_[kLabelCount]->setText(QString::number(labelCount));
}

void CLabelFormInfoDlg::accept() {
    TakeEditText(company, edits_[kCompany]);
    TakeEditText(placement, edits_[kPlacement]);
    TakeEditText(paperSize, edits_[kPaperSize]);
    TakeEditText(sheetNumber, edits_[kSheetNumber]);
    TakeEditText(type, edits_[kType]);
    TakeEditText(genre, edits_[kGenre]);
    TakeEditText(usage, edits_[kUsage]);
    // The count comes from ParseIntPrefix on the edit's text, narrowed to 32 bits.
    labelCount = static_cast<std::int32_t>(platform::ParseIntPrefix(SystemText(edits_[kLabelCount]->text())));
    // The base accept comes last, so the fields hold the new values by the time the dialog closes
    // as accepted.
    CTovDialog::accept();
}

// Four categories have fixed words; any other takes the folder name, less a one-character prefix
// and underscore. "AB" is too short and "03_Video" has no underscore at index 1, so both come back
// whole.
std::string SheetGenre(int category, const std::string& categoryFolder) {
    switch (category) {
        case 6: return T::GenreUser;
        case 20: return T::GenrePreset;
        case 21: return T::GenreOther;
        case 22: return T::GenreAll;
        default: break;
    }
    // "5_Video" names the genre "Video".
    if (categoryFolder.size() > 2 && categoryFolder[1] == '_') return categoryFolder.substr(2);
    return categoryFolder;
}

void FillLabelFormInfo(CLabelFormInfoDlg& dialog, const LFBaseData& sheet, const std::string& categoryFolder) {
    dialog.company = sheet.company;
    dialog.sheetNumber = sheet.sheetNumber;
    dialog.paperSize = sheet.paperName;
    dialog.usage = sheet.usage;
    dialog.labelCount = sheet.labelCount;
    const char* placements[] = {T::PlacementUpright, T::PlacementTurned, T::PlacementMirrored,
                                T::PlacementMirroredTurnedNarrow};
    // A placement outside 0 to 3 shows an empty text.
    dialog.placement.Assign(sheet.placement >= 0 && sheet.placement <= 3 ? placements[sheet.placement] : "");
    // Any layout other than grid or free shows an empty type.
    dialog.type.Assign(sheet.layout == kLayoutGrid ? T::FormTypeGrid : sheet.layout == kLayoutFree ? T::FormTypeFree : "");
    dialog.genre.Assign(SheetGenre(sheet.category, categoryFolder).c_str());
}

CSystemInfoDlg::CSystemInfoDlg(QWidget* parent) : CTovDialog(166, parent) {
    setWindowTitle(UiText(T::SystemInfoTitle));
    setFont(SheetDialogFont());
    setMinimumWidth(340);
    QFormLayout* form = BuildInfoForm(this, true);
    // The edits are built in the order of kSystemLabels and kSystemInfoEditIds.
    for (int i = 0; i < kSystemTextCount; ++i) AddInfoEdit(this, form, kSystemInfoEditIds[i], kSystemLabels[i], edits_);
}

QLineEdit* CSystemInfoDlg::Edit(int id) const {
    const auto it = edits_.find(id);
    return it == edits_.end() ? nullptr : it->second;
}

void CSystemInfoDlg::SetData(const CSystemInfoData& data) {
    // Copies text by text, writing through the references that Text(i) returns.
    for (int i = 0; i < kSystemTextCount; ++i) values_.Text(i) = data.Text(i);
}

void CSystemInfoDlg::GetData(CSystemInfoData& data) const {
    for (int i = 0; i < kSystemTextCount; ++i) data.Text(i) = values_.Text(i);
}

void CSystemInfoDlg::OnInitDialog() {
    for (int i = 0; i < kSystemTextCount; ++i) edits_[kSystemInfoEditIds[i]]->setText(UiText(values_.Text(i).Text()));
}

// Accepts only a size of 1; the byte itself is not read.
bool CSystemInfoDlg::RestoreSettings(const std::uint8_t*, std::int32_t size) { return size == 1; }

bool CSystemInfoDlg::StoreSettings(std::uint8_t* buffer, std::int32_t size) {
    // Refuses a null buffer or a zero size, otherwise writes the one zero byte.
    if (!buffer || size < 1) return false;
    buffer[0] = 0;
    return true;
}

void CSystemInfoDlg::accept() {
    // values_ changes only here, so a cancelled dialog keeps what SetData gave it.
    for (int i = 0; i < kSystemTextCount; ++i) TakeEditText(values_.Text(i), edits_[kSystemInfoEditIds[i]]);
    CTovDialog::accept();
}
