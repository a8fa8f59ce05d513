/*
 * Three small Qt dialogs for a label's texts: one edits the current label's texts, one shows
 * another label's texts read-only so they can be copied, and one inserts named text units that
 * show a field. Each constructor builds its widgets and names each control by a numeric id;
 * OnInitDialog then fills them from the dialog's model, and accept copies the edits back into the
 * model. Texts are kept as CP932 bytes and converted to and from UTF-8 only at the widgets. The
 * label dialog opens the copy dialog as a nested modal dialog, or gets disc titles, and merges the
 * result into its own fields. The insert-field dialog is the only one that reaches the tool
 * engine, adding one unit each time it is accepted.
 */
#include "files/label_text_dialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "document/sheet_records.h"
#include "engine/tools/aid_path.h"
#include "engine/vector/attribute_summary.h"
#include "engine/vector/edit_actions.h"
#include "files/disc_title_dlg.h"
#include "files/label_text_dialogs_texts.h"
#include "platform/cp932.h"
#include "ui/controls/cmd_buttons.h"
#include "ui/controls/small_controls.h"

namespace {

namespace T = VQ::Texts;
using label_texts::kCaptionIds;
using label_texts::kEditIds;
using label_texts::kUseButtonIds;

// Stored CP932 bytes become a QString by way of UTF-8; Sys below does the reverse for anything
// that goes back into a record.
QString Ui(std::string_view cp932) { return QString::fromStdString(platform::Cp932ToUtf8(cp932)); }
std::string Sys(const QString& text) { return platform::Utf8ToCp932(text.toStdString()); }

// The object name is the control id as decimal text, which lets callers and tests look a control
// up by number.
void Name(QWidget* w, int id) { w->setObjectName(QString::number(id)); }

// Edits 1258 and 1259 hold one line; the others several, with Return.
bool SingleLine(int k) { return k == 5 || k == 6; }

// Single-line fields get a CcEditCtrl limited to half the byte budget. Because no CP932 character
// is longer than two bytes, a full line still fits the record. The other fields get a fixed-height
// plain-text box that accepts Return.
QWidget* NewFieldEdit(QWidget* parent, int k, bool readOnly) {
    QWidget* edit = nullptr;
    if (SingleLine(k)) {
        auto* line = new CcEditCtrl(parent);
        line->setMaxLength(label_texts::MaxTextBytes() / 2);
        line->setReadOnly(readOnly);
        edit = line;
    } else {
        auto* box = new QPlainTextEdit(parent);
        // The scroll bar always shows, and Tab moves focus rather than typing a tab into the text.
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        box->setTabChangesFocus(true);
        box->setReadOnly(readOnly);
        box->setFixedHeight(44);
        edit = box;
    }
    edit->setMinimumWidth(260);
    // The id follows the field index through kEditIds, so field k always has the same control id
    // in every dialog that calls this.
    Name(edit, kEditIds[k]);
    return edit;
}

// A widget that is neither kind is left untouched.
void SetEditText(QWidget* edit, const std::string& cp932) {
    const QString text = Ui(cp932);
    if (auto* line = qobject_cast<QLineEdit*>(edit))
        line->setText(text);
    else if (auto* box = qobject_cast<QPlainTextEdit*>(edit))
        box->setPlainText(text);
}

// What the user typed, cut to what a stored record can hold.
std::string EditText(const QWidget* edit) {
    QString text;
    if (auto* line = qobject_cast<const QLineEdit*>(edit))
        text = line->text();
    else if (auto* box = qobject_cast<const QPlainTextEdit*>(edit))
        text = box->toPlainText();
    // This is a cheap first cut. No character takes less than one byte, so characters past the
    // byte budget could never fit. LimitText then cuts the converted CP932 bytes to the exact
    // limit.
    if (text.size() > label_texts::MaxTextBytes()) text.truncate(label_texts::MaxTextBytes());
    return label_texts::LimitText(Sys(text), label_texts::MaxTextBytes());
}

// With autoDefault off, a focused button does not take Return; Return goes only to the button
// marked default.
QPushButton* AddButton(QBoxLayout* row, QWidget* parent, int id, const QString& text) {
    auto* button = new QPushButton(text, parent);
    Name(button, id);
    button->setAutoDefault(false);
    row->addWidget(button);
    return button;
}

}  // namespace

// There is no real settings record. Only a one-byte record is accepted, and its byte is neither
// read nor written.
bool CTovOneByteDialog::RestoreSettings(const std::uint8_t*, std::int32_t size) { return size == 1; }

bool CTovOneByteDialog::StoreSettings(std::uint8_t*, std::int32_t size) { return size == 1; }

// ---- label information ------------------------------------------------------------

CLabelInfoDlg::CLabelInfoDlg(QWidget* parent) : CTovOneByteDialog(165, parent) {
    setWindowTitle(Ui(T::LabelInfoTitle));
    auto* outer = new QVBoxLayout(this);
    // The sunken panel shows the editing caption. accept reads it back, so the caption it holds is
    // the one the caller receives.
    captionStatic_ = new QLabel(this);
    captionStatic_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Name(captionStatic_, kCaption);
    outer->addWidget(captionStatic_);
    auto* grid = new QGridLayout;
    outer->addLayout(grid);
    // Each field row has a caption, a check button and an edit. A checked button marks the field
    // as unused, and UpdateEnabled then disables its edit.
    for (int k = 0; k < kLabelTextCount; ++k) {
        captions_[k] = new QLabel(this);
        Name(captions_[k], kCaptionIds[k]);
        auto* button = new CDlgBmpChkButton(this);
        button->SetBitmapId(210);
        // With two images, the checked and unchecked states draw different pictures.
        button->SetTwoImages(true);
        button->setFixedSize(16, 16);
        Name(button, kUseButtonIds[k]);
        buttons_[k] = button;
        edits_[k] = NewFieldEdit(this, k, false);
        // As the buddy, the caption's mnemonic moves focus to the field's edit.
        captions_[k]->setBuddy(edits_[k]);
        grid->addWidget(captions_[k], k, 0, Qt::AlignTop);
        grid->addWidget(button, k, 1, Qt::AlignTop);
        grid->addWidget(edits_[k], k, 2);
        connect(button, &QAbstractButton::toggled, this, [this, k] { UpdateEnabled(k); });
    }
    auto* fetchRow = new QHBoxLayout;
    auto* fetchStatic = new QLabel(Ui(T::LabelInfoFetchGroup), this);
    Name(fetchStatic, kFetchStatic);
    fetchRow->addWidget(fetchStatic);
    source_ = new QComboBox(this);
    Name(source_, kSourceCombo);
    // The item order matters: OnFetch treats index 0 as the other labels and passes 1 and 2 on as
    // disc-title sources.
    source_->addItem(Ui(T::SourceOtherLabel));
    source_->addItem(QStringLiteral("CDDB"));
    source_->addItem(QStringLiteral("CD TEXT"));
    fetchRow->addWidget(source_);
    connect(AddButton(fetchRow, this, kFetch, Ui(T::LabelInfoFetch)), &QPushButton::clicked, this,
            [this] { OnFetch(); });
    fetchRow->addStretch();
    connect(AddButton(fetchRow, this, kRevert, Ui(T::LabelInfoRevert)), &QPushButton::clicked, this,
            [this] { OnRevert(); });
    outer->addLayout(fetchRow);
    auto* endRow = new QHBoxLayout;
    endRow->addStretch();
    // OK and Cancel take ids 1 and 2, and only OK is the default button for Return.
    QPushButton* ok = AddButton(endRow, this, 1, QStringLiteral("OK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(AddButton(endRow, this, 2, Ui(T::LabelInfoCancel)), &QPushButton::clicked, this, &QDialog::reject);
    outer->addLayout(endRow);
}

// Only the pointer array is kept, not a copy, so it must outlive the dialog: OnFetch hands it to
// the other-labels dialog. A null array counts as zero labels. The caption is built with an empty
// part name until OnInitDialog knows the sheet.
void CLabelInfoDlg::SetLabelInfo(const CLabelInfoData* const* infos, int count, int n) {
    infos_ = infos;
    count_ = infos ? count : 0;
    model_.SetLabelInfo(infos, count_, n);
    caption_ = label_texts::LabelInfoModel::EditingCaption("", model_.labelIndex);
}

// Neither pointer is owned, and both may be null.
void CLabelInfoDlg::SetLabelContext(const LFBaseData* sheet, VQ::FStroke::Basis* textVectors) {
    sheet_ = sheet;
    textVectors_ = textVectors;
}

// Without a sheet, the category is kCategoryNone and the part name is empty. The category alone
// decides whether the field captions are the card ones.
void CLabelInfoDlg::OnInitDialog() {
    for (int k = 0; k < kLabelTextCount; ++k) SetFieldText(k, model_.texts[k]);
    std::int32_t category = kCategoryNone;
    std::string partName;
    if (sheet_) {
        const LabelPartInfo part = sheet_->GetLabelPartInfo(model_.labelIndex);
        partName = part.partName.Text();
        category = sheet_->category;
    }
    caption_ = label_texts::LabelInfoModel::EditingCaption(partName, model_.labelIndex);
    captionStatic_->setText(Ui(caption_));
    cardLabels_ = label_texts::UsesCardCaptions(category);
    for (int k = 0; k < kLabelTextCount; ++k) captions_[k]->setText(Ui(label_texts::FieldCaption(k, cardLabels_)));
    source_->setCurrentIndex(0);
    // FindFieldUse fills model_.unused from the text layer, and each button shows that flag.
    model_.FindFieldUse(textVectors_);
    for (int k = 0; k < kLabelTextCount; ++k) {
        // Blocking stops toggled from firing while the state is set. UpdateEnabled is then called
        // for every field, so the edit matches even where the checked state did not change and
        // toggled would never have fired.
        const QSignalBlocker block(buttons_[k]);
        buttons_[k]->setChecked(model_.unused[k]);
        UpdateEnabled(k);
    }
}

void CLabelInfoDlg::SetFieldText(int k, const std::string& cp932) { SetEditText(edits_[k], cp932); }

std::string CLabelInfoDlg::FieldText(int k) const { return EditText(edits_[k]); }

// Disabling an edit does not drop its text: accept still returns whatever the field holds.
void CLabelInfoDlg::UpdateEnabled(int k) { edits_[k]->setEnabled(!buttons_[k]->isChecked()); }

// This puts back the texts the model received in SetLabelInfo, undoing both typing and fetches.
// The use buttons keep their state.
void CLabelInfoDlg::OnRevert() {
    for (int k = 0; k < kLabelTextCount; ++k) SetFieldText(k, model_.initial.Text(k).Text());
}

// Index 0 opens the other-labels dialog as a nested modal dialog. It gets this dialog's top-left
// corner so it can cascade, the sheet's category and the same label array. When accepted, its
// texts replace every field, including typed ones.
void CLabelInfoDlg::OnFetch() {
    const int source = source_->currentIndex();
    if (source == 0) {
        CCopyLabelInfo other(this);
        other.UseStoredSettings(true, true);
        const QPoint corner = frameGeometry().topLeft();
        other.SetOpenerCorner(corner.x(), corner.y());
        other.SetCategory(sheet_ ? sheet_->category : kCategoryNone);
        other.SetLabelInfos(infos_, count_, model_.labelIndex);
        if (other.exec() != QDialog::Accepted) return;
        CLabelInfoData fetched;
        other.GetTexts(fetched);
        for (int k = 0; k < kLabelTextCount; ++k) SetFieldText(k, fetched.Text(k).Text());
        return;
    }
    // For a disc source, an installed DiscTitleSource takes precedence over the disc-title dialog.
    // A false return, a cancel or a dialog closed without transfer leaves the fields unchanged.
    std::vector<label_texts::DiscTitlePair> pairs;
    if (discTitles_) {
        if (!discTitles_(source, cardLabels_, pairs)) return;
    } else {
        CDDBDialog disc(this);
        disc.RestoreParams(true, true);
        disc.m_cardLabels = cardLabels_ ? 1 : 0;
        // The combo index maps onto the dialog's source: 2 becomes 1 and anything else becomes 0.
        disc.m_source = source == 2 ? 1 : 0;
        if (disc.exec() != QDialog::Accepted || !disc.m_transfer) return;
        pairs = disc.Pairs();
    }
    // The merge starts from the current field texts. Fields that the pairs do not fill keep what
    // the user typed; for example, with pairs for two fields, another field still shows "a2".
    std::string fields[kLabelTextCount];
    for (int k = 0; k < kLabelTextCount; ++k) fields[k] = FieldText(k);
    label_texts::LabelInfoModel::ApplyDiscTitles(pairs, fields);
    for (int k = 0; k < kLabelTextCount; ++k) SetFieldText(k, fields[k]);
}

// Every field is copied into the model, including disabled ones, before the base class closes the
// dialog.
void CLabelInfoDlg::accept() {
    for (int k = 0; k < kLabelTextCount; ++k) model_.texts[k] = FieldText(k);
    caption_ = Sys(captionStatic_->text());
    CTovDialog::accept();
}

// ---- other labels -----------------------------------------------------------------

CCopyLabelInfo::CCopyLabelInfo(QWidget* parent) : CTovOneByteDialog(225, parent) {
    setWindowTitle(Ui(T::CopyLabelTitle));
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    combo_ = new QComboBox(this);
    Name(combo_, kLabelCombo);
    auto* comboCaption = new QLabel(Ui(T::CopyLabelCombo), this);
    comboCaption->setBuddy(combo_);
    top->addWidget(comboCaption);
    top->addWidget(combo_, 1);
    outer->addLayout(top);
    auto* grid = new QGridLayout;
    outer->addLayout(grid);
    // Here the edits are read-only, with no use buttons: this dialog only shows a label's texts
    // for copying.
    for (int k = 0; k < kLabelTextCount; ++k) {
        captions_[k] = new QLabel(this);
        Name(captions_[k], kCaptionIds[k]);
        edits_[k] = NewFieldEdit(this, k, true);
        captions_[k]->setBuddy(edits_[k]);
        grid->addWidget(captions_[k], k, 0, Qt::AlignTop);
        grid->addWidget(edits_[k], k, 1);
    }
    auto* endRow = new QHBoxLayout;
    endRow->addStretch();
    QPushButton* ok = AddButton(endRow, this, 1, QStringLiteral("OK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(AddButton(endRow, this, 2, Ui(T::LabelInfoCancel)), &QPushButton::clicked, this, &QDialog::reject);
    outer->addLayout(endRow);
    // This is connected last, so building the combo cannot call OnLabelSelChange before the model
    // is set.
    connect(combo_, &QComboBox::currentIndexChanged, this, [this](int index) { OnLabelSelChange(index); });
}

// A null array counts as zero labels.
void CCopyLabelInfo::SetLabelInfos(const CLabelInfoData* const* infos, int count, int n) {
    model_.SetLabelInfos(infos, infos ? count : 0, n);
}

// Each text is cut to the byte limit before it is assigned. Nothing else in the target changes.
void CCopyLabelInfo::GetTexts(CLabelInfoData& target) const {
    for (int k = 0; k < kLabelTextCount; ++k)
        target.Text(k).Assign(label_texts::LimitText(model_.texts[k], label_texts::MaxTextBytes()).c_str());
}

void CCopyLabelInfo::ShowTexts() {
    for (int k = 0; k < kLabelTextCount; ++k) SetEditText(edits_[k], model_.texts[k]);
}

// ShowTexts fills the edits first. The combo is then filled with signals blocked. Otherwise, the
// first addItem would call OnLabelSelChange(0), which would store the edits and switch the model
// away from its current label.
void CCopyLabelInfo::OnInitDialog() {
    ShowTexts();
    {
        const QSignalBlocker block(combo_);
        combo_->clear();
        for (int i = 0; i < model_.Count(); ++i) {
            char entry[64];
            // Entries are numbered from 1, formatted by the CopyLabelEntry pattern into a 64-byte
            // buffer.
            std::snprintf(entry, sizeof entry, T::CopyLabelEntry, i + 1);
            combo_->addItem(Ui(entry));
        }
        // A current index past the label count leaves the combo with no selection (-1).
        combo_->setCurrentIndex(model_.current < model_.Count() ? model_.current : -1);
    }
    const bool card = label_texts::UsesCardCaptions(category_);
    for (int k = 0; k < kLabelTextCount; ++k) captions_[k]->setText(Ui(label_texts::FieldCaption(k, card)));
    // Without a screen, a 1920 by 1080 box is assumed.
    const QRect screenBox = screen() ? screen()->geometry() : QRect(0, 0, 1920, 1080);
    // Each dimension takes the larger of the frame size and the widget size, so placement never
    // works from a size smaller than the window.
    const QSize size = frameGeometry().size().expandedTo(this->size());
    // The corner comes from the dialog's own position and the opener's corner. When the opener
    // sits exactly at the dialog's own position, the dialog moves 32 pixels right and down; an
    // opener 40 pixels away leaves the dialog where it is.
    const label_texts::Corner at = label_texts::CascadeCorner({pos().x(), pos().y()}, opener_, size.width(),
                                                              size.height(), screenBox.width(), screenBox.height());
    move(at.x, at.y);
}

// The edits are stored back into the model before Select changes the label. They are refreshed
// only for a valid index, so a cleared combo (-1) leaves them as they are.
void CCopyLabelInfo::OnLabelSelChange(int index) {
    for (int k = 0; k < kLabelTextCount; ++k) model_.texts[k] = EditText(edits_[k]);
    model_.Select(index);
    if (index >= 0 && index < model_.Count()) ShowTexts();
}

void CCopyLabelInfo::accept() {
    for (int k = 0; k < kLabelTextCount; ++k) model_.texts[k] = EditText(edits_[k]);
    CTovDialog::accept();
}

// ---- insert field -----------------------------------------------------------------

CInsFieldDlg::CInsFieldDlg(QWidget* parent) : CTovOneByteDialog(167, parent) {
    // Radio buttons report clicked, not toggled, so the setChecked calls in FillList and
    // OnInitDialog never trigger a refill.
    setWindowTitle(Ui(T::InsFieldTitle));
    auto* outer = new QVBoxLayout(this);
    auto* sources = new QHBoxLayout;
    system_ = new QRadioButton(Ui(T::InsFieldSystem), this);
    labels_ = new QRadioButton(Ui(T::InsFieldLabel), this);
    Name(system_, kSystemSource);
    Name(labels_, kLabelSource);
    sources->addWidget(system_);
    sources->addWidget(labels_);
    outer->addLayout(sources);
    list_ = new QListWidget(this);
    Name(list_, kFieldList);
    list_->setMinimumHeight(150);
    outer->addWidget(list_);
    valueEdit_ = new QPlainTextEdit(this);
    valueEdit_->setReadOnly(true);
    valueEdit_->setFixedHeight(48);
    Name(valueEdit_, kValue);
    outer->addWidget(valueEdit_);
    auto* endRow = new QHBoxLayout;
    endRow->addStretch();
    QPushButton* insert = AddButton(endRow, this, 1, Ui(T::InsFieldInsert));
    insert->setDefault(true);
    connect(insert, &QPushButton::clicked, this, &QDialog::accept);
    connect(AddButton(endRow, this, 2, Ui(T::InsFieldClose)), &QPushButton::clicked, this, &QDialog::reject);
    outer->addLayout(endRow);
    connect(system_, &QRadioButton::clicked, this, [this] { FillList(label_texts::InsertFieldModel::SystemInfo); });
    connect(labels_, &QRadioButton::clicked, this, [this] { FillList(label_texts::InsertFieldModel::LabelInfo); });
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { ShowValue(row); });
}

// The model's source is set first, because FieldCount, Caption and Value all read from it. The
// list is refilled with signals blocked, so clear and addItem never call ShowValue on rows that
// are only passing. Row 0 is then chosen and shown explicitly, whatever row was selected before.
void CInsFieldDlg::FillList(label_texts::InsertFieldModel::Source source) {
    model_.source = source;
    system_->setChecked(source == label_texts::InsertFieldModel::SystemInfo);
    labels_->setChecked(source == label_texts::InsertFieldModel::LabelInfo);
    const QSignalBlocker block(list_);
    list_->clear();
    for (int i = 0; i < model_.FieldCount(); ++i) list_->addItem(Ui(model_.Caption(i)));
    list_->setCurrentRow(0);
    ShowValue(0);
}

void CInsFieldDlg::ShowValue(int row) { valueEdit_->setPlainText(Ui(model_.Value(row))); }

// The dialog always opens on the label source. It keeps the selection from the previous accept
// when that row still exists.
void CInsFieldDlg::OnInitDialog() {
    model_.source = label_texts::InsertFieldModel::LabelInfo;
    system_->setChecked(false);
    labels_->setChecked(true);
    const QSignalBlocker block(list_);
    list_->clear();
    for (int i = 0; i < model_.FieldCount(); ++i) list_->addItem(Ui(model_.Caption(i)));
    if (selection_ >= 0 && selection_ < model_.FieldCount()) list_->setCurrentRow(selection_);
    ShowValue(selection_);
}

// The base accept is not called, so the dialog stays open and each press inserts one more unit. A
// negative row (no selection) falls back to row 0. Without an engine or target, the position is
// computed for a 0 by 0 target.
void CInsFieldDlg::accept() {
    selection_ = list_->currentRow();
    // The chosen row is kept in selection_, so the next opening starts on it.
    const int row = selection_ < 0 ? 0 : selection_;
    value_ = label_texts::LimitText(model_.Value(row), label_texts::MaxTextBytes());
    key_ = model_.Key(row);
    const int width = engine_ && engine_->target ? engine_->target->width : 0;
    const int height = engine_ && engine_->target ? engine_->target->height : 0;
    const label_texts::Corner at = model_.NextPosition(width, height);
    InsertUnit(at, value_, key_);
}

// With no engine or no target, nothing is inserted. Otherwise the unit goes through RunAid as one
// new-string action owned by the label, with the model's position converted to float.
void CInsFieldDlg::InsertUnit(label_texts::Corner at, const std::string& text, const std::string& key) {
    if (!engine_ || !engine_->target) return;
    VQ::FStroke::AttributeSummary summary;
    summary.horizontalAlign = 1;
    summary.verticalAlign = 1;
    const VQ::TmpPoint<float> point{static_cast<float>(at.x), static_cast<float>(at.y)};
    engine_->RunAid(new VQ::AidPathNewString(label_, new VQ::FStroke::AidNewString(label_, point, text.c_str(),
                                                                                  &summary, key.c_str())),
                    0);
}
