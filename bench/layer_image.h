/*
 * Flattens one layer into a QImage by compositing it in 64 x 64 tiles and premultiplying each
 * 16-bit plane sample by that tile's alpha, with rounding. ARGB32_Premultiplied receives 8-bit
 * QRgb pixels; any other format is written as 16-bit QRgba64 pixels.
 */
#pragma once
// A layer's own pixels as a QImage, the form the QPainter references draw.
#include <QImage>
#include <algorithm>
#include <cstdint>

#include "engine/layers/tree/fbitmap.h"
#include "engine/pixels/pix_blk.h"

// One layer alone, flattened into a premultiplied image of its own size.
inline QImage LayerImage(VQ::FBitmap& layer, QImage::Format format) {
    QImage image(layer.width, layer.height, format);
    for (int ty = 0; ty < layer.height; ty += 64) {
        for (int tx = 0; tx < layer.width; tx += 64) {
            VQ::PixBlk16Planes planes;
            VQ::PixBlk16 alpha(0);
            layer.CompositeTile(planes, alpha, {tx, ty}, false);
            // The min clips the right and bottom edge tiles to the layer's own size.
            for (int y = ty; y < std::min(ty + 64, layer.height); ++y) {
                for (int x = tx; x < std::min(tx + 64, layer.width); ++x) {
                    const std::uint64_t a = alpha.GetPixel(x - tx, y - ty);
                    std::uint64_t c[3];
                    // A plane the tile lacks reads as 0. Example: sample 65535 at alpha 32768
                    // gives (65535*32768+32767)/65535 = 32768.
                    for (int i = 0; i < 3; ++i)
                        c[i] = planes.count > i ? (planes.plane[i].GetPixel(x - tx, y - ty) * a + 32767) / 65535 : 0;
                    // The 8-bit form keeps each value's high byte, so 32768 becomes 128.
                    if (format == QImage::Format_ARGB32_Premultiplied)
                        reinterpret_cast<QRgb*>(image.scanLine(y))[x] =
                            qRgba(int(c[0] >> 8), int(c[1] >> 8), int(c[2] >> 8), int(a >> 8));
                    else
                        reinterpret_cast<QRgba64*>(image.scanLine(y))[x] =
                            QRgba64::fromRgba64(std::uint16_t(c[0]), std::uint16_t(c[1]), std::uint16_t(c[2]),
                                                std::uint16_t(a));
                }
            }
        }
    }
    return image;
}
