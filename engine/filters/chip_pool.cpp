// Chip pools and the chip cursor.

#include "engine/filters/chip_pool.h"

#include <algorithm>
#include <cstring>

#include "engine/core/err.h"
#include "engine/core/fcolor.h"
#include "engine/core/vq_global.h"
#include "engine/filters/filter_dot.h"
#include "engine/layers/compose/mask_list_selection.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/undo/undo_records.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

namespace {

// Tiles are 64 x 64 pixels, so a plane holds 4096 samples: 512 bytes at 1 bit, 4096 at 8 bits and
// 8192 at 16 bits, which is where depth * 512 comes from.
constexpr int kChipSide = 64;

// The 16-bit block of one plane of chip data at a depth.
void ChipPlaneToBlock(const std::uint8_t* plane, int depth, PixBlk16& block) {
    // The block starts uniform at zero; the switch then overwrites all 4096 samples, and
    // CollapseIfUniform turns an all-equal result back into a uniform block.
    block.SetUniform(0);
    std::uint16_t* out = block.WritableData(false);
    switch (depth) {
    case 1:
        // Bits are packed most-significant first, eight pixels to a byte: pixel i sits in byte i
        // >> 3 under mask 0x80 >> (i & 7), so pixel 10 is byte 1, mask 0x20. A set bit becomes
        // 0xFFFF and a clear one 0.
        for (int i = 0; i < kChipSide * kChipSide; ++i) out[i] = (plane[i >> 3] & (0x80 >> (i & 7))) ? 0xFFFF : 0;
        break;
    case 8:
        // Multiplying by 257 spreads 0..255 over 0..65535 exactly: 0xFF becomes 0xFFFF and 0x80
        // becomes 0x8080.
        for (int i = 0; i < kChipSide * kChipSide; ++i) out[i] = static_cast<std::uint16_t>(plane[i] * 257);
        break;
    default:
        // Any other depth is taken as 16 bits and copied as 8192 raw bytes in the machine's byte
        // order.
        std::memcpy(out, plane, kChipSide * kChipSide * sizeof(std::uint16_t));
        break;
    }
    block.CollapseIfUniform();
}

// A 16-bit block into one plane of chip data; uniform blocks by filling.
void ChipBlockToPlane(const PixBlk16& block, int depth, std::uint8_t* plane) {
    // A block without storage is uniform, so in is null and the fill paths below write Uniform()
    // everywhere instead of reading per-pixel data.
    const std::uint16_t* in = block.HasStorage() ? block.Data() : nullptr;
    const std::uint16_t u = block.Uniform();
    switch (depth) {
    case 1:
        if (!in) {
            // The threshold at 0x8000 matches the per-pixel path: a uniform 0x8000 fills all 512
            // bytes with 0xFF, while 0x7FFF fills them with 0.
            std::memset(plane, u >= 0x8000 ? 0xFF : 0, 512);
            return;
        }
        // The plane is cleared first because the loop only sets bits and never clears them.
        std::memset(plane, 0, 512);
        for (int i = 0; i < kChipSide * kChipSide; ++i)
            if (in[i] >= 0x8000) plane[i >> 3] = static_cast<std::uint8_t>(plane[i >> 3] | (0x80 >> (i & 7)));
        return;
    case 8:
        if (!in) {
            // Only the high byte is kept, so 0x80FF becomes 0x80; this inverts the 257 scaling for
            // values that came from 8 bits.
            std::memset(plane, u >> 8, 4096);
            return;
        }
        for (int i = 0; i < kChipSide * kChipSide; ++i) plane[i] = static_cast<std::uint8_t>(in[i] >> 8);
        return;
    default:
        if (!in) {
            // Each sample is copied with memcpy, so the 16-bit value lands correctly at any byte
            // alignment of plane.
            for (int i = 0; i < kChipSide * kChipSide; ++i) std::memcpy(plane + 2 * i, &u, 2);
            return;
        }
        std::memcpy(plane, in, 8192);
        return;
    }
}

// Counts the channel planes, without the mask plane. The result is 3 when RGB is forced; otherwise
// it is the colour mode's channel count, where mode 4 counts its listed channel colours. It is
// clamped to 1..kMaxPlanes.
int ChipChannelsOf(FBitmap* layer, bool forceRGB) {
    if (forceRGB) return 3;
    const int mode = layer->colorSpace.Mode();
    const int n = mode == 4 ? static_cast<int>(layer->colorSpace.ChannelColors().size()) : ChannelCount(mode);
    return std::clamp(n, 1, PixBlk16Planes::kMaxPlanes);
}

// Gives the tiles needed to cover a length, rounding up: 200 pixels give (200 + 63) / 64 = 4, 128
// give 2, and zero or less give 0.
int ChipTilesAcross(int pixels) { return pixels <= 0 ? 0 : (pixels + kChipSide - 1) / kChipSide; }

// SampleAddress returns this at depth 8; it is per thread, so two threads do not overwrite each
// other's converted sample.
thread_local std::uint16_t chipSampleHolder = 0;
// At depth 1, SampleAddress points into this constant pair: index 0 for a clear bit, index 1 for a
// set bit.
constexpr std::uint16_t kChipBitSamples[2] = {0, 0xFFFF};

}  // namespace

// The destructor deletes chips without any write-back, so data meant for the layer must be written
// with FlushAll first.
ChipMother::~ChipMother() { Free(); }

// The base pool neither writes back nor loads: its chips hold only what was put into them.
void ChipMother::WriteBack(int, int, std::uint8_t*) {}
void ChipMother::LoadAgain(int, int, std::uint8_t*) {}

// Init drops all chips through Free before resizing. A count below 1 is raised to 1, so the
// round-robin modulo in Get never divides by zero, and negative grid sizes become 0. tileFlags is
// reassigned here, so a new Init forgets which tiles were loaded before.
void ChipMother::Init(int size, int count, int columns, int rows) {
    Free();
    dataSize = size;
    slotCount = std::max(count, 1);
    tileColumns = std::max(columns, 0);
    tileRows = std::max(rows, 0);
    nextSlot = 0;
    chipSlots.assign(static_cast<std::size_t>(slotCount), nullptr);
    tileMap.assign(static_cast<std::size_t>(tileColumns) * tileRows, nullptr);
    tileFlags.assign(static_cast<std::size_t>(tileColumns) * tileRows, 0);
}

// Slots are emptied but the slot table keeps its size, and tileMap entries are nulled rather than
// removed, so indices stay valid. tileFlags is left as it is.
void ChipMother::Free() {
    for (Chip*& chip : chipSlots) {
        delete chip;
        chip = nullptr;
    }
    std::fill(tileMap.begin(), tileMap.end(), nullptr);
    scratch.reset();
}

// Unlike Get, Peek neither loads nor marks anything; OfferCopy and the copy-pool path in Get rely
// on that.
Chip* ChipMother::Peek(int column, int row) const {
    if (!Contains(column, row)) return nullptr;
    return tileMap[static_cast<std::size_t>(row) * tileColumns + column];
}

Chip* ChipMother::Get(int column, int row, int) {
    if (!Contains(column, row) || chipSlots.empty()) {
        // Coordinates outside the grid, or a pool without slots, share one scratch chip of
        // dataSize zero bytes, made on first use. Its column and row are overwritten on each call,
        // and it is never written back.
        if (!scratch) {
            scratch = std::make_unique<Chip>();
            scratch->data.assign(static_cast<std::size_t>(std::max(dataSize, 0)), 0);
        }
        scratch->column = column;
        scratch->row = row;
        return scratch.get();
    }
    // The index is recomputed rather than trusted.
    const std::size_t i = static_cast<std::size_t>(row) * tileColumns + column;
    // A tile already in a slot is returned and marked modified, so the next FlushAll writes it
    // back even if the caller only read it.
    if (Chip* mapped = tileMap[i]) {
        mapped->modified = 1;
        return mapped;
    }
    // nextSlot picks the slot to reuse. With 4 slots, tiles asked for in the order A, B, C, D, E
    // put E into A's slot after A is written back.
    Chip*& slot = chipSlots[static_cast<std::size_t>(nextSlot)];
    if (slot) {
        // The evicted tile's map entry is cleared before its write-back, so the tile is no longer
        // found in memory. The generation then advances, so every cursor holding a pointer into
        // this slot fetches its chip again.
        tileMap[static_cast<std::size_t>(slot->row) * tileColumns + slot->column] = nullptr;
        ++writeBacks;
        WriteBack(slot->column, slot->row, slot->data.data());
        AdvanceGeneration();
    } else {
        // An empty slot gets a new chip of dataSize zero bytes. No write-back or generation step
        // is needed, because nothing points into it yet.
        slot = new Chip();
        slot->data.assign(static_cast<std::size_t>(dataSize), 0);
    }
    Chip* chip = slot;
    nextSlot = (nextSlot + 1) % slotCount;
    chip->column = column;
    chip->row = row;
    tileMap[i] = chip;
    // Bit 0 of tileFlags records that this pool has loaded the tile before. A tile seen again is
    // read with LoadAgain, which for a destination pool is the layer it was written back to.
    if (tileFlags[i] & 1) {
        ++loadsAgain;
        LoadAgain(column, row, chip->data.data());
    } else if (copyPool) {
        if (Chip* other = copyPool->Peek(column, row)) {
            chip->data = other->data;
        } else {
            ++loadsFirst;
            LoadFirst(column, row, chip->data.data());
            copyPool->OfferCopy(*chip);
        }
    } else {
        ++loadsFirst;
        LoadFirst(column, row, chip->data.data());
    }
    // The flag is set on every path, so each later miss on this tile goes through LoadAgain.
    tileFlags[i] |= 1;
    chip->modified = 1;
    return chip;
}

// OfferCopy never evicts. It fails when the tile is outside the grid, the sizes differ, the tile
// is already mapped or the next slot is occupied. The copy starts unmodified, so it is written
// back only after a Get.
bool ChipMother::OfferCopy(const Chip& chip) {
    if (!Contains(chip.column, chip.row) || chipSlots.empty()) return false;
    if (static_cast<int>(chip.data.size()) != dataSize) return false;
    const std::size_t i = static_cast<std::size_t>(chip.row) * tileColumns + chip.column;
    Chip*& slot = chipSlots[static_cast<std::size_t>(nextSlot)];
    if (tileMap[i] || slot) return false;
    slot = new Chip(chip);
    slot->modified = 0;
    tileMap[i] = slot;
    // Marking the tile as loaded makes a later miss use LoadAgain rather than LoadFirst.
    tileFlags[i] |= 1;
    nextSlot = (nextSlot + 1) % slotCount;
    return true;
}

// Chips stay in their slots after the write-back; only the modified marks are cleared. The
// generation advances once at the end, even when nothing was written.
void ChipMother::FlushAll() {
    for (Chip* chip : chipSlots) {
        if (!chip || !chip->modified) continue;
        ++writeBacks;
        WriteBack(chip->column, chip->row, chip->data.data());
        chip->modified = 0;
    }
    AdvanceGeneration();
}

void ChipMother::ReadTileBlocks(int column, int row, FBitmap* from, FBitmap* fromMask, bool throughUndo,
                                PixBlk16Planes& planes, PixBlk16& mask) {
    const TmpPoint<int> p(column * kChipSide, row * kChipSide);
    // The undo route is used only when the layer's recorder is an FBitmap::UndoChg; any other
    // recorder, or none, reads the layer as it is now.
    FBitmap::UndoChg* undo = throughUndo ? dynamic_cast<FBitmap::UndoChg*>(from->undoRecorder) : nullptr;
    // A tile the run has already changed reads as it was when the undo
    // step began.
    if (undo) undo->SwapTile(column, row, false);
    mask.SetUniform(0xFFFF);
    try {
        from->GetTileChannels(planes, p);
        if (fromMask) ReadLayerMaskTile(*fromMask, mask, p);
    } catch (...) {
        // The first swap is repeated before rethrowing, so a failed read does not leave the layer
        // holding the undo-time tile.
        if (undo) undo->SwapTile(column, row, false);
        throw;
    }
    // The same call again reverses the first swap; these calls must stay paired on every path.
    if (undo) undo->SwapTile(column, row, false);
    // Forced RGB replaces however many planes the layer has with red, green and blue derived
    // through its colour space.
    if (forceRGB) {
        PixBlk16Triple rgb;
        rgb.SetFromPlanes(planes, from->colorSpace);
        planes.Reset(3);
        planes.plane[0] = rgb.red;
        planes.plane[1] = rgb.green;
        planes.plane[2] = rgb.blue;
    }
    while (planes.count < channels) planes.Add(PixBlk16(0));
}

void ChipMother::LoadChip(int column, int row, std::uint8_t* data, FBitmap* from, FBitmap* fromMask,
                          bool throughUndo) {
    PixBlk16Planes planes;
    PixBlk16 mask(0xFFFF);
    ReadTileBlocks(column, row, from, fromMask, throughUndo, planes, mask);
    // Chip layout: the mask plane at offset 0, then channel c at (c + 1) * PlaneBytes(). At depth
    // 8 with 3 channels that is 4 planes of 4096 bytes, so data must hold channels + 1 planes.
    const int size = PlaneBytes();
    ChipBlockToPlane(mask, depth, data);
    for (int c = 0; c < channels; ++c)
        ChipBlockToPlane(planes.plane[c], depth, data + static_cast<std::size_t>(c + 1) * size);
}

ChipMotherSrc::ChipMotherSrc(int slotCount, FBitmap* l, bool rgb, bool force16) {
    layer = l;
    maskLayer = l->mask;
    forceRGB = rgb;
    channels = ChipChannelsOf(l, rgb);
    depth = force16 ? 16 : l->GetPixelBits(16);
    // Depths other than 1 and 8 become 16, so planes are always 512, 4096 or 8192 bytes.
    if (depth != 1 && depth != 8) depth = 16;
    // dataSize covers the mask plane plus each channel: 3 channels at 16 bits give 4 * 16 * 512 =
    // 32768 bytes.
    Init((channels + 1) * depth * 512, slotCount, ChipTilesAcross(l->width), ChipTilesAcross(l->height));
}

void ChipMotherSrc::LoadAgain(int column, int row, std::uint8_t* data) {
    // Source loads go through the undo recorder, so a tile the run has already changed still reads
    // as its starting state; LoadFirst defaults to this.
    LoadChip(column, row, data, layer, maskLayer, true);
}

void ChipMotherSrc::ReadBlocks(int column, int row, PixBlk16Planes& planes, PixBlk16& mask) {
    ReadTileBlocks(column, row, layer, maskLayer, true, planes, mask);
}

ChipMotherDst::ChipMotherDst(int slotCount, FBitmap* l, FBitmap* start, bool rgb, bool force16)
    : ChipMotherSrc(slotCount, l, rgb, force16), startLayer(start), startMask(start ? start->mask : nullptr) {}

void ChipMotherDst::LoadAgain(int column, int row, std::uint8_t* data) {
    // A reload reads the layer directly, without the undo swap, so a tile that was written back
    // returns with the written samples.
    LoadChip(column, row, data, layer, maskLayer, false);
}

void ChipMotherDst::LoadFirst(int column, int row, std::uint8_t* data) {
    LoadChip(column, row, data, startLayer ? startLayer : layer, startLayer ? startMask : maskLayer, false);
}

void ChipMotherDst::WriteBack(int column, int row, std::uint8_t* data) {
    // WriteBack inverts LoadChip: plane 0 becomes the mask block (used only when the layer has a
    // mask), and the later planes become channel blocks at the pool's depth.
    const int size = PlaneBytes();
    PixBlk16 mask;
    if (layer->mask) ChipPlaneToBlock(data, depth, mask);
    PixBlk16Planes planes;
    planes.Reset(channels);
    for (int c = 0; c < channels; ++c)
        ChipPlaneToBlock(data + static_cast<std::size_t>(c + 1) * size, depth, planes.plane[c]);
    StoreBlocks(column, row, planes, mask);
}

void ChipMotherDst::StoreBlocks(int column, int row, PixBlk16Planes& planes, const PixBlk16& mask) {
    // The mask is written before the channels. With forced RGB, the three planes are converted
    // back through the layer's colour space. The written mark is set only for tiles inside the
    // grid.
    const TmpPoint<int> p(column * kChipSide, row * kChipSide);
    if (layer->mask) WriteLayerMaskTile(*layer->mask, mask, p, true);
    if (forceRGB) {
        PixBlk16Triple rgb;
        rgb.red = planes.plane[0];
        rgb.green = planes.plane[1];
        rgb.blue = planes.plane[2];
        planes.SetFromTriple(rgb, layer->colorSpace);
    }
    layer->PutTileChannels(planes, p, true);
    if (written && Contains(column, row)) (*written)[static_cast<std::size_t>(row) * tileColumns + column] = 1;
}

bool ChipMotherDst::PutWhole(int column, int row, PixBlk16Planes& planes, PixBlk16& mask) {
    // PutWhole refuses and changes nothing unless the depth is 16, the tile is in the grid and at
    // least channels planes are given.
    if (depth != 16 || !Contains(column, row) || planes.count < channels) return false;
    const std::size_t i = static_cast<std::size_t>(row) * tileColumns + column;
    // A chip of this tile in memory is deleted without a write-back, because the put replaces it.
    // The generation advances so cursors pointing into the chip fetch it again.
    if (Chip* mapped = tileMap[i]) {
        // The slot is emptied; the round-robin walks over it as before.
        tileMap[i] = nullptr;
        for (Chip*& slot : chipSlots)
            if (slot == mapped) {
                delete slot;
                slot = nullptr;
            }
        AdvanceGeneration();
    }
    // A write-back makes uniform blocks of uniform chip planes.
    mask.CollapseIfUniform();
    for (int c = 0; c < channels; ++c) planes.plane[c].CollapseIfUniform();
    // Planes beyond channels are dropped, so StoreBlocks gets exactly the pool's channel count.
    if (planes.count > channels) {
        PixBlk16Planes first;
        for (int c = 0; c < channels; ++c) first.Add(planes.plane[c]);
        planes = first;
    }
    // The put is counted as a write-back, as the eviction of a chip of this tile would be.
    ++writeBacks;
    StoreBlocks(column, row, planes, mask);
    // Later loads of the tile read what was written.
    tileFlags[i] |= 1;
    return true;
}

ChipMotherMask::ChipMotherMask(int slotCount, FBitmap* l, const Array<FBitmap*>* masks, TmpPoint<int> o)
    : maskList(masks), offset(o) {
    layer = l;
    // The mask pool holds a single 8-bit plane per tile and no channel planes; 4096 bytes is one
    // such 64 x 64 plane.
    depth = 8;
    channels = 0;
    if (masks) Init(4096, slotCount, ChipTilesAcross(l->width), ChipTilesAcross(l->height));
}

void ChipMotherMask::LoadAgain(int column, int row, std::uint8_t* data) {
    if (!maskList) {
        // Without masks every sample reads as fully selected, 0xFF.
        std::memset(data, 0xFF, 4096);
        return;
    }
    // The selection where the layer's tile lies among the masks.
    PixBlk16 coverage(0xFFFF);
    // The offset moves tile coordinates into the masks' space: with offset (10, -5), tile (1, 2)
    // reads the masks at (74, 123).
    GetMaskListTile(coverage, *maskList, {column * kChipSide + offset.x, row * kChipSide + offset.y});
    ChipBlockToPlane(coverage, 8, data);
}

int PoolChipCount(FBitmap* layer) {
    const int bits = layer ? layer->GetPixelBits(16) : 16;
    // Each count times its plane size gives the same bytes per plane: 4800 * 512 = 600 * 4096 =
    // 300 * 8192 = 2457600. A null layer counts as 16 bits.
    return bits == 1 ? 4800 : (bits == 8 ? 600 : 300);
}

// ---- the cursor -----------------------------------------------------------------

void ChipCursor::Init(ChipMother* p, TmpPoint<int> at, int c) {
    // Init caches the pool's depth and plane geometry, then Locate splits the position into tile
    // and in-tile coordinates. data starts null, so the first access fetches the chip.
    pool = p;
    x = at.x;
    y = at.y;
    channel = c;
    depth = p->depth;
    rowPitch = depth == 1 ? 8 : 64;
    planeSize = depth * 512;
    poolColumns = p->tileColumns;
    poolWidth = poolColumns * kChipSide;
    // The cursor's channel lies after the mask plane. At depth 16, channel 0 starts at 8192 and
    // channel -1, the mask, at 0.
    planeOffset = (c + 1) * planeSize;
    data = nullptr;
    Locate();
}

void ChipCursor::Locate() {
    // FloorDiv keeps negative positions in the right tile: x = -1 gives column -1 and tx 63, not
    // column 0.
    column = FloorDiv(x, kChipSide);
    row = FloorDiv(y, kChipSide);
    tx = x - column * kChipSide;
    ty = y - row * kChipSide;
    index = column + row * poolColumns;
    // The generation is recorded and then advanced, so the stored value is already stale and the
    // next sample access fetches the chip.
    generation = ChipMother::Generation();
    ChipMother::AdvanceGeneration();
}

void ChipCursor::Revalidate() {
    if (data && generation == ChipMother::Generation()) return;
    // Get may evict another chip and advance the generation. Recording the generation after Get
    // keeps this cursor from refetching at once.
    data = pool->Get(column, row, index)->data.data();
    generation = ChipMother::Generation();
}

void ChipCursor::StepX(int n) {
    x += n;
    // FloorDiv splits any step: tx 60 plus 10 gives t 70, crossed 1, tx 6, while tx 2 minus 5
    // gives t -3, crossed -1, tx 61. Crossing a border advances the generation, which makes every
    // cursor refetch its chip.
    const int t = tx + n;
    const int crossed = FloorDiv(t, kChipSide);
    if (crossed != 0) {
        column += crossed;
        index += crossed;
        ChipMother::AdvanceGeneration(static_cast<std::uint32_t>(crossed < 0 ? -crossed : crossed));
    }
    tx = t - crossed * kChipSide;
}

void ChipCursor::StepY(int n) {
    y += n;
    const int t = ty + n;
    const int crossed = FloorDiv(t, kChipSide);
    if (crossed != 0) {
        row += crossed;
        // As in StepX, but index moves by poolColumns for each tile row crossed.
        index += crossed * poolColumns;
        ChipMother::AdvanceGeneration(static_cast<std::uint32_t>(crossed < 0 ? -crossed : crossed));
    }
    ty = t - crossed * kChipSide;
}

void ChipCursor::AdvanceRaster(int n) {
    if (poolWidth <= 0) return;
    // n is split into pool rows and a remainder without carry: with poolWidth 256, n = 300 adds 44
    // to x and 1 to y, and x may pass the width. A zero-width pool leaves the cursor where it is.
    x += n % poolWidth;
    y += n / poolWidth;
    Locate();
}

void ChipCursor::RetreatRaster(int n) {
    if (poolWidth <= 0) return;
    x -= n % poolWidth;
    y -= n / poolWidth;
    Locate();
}

std::uint16_t ChipCursor::ReadAt(std::int32_t plane, int px, int py) const {
    // plane is a byte offset into the chip, and px and py must lie in 0..63. Samples are widened
    // as in ChipPlaneToBlock; 16-bit samples are read with memcpy, so alignment does not matter.
    const std::uint8_t* base = data + plane;
    switch (depth) {
    case 1:
        return (base[py * 8 + (px >> 3)] & (0x80 >> (px & 7))) ? 0xFFFF : 0;
    case 8:
        return static_cast<std::uint16_t>(base[py * 64 + px] * 257);
    default: {
        std::uint16_t v;
        std::memcpy(&v, base + 2 * (py * 64 + px), 2);
        return v;
    }
    }
}

std::uint16_t ChipCursor::GetSample(int c, bool) {
    // A stale chip is fetched again whatever the caller asked: a pointer
    // into an evicted slot would read another tile.
    Fresh();
    // Channel -1 is the mask plane at offset 0, which is how GetAlpha reads.
    return ReadAt((c + 1) * planeSize, tx, ty);
}

void ChipCursor::SetSample(std::uint16_t value, int c, bool) {
    // Writes go through the fetched chip, which Get marked modified, so the change reaches the
    // layer at eviction or FlushAll.
    Fresh();
    std::uint8_t* base = data + (c + 1) * planeSize;
    switch (depth) {
    case 1: {
        std::uint8_t& byte = base[ty * 8 + (tx >> 3)];
        const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (tx & 7));
        // At 1 bit, a value of 0x8000 or more sets the pixel's bit and anything lower clears it.
        byte = value >= 0x8000 ? static_cast<std::uint8_t>(byte | bit) : static_cast<std::uint8_t>(byte & ~bit);
        break;
    }
    case 8:
        base[ty * 64 + tx] = static_cast<std::uint8_t>(value >> 8);
        break;
    default:
        std::memcpy(base + 2 * (ty * 64 + tx), &value, 2);
        break;
    }
}

void ChipCursor::Get2x2(std::uint16_t out[4], int c, bool revalidate) {
    // Inside a chip (tx and ty below 63), all four samples come from one chip after a single
    // Fresh. On the last column or row, the cursor walks right, down, left and up, so the samples
    // may come from different chips.
    if (tx < 63 && ty < 63) {
        Fresh();
        const std::int32_t plane = (c + 1) * planeSize;
        out[0] = ReadAt(plane, tx, ty);
        out[1] = ReadAt(plane, tx + 1, ty);
        out[2] = ReadAt(plane, tx, ty + 1);
        out[3] = ReadAt(plane, tx + 1, ty + 1);
        return;
    }
    (void)revalidate;
    out[0] = GetSample(c, true);
    NextPixel();
    out[1] = GetSample(c, true);
    NextRow();
    // out[3] is read before out[2] because the walk goes right, down, then back left.
    out[3] = GetSample(c, true);
    PrevPixel();
    out[2] = GetSample(c, true);
    PrevRow();
}

const std::uint16_t* ChipCursor::SampleAddress() {
    // At 16 bits the pointer is into the chip itself and goes stale when the chip is evicted. At 8
    // bits it points into the thread's holder, which the next 8-bit call overwrites.
    Fresh();
    const std::uint8_t* base = data + planeOffset;
    switch (depth) {
    case 1:
        return &kChipBitSamples[(base[ty * 8 + (tx >> 3)] & (0x80 >> (tx & 7))) ? 1 : 0];
    case 8:
        chipSampleHolder = static_cast<std::uint16_t>(base[ty * 64 + tx] * 257);
        return &chipSampleHolder;
    default:
        return reinterpret_cast<const std::uint16_t*>(base + 2 * (ty * 64 + tx));
    }
}

}  // namespace VQ
