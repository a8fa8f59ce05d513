#pragma once
// One band of 64 full-width rows of a layer as plain sample planes, for image
// readers and writers that work row by row while layers keep 64 x 64 tiles.
// Loading composites the band's tiles (the layer with its visible children)
// and converts them into the band's colour space; flushing converts the rows
// back and writes them into the layer's tiles and the alpha plane into the
// layer's mask.
//
// Layout: (channel count + 1) planes of PlaneSize() samples each, one after
// the other. Plane 0 is the alpha plane (filled and read only when the alpha
// plane is wanted); planes 1 .. channel count are the band's channels in the
// colour space's order. Row y of the band (layer row BandY() + y) starts at
// y x RowLength() within a plane; sample x (layer column x) follows. Rows
// span whole tiles, so columns at and beyond the layer's width exist too.

#include <cstdint>

#include "engine/core/aligned_buffer.h"

namespace VQ {

class FBitmap;
class FColors;
class PixBlk16;

class BitmapStripBuffer {
public:
    static constexpr int kBandRows = 64;
    static constexpr int kModeRead = 0;   // the owner only reads the band
    static constexpr int kModeWrite = 1;  // the owner writes the band and flushes it
    // Alpha state when the band's alphas are neither all 0 nor all full.
    static constexpr int kAlphaMixed = 0x8000;

    // bits 16 gives a 16-bit band, any other value an 8-bit band. A layer
    // too wide for one band buffer throws ErrNoMemory.
    BitmapStripBuffer(FBitmap* layer, int mode, int bits, int colorMode, bool alphaWanted);
    BitmapStripBuffer(const BitmapStripBuffer&) = delete;
    BitmapStripBuffer& operator=(const BitmapStripBuffer&) = delete;

    // Makes the band holding layer row y current; nothing when (x, y) lies in
    // the loaded band. A loaded write band is not flushed first: its owner
    // flushes before moving on.
    void Load(int x, int y);
    // Writes the loaded band back into the layer; nothing without a band.
    void Flush();

    // Plane starts of the band's depth; null for the other depth.
    std::uint16_t* Plane16(int plane);
    std::uint8_t* Plane8(int plane);
    std::uint16_t* Row16(int plane, int y) { return Plane16(plane) + y * rowLength_; }
    std::uint8_t* Row8(int plane, int y) { return Plane8(plane) + y * rowLength_; }

    FBitmap* Layer() const { return layer_; }
    int ColorMode() const { return colorMode_; }
    int Bits() const { return bits_; }
    int ChannelCount() const { return channelCount_; }
    // 0 or 65535 when every tile of the loaded band had that uniform alpha.
    int AlphaState() const { return alphaState_; }
    bool IsLoaded() const { return loaded_; }
    int LayerWidth() const { return layerWidth_; }
    int LayerHeight() const { return layerHeight_; }
    int PlaneSize() const { return planeSize_; }
    int RowLength() const { return rowLength_; }
    int BandX() const { return bandX_; }
    int BandY() const { return bandY_; }
    int TilesAcross() const { return tilesAcross_; }
    bool AlphaWanted() const { return alphaWanted_; }

    int mode;
    // Kept for the owner: it holds the layer's visible flag there while the
    // buffer exists.
    std::uint8_t ownerByte = 0;

private:
    bool Is16() const { return bits_ == 16; }
    // Composites and converts one tile column; answers the tile's alpha.
    void LoadTile(int column, const FColors& bandSpace, PixBlk16& alpha);
    void FlushTile(int column, const FColors& bandSpace);
    void CopyBlockIn(const PixBlk16& block, int plane, int x0);
    void CopyBlockOut(PixBlk16& block, int plane, int x0);

    FBitmap* layer_;
    AlignedBuffer<char> samples8_;
    AlignedBuffer<char> samples16_;
    int colorMode_;
    int bits_;
    int channelCount_;
    int alphaState_ = kAlphaMixed;
    bool loaded_ = false;
    int layerWidth_ = 0;
    int layerHeight_ = 0;
    int planeSize_ = 0;
    int rowLength_ = 0;
    int bandX_ = 0;
    int bandY_ = 0;
    int tilesAcross_ = 0;
    bool alphaWanted_;
};

}  // namespace VQ
