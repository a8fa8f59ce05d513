// Sample histograms of a layer under the selection, by high byte.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/core/err.h"
#include "engine/core/fcolor.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/compose/mask_list_selection.h"
#include "engine/layers/tree/mask_placement.h"
#include "engine/layers/tree/progress_range.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

namespace {

constexpr int kHistogramTile = FBitmap::kTileSize;
constexpr int kBins = 256;

// Adds the block's samples under a non-zero coverage to bins; answers the
// number of pixels counted.
int CountInto(std::uint32_t* bins, const PixBlk16& block, const PixBlk16& coverage) {
    int tile[kBins] = {};
    const int counted = block.Histogram256(tile, &coverage);
    for (int i = 0; i < kBins; ++i) bins[i] += static_cast<std::uint32_t>(tile[i]);
    return counted;
}

// The tile range the list leaves: the intersection of the content tiles of
// its visible, bounded entries with content; invalid when they do not meet.
void LimitToList(TmpRect<int>& range, const Array<FBitmap*>& list) {
    TmpRect<int> pixels, tiles;
    GetMaskListContentBounds(pixels, tiles, list, nullptr);
    if (!pixels.IsValid()) return;  // no entry with content limits the range
    if (!tiles.IsValid() || !range.Intersect(tiles)) range.SetValid(false);
}

// Whether a visible entry of the list has nothing at the tile.
bool ListEmptyAt(const Array<FBitmap*>& list, TmpPoint<int> p) {
    for (FBitmap* entry : list)
        if (entry && entry->visible && entry->GetTileFillState(p - entry->offset) == kFillEmpty) return true;
    return false;
}

// The samples of the tile at p that count: inside the layer, its mask and
// the mask list; false when none does.
bool TileCoverage(PixBlk16& coverage, FBitmap* mask, const Array<FBitmap*>* masks, TmpPoint<int> p,
                  const TmpRect<int>& bounds) {
    if (masks) {
        if (ListEmptyAt(*masks, p)) return false;
        GetMaskListTile(coverage, *masks, p);
    }
    if (mask) {
        // The mask's samples for this tile; 0 where it does not reach.
        const TmpPoint<int> at = MaskPoint(*mask, p);
        if (at == p && mask->GetTileFillState(at) == kFillEmpty) return false;
        PixBlk16 own(0);
        mask->GetTile(own, at);
        coverage.MultiplyMask(own);
    }
    PixBlk16 inside;
    inside.FromRect(p, bounds);
    coverage.MultiplyMask(inside);
    coverage.CollapseIfUniform();
    return !coverage.IsEmpty();
}

}  // namespace

int FBitmap::HistogramSlots(bool perChannel, int colourMode) {
    const int mode = colourMode ? colourMode : GetColorSpace().Mode();
    return perChannel ? 1 + ChannelCount(mode) : 1;
}

bool FBitmap::Histogram(std::uint32_t* counts, int& histogramCount, int& sampleCount, bool perChannel,
                        const Array<FBitmap*>* masks, Progress* progress, int colourMode) {
    const int mode = colourMode ? colourMode : GetColorSpace().Mode();
    const int channels = ChannelCount(mode);
    histogramCount = HistogramSlots(perChannel, mode);
    sampleCount = 0;
    if (!counts) return false;
    std::fill(counts, counts + histogramCount * kBins, 0u);
    if (width <= 0 || height <= 0) return false;

    std::uint32_t channelBins[PixBlk16Planes::kMaxPlanes][kBins] = {};
    std::int64_t samples = 0;
    try {
        TmpRect<int> range(0, 0, (width - 1) / kHistogramTile, (height - 1) / kHistogramTile);
        if (masks) LimitToList(range, *masks);
        const std::int64_t tiles =
            range.IsValid() ? std::int64_t{range.Width()} * range.Height() : std::int64_t{0};
        ProgressRange steps(progress, tiles);
        const TmpRect<int> bounds(0, 0, width - 1, height - 1);
        const FColors rgb(ColorModeRGB);
        for (int ty = range.y1; range.IsValid() && ty <= range.y2; ++ty)
            for (int tx = range.x1; tx <= range.x2; ++tx) {
                steps.Step();
                const TmpPoint<int> p(tx * kHistogramTile, ty * kHistogramTile);
                PixBlk16 coverage(0xFFFF);
                if (!TileCoverage(coverage, mask, masks, p, bounds)) continue;

                if (mode == ColorModeGray) {
                    PixBlk16 value(0);
                    GetTile(value, p);
                    samples += CountInto(counts, value, coverage);
                    if (perChannel) CountInto(counts + kBins, value, coverage);
                } else if (mode == ColorModeRGB) {
                    PixBlk16Planes planes;
                    GetTileChannelsIn(planes, p, rgb);
                    const PixBlk16& empty = PixBlk16::EmptyBlock();
                    const PixBlk16& red = planes.count > 0 ? planes.plane[0] : empty;
                    const PixBlk16& green = planes.count > 1 ? planes.plane[1] : empty;
                    const PixBlk16& blue = planes.count > 2 ? planes.plane[2] : empty;
                    PixBlk16 luma;
                    luma.SetLuma(red, green, blue);
                    samples += CountInto(counts, luma, coverage);
                    if (perChannel)
                        for (int c = 0; c < std::min(channels, planes.count); ++c)
                            CountInto(counts + (1 + c) * kBins, planes.plane[c], coverage);
                } else {
                    PixBlk16Planes planes;
                    GetTileChannels(planes, p);
                    for (int c = 0; c < std::min(channels, planes.count); ++c)
                        samples += CountInto(channelBins[c], planes.plane[c], coverage);
                }
            }
        steps.End();
    } catch (const Err&) {
        std::fill(counts, counts + histogramCount * kBins, 0u);
        return false;
    }

    if (mode != ColorModeGray && mode != ColorModeRGB) {
        // Black ink at 0 covers most pixels and would swamp the combined counts.
        if (mode == ColorModeCMYK && channels >= 4) channelBins[3][0] = 0;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < kBins; ++i) counts[i] += channelBins[c][i];
        if (perChannel) std::memcpy(counts + kBins, channelBins, sizeof(std::uint32_t) * kBins * channels);
    }
    sampleCount = static_cast<int>(std::min<std::int64_t>(samples, INT32_MAX));
    return samples > 0;
}

}  // namespace VQ
