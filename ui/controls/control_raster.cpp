/*
 * Per-pixel drawing on a QImage for the custom controls: a colour laid through a tiled pattern
 * mask, a solid rectangle written straight into 32-bit rows, and a dotted outline built on
 * PutPixel. Each helper clips to the image, so callers may pass rectangles that stick out of it.
 */
#include "ui/controls/control_raster.h"

#include <algorithm>

namespace controls {

void PatternBlend(QImage& image, const QImage& pattern, QColor colour, const QRect& area) {
    if (pattern.isNull()) return;
    const QRect r = area & image.rect();
    const QRgb c = colour.rgb();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            // The pattern tiles by the remainder of the image coordinates, which are never
            // negative after the clip. Only the RGB bits are tested, so the pattern's alpha plays
            // no part.
            const QRgb p = pattern.pixel(x % pattern.width(), y % pattern.height());
            if ((p & 0xFFFFFFu) == 0xFFFFFFu) image.setPixel(x, y, c);
        }
    }
}

void FillRect(QImage& image, int left, int top, int right, int bottom, QRgb colour) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, image.width());
    bottom = std::min(bottom, image.height());
    // Reading a scan line as QRgb needs 32 bits per pixel. An empty or inverted width returns
    // here; an empty height simply runs no rows.
    if (left >= right || image.depth() != 32) return;
    // Straight into the rows: setPixel checks the format for every pixel.
    for (int y = top; y < bottom; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(row + left, row + right, colour);
    }
}

void DottedFrame(QImage& image, const QRect& rect, QRgb colour) {
    if (rect.isEmpty()) return;
    // Dots start at the corner and step by 2, so a side from x 0 to 4 gets dots at 0, 2 and 4.
    for (int x = rect.left(); x <= rect.right(); x += 2) {
        PutPixel(image, x, rect.top(), colour);
        PutPixel(image, x, rect.bottom(), colour);
    }
    for (int y = rect.top(); y <= rect.bottom(); y += 2) {
        PutPixel(image, rect.left(), y, colour);
        PutPixel(image, rect.right(), y, colour);
    }
}

}  // namespace controls
