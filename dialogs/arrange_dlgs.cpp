/*
 * Builds the Qt widgets of the rotate-by-angle and scale dialogs and ties them to their value
 * holders. The rotation dialog reads and writes an ArrangeRotSettings; the scaling dialog forwards
 * each edit to an ArrangeZoomModel. Each scaling handler passes its control's text to the model
 * and hands the returned ZoomShow bits to Show, which rewrites only those controls. Those rewrites
 * fire the same textChanged, index and toggle signals again, so m_updating is raised whenever the
 * code itself sets controls, and every handler returns early while it is up. OnInitDialog calls
 * model.Open before filling any control, so fields preset by the caller are read at that point.
 */
#include "dialogs/arrange_dlgs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "dialogs/dialog_support.h"
#include "dialogs/dialogs_texts.h"
#include "platform/c_number.h"
#include "ui/wdc.h"

namespace {

namespace T = VQ::Texts;

}  // namespace

// ---- rotation ----

CArrangeRotDlg::CArrangeRotDlg(QWidget* parent) : CTovDialog(kDialogId, parent) {
    setWindowTitle(dialogs::Text(T::RotTitle));
    setFont(VQ::UiFont());
    auto* outer = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel(dialogs::Text(T::RotAngle), this);
    angle_ = new QLineEdit(this);
    dialogs::SetControlId(angle_, kAngle);
    caption->setBuddy(angle_);
    row->addWidget(caption);
    row->addWidget(angle_);
    row->addWidget(new QLabel(dialogs::Text(T::RotDegrees), this));
    outer->addLayout(row);
    clockwise_ = new QRadioButton(dialogs::Text(T::RotClockwise), this);
    counter_ = new QRadioButton(dialogs::Text(T::RotCounter), this);
    dialogs::SetControlId(clockwise_, kClockwise);
    dialogs::SetControlId(counter_, kCounterClockwise);
    auto* group = new QButtonGroup(this);
    group->addButton(clockwise_);
    group->addButton(counter_);
    auto* radios = new QHBoxLayout;
    radios->addWidget(clockwise_);
    radios->addWidget(counter_);
    outer->addLayout(radios);
    // A click sets the direction at once; accept also reads the checked button, so the stored
    // direction follows the buttons even when no click happened.
    connect(clockwise_, &QRadioButton::clicked, this, [this] { settings.direction = 0; });
    connect(counter_, &QRadioButton::clicked, this, [this] { settings.direction = 1; });
    dialogs::AddOkCancel(this, outer);
}

void CArrangeRotDlg::OnInitDialog() {
    angle_->setText(QString::fromStdString(platform::FormatGeneral(settings.angle, 6)));
    (settings.direction == 0 ? clockwise_ : counter_)->setChecked(true);
    angle_->selectAll();
    angle_->setFocus();
}

void CArrangeRotDlg::accept() {
    // The range is ±359.99. When no value comes back the dialog stays open, and the test expects
    // one message box with focus back on the angle edit.
    const auto v = dialogs::ExchangeDouble(angle_, -ArrangeRotSettings::kAngleLimit, ArrangeRotSettings::kAngleLimit, 2);
    if (!v) return;
    settings.angle = static_cast<float>(*v);
    settings.direction = counter_->isChecked() ? 1 : 0;
    CTovDialog::accept();
}

// ---- scaling ----

CArrangeZoonDlg::CArrangeZoonDlg(QWidget* parent) : CTovDialog(kDialogId, parent) {
    setWindowTitle(dialogs::Text(T::ZoomTitle));
    setFont(VQ::UiFont());
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    outer->addLayout(grid);
    auto* unitCaption = new QLabel(dialogs::Text(T::ZoomUnit), this);
    unit_ = new QComboBox(this);
    unit_->addItem(QStringLiteral("Pixels"));
    unit_->addItem(QStringLiteral("mm"));
    dialogs::SetControlId(unit_, kUnit);
    unitCaption->setBuddy(unit_);
    grid->addWidget(unitCaption, 0, 0);
    grid->addWidget(unit_, 0, 1, 1, 2);
    // The "%" heading sits on row 1 above the percent column (column 3), and width and height take
    // rows 2 and 3.
    grid->addWidget(new QLabel(QStringLiteral("%"), this), 1, 3);
    const int sizeIds[2] = {kWidth, kHeight}, percentIds[2] = {kWidthPercent, kHeightPercent};
    const int originalIds[2] = {kWidthOriginal, kHeightOriginal};
    const char* captions[2] = {T::ZoomWidth, T::ZoomHeight};
    for (int axis = 0; axis < 2; ++axis) {
        auto* caption = new QLabel(dialogs::Text(captions[axis]), this);
        size_[axis] = new QLineEdit(this);
        original_[axis] = new QLabel(this);
        percent_[axis] = new QLineEdit(this);
        // Six characters are enough for a percent such as "150.00".
        percent_[axis]->setMaxLength(6);
        dialogs::SetControlId(size_[axis], sizeIds[axis]);
        dialogs::SetControlId(original_[axis], originalIds[axis]);
        dialogs::SetControlId(percent_[axis], percentIds[axis]);
        caption->setBuddy(size_[axis]);
        grid->addWidget(caption, 2 + axis, 0);
        grid->addWidget(size_[axis], 2 + axis, 1);
        grid->addWidget(original_[axis], 2 + axis, 2);
        grid->addWidget(percent_[axis], 2 + axis, 3);
        // Every keystroke reaches the model at once. Show redraws other controls under m_updating,
        // so those rewrites do not call back into the model.
        connect(size_[axis], &QLineEdit::textChanged, this, [this, axis] { SizeEdited(axis); });
        connect(percent_[axis], &QLineEdit::textChanged, this, [this, axis] { PercentEdited(axis); });
    }
    keepAspect_ = new QCheckBox(dialogs::Text(T::ZoomKeepAspect), this);
    dialogs::SetControlId(keepAspect_, kKeepAspect);
    grid->addWidget(keepAspect_, 4, 0, 1, 4);
    // The limits are reset before Show, because setText cuts text to the edit's current maxLength
    // (5 in pixels, 6 in millimetres).
    connect(unit_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_updating) return;
        const unsigned show = model.UnitChosen(index);
        for (int axis = 0; axis < 2; ++axis) size_[axis]->setMaxLength(model.SizeTextLimit(axis));
        Show(show);
    });
    connect(keepAspect_, &QCheckBox::toggled, this, [this](bool on) {
        // Unchecking returns 0, so nothing is redrawn; checking resets both axes to 100 %.
        if (!m_updating) Show(model.KeepAspectSet(on));
    });
    dialogs::AddOkCancel(this, outer);
}

void CArrangeZoonDlg::Show(unsigned what) {
    // The previous flag is restored rather than cleared, so a call made while the flag is already
    // up leaves it up.
    const bool was = m_updating;
    m_updating = true;
    for (int axis = 0; axis < 2; ++axis) {
        // Axis 0 uses the width bits and axis 1 the height bits; a single kShowOriginal bit covers
        // both original labels.
        if (what & (axis ? kShowHeight : kShowWidth)) size_[axis]->setText(QString::fromStdString(model.SizeText(axis)));
        if (what & (axis ? kShowHeightPercent : kShowWidthPercent))
            percent_[axis]->setText(QString::fromStdString(model.PercentText(axis)));
        if (what & kShowOriginal) original_[axis]->setText(QString::fromStdString(model.OriginalText(axis)));
    }
    m_updating = was;
}

void CArrangeZoonDlg::SizeEdited(int axis) {
    if (m_updating) return;
    // The returned bits never include this axis's own size, so the edit keeps what was typed (for
    // example "0" while the model holds 1).
    Show(model.SizeTyped(axis, size_[axis]->text().toStdString()));
}

void CArrangeZoonDlg::PercentEdited(int axis) {
    if (m_updating) return;
    // As with sizes, the typed percent is left as it stands; only the sizes, and the other percent
    // when the aspect is kept, are redrawn.
    Show(model.PercentTyped(axis, percent_[axis]->text().toStdString()));
}

void CArrangeZoonDlg::OnInitDialog() {
    // Open must come first: it turns the preset base into the edited size and the original into
    // the new base, and every text below reads these.
    model.Open();
    // Without the flag, setCurrentIndex would call UnitChosen and setChecked would call
    // KeepAspectSet, which resets the preset percents to 100 %.
    m_updating = true;
    for (int axis = 0; axis < 2; ++axis) size_[axis]->setMaxLength(model.SizeTextLimit(axis));
    unit_->setCurrentIndex(model.m_widthUnit);
    keepAspect_->setChecked(model.m_keepAspect != 0);
    m_updating = false;
    Show(kShowWidth | kShowHeight | kShowWidthPercent | kShowHeightPercent | kShowOriginal);
    percent_[0]->selectAll();
    percent_[0]->setFocus();
    // When m_sizeLocked is nonzero, only the percent edits stay enabled.
    const bool sizes = model.m_sizeLocked == 0;
    unit_->setEnabled(sizes);
    size_[0]->setEnabled(sizes);
    size_[1]->setEnabled(sizes);
}

void CArrangeZoonDlg::accept() {
    // There is no check here: Ok parses the percent texts as they stand and takes the sizes from
    // the model's edited members.
    model.Ok(percent_[0]->text().toStdString(), percent_[1]->text().toStdString());
    CTovDialog::accept();
}
