/*
 * Builds the single-hue dialog and its own preview protocol over the filter dialog base. Each of
 * three rows, a slider and an edit, writes the dialog's record through Field. Every change
 * repaints the bars and slider ramps and restarts a single-shot timer; when it fires, the filter
 * runs only if the values or the switch differ from the last run. OK and Cancel stop the timer and
 * then apply, keep or revert through Run, which tracks whether a preview is shown. The command
 * copies the record's four integers into the engine filter.
 */
#include "artfilters/filters/color_change_hue_one_dlg.h"

#include <algorithm>
#include <cstring>

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>

#include "artfilters/artfilters_texts.h"
#include "ui/controls/custom_slider.h"
#include "ui/qt_text.h"

namespace {

// The hue bar: 180 stripes from 180 degrees through 0 to 178, drawn once
// into a picture of the control's size.
class HueOneHueBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        // The picture is rebuilt only when the size changes; the stripes never depend on the
        // record.
        if (picture_.size() != size()) {
            picture_ = QImage(size(), QImage::Format_RGB32);
            for (int x = 0; x < width(); ++x) {
                // std::max guards against a zero width, and std::min keeps k at most 179.
                const int k = std::min(179, x * 180 / std::max(1, width()));
                for (int y = 0; y < height(); ++y) picture_.setPixel(x, y, 0xFF000000u | HueBarColour(k));
            }
        }
        QPainter(this).drawImage(0, 0, picture_);
    }

private:
    QImage picture_;
};

// The result bar: 200 stripes of the record's hue, saturation and lightness.
class HueOneResultBar : public QWidget {
public:
    HueOneResultBar(QWidget* parent, const HueOneRecord& record) : QWidget(parent), record_(record) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int w = std::max(1, width());
        for (int i = 0; i < 200; ++i) {
            // The width is split evenly among 200 stripes; below 200 pixels each stripe still gets
            // one pixel, and later stripes paint over earlier ones.
            const int x1 = i * w / 200, x2 = (i + 1) * w / 200;
            painter.fillRect(x1, 0, std::max(1, x2 - x1), height(), QColor(QRgb(ResultBarColour(record_, i))));
        }
    }

private:
    // Refers to the dialog's live record, so each repaint shows the current values.
    const HueOneRecord& record_;
};

// A decimal integer with an optional sign; 0 when the text has none.
long long HueOneLeadingInteger(const QString& text) {
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
    long long value = 0;
    // Reading stops at the first non-digit, so 12ab gives 12, and a lone sign gives 0. The value
    // saturates at 2 to the 40th so long runs of digits cannot overflow.
    for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) value = std::min(value * 10 + (t[i].unicode() - u'0'), 1LL << 40);
    return negative ? -value : value;
}

}  // namespace

ColorChangeHueOneDlg::ColorChangeHueOneDlg(QWidget* parent)
    : CFilterDialog(kTemplateId, parent, &record_.hue, lastPreviewedFields_, 4) {
    namespace T = VQ::Texts;
    setWindowTitle(UiText(T::HueOneDlgTitle));
    // This dialog's own protocol replaces the base's on its switch and button.
    disconnect(PreviewBox(), nullptr, this, nullptr);
    disconnect(DefaultsButton(), nullptr, this, nullptr);
    PreviewBox()->setObjectName(QStringLiteral("4067"));
    DefaultsButton()->setObjectName(QStringLiteral("4066"));
    // updating_ keeps RefreshRows's setChecked from counting as a user switch.
    connect(PreviewBox(), &QCheckBox::toggled, this, [this](bool on) {
        if (!updating_) OnPreviewSwitch(on);
    });
    connect(DefaultsButton(), &QPushButton::clicked, this, [this] { OnHueDefaults(); });

    QGridLayout* grid = ParameterLayout();
    struct Spec {
        int field;
        const char* label;
        int sliderId, editId, minimum, maximum;
    };
    // Rows are laid out hue, saturation, lightness, but rows_ is indexed by field, so saturation
    // is rows_[2].
    const Spec specs[] = {{0, T::HueOneDlgHue, 4062, 4063, -180, 180},
                          {2, T::HueOneDlgSaturation, 4061, 4065, -100, 100},
                          {1, T::HueOneDlgLightness, 4060, 4064, -100, 100}};
    int gridRow = 0;
    for (const Spec& s : specs) {
        Row& row = rows_[s.field];
        row.minimum = s.minimum;
        row.maximum = s.maximum;
        auto* label = new QLabel(UiText(s.label), this);
        row.slider = new FCustomColorSlider(this);
        row.slider->minimum = s.minimum;
        row.slider->maximum = s.maximum;
        row.slider->value[0] = 0;
        row.slider->SetControlId(s.sliderId);
        row.slider->setObjectName(QString::number(s.sliderId));
        row.slider->setMinimumSize(200, 24);
        row.edit = new QLineEdit(this);
        row.edit->setObjectName(QString::number(s.editId));
        row.edit->setMaxLength(4);
        row.edit->setMaximumWidth(60);
        label->setBuddy(row.slider);
        grid->addWidget(label, gridRow, 0);
        grid->addWidget(row.slider, gridRow, 1);
        grid->addWidget(row.edit, gridRow, 2);
        ++gridRow;
        const int field = s.field;
        row.slider->SetNotifyHandler([this, field](const SliderNotifyRecord& n) { OnSliderNotify(field, n); });
        connect(row.edit, &QLineEdit::textChanged, this, [this, field] { OnEditChanged(field); });
        connect(row.edit, &QLineEdit::editingFinished, this, [this, field] {
            // When editing ends, the edit shows the slider's value, so -200 reads -180; the
            // blocker keeps this from reaching OnEditChanged.
            const QSignalBlocker block(rows_[field].edit);
            rows_[field].edit->setText(QString::number(rows_[field].slider->value[0]));
        });
    }
    hueBar_ = new HueOneHueBar(this);
    hueBar_->setObjectName(QStringLiteral("4069"));
    hueBar_->setMinimumHeight(12);
    resultBar_ = new HueOneResultBar(this, record_);
    resultBar_->setObjectName(QStringLiteral("4070"));
    resultBar_->setMinimumHeight(12);
    grid->addWidget(hueBar_, gridRow++, 1);
    grid->addWidget(resultBar_, gridRow++, 1);

    previewTimer_.setSingleShot(true);
    previewTimer_.setInterval(kPreviewDelayMs);
    connect(&previewTimer_, &QTimer::timeout, this, [this] { OnPreviewTimer(); });
}

std::int32_t& ColorChangeHueOneDlg::Field(int field) {
    // Any field other than 0 or 1 means saturation.
    return field == 0 ? record_.hue : field == 1 ? record_.lightness : record_.saturation;
}

void ColorChangeHueOneDlg::SetDefaults() { record_ = HueOneRecord{}; }

void ColorChangeHueOneDlg::ClampRecord() { ClampHueOneRecord(record_); }

void ColorChangeHueOneDlg::OnInitDialog() {
    CFilterDialog::OnInitDialog();
    // The preview always starts off.
    record_.preview = 0;
    sliding_ = false;
    previewTimer_.stop();
    RefreshRows();
}

void ColorChangeHueOneDlg::RefreshRows() {
    // While updating_ is set, the textChanged and toggled signals raised here neither write the
    // record nor restart the timer; only the shown values are clamped.
    updating_ = true;
    for (int field = 0; field < 3; ++field) {
        Row& row = rows_[field];
        const int value = std::clamp(Field(field), row.minimum, row.maximum);
        row.slider->SetThumbValue(0, value);
        row.edit->setText(QString::number(value));
    }
    PreviewBox()->setChecked(record_.preview != 0);
    updating_ = false;
    resultBar_->update();
    // The ramps are repainted because their colours follow the current hue.
    for (const Row& row : rows_) row.slider->update();
}

void ColorChangeHueOneDlg::PaintRamp(int field, const SliderNotifyRecord& n) {
    if (!n.painter || n.rect.Width() <= 0) return;
    const int hue = record_.hue < 0 ? record_.hue + 360 : record_.hue;
    for (int x = 0; x < n.rect.Width(); ++x) {
        // The last column gets the maximum: in a 201-pixel hue ramp, x 0 is -180, x 100 is 0 and x
        // 200 is 180.
        const int v = rows_[field].minimum +
                      (rows_[field].maximum - rows_[field].minimum) * x / std::max(1, n.rect.Width() - 1);
        std::uint32_t colour;
        if (field == 0) colour = HlsDisplayColour(v < 0 ? v + 360 : v, 100, 50);
        else if (field == 2) colour = HlsDisplayColour(hue, (v + 100) / 2, 50);
        else colour = HlsDisplayColour(hue, 100, (v + 100) / 2);
        n.painter->fillRect(n.rect.left + x, n.rect.top, 1, n.rect.Height(), QColor(QRgb(colour)));
    }
}

void ColorChangeHueOneDlg::OnSliderNotify(int field, const SliderNotifyRecord& n) {
    if (n.code == kSliderPaintRamp) {
        PaintRamp(field, n);
        return;
    }
    if (n.code == -12) return;
    Row& row = rows_[field];
    // While dragging, sliding_ makes OnEditChanged ignore the edit.
    if (n.code == kSliderDragBegin || n.code == kSliderDragStep) sliding_ = true;
    // The drag steps already stored the value; the end only focuses the edit with its text
    // selected.
    if (n.code == kSliderDragEnd) {
        sliding_ = false;
        row.edit->setFocus();
        row.edit->selectAll();
    } else {
        Field(field) = row.slider->value[0];
        // The blocker stops the mirrored text from looping back through OnEditChanged.
        const QSignalBlocker block(row.edit);
        row.edit->setText(QString::number(row.slider->value[0]));
    }
    resultBar_->update();
    for (const Row& r : rows_) r.slider->update();
    RestartTimer();
}

void ColorChangeHueOneDlg::OnEditChanged(int field) {
    if (updating_ || sliding_) return;
    Row& row = rows_[field];
    const auto value =
        static_cast<int>(std::clamp<long long>(HueOneLeadingInteger(row.edit->text()), row.minimum, row.maximum));
    Field(field) = value;
    RestartTimer();
    row.slider->SetThumbValue(0, value);
    resultBar_->update();
    for (const Row& r : rows_) r.slider->update();
}

void ColorChangeHueOneDlg::OnPreviewSwitch(bool on) {
    record_.preview = on ? 1 : 0;
    RestartTimer();
}

void ColorChangeHueOneDlg::OnPreviewTimer() {
    previewTimer_.stop();
    // The starting last values, -1 and preview 1, differ from any record opened with the preview
    // off, so the first firing after construction always runs.
    if (record_.hue == lastHue_ && record_.lightness == lastLightness_ && record_.saturation == lastSaturation_ &&
        record_.preview == lastPreview_)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Run(record_.preview ? &record_ : nullptr, kFilterRun);
    QApplication::restoreOverrideCursor();
    lastHue_ = record_.hue;
    lastLightness_ = record_.lightness;
    lastSaturation_ = record_.saturation;
    lastPreview_ = record_.preview;
}

void ColorChangeHueOneDlg::OnHueDefaults() {
    const bool wasOn = record_.preview != 0;
    // The reset also turns the preview off; RefreshRows then unchecks the box without calling
    // OnPreviewSwitch.
    record_ = HueOneRecord{};
    sliding_ = false;
    RefreshRows();
    // The timer then stops and reverts the preview.
    if (wasOn) RestartTimer();
}

void ColorChangeHueOneDlg::Run(const HueOneRecord* record, int mode) {
    RunFilter(record ? &record->hue : nullptr, mode);
    // True only after a preview-mode run with a record; a null run or any other mode clears it.
    previewShown_ = record != nullptr && mode == kFilterRun;
}

void ColorChangeHueOneDlg::accept() {
    // The timer is stopped first so a pending preview cannot fire after the outcome is chosen.
    previewTimer_.stop();
    // same holds only with the preview on and matching the last run; apply then gets no record and
    // the shown preview stays, otherwise apply gets the current record.
    const bool same = record_.hue == lastHue_ && record_.lightness == lastLightness_ &&
                      record_.saturation == lastSaturation_ && record_.preview && record_.preview == lastPreview_;
    Run(same ? nullptr : &record_, kFilterApply);
    previewShown_ = false;
    done(QDialog::Accepted);
}

void ColorChangeHueOneDlg::reject() {
    previewTimer_.stop();
    // A preview switched off whose revert has not run yet is reverted too.
    if (record_.preview || previewShown_) Run(nullptr, kFilterCancel);
    previewShown_ = false;
    done(QDialog::Rejected);
}

void UTovColorChangeHueOneDlg::RunFilter(const std::int32_t* record, int mode) {
    HueOneRecord copy;
    // The values are copied into a record so MakeHueOneFilter can clamp them; a null record gives
    // StartRun a null filter.
    if (record) copy = HueOneRecord{record[0], record[1], record[2], record[3]};
    StartRun(MakeHueOneFilter(record ? &copy : nullptr), mode);
}
