#pragma once
// The one view: the current label magnified by the main frame's cached view.
// It never renders in its paint handler; the frame's 20 ms timer renders the
// pending tiles of the visible area into a back buffer under a 50 ms budget,
// and the tool engine's redraw requests render their rectangle at once.
// Scrolling moves the buffer's pixels and leaves only the uncovered strip to
// render. Mouse, wheel and keys go to the tool engine through the cached
// view's input adaptor. Its geometry without widgets is LabelViewLayout.
#include <QAbstractScrollArea>
#include <QImage>
#include <memory>

#include "app/frame/label_view_layout.h"
#include "engine/core/geometry.h"

class CMainFrame;
class CPaperData;
class QMenu;
class WorkerFilterMessages;

class CLabelMakerView : public QAbstractScrollArea {
public:
    static constexpr int kBackgroundGrey = 0x808080;

    explicit CLabelMakerView(CMainFrame& frame);
    ~CLabelMakerView() override;

    void OnInitialUpdate();
    // Renders pending tiles of the visible area; answers the drawing
    // context's result (0 when nothing could be drawn).
    int DrawVisibleArea(int budgetMs, bool force);
    // Redraws a label-pixel rectangle at once within the budget. Only on
    // the user-interface thread: a call from another thread draws nothing
    // and is counted (OffThreadDraws), which the tests check.
    int DrawRect(const VQ::TmpRect<int>& rect, int budgetMs);
    static int OffThreadDraws();
    void Relayout();
    void InvalidateCaches();
    void UpdateScrollLayout();
    void SetZoom(float zoom);
    void ClientToLabel(float& x, float& y) const { layout_.ClientToLabel(x, y); }
    void UpdateCursor();
    // Everything drawn again from the cached view (what Qt's expose would ask).
    void RepaintAll() { ResetBuffer(); }
    // The window lost the focus: modifier keys and a drag still held end.
    void OnDeactivate();

    LabelViewLayout& Layout() { return layout_; }
    const QImage& BackBuffer() const { return buffer_; }
    bool WholeSheetDisplay() const { return wholeSheet_; }
    // Command 32780: every label of the sheet in place, no editing; leaving
    // it restores the zoom-to-fit flag of before.
    void SetWholeSheetDisplay(bool on);
    // The whole-sheet picture while the display is on, else null.
    CPaperData* WholeSheetPicture() const { return paper_.get(); }
    // The label-image switch reached the whole-sheet picture.
    void ApplyClipToLabel();
    bool WorkerFilterRunning() const;
    // The receiver of a worker filter's messages.
    WorkerFilterMessages& WorkerMessages() { return *workerMessages_; }
    // The context menu (edit items, then View, Insert and the object menu),
    // run at a screen point; BuildContextMenu fills it without running it.
    void OpenContextMenu(const QPoint& globalPos);
    void BuildContextMenu(QMenu& menu);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The buffer, cleared to grey, and every tile marked for drawing.
    void ResetBuffer();
    void ApplyBars();
    // The command bar's tools paint the layer itself: a picture still
    // floating over it (an inserted gradation or 3D text) is fixed in place
    // first, as Edit > deselect does, so that a drag always draws.
    void FixFloatingBeforeTool(VQ::TmpPoint<float> at);
    // Ctrl+wheel: one step of the zoom list, around the client point.
    void WheelZoom(bool zoomIn, const QPointF& at);
    bool DocumentBusy() const;
    // A double click in the text layer opens the selected texts' dialog.
    void EditTextsOnDoubleClick();
    VQ::TmpPoint<float> LabelPoint(const QPointF& client) const;
    // The pen's pressure (full without a packet, as from a mouse) and eraser
    // end, polled per event.
    struct PenState {
        int pressure = 65535;
        bool eraser = false;
    };
    PenState PollPen();

    CMainFrame& frame_;
    LabelViewLayout layout_;
    QImage buffer_;
    std::unique_ptr<WorkerFilterMessages> workerMessages_;
    std::unique_ptr<CPaperData> paper_;
    bool wholeSheet_ = false;
    bool zoomToFitBeforeSheet_ = true;
    bool penSwap_ = false;
    bool rightPressSent_ = false;
    bool applyingBars_ = false;
};
