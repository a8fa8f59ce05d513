/*
 * Builds the zoom blur dialog on the shared record. Two radio buttons choose the kind, three
 * integer rows set angle, strength and clear rate, a combo sets precision, and a ZoomSketch beside
 * them paints the record. Every control writes straight into SharedRecord() and then asks for a
 * preview. ShowKind pushes the record back into the buttons, combo, angle range and sketch; it
 * runs after defaults, clamping, dialog start, a kind switch and the end of a drag. A left press
 * on the sketch starts a drag that sets the clear rate from the pointer's distance to the middle.
 */
#include "artfilters/filters/filter_dash_dlg.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>

#include "artfilters/artfilters_texts.h"
#include "ui/qt_text.h"

// The square sketch of the effect: the sharp centre as a circle and short
// streaks at grid points around it.
class ZoomSketch : public QWidget {
public:
    // record_ is kept as a pointer and read on every repaint, so after writing the record a caller
    // only needs update().
    ZoomSketch(const std::int32_t* record, QWidget* parent) : QWidget(parent), record_(record) {
        setObjectName(QString::number(FilterDashDlg::kSketchId));
        setFixedSize(97, 97);
        setFocusPolicy(Qt::ClickFocus);
    }
    int Side() const { return std::min(width(), height()); }
    // With the fixed 97-pixel side this is 47.5, the distance that stands for clear rate 100.
    float Radius() const { return static_cast<float>(Side()) / 2.0f - 1.0f; }
    QPoint Middle() const { return {width() / 2, height() / 2}; }
    std::function<void(QPoint)> onPress, onDrag, onRelease;

protected:
    void paintEvent(QPaintEvent*) override {
        const int side = Side();
        const QRect square((width() - side) / 2, (height() - side) / 2, side, side);
        QPainter p(this);
        p.setClipRect(square);
        const QPalette& pal = palette();
        p.fillRect(square, pal.color(QPalette::Base));
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(square.topLeft(), square.topRight());
        p.drawLine(square.topLeft(), square.bottomLeft());
        const QPointF c = QRectF(square).center();
        // Clear rate as a percentage of the radius, truncated: 50 gives 50 × 47.5 × 0.01 = 23.75,
        // so a circle of radius 23.
        const int clear = static_cast<int>(static_cast<float>(record_[2]) * Radius() * 0.01f);
        p.setPen(pal.color(QPalette::WindowText));
        p.setRenderHint(QPainter::Antialiasing, true);
        p.drawEllipse(c, clear, clear);
        const int strength = record_[1], kind = record_[4], angle = record_[5];
        const int half = side / 2;
        // Grid lines every 32 pixels through the centre (−32, 0 and 32 for half = 48), sampled
        // every 8 pixels along each line, taken both horizontally and vertically.
        for (int line = -half / 32 * 32; line <= half; line += 32)
            for (int t = -half; t <= half; t += 8)
                for (const QPoint g : {QPoint(t, line), QPoint(line, t)}) {
                    const float q = std::hypot(float(g.x()), float(g.y()));
                    if (q <= clear || q == 0) continue;
                    // The streak's half-length grows with the distance past the circle and is
                    // scaled by strength, all in integer steps: side 97, q 40, clear 23 and
                    // strength 50 give 17 × 24 / 48 / 2 = 4, then 4 × 50 / 100 = 2.
                    const int m = (static_cast<int>(q) - clear) * (side / 4) / (side / 2) / 2 * strength / 100;
                    const QPointF at = c + QPointF(g);
                    const QPointF u(-g.x() / q, -g.y() / q);  // toward the centre
                    if (kind == 1) {
                        // Qt's angles turn counter-clockwise with y up, hence the negated y.
                        // Adding 180 turns from the centre-ward direction to the point's own
                        // direction, and the arc of angle degrees is centred on it, in sixteenths
                        // of a degree.
                        const float start = std::atan2(-u.y(), u.x()) * 180.0f / std::numbers::pi_v<float>;
                        const QRectF box(c.x() - q, c.y() - q, 2 * q, 2 * q);
                        p.drawArc(box, int((start + 180.0f - angle / 2.0f) * 16), angle * 16);
                    } else if (angle == 0) {
                        p.drawLine(at - u * m, at + u * m);
                    } else {
                        const float a = angle * std::numbers::pi_v<float> / 180.0f;
                        // The outward direction −u is rotated by the angle. The streak starts m
                        // inside the point and runs 2m along that direction.
                        const QPointF out(-u.x() * std::cos(a) + u.y() * std::sin(a),
                                          -u.x() * std::sin(a) - u.y() * std::cos(a));
                        const QPointF from = at + u * m;
                        p.drawLine(from, from + out * (2 * m));
                    }
                }
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        dragging_ = true;
        if (onPress) onPress(e->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!dragging_) return;
        // A move with the left button already up ends the drag as a release would, covering a
        // release the widget never received.
        if (!(e->buttons() & Qt::LeftButton)) {
            dragging_ = false;
            if (onRelease) onRelease(e->position().toPoint());
        } else if (onDrag) {
            onDrag(e->position().toPoint());
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !dragging_) return;
        dragging_ = false;
        if (onRelease) onRelease(e->position().toPoint());
    }

private:
    const std::int32_t* record_;
    bool dragging_ = false;
};

// Function-local statics outlive each dialog, so the last settings carry over to the next opening;
// both start from the defaults.
std::int32_t* FilterDashDlg::SharedRecord() {
    static std::int32_t record[kDashRecordFields] = {kDashDefaults[0], kDashDefaults[1], kDashDefaults[2],
                                                     kDashDefaults[3], kDashDefaults[4], kDashDefaults[5]};
    return record;
}

std::int32_t* FilterDashDlg::SharedLastPreviewed() {
    static std::int32_t record[kDashRecordFields] = {kDashDefaults[0], kDashDefaults[1], kDashDefaults[2],
                                                     kDashDefaults[3], kDashDefaults[4], kDashDefaults[5]};
    return record;
}

QWidget* FilterDashDlg::Sketch() const { return sketch_; }

FilterDashDlg::FilterDashDlg(QWidget* parent)
    : CFilterDialog(kTemplateId, parent, SharedRecord(), SharedLastPreviewed(), kDashRecordFields,
                    PreviewVariant::kTimer) {
    namespace T = VQ::Texts;
    setWindowTitle(UiText(T::ZoomDlgTitle));
    QGridLayout* grid = ParameterLayout();
    radial_ = new QRadioButton(UiText(T::ZoomDlgRadial), this);
    circular_ = new QRadioButton(UiText(T::ZoomDlgCircular), this);
    radial_->setObjectName(QStringLiteral("3420"));
    circular_->setObjectName(QStringLiteral("3421"));
    grid->addWidget(radial_, 0, 0);
    grid->addWidget(circular_, 0, 1);
    // Record field 5, range −45..45, with three characters to leave room for the minus sign;
    // ShowKind swaps in the circular range when needed.
    const int angle = AddIntParameter(T::ZoomDlgAngle, 5, -45, 45, 3424, 3423, 3);
    Label(angle)->setObjectName(QStringLiteral("3422"));
    AddIntParameter(T::ZoomDlgStrength, 1, 1, 100, 3238, 3239, 3);
    AddIntParameter(T::ZoomDlgClearRate, 2, 0, 100, 3240, 3241, 3);
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(UiText(T::ZoomDlgPrecision), this), row, 0);
    precision_ = new QComboBox(this);
    precision_->setObjectName(QStringLiteral("3242"));
    for (const char* text : {T::ZoomDlgPrecisionLow, T::ZoomDlgPrecisionNormal, T::ZoomDlgPrecisionHigh})
        precision_->addItem(UiText(text));
    grid->addWidget(precision_, row, 1);
    sketch_ = new ZoomSketch(SharedRecord(), this);
    // The sketch spans every parameter row in column 3, including the precision row.
    grid->addWidget(sketch_, 0, 3, row + 1, 1, Qt::AlignTop);
    connect(radial_, &QRadioButton::clicked, this, [this] { SetKind(0); });
    connect(circular_, &QRadioButton::clicked, this, [this] { SetKind(1); });
    connect(precision_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of −1 comes from a combo with no current item and is not a precision.
        if (index < 0) return;
        SharedRecord()[3] = index;
        RequestPreview();
    });
    // A press takes the clear rate without asking for a preview; each drag move asks for one.
    sketch_->onPress = [this](QPoint p) {
        SetDragging(true);
        sketch_->setFocus();
        TakeClearRate(p);
    };
    sketch_->onDrag = [this](QPoint p) {
        TakeClearRate(p);
        RequestPreview();
    };
    sketch_->onRelease = [this](QPoint p) {
        TakeClearRate(p);
        // Zeroing the last previewed record's id makes it differ from the current record, whose id
        // is nonzero, before the final preview request.
        SharedLastPreviewed()[0] = 0;
        SetDragging(false);
        ShowKind();
        RequestPreview();
    };
    ShowKind();
}

void FilterDashDlg::SetDefaults() {
    std::copy(std::begin(kDashDefaults), std::end(kDashDefaults), SharedRecord());
    ShowKind();
}

void FilterDashDlg::ClampRecord() {
    ClampDashRecord(SharedRecord());
    ShowKind();
}

void FilterDashDlg::OnInitDialog() {
    CFilterDialog::OnInitDialog();
    ShowKind();
}

// Switching kinds starts the angle where the other kind makes sense: 0 is a
// pure radial zoom, 45 a circular one.
void FilterDashDlg::SetKind(int kind) {
    std::int32_t* record = SharedRecord();
    // Clicking the already checked button leaves the angle as the user set it.
    if (record[4] == kind) return;
    record[4] = kind;
    record[5] = kind == 1 ? 45 : 0;
    ShowKind();
    RequestPreview();
}

// Radio buttons, the angle's range for the kind, every control and the
// sketch from the record.
void FilterDashDlg::ShowKind() {
    const std::int32_t* record = SharedRecord();
    {
        // Blocked so that setting the combo does not run its handler, which would rewrite field 3
        // and request a preview.
        const QSignalBlocker a(radial_), b(circular_), c(precision_);
        // Any kind other than 1 shows as radial.
        radial_->setChecked(record[4] != 1);
        circular_->setChecked(record[4] == 1);
        precision_->setCurrentIndex(std::clamp(record[3], 0, 2));
    }
    // The circular angle needs only two characters; the radial one needs three for its sign.
    if (record[4] == 1)
        SetParameterRange(kAngle, 1, 90, 2);
    else
        SetParameterRange(kAngle, -45, 45, 3);
    RefreshControls();
    sketch_->update();
}

void FilterDashDlg::TakeClearRate(QPoint p) {
    const QPoint d = p - sketch_->Middle();
    const float distance = std::hypot(float(d.x()), float(d.y()));
    // Distance over the sketch radius, capped at 1 and truncated: 24 pixels below the middle gives
    // 24 / 47.5 × 100 = 50.5, so 50, and any point beyond the circle gives 100.
    SharedRecord()[2] = static_cast<std::int32_t>(std::min(1.0f, distance / sketch_->Radius()) * 100.0f);
    RefreshControls();
    sketch_->update();
}
