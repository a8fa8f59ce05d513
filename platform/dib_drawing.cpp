/*
 * Draws a DIB-style pixel buffer onto a QPainter with the stretch-call meaning of negative sizes.
 * NormalizeStretchSpan turns each destination span positive and records a mirror. StretchDibPixels
 * clips the source to the picture, copies and mirrors that part, maps it into the destination, and
 * draws it with smoothing off.
 */
#include "platform/dib_drawing.h"

#include <QImage>
#include <QPainter>

namespace platform {

StretchSpan NormalizeStretchSpan(int origin, int extent) {
    if (extent >= 0) return {origin, extent, false};
    // Origin 10 with extent -4 gives start 7 and extent 4, covering 7..10, mirrored.
    return {origin + extent + 1, -extent, true};
}

bool StretchDibPixels(QPainter& painter, const DibPixels& pixels, int dx, int dy, int dw, int dh, int sx, int sy,
                      int sw, int sh, bool flipVertically) {
    if (!pixels.bits || pixels.width < 1 || pixels.height < 1 || dw == 0 || dh == 0 || sw <= 0 || sh <= 0)
        return false;
    if (pixels.bitCount != 24 && pixels.bitCount != 32) return false;
    const QImage::Format format = pixels.bitCount == 32 ? QImage::Format_RGB32 : QImage::Format_BGR888;
    // A view over the caller's memory: no copy of the whole picture.
    const QImage view(pixels.bits, pixels.width, pixels.height, pixels.stride, format);
    const QRect source = QRect(sx, sy, sw, sh).intersected(view.rect());
    if (source.isEmpty()) return false;
    const StretchSpan x = NormalizeStretchSpan(dx, dw);
    const StretchSpan y = NormalizeStretchSpan(dy, dh);
    const bool flipX = x.mirrored;
    // flipVertically inverts the vertical mirror, so a negative height combined with
    // flipVertically draws unflipped.
    const bool flipY = y.mirrored != flipVertically;
    const QImage part = view.copy(source).mirrored(flipX, flipY);
    // The part of the source rectangle that lay outside the picture stays
    // undrawn, as with the stretch calls.
    const double scaleX = double(x.extent) / sw;
    const double scaleY = double(y.extent) / sh;
    int left = source.left() - sx, top = source.top() - sy;
    // Mirrored, the clipped part's offset counts from the far edge. With sx -2, sw 6 and a picture
    // 3 wide, the source is 0..2: unmirrored left is 2, mirrored left is -2 + 6 - 2 - 1 = 1.
    if (flipX) left = sx + sw - source.right() - 1;
    if (flipY) top = sy + sh - source.bottom() - 1;
    const QRectF target(x.start + left * scaleX, y.start + top * scaleY, source.width() * scaleX,
                        source.height() * scaleY);
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    // Nearest-pixel stretching; the caller's hint is put back after drawing.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, part);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    return true;
}

}  // namespace platform
