#pragma once
// One flag bit per 64 x 64 tile of a layer: which tiles must be repainted,
// are pending, changed, or belong to a selection. Rows are padded to 4 bytes
// so fills can run on whole words; the leftmost tile of a byte is its most
// significant bit.

#include <cstdint>

#include "engine/core/geometry.h"

namespace VQ {

class TileFlagBits {
public:
    TileFlagBits() = default;
    TileFlagBits(const TileFlagBits&) = delete;
    TileFlagBits& operator=(const TileFlagBits&) = delete;
    ~TileFlagBits();

    // A fresh map of columns x rows tiles with every bit set (padding too).
    // Negative counts make an empty map.
    void Create(int columns, int rows);
    // Changes the size keeping the top-left content; what is not kept is set.
    void ResizeKeep(int columns, int rows);
    void CopyFrom(const TileFlagBits& other);

    // Every byte 0xFF or 0.
    void SetAllBits(bool flag);
    // Tiles of an inclusive tile rectangle, clipped to the map.
    void SetTileRectBits(TmpRect<int> tiles, bool flag);
    // Outside the map nothing changes.
    void SetTileBit(TmpPoint<int> tile, bool flag);
    // Outside the map answers false.
    bool TestTile(TmpPoint<int> tile) const;

    // The next set bit in reading order inside the window (inclusive tile
    // rectangle), starting at pos and wrapping around until end; true and
    // pos moved to the bit found, or false after one round.
    bool FindNextSet(TmpPoint<int>& pos, TmpPoint<int> end, const TmpRect<int>& window) const;

    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    int BytesPerRow() const { return bytesPerRow_; }
    int Size() const { return size_; }
    const std::uint8_t* Bits() const { return bits_; }
    std::uint8_t GetFlag() const { return flag_; }
    void SetFlag(std::uint8_t value) { flag_ = value; }

    static int BytesPerRowFor(int columns) { return ((columns + 7) / 8 + 3) & ~3; }

private:
    bool Inside(TmpPoint<int> tile) const {
        return tile.x >= 0 && tile.y >= 0 && tile.x < columns_ && tile.y < rows_;
    }

    std::uint8_t* bits_ = nullptr;
    int columns_ = 0;
    int rows_ = 0;
    int bytesPerRow_ = 0;
    int size_ = 0;
    std::uint8_t flag_ = 0;
};

}  // namespace VQ

#include "engine/layers/tree/fbitmap.h"

namespace VQ {

// The tile map a root keeps on each of its selection masks. Besides keeping
// its bits it tells every view of the document that the selection outline
// must be redrawn where the mask changed.
class SelectionMaskCache : public FBitmap::CacheSelection2 {
public:
    explicit SelectionMaskCache(FBitmap* mask);

    FBitmap* Layer() const { return mask_; }
    TileFlagBits& Bits() { return bits_; }
    const TileFlagBits& Bits() const { return bits_; }

    void SetTileRect(TmpRect<int> tiles, bool flag);
    void SetTile(TmpPoint<int> tile, bool flag);

    // The layer's change notices, mapped onto tiles.
    void SetAll(bool flag) override;
    void SetPixelRect(const TmpRect<int>& r, bool flag) override;
    void SetAtPixel(TmpPoint<int> p, bool flag) override;
    void FitToLayer() override;

private:
    FBitmap* Document() const;

    FBitmap* mask_;
    TileFlagBits bits_;
};

}  // namespace VQ
