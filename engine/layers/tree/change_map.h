#pragma once
// The compositor's per-layer tile change maps: for up to four zoom factors at
// once, one bit per 64 x 64 tile of the owner layer saying that the tile must
// be composed again. Every change of a layer sets the bits of all factors.

#include <cstdint>
#include <vector>

#include "engine/layers/tree/fbitmap.h"

namespace VQ {

// One bit per tile of a grid, all set when made.
class TileBitMap {
public:
    TileBitMap(int columns, int rows);

    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    void SetAll(bool value);
    void SetTile(TmpPoint<int> tile, bool value);
    // Tiles (origin.x .. origin.x + w - 1, origin.y .. origin.y + h - 1),
    // clipped to the grid.
    void SetTiles(TmpPoint<int> origin, int w, int h, bool value);
    void SetAtPixel(TmpPoint<int> p, bool value);
    // The tiles under a pixel rectangle; an invalid one marks nothing.
    void SetPixelRect(const TmpRect<int>& r, bool value);
    // A tile outside the grid answers false.
    bool TestTile(TmpPoint<int> tile) const;
    bool AnyInTiles(TmpPoint<int> origin, int w, int h) const;
    bool AnySet() const;

private:
    int columns_;
    int rows_;
    std::vector<std::uint8_t> bits_;
};

class FBitmap::CacheFBitmapForDepot {
public:
    static constexpr int kEntries = 4;

    explicit CacheFBitmapForDepot(FBitmap* owner) : owner_(owner) {}
    virtual ~CacheFBitmapForDepot();
    CacheFBitmapForDepot(const CacheFBitmapForDepot&) = delete;
    CacheFBitmapForDepot& operator=(const CacheFBitmapForDepot&) = delete;

    // Scale 0 means every factor that has a map.
    void SetAll(float scale, bool value);
    void SetTile(float scale, TmpPoint<int> tile, bool value);
    void SetTiles(float scale, TmpPoint<int> origin, int w, int h, bool value);
    void SetAtPixel(float scale, TmpPoint<int> p, bool value);
    void SetPixelRect(float scale, const TmpRect<int>& r, bool value);
    // Scale must not be 0; a factor seen for the first time answers true.
    bool TestTile(float scale, TmpPoint<int> tile);
    bool AnyInTiles(float scale, TmpPoint<int> origin, int w, int h);

    // The entry of a factor, taking the least recently used slot for a new
    // one; -1 for scale 0.
    int IndexOf(float scale);
    TileBitMap* Get(float scale);
    // The map of a factor as it stands (null when there is none), neither
    // made nor marked as used: for readers that must not change the maps.
    const TileBitMap* Find(float scale) const;

private:
    struct Entry {
        std::uint32_t stamp = 0;
        float scale = 0.0f;
        TileBitMap* map = nullptr;
    };

    int ReplaceLeastUsed();
    template <class Op>
    void ForScale(float scale, Op op);

    Entry entries_[kEntries];
    std::int32_t counter_ = 0;
    FBitmap* owner_;
};

}  // namespace VQ
