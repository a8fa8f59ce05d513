#pragma once
// Stretching device-independent pixels onto a painter with the meaning of the
// old stretch calls: a negative destination width or height mirrors, the
// span then running from the origin back (x + w + 1 .. x); colour-on-colour
// stretching (nearest pixel, no smoothing). Rows are top-down in memory.
#include <cstdint>

class QPainter;

namespace platform {

// A destination or source span made positive: first pixel, extent, mirrored.
struct StretchSpan {
    int start = 0;
    int extent = 0;
    bool mirrored = false;
};
StretchSpan NormalizeStretchSpan(int origin, int extent);

// Pixels of 24 (blue, green, red) or 32 bits (blue, green, red, unused) a
// pixel, rows of stride bytes, the first row at the top.
struct DibPixels {
    const std::uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    int bitCount = 0;
};

// Copies the source rectangle (counted from the top row) onto the
// destination rectangle, mirrored as the signs of destination width and
// height and flipVertically ask. The painter's smoothing is switched off for
// the call and restored afterwards. False when nothing could be drawn.
bool StretchDibPixels(QPainter& painter, const DibPixels& pixels, int dx, int dy, int dw, int dh, int sx, int sy,
                      int sw, int sh, bool flipVertically);

}  // namespace platform
