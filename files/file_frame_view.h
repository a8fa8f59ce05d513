#pragma once
// The selection preview of the insert-image dialog: the picture (from a
// copy of at most 512 pixels) at a fixed zoom or fitted, scrollable until
// either edge reaches the window's middle, and the chosen part: moved by
// dragging inside it, resized by its corners (Shift keeps its proportions)
// or nudged by the dialog, never held to the picture.
#include <QImage>
#include <QWidget>
#include <functional>

#include "files/insert_image_model.h"

class QScrollBar;
class QTimer;
namespace VQ {
class FBitmap;
}

class CFileFrameView : public QWidget {
public:
    explicit CFileFrameView(QWidget* parent);
    ~CFileFrameView() override;

    // Shows a picture (used only during the call) or clears the view. Turn
    // 0 chooses the whole picture; 1 and 3: the picture is the last one a
    // quarter turn clockwise or anticlockwise on, and the part turns along.
    void SetImage(VQ::FBitmap* picture, int turn);
    // -1 fits the picture into the window.
    void SetZoom(double zoom);
    void MoveSelectionLeft(int step) { MoveSelection(-step, 0); }
    void MoveSelectionRight(int step) { MoveSelection(step, 0); }
    void MoveSelectionUp(int step) { MoveSelection(0, -step); }
    void MoveSelectionDown(int step) { MoveSelection(0, step); }
    void SelectWholeImage();

    insert_image::Model& Model() { return model_; }
    const insert_image::Layout& CurrentLayout() const { return layout_; }
    const QImage& DisplayImage() const { return display_; }
    double Reduction() const { return reduction_; }
    // The part in window pixels.
    QRect SelectionRect() const;
    QScrollBar* HorizontalBar() const { return hBar_; }
    // After every painting with a picture.
    std::function<void()> onPainted;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Lay();
    void MoveSelection(int dx, int dy);
    void DragTo(QPoint at, bool shift);
    int PartAt(QPoint at) const;

    insert_image::Model model_;
    insert_image::Layout layout_;
    QImage display_;
    double reduction_ = 1.0;
    double zoom_ = -1;
    QScrollBar* hBar_ = nullptr;
    QScrollBar* vBar_ = nullptr;
    QTimer* replay_ = nullptr;
    bool laying_ = false;
    int grabbed_ = 0;
    QPoint dragMouse_;
    insert_image::Selection dragStart_;
};
