#pragma once
// The picture tiling dialog and command: the tile ratio (edit and slider),
// a picture of the tile grid, and the direction picked on a dial; the
// preview runs at once, and after a drag on the dial when it is let go.
#include <cstdint>

#include <QImage>
#include <QWidget>

#include "artfilters/filters/filter_spread.h"
#include "artfilters/framework/filter_dialog.h"

// A square picture drawn by its owner into an image and shown centred.
class SpreadSquare : public QWidget {
public:
    explicit SpreadSquare(QWidget* parent);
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

class FilterSpreadDlg : public CFilterDialog {
public:
    static constexpr int kTemplateId = 312;
    explicit FilterSpreadDlg(QWidget* parent);

    void SetDefaults() override;
    void ClampRecord() override;
    SpreadSquare* GridPicture() const { return picture_; }
    SpreadSquare* Dial() const { return dial_; }
    bool Dragging() const { return dragging_; }
    // The direction of a point of the dial square (widget coordinates).
    static int DirectionAt(const QRect& square, QPoint p);
    // Redraws the grid picture and the dial from the record.
    void DrawGrid();
    void DrawDial();

    static std::int32_t* SharedRecord();
    static std::int32_t* SharedLastPreviewed();

protected:
    void OnInitDialog() override;

private:
    void TakeDirection(QPoint p);
    SpreadSquare* picture_ = nullptr;
    SpreadSquare* dial_ = nullptr;
    bool dragging_ = false;
};

class CFilterSpread : public CFilterCommand<FilterSpreadDlg> {
public:
    CFilterSpread() : CFilterCommand<FilterSpreadDlg>(nullptr) {}
    void RunFilter(const std::int32_t* record, int mode) override { StartRun(MakeSpreadFilter(record), mode); }
};
