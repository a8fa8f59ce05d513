// The custom controls' pictures: the disabled slider's checker, the spin's
// drag cursor, the font list's scalable-font mark, the wizard's toggle and
// the file-selection frame's placement and move buttons.
#include <QPainter>
#include <QPainterPath>

#include "tools/furniture_art/furniture_art.h"

namespace {

// White where the disabled checker lets the background through.
QImage Checker() {
    QImage img(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) img.setPixel(x, y, ((x + y) & 1) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return img;
}

}  // namespace

QImage DrawControlBitmap(int id) {
    switch (id) {
    case 177: return Checker();
    default: return {};
    }
}
