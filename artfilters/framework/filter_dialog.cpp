/*
 * Builds the filter dialog's widgets and runs its preview protocol. Each parameter row pairs a
 * slider and an edit bound to one 32-bit field of the caller's record. Slides and typed text write
 * the record, then call ParameterChanged and RequestPreview. RequestPreview compares the record
 * with lastPreviewed and, when they differ, runs the filter at once, after the single-shot timer,
 * or after a drag ends, depending on the variant. OK and Cancel close the dialog with a final
 * RunFilter in apply or cancel mode, passing a null record when the preview already shows the
 * values or must be reverted.
 */
#include "artfilters/framework/filter_dialog.h"

#include <algorithm>
#include <cstring>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "artfilters/artfilters_texts.h"
#include "artfilters/framework/filter_base.h"
#include "platform/cp932.h"
#include "ui/controls/custom_slider.h"
#include "ui/window_placement.h"

namespace {

// Converts a CP932 string from the text tables to a QString through UTF-8.
QString FromCp932(const char* text) { return QString::fromStdString(platform::Cp932ToUtf8(text)); }

// A decimal integer with an optional sign; 0 when the text does not begin
// with a number. Long digit runs saturate instead of overflowing.
std::int64_t LeadingInteger(const QString& text) {
    // Surrounding whitespace is dropped first, so " 12 " reads as 12.
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    // At most one sign is taken; a sign with no digits after it reads as 0, and "-7x" reads as -7.
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
    std::int64_t value = 0;
    // Each digit is added and the total capped at 2^40, far outside the int32 range, so
    // "99999999999999999999" gives 1099511627776 rather than overflowing; OnEditChanged then
    // clamps it to the row's range.
    for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i)
        value = std::min<std::int64_t>(value * 10 + (t[i].unicode() - u'0'), 1LL << 40);
    return negative ? -value : value;
}

}  // namespace

// Only stores the record pointers and builds the bottom row; parameter rows are added later by
// AddIntParameter into grid_, which sits above the buttons.
CFilterDialog::CFilterDialog(std::int32_t templateId, QWidget* parent, std::int32_t* record,
                             std::int32_t* lastPreviewed, int fieldCount, PreviewVariant variant)
    : CTovDialog(templateId, parent),
      record_(record),
      lastPreviewed_(lastPreviewed),
      fieldCount_(fieldCount),
      variant_(variant) {
    auto* top = new QVBoxLayout(this);
    grid_ = new QGridLayout;
    top->addLayout(grid_);
    auto* row = new QHBoxLayout;
    previewBox_ = new QCheckBox(FromCp932(VQ::Texts::FilterDlgPreview), this);
    defaultsButton_ = new QPushButton(FromCp932(VQ::Texts::FilterDlgDefaults), this);
    okButton_ = new QPushButton(FromCp932(VQ::Texts::FilterDlgOk), this);
    cancelButton_ = new QPushButton(FromCp932(VQ::Texts::FilterDlgCancel), this);
    okButton_->setDefault(true);
    // The buttons take their control ids as object names, in the same way AddIntParameter names
    // the slider and edit.
    previewBox_->setObjectName(QStringLiteral("3009"));
    defaultsButton_->setObjectName(QStringLiteral("3010"));
    okButton_->setObjectName(QStringLiteral("1"));
    cancelButton_->setObjectName(QStringLiteral("2"));
    row->addWidget(previewBox_);
    row->addWidget(defaultsButton_);
    row->addStretch(1);
    row->addWidget(okButton_);
    row->addWidget(cancelButton_);
    top->addLayout(row);
    // The toggle is ignored while RefreshControls rewrites the box; SetPreview sets the box with
    // signals blocked, so the two do not loop.
    connect(previewBox_, &QCheckBox::toggled, this, [this](bool on) {
        if (!updating_) SetPreview(on);
    });
    connect(defaultsButton_, &QPushButton::clicked, this, [this] { OnDefaults(); });
    connect(okButton_, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { reject(); });
    // Because RequestPreview never restarts a running timer, the timer variant previews 250 ms
    // after the first change in a burst, not after the last one.
    timer_.setSingleShot(true);
    timer_.setInterval(kPreviewTimerMs);
    connect(&timer_, &QTimer::timeout, this, [this] { RunPreviewNow(); });
}

CFilterDialog::~CFilterDialog() = default;

// The stored block replaces the record; when none can be restored, the current record is saved so
// that a block exists from then on. The base is then called with restoreNow false, so it only
// decides whether OK stores.
bool CFilterDialog::UseStoredSettings(bool restoreNow, bool storeOnOk) {
    if (restoreNow && !RestoreDialogSettings(*this, DialogId())) SaveDialogSettings(*this, DialogId());
    return CTovDialog::UseStoredSettings(false, storeOnOk);
}

bool CFilterDialog::RestoreSettings(const std::uint8_t* data, std::int32_t size) {
    // A null block, or one of another size, is refused and the record is left untouched; for
    // example, a two-field dialog refuses 12 bytes because it expects 8.
    if (!data || size != GetSettingsSize()) return false;
    std::memcpy(record_, data, static_cast<size_t>(size));
    ClampRecord();
    return true;
}

// The settings are exactly the record: fieldCount 32-bit fields, so two fields give 8 bytes.
std::int32_t CFilterDialog::GetSettingsSize() { return fieldCount_ * static_cast<std::int32_t>(sizeof(std::int32_t)); }

bool CFilterDialog::StoreSettings(std::uint8_t* buffer, std::int32_t size) {
    if (!buffer || size != GetSettingsSize()) return false;
    std::memcpy(buffer, record_, static_cast<size_t>(size));
    return true;
}

void CFilterDialog::ApplyCurrent() { RunFilter(record_, kFilterRun); }

// Stops any timer left from an earlier opening and rewrites the controls from the record, which
// UseStoredSettings may have replaced.
void CFilterDialog::OnInitDialog() {
    // The preview starts off at every opening.
    preview_ = false;
    previewAfterDrag_ = false;
    timer_.stop();
    RefreshControls();
}

// The record is copied into lastPreviewed before the run, so a later RequestPreview with unchanged
// values does nothing; stopping the timer first keeps a queued timeout from running the same
// values again.
void CFilterDialog::RunPreviewNow() {
    timer_.stop();
    std::memcpy(lastPreviewed_, record_, static_cast<size_t>(GetSettingsSize()));
    RunFilter(record_, kFilterRun);
}

// Nothing runs while the preview is off or while the record equals the last preview. The immediate
// variant runs at once, even during a drag; the timer variant is held by a drag until
// SetDragging(false), otherwise it starts the timer.
void CFilterDialog::RequestPreview() {
    if (!preview_) return;
    if (std::memcmp(lastPreviewed_, record_, static_cast<size_t>(GetSettingsSize())) == 0) return;
    if (variant_ == PreviewVariant::kImmediate) {
        RunPreviewNow();
        return;
    }
    if (dragging_) {
        previewAfterDrag_ = true;
        return;
    }
    if (!timer_.isActive()) timer_.start();
}

// A request held during the drag is replayed once when the drag ends; the exchange clears the
// flag, so a second end replays nothing.
void CFilterDialog::SetDragging(bool dragging) {
    dragging_ = dragging;
    if (!dragging && std::exchange(previewAfterDrag_, false)) RequestPreview();
}

// Keeps preview_ and the checkbox in step without re-entering through the toggled signal.
void CFilterDialog::SetPreview(bool on) {
    preview_ = on;
    if (previewBox_->isChecked() != on) {
        const QSignalBlocker block(previewBox_);
        previewBox_->setChecked(on);
    }
    if (on) {
        lastPreviewed_[0] = 0;  // never equal to the record: one preview runs
        RequestPreview();
    } else {
        // Turning the preview off drops a pending timer and runs with a null record, which returns
        // the layer to its pixels from before the preview.
        timer_.stop();
        RunFilter(nullptr, kFilterRun);
    }
}

// A timer that is still pending means its values were never previewed, so they run as the apply. A
// preview that already shows the record is kept by a null record, with no second run.
void CFilterDialog::accept() {
    if (variant_ == PreviewVariant::kTimer && timer_.isActive()) {
        timer_.stop();
        RunFilter(record_, kFilterApply);
    } else if (preview_ && std::memcmp(lastPreviewed_, record_, static_cast<size_t>(GetSettingsSize())) == 0) {
        RunFilter(nullptr, kFilterApply);
    } else {
        // Preview off, or a change not previewed yet: the newest values run.
        RunFilter(record_, kFilterApply);
    }
    done(QDialog::Accepted);
}

// Cancel, ESC and closing all stop the timer and run in cancel mode with a null record; the record
// keeps the values the user set.
void CFilterDialog::reject() {
    timer_.stop();
    RunFilter(nullptr, kFilterCancel);
    done(QDialog::Rejected);
}

void CFilterDialog::OnDefaults() {
    SetDefaults();
    // Forces the next RequestPreview to run even when the defaults equal the last previewed
    // values.
    lastPreviewed_[0] = 0;
    RefreshControls();
    RequestPreview();
}

// Adds one row (label, slider and edit in columns 0 to 2 of the next grid row). The handlers
// capture the row's index in params_, which is also the value returned.
int CFilterDialog::AddIntParameter(const char* label, int field, int minimum, int maximum, int sliderId, int editId,
                                   int maxLength) {
    const int index = static_cast<int>(params_.size());
    const int row = grid_->rowCount();
    auto* slider = new FCustomSimpleSlider(this);
    auto* edit = new QLineEdit(this);
    slider->minimum = minimum;
    slider->maximum = maximum;
    // The slider starts at the minimum; RefreshControls, called from OnInitDialog, later shows the
    // record's value.
    slider->value[0] = minimum;
    slider->setMinimumSize(160, 22);
    edit->setMaximumWidth(60);
    grid_->setColumnStretch(1, 1);
    // By default the edit takes the longer of the two limits' texts plus one: 0..100 gives 3+1 = 4
    // characters, and -50..50 also gives 4.
    edit->setMaxLength(maxLength > 0 ? maxLength
                                     : std::max(QString::number(minimum).size(), QString::number(maximum).size()) + 1);
    if (sliderId) {
        slider->SetControlId(sliderId);
        slider->setObjectName(QString::number(sliderId));
    }
    if (editId) edit->setObjectName(QString::number(editId));
    auto* caption = new QLabel(FromCp932(label), this);
    grid_->addWidget(caption, row, 0);
    grid_->addWidget(slider, row, 1);
    grid_->addWidget(edit, row, 2);
    params_.push_back({field, minimum, maximum, edit, slider, caption});
    connect(edit, &QLineEdit::textChanged, this, [this, index] { OnEditChanged(index); });
    connect(edit, &QLineEdit::editingFinished, this, [this, index] { OnEditFinished(index); });
    slider->SetNotifyHandler([this, index](const SliderNotifyRecord& n) { OnSliderNotify(index, n.code); });
    return index;
}

void CFilterDialog::RefreshControls() {
    // updating_ makes OnEditChanged ignore the setText calls below, so rewriting the controls
    // neither writes the record nor requests a preview.
    updating_ = true;
    for (const Param& p : params_) {
        // Only the shown value is clamped to the row's range; the record keeps whatever it holds.
        const int value = std::clamp(record_[p.field], p.minimum, p.maximum);
        SetSliderValue(p, value);
        p.edit->setText(QString::number(value));
    }
    {
        const QSignalBlocker block(previewBox_);
        previewBox_->setChecked(preview_);
    }
    updating_ = false;
}

// Only the limits used for clamping and the slider's bounds change; the slider's current value and
// the record stay as they are until the next RefreshControls.
void CFilterDialog::SetParameterRange(int index, int minimum, int maximum, int maxLength) {
    Param& p = params_[static_cast<std::size_t>(index)];
    p.minimum = minimum;
    p.maximum = maximum;
    p.slider->minimum = minimum;
    p.slider->maximum = maximum;
    if (maxLength > 0) p.edit->setMaxLength(maxLength);
    p.slider->update();
}

void CFilterDialog::SetSliderValue(const Param& p, int value) {
    p.slider->InvalidatePart(5);
    p.slider->value[0] = value;
    p.slider->InvalidatePart(1);
}

// The preview runs when the thumb is let go, or at once for a key.
void CFilterDialog::OnSliderNotify(int index, int code) {
    // A change reported as kNone returns without touching the record.
    const Param& p = params_[index];
    const SliderChange change = ReadSliderChange(*p.slider, code);
    if (change == SliderChange::kNone) return;
    // notifying_ keeps the setText below from entering OnEditChanged, which would otherwise
    // preview the value before the slide is finished.
    notifying_ = true;
    record_[p.field] = p.slider->value[0];
    p.edit->setText(QString::number(p.slider->value[0]));
    notifying_ = false;
    ParameterChanged(index);
    if (change == SliderChange::kFinished) RequestPreview();
}

void CFilterDialog::OnEditChanged(int index) {
    // Text set by RefreshControls or OnSliderNotify is not a user edit and is ignored.
    if (updating_ || notifying_) return;
    const Param& p = params_[index];
    // The text is read up to its first non-digit and clamped, so "999" typed in a 0..100 row
    // writes 100 while the edit still shows 999.
    const auto value = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(LeadingInteger(p.edit->text()), p.minimum, p.maximum));
    record_[p.field] = value;
    SetSliderValue(p, value);
    ParameterChanged(index);
    RequestPreview();
}

// On Enter or loss of focus, the text is replaced by the slider's value, which is already clamped;
// the blocker keeps this from counting as a new edit.
void CFilterDialog::OnEditFinished(int index) {
    const Param& p = params_[index];
    const QSignalBlocker block(p.edit);
    p.edit->setText(QString::number(p.slider->value[0]));
}
