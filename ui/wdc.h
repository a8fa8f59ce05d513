#pragma once
// The drawing context over a QPainter: a per-view QImage back buffer for
// screens (raster operations work only there), or a printer's painter.
// Colours are 0x00BBGGRR values; ToQColor and FromQColor are the one place
// they meet Qt's colours.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <memory>

#include "engine/display/dc_base.h"

namespace VQ {

QColor ToQColor(std::uint32_t bgr);
std::uint32_t FromQColor(const QColor& colour);

// The one UI font tool texts are written with: the document face "MS P
// Gothic" as the program's font aliases resolve it.
QFont UiFont();

class WDC : public DCBase {
public:
    // The painter stays the caller's; it must outlive the context.
    explicit WDC(QPainter& painter) : painter_(painter) {}

    void SetDrawMode(int mode) override;
    int SaveState() override;
    void RestoreState(int state) override;
    void ClipRect(const TmpRect<int>& rect) override;
    void MoveTo(int x, int y) override { current_ = QPoint(x, y); }
    void LineTo(int x, int y, std::uint32_t colour) override;
    void SetPixel(int x, int y, std::uint32_t colour) override;
    void DrawRect(int left, int top, int right, int bottom, std::uint32_t colour) override;
    void FillRect(int left, int top, int right, int bottom, std::uint32_t colour) override;
    void DrawEllipse(int left, int top, int right, int bottom, std::uint32_t colour) override;
    void FillEllipse(int left, int top, int right, int bottom, std::uint32_t colour) override;
    void DrawPolyline(const TmpPolygon<float>& points, std::uint32_t colour) override;
    void DrawBezier(const TmpPolygon<float>& points, std::uint32_t colour) override;
    void DrawBezierSegments(const TmpPoint<float>* points, std::uint32_t colour, int count) override;
    void DrawSegments(const TmpPolygon<float>& pairs, std::uint32_t colour) override;
    void DrawOutline(const Array<GStroke*>& shapes, TmpPoint<float> offset, double scale,
                     std::uint32_t colour) override;
    void BlitBands(TmpPoint<int> bandOrigin, TmpPoint<int> origin, int srcWidth, int srcLines, int dstWidth,
                   int dstHeight, const std::uint8_t* bits, int stride, CacheView* view) override;

    QPainter& Painter() { return painter_; }

protected:
    std::unique_ptr<DCBase> CreateOverlay(TmpPoint<int> at, int width, int height) override;
    void XorOverlay(DCBase& overlay) override;

private:
    // The pen or brush of the colour, or the inverting operation in mode 2.
    void Prepare(std::uint32_t colour, bool fill);
    void DrawText(const class GStrokeString& text, QPointF at, double scale);

    QPainter& painter_;
    QImage band_;  // the last band, upright, kept for the next of its size
    QPoint current_;
    int mode_ = 1;
    int depth_ = 0;
};

}  // namespace VQ
