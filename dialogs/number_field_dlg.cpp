/*
 * Builds the serial-number field dialog and keeps field in step with its widgets: each edit writes
 * its part of field and refreshes the sample label from field's formatted start. OnInitDialog runs
 * when the dialog goes from hidden to shown and fills the widgets from field with filling_ set, so
 * the change handlers ignore those updates. LoadBlob reads a blob into field with values brought
 * into the dialog's ranges. accept re-reads the start and digits with range checks and writes the
 * widgets into field only when both pass.
 */
#include "dialogs/number_field_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/dialog_support.h"
#include "dialogs/dialogs_texts.h"
#include "platform/c_number.h"
#include "ui/wdc.h"

CNumberFieldDlg::CNumberFieldDlg(QWidget* parent) : QDialog(parent) {
    namespace T = VQ::Texts;
    setWindowTitle(dialogs::Text(T::NumTitle));
    setFont(VQ::UiFont());
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    outer->addLayout(form);
    sample_ = new QLabel(this);
    sample_->setMinimumWidth(160);
    sample_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    digits_ = new QLineEdit(this);
    start_ = new QLineEdit(this);
    padding_ = new QComboBox(this);
    padding_->addItem(dialogs::Text(T::NumPadNone));
    padding_->addItem(dialogs::Text(T::NumPadZeros));
    padding_->addItem(dialogs::Text(T::NumPadSpaces));
    prefix_ = new QLineEdit(this);
    suffix_ = new QLineEdit(this);
    const struct {
        QWidget* control;
        int id;
        const char* caption;
    } rows[] = {{sample_, kSample, T::NumSample}, {start_, kStart, T::NumStart},   {padding_, kPadding, T::NumPadding},
                {digits_, kDigits, T::NumDigits}, {prefix_, kPrefix, T::NumPrefix}, {suffix_, kSuffix, T::NumSuffix}};
    for (const auto& row : rows) {
        dialogs::SetControlId(row.control, row.id);
        form->addRow(dialogs::Text(row.caption), row.control);
    }
    dialogs::AddOkCancel(this, outer);

    // The handlers do nothing while OnInitDialog fills the widgets from field; the sample is
    // refreshed once at the end of the fill.
    connect(prefix_, &QLineEdit::textChanged, this, [this] {
        if (filling_) return;
        field.prefix = dialogs::SystemText(prefix_->text());
        UpdateSample();
    });
    connect(suffix_, &QLineEdit::textChanged, this, [this] {
        if (filling_) return;
        field.suffix = dialogs::SystemText(suffix_->text());
        UpdateSample();
    });
    connect(digits_, &QLineEdit::textChanged, this, [this] { DigitsEdited(); });
    connect(start_, &QLineEdit::textChanged, this, [this] { StartEdited(); });
    connect(padding_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (filling_) return;
        // An index of -1, from an emptied combo, counts as no padding; digits can only be edited
        // when the padding is zeros or spaces.
        field.padding = std::max(index, 0);
        digits_->setEnabled(field.padding != 0);
        UpdateSample();
    });
}

bool CNumberFieldDlg::LoadBlob(const std::uint8_t* data, std::size_t size) {
    NumberFieldSettings read;
    // Reading into a local keeps field unchanged when the blob is refused.
    if (!read.LoadBlob(data, size)) return false;
    read.start = std::clamp(read.start, 0, kMaxStart);
    read.digits = std::clamp(read.digits, 1, kNumberFieldMaxDigits);
    // Any padding other than 0..2 becomes 0.
    if (read.padding < 0 || read.padding > 2) read.padding = 0;
    field = read;
    return true;
}

void CNumberFieldDlg::UpdateSample() {
    std::string text;
    FormatStart(text);
    sample_->setText(dialogs::Text(text));
}

void CNumberFieldDlg::setVisible(bool visible) {
    // The widgets are filled only on the change from hidden to shown, so showing an open dialog
    // again keeps what was typed, and values set by LoadBlob before the first show appear in the
    // widgets.
    if (visible && !isVisible()) OnInitDialog();
    QDialog::setVisible(visible);
}

void CNumberFieldDlg::OnInitDialog() {
    filling_ = true;
    prefix_->setText(dialogs::Text(field.prefix));
    suffix_->setText(dialogs::Text(field.suffix));
    start_->setText(dialogs::IntText(field.start));
    digits_->setText(dialogs::IntText(field.digits));
    padding_->setCurrentIndex(std::clamp(field.padding, 0, 2));
    digits_->setEnabled(field.padding != 0);
    filling_ = false;
    UpdateSample();
}

void CNumberFieldDlg::DigitsEdited() {
    if (filling_) return;
    const std::int64_t v = platform::ParseIntPrefix(digits_->text().toStdString());
    // Live edits never refuse a value. Anything below 1 becomes 1, and anything above
    // kNumberFieldMaxDigits becomes that maximum, so typing 12 gives an 8-digit sample while OK
    // still refuses 12.
    field.digits = v >= 1 ? static_cast<std::int32_t>(std::min<std::int64_t>(v, kNumberFieldMaxDigits)) : 1;
    UpdateSample();
}

void CNumberFieldDlg::StartEdited() {
    if (filling_) return;
    const std::int64_t v = platform::ParseIntPrefix(start_->text().toStdString());
    // -3 gives 0, and 123456789 gives 99999999.
    field.start = static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, kMaxStart));
    UpdateSample();
}

void CNumberFieldDlg::accept() {
    // An empty result from either check returns without accepting and leaves the dialog open; the
    // digits are checked only after the start has passed.
    const auto start = dialogs::ExchangeInt(start_, 0, kMaxStart);
    if (!start) return;
    const auto digits = dialogs::ExchangeInt(digits_, 1, kNumberFieldMaxDigits);
    if (!digits) return;
    field.prefix = dialogs::SystemText(prefix_->text());
    field.suffix = dialogs::SystemText(suffix_->text());
    field.start = *start;
    field.digits = *digits;
    // As in the combo handler, an index of -1 stores no padding.
    field.padding = std::max(padding_->currentIndex(), 0);
    QDialog::accept();
}
