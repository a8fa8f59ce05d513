#pragma once
// A square picture of a filter dialog (a dial, a grid, a thumbnail): its
// owner draws it into an image, shown centred in the largest square that
// fits; presses, moves and releases go to the owner.
#include <functional>

#include <QImage>
#include <QWidget>

class QMouseEvent;
class QPalette;

// A direction dial of side pixels: a circle with 16 ticks and a hand from
// the centre towards (-cos psi, -sin psi), psi in degrees.
QImage FilterDialImage(int side, const QPalette& palette, double psiDegrees);

class FilterPictureSquare : public QWidget {
public:
    explicit FilterPictureSquare(QWidget* parent);
    // The largest square centred in the widget.
    QRect Square() const;
    QImage image;
    std::function<void(QMouseEvent*)> onPress, onMove, onRelease;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
