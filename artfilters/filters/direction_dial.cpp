/*
 * Draws the round direction control and turns mouse input on it into a filter record's direction.
 * DirectionDial paints an off-screen square picture (circle, marks, hand) and passes left-button
 * press, drag and release to callbacks. DirectionFilterDialog installs those callbacks, maps each
 * point to a direction through its setup's rule function, writes that into the record and points
 * the hand back at it. The three rule functions measure the point's angle around the centre the
 * same way and differ only in how they round it. AddDirectionPicture must run before the dial
 * reports anything, and ShowDirection does nothing until it has.
 */
#include "artfilters/filters/direction_dial.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QRegion>

#include "artfilters/artfilters_texts.h"
#include "ui/qt_text.h"

DirectionDial::DirectionDial(int controlId, int marks, QWidget* parent) : QWidget(parent), marks_(marks) {
    setObjectName(QString::number(controlId));
    setMinimumSize(64, 64);
    setFocusPolicy(Qt::ClickFocus);
}

void DirectionDial::SetHandAngle(double degrees) {
    hand_ = degrees;
    update();
}

// Kept at least 1, so a control that has not been laid out yet still yields a one-pixel picture.
int DirectionDial::Side() const { return std::max(1, std::min(width(), height())); }

QImage DirectionDial::Picture() const {
    const int side = Side();
    QImage image(side, side, QImage::Format_RGB32);
    const QPalette& pal = palette();
    image.fill(pal.color(QPalette::Window));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(pal.color(QPalette::Base));
    p.setPen(QPen(pal.color(QPalette::Dark), 1));
    p.drawEllipse(QRectF(0.5, 0.5, side - 1, side - 1));
    const double c = side / 2.0;
    // Maps degrees clockwise from straight up to a point at radius r: 0 gives (c, c - r) and 90
    // gives (c + r, c).
    const auto at = [&](double degrees, double r) {
        const double a = degrees * std::numbers::pi / 180.0;
        return QPointF(c + r * std::sin(a), c - r * std::cos(a));
    };
    // Marks are drawn without antialiasing and snapped to whole pixels, so each is a crisp 3 x 3
    // square around its floored point.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < marks_; ++i) {
        const QPointF m = at(360.0 * i / marks_, 0.47 * side);
        p.fillRect(QRectF(std::floor(m.x()) - 1, std::floor(m.y()) - 1, 3, 3), pal.color(QPalette::WindowText));
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(pal.color(QPalette::WindowText), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(c, c), at(hand_, 0.45 * side));
    return image;
}

void DirectionDial::paintEvent(QPaintEvent*) {
    const int side = Side();
    // The picture is centred in the control and clipped to a circle, so the corners of the square
    // are never painted.
    const QRect square((width() - side) / 2, (height() - side) / 2, side, side);
    QPainter p(this);
    p.setClipRegion(QRegion(square, QRegion::Ellipse));
    p.drawImage(square.topLeft(), Picture());
}

void DirectionDial::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    if (onPress) onPress(event->position().toPoint());
}

void DirectionDial::mouseMoveEvent(QMouseEvent* event) {
    // Moves are ignored unless a left press started a drag on this control.
    if (!dragging_) return;
    if (!(event->buttons() & Qt::LeftButton)) {
        // The button went up where this control did not see it.
        dragging_ = false;
        if (onRelease) onRelease(event->position().toPoint());
        return;
    }
    if (onDrag) onDrag(event->position().toPoint());
}

void DirectionDial::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left release that follows a left press ends the drag, so other buttons cannot cut a
    // drag short.
    if (event->button() != Qt::LeftButton || !dragging_) return;
    dragging_ = false;
    if (onRelease) onRelease(event->position().toPoint());
}

namespace {

// Degrees of the point seen from the centre, 0 toward the left, counted
// toward the top, in 0..360.
double DialAngle(QPoint centre, QPoint p) {
    double a = std::atan2(double(centre.y() - p.y()), double(centre.x() - p.x())) * 180.0 / std::numbers::pi;
    if (a < 0) a += 360.0;
    return a;
}

}  // namespace

int EmbossDirectionAt(QPoint centre, QPoint p) {
    const double a = DialAngle(centre, p);
    // Splits the circle into 16 slices of 22.5 degrees and pairs them, so each of eight 45-degree
    // sectors is centred on a multiple of 45. For example a = 100 gives floor 4 and g = 2. The
    // last slice (337.5 and up) gives 8, which is folded to 0.
    int g = (1 + static_cast<int>(std::floor(a / 22.5))) / 2;
    if (g >= 8) g = 0;
    // Shifts the sectors so the one above the centre (g = 2) becomes 0 and the count runs
    // clockwise. A point to the right (a = 180) gives g = 4 and direction 2.
    const int direction = g - 2;
    return direction < 0 ? direction + 8 : direction;
}

int WindDirectionAt(QPoint centre, QPoint p) {
    // Pairs the 45-degree sectors into four quarters centred on the axes. For example a = 100 is
    // sector 2, which is up; sectors 0 and 7 both mean left.
    const int sector = static_cast<int>(std::floor(DialAngle(centre, p) / 45.0));
    if (sector == 1 || sector == 2) return 1;
    if (sector == 3 || sector == 4) return 2;
    if (sector == 5 || sector == 6) return 3;
    return 0;
}

int MotionDirectionAt(QPoint centre, QPoint p) {
    // Rounds to the nearest degree: 359.6 rounds to 360, which wraps to 0.
    const int degrees = static_cast<int>(std::floor(DialAngle(centre, p) + 0.5));
    return degrees >= 360 ? 0 : degrees;
}

// Keeps the record, last-previewed and defaults pointers as given rather than copies, so they must
// outlive the dialog, and defaults must hold fieldCount fields.
DirectionFilterDialog::DirectionFilterDialog(std::int32_t templateId, QWidget* parent, std::int32_t* record,
                                             std::int32_t* lastPreviewed, int fieldCount,
                                             const std::int32_t* defaults)
    : CFilterDialog(templateId, parent, record, lastPreviewed, fieldCount, PreviewVariant::kTimer),
      record_(record),
      lastPreviewed_(lastPreviewed),
      fieldCount_(fieldCount),
      defaults_(defaults) {}

void DirectionFilterDialog::AddDirectionPicture(const PictureSetup& setup) {
    setup_ = setup;
    QGridLayout* grid = ParameterLayout();
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(UiText(VQ::Texts::LightDlgDirection), this), row, 0, Qt::AlignTop);
    picture_ = new DirectionDial(setup.controlId, setup.marks, this);
    picture_->setFixedSize(setup.side, setup.side);
    grid->addWidget(picture_, row, 1, Qt::AlignLeft);
    // A press sets the direction at once, without waiting for the first move, and gives the dial
    // focus.
    picture_->onPress = [this](QPoint p) {
        SetDragging(true);
        TakeDirection(p);
        picture_->setFocus();
    };
    picture_->onDrag = [this](QPoint p) { TakeDirection(p); };
    // The release takes its point first, so the record holds the final direction when the controls
    // are refreshed and the preview is requested.
    picture_->onRelease = [this](QPoint p) {
        TakeDirection(p);
        lastPreviewed_[0] = 0;
        SetDragging(false);
        RefreshControls();
        RequestPreview();
    };
    ShowDirection();
}

void DirectionFilterDialog::SetDefaults() {
    std::copy(defaults_, defaults_ + fieldCount_, record_);
    ShowDirection();
}

void DirectionFilterDialog::OnInitDialog() {
    CFilterDialog::OnInitDialog();
    // Repoints the hand after the base has set the dialog up, so the hand shows the record's
    // current direction.
    ShowDirection();
}

void DirectionFilterDialog::ShowDirection() {
    // Does nothing until AddDirectionPicture has made the dial.
    if (picture_) picture_->SetHandAngle(setup_.handAngle(record_[setup_.field]));
}

void DirectionFilterDialog::TakeDirection(QPoint p) {
    // The rules measure from the dial's Centre, which is integer halves of its edges. The hand is
    // then redrawn from the stored value, so it shows the rounded direction rather than the raw
    // point.
    record_[setup_.field] = setup_.rule(picture_->Centre(), p);
    ShowDirection();
}
