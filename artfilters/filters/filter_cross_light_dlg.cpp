/*
 * Builds and drives the cross light dialog. Every control reads and writes one shared parameter
 * record, kept in a function-local static so it outlives each dialog, beside a second record of
 * what was last previewed. Control handlers write the record and then ask for a preview.
 * ShowOwnControls goes the other way: it sets every control from the record with signals blocked,
 * so nothing is written back. The notifying_ flag marks edit text set from a slider, so the edit
 * handlers update the record without previewing mid-drag.
 */
#include "artfilters/filters/filter_cross_light_dlg.h"

#include <algorithm>

#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include "artfilters/artfilters_texts.h"
#include "ui/controls/custom_slider.h"
#include "ui/qt_text.h"

namespace {

// A text that is no number counts as 0.
int CrossEditNumber(const QLineEdit* edit) {
    // Only the leading digits count after trimming: "12px" gives 12, while "-5" and "" give 0. The
    // edits' three-character limit keeps the number within toInt's range.
    const QString t = edit->text().trimmed();
    int n = 0;
    while (n < t.size() && t[n].isDigit()) ++n;
    return n ? t.left(n).toInt() : 0;
}

void SetSilently(QLineEdit* edit, int value) {
    // Blocks textChanged for this edit while its text is set, so the edit handlers neither rewrite
    // the record nor ask for a preview.
    const QSignalBlocker block(edit);
    edit->setText(QString::number(value));
}

}  // namespace

// Maps slider position 0..100 to a size. Positions 0..49 give 2p+1 (1..99), 50..75 give 4p-100
// (100..200), and 76..100 give 12p-700 (212..500).
int CrossSizeFromPosition(int p) {
    if (p < 50) return 2 * p + 1;
    if (p <= 75) return 4 * p - 100;
    return 12 * p - 700;
}

// Inverse of CrossSizeFromPosition, truncating, so each step size maps back to its own position
// (140 → 60 → 140). A size between steps takes the position below: 150 → 62 → 148. Below 100 the
// steps are the odd sizes, so 36 → 18 → 37.
int CrossPositionFromSize(int s) {
    if (s < 100) return s / 2;
    if (s <= 200) return static_cast<int>(static_cast<float>(s - 100) * 0.25f + 50.0f);
    return static_cast<int>(static_cast<float>(s - 200) * 0.083333336f + 75.0f);
}

std::int32_t* FilterCrossLightDlg::SharedRecord() {
    static std::int32_t record[kCrossRecordFields];
    // Filled with kCrossDefaults once, by the static initializer on the first call; every dialog
    // shares this array, so values carry over between openings.
    static const bool once = (std::copy(kCrossDefaults, kCrossDefaults + kCrossRecordFields, record), true);
    (void)once;
    return record;
}

// Uses the same scheme for the record last previewed, which the base dialog receives beside the
// working record.
std::int32_t* FilterCrossLightDlg::SharedLastPreviewed() {
    static std::int32_t record[kCrossRecordFields];
    static const bool once = (std::copy(kCrossDefaults, kCrossDefaults + kCrossRecordFields, record), true);
    (void)once;
    return record;
}

// Each Add call places its row at the grid's current row count, so the rows appear in this order.
// The controls are connected only after all of them exist, then set from the shared record.
FilterCrossLightDlg::FilterCrossLightDlg(QWidget* parent)
    : CFilterDialog(kTemplateId, parent, SharedRecord(), SharedLastPreviewed(), kCrossRecordFields) {
    namespace T = VQ::Texts;
    setWindowTitle(UiText(T::CrossDlgTitle));
    QGridLayout* grid = ParameterLayout();
    AddSizeRow(grid);
    AddIntParameter(T::CrossDlgVariation, kClVariation, 1, 100, 3255, 3256, 3);
    AddIntParameter(T::CrossDlgBrightness, kClBrightness, 1, 100, 3257, 3258, 3);
    AddPatternRows(grid);
    AddThresholdRow(grid);
    ConnectOwnControls();
    ShowOwnControls();
}

void FilterCrossLightDlg::AddSizeRow(QGridLayout* grid) {
    namespace T = VQ::Texts;
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(UiText(T::CrossDlgSize), this), row, 0);
    // The slider holds positions 0..100, not sizes; the size always comes from
    // CrossSizeFromPosition.
    sizeSlider_ = new FCustomSimpleSlider(this);
    sizeSlider_->setObjectName(QStringLiteral("3253"));
    sizeSlider_->SetControlId(3253);
    sizeSlider_->minimum = 0;
    sizeSlider_->maximum = 100;
    sizeSlider_->value[0] = 0;
    sizeSlider_->setMinimumWidth(140);
    grid->addWidget(sizeSlider_, row, 1);
    sizeEdit_ = new QLineEdit(this);
    sizeEdit_->setObjectName(QStringLiteral("3254"));
    // Three characters hold every size up to 500.
    sizeEdit_->setMaxLength(3);
    grid->addWidget(sizeEdit_, row, 2);
}

void FilterCrossLightDlg::AddPatternRows(QGridLayout* grid) {
    namespace T = VQ::Texts;
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(UiText(T::CrossDlgPattern), this), row, 0);
    pattern_ = new QComboBox(this);
    pattern_->setObjectName(QStringLiteral("3259"));
    for (const char* t : {T::CrossDlgPlus, T::CrossDlgX, T::CrossDlgSix, T::CrossDlgEight, T::CrossDlgRandom})
        pattern_->addItem(UiText(t));
    grid->addWidget(pattern_, row, 1);
    grid->addWidget(new QLabel(UiText(T::CrossDlgColor), this), row + 1, 0);
    mode_ = new QComboBox(this);
    mode_->setObjectName(QStringLiteral("3260"));
    for (const char* t : {T::CrossDlgOriginal, T::CrossDlgColor1, T::CrossDlgColor2, T::CrossDlgRainbow1,
                          T::CrossDlgRainbow2})
        mode_->addItem(UiText(t));
    grid->addWidget(mode_, row + 1, 1);
}

void FilterCrossLightDlg::AddThresholdRow(QGridLayout* grid) {
    namespace T = VQ::Texts;
    // Below the pattern and colour rows.
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(UiText(T::CrossDlgThreshold), this), row, 0);
    threshold_ = new FCustomSimpleSlider2(this);
    threshold_->setObjectName(QStringLiteral("3261"));
    threshold_->SetControlId(3261);
    threshold_->thumbCount = 2;
    threshold_->keepOrder = 1;
    threshold_->minimum = 0;
    threshold_->maximum = 100;
    threshold_->setMinimumWidth(140);
    grid->addWidget(threshold_, row, 1);
    lowEdit_ = new QLineEdit(this);
    lowEdit_->setObjectName(QStringLiteral("3262"));
    highEdit_ = new QLineEdit(this);
    highEdit_->setObjectName(QStringLiteral("3263"));
    for (QLineEdit* e : {lowEdit_, highEdit_}) e->setMaxLength(3);
    auto* pair = new QHBoxLayout;
    pair->addWidget(lowEdit_);
    pair->addWidget(highEdit_);
    grid->addLayout(pair, row, 2);
}

void FilterCrossLightDlg::ConnectOwnControls() {
    sizeSlider_->SetNotifyHandler([this](const SliderNotifyRecord& n) { OnSizeSlider(n.code); });
    threshold_->SetNotifyHandler([this](const SliderNotifyRecord& n) { OnThresholdSlider(n.code); });
    connect(sizeEdit_, &QLineEdit::textChanged, this, [this] { OnSizeEdit(); });
    connect(lowEdit_, &QLineEdit::textChanged, this, [this] { OnLowEdit(); });
    connect(highEdit_, &QLineEdit::textChanged, this, [this] { OnHighEdit(); });
    // Leaving an edit rewrites it from its slider: a typed size snaps to the
    // slider's steps.
    connect(sizeEdit_, &QLineEdit::editingFinished, this, [this] {
        // The size is taken from the slider's position, not from the text. Typing 36 left the
        // slider at 18 in OnSizeEdit, so leaving the edit turns the size into 37.
        SharedRecord()[kClSize] = CrossSizeFromPosition(sizeSlider_->value[0]);
        SetSilently(sizeEdit_, SharedRecord()[kClSize]);
        RequestPreview();
    });
    // OnLowEdit and OnHighEdit already clamped the record and MoveThumbs placed the thumbs, so
    // out-of-range typed text (50 under a low of 95) is replaced here by the thumb's value.
    connect(lowEdit_, &QLineEdit::editingFinished, this, [this] { SetSilently(lowEdit_, threshold_->value[0]); });
    connect(highEdit_, &QLineEdit::editingFinished, this, [this] { SetSilently(highEdit_, threshold_->value[1]); });
    connect(pattern_, &QComboBox::currentIndexChanged, this, [this](int i) {
        // An index of -1 (no current item) is ignored, so the record keeps a valid choice.
        if (i < 0) return;
        SharedRecord()[kClPattern] = i;
        RequestPreview();
    });
    connect(mode_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i < 0) return;
        SharedRecord()[kClMode] = i;
        RequestPreview();
    });
}

// The colours are only stored here; OnInitDialog copies them into the record when the dialog
// opens.
void FilterCrossLightDlg::KeepColors(const FilterColor& first, const FilterColor& second) {
    colors_[0] = first;
    colors_[1] = second;
}

void FilterCrossLightDlg::OnInitDialog() {
    std::int32_t* r = SharedRecord();
    // The runner's colours replace the stored ones at every opening; a
    // change of colours alone is previewed with the next other change.
    for (int n = 1; n <= 2; ++n) {
        const FilterColor& c = colors_[n - 1];
        SetCrossRecordColor(r, n, c.red, c.green, c.blue, c.alpha);
        // Writing the same colours into the last-previewed record keeps them from counting as a
        // change on their own.
        SetCrossRecordColor(SharedLastPreviewed(), n, c.red, c.green, c.blue, c.alpha);
    }
    // These fields are held to the ranges the dialog's controls accept, so a stored size or
    // brightness of 0 becomes 1.
    r[kClVariation] = std::clamp(r[kClVariation], 1, 100);
    r[kClBrightness] = std::clamp(r[kClBrightness], 1, 100);
    r[kClSize] = std::clamp(r[kClSize], 1, 500);
    // The base setup runs after the record is fixed, so it sees the clamped values;
    // ShowOwnControls then sets this dialog's own controls.
    CFilterDialog::OnInitDialog();
    ShowOwnControls();
}

void FilterCrossLightDlg::SetDefaults() {
    std::copy(kCrossDefaults, kCrossDefaults + kCrossRecordFields, SharedRecord());
    // The dialog test expects a record brightness of 0 to become 1, so the brightness is set to
    // the lowest value of its 1..100 parameter.
    SharedRecord()[kClBrightness] = 1;
    ShowOwnControls();
}

void FilterCrossLightDlg::ClampRecord() {
    ClampCrossRecord(SharedRecord());
    // ClampCrossRecord holds each end to 0..100 but not their order. A reversed pair is swapped,
    // as MakeCrossLightFilter also orders them (80, 20 → 20, 80).
    if (SharedRecord()[kClLow] > SharedRecord()[kClHigh]) std::swap(SharedRecord()[kClLow], SharedRecord()[kClHigh]);
    ShowOwnControls();
}

void FilterCrossLightDlg::ShowOwnControls() {
    const std::int32_t* r = SharedRecord();
    // Clamped to the slider's 0..100, since a size above 500 would map past position 100.
    sizeSlider_->value[0] = std::clamp(CrossPositionFromSize(r[kClSize]), 0, 100);
    sizeSlider_->InvalidatePart(9);
    SetSilently(sizeEdit_, r[kClSize]);
    MoveThumbs();
    SetSilently(lowEdit_, r[kClLow]);
    SetSilently(highEdit_, r[kClHigh]);
    // Blocking the combos' signals keeps setCurrentIndex from writing the record back and
    // requesting a preview.
    const QSignalBlocker a(pattern_), b(mode_);
    pattern_->setCurrentIndex(std::clamp(r[kClPattern], 0, 4));
    mode_->setCurrentIndex(std::clamp(r[kClMode], 0, 4));
}

void FilterCrossLightDlg::MoveThumbs() {
    // Thumb 0 carries the low end and thumb 1 the high end.
    threshold_->value[0] = SharedRecord()[kClLow];
    threshold_->value[1] = SharedRecord()[kClHigh];
    threshold_->InvalidatePart(9);
}

void FilterCrossLightDlg::OnSizeSlider(int code) {
    // Only a finished change previews, so dragging updates the record and the edit without
    // rendering each step.
    const SliderChange change = ReadSliderChange(*sizeSlider_, code);
    if (change == SliderChange::kNone) return;
    // setText below fires OnSizeEdit, which maps the size back to the same position (60 → 140 →
    // 60) and, with notifying_ set, does not preview.
    notifying_ = true;
    SharedRecord()[kClSize] = CrossSizeFromPosition(sizeSlider_->value[0]);
    sizeEdit_->setText(QString::number(SharedRecord()[kClSize]));
    notifying_ = false;
    if (change == SliderChange::kFinished) RequestPreview();
}

void FilterCrossLightDlg::OnSizeEdit() {
    // Non-numeric text counts as 0 and becomes 1. The slider follows by truncation, so the record
    // may hold a size between steps until editing finishes.
    const int size = std::clamp(CrossEditNumber(sizeEdit_), 1, 500);
    SharedRecord()[kClSize] = size;
    sizeSlider_->value[0] = CrossPositionFromSize(size);
    sizeSlider_->InvalidatePart(9);
    if (!notifying_) RequestPreview();
}

// Thumb 1 is the low end, thumb 2 the high end; a thumb's own drag codes
// (14, 15) write only its end.
void FilterCrossLightDlg::OnThresholdSlider(int code) {
    std::int32_t* r = SharedRecord();
    // These codes read both thumbs; a thumb's own drag code reads only its end.
    const bool both = code == kSliderChanged || code == kSliderDragBegin || code == kSliderDragStep ||
                      code == kSliderDragEnd;
    if (!both && code != kSliderDragged0 && code != kSliderDragged0 + 1) return;
    // The edits' textChanged handlers run inside setText. With notifying_ set they skip MoveThumbs
    // and the preview, so the thumbs are not rewritten mid-drag.
    notifying_ = true;
    if (both || code == kSliderDragged0) {
        r[kClLow] = threshold_->value[0];
        lowEdit_->setText(QString::number(r[kClLow]));
    }
    if (both || code == kSliderDragged0 + 1) {
        r[kClHigh] = threshold_->value[1];
        highEdit_->setText(QString::number(r[kClHigh]));
    }
    notifying_ = false;
    // Previews only at the end of a drag, or on a change made while the slider holds no mouse
    // capture; it never previews on each drag step.
    if (code == kSliderDragEnd || (code == kSliderChanged && !threshold_->HasCapture())) RequestPreview();
}

void FilterCrossLightDlg::OnLowEdit() {
    std::int32_t* r = SharedRecord();
    // The low end is held to 0..high: typing 80 with a high of 70 stores 70 and moves thumb 0
    // there.
    r[kClLow] = std::clamp(CrossEditNumber(lowEdit_), 0, static_cast<int>(r[kClHigh]));
    // When the text came from the slider, the thumb already sits at this value.
    if (notifying_) return;
    MoveThumbs();
    RequestPreview();
}

void FilterCrossLightDlg::OnHighEdit() {
    std::int32_t* r = SharedRecord();
    // The high end is held to low..100: typing 50 with a low of 95 stores 95.
    r[kClHigh] = std::clamp(CrossEditNumber(highEdit_), static_cast<int>(r[kClLow]), 100);
    if (notifying_) return;
    MoveThumbs();
    RequestPreview();
}
