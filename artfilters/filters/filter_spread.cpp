/*
 * Lays a reduced copy of the picture as a repeating, turned tile grid in two passes of one row
 * each. In the first pass KeepRow copies every row into picture_, alpha first and then the
 * channels for each pixel; row 0 sizes the picture and sets the tile size m x n to ratio percent
 * of the area. In the second pass row 0 calls StartLaying, which chooses the tile kind and the
 * per-pixel steps; rows are then made 32 at a time on parallel threads under chunkLock_, each by
 * MakeRow walking a turned line through the tile with wrapping bilinear samples. Ratio 100 with
 * working angle 0 copies the input straight through.
 */
#include "artfilters/filters/filter_spread.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "artfilters/artfilters_texts.h"
#include "artfilters/filters/alpha_bilinear.h"
#include "engine/core/err.h"
#include "engine/core/parallel_pieces.h"
#include "engine/core/vq_global.h"

void ClampSpreadRecord(std::int32_t* record) {
    record[1] = std::clamp(record[1], 1, 100);
    // C++ keeps the sign of the dividend, so this gives -359..359; then 300 becomes -60, -100
    // becomes 260 and 450 becomes 90, always within -90..269.
    const int d = record[2] % 360;  // -359..359
    record[2] = d < -90 ? d + 360 : d >= 270 ? d - 360 : d;
}

int FilterSpreadWithData::WorkingAngle(int d) {
    // Any int works: -90 gives r = 270 and a result of 90, 90 gives 270, and 0 gives 360 % 360 =
    // 0.
    int r = d % 360;
    if (r < 0) r += 360;
    return (360 - r) % 360;
}

FilterSpreadWithData::FilterSpreadWithData() : FilterSpread(VQ::Texts::FilterNameSpread) {}

// The picture and the tile are this filter's own buffers.
FilterSpreadWithData::~FilterSpreadWithData() = default;

void FilterSpreadWithData::GetMargins(std::int32_t* top, std::int32_t* bottom, std::int32_t* left,
                                      std::int32_t* right, std::int32_t* rowStep, std::int32_t* kind) {
    *top = *bottom = *left = *right = 0;
    *rowStep = 1;
    *kind = 1;
}

namespace {

// Into 0..size (one wrap is enough for neighbours; positions use fmod).
inline double SpreadWrap(double v, int size) {
    if (v < 0 || v >= size) {
        v = std::fmod(v, static_cast<double>(size));
        if (v < 0) v += size;
        // A tiny negative v plus size can round up to exactly size, so it is folded to 0 to keep v
        // below size.
        if (v >= size) v = 0;
    }
    return v;
}

// A single wrap only covers -size..2*size-1, which is enough because callers pass only floor(v)
// and floor(v) + 1 after SpreadWrap.
inline int SpreadWrapIndex(int v, int size) { return v >= size ? v - size : v < 0 ? v + size : v; }

}  // namespace

void FilterSpreadWithData::SampleTile(const std::uint16_t* tile, int tw, int th, double px, double py,
                                      std::uint16_t* out) const {
    // Each pixel holds alpha at index 0 and then the channels.
    const int k = channels_ + 1;
    px = SpreadWrap(px, tw);
    py = SpreadWrap(py, th);
    const int x0 = static_cast<int>(std::floor(px)), y0 = static_cast<int>(std::floor(py));
    // At the right or bottom edge the neighbour wraps to index 0, so samples there blend with the
    // opposite edge and the tiles join without a seam.
    const int xs[2] = {SpreadWrapIndex(x0, tw), SpreadWrapIndex(x0 + 1, tw)};
    const int ys[2] = {SpreadWrapIndex(y0, th), SpreadWrapIndex(y0 + 1, th)};
    const std::uint16_t* p[4] = {
        tile + (static_cast<std::size_t>(ys[0]) * tw + xs[0]) * k, tile + (static_cast<std::size_t>(ys[0]) * tw + xs[1]) * k,
        tile + (static_cast<std::size_t>(ys[1]) * tw + xs[0]) * k, tile + (static_cast<std::size_t>(ys[1]) * tw + xs[1]) * k};
    // The fractional parts, both in 0..1, weight the four corner pixels.
    AlphaBilinear(p, px - x0, py - y0, k, out);
}

void FilterSpreadWithData::MakeTile() {
    // Source pixels per tile pixel; the same step is used vertically as well. With W = 400 and m =
    // 100, l = 4 and each tile pixel takes one sample; with m = 80, l = 5 and each tile pixel is
    // the average of four.
    const double l = static_cast<double>(W) / m;
    const int k = channels_ + 1;
    tileKind = l > 4 ? 3 : 2;
    try {
        tile_.assign(static_cast<std::size_t>(m) * n * k, 0);
    } catch (const std::bad_alloc&) {
        // A failed allocation becomes the engine's out-of-memory error.
        VQ::VQGlobal::Throw(VQ::ErrNoMemory);
    }
    // kMaxChannels + 1 entries are always enough, because ProcessBand copies layers with more
    // channels straight through before reaching this.
    std::uint16_t sample[kMaxChannels + 1];
    std::uint32_t sum[kMaxChannels + 1];
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) {
            std::uint16_t* out = tile_.data() + (static_cast<std::size_t>(i) * m + j) * k;
            if (tileKind == 2) {
                SampleTile(picture_.data(), W, H, j * l, i * l, out);
                continue;
            }
            std::fill(sum, sum + k, 0u);
            // Four samples at 0 and half a step in each direction cover the source block that the
            // tile pixel stands for.
            for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, std::pair{0.5, 0.0}, std::pair{0.0, 0.5}, std::pair{0.5, 0.5}}) {
                SampleTile(picture_.data(), W, H, j * l + dx * l, i * l + dy * l, sample);
                for (int c = 0; c < k; ++c) sum[c] += sample[c];
            }
            // Four 16-bit values cannot overflow the 32-bit sum; the division truncates.
            for (int c = 0; c < k; ++c) out[c] = static_cast<std::uint16_t>(sum[c] / 4);
        }
}

void FilterSpreadWithData::KeepRow(const VQ::TmpRect<int>& a, int row, int width, int channelCount,
                                   std::uint16_t** input, std::uint16_t* inputAlpha) {
    const int k = channelCount + 1;
    // Row 0 sizes everything for the run and clears tile_, so a tile from an earlier run is never
    // reused.
    if (row == 0) {
        W = a.x2 - a.x1 + 1;
        H = a.y2 - a.y1 + 1;
        // The 64-bit product keeps ratio * W from overflowing, and the floor of 1 keeps tiny areas
        // valid: W = 3 at 10 percent gives 0, raised to 1.
        m = std::max(1, static_cast<int>(static_cast<std::int64_t>(ratio) * W / 100));
        n = std::max(1, static_cast<int>(static_cast<std::int64_t>(ratio) * H / 100));
        channels_ = channelCount;
        tile_.clear();
        try {
            picture_.assign(static_cast<std::size_t>(W) * H * k, 0);
        } catch (const std::bad_alloc&) {
            VQ::VQGlobal::Throw(VQ::ErrNoMemory);
        }
    }
    KeepPictureRow(picture_.data(), W, H, k, row, width, input, inputAlpha, channelCount);
}

void FilterSpreadWithData::StartLaying(double cosPhi, double sinPhi) {
    scale = 1.0f;
    tileKind = 0;
    const float l = static_cast<float>(W) / static_cast<float>(m);
    // m equals W only when the ratio leaves the width unreduced; then kind 0 samples the picture
    // itself at scale 1.
    if (m != W) {
        // A reduction above 2 builds a tile; a smaller one (W = 400, m = 300 gives l of about
        // 1.33) samples the picture directly, stepping l source pixels for each output pixel.
        if (l > 2) {
            MakeTile();
        } else {
            tileKind = 1;
            scale = l;
        }
    }
    // Kinds 0 and 1 sample the full picture, so the wrapping size is the whole picture.
    tileWidth = tileKind >= 2 ? m : W;
    tileHeight = tileKind >= 2 ? n : H;
    stepX_ = scale * cosPhi;
    stepY_ = scale * sinPhi;
}

void FilterSpreadWithData::MakeRow(int r, int width, double cosPhi, double sinPhi, std::uint16_t* out) const {
    const std::uint16_t* tile = tileKind >= 2 ? tile_.data() : picture_.data();
    const int tw = tileWidth, th = tileHeight, k = channels_ + 1;
    // e and f are the tile's centre; the start of the row is the area point at column 0 and row r,
    // moved so the grid is centred on the area and then turned about the tile centre.
    const double e = (tw - 1) / 2.0, f = (th - 1) / 2.0;
    const double g = (0 - (W - m) / 2.0) * scale - e;
    const double h = scale * (r - (H - n) / 2.0) - f;
    double px = e + g * cosPhi - h * sinPhi, py = f + g * sinPhi + h * cosPhi;
    for (int x = 0; x < width; ++x, out += k) {
        // The position is advanced by adding steps, so it is wrapped again at every pixel to stay
        // within the tile.
        px = SpreadWrap(px, tw);
        py = SpreadWrap(py, th);
        SampleTile(tile, tw, th, px, py, out);
        px += stepX_;
        py += stepY_;
    }
}

bool FilterSpreadWithData::ProcessBand(VQ::Pinsel*, const VQ::TmpRect<int>* area, int, int width,
                                       const VQ::TmpPoint<int>* position, std::uint16_t*, int channelCount,
                                       std::uint16_t** input, std::uint16_t* inputAlpha, std::uint16_t** output,
                                       std::uint16_t* outputAlpha, std::uint8_t*) {
    // With a missing buffer or no width nothing is written, yet the band still counts as done.
    if (!area || !position || !input || !output || !inputAlpha || !outputAlpha || width < 1) return true;
    // Unsupported channel counts and the no-change case (ratio 100 at working angle 0) copy input
    // to output in both passes.
    if (channelCount < 1 || channelCount > kMaxChannels || (ratio == 100 && WorkingAngle(direction) == 0)) {
        for (int c = 0; c < channelCount; ++c) std::copy(input[c], input[c] + width, output[c]);
        std::copy(inputAlpha, inputAlpha + width, outputAlpha);
        return true;
    }
    const VQ::TmpRect<int> a = area->Normalized();
    // The row is counted from the area's top, in both passes.
    const int row = position->y - a.y1;
    const int k = channelCount + 1;
    if (passIndex == 0) {
        // The first pass leaves the output untouched.
        KeepRow(a, row, width, channelCount, input, inputAlpha);
        return true;
    }
    // Without a picture from the first pass, or with a different channel count or an out-of-range
    // row, the output is left as it is.
    if (picture_.empty() || channelCount != channels_ || row < 0 || row >= H) return true;
    const double phi = WorkingAngle(direction) * 0.01745329277777778;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    // StartLaying has to run before the chunk below is made, because MakeRow reads the tile and
    // steps it sets.
    if (row == 0) StartLaying(cosPhi, sinPhi);
    // Rows from the tile alone: the rows of a chunk are made together on the
    // machine's threads, and the bands take them one by one.
    std::lock_guard lock(chunkLock_);
    // The chunk is rebuilt at row 0, when the width changes, or when the row falls outside it;
    // with chunkFirst_ = 32, rows 32..63 reuse it.
    if (row == 0 || row < chunkFirst_ || row >= chunkFirst_ + kSpreadChunkRows || width != chunkWidth_) {
        chunkFirst_ = row;
        chunkWidth_ = width;
        // The last chunk may be shorter: with H = 70, row 64 makes 6 rows, while the buffer keeps
        // room for 32.
        const int rows = std::min(kSpreadChunkRows, H - row);
        chunk_.resize(static_cast<std::size_t>(kSpreadChunkRows) * width * k);
        VQ::ParallelPieces(rows, [&](int i) {
            MakeRow(row + i, width, cosPhi, sinPhi, chunk_.data() + static_cast<std::size_t>(i) * width * k);
        });
    }
    const std::uint16_t* sample = chunk_.data() + static_cast<std::size_t>(row - chunkFirst_) * width * k;
    for (int x = 0; x < width; ++x, sample += k) {
        // Alpha is stored first in each chunk pixel, and the channels follow.
        outputAlpha[x] = sample[0];
        for (int c = 0; c < channelCount; ++c) output[c][x] = sample[1 + c];
    }
    return true;
}

FilterSpreadWithData* MakeSpreadFilter(const std::int32_t* record) {
    if (!record || record[0] != kSpreadRecordId) return nullptr;
    auto* filter = new (std::nothrow) FilterSpreadWithData;
    if (!filter) return nullptr;
    // The ratio is clamped here, but the direction is kept as stored, since WorkingAngle accepts
    // any int.
    filter->ratio = std::clamp(record[1], 1, 100);
    filter->direction = record[2];
    return filter;
}
