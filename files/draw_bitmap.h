#pragma once
// The picture of a preview, kept ready at the size it is shown: one image
// or 512-pixel tiles, built at the first drawing after the picture or its
// displayed size changed, so that scrolling and repainting only copy.
// Plain pictures are stretched from a copy of at most 1024 pixels; label
// and template trees (engine rendering) are scaled by the engine itself so
// that their texts and shapes stay sharp at the displayed size.
#include <QImage>
#include <QSize>
#include <cstdint>
#include <vector>

class QPainter;
namespace VQ {
class FBitmap;
}

namespace file_select {

class CDrawBitmap {
public:
    static constexpr int kTileSide = 512;
    static constexpr int kReductionLimit = 1024;
    static constexpr int kQuarterSide = 128;
    // Above this many pixels no image is made: the preview shows nothing.
    static constexpr long long kMaxImagePixels = 1LL << 26;

    // Set by the dialogs showing labels and templates.
    bool m_bEngineRender = false;

    // The picture shown (not owned); the cached images go.
    void SetSource(VQ::FBitmap* source);
    VQ::FBitmap* Source() const { return source_; }
    // The displayed size; the cache goes unless it is built at that size.
    void SetTargetSize(QSize size);
    QSize TargetSize() const { return target_; }
    // The window the cache draws into.
    void SetViewSize(QSize size) { view_ = size; }
    // Makes the cache; false without a picture or when no image of the
    // needed size could be made (the cache then stays empty).
    bool Build(float zoom);
    // Draws the cached picture with its point (x, y) at the painter's
    // origin, building it first when empty.
    bool Draw(QPainter* painter, int x, int y, float zoom);
    void Clear();

    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    // Row-major; null outside.
    const QImage* Tile(int column, int row) const;

    // What the last Build did, for tests and benchmarks.
    struct Trace {
        bool direct = false;        // the picture drawn at its own size
        bool engineScaled = false;  // a copy scaled by the engine
        int engineScale = 0;        // the scale given to that copy
        QSize reduced;              // the reduced copy of the stretching path
        bool quarterTiles = false;  // stretched through quarter tiles
    };
    const Trace& LastBuild() const { return trace_; }

private:
    bool BuildDirect();
    bool BuildEngine(float zoom);
    bool BuildStretched();

    VQ::FBitmap* source_ = nullptr;
    QSize target_;
    QSize view_;
    std::vector<QImage> tiles_;
    int columns_ = 0;
    int rows_ = 0;
    Trace trace_;
};

// A flattened preview block (width, height, then 32-bit pixels) as an
// image; null when the block is short or malformed.
QImage PreviewBlockImage(const std::vector<std::uint8_t>* block);
// The tree drawn at 1:1 over white; null when it cannot be made.
QImage DrawTreeImage(VQ::FBitmap* tree);

}  // namespace file_select
