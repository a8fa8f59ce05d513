#pragma once
// A tile bit map attached to a layer: one bit per 64 x 64 tile, set meaning
// "still to be done". Layers reach it through the FBitmap::Cache notices;
// views read and clear it tile by tile. With an owner it follows the owner's
// tile grid when the layer changes size.

#include <cstddef>
#include <cstdint>

#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tiles/tile_bit_map.h"

namespace VQ {

// Marks the tiles under a rectangle of pixels: corners divided by 64
// truncating toward zero; an invalid rectangle marks nothing.
void MarkPixelRectTiles(TileFlagBits& bits, const TmpRect<int>& pixels, bool v);

class CacheFBitmap : public FBitmap::Cache {
public:
    // A map over the owner's tiles, every bit set; without an owner, empty.
    explicit CacheFBitmap(FBitmap* owner);
    CacheFBitmap(const CacheFBitmap&) = delete;
    CacheFBitmap& operator=(const CacheFBitmap&) = delete;

    FBitmap* Owner() const { return owner_; }
    const TileFlagBits& Bits() const { return bits_; }
    TileFlagBits& Bits() { return bits_; }

    virtual std::uint8_t GetFlag() const { return bits_.GetFlag(); }
    virtual void SetFlag(std::uint8_t v) { bits_.SetFlag(v); }
    // A fresh grid, every bit set.
    virtual void Resize(int columns, int rows);
    virtual bool AnyInTiles(TmpPoint<int> origin, int w, int h) const;
    virtual bool TestTile(TmpPoint<int> tile) const { return bits_.TestTile(tile); }
    void SetPixelRect(const TmpRect<int>& r, bool v) override;
    void SetAtPixel(TmpPoint<int> p, bool v) override;
    void SetAll(bool v) override { bits_.SetAllBits(v); }
    virtual void SetTileRect(const TmpRect<int>& tiles, bool v) { bits_.SetTileRectBits(tiles, v); }
    virtual void SetTiles(TmpPoint<int> origin, int w, int h, bool v);
    virtual void SetTile(TmpPoint<int> tile, bool v) { bits_.SetTileBit(tile, v); }
    virtual bool TestAtPixel(TmpPoint<int> p) const;
    void SetUpdateMode(int) override {}
    virtual int GetUpdateMode() const { return 0; }
    virtual bool TestRepaint(TmpPoint<int> tile) const { return TestTile(tile); }
    void MarkRepaintPixelRect(const TmpRect<int>& r, bool v) override;
    void MarkRepaintAtPixel(TmpPoint<int> p, bool v) override;
    void MarkRepaintAll(bool v) override { SetAll(v); }
    virtual void MarkRepaintTileRect(const TmpRect<int>& tiles, bool v) { SetTileRect(tiles, v); }
    virtual void MarkRepaintTile(TmpPoint<int> tile, bool v) { SetTile(tile, v); }
    virtual bool TestRepaintAtPixel(TmpPoint<int> p) const;
    void MarkPendingPixelRect(const TmpRect<int>& r, bool v) override { MarkRepaintPixelRect(r, v); }
    void MarkPendingAll(bool v) override { MarkRepaintAll(v); }
    void FlushPending() override {}
    virtual void MarkViewPixelRect(const TmpRect<int>& r, bool v) { MarkRepaintPixelRect(r, v); }
    virtual void RenderPending(TmpPoint<int> /*offset*/) {}
    // Follows the owner's tile grid keeping the bits; new bits are set.
    void FitToLayer() override;
    virtual double GetScale() const { return 1.0; }
    // The next set tile at or after the cursor, row by row inside the tile
    // rectangle, wrapping around until stop.
    virtual bool FindNextSet(TmpPoint<int>& cursor, TmpPoint<int> stop, const TmpRect<int>& tiles) const {
        return bits_.FindNextSet(cursor, stop, tiles);
    }
    virtual std::size_t GetDataSize() const;
    virtual bool IsSelectionShown() const { return false; }

    // Columns and rows of 64-pixel tiles covering a layer.
    static int TileColumnsOf(const FBitmap* layer);
    static int TileRowsOf(const FBitmap* layer);

private:
    FBitmap* owner_;
    TileFlagBits bits_;
};

}  // namespace VQ
