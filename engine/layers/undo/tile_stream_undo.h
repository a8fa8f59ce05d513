#pragma once
// The filters' undo record for large layers. Instead of a copy layer it keeps
// the changed tiles serialised in two chains of memory blocks: a swap stream
// of whole blocks taken out of the layer, and a delta stream that holds, for
// each tile a filter is about to overwrite, only the difference between the
// old and the new content (or the two values of a uniform tile). The same
// Undo call undoes and redoes.
//
// Stream record: type byte (1 block, 2 uniform, top bit set ends the stream),
// signed plane byte (-1 the mask layer, else the plane index; 0 for an N-bit
// layer), int16 tile column, int16 tile row, then a block record (type 1) or
// the before and after uniform values as int16 (type 2).

#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/archive.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tiles/tile_bit_map.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

class FBitmap::UndoFBitmapSerial : public FBitmap::UndoBase {
public:
    static constexpr std::int32_t kStreamBlockBytes = 0x40000;
    static constexpr std::uint8_t kRecordBlock = 1;
    static constexpr std::uint8_t kRecordUniform = 2;
    static constexpr std::uint8_t kRecordEnd = 0xFF;
    static constexpr std::int8_t kMaskPlane = -1;

    // Bytes about to be written over whole: sized without being zeroed.
    template <class T>
    struct UnfilledAllocator : std::allocator<T> {
        template <class U>
        struct rebind {
            using other = UnfilledAllocator<U>;
        };
        UnfilledAllocator() = default;
        template <class U>
        UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}
        template <class U>
        void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
            ::new (static_cast<void*>(p)) U;
        }
        template <class U, class... Args>
        void construct(U* p, Args&&... args) {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    };
    using RecordBytes = std::vector<std::uint8_t, UnfilledAllocator<std::uint8_t>>;

    // A record not written yet, in its stream's order: its bytes, or the
    // block bytes of a type-1 record (its header from plane, column and
    // row), or the handles whose coding is the work, coded later with
    // others at once: in the delta stream a 16-bit tile's old and new
    // blocks, both with samples (the delta formed from them); in the swap
    // stream a 16-bit block with samples taken out of the layer (before;
    // after unused). A handle shares its samples, so they stay as saved
    // when the layer's block is replaced.
    struct PendingRecord {
        std::int8_t plane = 0;
        std::int16_t column = 0;
        std::int16_t row = 0;
        PixBlk16 before, after;
        std::vector<std::uint8_t> bytes;
        RecordBytes block;
    };
    // A delta record's block, coded ahead (on any thread) from the samples
    // of a tile's old and new blocks: used in place of forming and coding
    // it again when the blocks saved are still those very storages. The
    // record that uses it may take its bytes.
    struct CodedDelta {
        const PixBlkStorage* before = nullptr;
        const PixBlkStorage* after = nullptr;
        RecordBytes block;
    };
    // Codes the delta of two blocks' samples into out, with scratch (a block
    // with storage of its own, made on the pool's thread) to form it in;
    // false when the delta is left to the record path: no change, uniform,
    // or samples of the form v x 257 (their coding takes blocks from the
    // pool). Touches samples only, so it may run on any thread.
    static bool CodeDelta(const PixBlk16& before, const PixBlk16& after, PixBlk16& scratch, CodedDelta& out);

    // Coded bytes whose place in a stream is taken and counted, copied into
    // it later on any thread (CopyPlaced; each once, before the stream is
    // read or closed).
    struct PlacedBytes {
        std::uint8_t* to = nullptr;
        std::uint8_t head[8] = {};  // the record's header, copied first
        std::uint8_t headBytes = 0;
        RecordBytes from;
    };
    // While on, the coded blocks of delta records get their place in the
    // stream and wait for TakePlaced instead of being copied on this thread.
    void PlaceCodedBytes(bool on) { placing_ = on; }
    // The bytes placed since the last call; the caller copies every one.
    std::vector<PlacedBytes> TakePlaced() { return std::exchange(placed_, {}); }
    // Copies bytes not copied yet into their place and gives them back;
    // with keepRoom, from keeps its room for the caller to code into again.
    static void CopyPlaced(PlacedBytes& placed, bool keepRoom = false);
    // Copies every one, spread over the threads.
    static void CopyPlacedSpread(std::vector<PlacedBytes>& placed);

    // Deferred records (of both streams together) written once this many
    // wait: each holds an old block of 8 KB, which a flush gives back for
    // the next blocks to reuse.
    static constexpr std::size_t kPendingLimit = 128;

    // With noMap the record takes deltas through SaveForFilter and keeps no
    // tile map; otherwise SaveTile saves whole blocks once per tile.
    UndoFBitmapSerial(FBitmap* layer, bool noMap);
    UndoFBitmapSerial(const UndoFBitmapSerial&) = delete;
    UndoFBitmapSerial& operator=(const UndoFBitmapSerial&) = delete;
    ~UndoFBitmapSerial() override;

    // The layer's recorder hook: the first call for a tile saves its blocks.
    void SaveTile(int tx, int ty) override;
    // The new content a filter is about to write into tile (tx, ty).
    // A mask away from the layer's origin is saved where the tile meets it:
    // the mask tiles under the layer tile, each whole and once.
    // coded, when given, holds a delta coded ahead for each channel.
    void SaveForFilter(int tx, int ty, const PixBlk16Planes& channels, const PixBlk16& maskBlock,
                       CodedDelta* coded = nullptr);
    // True while SaveForFilter takes deltas.
    bool TakesFilterDeltas() const { return noMap_ && !closed_ && delta_ && swap_; }
    // Ends both streams; later saves are ignored.
    void CloseStreams();

    void Undo(bool refresh) override;
    void Release() override;
    int GetMemorySize() override;

    bool IsClosed() const { return closed_; }
    // True while the next Undo restores the old content.
    bool RestoresOld() const { return direction_ != 0; }
    const ChainArc* DeltaStream() const { return delta_.get(); }
    const ChainArc* SwapStream() const { return swap_.get(); }

private:
    bool TileInGrid(int tx, int ty) const;
    // The layer a record's plane byte names, or null.
    FBitmap* Target(int plane) const;
    // Saves one plane of one tile; reference is the new content for delta
    // saving, null otherwise.
    void SavePlane(int plane, int tx, int ty, const PixBlk16* reference, CodedDelta* coded = nullptr);
    // Saves the mask tiles under layer tile (tx, ty) not saved yet, whole,
    // when the mask sits away from the layer's origin; false when it sits
    // on the layer's grid (its tile is the layer tile's).
    bool SaveOffsetMask(int tx, int ty);
    // Forms and codes the deferred records, spread over the threads, and
    // writes every pending record into its stream in order.
    void FlushPending();
    void UndoSwapStream();
    void UndoDeltaStream();

    std::unique_ptr<ChainArc> delta_;
    std::unique_ptr<ChainArc> swap_;
    FBitmap* layer_;
    std::int32_t deltaCommitted_ = 0;  // bytes of whole records
    std::int32_t swapCommitted_ = 0;
    std::uint8_t direction_ = 1;
    std::uint8_t noMap_;
    bool closed_ = false;
    std::unique_ptr<TileFlagBits> map_;
    // Mask tiles saved by SaveOffsetMask, one byte per tile of the mask.
    std::vector<std::uint8_t> maskSaved_;
    std::vector<PendingRecord> pending_;      // delta stream
    std::vector<PendingRecord> swapPending_;  // swap stream
    bool placing_ = false;
    std::vector<PlacedBytes> placed_;  // placed, not copied yet
};

}  // namespace VQ
