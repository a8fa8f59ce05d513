/*
 * Draws a cached view into a back buffer in time-boxed passes, and paintEvent only copies that
 * buffer to the screen. resizeEvent recreates the buffer and marks the whole view for repaint, so
 * the next DrawPass redraws everything. FitPreview and CDlgCacheViewFrame::SetRoot attach a layer
 * tree to the dialog preview and fit it into the control.
 */
#include "ui/cache_view_widget.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "engine/core/err.h"
#include "engine/layers/tree/fbitmap.h"
#include "ui/wdc.h"

namespace VQ {

CacheViewWidget::CacheViewWidget(QWidget* parent) : QWidget(parent) {}

CacheViewWidget::~CacheViewWidget() { holder_.Detach(true); }

int CacheViewWidget::DrawPass(int budgetMs) {
    CacheView* view = holder_.View();
    if (!view) return 0;
    // A hidden widget gets its resize event only when shown.
    if (buffer_.size() != size()) resizeEvent(nullptr);
    // A widget of zero width or height has a null buffer and nothing to draw.
    if (buffer_.isNull()) return 0;
    int rendered = 0;
    {
        // The painter is scoped so it has finished with the buffer before update() asks for the
        // paint that reads it.
        QPainter painter(&buffer_);
        WDC dc(painter);
        try {
            rendered = dc.DrawCacheView({origin_.x(), origin_.y()}, *view, budgetMs, nullptr);
        } catch (const Err&) {
            // Tiles still marked are drawn by the next pass.
            rendered = 0;
        }
    }
    update();
    return rendered;
}

void CacheViewWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The background shows wherever no buffer exists yet.
    painter.fillRect(event->rect(), ToQColor(Background()));
    if (!buffer_.isNull()) painter.drawImage(event->rect(), buffer_, event->rect());
}

void CacheViewWidget::resizeEvent(QResizeEvent*) {
    // A new buffer loses the old picture, so every tile and border must be drawn again.
    buffer_ = QImage(size(), QImage::Format_RGB32);
    buffer_.fill(ToQColor(Background()));
    if (CacheView* view = holder_.View()) {
        view->MarkRepaintAll(true);
        view->borderTop = view->borderLeft = view->borderRight = view->borderBottom = true;
    }
}

PreviewFit FitPreview(int w, int h, int W, int H) {
    PreviewFit fit;
    // The 7 pixels keep a margin. For a 200x100 client and a 400x400 layer, the zoom is
    // min(193/400, 93/400) = 0.2325, and the origin is ((200-93)/2, (100-93)/2) = (53, 3).
    if (W <= 0 || H <= 0 || w - 7 <= 0 || h - 7 <= 0) return fit;
    fit.fit = true;
    fit.zoom = std::max(std::min(static_cast<double>(w - 7) / W, static_cast<double>(h - 7) / H), 
                        CDlgCacheViewFrame::kMinFitZoom);
    fit.origin = QPoint(static_cast<int>((w - W * fit.zoom) / 2), static_cast<int>((h - H * fit.zoom) / 2));
    return fit;
}

void CDlgCacheViewFrame::SetRoot(FBitmap* layer) {
    CCacheView& holder = Holder();
    holder.Detach(true);
    layer_ = layer;
    holder.Attach(layer, true);
    if (!layer) return;
    // Set after Attach, because Attach's Detach clears strokeLayer.
    holder.strokeLayer = layer->GetChild(4);
    holder.SetShowActiveStrokes(false);
    holder.SetShowSelection(false);
    holder.SetShowPaths(false);
    CacheView* view = holder.View();
    view->marginLeft = view->marginRight = view->marginTop = view->marginBottom = 1;
    view->SetKeepWork(false);
    const PreviewFit fit = FitPreview(width(), height(), layer->width, layer->height);
    if (fit.fit) {
        SetOrigin(fit.origin);
        holder.SetZoom(fit.zoom, -1, -1);
    }
    view->borderTop = view->borderLeft = view->borderRight = view->borderBottom = true;
    // Clears the last layer's picture until the next pass draws the new one.
    if (!BackBuffer().isNull()) const_cast<QImage&>(BackBuffer()).fill(ToQColor(Background()));
}

}  // namespace VQ
