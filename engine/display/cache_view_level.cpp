/*
 * Sizes a level's cell grid from the layer and stores rendered tiles in records of the shared view
 * tile pool. A write goes through RecordFor, which keeps the cell's record or takes the least
 * recent one from the pool. MakeRoom then charges or uncharges the bytes for that slot and
 * releases older records to stay within budget, and the write is dropped if the cell no longer
 * owns the record afterwards. Release uncharges a record's bytes and detaches it from its cell
 * through the owner pointer.
 */
#include "engine/display/cache_view_level.h"

#include <cmath>

#include "engine/layers/tree/fbitmap.h"

namespace VQ {

namespace {

// Bytes charged for each stored block or mask, whatever the block actually holds.
constexpr std::int32_t kBlockBytes = 4096;
constexpr std::int32_t kMaskBytes = 512;

// Rounds up to whole 64-pixel tiles: 640 gives 10, 384 gives 6, and zero or negative gives 0.
int LevelTilesFor(int pixels) { return pixels > 0 ? (pixels + 63) / 64 : 0; }

// A side of the grid, bounded so that no zoom asks for more cells than an
// int counts.
int LevelSide(int tiles, int factor, double scale) {
    // At scale 1 the grid is divided by the factor, rounding up (10 tiles, factor 2 → 5); a factor
    // of 0 or less keeps the grid as it is.
    if (scale == 1.0) return factor > 0 ? (tiles + factor - 1) / factor : tiles;
    // trunc(tiles × scale + 1): 10 tiles at 0.5 gives 6, at 2.0 gives 21.
    const double side = std::trunc(tiles * scale + 1.0);
    // The cap keeps cols × rows below INT_MAX (46000² ≈ 2.12e9); a side of zero or less, or NaN,
    // becomes 0.
    return side > 0 && side < 46000 ? static_cast<int>(side) : (side > 0 ? 46000 : 0);
}

ViewTilePool& Pool() { return ViewTilePool::Instance(); }

ViewTileEntry* RecordFor(CacheViewCell& cell) {
    if (cell.record) {
        MoveToFront(cell.record);
        return cell.record;
    }
    return TakeLeastRecent(cell);
}

}  // namespace

CacheViewLevel::CacheViewLevel(FBitmap* layer, int factor, double scale) : factor_(factor), scale_(scale) {
    const int columns = layer ? LevelTilesFor(layer->width) : 0, rows = layer ? LevelTilesFor(layer->height) : 0;
    cols_ = LevelSide(columns, factor, scale);
    rows_ = LevelSide(rows, factor, scale);
    count_ = cols_ * rows_;
    // At least one cell is allocated, so cells_ is never null; with a 0 side, GetCell turns every
    // tile away.
    cells_.reset(new CacheViewCell[count_ > 0 ? count_ : 1]);
}

CacheViewCell* CacheViewLevel::GetCell(TmpPoint<int> tile) {
    if (tile.x < 0 || tile.y < 0 || tile.x >= cols_ || tile.y >= rows_) return nullptr;
    // Row-major; the multiply is done in size_t so a large grid cannot overflow int.
    return &cells_[static_cast<std::size_t>(tile.y) * cols_ + tile.x];
}

void CacheViewLevel::StoreTile(TmpPoint<int> tile, const PixBlk8& red, const PixBlk8& green, const PixBlk8& blue,
                               const PixBlk8& alpha, const PixBlk1& floating) {
    CacheViewCell* cell = GetCell(tile);
    if (!cell) return;
    // Each write may take or charge a pool record; indices 0..3 are red, green, blue and alpha.
    SetBlock(*cell, red, 0);
    SetBlock(*cell, green, 1);
    SetBlock(*cell, blue, 2);
    SetBlock(*cell, alpha, 3);
    SetMask(*cell, floating, 0);
}

void MoveToFront(ViewTileEntry* record) {
    if (record) Pool().MoveToFront(record);
}

void Release(ViewTileEntry* record) {
    if (!record) return;
    // Uncharged before the record frees its storage, so the pool's total stays in step with its
    // records.
    Pool().Charge(-record->ChargedBytes());
    record->Release();
    record->owner = nullptr;
}

ViewTileEntry* TakeLeastRecent(CacheViewCell& cell) {
    // The tail is the least recent record; it is moved to the front before being emptied, so the
    // cell gets it as the most recent.
    ViewTileEntry* record = Pool().Tail();
    if (!record) return nullptr;
    Pool().MoveToFront(record);
    Release(record);
    record->owner = &cell.record;
    cell.record = record;
    return record;
}

void MakeRoom(std::int64_t bytes) {
    ViewTilePool& pool = Pool();
    for (ViewTileEntry* e = pool.Tail();
         e && e != pool.Head() && std::int64_t{pool.BytesCharged()} + bytes > pool.Budget();) {
        ViewTileEntry* newer = e->newer;
        Release(e);
        e = newer;
    }
    pool.Charge(static_cast<std::int32_t>(bytes));
}

bool GetBlock(CacheViewCell& cell, int index, PixBlk8& out) {
    if (!cell.record || index < 0 || index >= ViewTileEntry::kBlocks) return false;
    MoveToFront(cell.record);
    out = cell.record->blocks[index];
    return true;
}

void SetBlock(CacheViewCell& cell, const PixBlk8& block, int index) {
    if (index < 0 || index >= ViewTileEntry::kBlocks) return;
    ViewTileEntry* record = RecordFor(cell);
    if (!record) return;
    PixBlk8& slot = record->blocks[index];
    // Bytes change only when a slot gains or loses storage: empty → filled charges 4096, filled →
    // empty uncharges 4096, and a replacement charges nothing.
    if (!slot.HasStorage() && block.HasStorage())
        MakeRoom(kBlockBytes);
    else if (slot.HasStorage() && !block.HasStorage())
        MakeRoom(-kBlockBytes);
    // Making room may have taken this very record when it was not the head.
    if (cell.record != record) return;
    slot = block;
}

bool GetMask(CacheViewCell& cell, int index, PixBlk1& out) {
    if (!cell.record || index < 0 || index >= ViewTileEntry::kMasks) return false;
    MoveToFront(cell.record);
    out = cell.record->masks[index];
    return true;
}

void SetMask(CacheViewCell& cell, const PixBlk1& mask, int index) {
    if (index < 0 || index >= ViewTileEntry::kMasks) return;
    ViewTileEntry* record = RecordFor(cell);
    if (!record) return;
    PixBlk1& slot = record->masks[index];
    if (!slot.HasData() && mask.HasData())
        MakeRoom(kMaskBytes);
    else if (slot.HasData() && !mask.HasData())
        MakeRoom(-kMaskBytes);
    if (cell.record != record) return;
    slot = mask;
}

}  // namespace VQ
