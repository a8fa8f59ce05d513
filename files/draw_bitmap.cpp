/*
 * Turns picture trees into ready-made images for a preview. PreviewBlockImage unpacks a flattened
 * pixel block, and DrawTreeImage renders a tree at 1:1 over white. CDrawBitmap keeps the picture
 * cached at its displayed size. Build picks one of three paths: a direct 1:1 drawing when the
 * target equals the picture's size, an engine-scaled deep copy for root trees when engine
 * rendering is on, or a reduced copy stretched into 512-pixel tiles. Any failure leaves the cache
 * empty. SetSource and a changed SetTargetSize empty the cache, and Draw rebuilds it on demand
 * before copying tiles, so a change costs one build at the next paint.
 */
#include "files/draw_bitmap.h"

#include <QPainter>
#include <algorithm>
#include <cstring>
#include <memory>

#include "document/label_files.h"
#include "document/shell_helpers.h"
#include "engine/core/err.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/pixels/pix_blk.h"
#include "ui/wdc.h"

namespace file_select {

QImage PreviewBlockImage(const PreviewBlock* block) {
    // The block is a 4-byte width, a 4-byte height, then the pixels, so anything shorter than 8
    // bytes cannot even hold the header.
    if (!block || block->size() < 8) return {};
    std::int32_t w = 0, h = 0;
    // The sizes are copied out rather than read through a cast, so an unaligned buffer still reads
    // as host-order integers.
    std::memcpy(&w, block->data(), 4);
    std::memcpy(&h, block->data() + 4, 4);
    // The size check runs in 64 bits so the product cannot wrap. For example, 40000 x 40000 x 4 is
    // 6.4e9, which is far past the int range. A 2 x 3 block needs at least 8 + 24 = 32 bytes.
    if (w < 1 || h < 1 || static_cast<std::int64_t>(w) * h * 4 + 8 > static_cast<std::int64_t>(block->size()))
        return {};
    QImage image(w, h, QImage::Format_ARGB32);
    // QImage comes out null when the pixel memory cannot be had.
    if (image.isNull()) return {};
    // The block's rows are packed at w*4 bytes each, and they are copied row by row through
    // scanLine so the image's own row stride is honoured.
    for (int y = 0; y < h; ++y)
        std::memcpy(image.scanLine(y), block->data() + 8 + static_cast<std::size_t>(y) * w * 4,
                    static_cast<std::size_t>(w) * 4);
    return image;
}

namespace {

bool FitsImageLimit(int width, int height) {
    // The product is taken in 64 bits. The limit is 2^26 pixels, so 8192 x 8192 just fits and 8193
    // x 8192 is refused.
    return width > 0 && height > 0 && static_cast<long long>(width) * height <= CDrawBitmap::kMaxImagePixels;
}

QImage WhiteImage(int width, int height) {
    // The result is null both over the limit and when allocation fails. It is filled white so any
    // part the tree leaves uncovered stays white.
    if (!FitsImageLimit(width, height)) return {};
    QImage image(width, height, QImage::Format_RGB32);
    if (!image.isNull()) image.fill(Qt::white);
    return image;
}

// The tree at 1:1 into the image's top left corner, over white.
void DrawTreeInto(QImage& image, VQ::FBitmap* tree) {
    // A single static 16-bit white block lives across calls and serves as all three background
    // entries.
    static const VQ::PixBlk16 white(0xFFFF);
    const VQ::DCBackground paper{&white, &white, &white};
    QPainter painter(&image);
    VQ::WDC dc(painter);
    dc.DrawBitmap({0, 0}, tree, paper, false, 0, false, 0, nullptr);
}

}  // namespace

QImage DrawTreeImage(VQ::FBitmap* tree) {
    // A null tree, a size over the limit, or an engine error while drawing each give a null image
    // instead of an exception.
    if (!tree) return {};
    QImage image = WhiteImage(tree->width, tree->height);
    if (image.isNull()) return {};
    try {
        DrawTreeInto(image, tree);
    } catch (const VQ::Err&) {
        return {};
    }
    return image;
}

void CDrawBitmap::Clear() {
    // Only the tiles and grid go; source, target and trace stay, so the next Draw can rebuild from
    // them.
    tiles_.clear();
    columns_ = rows_ = 0;
}

void CDrawBitmap::SetSource(VQ::FBitmap* source) {
    // The source is not owned here. Clearing drops the tiles of the previous picture so they are
    // never drawn for the new one.
    Clear();
    source_ = source;
}

void CDrawBitmap::SetTargetSize(QSize size) {
    // A built cache at the same size survives, so a resize event that keeps the size does not
    // rebuild.
    if (!tiles_.empty() && size == target_) return;
    Clear();
    target_ = size;
}

const QImage* CDrawBitmap::Tile(int column, int row) const {
    if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return nullptr;
    // The index is row-major: with 3 columns, column 1 of row 2 is tile 2*3+1 = 7.
    return &tiles_[static_cast<std::size_t>(row * columns_ + column)];
}

bool CDrawBitmap::Build(float zoom) {
    Clear();
    // The trace is reset so it describes this build only.
    trace_ = {};
    if (!source_ || target_.width() < 1 || target_.height() < 1) return false;
    bool made = false;
    try {
        // An exact size match wins even when engine rendering is on. The engine path also needs
        // the source to be an FBitmapRoot. Everything else is stretched.
        if (target_ == QSize(source_->width, source_->height))
            made = BuildDirect();
        else if (m_bEngineRender && dynamic_cast<VQ::FBitmapRoot*>(source_))
            made = BuildEngine(zoom);
        else
            made = BuildStretched();
    } catch (const VQ::Err&) {
        // An engine error from any path counts as a failed build.
        made = false;
    }
    // A path can fail after pushing some tiles, for example partway through BuildStretched's tile
    // loop. Clearing brings columns and rows back to 0 with no tiles.
    if (!made) Clear();
    return made;
}

bool CDrawBitmap::BuildDirect() {
    trace_.direct = true;
    QImage image = WhiteImage(target_.width(), target_.height());
    if (image.isNull()) return false;
    DrawTreeInto(image, source_);
    tiles_.push_back(std::move(image));
    columns_ = rows_ = 1;
    return true;
}

bool CDrawBitmap::BuildEngine(float zoom) {
    // The trace records the engine path even if this build then fails.
    trace_.engineScaled = true;
    // The whole displayed size is one image: refused before any copy when
    // it cannot be had.
    QImage image = WhiteImage(target_.width(), target_.height());
    if (image.isNull()) return false;
    // The scaling works on a deep copy owned here and freed on return, so source_ itself keeps its
    // scale.
    std::unique_ptr<VQ::FBitmap> copy(source_->DeepCopy({}, nullptr));
    auto* root = dynamic_cast<VQ::FBitmapRoot*>(copy.get());
    // A copy that is not a root cannot take SetScale, so the build fails.
    if (!root) return false;
    // The engine's 180 dots per inch at this zoom: vector layers lay out for
    // the displayed size.
    trace_.engineScale = static_cast<int>(zoom * 180);
    // The cast truncates: a zoom of 0.5 gives 90, and a zoom of 0.333 gives 59.94, stored as 59.
    root->SetScale(trace_.engineScale);
    const VQ::TmpPoint<int> box(target_.width(), target_.height());
    // When the scaled copy cannot be fitted to the target box, the build is refused.
    if (!FitBitmapToBox(root, &box, nullptr, 0, false, false)) return false;
    DrawTreeInto(image, root);
    tiles_.push_back(std::move(image));
    columns_ = rows_ = 1;
    return true;
}

bool CDrawBitmap::BuildStretched() {
    const int width = target_.width(), height = target_.height();
    // The pixel limit is checked before any tile or reduced copy is made.
    if (!FitsImageLimit(width, height)) return false;
    // For example, 1300 x 400 gives 3 columns ((1300+511)/512) and 1 row. Any target up to 512 on
    // both sides is a single tile.
    if (width > kTileSide || height > kTileSide) {
        columns_ = (width + kTileSide - 1) / kTileSide;
        rows_ = (height + kTileSide - 1) / kTileSide;
    } else {
        columns_ = rows_ = 1;
    }
    const auto tileWidth = [&](int column) {
        // Only the last column or row takes the remainder. In the 1300-pixel example it is 1300 -
        // 2*512 = 276 pixels wide.
        return columns_ == 1 ? width : column == columns_ - 1 ? width - kTileSide * (columns_ - 1) : kTileSide;
    };
    const auto tileHeight = [&](int row) {
        return rows_ == 1 ? height : row == rows_ - 1 ? height - kTileSide * (rows_ - 1) : kTileSide;
    };
    // The picture reduced to at most 1024 pixels, drawn over white.
    std::unique_ptr<PreviewBlock> block = FlattenToPreview(source_, 0x00FFFFFF, kReductionLimit);
    const QImage reduced = PreviewBlockImage(block.get());
    // The block is freed once decoded, so the flattened data and the image are not both held while
    // the tiles are made.
    block.reset();
    if (reduced.isNull()) return false;
    trace_.reduced = reduced.size();
    tiles_.reserve(static_cast<std::size_t>(columns_) * rows_);
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c) {
            tiles_.push_back(WhiteImage(tileWidth(c), tileHeight(r)));
            // A failed tile leaves earlier ones in place; Build clears them.
            if (tiles_.back().isNull()) return false;
        }
    // This branch runs when there are more than three tiles on an axis, that is, above 1536
    // displayed pixels.
    if (columns_ > 3 || rows_ > 3) {
        // Very large displays: each tile stretched from a quarter-size one,
        // which in turn comes from the whole picture at a quarter size.
        trace_.quarterTiles = true;
        // Here quarterW is the whole picture's width at quarter size. If the last tile is under 4
        // pixels wide, a quarter of it truncates to 0. For width 1537 the last tile is 1 pixel
        // wide, so quarterW grows from 384 to 385, which makes the stretched picture reach into
        // that 1-pixel quarter tile instead of leaving it white.
        int quarterW = width / 4, quarterH = height / 4;
        if ((width - kTileSide * (columns_ - 1)) / 4 == 0) ++quarterW;
        if ((height - kTileSide * (rows_ - 1)) / 4 == 0) ++quarterH;
        for (int r = 0; r < rows_; ++r)
            for (int c = 0; c < columns_; ++c) {
                QImage& tile = tiles_[static_cast<std::size_t>(r * columns_ + c)];
                // Inner quarter tiles are 128 = 512/4 pixels. Last ones are a quarter of their
                // tile, but never under 1 pixel.
                const int qw = c == columns_ - 1 ? std::max(1, tileWidth(c) / 4) : kQuarterSide;
                const int qh = r == rows_ - 1 ? std::max(1, tileHeight(r) / 4) : kQuarterSide;
                QImage quarter = WhiteImage(qw, qh);
                if (quarter.isNull()) return false;
                {
                    QPainter p(&quarter);
                    // The reduced copy is stretched to the quarter-size picture and shifted so
                    // this tile's part starts at the quarter's origin.
                    p.drawImage(QRect(-kQuarterSide * c, -kQuarterSide * r, quarterW, quarterH), reduced);
                }
                QPainter p(&tile);
                // Each quarter is stretched four times back up to its full tile.
                p.drawImage(QRect(0, 0, tile.width(), tile.height()), quarter);
            }
        return true;
    }
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c) {
            QPainter p(&tiles_[static_cast<std::size_t>(r * columns_ + c)]);
            // Every tile draws the whole reduced copy at full displayed size, shifted by the
            // tile's place. The painter clips it to the tile's 512 x 512 at most.
            p.drawImage(QRect(-kTileSide * c, -kTileSide * r, width, height), reduced);
        }
    return true;
}

bool CDrawBitmap::Draw(QPainter* painter, int x, int y, float zoom) {
    if (!source_ || !painter) return false;
    // An empty cache is built here, so the first paint after a change pays for the build.
    if (tiles_.empty() && !Build(zoom)) return false;
    if (tiles_.size() == 1) {
        // With one tile, the part starting at (x, y) is copied, sized to the view when one was set
        // and to the whole tile otherwise.
        const QRect part(x, y, view_.width() > 0 ? view_.width() : tiles_[0].width(),
                         view_.height() > 0 ? view_.height() : tiles_[0].height());
        painter->drawImage(QPoint(0, 0), tiles_[0], part);
        return true;
    }
    // With several tiles, each is placed at its grid position less the scroll offset. Tiles
    // outside the painter's area are clipped away.
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c)
            painter->drawImage(QPoint(kTileSide * c - x, kTileSide * r - y),
                               tiles_[static_cast<std::size_t>(r * columns_ + c)]);
    return true;
}

}  // namespace file_select
