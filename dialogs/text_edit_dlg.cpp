/*
 * Builds a Qt dialog around a TextEditModel. The constructor lays out an entry list, a plain text
 * box and the OK and Cancel buttons, and connects their signals to the model. OnInitDialog
 * registers the controls with the resizing base, fills the list and the text box, and then applies
 * a remembered size. Edits reach the model through TextChanged and list choices through
 * EntryChosen; both then refresh which controls are enabled, and the filling_ flag stops text set
 * by the code from being fed back. OK takes effect only when the model allows it, and done records
 * the size that StoreSettings writes as an 8-byte record.
 */
#include "dialogs/text_edit_dlg.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <cstring>

#include "dialogs/dialog_support.h"
#include "dialogs/text_dialog_texts.h"
#include "engine/vector/fstroke_drafter.h"
#include "ui/wdc.h"

namespace {

// The edit box shows line breaks as the widget's; the texts keep CR LF.
QString ShownText(const std::string& cp932) {
    QString s = dialogs::Text(cp932);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

// An entry of the drop-down list on one line: a line break drawn in its
// one-line box would put the lines on top of each other.
QString EntryShown(const std::string& cp932) {
    QString s = dialogs::Text(cp932);
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return s;
}

// This reverses ShownText: each widget line break becomes CR LF before conversion to the system
// encoding, so "a\nb" is stored as "a\r\nb".
std::string StoredText(QString shown) {
    shown.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return dialogs::SystemText(shown);
}

// A remembered size larger than every screen is not believed.
bool FitsAScreen(QSize size) {
    // Returns true as soon as one screen's available area holds both dimensions, and false when no
    // screen does.
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QSize room = screen->availableGeometry().size();
        if (size.width() <= room.width() && size.height() <= room.height()) return true;
    }
    return false;
}

}  // namespace

EditAttrString2Dlg::EditAttrString2Dlg(VQ::FStroke::AttributeSummary& summary, std::vector<std::string>& texts,
                                       QWidget* parent)
    : FResizeDialog(kDialogId, parent), model_(summary, texts) {
    namespace T = VQ::Texts;
    setWindowTitle(dialogs::Text(T::TxtEditTitle));
    setFont(VQ::UiFont());
    resize(500, 180);  // the template's 331 x 117 units
    entries_ = new QComboBox(this);
    dialogs::SetControlId(entries_, kEntries);
    entries_->setGeometry(10, 10, 390, 24);
    text_ = new QPlainTextEdit(this);
    dialogs::SetControlId(text_, kText);
    text_->setGeometry(10, 42, 390, 128);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    dialogs::SetControlId(ok_, kOk);
    ok_->setGeometry(410, 10, 80, 26);
    ok_->setDefault(true);
    auto* cancel = new QPushButton(dialogs::Text(T::TxtCancel), this);
    dialogs::SetControlId(cancel, kCancel);
    cancel->setGeometry(410, 42, 80, 26);
    CreateSizeGrip();
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // setPlainText in ShowEdit also emits textChanged; TextChanged ignores those calls while
    // filling_ is set.
    connect(text_, &QPlainTextEdit::textChanged, this, [this] { TextChanged(); });
    // Only activated is connected, so the handler runs on a user's choice and not on index changes
    // made by the code.
    connect(entries_, &QComboBox::activated, this, [this](int i) { EntryChosen(i); });
}

bool EditAttrString2Dlg::RestoreSettings(const std::uint8_t* data, std::int32_t size) {
    // Only a record of exactly kRecordSize bytes is taken: width and then height, each 4 bytes
    // copied in host byte order. Any other size leaves the remembered size unchanged.
    if (!data || size != kRecordSize) return false;
    std::memcpy(&savedWidth_, data, 4);
    std::memcpy(&savedHeight_, data + 4, 4);
    return true;
}

bool EditAttrString2Dlg::StoreSettings(std::uint8_t* buffer, std::int32_t size) {
    if (!buffer || size != kRecordSize) return false;
    std::memcpy(buffer, &savedWidth_, 4);
    std::memcpy(buffer + 4, &savedHeight_, 4);
    return true;
}

void EditAttrString2Dlg::OnInitDialog() {
    // The size before any restore is the floor: a remembered size smaller in either dimension is
    // ignored.
    const QSize present = size();
    AddControl(kOk, 2);
    AddControl(kCancel, 2);
    AddControl(kSizeGripId, 10);
    AddControl(kText, 15);
    // A drop-down keeps its height; its list follows the width.
    AddControl(kEntries, 7);
    AddControl(6015, 2);
    AddControl(6016, 2);

    // The flag is held while the list is rebuilt so that neither handler can push anything into
    // the model during the fill.
    filling_ = true;
    entries_->clear();
    for (const std::string& line : model_.EntryLines()) entries_->addItem(EntryShown(line));
    // A new text has no entries to select. Otherwise entry 0 is selected to match the model's
    // current index, which starts at 0.
    if (!model_.IsNewText()) entries_->setCurrentIndex(0);
    filling_ = false;
    ShowEdit();

    const QSize saved(savedWidth_, savedHeight_);
    // Example: if the dialog is 500 x 180 and 620 x 240 is saved and fits a screen, the dialog
    // grows to 620 x 240. A saved 0 x 0, meaning no record yet, fails the first check and the size
    // stays.
    if (saved.width() >= present.width() && saved.height() >= present.height() && FitsAScreen(saved)) resize(saved);
    text_->setFocus();
}

void EditAttrString2Dlg::ShowEdit() {
    filling_ = true;
    text_->setPlainText(ShownText(model_.Edit()));
    filling_ = false;
    UpdateEnables();
}

void EditAttrString2Dlg::UpdateEnables() {
    ok_->setEnabled(model_.OkEnabled());
    entries_->setEnabled(model_.EntryListEnabled());
}

void EditAttrString2Dlg::TextChanged() {
    if (filling_) return;
    // The whole box is converted back on every change, so the model always holds the stored form
    // with CR LF breaks.
    model_.SetEdit(StoredText(text_->toPlainText()));
    UpdateEnables();
}

void EditAttrString2Dlg::EntryChosen(int index) {
    if (filling_) return;
    model_.Choose(index);
    ShowEdit();
}

void EditAttrString2Dlg::accept() {
    // OK is refused while the text is empty, whichever way accept is reached; the model changes
    // only when the dialog is about to close.
    if (!model_.OkEnabled()) return;
    model_.Accept();
    FResizeDialog::accept();
}

void EditAttrString2Dlg::done(int result) {
    // Remembered only when OK stores the record.
    if (result == QDialog::Accepted) {
        savedWidth_ = width();
        savedHeight_ = height();
    }
    FResizeDialog::done(result);
}

bool RunEditAttrString2Dlg(VQ::FStroke::AttributeSummary& summary, std::vector<std::string>& texts, QWidget* parent) {
    EditAttrString2Dlg dialog(summary, texts, parent);
    dialog.RestoreParams(true, true);
    return dialog.exec() == QDialog::Accepted;
}

bool RunEditAttrString2Dlg(VQ::FStroke::PathTextEdit& edit, QWidget* parent) {
    if (!edit.summary) return false;
    return RunEditAttrString2Dlg(*edit.summary, edit.texts, parent);
}
