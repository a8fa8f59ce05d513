/*
 * Turns layers into other kinds and builds palettes for indexed output. RgbaBand reads a layer as
 * 8-bit RGBA, 64 rows at a time. PrepareRgbaRow then thresholds alpha or composites over a
 * background, for both palette building and mapping. MakeLayersPalette feeds the prepared rows to
 * BuildPalette, keeping fixed given colours and re-inserting held-out ones at their indices.
 * MapToIndexLayer runs the same rows through RowMapper, which uses nearest, exact or
 * error-diffused look-ups. DeepCopy picks ConvertedCopy or CreateCopy by kind, then copies
 * attributes, mask, companion and children recursively through one shared PaletteCloneMap.
 */
#include "engine/layers/tree/kind_conversion.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "engine/core/err.h"
#include "engine/core/fcolors.h"
#include "engine/core/median_cut.h"
#include "engine/core/palette.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_index.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/progress.h"
#include "engine/pixels/block_color_convert.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

namespace {

// Conversion works in the layer's own tiles, so each tile read or write covers exactly one stored
// tile.
constexpr int kConvertTile = FBitmap::kTileSize;

// Rounds up, for example 250 pixels to (250+63)/64 = 4 tiles; zero or negative sizes give no
// tiles.
int TileCount(int pixels) { return pixels > 0 ? (pixels + kConvertTile - 1) / kConvertTile : 0; }

// Only these depths get a gray, RGB or CMYK target; any other depth makes MakeConversionTarget
// return nullptr.
bool IsTiledDepth(int bits) { return bits == 1 || bits == 8 || bits == 16; }

// A band of 64 full-width rows of a layer as 8-bit red, green, blue and alpha
// planes, each band read once as the rows are asked for in order.
class RgbaBand {
public:
    // Negative sizes are clamped to 0, giving an empty band. The buffer holds 64 rows, each four
    // planes of width bytes.
    explicit RgbaBand(FBitmap* layer)
        : layer_(layer), width_(std::max(layer->width, 0)), height_(std::max(layer->height, 0)),
          rgb_(ColorModeRGB), band_(static_cast<std::size_t>(width_) * 4 * kConvertTile) {}

    int Width() const { return width_; }
    int Height() const { return height_; }

    // Four planes of Width() bytes.
    const std::uint8_t* Row(int y) {
        // A row outside the loaded band reloads the band starting at y rounded down to a multiple
        // of 64, so y=70 loads rows 64 to 127. Rows asked out of band order cause repeated
        // reloads.
        if (top_ < 0 || y < top_ || y >= top_ + kConvertTile) Load(y - y % kConvertTile);
        // Each row takes 4*width bytes: red plane, then green, blue and alpha.
        return band_.data() + static_cast<std::size_t>(y - top_) * 4 * width_;
    }

private:
    // Each tile column is read once with its channels converted to RGB plus its own alpha.
    // Channels the conversion does not produce come from the empty block.
    void Load(int top) {
        top_ = top;
        std::uint16_t scratch[PixBlk16::kSamples];
        for (int tx = 0; tx < TileCount(width_); ++tx) {
            const TmpPoint<int> at(tx * kConvertTile, top);
            PixBlk16Planes planes;
            layer_->GetTileChannelsIn(planes, at, rgb_);
            PixBlk16 alpha;
            layer_->GetAlphaTile(alpha, at, FBitmap::kAlphaOwn);
            for (int c = 0; c < 4; ++c) {
                const PixBlk16& block = c < 3 ? (c < planes.count ? planes.plane[c] : PixBlk16::EmptyBlock()) : alpha;
                CopyTile(block.Pixels(scratch), tx * kConvertTile, c);
            }
        }
    }

    void CopyTile(const std::uint16_t* samples, int x0, int channel) {
        // The last tile column and the last band are clipped. For a 250-wide layer, the tile at
        // 192 copies only 58 columns.
        const int columns = std::min(kConvertTile, width_ - x0);
        const int rows = std::min(kConvertTile, height_ - top_);
        for (int r = 0; r < rows; ++r) {
            // Within row r, the channel picks its plane among that row's four, and x0 places the
            // tile's columns.
            std::uint8_t* out = band_.data() + (static_cast<std::size_t>(r) * 4 + channel) * width_ + x0;
            const std::uint16_t* in = samples + r * kConvertTile;
            // The high byte of each 16-bit sample is kept, so 0x80FF becomes 128.
            for (int c = 0; c < columns; ++c) out[c] = static_cast<std::uint8_t>(in[c] >> 8);
        }
    }

    FBitmap* layer_;
    int width_;
    int height_;
    FColors rgb_;
    std::vector<std::uint8_t> band_;
    int top_ = -1;
};

// The palette entry components, black for an index without an entry.
std::array<int, 3> EntryColor(const Palette& palette, int index) {
    PackedRGB rgb;
    // A negative index or an index with no entry yields black.
    if (index < 0 || !palette.GetEntry(index, &rgb)) return {0, 0, 0};
    return {rgb.Red(), rgb.Green(), rgb.Blue()};
}

// A negative result from NearestIndex falls back to entry 0.
int Nearest(Palette& palette, int r, int g, int b) { return std::max(palette.NearestIndex(r, g, b), 0); }

// Packs the top 5 bits of blue, green and red into bits 14-10, 9-5 and 4-0. For example
// (255,255,255) gives 32767, and colours differing only in their low 3 bits share a cell.
int CellKey(int r, int g, int b) { return (b >> 3) << 10 | (g >> 3) << 5 | (r >> 3); }

// The palette's entries by colour, for exact look-ups. Of equal colours the
// lowest index wins, so a reserved transparent black never takes the place
// of a real black entry.
class ExactColors {
public:
    explicit ExactColors(const Palette& palette) : heads_(kInverseMapCells, -1) {
        // Entries are pushed from the highest index down, each onto the head of its cell's chain.
        // The lowest index of equal colours therefore ends first, and Find returns it.
        for (int i = Palette::kEntries - 1; i >= 0; --i) {
            PackedRGB rgb;
            if (!palette.GetEntry(i, &rgb)) continue;
            const int key = CellKey(rgb.Red(), rgb.Green(), rgb.Blue());
            nodes_.push_back({rgb.Red(), rgb.Green(), rgb.Blue(), heads_[key], i});
            heads_[key] = static_cast<int>(nodes_.size()) - 1;
        }
    }
    int Find(int r, int g, int b) const {
        // Several colours share a cell, so every node on the chain is compared on all three
        // components.
        for (int n = heads_[CellKey(r, g, b)]; n >= 0; n = nodes_[n].next)
            if (nodes_[n].red == r && nodes_[n].green == g && nodes_[n].blue == b) return nodes_[n].entry;
        return -1;
    }

private:
    struct Node {
        int red, green, blue, next, entry;
    };
    std::vector<int> heads_;
    std::vector<Node> nodes_;
};

// Floyd-Steinberg error rows of one channel, padded by one zero each side.
struct ErrorRows {
    // The extra slot at each end lets x-1 and x+1 be read at both edges without bounds checks.
    explicit ErrorRows(int width) : previous(width + 2, 0), current(width + 2, 0) {}
    int Carried(int x) const {
        const int i = x + 1;
        // Pulls in the neighbours' errors: 7/16 from the left pixel of this row, and 1/16, 5/16
        // and 3/16 from above-left, above and above-right. The integer division truncates toward
        // zero.
        return (previous[i - 1] + previous[i + 1] * 3 + current[i - 1] * 7 + previous[i] * 5) / 16;
    }
    void NextRow() {
        // The finished row becomes the previous one, and the new current row starts from zeros.
        std::swap(previous, current);
        std::fill(current.begin(), current.end(), 0);
    }
    std::vector<int> previous;
    std::vector<int> current;
};

// The indices of one prepared row.
class RowMapper {
public:
    // Mode 2 needs the exact look-up, and mode 1 needs one set of error rows per colour channel;
    // other modes need neither.
    RowMapper(Palette& palette, int mode, int width) : palette_(palette), mode_(mode) {
        if (mode == 2) exact_ = std::make_unique<ExactColors>(palette);
        if (mode == 1)
            for (int c = 0; c < 3; ++c) errors_.emplace_back(width);
    }

    void Map(const std::uint8_t* rgba, int width, std::uint16_t* out) {
        const std::uint8_t *red = rgba, *green = red + width, *blue = green + width, *alpha = blue + width;
        // Each index is stored in both bytes of the 16-bit sample, so index 5 becomes 1285;
        // readers take it back with >>8.
        for (int x = 0; x < width; ++x) out[x] = static_cast<std::uint16_t>(Index(red, green, blue, alpha, x) * 257);
        // The error rows advance once per call, so Map must be called once per row, top to bottom.
        if (mode_ == 1)
            for (ErrorRows& e : errors_) e.NextRow();
    }

private:
    int Index(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue,
              const std::uint8_t* alpha, int x) {
        const int r = red[x], g = green[x], b = blue[x];
        if (mode_ == 2) {
            // Only exact mode reads alpha: a pixel left with alpha 0 takes entry 0 whatever its
            // colour.
            if (alpha[x] == 0) return 0;
            const int found = exact_->Find(r, g, b);
            return found >= 0 ? found : Nearest(palette_, r, g, b);
        }
        // Any mode other than 1 and 2 maps each pixel to its nearest entry.
        if (mode_ != 1) return Nearest(palette_, r, g, b);
        const int source[3] = {r, g, b};
        int v[3];
        // The carried error is added and clamped to 0..255 before the look-up.
        for (int c = 0; c < 3; ++c) v[c] = std::clamp(source[c] + errors_[c].Carried(x), 0, 255);
        const int index = Nearest(palette_, v[0], v[1], v[2]);
        const std::array<int, 3> chosen = EntryColor(palette_, index);
        // Stores the source colour minus the chosen entry. With a 128 gray pixel mapped to black,
        // 128 is stored, and the next pixel gains 128*7/16 = 56.
        for (int c = 0; c < 3; ++c) errors_[c].current[x + 1] = source[c] - chosen[c];
        return index;
    }

    Palette& palette_;
    int mode_;
    std::unique_ptr<ExactColors> exact_;
    std::vector<ErrorRows> errors_;
};

// Closes a progress range however the work ends.
class ConversionSteps {
public:
    // The range opens in the constructor and closes in the destructor, so ProgressEnd still runs
    // when a step throws. Copying is deleted so the range is closed only once.
    ConversionSteps(Progress* progress, int steps) : progress_(progress) {
        if (progress_) progress_->ProgressBegin(steps, nullptr);
    }
    ~ConversionSteps() {
        if (progress_) progress_->ProgressEnd();
    }
    ConversionSteps(const ConversionSteps&) = delete;
    ConversionSteps& operator=(const ConversionSteps&) = delete;
    void Step() {
        if (progress_) progress_->ProgressStep(1);
    }

private:
    Progress* progress_;
};

// A 1-bit layer set where the source's alpha reaches the threshold.
FBitmap* BuildAlphaMask(FBitmap* source, std::uint8_t threshold) {
    // The mask takes the source's size and flags at 1 bit per pixel.
    std::unique_ptr<FBitmap> made(FBitmap::CreateNBit(source->width, source->height, source->flags, 1, nullptr));
    if (!made) return nullptr;
    // Scales the 8-bit threshold to 16 bits: 128 becomes 32896, and samples at or above it are
    // set.
    const std::uint16_t level = static_cast<std::uint16_t>(threshold * 257);
    for (int ty = 0; ty < TileCount(source->height); ++ty) {
        for (int tx = 0; tx < TileCount(source->width); ++tx) {
            const TmpPoint<int> at(tx * kConvertTile, ty * kConvertTile);
            PixBlk16 alpha;
            source->GetAlphaTile(alpha, at, FBitmap::kAlphaOwn);
            PixBlk16 bits;
            // A uniform alpha tile gives a uniform result without expanding it to samples.
            if (!alpha.HasStorage()) {
                bits = PixBlk16(alpha.Uniform() >= level ? 0xFFFF : 0);
            } else {
                std::uint16_t* out = bits.WritableData(false);
                const std::uint16_t* in = alpha.Data();
                for (int i = 0; i < PixBlk16::kSamples; ++i) out[i] = in[i] >= level ? 0xFFFF : 0;
                // Stores a tile of all-equal results as uniform.
                bits.CollapseIfUniform();
            }
            made->PutTileRaw(bits, at, false);
        }
    }
    // Ownership passes to the caller; on an early return the unique_ptr frees the partial mask.
    return made.release();
}

// Returns nullptr for a mode or depth with no target, and ConvertedCopy passes that on as a failed
// copy.
FBitmap* MakeConversionTarget(FBitmap& source, int mode, int sourceMode, int depth) {
    const int w = source.width, h = source.height;
    const std::uint8_t f = source.flags;
    switch (mode) {
    case ColorModeGray:
        return IsTiledDepth(depth) ? FBitmap::CreateNBit(w, h, f, depth, nullptr) : nullptr;
    case ColorModeRGB:
        return IsTiledDepth(depth) ? new FBitmapRGB(w, h, f, depth, mode != sourceMode) : nullptr;
    case ColorModeCMYK:
        return IsTiledDepth(depth) ? new FBitmapCMYK(w, h, f, depth, mode != sourceMode) : nullptr;
    case ColorModeIndexed:
        return new FBitmapIndex(w, h, f);
    case ColorModeMulti:
        // A generic multi-plane layer copied in its own mode stays one.
        return mode == sourceMode && source.GetKind() == LayerKindMLT ? new FBitmapMLT(w, h, f) : nullptr;
    default:
        return nullptr;
    }
}

template <class TileFn>
void ForEachTile(const FBitmap& layer, TileFn fn) {
    for (int ty = 0; ty < TileCount(layer.height); ++ty)
        for (int tx = 0; tx < TileCount(layer.width); ++tx) fn(TmpPoint<int>(tx * kConvertTile, ty * kConvertTile));
}

// The copy's ink planes: one slot per source slot, each filled with the deep
// copy of the source plane in gray.
void CopyPlanes(FBitmap& source, FBitmap& made, const FBitmap::CopyOptions& options, PaletteCloneMap* palettes) {
    // Every plane is copied as gray, with the rest of the caller's options.
    FBitmap::CopyOptions planeOptions = options;
    planeOptions.targetMode = ColorModeGray;
    for (int i = 0; i < source.GetPlaneCount(); ++i) {
        // A slot is added and announced for every source slot, even an empty one, so plane indices
        // match the source.
        const int slot = made.AddPlane();
        made.NotifyListeners(LayerEventPlaneAdded, &made, nullptr, slot);
        FBitmap* plane = source.GetPlane(i);
        if (!plane) continue;
        std::unique_ptr<FBitmap> copy(plane->DeepCopy(planeOptions, palettes));
        // A failed plane copy throws; the caller's unique_ptr frees the partly built target.
        if (!copy) throw ErrBadData;
        made.SetPlane(slot, copy.release());
    }
}

void CopyAttributes(FBitmap& from, FBitmap& to) {
    to.SetBlendMode(from.blendType, from.blendModuleName.Data());
    to.scale = from.scale;
    to.SetOpacity(from.opacity, false);
    to.SetName(from.name.Text());
    to.offset = from.offset;
    to.visible = from.visible;
    to.editable = from.editable;
    to.unbounded = from.unbounded;
    to.ink = from.ink;
}

// Kinds whose copy is the converted copy although their slot does not say so.
bool CopiesByConversion(FBitmap& layer) {
    // DeepCopy sends these kinds through ConvertedCopy and every other kind through CreateCopy.
    const int kind = layer.GetKind();
    return kind == LayerKindMLT || kind == LayerKindRGB || kind == LayerKindCMYK;
}

}  // namespace

void PrepareRgbaRow(std::uint8_t* red, std::uint8_t* green, std::uint8_t* blue, std::uint8_t* alpha, int count,
                    std::uint8_t threshold, const PackedRGB* background) {
    if (!background) {
        // Without a background the colours are left alone and alpha becomes 0 or 255.
        for (int x = 0; x < count; ++x) alpha[x] = alpha[x] >= threshold ? 255 : 0;
        return;
    }
    const int bg[3] = {background->Red(), background->Green(), background->Blue()};
    std::uint8_t* planes[3] = {red, green, blue};
    for (int x = 0; x < count; ++x) {
        // Maps alpha 0..255 to a weight of 0..256, so 255 keeps the colour exactly. With alpha 128
        // (weight 129), black over white gives 255 + ((-255*129) >> 8) = 255 - 129 = 126. The
        // shift rounds negative differences down.
        const int weight = alpha[x] + (alpha[x] >> 7);
        for (int c = 0; c < 3; ++c)
            planes[c][x] = static_cast<std::uint8_t>(bg[c] + (((planes[c][x] - bg[c]) * weight) >> 8));
        alpha[x] = 255;
    }
}

Palette* MakeLayersPalette(const LayersPaletteRequest& rq) {
    // The maximum is clamped to the palette size. Without given colours the given count is 0.
    int maximum = std::clamp(rq.maximum, 0, Palette::kEntries);
    const int givenCount = rq.givenColors ? std::clamp(rq.givenCount, 0, Palette::kEntries) : 0;
    std::vector<std::array<std::uint8_t, 3>> given(givenCount);
    for (int i = 0; i < givenCount; ++i)
        for (int c = 0; c < 3; ++c) given[i][c] = rq.givenColors[3 * i + c];

    // A valid transparent index and every given colour with flag bit 0 clear are held out. Sorting
    // and removing duplicates lists each index once, in ascending order.
    std::vector<int> heldOut;
    if (rq.transparentIndex >= 0 && rq.transparentIndex < givenCount) heldOut.push_back(rq.transparentIndex);
    for (int i = 0; rq.givenFlags && i < givenCount; ++i)
        if (!(rq.givenFlags[i] & 1)) heldOut.push_back(i);
    std::sort(heldOut.begin(), heldOut.end());
    heldOut.erase(std::unique(heldOut.begin(), heldOut.end()), heldOut.end());
    std::vector<std::array<std::uint8_t, 3>> heldColors;
    for (int i : heldOut) heldColors.push_back(given[i]);
    // Erasing from the highest index down keeps the lower indices valid while the list shrinks.
    for (auto i = heldOut.rbegin(); i != heldOut.rend(); ++i) given.erase(given.begin() + *i);

    // An entry is reserved only when no transparent index was passed (exactly -1), reservation was
    // asked for, and the given colours leave room.
    const bool reserved = rq.transparentIndex == -1 && rq.reserveTransparency && givenCount < maximum;
    if (reserved) --maximum;
    const int fixed = static_cast<int>(given.size());
    // The given colours always keep an entry, even when they alone fill the palette.
    const int free = std::max(maximum - static_cast<int>(heldOut.size()), fixed);

    // One band per layer; their sizes go to BuildPalette through the widths and heights arrays.
    const int layerCount = rq.layers ? std::max(rq.count, 0) : 0;
    std::vector<std::unique_ptr<RgbaBand>> bands;
    std::vector<int> widths, heights;
    for (int l = 0; l < layerCount; ++l) {
        bands.push_back(std::make_unique<RgbaBand>(rq.layers[l]));
        widths.push_back(bands.back()->Width());
        heights.push_back(bands.back()->Height());
    }
    // With reserved transparency the background is ignored, so pixels are thresholded on alpha.
    const PackedRGB* background = rq.reserveTransparency ? nullptr : rq.background;

    PaletteRequest request;
    request.widths = widths.data();
    request.heights = heights.data();
    request.layerCount = layerCount;
    // The builder asks for rows one at a time. Each is copied from the layer's band and prepared
    // the same way MapToIndexLayer prepares them. The bands are captured by reference and live
    // until the function returns.
    request.rows = [&](int, int row, int width, std::uint8_t* buffer, int layer) {
        std::copy_n(bands[layer]->Row(row), static_cast<std::size_t>(width) * 4, buffer);
        PrepareRgbaRow(buffer, buffer + width, buffer + 2 * width, buffer + 3 * width, width, rq.threshold,
                       background);
    };
    request.maxColors = free;
    // The fixed colours are the given ones left after removing the held-out ones.
    request.fixedEntries = fixed > 0 ? given[0].data() : nullptr;
    request.fixedCount = fixed;
    request.sortMode = rq.ordering;
    PaletteResult result;
    const int exact = BuildPalette(request, result, true);

    std::vector<std::array<std::uint8_t, 3>> entries(result.count);
    for (int i = 0; i < result.count; ++i)
        for (int c = 0; c < 3; ++c) entries[i][c] = result.entries[3 * i + c];
    // Held-out indices are ascending, so inserting each at its own index restores its place. With
    // result [A,B,C] and held {1,2}, the list becomes [A,h1,B,C], then [A,h1,h2,B,C]. An index
    // past the end appends.
    for (std::size_t k = 0; k < heldOut.size(); ++k) {
        const int at = std::min(heldOut[k], static_cast<int>(entries.size()));
        entries.insert(entries.begin() + at, heldColors[k]);
    }
    // A transparent index is kept only when it names a given colour.
    int transparent = rq.transparentIndex >= 0 && rq.transparentIndex < givenCount ? rq.transparentIndex : -1;
    // The reserved black goes last, and only if the palette is not already full; only then is
    // transparentOut written.
    if (reserved && entries.size() < Palette::kEntries) {
        entries.push_back({0, 0, 0});
        transparent = static_cast<int>(entries.size()) - 1;
        if (rq.transparentOut) *rq.transparentOut = transparent;
    }
    if (entries.size() > Palette::kEntries) entries.resize(Palette::kEntries);

    auto palette = std::make_unique<Palette>();
    palette->SetTransparent(transparent);
    // Re-inserted colours shift entry indices, so the builder's inverse map would no longer match;
    // it is passed only when nothing was held out.
    const bool putBack = !heldOut.empty();
    palette->SetEntries(static_cast<int>(entries.size()), entries.empty() ? nullptr : entries[0].data(),
                        putBack ? nullptr : result.inverseMap.data(), putBack ? 0 : result.mapSide);
    if (rq.exactOut) *rq.exactOut = exact;
    return palette.release();
}

void ClonePaletteInto(FBitmap* source, FBitmap* copy, PaletteCloneMap* palettes) {
    // Only an index layer copied to an index layer carries a palette over.
    auto* from = dynamic_cast<FBitmapIndex*>(source);
    auto* to = dynamic_cast<FBitmapIndex*>(copy);
    if (!from || !to) return;
    to->indexWord = from->indexWord;
    Palette* own = from->OwnPalette();
    if (!own) return;
    // Through the map, layers sharing one source palette get the same clone; without a map, each
    // copy gets a fresh palette built from the table.
    if (palettes) {
        to->SetPalette(palettes->Get(own));
        return;
    }
    std::uint8_t table[Palette::kTableSize];
    own->GetTable(table);
    to->SetPalette(new Palette(table));
}

// ---- layer members ------------------------------------------------------------------

Palette* FBitmap::MakePalette(int maximum, const std::uint8_t* givenColors, int givenCount,
                              const std::uint8_t* givenFlags, int transparentIndex, int* transparentOut,
                              bool reserveTransparency, int ordering, const PackedRGB* background,
                              std::uint8_t threshold, int* exactOut) {
    // Wraps this layer as a one-element layer list for the shared palette builder.
    FBitmap* self = this;
    LayersPaletteRequest rq;
    rq.layers = &self;
    rq.count = 1;
    rq.maximum = maximum;
    rq.givenColors = givenColors;
    rq.givenCount = givenCount;
    rq.givenFlags = givenFlags;
    rq.transparentIndex = transparentIndex;
    rq.transparentOut = transparentOut;
    rq.reserveTransparency = reserveTransparency;
    rq.ordering = ordering;
    rq.background = background;
    rq.threshold = threshold;
    rq.exactOut = exactOut;
    return MakeLayersPalette(rq);
}

void FBitmap::MapToIndexLayer(FBitmap* target, Palette* palette, int mode, bool buildMask, std::uint8_t threshold,
                              const PackedRGB* background, Progress* progress) {
    if (!target || !palette) return;
    // The palette's maps are built before any look-up in the row loop.
    palette->BuildMaps();
    RgbaBand band(this);
    // Only the area both layers share is mapped, so a smaller target takes just its own width and
    // height.
    const int w = std::min(band.Width(), std::max(target->width, 0));
    const int h = std::min(band.Height(), std::max(target->height, 0));
    RowMapper mapper(*palette, mode, w);
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * 4);
    std::vector<std::uint16_t> indices(static_cast<std::size_t>(w));
    const std::uint16_t* rows[1] = {indices.data()};
    // One progress step per mapped row.
    ConversionSteps steps(progress, h);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = band.Row(y);
        for (int c = 0; c < 4; ++c)
            std::copy_n(row + static_cast<std::size_t>(c) * band.Width(), w, rgba.data() + static_cast<std::size_t>(c) * w);
        PrepareRgbaRow(rgba.data(), rgba.data() + w, rgba.data() + 2 * w, rgba.data() + 3 * w, w, threshold,
                       background);
        mapper.Map(rgba.data(), w, indices.data());
        target->PutRowRaw({0, y}, w, rows, false);
        steps.Step();
    }
    FBitmap* built = buildMask ? BuildAlphaMask(this, threshold) : nullptr;
    if (built) {
        // The replaced mask is no longer linked anywhere.
        FBitmap* old = target->mask;
        // Ownership is read before SetMaskLayer and the flag is reset after it, so only a mask the
        // target owned is deleted.
        const bool owned = !target->maskNotOwned;
        target->SetMaskLayer(built, true);
        target->maskNotOwned = false;
        if (owned) delete old;
    }
    // The target is invalidated once, after every row and the mask are in place.
    target->InvalidateAll(true);
}

FBitmap* FBitmap::QuantizeToIndexLayer(Palette* palette, int mode, bool buildMask, const PackedRGB* background,
                                       std::uint8_t threshold, Progress* progress) {
    // The palette is attached only after mapping succeeds. If mapping throws, for example on
    // cancel, the unique_ptr frees a layer that never held the palette.
    auto made = std::make_unique<FBitmapIndex>(width, height, flags);
    // When a mask is built, the background is dropped so that alpha is thresholded and the
    // transparency goes into the mask.
    MapToIndexLayer(made.get(), palette, mode, buildMask, threshold, buildMask ? nullptr : background, progress);
    made->SetPalette(palette);
    made->SetBlendMode(blendType, blendModuleName.Data());
    made->scale = scale;
    made->SetOpacity(opacity, false);
    made->SetName(name.Text());
    made->offset = offset;
    made->SetVisibleEx(visible, true);
    made->SetEditable(editable);
    return made.release();
}

FBitmap* FBitmap::ConvertedCopy(const CopyOptions& options, PaletteCloneMap* palettes) {
    // A target mode or depth of 0 keeps the source's.
    const int sourceMode = GetColorSpace().Mode();
    const int mode = options.targetMode ? options.targetMode : sourceMode;
    const int depth = options.targetDepth ? options.targetDepth : GetPixelBits(8);
    std::unique_ptr<FBitmap> made(MakeConversionTarget(*this, mode, sourceMode, depth));
    if (!made) return nullptr;
    // A multi-plane layer kept in its own mode is copied plane by plane.
    if (mode == sourceMode && IsMLT()) {
        CopyPlanes(*this, *made, options, palettes);
    } else if (mode == sourceMode) {
        ForEachTile(*this, [&](TmpPoint<int> at) {
            PixBlk16 block;
            GetTile(block, at);
            made->PutTileRaw(block, at, false);
        });
    } else if (mode == ColorModeIndexed) {
        // Builds a palette of up to 256 entries with a reserved transparent entry. It maps exactly
        // when every colour got its own entry, and dithers otherwise.
        int exact = 0;
        std::unique_ptr<Palette> palette(
            MakePalette(256, nullptr, 0, nullptr, -1, nullptr, true, 2, nullptr, 128, &exact));
        MapToIndexLayer(made.get(), palette.get(), exact ? 2 : 1, false, 128, nullptr, nullptr);
        static_cast<FBitmapIndex*>(made.get())->SetPalette(palette.release());
    } else {
        // Other modes convert each tile's channels into the target's colour space.
        const FColors& space = made->GetColorSpace();
        // The converters work at the source's precision: 16-bit samples take
        // the precise per-sample form, 8-bit ones the table form.
        const ConversionPrecisionScope precision(GetPixelBits(8));
        ForEachTile(*this, [&](TmpPoint<int> at) {
            PixBlk16Planes planes;
            GetTileChannelsIn(planes, at, space);
            made->PutTileChannelsRaw(planes, at, false);
        });
    }
    // ClonePaletteInto returns at once unless the target is also an index layer.
    if (IsIndex()) ClonePaletteInto(this, made.get(), palettes);
    return made.release();
}

FBitmap* FBitmap::DeepCopy(const CopyOptions& options, PaletteCloneMap* palettes) {
    // The copy takes the pixels with the vector rendering still pending.
    if (strokeView) RealizeStrokeView();
    // A map made here serves the whole subtree, so layers sharing a palette in it keep sharing
    // one.
    PaletteCloneMap ownMap;
    if (!palettes) palettes = &ownMap;
    CopyOptions o = options;
    // A layer listed in keepAsIs keeps its own mode, though its children still get the caller's
    // options.
    if (o.keepAsIs && o.keepAsIs->Find(this) >= 0) o.targetMode = 0;

    std::unique_ptr<FBitmap> copy(CopiesByConversion(*this) ? ConvertedCopy(o, palettes) : CreateCopy(o, palettes));
    if (!copy) return nullptr;
    // When copying a root, the copy becomes the target tree passed down to every descendant.
    if (GetKind() == LayerKindRoot) o.targetTree = copy.get();

    CopyAttributes(*this, *copy);
    copy->colorSpaceDirty = true;
    copy->InvalidateAll(true);
    // A layer with a vector model gets a clone of it and a fresh stroke view.
    if (VectorModel* twin = vectorModel ? vectorModel->CloneModel() : nullptr) {
        copy->vectorModel = twin;
        twin->SetEditable(editable);
        copy->MakeStrokeView();
    }

    // The mask is copied as gray. If that fails the whole copy fails, and the unique_ptr frees
    // what was made.
    if (o.withMask && mask) {
        CopyOptions maskOptions = o;
        maskOptions.targetMode = ColorModeGray;
        std::unique_ptr<FBitmap> m(mask->DeepCopy(maskOptions, palettes));
        if (!m) return nullptr;
        copy->AdoptCopiedPart(copy->mask, m.release());
    }
    if (o.withCompanion && companion) {
        CopyOptions companionOptions = o;
        companionOptions.targetMode = ColorModeGray;
        // The companion keeps its own depth: only the mode is forced to gray.
        companionOptions.targetDepth = 0;
        std::unique_ptr<FBitmap> c(companion->DeepCopy(companionOptions, palettes));
        if (!c) return nullptr;
        copy->AdoptCopiedPart(copy->companion, c.release());
    }
    if (!o.withChildren) return copy.release();
    for (FBitmap* child : *this) {
        if (!child) continue;
        // A child counts as active when it is flagged itself or holds active children.
        const bool active = child->isActiveChild || child->FindInActiveChildren();
        if (active && !o.withActiveChildren) continue;
        std::unique_ptr<FBitmap> c(child->DeepCopy(o, palettes));
        // A child that cannot be made fails the whole copy rather than vanish from it.
        if (!c) return nullptr;
        // Linking into the target tree's root lists the flagged copy as active.
        if (active && o.targetTree) c->isActiveChild = true;
        copy->AdoptCopiedChild(c.release());
    }
    return copy.release();
}

}  // namespace VQ
