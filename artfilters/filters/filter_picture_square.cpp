/*
 * Draws a direction dial into an image, and shows an owner-supplied image centred inside the
 * largest square that fits the widget, passing mouse presses, moves and releases to optional
 * callbacks the owner sets.
 */
#include "artfilters/filters/filter_picture_square.h"

#include <algorithm>

#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QRegion>

QImage FilterDialImage(int side, const QPalette& palette, double psiDegrees) {
    // Degrees to radians, pi over 180.
    constexpr double kRadians = 0.01745329277777778;
    side = std::max(1, side);
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(palette.color(QPalette::Button));
    QPainter painter(&image);
    const QRect circle(0, 0, side, side);
    painter.setClipRegion(QRegion(circle, QRegion::Ellipse));
    painter.setBrush(palette.color(QPalette::Base));
    painter.setPen(QPen(palette.color(QPalette::Dark), 1));
    painter.drawEllipse(circle.adjusted(0, 0, -1, -1));
    const double cx = side / 2.0, cy = side / 2.0;
    for (int i = 0; i < 16; ++i) {
        const double angle = i * 22.5 * kRadians;
        // Tick i sits 22.5 times i degrees clockwise from the top, 47 per cent of the side from
        // the centre; i = 4 gives the tick straight to the right.
        const double x = cx + 0.47 * side * std::sin(angle), y = cy - 0.47 * side * std::cos(angle);
        painter.fillRect(QRectF(std::trunc(x - 1), std::trunc(y - 1), 3, 3), palette.color(QPalette::WindowText));
    }
    const double psi = psiDegrees * kRadians;
    painter.setPen(QPen(palette.color(QPalette::WindowText), 2));
    // In screen coordinates the hand points opposite (cos psi, sin psi), 45 per cent of the side
    // long: psi 0 points left, psi 90 points up.
    painter.drawLine(QPointF(cx, cy), QPointF(cx - 0.45 * side * std::cos(psi), cy - 0.45 * side * std::sin(psi)));
    return image;
}

FilterPictureSquare::FilterPictureSquare(QWidget* parent) : QWidget(parent) { setMinimumSize(120, 120); }

QRect FilterPictureSquare::Square() const {
    const int side = std::min(width(), height());
    return {(width() - side) / 2, (height() - side) / 2, side, side};
}

void FilterPictureSquare::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (image.isNull()) return;
    const QRect square = Square();
    // An image larger than the square gets a negative offset and is cut off by the widget, not
    // scaled.
    painter.drawImage(square.topLeft() + QPoint((square.width() - image.width()) / 2,
                                                (square.height() - image.height()) / 2),
                      image);
}

void FilterPictureSquare::mousePressEvent(QMouseEvent* event) {
    // With no callback set, the event is simply not handled here.
    if (onPress) onPress(event);
}
void FilterPictureSquare::mouseMoveEvent(QMouseEvent* event) {
    if (onMove) onMove(event);
}
void FilterPictureSquare::mouseReleaseEvent(QMouseEvent* event) {
    if (onRelease) onRelease(event);
}
