/*
 * Loads the furniture pictures from the compiled-in resources and caches them per id, palette and
 * recolour flag. When asked, it recolours their three fixed greys to the current palette. Frame
 * cuts single frames out of button strips. Bitmap registers the resources on first use and then
 * reads ":/furniture/ID.png". Frame builds on Bitmap, so every frame cut from a strip reads the
 * same cached strip.
 */
#include "furniture_art/furniture_bitmaps.h"

#include <QGuiApplication>
#include <QHash>
#include <mutex>

static void InitFurnitureResources() {
    // The resource object lives in a static library: registered by hand.
    static std::once_flag once;
    // call_once keeps the registration to a single run, even when several threads ask for a
    // picture first.
    std::call_once(once, [] { Q_INIT_RESOURCE(furniture_art); });
}

namespace furniture {

QImage Map3DColours(const QImage& image, const QPalette& palette) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb shadow = palette.color(QPalette::Dark).rgb();
    const QRgb face = palette.color(QPalette::Button).rgb();
    const QRgb light = palette.color(QPalette::Midlight).rgb();
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Only the colour bits are compared and replaced, and the pixel's alpha byte is kept,
            // so the recoloured greys keep their transparency.
            switch (row[x] & 0xFFFFFFu) {
            case 0x808080u: row[x] = (row[x] & 0xFF000000u) | (shadow & 0xFFFFFFu); break;
            case 0xC0C0C0u: row[x] = (row[x] & 0xFF000000u) | (face & 0xFFFFFFu); break;
            case 0xDFDFDFu: row[x] = (row[x] & 0xFF000000u) | (light & 0xFFFFFFu); break;
            default: break;
            }
        }
    }
    return out;
}

QImage Bitmap(int id, bool map3d) {
    InitFurnitureResources();
    // Loaded once per id and palette; the bars repaint often.
    static QHash<qint64, QImage> cache;
    const QPalette palette = QGuiApplication::palette();
    // The lowest bit holds map3d and the id sits above it. The palette's cache key is shifted up
    // by 20, so a palette change gives new keys and the pictures are recoloured again.
    const qint64 key = (qint64(palette.cacheKey()) << 20) ^ (qint64(id) << 1) ^ (map3d ? 1 : 0);
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    QImage image(QString(":/furniture/%1.png").arg(id));
    if (!image.isNull() && map3d) image = Map3DColours(image, palette);
    // Once the cache holds more than 256 entries, it is emptied whole rather than losing single
    // entries.
    if (cache.size() > 256) cache.clear();
    cache.insert(key, image);
    return image;
}

QImage Frame(int id, int index, int frameWidth, bool map3d) {
    const QImage strip = Bitmap(id, map3d);
    // Example: a 176-wide strip with frameWidth 44. Index 3 needs 4 * 44 = 176 and is cut, while
    // index 4 needs 220 and gives a null image.
    if (strip.isNull() || frameWidth <= 0 || index < 0 || (index + 1) * frameWidth > strip.width()) return {};
    return strip.copy(index * frameWidth, 0, frameWidth, strip.height());
}

}  // namespace furniture
