#pragma once
// Tile chips, chip pools and the chip cursor: filters that read and write
// any pixel see a layer through a bounded pool of 64 x 64 tiles unpacked
// into plain sample planes (mask or alpha first, then one per channel) at
// the layer's depth of 1, 8 or 16 bits. Slots are reused round-robin; a
// destination pool writes a chip back before its slot is reused. A cursor
// walks a pool pixel by pixel and reads or writes 16-bit samples.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/geometry.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

class FBitmap;

// One unpacked tile.
struct Chip {
    std::int32_t column = 0;
    std::int32_t row = 0;
    std::uint8_t modified = 0;
    std::vector<std::uint8_t> data;
};

class ChipMother {
public:
    ChipMother() = default;
    ChipMother(const ChipMother&) = delete;
    ChipMother& operator=(const ChipMother&) = delete;
    virtual ~ChipMother();

    virtual void WriteBack(int column, int row, std::uint8_t* data);
    virtual void LoadAgain(int column, int row, std::uint8_t* data);
    virtual void LoadFirst(int column, int row, std::uint8_t* data) { LoadAgain(column, row, data); }

    // Frees everything, then an empty slot table and tile map.
    void Init(int dataSize, int slotCount, int tileColumns, int tileRows);
    // Deletes every chip without writing anything back.
    void Free();
    // The chip of a tile, loaded on demand; outside the grid a zero scratch
    // chip that is never written back. Every Get marks the chip modified.
    Chip* Get(int column, int row, int index);
    // The chip of a tile when it is in memory, else null; nothing changes.
    Chip* Peek(int column, int row) const;
    // Writes back every modified chip and clears the marks.
    void FlushAll();
    // Takes a copy of another pool's chip when the tile is not here and the
    // next slot is still empty.
    bool OfferCopy(const Chip& chip);

    // The process-wide generation: advanced whenever a chip leaves a slot,
    // a pool writes back, or a cursor crosses a tile border or is placed.
    static std::uint32_t Generation() { return generation_.load(std::memory_order_relaxed); }
    static void AdvanceGeneration(std::uint32_t by = 1) { generation_.fetch_add(by, std::memory_order_relaxed); }

    int PlaneBytes() const { return depth * 512; }
    bool Contains(int column, int row) const {
        return column >= 0 && row >= 0 && column < tileColumns && row < tileRows;
    }

    int nextSlot = 0;
    int dataSize = 0;
    int slotCount = 0;
    std::vector<Chip*> chipSlots;
    std::vector<Chip*> tileMap;
    int tileColumns = 0;
    int tileRows = 0;
    std::vector<std::uint8_t> tileFlags;
    ChipMother* copyPool = nullptr;  // not owned
    std::unique_ptr<Chip> scratch;
    int depth = 16;
    FBitmap* layer = nullptr;
    FBitmap* maskLayer = nullptr;
    int channels = 1;
    bool forceRGB = false;
    // Counters a test may read.
    std::int64_t loadsFirst = 0;
    std::int64_t loadsAgain = 0;
    std::int64_t writeBacks = 0;

protected:
    // Reads a tile of a layer into chip data at this pool's depth.
    void LoadChip(int column, int row, std::uint8_t* data, FBitmap* from, FBitmap* fromMask, bool throughUndo);
    // The same tile as 16-bit blocks: the mask (0xFFFF without one) and
    // `channels` planes (zero past the layer's), before the depth is applied.
    void ReadTileBlocks(int column, int row, FBitmap* from, FBitmap* fromMask, bool throughUndo,
                        PixBlk16Planes& planes, PixBlk16& mask);

private:
    static inline std::atomic<std::uint32_t> generation_{1};
};

// The chips of a layer as they were when the undo step began.
class ChipMotherSrc : public ChipMother {
public:
    ChipMotherSrc(int slotCount, FBitmap* layer, bool forceRGB, bool force16);
    void LoadAgain(int column, int row, std::uint8_t* data) override;
    // A tile as LoadAgain reads it, in 16-bit blocks and without a slot: at
    // depth 16 the blocks hold the very samples of the chip. A reader that
    // copies the whole source once needs no pool round trip.
    void ReadBlocks(int column, int row, PixBlk16Planes& planes, PixBlk16& mask);
};

// The chips a filter writes: loaded first from the start layer, then from
// the layer they are written back into.
class ChipMotherDst : public ChipMotherSrc {
public:
    ChipMotherDst(int slotCount, FBitmap* layer, FBitmap* startLayer, bool forceRGB, bool force16);
    void WriteBack(int column, int row, std::uint8_t* data) override;
    void LoadAgain(int column, int row, std::uint8_t* data) override;
    void LoadFirst(int column, int row, std::uint8_t* data) override;
    // A tile the caller has made whole (every plane, every pixel) written
    // straight into the layer, as a write-back of such a chip would: the
    // tile is neither loaded first nor copied through a slot. A chip of the
    // tile in memory is dropped unwritten. Depth 16 only (false elsewhere,
    // and nothing is done).
    bool PutWhole(int column, int row, PixBlk16Planes& planes, PixBlk16& mask);

    FBitmap* startLayer = nullptr;
    FBitmap* startMask = nullptr;
    // Marks (one byte per tile) of the tiles written back; may be null.
    std::vector<std::uint8_t>* written = nullptr;

private:
    // A tile's blocks (the mask only where the layer has one) into the layer.
    void StoreBlocks(int column, int row, PixBlk16Planes& planes, const PixBlk16& mask);
};

// The selection's coverage at 8 bits, at the position of the layer's tiles
// moved by the offset (the layer's place among the masks).
class ChipMotherMask : public ChipMother {
public:
    ChipMotherMask(int slotCount, FBitmap* layer, const Array<FBitmap*>* masks, TmpPoint<int> offset = {});
    void LoadAgain(int column, int row, std::uint8_t* data) override;

    const Array<FBitmap*>* maskList = nullptr;
    TmpPoint<int> offset;
};

// Chips a pool of the layer holds: 4800 at 1 bit, 600 at 8, else 300.
int PoolChipCount(FBitmap* layer);

// A position in a pool. Copied by value; every move keeps the coordinates
// exact and the chip is fetched again only after a border crossing or an
// eviction somewhere (the generation test).
class ChipCursor {
public:
    void Init(ChipMother* pool, TmpPoint<int> p, int channel);
    void Locate();
    void Revalidate();

    void NextPixel() { StepX(1); }
    void PrevPixel() { StepX(-1); }
    void NextRow() { StepY(1); }
    void PrevRow() { StepY(-1); }
    void StepX(int n);
    void StepBackX(int n) { StepX(-n); }
    void StepY(int n);
    void StepBackY(int n) { StepY(-n); }
    void Move(int dx, int dy) {
        if (dx != 0) StepX(dx);
        if (dy != 0) StepY(dy);
    }
    void MoveTo(int px, int py) {
        if (px != x) StepX(px - x);
        if (py != y) StepY(py - y);
    }
    // x += n mod W and y += n div W (W the pool's width), no carry.
    void AdvanceRaster(int n);
    void RetreatRaster(int n);

    std::uint16_t GetSample(int channel, bool revalidate);
    void SetSample(std::uint16_t value, int channel, bool revalidate);
    std::uint16_t GetAlpha(bool revalidate) { return GetSample(-1, revalidate); }
    void SetAlpha(std::uint16_t value, bool revalidate) { SetSample(value, -1, revalidate); }
    // (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1); the cursor ends where
    // it started.
    void Get2x2(std::uint16_t out[4], int channel, bool revalidate);
    // The cursor's own channel as a 16-bit sample: itself at 16 bits, else
    // a per-thread holder valid until the next call.
    const std::uint16_t* SampleAddress();

    std::int32_t x = 0, y = 0;
    std::int32_t column = 0, row = 0;
    std::int32_t index = 0;
    std::int32_t tx = 0, ty = 0;
    std::int32_t poolWidth = 0;
    std::int32_t planeOffset = 0;
    std::int32_t poolColumns = 0;
    std::uint32_t generation = 0;
    std::uint8_t* data = nullptr;
    ChipMother* pool = nullptr;
    std::int32_t rowPitch = 64;
    std::int32_t planeSize = 8192;
    std::int32_t depth = 16;
    std::int32_t channel = 0;

private:
    void Fresh() {
        if (!data || generation != ChipMother::Generation()) Revalidate();
    }
    std::uint16_t ReadAt(std::int32_t plane, int px, int py) const;
};

}  // namespace VQ
