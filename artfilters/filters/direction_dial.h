#pragma once
// The round direction pictures of the light and directional filters: a
// circle with marks around it and a hand toward the picked direction,
// drawn off screen and copied through a round clip. The dialog turns the
// pressed points into a direction by its own rule.
#include <cstdint>
#include <functional>

#include <QImage>
#include <QPoint>
#include <QWidget>

#include "artfilters/framework/filter_dialog.h"

class DirectionDial : public QWidget {
public:
    // marks: how many marks, evenly from straight up clockwise.
    DirectionDial(int controlId, int marks, QWidget* parent);

    // The hand's angle in degrees clockwise from straight up.
    void SetHandAngle(double degrees);
    double HandAngle() const { return hand_; }
    // The side of the square picture: the smaller edge.
    int Side() const;
    // The control's centre by the dialogs' rule: integer halves of the edges.
    QPoint Centre() const { return {width() / 2, height() / 2}; }
    // The picture as it is painted.
    QImage Picture() const;

    // Press, move with the button held and release, in control coordinates.
    std::function<void(QPoint)> onPress, onDrag, onRelease;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int marks_;
    double hand_ = 0;
    bool dragging_ = false;
};

// The emboss dial's rule: the nearest of eight directions (0 up, clockwise)
// toward the point from the centre.
int EmbossDirectionAt(QPoint centre, QPoint p);
// The motion blur's rule: the angle from the point to the centre, 0 when
// the point is left of it and 90 above, in whole degrees 0..359.
int MotionDirectionAt(QPoint centre, QPoint p);
// The wind pad's rule: 0 left, 1 up, 2 right, 3 down, by quadrant.
int WindDirectionAt(QPoint centre, QPoint p);

// A filter dialog whose direction is picked on such a picture: pressing,
// dragging and releasing set the record's direction field by the dialog's
// rule; the timer preview waits for the release.
class DirectionFilterDialog : public CFilterDialog {
public:
    struct PictureSetup {
        int controlId;
        int marks;
        int side;
        int field;                                 // the direction's field
        int (*rule)(QPoint centre, QPoint point);  // the direction of a point
        double (*handAngle)(std::int32_t direction);
    };
    // defaults: fieldCount fields, the record's "初期設定".
    DirectionFilterDialog(std::int32_t templateId, QWidget* parent, std::int32_t* record,
                          std::int32_t* lastPreviewed, int fieldCount, const std::int32_t* defaults);

    void SetDefaults() override;
    DirectionDial* Picture() const { return picture_; }

protected:
    // Adds the "方向" row with the picture below the rows so far.
    void AddDirectionPicture(const PictureSetup& setup);
    void OnInitDialog() override;
    // Points the hand at the record's direction.
    void ShowDirection();

private:
    void TakeDirection(QPoint p);
    std::int32_t* record_;
    std::int32_t* lastPreviewed_;
    int fieldCount_;
    const std::int32_t* defaults_;
    PictureSetup setup_{};
    DirectionDial* picture_ = nullptr;
};
