// Partial composites of runs of children, kept per tile of a layer.
#include <new>

#include "engine/layers/tree/fbitmap.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

// One stored composite: the child index range first..last at one scale, its planes and alpha, and
// stamp, the clock value at its last lookup or insert, used to pick the least recent entry for
// eviction.
struct TileDisplayCache::Entry {
    bool used = false;
    int first = 0;
    int last = 0;
    float scale = 0.0f;
    std::uint32_t stamp = 0;
    PixBlk16Planes planes;
    PixBlk16 alpha;
};

namespace {

constexpr int kCacheTile = FBitmap::kTileSize;

// Tiles needed to cover pixels, rounded up: 130 pixels need 3; zero or negative pixels need none.
int CacheTilesFor(int pixels) { return pixels > 0 ? (pixels - 1) / kCacheTile + 1 : 0; }

// -1 is accepted as well as 0..kMaxIndex; a range outside this is neither looked up nor stored.
bool IndexInRange(int i) { return i >= -1 && i <= TileDisplayCache::kMaxIndex; }

}  // namespace

namespace {
TileDisplayCacheMaker gCacheMaker = nullptr;
}  // namespace

// Returns the maker it replaces so a caller can put it back; a null maker makes
// NewTileDisplayCache build the plain TileDisplayCache.
TileDisplayCacheMaker SetTileDisplayCacheMaker(TileDisplayCacheMaker maker) {
    const TileDisplayCacheMaker old = gCacheMaker;
    gCacheMaker = maker;
    return old;
}

TileDisplayCache* NewTileDisplayCache(FBitmap* layer) {
    return gCacheMaker ? gCacheMaker(layer) : new TileDisplayCache(layer);
}

TileDisplayCache::TileDisplayCache() = default;

TileDisplayCache::TileDisplayCache(FBitmap* layer) {
    // A null, unbounded or empty layer leaves entries_ null; then every lookup misses and every
    // insert and invalidation does nothing.
    if (!layer || layer->IsUnbounded()) return;
    const int columns = CacheTilesFor(layer->width);
    const int rows = CacheTilesFor(layer->height);
    if (columns <= 0 || rows <= 0) return;
    // There are kEntriesPerTile entries per tile, with tiles in row-major order and each tile's
    // entries adjacent.
    entries_ = new Entry[static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows) * kEntriesPerTile];
    columns_ = columns;
    rows_ = rows;
}

TileDisplayCache::~TileDisplayCache() { delete[] entries_; }

TileDisplayCache::Entry* TileDisplayCache::Cell(TmpPoint<int> tile) {
    if (!entries_ || tile.x < 0 || tile.y < 0 || tile.x >= columns_ || tile.y >= rows_) return nullptr;
    const std::size_t cell = static_cast<std::size_t>(tile.y) * static_cast<std::size_t>(columns_) +
                             static_cast<std::size_t>(tile.x);
    return entries_ + cell * kEntriesPerTile;
}

void TileDisplayCache::InvalidateAll(int) {
    if (!entries_) return;
    const std::size_t total = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_) * kEntriesPerTile;
    // The argument is not used; every entry of every tile goes back to unused.
    for (std::size_t i = 0; i < total; ++i) entries_[i] = Entry();
}

void TileDisplayCache::InvalidateChild(float scale, TmpPoint<int> tile, int childIndex) {
    Entry* cell = Cell(tile);
    if (!cell) return;
    for (int i = 0; i < kEntriesPerTile; ++i) {
        Entry& e = cell[i];
        // Only entries at exactly this scale whose range contains the child go; the same tile at
        // other scales keeps its composites.
        if (e.used && e.scale == scale && e.first <= childIndex && childIndex <= e.last) e = Entry();
    }
}

bool TileDisplayCache::Lookup16(int first, int last, float scale, TmpPoint<int> tile, PixBlk16Planes& planesOut,
                                PixBlk16& alphaOut) {
    if (!IndexInRange(first) || !IndexInRange(last)) return false;
    Entry* cell = Cell(tile);
    if (!cell) return false;
    for (int i = 0; i < kEntriesPerTile; ++i) {
        Entry& e = cell[i];
        if (!e.used || e.first != first || e.last != last || e.scale != scale) continue;
        // A hit refreshes the stamp so recently used entries are evicted last; the caller gets
        // copies of planes and alpha.
        e.stamp = ++clock_;
        planesOut = e.planes;
        alphaOut = e.alpha;
        return true;
    }
    return false;
}

void TileDisplayCache::Insert16(int first, int last, float scale, TmpPoint<int> tile, const PixBlk16Planes& planes,
                                const PixBlk16& alpha) {
    if (!IndexInRange(first) || !IndexInRange(last)) return;
    Entry* cell = Cell(tile);
    if (!cell) return;
    // The slot is chosen in order: an entry with the same range and scale is overwritten, else a
    // free one is used, else the one with the smallest stamp, the first such on ties.
    Entry* target = nullptr;
    for (int i = 0; i < kEntriesPerTile && !target; ++i) {
        Entry& e = cell[i];
        if (e.used && e.first == first && e.last == last && e.scale == scale) target = &e;
    }
    for (int i = 0; i < kEntriesPerTile && !target; ++i)
        if (!cell[i].used) target = &cell[i];
    if (!target) {
        target = &cell[0];
        for (int i = 1; i < kEntriesPerTile; ++i)
            if (cell[i].stamp < target->stamp) target = &cell[i];
    }
    target->used = true;
    target->first = first;
    target->last = last;
    target->scale = scale;
    target->stamp = ++clock_;
    target->planes = planes;
    target->alpha = alpha;
}

int TileDisplayCache::StoredCount() const {
    if (!entries_) return 0;
    const std::size_t total = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_) * kEntriesPerTile;
    int n = 0;
    for (std::size_t i = 0; i < total; ++i) n += entries_[i].used ? 1 : 0;
    return n;
}

}  // namespace VQ
