#include "engine/layers/tiles/bitmap_strip_buffer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/core/err.h"
#include "engine/core/fcolors.h"
#include "engine/core/geometry.h"
#include "engine/core/transfer_params.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/mask_placement.h"
#include "engine/pixels/pix_blk.h"
#include "engine/pixels/plane_bridge.h"

namespace VQ {

namespace {

constexpr int kStripTile = FBitmap::kTileSize;

int BandChannels(int colorMode) {
    if (colorMode == ColorModeGray || colorMode == ColorModeIndexed) return 1;
    if (colorMode == ColorModeCMYK) return 4;
    return 3;
}

// Spaces that meet through RGB; the others (multi-plane inks, named
// colours) convert only into themselves.
bool HasRgbReading(int mode) {
    return mode == ColorModeGray || mode == ColorModeRGB || mode == ColorModeCMYK || mode == ColorModeIndexed;
}

bool Convertible(const FColors& a, const FColors& b) {
    return a == b || (HasRgbReading(a.Mode()) && HasRgbReading(b.Mode()));
}

// A plain copy from one colour space into another: full weight, full alphas.
void ConvertPlanes(PixBlk16Planes& out, const FColors& outSpace, const PixBlk16Planes& in,
                   const FColors& inSpace) {
    const PixBlk16 full(0xFFFF);
    out.Compose(outSpace, in, inSpace, full, TransferParams(TransferParams::kBlendNormal, -1), full,
                full);
}

}  // namespace

BitmapStripBuffer::BitmapStripBuffer(FBitmap* layer, int mode, int bits, int colorMode, bool alphaWanted)
    : mode(mode),
      layer_(layer),
      colorMode_(colorMode),
      bits_(bits),
      channelCount_(BandChannels(colorMode)),
      alphaWanted_(alphaWanted) {
    if (layer_) {
        layerWidth_ = layer_->width;
        layerHeight_ = layer_->height;
    }
    const std::int64_t tiles = layerWidth_ > 0 ? (std::int64_t{layerWidth_} + kStripTile - 1) / kStripTile : 0;
    const std::int64_t planeSize = tiles * kStripTile * kStripTile;
    const std::int64_t bytes = (channelCount_ + 1) * planeSize * (Is16() ? 2 : 1);
    // The aligned buffer counts in int32 and adds its alignment slack.
    if (bytes > std::numeric_limits<std::int32_t>::max() - std::int64_t{kBufferAlignment})
        VQGlobal::Throw(ErrNoMemory);
    tilesAcross_ = static_cast<int>(tiles);
    planeSize_ = static_cast<int>(planeSize);
    rowLength_ = tilesAcross_ * kStripTile;
    (Is16() ? samples16_ : samples8_).Allocate(static_cast<std::int32_t>(bytes));
}

std::uint16_t* BitmapStripBuffer::Plane16(int plane) {
    if (!Is16() || plane < 0 || plane > channelCount_ || !samples16_.Data()) return nullptr;
    return reinterpret_cast<std::uint16_t*>(samples16_.Data()) + std::size_t(plane) * std::size_t(planeSize_);
}

std::uint8_t* BitmapStripBuffer::Plane8(int plane) {
    if (Is16() || plane < 0 || plane > channelCount_ || !samples8_.Data()) return nullptr;
    return reinterpret_cast<std::uint8_t*>(samples8_.Data()) + std::size_t(plane) * std::size_t(planeSize_);
}

void BitmapStripBuffer::Load(int x, int y) {
    // 64-bit differences: a band at the very top of the int range still
    // answers without overflow.
    if (loaded_ && std::int64_t{x} - bandX_ >= 0 && std::int64_t{x} - bandX_ < rowLength_ &&
        std::int64_t{y} - bandY_ >= 0 && std::int64_t{y} - bandY_ < kBandRows)
        return;
    bandX_ = 0;
    bandY_ = FloorDiv(y, kBandRows) * kBandRows;
    // The samples are overwritten from here on; a load that fails half way
    // must not leave a band that looks loaded (or that Flush would write).
    loaded_ = false;
    alphaState_ = kAlphaMixed;
    bool seen = false;
    bool mixed = tilesAcross_ == 0;
    std::uint16_t common = 0;
    if (layer_) {
        const FColors bandSpace(colorMode_, layer_->GetColorSpace().GetPalette());
        for (int i = 0; i < tilesAcross_; ++i) {
            PixBlk16 alpha(0);
            LoadTile(i, bandSpace, alpha);
            if (alpha.HasStorage()) {
                mixed = true;
            } else if (!seen) {
                common = alpha.Uniform();
                seen = true;
            } else if (alpha.Uniform() != common) {
                mixed = true;
            }
        }
    }
    loaded_ = true;
    if (!mixed && seen && (common == 0 || common == 0xFFFF)) alphaState_ = common;
}

void BitmapStripBuffer::LoadTile(int column, const FColors& bandSpace, PixBlk16& alpha) {
    const int x0 = column * kStripTile;
    PixBlk16Planes planes;
    layer_->CompositeTile(planes, alpha, {x0, bandY_}, false);
    if (alphaWanted_) {
        CopyBlockIn(alpha, 0, x0);
        // Colour under an alpha of 0 means nothing; skip the conversion.
        if (alpha.IsEmpty()) return;
    }
    PixBlk16Planes converted;
    ConvertPlanes(converted, bandSpace, planes, layer_->GetColorSpace());
    for (int j = 0; j < channelCount_; ++j)
        CopyBlockIn(j < converted.count ? converted.plane[j] : PixBlk16::EmptyBlock(), j + 1, x0);
}

void BitmapStripBuffer::Flush() {
    if (!loaded_) return;
    if (layer_) {
        const FColors bandSpace(colorMode_, layer_->GetColorSpace().GetPalette());
        for (int i = 0; i < tilesAcross_; ++i) FlushTile(i, bandSpace);
    }
    loaded_ = false;
}

void BitmapStripBuffer::FlushTile(int column, const FColors& bandSpace) {
    const int x0 = column * kStripTile;
    const TmpPoint<int> at{x0, bandY_};
    if (alphaWanted_) {
        PixBlk16 alpha;
        CopyBlockOut(alpha, 0, x0);
        if (FBitmap* mask = layer_->mask) {
            // The layer's undo record keeps the mask tile beside the layer
            // tile when it first hears of the tile; it must hear before the
            // mask changes, not only when the channels follow.
            if (mask->visible && mask->editable)
                layer_->RecordUndoTiles(TmpRect<int>(x0, bandY_, x0 + kStripTile - 1, bandY_ + kStripTile - 1));
            mask->PutTile(alpha, MaskPoint(*mask, at), true);  // where the compositor reads it
        }
        if (alpha.IsEmpty()) return;
    }
    // Without a conversion the band's samples say nothing about the layer's
    // channels; writing the blank result would wipe them.
    if (!Convertible(bandSpace, layer_->GetColorSpace())) return;
    PixBlk16Planes planes;
    for (int j = 0; j < channelCount_; ++j) {
        PixBlk16 block;
        CopyBlockOut(block, j + 1, x0);
        planes.Add(block);
    }
    PixBlk16Planes converted;
    ConvertPlanes(converted, layer_->GetColorSpace(), planes, bandSpace);
    layer_->PutTileChannels(converted, at, true);
}

void BitmapStripBuffer::CopyBlockIn(const PixBlk16& block, int plane, int x0) {
    const std::size_t stride = std::size_t(rowLength_);
    if (Is16()) {
        std::uint16_t* d = Plane16(plane) + x0;
        if (!block.HasStorage()) {
            for (int y = 0; y < kStripTile; ++y) std::fill_n(d + y * stride, kStripTile, block.Uniform());
            return;
        }
        const std::uint16_t* s = block.Data();
        for (int y = 0; y < kStripTile; ++y) std::memcpy(d + y * stride, s + y * kStripTile, kStripTile * sizeof(std::uint16_t));
        return;
    }
    PixBlk8 narrow;
    narrow.FromPixBlk16(block);
    std::uint8_t* d = Plane8(plane) + x0;
    if (!narrow.HasStorage()) {
        for (int y = 0; y < kStripTile; ++y) std::fill_n(d + y * stride, kStripTile, narrow.UniformSample());
        return;
    }
    const std::uint8_t* s = narrow.Data();
    for (int y = 0; y < kStripTile; ++y) std::memcpy(d + y * stride, s + y * kStripTile, kStripTile);
}

void BitmapStripBuffer::CopyBlockOut(PixBlk16& block, int plane, int x0) {
    const std::size_t stride = std::size_t(rowLength_);
    if (Is16()) {
        const std::uint16_t* s = Plane16(plane) + x0;
        std::uint16_t* d = block.WritableData(false);
        for (int y = 0; y < kStripTile; ++y) std::memcpy(d + y * kStripTile, s + y * stride, kStripTile * sizeof(std::uint16_t));
        block.SetDirty(true);
        block.CollapseIfUniform();
        return;
    }
    PixBlk8 narrow;
    const std::uint8_t* s = Plane8(plane) + x0;
    std::uint8_t* d = narrow.WritableData(false);
    for (int y = 0; y < kStripTile; ++y) std::memcpy(d + y * kStripTile, s + y * stride, kStripTile);
    narrow.SetDirty(true);
    narrow.CollapseIfUniform();
    block.FromPixBlk8(narrow);
    block.CollapseIfUniform();
}

}  // namespace VQ
