#pragma once
// Rendered view tiles of one zoom factor. A level holds one cell per view
// tile; a cell points at a record of the engine-wide view tile pool or at
// nothing. The pool lends its records out least recent first under one byte
// budget, so a cell may find its record taken by another cell at any time
// and must then render again.

#include <cstdint>
#include <memory>

#include "engine/core/geometry.h"
#include "engine/pixels/display_tile_pool.h"
#include "engine/pixels/pix_blk.h"
#include "engine/pixels/pix_blk1.h"

namespace VQ {

class FBitmap;

// The slot a pool record points back at; destroying it only detaches the
// record, which stays in the pool.
struct CacheViewCell {
    ViewTileEntry* record = nullptr;

    CacheViewCell() = default;
    CacheViewCell(const CacheViewCell&) = delete;
    CacheViewCell& operator=(const CacheViewCell&) = delete;
    ~CacheViewCell() {
        if (record) record->owner = nullptr;
    }
};

class CacheViewLevel {
public:
    // The cells of the layer's tile grid at a zoom: trunc(tiles x scale + 1)
    // a side, or the grid divided by the factor at scale 1.
    CacheViewLevel(FBitmap* layer, int factor, double scale);

    int Columns() const { return cols_; }
    int Rows() const { return rows_; }
    int Count() const { return count_; }
    int Factor() const { return factor_; }
    double Scale() const { return scale_; }
    // Null outside the grid.
    CacheViewCell* GetCell(TmpPoint<int> tile);
    // Stores the blocks and the floating-layer outline in the tile's record
    // (taking the least recent record when the cell has none).
    void StoreTile(TmpPoint<int> tile, const PixBlk8& red, const PixBlk8& green, const PixBlk8& blue,
                   const PixBlk8& alpha, const PixBlk1& floating);

private:
    int cols_ = 0;
    int rows_ = 0;
    int count_ = 0;
    int factor_ = 1;
    double scale_ = 1.0;
    std::unique_ptr<CacheViewCell[]> cells_;
};

// ---- records of the view tile pool ----------------------------------------------

// Blocks 0..3 are red, green, blue and alpha; masks 0 the floating-layer
// outline, 1 the selection outline. Gets mark the record most recent.
bool GetBlock(CacheViewCell& cell, int index, PixBlk8& out);
void SetBlock(CacheViewCell& cell, const PixBlk8& block, int index);
bool GetMask(CacheViewCell& cell, int index, PixBlk1& out);
void SetMask(CacheViewCell& cell, const PixBlk1& mask, int index);
// The least recent record moved to the front, emptied and given to the
// cell; null (the cell stays empty) when the pool has no records.
ViewTileEntry* TakeLeastRecent(CacheViewCell& cell);
void MoveToFront(ViewTileEntry* record);
// Frees the record's blocks and masks, uncharging them, and detaches its cell.
void Release(ViewTileEntry* record);
// Releases records from the least recent end until n more bytes fit the
// budget (never the most recent one), then charges n.
void MakeRoom(std::int64_t bytes);

}  // namespace VQ
