#pragma once
// Pixel helpers of the custom controls: the raster-operation looks of the
// original controls, done per pixel on a QImage (QPainter has no
// three-operand raster operations).
#include <QColor>
#include <QImage>
#include <QRect>

namespace controls {

// Raster operation 0xCA0749 with a pattern brush: where the pattern pixel is
// white the colour, elsewhere the image as it is. The pattern tiles from the
// image's origin; area is clipped to the image.
void PatternBlend(QImage& image, const QImage& pattern, QColor colour, const QRect& area);

// One pixel, ignored outside the image.
inline void PutPixel(QImage& image, int x, int y, QRgb colour) {
    if (x >= 0 && y >= 0 && x < image.width() && y < image.height()) image.setPixel(x, y, colour);
}

// A filled rectangle (exclusive right and bottom), clipped to the image;
// 32-bit images only.
void FillRect(QImage& image, int left, int top, int right, int bottom, QRgb colour);

// Black dots on every other pixel of a rectangle's outline, as a focus frame.
void DottedFrame(QImage& image, const QRect& rect, QRgb colour);

}  // namespace controls
