#pragma once
// The tiled single-channel layer kinds: 1-bit (kind 5), 8-bit (kind 6) and 16-bit (kind 7)
// layers whose pixels live in a grid of tile groups. One template serves the
// depths; the kind classes add only their destructor. Operations that make a
// new layer (CreateEmpty, Clone) make the template class, which reports the
// same kind.
//
// These are the raw operations; callers go through the guarded access of the
// layer node, which clips, records undo and invalidates.

#include <cstdint>

#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tiles/tile_read8.h"
#include "engine/layers/tiles/tiled_grid.h"

namespace VQ {

template <class Blk, int Bits>
class FBitmapNBit : public FBitmap {
public:
    using Grid = TiledGrid<Blk>;

    FBitmapNBit(int width, int height, std::uint8_t flags);
    ~FBitmapNBit() override;

    Grid& GetGrid() { return grid_; }

    // Reads the body of a layer record into a layer whose base fields (its
    // size above all) have been read; the grid is replaced only when the
    // whole body was read. The body writer and reader report one progress
    // step per group and stop with the progress's cancel.
    void ReadData(ARCBase& archive, Progress* progress);
    // A new layer of the same size and flags sharing this layer's blocks
    // (8 and 16 bits share storage, 1 bit is copied); packed blocks are
    // unpacked here first.
    virtual FBitmapNBit* Clone();

    // The layer's record (layer_records.h).
    void Write(ARCBase& archive, Progress* progress, const Array<FBitmap*>* keepAsIs,
               PaletteWriteRegistry* palettes) override {
        WriteRecord(archive, progress, keepAsIs, palettes);
    }
    void ExchangeContent(FBitmap* other, bool invalidate) override;
    int GetKind() override { return Bits == 16 ? LayerKind16Bit : Bits == 8 ? LayerKind8Bit : LayerKind1Bit; }
    void Fill(const ChannelValues& values, bool invalidate) override;
    void Invert(bool invalidate) override;
    bool IsExchangeable(FBitmap* other) override;
    bool GetUniformValue(ChannelValues& out) override;
    bool IsNBit() override { return true; }
    bool HasPixelStore() override { return true; }
    void CopyContentFrom(FBitmap* other) override;
    void Get2x2Raw(TmpPoint<int> p, std::uint16_t* out) override { grid_.Get2x2(p, out); }
    void Get4x4Raw(TmpPoint<int> p, std::uint16_t* out) override { grid_.Get4x4(p, out); }
    void Optimize() override { grid_.Optimize(); }
    void Compress() override { grid_.Compress(); }
    void WriteData(ARCBase& archive, Progress* progress, PaletteWriteRegistry* palettes) override;
    void UpdateColorSpace() override;
    FBitmap* CreateEmpty(int width, int height, std::uint8_t flags) override;
    // A clone when the mode and depth stay; the converted copy otherwise and
    // for index layers, whose palette goes through the copy's palette map.
    FBitmap* CreateCopy(const CopyOptions& options, PaletteCloneMap* palettes) override;
    std::uint16_t GetValueRaw(TmpPoint<int> p) override { return grid_.GetValue(p); }
    void GetPixelRaw(TmpPoint<int> p, ChannelValues& out) override;
    void SetValueRaw(TmpPoint<int> p, std::uint16_t value, bool invalidate) override;
    void SetPixelRaw(TmpPoint<int> p, const ChannelValues& values, bool invalidate) override;
    void GetTileRaw(PixBlk16& out, TmpPoint<int> tile) override { grid_.GetTile(out, tile); }
    void GetTile8Raw(PixBlk8& out, TmpPoint<int> tile) override { ReadGridTile8(grid_, out, tile); }
    void GetTileChannelsRaw(PixBlk16Planes& out, TmpPoint<int> tile) override;
    void ReadRectRaw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int width, int height,
                     CoveragePlane16& buffer) override;
    void ReadRectChannelsRaw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int width, int height,
                             CoveragePlane16Set& buffer) override;
    void ReadRect8Raw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int width, int height,
                      CoveragePlane8& buffer) override;
    void ReadRectChannels8Raw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int width, int height,
                              CoveragePlane8Set& buffer) override;
    void CopyTileFrom(int tx, int ty, int sourceTx, int sourceTy, FBitmap* source) override;
    void SwapTileWith(int tx, int ty, FBitmap* other) override;
    void PutTileRaw(const PixBlk16& block, TmpPoint<int> tile, bool invalidate) override;
    void PutTileChannelsRaw(const PixBlk16Planes& blocks, TmpPoint<int> tile, bool invalidate) override;
    void PutTile8Raw(const PixBlk8& block, TmpPoint<int> tile, bool invalidate) override;
    void PutTileChannels8Raw(const PixBlk8Planes& blocks, TmpPoint<int> tile, bool invalidate) override;
    void WriteRectRaw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int width, int height,
                      const CoveragePlane16& buffer, bool invalidate) override;
    void WriteRectChannelsRaw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int width, int height,
                              const CoveragePlane16Set& buffer, bool invalidate) override;
    void WriteRect8Raw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int width, int height,
                       const CoveragePlane8& buffer, bool invalidate) override;
    void WriteRectChannels8Raw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int width, int height,
                               const CoveragePlane8Set& buffer, bool invalidate) override;
    void PutRowRaw(TmpPoint<int> start, int count, const std::uint16_t* const* rows, bool invalidate) override;
    void FillRowRaw(TmpPoint<int> start, int count, const ChannelValues& values, bool invalidate) override;
    void GetRowRaw(TmpPoint<int> start, int count, std::uint16_t* const* rows) override;
    std::uint16_t GetTileFillStateRaw(TmpPoint<int> tile) override;
    int GetDataSize() override;

protected:
    // The same kind's grid of another layer, or null.
    Grid* SameKindGrid(FBitmap* other);

private:
    Grid grid_;
};

using FBitmapNBit8 = FBitmapNBit<PixBlk8, 8>;
using FBitmapNBit16 = FBitmapNBit<PixBlk16, 16>;
using FBitmapNBit1 = FBitmapNBit<PixBlk1, 1>;

extern template class FBitmapNBit<PixBlk8, 8>;
extern template class FBitmapNBit<PixBlk16, 16>;
extern template class FBitmapNBit<PixBlk1, 1>;

class FBitmap1Bit : public FBitmapNBit1 {
public:
    using FBitmapNBit1::FBitmapNBit1;
    ~FBitmap1Bit() override;
};

class FBitmap8Bit : public FBitmapNBit8 {
public:
    using FBitmapNBit8::FBitmapNBit8;
    ~FBitmap8Bit() override;
};

class FBitmap16Bit : public FBitmapNBit16 {
public:
    using FBitmapNBit16::FBitmapNBit16;
    ~FBitmap16Bit() override;
};

// Makes tiled layers of 1, 8 and 16 bits for FBitmap::CreateNBit; null for
// other depths.
FBitmap* MakeTiledLayer(int width, int height, std::uint8_t flags, int bits);

}  // namespace VQ
