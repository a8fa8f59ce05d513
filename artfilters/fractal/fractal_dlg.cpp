/*
 * Builds the fractal filter's Qt dialog: a square preview widget that draws the preview model's
 * pictures, a progress strip under it, and setting controls that write straight into the shared
 * settings object. The model drives rendering through callbacks the constructor installs.
 * startTimer and stopTimer run a QTimer whose ticks call Tick with a time budget, and repaint
 * updates the preview and the strip. Control handlers write settings_ and then go through
 * AfterValueChange, which clears any pan and asks the model either to recolour or to render again.
 * The controls are filled and the preview sized only on the first show, and only after that do
 * changes start renderings.
 */
#include "artfilters/fractal/fractal_dlg.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "ui/param_file_dlg.h"
#include "artfilters/fractal_texts.h"
#include "platform/win_path.h"
#include "ui/controls/custom_slider.h"
#include "ui/qt_text.h"

namespace fractal_dlg {

// The image starts this far inside the preview frame.
constexpr int kInset = 2;

// Wraps the pixel buffer without copying it, so the image must be drawn before the vector changes.
// Rows are side * 4 bytes apart, one 32-bit pixel each; with a 250 pixel frame the side is 246 and
// a row is 984 bytes.
QImage ImageOf(const std::vector<std::uint32_t>& pixels, int side) {
    return QImage(reinterpret_cast<const uchar*>(pixels.data()), side, side, side * 4, QImage::Format_RGB32);
}

// The sunken black frame with the preview picture inside it.
class PreviewView : public QWidget {
public:
    // Named by its id, like the other controls, so it can be found by number.
    explicit PreviewView(FilterFractalDlg& dlg) : QWidget(&dlg), dlg_(dlg) {
        setObjectName(QString::number(FilterFractalDlg::kPreview));
    }

protected:
    // Black fill with a sunken edge: the dark pen goes on the top and left lines, the light pen on
    // the right and bottom. With no side or no shown picture only the frame is drawn.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(0, 0, width() - 1, 0);
        p.drawLine(0, 0, 0, height() - 1);
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(width() - 1, 0, width() - 1, height() - 1);
        p.drawLine(0, height() - 1, width() - 1, height() - 1);
        const VQ::FractalPreview& m = dlg_.preview_;
        const int side = m.Side();
        if (side <= 0 || m.Shown().empty()) return;
        const QRect image(kInset, kInset, side, side);
        // Clipping to the image keeps shifted pictures from drawing over the frame's edge lines.
        p.setClipRect(image);
        if (m.MouseMode() == 2) {
            // The picture follows the pointer; what it uncovers is black.
            p.fillRect(image, Qt::black);
            p.drawImage(image.topLeft() + QPoint(m.DragDx(), m.DragDy()), ImageOf(m.Shown(), side));
        } else {
            p.drawImage(image.topLeft(), ImageOf(m.Shown(), side));
            // After a pan the dragged picture stays until the new one is complete.
            if (m.PanPending() && !m.Dragged().empty())
                p.drawImage(image.topLeft() + QPoint(m.PanDx(), m.PanDy()), ImageOf(m.Dragged(), side));
        }
        // Clipping is dropped so the document frame may reach past the image onto the border.
        p.setClipping(false);
        if (dlg_.settings_.showDocumentSize) {
            const VQ::FractalPreview::FrameRect f = m.DocumentFrame();
            p.setPen(QPen(Qt::black, 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            // A QRect made from two corner points includes both, so right and bottom are the last
            // pixels covered.
            p.drawRect(QRect(QPoint(f.left, f.top), QPoint(f.right, f.bottom)));
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Only the left and right buttons reach the model; the flag tells it the right one was
        // pressed.
        if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
        // Widget positions become image positions by taking off the inset, so widget point (2, 2)
        // is image point (0, 0).
        const QPoint at = e->position().toPoint() - QPoint(kInset, kInset);
        dlg_.preview_.Press(at.x(), at.y(), e->button() == Qt::RightButton);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const QPoint at = e->position().toPoint() - QPoint(kInset, kInset);
        dlg_.preview_.Move(at.x(), at.y());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
        // Whether Shift was held at release is passed on to the model.
        dlg_.preview_.Release((e->modifiers() & Qt::ShiftModifier) != 0);
    }

private:
    FilterFractalDlg& dlg_;
};

// The black bar under the preview while a rendering goes on.
class ProgressStrip : public QWidget {
public:
    ProgressStrip(QWidget* parent, const VQ::FractalPreview& model) : QWidget(parent), model_(model) {}

protected:
    // Button-coloured while the model reports complete; otherwise a black bar as wide as the
    // model's progress width.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        if (!model_.Complete()) p.fillRect(QRect(0, 0, model_.ProgressWidth(), height()), Qt::black);
    }

private:
    // A reference to the dialog's model, so the strip must not outlive the dialog.
    const VQ::FractalPreview& model_;
};

}  // namespace fractal_dlg

using fractal_dlg::kInset;

namespace {

// The column of the settings, right of the preview, and its width.
constexpr int kFractalDlgRight = 272, kFractalDlgColumn = 118;

QString FractalNumber(std::int64_t v) { return QString::number(v); }

// An id of 0 leaves the label without an object name.
QLabel* FractalLabel(QWidget* parent, const char* text, QRect at, int id = 0) {
    auto* l = new QLabel(UiText(text), parent);
    l->setGeometry(at);
    if (id) l->setObjectName(QString::number(id));
    return l;
}

}  // namespace

// The controls are built here but filled only at the first show. The callbacks capture this, and
// the destructor clears them again.
FilterFractalDlg::FilterFractalDlg(QWidget* parent, VQ::FractalSettings& settings)
    : QDialog(parent), settings_(settings), preview_(settings) {
    setWindowTitle(UiText(VQ::Texts::FractalTitle));
    timer_.setInterval(VQ::FractalPreview::kTimerMs);
    connect(&timer_, &QTimer::timeout, this, [this] { OnTick(); });
    preview_.startTimer = [this] { timer_.start(); };
    preview_.stopTimer = [this] { timer_.stop(); };
    // The null checks cover a repaint asked for before BuildControls has made the two widgets.
    preview_.repaint = [this] {
        if (previewView_) previewView_->update();
        if (progress_) progress_->update();
    };
    BuildControls();
}

FilterFractalDlg::~FilterFractalDlg() {
    timer_.stop();
    // Clears the callbacks before the members are destroyed, so none of them points into the
    // dialog while it is torn down.
    preview_.startTimer = preview_.stopTimer = preview_.repaint = nullptr;
}

void FilterFractalDlg::SetTargetSize(int width, int height) {
    renderer().SetTargetSize(width, height);
    // The same size goes to the renderer and to the preview model's label size.
    preview_.labelWidth = width;
    preview_.labelHeight = height;
}

void FilterFractalDlg::BuildControls() {
    previewView_ = new fractal_dlg::PreviewView(*this);
    // A provisional frame; SetUpPreview later trims it to a square.
    previewView_->setGeometry(10, 10, 250, 250);
    progress_ = new fractal_dlg::ProgressStrip(this, preview_);
    BuildSettingControls();
    BuildButtons();
    // Signals are connected only after every control exists, since the handlers touch several of
    // them.
    ConnectSettingControls();
}

void FilterFractalDlg::BuildSettingControls() {
    constexpr int right = kFractalDlgRight, column = kFractalDlgColumn;
    FractalLabel(this, VQ::Texts::FractalKindLabel, {right, 10, column, 18});
    kind_ = new QComboBox(this);
    kind_->setObjectName(FractalNumber(kKind));
    kind_->setGeometry(right, 28, column, 24);
    for (const char* name : {VQ::Texts::FractalKind0, VQ::Texts::FractalKind1, VQ::Texts::FractalKind2,
                             VQ::Texts::FractalKind3, VQ::Texts::FractalKind4, VQ::Texts::FractalKind5,
                             VQ::Texts::FractalKind6})
        kind_->addItem(UiText(name));

    FractalLabel(this, VQ::Texts::FractalIterationsLabel, {right, 58, column, 18});
    iterations_ = new QLineEdit(this);
    iterations_->setObjectName(FractalNumber(kIterations));
    iterations_->setGeometry(right, 76, 60, 22);
    // Four characters cover the 1 to 9999 bounds the handler reads with.
    iterations_->setMaxLength(4);

    constantLabels_[0] = FractalLabel(this, VQ::Texts::FractalConstantLabel, {right, 104, column, 18}, kConstantLabel);
    constantLabels_[1] = FractalLabel(this, VQ::Texts::FractalRealLabel, {right, 126, 44, 18}, kRealLabel);
    constantLabels_[2] = FractalLabel(this, VQ::Texts::FractalImaginaryLabel, {right, 152, 44, 18}, kImaginaryLabel);
    constantRe_ = new QLineEdit(this);
    constantRe_->setObjectName(FractalNumber(kConstantRe));
    constantRe_->setGeometry(right + 46, 124, column - 46, 22);
    constantIm_ = new QLineEdit(this);
    constantIm_->setObjectName(FractalNumber(kConstantIm));
    constantIm_->setGeometry(right + 46, 150, column - 46, 22);
    // Both constant fields take up to nine characters.
    for (QLineEdit* e : {constantRe_, constantIm_}) e->setMaxLength(9);

    FractalLabel(this, VQ::Texts::FractalColoringLabel, {right, 180, column, 18});
    coloring_ = new QComboBox(this);
    coloring_->setObjectName(FractalNumber(kColoring));
    coloring_->setGeometry(right, 198, column, 24);
    // The items are numbered from 1 on screen, while the stored coloring index counts from 0.
    for (int i = 1; i <= VQ::kFractalColoringCount; ++i)
        coloring_->addItem(UiText(VQ::Texts::FractalColoringStem) + FractalNumber(i));

    FractalLabel(this, VQ::Texts::FractalStepLabel, {right, 228, column, 18});
    stepSlider_ = new FCustomSimpleSlider(this);
    stepSlider_->setObjectName(FractalNumber(kStepSlider));
    stepSlider_->SetControlId(kStepSlider);
    stepSlider_->setGeometry(right, 246, 84, 22);
    stepSlider_->minimum = 1;
    stepSlider_->maximum = 99;
    stepEdit_ = new QLineEdit(this);
    stepEdit_->setObjectName(FractalNumber(kStepEdit));
    stepEdit_->setGeometry(right + 88, 246, column - 88, 22);
    // Two digits match the slider's 1 to 99 range.
    stepEdit_->setMaxLength(2);

    showDocSize_ = new QCheckBox(UiText(VQ::Texts::FractalShowDocSize), this);
    showDocSize_->setObjectName(FractalNumber(kShowDocSize));
    showDocSize_->setGeometry(10, 284, 250, 20);
}

void FilterFractalDlg::BuildButtons() {
    constexpr int right = kFractalDlgRight, column = kFractalDlgColumn;
    auto button = [this](const char* text, int id, QRect at) {
        auto* b = new QPushButton(UiText(text), this);
        b->setObjectName(FractalNumber(id));
        b->setGeometry(at);
        // Without auto-default, a focused button does not take over Enter, which stays with OK,
        // set as default below.
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* defaults = button(VQ::Texts::FractalDefaults, kDefaults, {10, 312, 80, 26});
    QPushButton* file = button(VQ::Texts::FractalFile, kFile, {96, 312, 80, 26});
    QPushButton* ok = button(VQ::Texts::FractalDone, kOk, {right - 42, 312, 78, 26});
    QPushButton* cancel = button(VQ::Texts::FractalCancel, kCancel, {right + 40, 312, 78, 26});
    ok->setDefault(true);
    // The width is 272 + 118 + 10 = 400 pixels and the height 348.
    setFixedSize(right + column + 10, 348);

    connect(defaults, &QPushButton::clicked, this, [this] { OnInitialSettings(); });
    connect(file, &QPushButton::clicked, this, [this] { OnParameterFiles(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void FilterFractalDlg::ConnectSettingControls() {
    // Each edit reads the text with bounds 1 to 9999 and renders again, not just recolours.
    connect(iterations_, &QLineEdit::textChanged, this, [this](const QString& t) {
        settings_.maxIterations = VQ::FractalTextToInt(SystemText(t), 1, 9999);
        AfterValueChange(false);
    });
    connect(constantRe_, &QLineEdit::textChanged, this, [this](const QString& t) {
        settings_.constantRe = VQ::FractalTextToDouble(SystemText(t));
        AfterValueChange(false);
    });
    connect(constantIm_, &QLineEdit::textChanged, this, [this](const QString& t) {
        settings_.constantIm = VQ::FractalTextToDouble(SystemText(t));
        AfterValueChange(false);
    });
    // When OnStepSlider sets this text, notifying_ is set: the step is stored, but the slider is
    // not written back and nothing recolours until the slider reports it is finished.
    connect(stepEdit_, &QLineEdit::textChanged, this, [this](const QString& t) {
        settings_.colorStep = VQ::FractalTextToInt(SystemText(t), 1, 99);
        // The slider's own steps recolour when it is let go.
        if (notifying_) return;
        SetSliderStep(settings_.colorStep);
        AfterValueChange(true);
    });
    stepSlider_->SetNotifyHandler([this](const SliderNotifyRecord& n) { OnStepSlider(n.code); });
    // activated fires only for user choices. UpdateControls sets texts without blocking signals,
    // so the edit handlers can also run AfterValueChange before its own Refresh.
    connect(kind_, &QComboBox::activated, this, [this](int index) {
        settings_.kind = std::clamp(index, 0, VQ::kFractalKindCount - 1);
        preview_.ClearPan();
        EnableConstant();
        VQ::ApplyFractalKindDefaults(settings_);
        UpdateControls();
    });
    connect(coloring_, &QComboBox::activated, this, [this](int index) {
        settings_.coloringType = std::clamp(index, 0, VQ::kFractalColoringCount - 1);
        AfterValueChange(true);
    });
    // The document frame is only an overlay, so a repaint is enough and no rendering starts.
    connect(showDocSize_, &QCheckBox::clicked, this, [this](bool on) {
        settings_.showDocumentSize = on ? 1 : 0;
        previewView_->update();
    });
}

// OnInitDialog runs once, before the base class shows the dialog.
void FilterFractalDlg::showEvent(QShowEvent* event) {
    if (!initialised_) {
        initialised_ = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void FilterFractalDlg::OnInitDialog() {
    {
        // Filling the controls is not a change of the settings.
        const QSignalBlocker b2(stepEdit_), b3(iterations_), b4(constantRe_), b5(constantIm_);
        SetSliderStep(settings_.colorStep);
        stepEdit_->setText(FractalNumber(settings_.colorStep));
        iterations_->setText(FractalNumber(settings_.maxIterations));
        constantRe_->setText(UiText(VQ::FormatFractalConstant(settings_.constantRe)));
        constantIm_->setText(UiText(VQ::FormatFractalConstant(settings_.constantIm)));
    }
    // setCurrentIndex and setChecked do not emit activated or clicked, so these three need no
    // blockers.
    kind_->setCurrentIndex(std::clamp(settings_.kind, 0, VQ::kFractalKindCount - 1));
    coloring_->setCurrentIndex(std::clamp(settings_.coloringType, 0, VQ::kFractalColoringCount - 1));
    showDocSize_->setChecked(settings_.showDocumentSize != 0);
    // Centres the dialog on the parent's top-level window.
    if (parentWidget()) move(parentWidget()->window()->geometry().center() - rect().center());
    EnableConstant();
    // Comes last because it reads the preview's geometry and then starts the model.
    SetUpPreview();
}

// With the 250 by 250 frame, t is 250 and the square is unchanged. The side is 246, and the strip
// starts at x 12, just under the image plus the gap.
void FilterFractalDlg::SetUpPreview() {
    // The largest square centred in the frame; the image is 2 pixels inside it.
    const QRect frame = previewView_->geometry();
    const int t = std::min(frame.width(), frame.height());
    const QRect square(frame.left() + (frame.width() - t) / 2, frame.top() + (frame.height() - t) / 2, t, t);
    previewView_->setGeometry(square);
    previewView_->show();
    const int side = t - 2 * kInset;
    progress_->setGeometry(square.left() + kInset, square.top() + kInset + side + VQ::FractalPreview::kProgressGap,
                           side, VQ::FractalPreview::kProgressHeight);
    // The model learns its picture side only after the widgets are placed.
    preview_.SetUp(side);
}

void FilterFractalDlg::EnableConstant() {
    const bool on = VQ::FractalConstantEnabled(settings_.kind);
    for (QWidget* w : {static_cast<QWidget*>(constantRe_), static_cast<QWidget*>(constantIm_),
                       static_cast<QWidget*>(constantLabels_[0]), static_cast<QWidget*>(constantLabels_[1]),
                       static_cast<QWidget*>(constantLabels_[2])})
        w->setEnabled(on);
}

void FilterFractalDlg::AfterValueChange(bool coloring) {
    preview_.ClearPan();
    progress_->update();
    // Before the first show only the pan is cleared and the strip repainted; no rendering starts.
    if (!initialised_) return;
    if (coloring) {
        // Counts the recolourings asked for.
        ++coloringRuns_;
        preview_.ColoringChanged();
    } else {
        preview_.Refresh();
    }
}

void FilterFractalDlg::SetSliderStep(int step) {
    stepSlider_->InvalidatePart(5);
    stepSlider_->value[0] = step;
    stepSlider_->InvalidatePart(1);
}

// Every change writes the edit; the colours follow when the slider is let
// go, or at once for a key.
void FilterFractalDlg::OnStepSlider(int code) {
    // Changes classed as none are ignored.
    const SliderChange change = ReadSliderChange(*stepSlider_, code);
    if (change == SliderChange::kNone) return;
    notifying_ = true;
    stepEdit_->setText(FractalNumber(stepSlider_->value[0]));
    notifying_ = false;
    // Only a finished change recolours, so intermediate slider steps update just the edit.
    if (change == SliderChange::kFinished) AfterValueChange(true);
}

void FilterFractalDlg::UpdateControls() {
    iterations_->setText(FractalNumber(settings_.maxIterations));
    constantRe_->setText(UiText(VQ::FormatFractalConstant(settings_.constantRe)));
    constantIm_->setText(UiText(VQ::FormatFractalConstant(settings_.constantIm)));
    kind_->setCurrentIndex(std::clamp(settings_.kind, 0, VQ::kFractalKindCount - 1));
    coloring_->setCurrentIndex(std::clamp(settings_.coloringType, 0, VQ::kFractalColoringCount - 1));
    stepEdit_->setText(FractalNumber(settings_.colorStep));
    // The texts set above can already fire the edit handlers; this refresh runs only once the
    // dialog is initialised.
    if (initialised_) preview_.Refresh();
}

void FilterFractalDlg::OnInitialSettings() {
    VQ::ApplyFractalInitialSettings(settings_);
    // setChecked emits no clicked signal, so the preview is repainted directly below.
    showDocSize_->setChecked(false);
    EnableConstant();
    preview_.ClearPan();
    progress_->update();
    previewView_->update();
    UpdateControls();
}

void FilterFractalDlg::OnParameterFiles() {
    const std::string folder = VQ::FractalParamFolder(renderer().folders);
    if (const std::optional<std::string> real = platform::ToRealPath(folder)) {
        std::error_code ec;
        // Created when the folder maps to a real path.
        std::filesystem::create_directories(*real, ec);  // a failure shows as an empty list
    }
    CParamFileIODlg files(false, this);
    files.extension = ".VRD";
    files.folder = folder;
    files.file = VQ::MakeFractalParamFile(settings_, VQ::Texts::FractalFileDescription);
    // Anything but a load leaves the settings as they were; a file TakeFractalParamFile refuses
    // also changes nothing shown.
    if (files.exec() != CParamFileIODlg::kLoaded) return;
    if (!VQ::TakeFractalParamFile(files.file, VQ::Texts::FractalFileDescription, settings_)) return;
    EnableConstant();
    UpdateControls();
}

void FilterFractalDlg::OnTick() {
    QElapsedTimer clock;
    clock.start();
    // Each tick gives the model a predicate that turns true once kTickBudgetMs has passed since
    // the tick began.
    preview_.Tick([&] { return clock.elapsed() > VQ::FractalPreview::kTickBudgetMs; });
}

void FilterFractalDlg::done(int result) {
    // Stopping first means no tick reaches the model after accept or reject.
    timer_.stop();
    QDialog::done(result);
}
