/*
 * The main frame's scrolling label canvas. Engine drawing goes into an off-screen RGB32 buffer,
 * and paintEvent only copies that buffer to the viewport. The buffer is filled by the cache view,
 * or in whole-sheet display by the paper picture, in parts limited by a time budget.
 * UpdateScrollLayout keeps the layout's zoom and bar positions, the cache view's zoom and margins,
 * and the scroll bars in step. scrollContentsBy shifts the pixels already drawn and marks only the
 * uncovered strips for redrawing. Mouse, wheel and key input is turned into label coordinates and
 * passed to the cache view or the engine, and is mostly dropped while the document is busy or the
 * whole sheet shows.
 */
#include "app/frame/label_maker_view.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QThread>
#include <QWheelEvent>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "app/furniture/start_panel.h"
#include "ui/qt_text.h"
#include "app/frame/view_cursors.h"
#include "app/frame/worker_filter.h"
#include "document/label_vector_model.h"
#include "document/label_sheet_model.h"
#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/tool_object.h"
#include "palettes/bar/command_bar.h"
#include "platform/w_global_env.h"
#include "resources/app_texts.h"
#include "sheets/paper_data.h"
#include "ui/cache_view_pinsel.h"
#include "ui/wdc.h"

namespace {

// True when the current aid blocks input, a busy action is active, or the running command reports
// itself busy. The right-button and deselect paths pair this test with CurrentAid to decide
// whether the engine, rather than the view, owns a gesture.
bool EngineBusy(VQ::Pinsel& engine) {
    VQ::Pinsel::Aid* aid = engine.CurrentAid();
    return (aid && aid->BlocksInput()) || engine.busyActive != 0 || (engine.command && engine.command->IsBusy());
}

}  // namespace

// Bars start hidden; ApplyBars shows them once the layout leaves zoom-to-fit. Mouse tracking
// delivers moves without a button, so the cursor and ruler markers follow the pointer. The system
// context menu is suppressed because the right-button release opens the view's own menu.
CLabelMakerView::CLabelMakerView(CMainFrame& frame) : QAbstractScrollArea(&frame), frame_(frame) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::PreventContextMenu);
    workerMessages_ = std::make_unique<WorkerFilterMessages>(viewport(), &frame);
}

CLabelMakerView::~CLabelMakerView() = default;

// False when no worker-message object exists.
bool CLabelMakerView::WorkerFilterRunning() const { return workerMessages_ && workerMessages_->RunningFilter(); }

bool CLabelMakerView::DocumentBusy() const { return frame_.Document().busy != 0; }

// Attaches the current label's tree (possibly null) to the cache view and aims the engine at the
// tree's first child before the edit mode and layout are applied.
void CLabelMakerView::OnInitialUpdate() {
    CLabelBitmap* label = frame_.CurrentLabelRecord();
    VQ::FBitmapRoot* tree = label ? label->tree : nullptr;
    VQ::CCacheView& cache = frame_.CacheView();
    cache.Attach(tree, false);
    cache.SetShowPaths(true);
    frame_.Pinsel().rootFallback = tree;
    frame_.Pinsel().target = tree ? tree->GetChild(0) : nullptr;
    frame_.ApplyEditMode();
    UpdateScrollLayout();
}

// The buffer is reallocated only when the viewport size changed. In whole-sheet display only the
// paper is redrawn. Otherwise the whole cache view and its four borders are marked, so the next
// DrawVisibleArea renders everything again.
void CLabelMakerView::ResetBuffer() {
    const QSize size = viewport()->size();
    if (buffer_.size() != size) buffer_ = QImage(size, QImage::Format_RGB32);
    buffer_.fill(QColor(QRgb(kBackgroundGrey)));
    if (wholeSheet_ && paper_ && !buffer_.isNull()) {
        // The white paper now; the pictures arrive through DrawVisibleArea.
        QPainter painter(&buffer_);
        paper_->Draw(painter, buffer_.rect(), true);
        viewport()->update();
        return;
    }
    if (VQ::CacheView* view = frame_.CacheView().View()) {
        view->MarkRepaintAll(true);
        view->borderTop = view->borderLeft = view->borderRight = view->borderBottom = true;
    }
    viewport()->update();
}

void CLabelMakerView::ApplyBars() {
    // While set, scrollContentsBy ignores the value changes this method makes.
    applyingBars_ = true;
    const Qt::ScrollBarPolicy policy = layout_.scrollBarsShown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
    horizontalScrollBar()->setRange(layout_.horizontal.minimum, layout_.horizontal.maximum);
    verticalScrollBar()->setRange(layout_.vertical.minimum, layout_.vertical.maximum);
    // A page step is a quarter of the client and a single step a fortieth; an 800-pixel-wide
    // client gives 200 and 20. The max keeps both at least 1 for tiny viewports.
    horizontalScrollBar()->setPageStep(std::max(1, layout_.clientWidth / 4));
    verticalScrollBar()->setPageStep(std::max(1, layout_.clientHeight / 4));
    horizontalScrollBar()->setSingleStep(std::max(1, layout_.clientWidth / 40));
    verticalScrollBar()->setSingleStep(std::max(1, layout_.clientHeight / 40));
    horizontalScrollBar()->setValue(layout_.horizontal.position);
    verticalScrollBar()->setValue(layout_.vertical.position);
    applyingBars_ = false;
}

// Does nothing until a label with a tree exists. Bars are applied before the viewport size is read
// because showing or hiding them changes that size.
void CLabelMakerView::UpdateScrollLayout() {
    CLabelBitmap* label = frame_.CurrentLabelRecord();
    if (!label || !label->tree) return;
    VQ::CCacheView& cache = frame_.CacheView();
    // The bars take room of their own: the client is the viewport they leave.
    const bool barsBefore = layout_.scrollBarsShown;
    layout_.scrollBarsShown = !layout_.zoomToFit;
    if (barsBefore != layout_.scrollBarsShown) ApplyBars();
    const QSize client = viewport()->size();
    const double z = layout_.Update(label->tree->width, label->tree->height, client.width(), client.height(),
                                    cache.View() != nullptr);
    // A non-positive zoom from the layout leaves the cache view's zoom alone. The stored applied
    // zoom is read back from the cache, so later coordinate arithmetic uses the zoom actually in
    // force.
    if (z > 0.0) {
        cache.SetZoom(z, -1, -1);
        layout_.appliedZoom = cache.GetZoom();
    }
    ApplyBars();
    if (VQ::CacheView* view = cache.View()) {
        view->marginLeft = view->marginRight = client.width() / 2;
        view->marginTop = view->marginBottom = client.height() / 2;
    }
    ResetBuffer();
    frame_.UpdateRulerScales();
}

// Entering builds the paper picture and changes nothing if that fails. It forces zoom-to-fit, so
// no bars show, and remembers the previous fit setting so leaving restores it.
void CLabelMakerView::SetWholeSheetDisplay(bool on) {
    if (on == wholeSheet_) return;
    if (on) {
        paper_.reset(MakeWholeSheetPicture(frame_.LabelSheet()));
        if (!paper_) return;
        zoomToFitBeforeSheet_ = layout_.zoomToFit;
        layout_.zoomToFit = true;
    } else {
        paper_.reset();
        layout_.zoomToFit = zoomToFitBeforeSheet_;
    }
    wholeSheet_ = on;
    UpdateScrollLayout();
    ResetBuffer();
    UpdateCursor();
}

// Only has an effect in whole-sheet display; the paper follows the sheet's clip-layer visibility.
void CLabelMakerView::ApplyClipToLabel() {
    if (!paper_) return;
    paper_->SetClipToLabel(frame_.LabelSheet()->clipLayerVisible);
    ResetBuffer();
}

void CLabelMakerView::Relayout() {
    VQ::CCacheView& cache = frame_.CacheView();
    // The picture is made again from the sheet as it now is: any label, or
    // the sheet itself, may have been replaced (a dropped file, an opened
    // document).
    if (wholeSheet_) paper_.reset(MakeWholeSheetPicture(frame_.LabelSheet()));
    // The scroll position is remembered relative to the label only when a view and root exist, and
    // is restored after the new tree is attached and laid out.
    layout_.RememberRelative(cache.View() && cache.Root());
    CLabelBitmap* label = frame_.CurrentLabelRecord();
    VQ::FBitmapRoot* tree = label ? label->tree : nullptr;
    // The shape and text layers' vector content learns which layer it is
    // (pasting consults it; a file leaves it 0).
    for (int index : {2, 3}) {
        // Stops at the first missing layer, so a tree with three children sets only layer 2.
        if (!tree || tree->GetChildCount() <= index) break;
        if (VQ::FStroke::Basis* content = VectorContent(tree->GetChild(index))) content->mode = index;
    }
    cache.Attach(tree, false);
    cache.SetShowGrid(cache.IsGridShown());
    frame_.ApplyEditMode();
    UpdateScrollLayout();
    layout_.RestoreRelative();
    ApplyBars();
    ResetBuffer();
}

void CLabelMakerView::InvalidateCaches() {
    // Every tree may be about to go: no view of the whole sheet keeps one.
    if (paper_) paper_->DetachViews(-1);
    // The cache view is also detached, so nothing draws from a freed tree until Relayout attaches
    // one again.
    frame_.CacheView().Attach(nullptr, false);
}

void CLabelMakerView::SetZoom(float zoom) {
    // A zoom the layout rejects leaves everything as it was.
    if (!layout_.SetZoom(zoom)) return;
    UpdateScrollLayout();
}

// Returns 0 without drawing while the document is busy (unless forced), while a worker filter
// runs, or on the start screen. Whole-sheet display draws a part of the paper and always returns
// 0.
int CLabelMakerView::DrawVisibleArea(int budgetMs, bool force) {
    if ((DocumentBusy() && !force) || WorkerFilterRunning() || frame_.State().editMode == mode::kStartScreen) return 0;
    if (wholeSheet_) {
        if (paper_ && !buffer_.isNull()) {
            QPainter painter(&buffer_);
            paper_->DrawPart(painter, buffer_.rect(), budgetMs);
            viewport()->update();
        }
        return 0;
    }
    VQ::CacheView* view = frame_.CacheView().View();
    CLabelBitmap* label = frame_.CurrentLabelRecord();
    if (!view || !label || !label->tree) return 0;
    if (buffer_.size() != viewport()->size()) ResetBuffer();
    const int W = label->tree->width;
    const int H = label->tree->height;
    VQ::TmpRect<int> visible(0, 0, W, H);
    // With zoom-to-fit the whole label is the visible area; otherwise the client is mapped to
    // label pixels. Example: zoom 2, origin (-100,-40), client 800×600 gives left 50, top 20,
    // right 450, bottom 320.
    if (!layout_.zoomToFit) {
        const double z = layout_.appliedZoom > 0.0 ? layout_.appliedZoom : 1.0;
        const int left = std::max(0, -layout_.OriginX());
        const int top = std::max(0, -layout_.OriginY());
        const int right = layout_.clientWidth - layout_.OriginX();
        const int bottom = layout_.clientHeight - layout_.OriginY();
        visible = VQ::TmpRect<int>(static_cast<int>(left / z), static_cast<int>(top / z),
                                   static_cast<int>(right / z), static_cast<int>(bottom / z));
    }
    // One pixel of margin on every side catches pixels that rounding split at the edges; the
    // example becomes 49,19 to 451,321.
    visible = VQ::TmpRect<int>(visible.x1 - 1, visible.y1 - 1, visible.x2 + 1, visible.y2 + 1);
    return DrawRect(visible, budgetMs);
}

namespace {
// Counts refused calls from other threads; atomic so that it can be read from any thread.
std::atomic<int> g_offThreadDraws{0};
}  // namespace

int CLabelMakerView::OffThreadDraws() { return g_offThreadDraws.load(); }

// Returns the cache view's drawing result, or 1 or 0 for the paper picture; a call from another
// thread is counted and draws nothing.
int CLabelMakerView::DrawRect(const VQ::TmpRect<int>& rect, int budgetMs) {
    // The back buffer and the cache tiles belong to the user-interface thread.
    if (QThread::currentThread() != thread()) {
        ++g_offThreadDraws;
        Q_ASSERT_X(false, "CLabelMakerView::DrawRect", "drawing off the user-interface thread");
        return 0;
    }
    if (frame_.State().editMode == mode::kStartScreen) return 0;
    if (wholeSheet_) {
        if (!paper_ || buffer_.isNull()) return 0;
        QPainter painter(&buffer_);
        const bool result = paper_->DrawPart(painter, buffer_.rect(), budgetMs);
        viewport()->update();
        return result ? 1 : 0;
    }
    VQ::CacheView* view = frame_.CacheView().View();
    if (!view) return 0;
    if (buffer_.size() != viewport()->size()) ResetBuffer();
    if (buffer_.isNull()) return 0;
    int result = 0;
    {
        // The painter is scoped so it finishes with the buffer before the viewport repaint is
        // requested.
        QPainter painter(&buffer_);
        VQ::WDC dc(painter);
        try {
            result = dc.DrawCacheViewRect({layout_.OriginX(), layout_.OriginY()}, *view, rect, budgetMs, nullptr);
        } catch (const VQ::Err&) {
            result = 0;  // the next tick tries again
        }
    }
    viewport()->update();
    return result;
}

// Shows the grey background until a buffer exists; the buffer itself is filled only by the drawing
// methods.
void CLabelMakerView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    if (buffer_.isNull()) {
        painter.fillRect(viewport()->rect(), QColor(QRgb(kBackgroundGrey)));
        return;
    }
    painter.drawImage(0, 0, buffer_);
}

void CLabelMakerView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    frame_.PlaceStartPanel();
    UpdateScrollLayout();
    // With no label, UpdateScrollLayout returns early, so the grey buffer is resized here instead.
    if (!frame_.CurrentLabelRecord()) ResetBuffer();
}

void CLabelMakerView::scrollContentsBy(int, int) {
    // Ignored while ApplyBars sets values or in zoom-to-fit. The origin shift is computed from the
    // layout before and after taking the bar values.
    if (applyingBars_ || layout_.zoomToFit) return;
    const int oldX = layout_.OriginX();
    const int oldY = layout_.OriginY();
    layout_.horizontal.position = horizontalScrollBar()->value();
    layout_.vertical.position = verticalScrollBar()->value();
    const int dx = layout_.OriginX() - oldX;
    const int dy = layout_.OriginY() - oldY;
    if (dx == 0 && dy == 0) return;
    frame_.UpdateRulerScales();
    // Move the pixels already drawn; only the uncovered strips render again.
    QImage moved(buffer_.size(), QImage::Format_RGB32);
    moved.fill(QColor(QRgb(kBackgroundGrey)));
    {
        QPainter painter(&moved);
        painter.drawImage(dx, dy, buffer_);
    }
    buffer_ = moved;
    VQ::CacheView* view = frame_.CacheView().View();
    if (view) {
        const double z = layout_.appliedZoom > 0.0 ? layout_.appliedZoom : 1.0;
        // Converts a client rectangle to label pixels with floor and ceil and a one-pixel margin.
        // Example: zoom 2, origin 0, a 30-pixel strip 770 to 800 becomes 384 to 401.
        const auto markClient = [&](int x1, int y1, int x2, int y2) {
            if (x2 <= x1 || y2 <= y1) return;
            const int lx1 = static_cast<int>(std::floor((x1 - layout_.OriginX()) / z)) - 1;
            const int ly1 = static_cast<int>(std::floor((y1 - layout_.OriginY()) / z)) - 1;
            const int lx2 = static_cast<int>(std::ceil((x2 - layout_.OriginX()) / z)) + 1;
            const int ly2 = static_cast<int>(std::ceil((y2 - layout_.OriginY()) / z)) + 1;
            view->MarkRepaintPixelRect(VQ::TmpRect<int>(lx1, ly1, lx2, ly2), true);
        };
        const int w = buffer_.width();
        const int h = buffer_.height();
        // Reduced, the picture is sampled on the label's grid: pixels moved
        // by a step that is no whole number of label pixels can differ from
        // a fresh draw by a pixel. All of it draws again; the moved pixels
        // show until then.
        if (z < 1.0) markClient(0, 0, w, h);
        // Each direction marks the strip the shift uncovered on that side.
        if (dx > 0) markClient(0, 0, dx, h);
        if (dx < 0) markClient(w + dx, 0, w, h);
        if (dy > 0) markClient(0, 0, w, dy);
        if (dy < 0) markClient(0, h + dy, w, h);
        view->borderTop = view->borderLeft = view->borderRight = view->borderBottom = true;
    }
    viewport()->update();
}

// The eraser flag comes from the tablet poll.
CLabelMakerView::PenState CLabelMakerView::PollPen() {
    // The engine takes full pressure from a mouse: a brush given 0 would
    // stamp no dab at all.
    PenState pen;
    pen.pressure = 65535;
    int pressure = 0;
    // Tablet pressure replaces the default only when the poll succeeds and reports a value above
    // zero.
    if (frame_.Tablet().Poll(pressure, pen.eraser, 0) && pressure > 0) pen.pressure = pressure;
    return pen;
}

VQ::TmpPoint<float> CLabelMakerView::LabelPoint(const QPointF& client) const {
    float x = static_cast<float>(client.x());
    float y = static_cast<float>(client.y());
    layout_.ClientToLabel(x, y);
    return {x, y};
}

void CLabelMakerView::mousePressEvent(QMouseEvent* event) {
    // Right presses reach the engine only when it is busy or has an aid; rightPressSent_ records
    // this so the release goes to the same place.
    if (event->button() == Qt::RightButton) {
        rightPressSent_ = false;
        if (DocumentBusy() || wholeSheet_) return;
        VQ::Pinsel& engine = frame_.Pinsel();
        const PenState pen = PollPen();
        if (EngineBusy(engine) || engine.CurrentAid()) {
            rightPressSent_ = true;
            engine.RightButtonDown(frame_.CurrentLabelRecord(), LabelPoint(event->position()), pen.pressure,
                                   pen.eraser, -1);
        }
        return;
    }
    if (event->button() != Qt::LeftButton || DocumentBusy() || wholeSheet_) return;
    // Focus is taken so that later key events reach this view.
    setFocus();
    const PenState pen = PollPen();
    const VQ::TmpPoint<float> at = LabelPoint(event->position());
    // The eraser end switches to the pen-swap tool until the left release.
    if (pen.eraser) {
        penSwap_ = true;
        frame_.BeginPenSwapTool();
    }
    VQ::CacheView* view = frame_.CacheView().View();
    if (!view) return;
    FixFloatingBeforeTool(at);
    VQ::PinselInput input(frame_.Pinsel(), frame_.CurrentLabelRecord());
    view->ButtonDown(input, 0, at, pen.pressure, pen.eraser);
    frame_.ShowToolPrompt();
}

// Only in background and frame modes with active children. Runs Deselect when that command is
// enabled, unless the press starts the floating drag or the engine already owns the gesture.
void CLabelMakerView::FixFloatingBeforeTool(VQ::TmpPoint<float> at) {
    const int editMode = frame_.State().editMode;
    if (editMode != mode::kBackground && editMode != mode::kFrame) return;
    CLabelBitmap* label = frame_.CurrentLabelRecord();
    VQ::Pinsel& engine = frame_.Pinsel();
    if (!label || !label->tree || label->tree->ActiveChildren().Count() == 0) return;
    // A press that drags the floating layer (the engine's floating drag) keeps it.
    if (engine.PressStartsDrag(at)) return;
    if (EngineBusy(engine) || engine.CurrentAid()) return;
    if (frame_.IsCommandEnabled(cmd::kEditDeselect)) frame_.RunCommand(cmd::kEditDeselect);
}

void CLabelMakerView::mouseMoveEvent(QMouseEvent* event) {
    // The cursor and ruler markers update even when the busy and whole-sheet checks below return
    // early.
    UpdateCursor();
    frame_.MoveRulerMarkers();
    if (DocumentBusy() || wholeSheet_) return;
    VQ::CacheView* view = frame_.CacheView().View();
    if (!view) return;
    const PenState pen = PollPen();
    VQ::PinselInput input(frame_.Pinsel(), frame_.CurrentLabelRecord());
    view->MouseMove(input, 0, LabelPoint(event->position()), pen.pressure, pen.eraser);
    frame_.UpdateStatusTexts();
}

void CLabelMakerView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        if (DocumentBusy()) return;
        VQ::Pinsel& engine = frame_.Pinsel();
        const PenState pen = PollPen();
        // A press that was sent is always released to the engine, even if it is no longer busy.
        if (EngineBusy(engine) || engine.CurrentAid() || rightPressSent_) {
            engine.RightButtonUp(frame_.CurrentLabelRecord(), LabelPoint(event->position()), pen.pressure, pen.eraser,
                                 -1);
            rightPressSent_ = false;
            return;
        }
        // Otherwise the right release opens the context menu, except in print preview and on the
        // start screen. This path has no whole-sheet check.
        const int editMode = frame_.State().editMode;
        if (editMode != mode::kPrintPreview && editMode != mode::kStartScreen)
            OpenContextMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton || DocumentBusy() || wholeSheet_) return;
    VQ::CacheView* view = frame_.CacheView().View();
    if (!view) return;
    const PenState pen = PollPen();
    VQ::PinselInput input(frame_.Pinsel(), frame_.CurrentLabelRecord());
    view->ButtonUp(input, 0, LabelPoint(event->position()), pen.pressure, pen.eraser);
    frame_.ShowToolPrompt();
    // Ends the pen-swap tool begun by an eraser press, after the engine has seen the release.
    if (penSwap_) {
        frame_.EndPenSwapTool();
        penSwap_ = false;
    }
}

void CLabelMakerView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (DocumentBusy()) return;
    // Only left double-clicks in text mode outside whole-sheet display open the text editing; any
    // other double-click goes to the base class.
    if (event->button() == Qt::LeftButton && !wholeSheet_ && frame_.State().editMode == mode::kText) {
        EditTextsOnDoubleClick();
        return;
    }
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void CLabelMakerView::EditTextsOnDoubleClick() {
    // The first click of the pair picked the text; the engine's gesture is
    // over before the dialog opens.
    VQ::Pinsel& engine = frame_.Pinsel();
    if (EngineBusy(engine) || engine.CurrentAid()) return;
    frame_.EditSelectedTexts();
}

void CLabelMakerView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // Control without Shift zooms; every other wheel turn scrolls vertically.
    if (delta != 0 && (event->modifiers() & Qt::ControlModifier) && !(event->modifiers() & Qt::ShiftModifier)) {
        WheelZoom(delta > 0, event->position());
        event->accept();
        return;
    }
    const bool modifier = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    // The layout works the new position out; the bar then moves there, so
    // that scrollContentsBy sees the change and moves the drawn pixels.
    const int before = layout_.vertical.position;
    if (delta == 0 || !layout_.Wheel(delta, QApplication::wheelScrollLines(), modifier)) {
        event->ignore();
        return;
    }
    const int after = layout_.vertical.position;
    // The layout goes back to the old position so that setValue makes scrollContentsBy see a
    // nonzero shift; otherwise dx and dy would be 0 and no pixels would move.
    layout_.vertical.position = before;
    verticalScrollBar()->setValue(after);
    event->accept();
}

// The label point is computed before the zoom command runs. Nothing scrolls if the command is
// disabled or fails, if zoom-to-fit holds, or if the zoom is unchanged.
void CLabelMakerView::WheelZoom(bool zoomIn, const QPointF& at) {
    if (wholeSheet_ || !frame_.CurrentLabelRecord()) return;
    float lx = static_cast<float>(at.x()), ly = static_cast<float>(at.y());
    layout_.ClientToLabel(lx, ly);
    const int id = zoomIn ? cmd::kViewZoomIn : cmd::kViewZoomOut;
    const double zoomBefore = layout_.appliedZoom;
    if (!frame_.IsCommandEnabled(id) || !frame_.RunCommand(id)) return;
    if (layout_.zoomToFit || layout_.appliedZoom == zoomBefore) return;
    // The label point under the pointer stays under it.
    const double z = layout_.appliedZoom;
    // Example: label x 100 at zoom 2 under a pointer at client x 150 gives a bar value of 50,
    // clamped to the bar's range.
    horizontalScrollBar()->setValue(layout_.horizontal.Clamp(static_cast<int>(std::lround(lx * z - at.x()))));
    verticalScrollBar()->setValue(layout_.vertical.Clamp(static_cast<int>(std::lround(ly * z - at.y()))));
}

void CLabelMakerView::keyPressEvent(QKeyEvent* event) {
    VQ::WGlobalEnv::NoteKeyEvent(*event);
    // Escape also cancels a running worker filter, before the engine checks below.
    if (event->key() == Qt::Key_Escape && WorkerFilterRunning()) workerMessages_->OnEscape();
    VQ::Pinsel& engine = frame_.Pinsel();
    VQ::CacheView* view = frame_.CacheView().View();
    // Keys reach the engine only when it has a target, a cache view exists and the whole sheet is
    // not shown.
    if (wholeSheet_ || !engine.target || !view) return;
    const int key = VQ::VQGlobal::TranslateKey(event->key());
    VQ::PinselInput input(engine, frame_.CurrentLabelRecord());
    view->KeyDown(input, key, event->isAutoRepeat() ? 1 : 0, 0);
}

void CLabelMakerView::keyReleaseEvent(QKeyEvent* event) {
    VQ::WGlobalEnv::NoteKeyEvent(*event);
    // While the start panel exists, key releases only move its focus.
    if (CStartUpDlg* panel = frame_.StartPanel()) {
        panel->MoveFocus(event->key());
        return;
    }
    VQ::CacheView* view = frame_.CacheView().View();
    // Auto-repeat releases are dropped, so the engine sees one release per physical key.
    if (!view || event->isAutoRepeat()) return;
    const int key = VQ::VQGlobal::TranslateKey(event->key());
    VQ::PinselInput input(frame_.Pinsel(), frame_.CurrentLabelRecord());
    view->KeyUp(input, key, 0, 0);
}

// Accepted and otherwise ignored; the right-button release opens the menu instead.
void CLabelMakerView::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

// Releases Shift and Control in the engine, and ends any gesture the engine owns with a
// zero-pressure button release at (0,0) so it does not stay pressed after focus leaves.
void CLabelMakerView::OnDeactivate() {
    VQ::CacheView* view = frame_.CacheView().View();
    if (!view) return;
    VQ::Pinsel& engine = frame_.Pinsel();
    VQ::PinselInput input(engine, frame_.CurrentLabelRecord());
    // Their key releases go to the window that took the focus.
    view->KeyUp(input, VQ::VQGlobal::TranslateKey(Qt::Key_Shift), 0, 0);
    view->KeyUp(input, VQ::VQGlobal::TranslateKey(Qt::Key_Control), 0, 0);
    VQ::Pinsel::Aid* aid = engine.CurrentAid();
    if ((aid && aid->BlocksInput()) || engine.busyActive || (engine.command && engine.command->IsBusy()))
        view->ButtonUp(input, 0, {0.0f, 0.0f}, 0, false);
}

void CLabelMakerView::OpenContextMenu(const QPoint& globalPos) {
    QMenu menu(this);
    BuildContextMenu(menu);
    menu.exec(globalPos);
}

void CLabelMakerView::BuildContextMenu(QMenu& menu) { frame_.FillViewContextMenu(menu); }

// Shows the wait cursor while the document is busy and the arrow in whole-sheet display. Otherwise
// the engine's cursor id is combined with the command bar's current tool id, which is 0 when no
// record exists.
void CLabelMakerView::UpdateCursor() {
    if (DocumentBusy()) {
        viewport()->setCursor(Qt::WaitCursor);
        return;
    }
    if (wholeSheet_) {
        viewport()->setCursor(Qt::ArrowCursor);
        return;
    }
    const DataCmdParaBase* record = frame_.CommandBar() ? frame_.CommandBar()->CurrentRecord() : nullptr;
    int tool = record ? record->Id() : 0;
    // The text tool shows the cursor of its text command.
    if (const auto* text = dynamic_cast<const DataCmdParaTextPath2*>(record)) tool = text->textCommand;
    viewport()->setCursor(CursorForEngineId(frame_.Pinsel().GetCursorId(), tool));
}
