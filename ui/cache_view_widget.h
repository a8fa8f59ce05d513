#pragma once
// Widgets that show a cached view. Qt paints a widget only inside its
// paintEvent while the view is drawn from timers, so the view is drawn into
// a back buffer (where the raster operations of the drawing context work)
// and the widget copies that buffer when Qt asks.

#include <QImage>
#include <QPoint>
#include <QWidget>

#include "ui/ccache_view.h"

namespace VQ {

class FBitmap;

class CacheViewWidget : public QWidget {
public:
    explicit CacheViewWidget(QWidget* parent = nullptr);
    ~CacheViewWidget() override;

    CCacheView& Holder() { return holder_; }
    QPoint Origin() const { return origin_; }
    void SetOrigin(QPoint origin) { origin_ = origin; }
    // One time-boxed pass into the back buffer; asks for a repaint of the
    // widget. Answers the number of tiles rendered (0 without a view or
    // when the engine gave up the pass).
    int DrawPass(int budgetMs);
    const QImage& BackBuffer() const { return buffer_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The colour around the picture, 0x00BBGGRR.
    virtual std::uint32_t Background() const { return 0xC0C0C0; }

private:
    CCacheView holder_;
    QPoint origin_{0, 0};
    QImage buffer_;
};

// The dialog preview: a layer tree fitted into the control, drawn by the
// owning dialog's timer in passes of 50 ms.
class CDlgCacheViewFrame : public CacheViewWidget {
public:
    static constexpr int kPreviewBudgetMs = 50;
    // The smallest zoom a fit gives, so a tiny control still shows a view.
    static constexpr double kMinFitZoom = 1.0 / 64.0;

    using CacheViewWidget::CacheViewWidget;
    ~CDlgCacheViewFrame() override { Holder().Detach(true); }

    // Shows the layer's tree fitted to the client area (null: nothing).
    void SetRoot(FBitmap* layer);
    FBitmap* Layer() const { return layer_; }
    int DrawPreview() { return DrawPass(kPreviewBudgetMs); }

protected:
    std::uint32_t Background() const override { return 0xD9E2E6; }

private:
    FBitmap* layer_ = nullptr;
};

// The fit of a W x H layer into a w x h client: zoom and origin. The zoom
// is kMinFitZoom at least; fit false (zoom 1, origin 0) for an empty layer
// or a client of 7 pixels or less a side.
struct PreviewFit {
    bool fit = false;
    double zoom = 1.0;
    QPoint origin{0, 0};
};
PreviewFit FitPreview(int clientWidth, int clientHeight, int layerWidth, int layerHeight);

}  // namespace VQ
