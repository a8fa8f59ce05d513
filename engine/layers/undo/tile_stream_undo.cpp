#include "engine/layers/undo/tile_stream_undo.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <type_traits>
#include <utility>

#include "engine/core/err.h"
#include "engine/core/parallel_pieces.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/mask_placement.h"
#include "engine/pixels/pix_blk.h"
#include "engine/pixels/block_record.h"
#include "engine/pixels/codec_encode_delta.h"
#include "engine/pixels/codec_kernels.h"
#include "engine/pixels/pix_blk1.h"

namespace VQ {

namespace {

constexpr int kStreamTile = FBitmap::kTileSize;

struct RecordHeader {
    std::uint8_t type = 0;
    std::int8_t plane = 0;
    std::int16_t column = 0;
    std::int16_t row = 0;
};

TmpRect<int> TileArea(int tx, int ty) {
    return TmpRect<int>(tx * kStreamTile, ty * kStreamTile, tx * kStreamTile + kStreamTile - 1, ty * kStreamTile + kStreamTile - 1);
}

int TileColumns(const FBitmap* layer) { return layer->width > 0 ? (layer->width + kStreamTile - 1) / kStreamTile : 0; }
int TileRows(const FBitmap* layer) { return layer->height > 0 ? (layer->height + kStreamTile - 1) / kStreamTile : 0; }

std::unique_ptr<ChainArc> NewStream() {
    auto stream = std::make_unique<ChainArc>(FBitmap::UndoFBitmapSerial::kStreamBlockBytes);
    stream->SetVersion(kArchiveVersionNewest);
    return stream;
}

void WriteHeader(ARCBase& stream, const RecordHeader& h) {
    stream.WriteByte(h.type);
    stream.WriteByte(static_cast<std::uint8_t>(h.plane));
    stream.WriteShort(h.column);
    stream.WriteShort(h.row);
}

// False at the end byte. The streams are written only here, so an unknown
// type means a damaged stream.
bool ReadHeader(ARCBase& stream, RecordHeader& h) {
    stream.ReadByte(h.type);
    if (h.type & 0x80) return false;
    if (h.type != FBitmap::UndoFBitmapSerial::kRecordBlock && h.type != FBitmap::UndoFBitmapSerial::kRecordUniform)
        VQGlobal::Throw(ErrBadData);
    std::uint8_t plane = 0;
    stream.ReadByte(plane);
    h.plane = static_cast<std::int8_t>(plane);
    stream.ReadShort(h.column);
    stream.ReadShort(h.row);
    return true;
}

// Records are read only up to the bytes that held whole records: a save cut
// short by an error leaves a torn record behind them.
bool MoreRecords(ChainArc& stream, std::int32_t committed) {
    return stream.Total() - stream.Remaining() < committed;
}

// ---- per-depth block handling -------------------------------------------------

template <class Blk>
using Traits = TiledBlockTraits<Blk>;

template <class Blk>
Blk BlockTypeOf(TiledGrid<Blk>*);  // never called: names a grid's block type
template <class Grid>
using BlockOf = decltype(BlockTypeOf(static_cast<std::remove_reference_t<Grid>*>(nullptr)));

template <class Blk>
TiledGrid<Blk>* GridOf(FBitmap* layer) {
    auto* tiled = dynamic_cast<FBitmapNBit<Blk, Traits<Blk>::kDepth>*>(layer);
    return tiled ? &tiled->GetGrid() : nullptr;
}

// Calls fn with the tiled grid of the layer; false for layers of other kinds.
template <class Fn>
bool WithGrid(FBitmap* layer, Fn&& fn) {
    if (!layer) return false;
    if (auto* g = GridOf<PixBlk16>(layer)) {
        fn(*g);
        return true;
    }
    if (auto* g = GridOf<PixBlk8>(layer)) {
        fn(*g);
        return true;
    }
    if (auto* g = GridOf<PixBlk1>(layer)) {
        fn(*g);
        return true;
    }
    return false;
}

template <class Blk>
void TakeBlock(TiledGrid<Blk>& grid, int tx, int ty, Blk& out) {
    grid.GroupAt(tx / 4, ty / 4).GetBlock(tx % 4, ty % 4, out);
}

template <class Blk>
void StoreBlock(TiledGrid<Blk>& grid, int tx, int ty, const Blk& block) {
    grid.GroupAt(tx / 4, ty / 4).SetBlock(tx % 4, ty % 4, block);
}

void ToDepth(const PixBlk16& reference, PixBlk16& out) { out = reference; }
void ToDepth(const PixBlk16& reference, PixBlk8& out) { out.FromPixBlk16(reference); }
void ToDepth(const PixBlk16& reference, PixBlk1& out) { out.FromThreshold(reference, 0x8000); }

// Swap records keep 1-bit and 16-bit blocks in form 0 and 8-bit blocks in
// form -1 when first saved; at the newest archive version both forms code alike.
void WriteBlock(PixBlk16& b, ARCBase& stream, int option) { b.Write(stream, option); }
void WriteBlock(PixBlk8& b, ARCBase& stream, int option) { b.Write(stream, option); }
void WriteBlock(PixBlk1& b, ARCBase& stream, int) { b.Write(stream); }
int FirstSwapOption(const PixBlk8&) { return -1; }
template <class Blk>
int FirstSwapOption(const Blk&) { return 0; }

// d = before - after + bias per sample: small changes cluster around the bias.
template <class Blk>
bool MakeDelta(const Blk& before, const Blk& after, Blk& d) {
    using S = typename Blk::Sample;
    constexpr unsigned bias = sizeof(S) == 2 ? 0x8000u : 0x80u;
    const S* b = before.Data();
    const S* a = after.Data();
    S* out = d.WritableData(false);
    for (int i = 0; i < Blk::kSamples; ++i) out[i] = static_cast<S>(b[i] - a[i] + bias);
    d.SetDirty(true);
    d.CollapseIfUniform();
    return d.HasStorage() || d.UniformSample() != bias;
}

bool MakeDelta(const PixBlk1& before, const PixBlk1& after, PixBlk1& d) {
    d.MakeWritable();
    std::uint8_t* out = d.Data();
    for (int i = 0; i < PixBlk1::kBytes; ++i) out[i] = static_cast<std::uint8_t>(before.Data()[i] ^ after.Data()[i]);
    d.SetDirty(true);
    d.CollapseIfUniform();
    return d.HasData() || d.Value() != 0;
}

// d = before - after + bias into out; answers d's change count (for its
// coding), or 0 when d is uniform or would code through its high bytes
// (both take blocks from the pool).
int FormDelta16(const std::uint16_t* b, const std::uint16_t* a, std::uint16_t* out) {
    const codec_encode::DeltaFacts facts = codec_encode::FormDelta16Best(PixBlk16::kSamples, b, a, out);
    return facts.changes > 1 && !facts.equalBytes ? facts.changes : 0;
}

// A type-1 record of a delta's samples (FormDelta16 gave them changes),
// made in the stream's own block where it has room for the longest.
void WriteDeltaRecord(ARCBase& out, RecordHeader h, const std::uint16_t* d, int changes) {
    h.type = FBitmap::UndoFBitmapSerial::kRecordBlock;
    constexpr int kHeaderBytes = 6;
    auto* chain = dynamic_cast<ChainArc*>(&out);
    if (std::uint8_t* room = chain ? chain->WriteRoom(kHeaderBytes + kMaxSamplesRecord16) : nullptr) {
        room[0] = h.type;
        room[1] = static_cast<std::uint8_t>(h.plane);
        room[2] = static_cast<std::uint8_t>(h.column);
        room[3] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(h.column) >> 8);
        room[4] = static_cast<std::uint8_t>(h.row);
        room[5] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(h.row) >> 8);
        chain->CommitRoom(kHeaderBytes + MakeSamplesRecord16(room + kHeaderBytes, d, out.Version(), -1, changes));
        return;
    }
    WriteHeader(out, h);
    WriteSamplesRecord16(out, d, -1, changes);
}

// The block of a type-1 delta record (FormDelta16 gave its samples changes),
// coded straight into bytes.
void MakeBlockBytes(FBitmap::UndoFBitmapSerial::RecordBytes& out, const std::uint16_t* d, int changes) {
    out.resize(kMaxSamplesRecord16);
    out.resize(static_cast<std::size_t>(MakeSamplesRecord16(out.data(), d, kArchiveVersionNewest, -1, changes)));
}

using PlacedList = std::vector<FBitmap::UndoFBitmapSerial::PlacedBytes>;

// Coded blocks this long or longer are placed rather than copied at once.
constexpr std::int32_t kPlacedMinBytes = 1024;

// Writes a type-1 record of a coded block at the write position: with
// placed, a long record that fits the stream's last block takes its place
// there and waits in placed for its copy (this thread touches none of its
// bytes); otherwise it is written now.
void WriteCodedRecord(ARCBase& out, RecordHeader h, FBitmap::UndoFBitmapSerial::RecordBytes& block,
                      PlacedList* placed) {
    h.type = FBitmap::UndoFBitmapSerial::kRecordBlock;
    constexpr std::int32_t kHeaderBytes = 6;
    const auto n = static_cast<std::int32_t>(block.size());
    auto* chain = placed && n >= kPlacedMinBytes ? dynamic_cast<ChainArc*>(&out) : nullptr;
    if (std::uint8_t* room = chain ? chain->WriteRoom(kHeaderBytes + n) : nullptr) {
        // Room in the list first: bytes counted must have their copy waiting.
        if (placed->size() == placed->capacity()) placed->reserve(placed->size() * 2 + 64);
        FBitmap::UndoFBitmapSerial::PlacedBytes& p = placed->emplace_back();
        p.to = room;
        p.head[0] = h.type;
        p.head[1] = static_cast<std::uint8_t>(h.plane);
        p.head[2] = static_cast<std::uint8_t>(h.column);
        p.head[3] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(h.column) >> 8);
        p.head[4] = static_cast<std::uint8_t>(h.row);
        p.head[5] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(h.row) >> 8);
        p.headBytes = kHeaderBytes;
        p.from = std::move(block);
        chain->CommitRoom(kHeaderBytes + n);
        return;
    }
    WriteHeader(out, h);
    out.Write(block.data(), n);
}

// restoreOld turns the after content into the before content, else back.
template <class Blk>
void ApplyDelta(Blk& t, const Blk& d, bool restoreOld) {
    using S = typename Blk::Sample;
    constexpr unsigned bias = sizeof(S) == 2 ? 0x8000u : 0x80u;
    S buffer[Blk::kSamples];
    const S* delta = d.Pixels(buffer);
    // Samples the layer shares are read where they are and the result
    // written to fresh storage, instead of being copied first.
    Blk shared;
    const S* from = nullptr;
    S* out = nullptr;
    if (t.RefCount() > 1) {
        shared = t;
        from = shared.Data();
        out = t.FreshData();
    } else {
        out = t.WritableData(true);
        from = out;
    }
    if (restoreOld) {
        for (int i = 0; i < Blk::kSamples; ++i) out[i] = static_cast<S>(from[i] + delta[i] + bias);
    } else {
        for (int i = 0; i < Blk::kSamples; ++i) out[i] = static_cast<S>(from[i] - delta[i] + bias);
    }
    t.SetDirty(true);
    t.CollapseIfUniform();
}

void ApplyDelta(PixBlk1& t, const PixBlk1& d, bool) {
    t.MakeWritable();
    std::uint8_t* out = t.Data();
    if (d.HasData()) {
        for (int i = 0; i < PixBlk1::kBytes; ++i) out[i] = static_cast<std::uint8_t>(out[i] ^ d.Data()[i]);
    } else if (d.Value() != 0) {
        for (int i = 0; i < PixBlk1::kBytes; ++i) out[i] = static_cast<std::uint8_t>(~out[i]);
    }
    t.SetDirty(true);
    t.CollapseIfUniform();
}

// Saves one tile of one plane. With a delta stream and a reference (the new
// content), like forms go to the delta stream; otherwise the whole current
// block goes to the swap stream.
// With deferred, a 16-bit delta of two blocks with samples is left to it
// (the two handles kept: no copy) instead of being formed and coded now;
// with swapDeferred, so is a 16-bit swap block with samples.
// A coded delta whose storages are the two blocks' is written as it is, or,
// behind deferred records, waits with its bytes taken over.
template <class Blk>
void SaveBlock(TiledGrid<Blk>& grid, RecordHeader h, const PixBlk16* reference, ARCBase* delta, ARCBase& swap,
               std::vector<FBitmap::UndoFBitmapSerial::PendingRecord>* deferred,
               std::vector<FBitmap::UndoFBitmapSerial::PendingRecord>* swapDeferred,
               FBitmap::UndoFBitmapSerial::CodedDelta* coded, PlacedList* placed) {
    Blk current;
    TakeBlock(grid, h.column, h.row, current);
    if (reference && delta) {
        Blk next;
        ToDepth(*reference, next);
        const bool currentHasSamples = Traits<Blk>::HasStorage(current);
        const bool nextHasSamples = Traits<Blk>::HasStorage(next);
        if constexpr (std::is_same_v<Blk, PixBlk16>) {
            if (coded && coded->before && coded->before == current.Storage() && coded->after == next.Storage()) {
                if (deferred && !deferred->empty()) {
                    FBitmap::UndoFBitmapSerial::PendingRecord& p = deferred->emplace_back();
                    p.plane = h.plane;
                    p.column = h.column;
                    p.row = h.row;
                    p.block = std::move(coded->block);
                    coded->before = coded->after = nullptr;
                    return;
                }
                WriteCodedRecord(*delta, h, coded->block, placed);
                return;
            }
            if (deferred && currentHasSamples && nextHasSamples) {
                FBitmap::UndoFBitmapSerial::PendingRecord& p = deferred->emplace_back();
                p.plane = h.plane;
                p.column = h.column;
                p.row = h.row;
                p.before = current;
                p.after = next;
                return;
            }
            // The common delta formed and coded from the stack, in the
            // bytes its block's record would have; the rest (uniform, or
            // of the form v x 257) goes the block's way below.
            if (currentHasSamples && nextHasSamples) {
                alignas(32) std::uint16_t d[PixBlk16::kSamples];
                if (const int changes = FormDelta16(current.Data(), next.Data(), d)) {
                    WriteDeltaRecord(*delta, h, d, changes);
                    return;
                }
            }
        }
        if (!currentHasSamples && !nextHasSamples) {
            const std::uint16_t before = Traits<Blk>::Uniform(current);
            const std::uint16_t after = Traits<Blk>::Uniform(next);
            if (before == after) return;
            h.type = FBitmap::UndoFBitmapSerial::kRecordUniform;
            WriteHeader(*delta, h);
            delta->WriteShort(static_cast<std::int16_t>(before));
            delta->WriteShort(static_cast<std::int16_t>(after));
            return;
        }
        if (currentHasSamples && nextHasSamples) {
            Blk d;
            if (!MakeDelta(current, next, d)) return;
            h.type = FBitmap::UndoFBitmapSerial::kRecordBlock;
            WriteHeader(*delta, h);
            WriteBlock(d, *delta, -1);
            return;
        }
    }
    if constexpr (std::is_same_v<Blk, PixBlk16>) {
        if (swapDeferred && current.HasStorage()) {
            FBitmap::UndoFBitmapSerial::PendingRecord& p = swapDeferred->emplace_back();
            p.plane = h.plane;
            p.column = h.column;
            p.row = h.row;
            p.before = current;
            return;
        }
    }
    h.type = FBitmap::UndoFBitmapSerial::kRecordBlock;
    WriteHeader(swap, h);
    WriteBlock(current, swap, FirstSwapOption(current));
}

// True when a 16-bit block's own Write codes these samples without taking
// or giving back pool storage (it would collapse uniform samples, and code
// those of the form v x 257 through an 8-bit block): safe on any thread.
bool CodesWithoutPool(const std::uint16_t* s) {
    unsigned differ = 0;
    for (int k = 0; k < PixBlk16::kSamples; ++k) differ |= static_cast<unsigned>(s[k] ^ s[0]);
    return differ != 0 && !HasEqualBytes16(s, PixBlk16::kSamples);
}

}  // namespace

// ---- construction --------------------------------------------------------------

FBitmap::UndoFBitmapSerial::UndoFBitmapSerial(FBitmap* layer, bool noMap)
    : delta_(NewStream()), swap_(NewStream()), layer_(layer), noMap_(noMap ? 1 : 0) {
    if (noMap || !layer) return;
    map_ = std::make_unique<TileFlagBits>();
    map_->Create(TileColumns(layer), TileRows(layer));
    map_->SetAllBits(false);
}

FBitmap::UndoFBitmapSerial::~UndoFBitmapSerial() = default;

bool FBitmap::UndoFBitmapSerial::TileInGrid(int tx, int ty) const {
    // Tile indices travel as int16 in the records.
    return layer_ && tx >= 0 && ty >= 0 && tx < TileColumns(layer_) && ty < TileRows(layer_) && tx <= INT16_MAX &&
           ty <= INT16_MAX;
}

FBitmap* FBitmap::UndoFBitmapSerial::Target(int plane) const {
    if (!layer_) return nullptr;
    if (plane == kMaskPlane) return layer_->mask;
    if (layer_->IsNBit()) return plane == 0 ? layer_ : nullptr;
    if (plane < 0 || plane >= layer_->GetPlaneCount()) return nullptr;
    return layer_->GetPlane(plane);
}

// ---- saving --------------------------------------------------------------------

bool FBitmap::UndoFBitmapSerial::CodeDelta(const PixBlk16& before, const PixBlk16& after, PixBlk16& scratch,
                                           CodedDelta& out) {
    out.before = out.after = nullptr;
    out.block.clear();
    // The record path codes a fresh delta block, whose uniform value is 0.
    if (!before.HasStorage() || !after.HasStorage() || scratch.RefCount() != 1 || scratch.Uniform() != 0)
        return false;
    const int changes = FormDelta16(before.Data(), after.Data(), scratch.Data());
    if (!changes) return false;
    MakeBlockBytes(out.block, scratch.Data(), changes);
    out.before = before.Storage();
    out.after = after.Storage();
    return true;
}

void FBitmap::UndoFBitmapSerial::SavePlane(int plane, int tx, int ty, const PixBlk16* reference,
                                           CodedDelta* coded) {
    RecordHeader h;
    h.plane = static_cast<std::int8_t>(plane);
    h.column = static_cast<std::int16_t>(tx);
    h.row = static_cast<std::int16_t>(ty);
    WithGrid(Target(plane), [&](auto& grid) {
        if (!grid.HoldsTile(tx, ty)) return;
        // One thread forms and codes each record at once, while its blocks
        // are warm. A split run queues, in each stream's order, the delta
        // and swap records whose coding is the work, as their handles.
        const bool split = ParallelThreads() > 1;
        const bool queueDeltas = reference && (split || !pending_.empty());
        const bool queueSwaps = noMap_ && (split || !swapPending_.empty());
        if (!queueDeltas && !queueSwaps) {
            SaveBlock(grid, h, reference, delta_.get(), *swap_, nullptr, nullptr, coded, placing_ ? &placed_ : nullptr);
            return;
        }
        // A record ready now goes straight into its stream when none waits
        // there, else it waits as its bytes.
        StackArc<kStackArcBytes + 64> deltaReady, swapReady;
        deltaReady.SetVersion(kArchiveVersionNewest);
        swapReady.SetVersion(kArchiveVersionNewest);
        // Room for every record that waits at once: a record moved when the
        // list grows would be copied whole.
        if (queueDeltas && pending_.capacity() < kPendingLimit) pending_.reserve(kPendingLimit + 8);
        if (queueSwaps && swapPending_.capacity() < kPendingLimit) swapPending_.reserve(kPendingLimit + 8);
        ARCBase* deltaOut = pending_.empty() ? static_cast<ARCBase*>(delta_.get()) : &deltaReady;
        ARCBase& swapOut = swapPending_.empty() ? static_cast<ARCBase&>(*swap_) : swapReady;
        SaveBlock(grid, h, reference, deltaOut, swapOut, queueDeltas ? &pending_ : nullptr,
                  queueSwaps ? &swapPending_ : nullptr, coded, deltaOut == delta_.get() && placing_ ? &placed_ : nullptr);
        if (deltaReady.GetPos() > 0)
            pending_.emplace_back().bytes.assign(deltaReady.Data(), deltaReady.Data() + deltaReady.GetPos());
        if (swapReady.GetPos() > 0)
            swapPending_.emplace_back().bytes.assign(swapReady.Data(), swapReady.Data() + swapReady.GetPos());
    });
    if (pending_.size() + swapPending_.size() >= kPendingLimit) FlushPending();
    deltaCommitted_ = delta_->Total();
    swapCommitted_ = swap_->Total();
}

void FBitmap::UndoFBitmapSerial::SaveTile(int tx, int ty) {
    if (noMap_ || !map_ || closed_ || !swap_ || !TileInGrid(tx, ty) || map_->TestTile({tx, ty})) return;
    map_->SetTileBit({tx, ty}, true);
    if (!layer_->HasPixelStore()) return;
    if (layer_->IsNBit()) {
        SavePlane(0, tx, ty, nullptr);
    } else {
        const int count = std::min(layer_->GetPlaneCount(), int{INT8_MAX});
        for (int i = 0; i < count; ++i) SavePlane(i, tx, ty, nullptr);
    }
    if (layer_->mask && !SaveOffsetMask(tx, ty)) SavePlane(kMaskPlane, tx, ty, nullptr);
}

bool FBitmap::UndoFBitmapSerial::SaveOffsetMask(int tx, int ty) {
    FBitmap* mask = layer_->mask;
    if (mask->offset == TmpPoint<int>{}) return false;
    const int columns = TileColumns(mask), rows = TileRows(mask);
    if (columns <= 0 || rows <= 0) return true;
    const std::size_t tiles = static_cast<std::size_t>(columns) * rows;
    if (maskSaved_.size() != tiles) maskSaved_.assign(tiles, 0);
    const TmpRect<int> area = MaskRect(*mask, TileArea(tx, ty));
    const int x1 = std::max(FloorDiv(area.x1, kStreamTile), 0), x2 = std::min(FloorDiv(area.x2, kStreamTile), columns - 1);
    const int y1 = std::max(FloorDiv(area.y1, kStreamTile), 0), y2 = std::min(FloorDiv(area.y2, kStreamTile), rows - 1);
    for (int my = y1; my <= y2; ++my)
        for (int mx = x1; mx <= x2; ++mx) {
            std::uint8_t& saved = maskSaved_[static_cast<std::size_t>(my) * columns + mx];
            if (saved || mx > INT16_MAX || my > INT16_MAX) continue;
            SavePlane(kMaskPlane, mx, my, nullptr);
            saved = 1;
        }
    return true;
}

void FBitmap::UndoFBitmapSerial::SaveForFilter(int tx, int ty, const PixBlk16Planes& channels,
                                               const PixBlk16& maskBlock, CodedDelta* coded) {
    if (!noMap_ || closed_ || !delta_ || !swap_ || !TileInGrid(tx, ty) || !layer_->HasPixelStore()) return;
    const int given = std::clamp(channels.count, 0, PixBlk16Planes::kMaxPlanes);
    if (layer_->IsNBit()) {
        if (given >= 1) SavePlane(0, tx, ty, channels.At(0), coded);
    } else {
        const int count = std::min(layer_->GetPlaneCount(), given);
        for (int i = 0; i < count; ++i) SavePlane(i, tx, ty, channels.At(i), coded ? coded + i : nullptr);
    }
    if (layer_->mask && !SaveOffsetMask(tx, ty)) SavePlane(kMaskPlane, tx, ty, &maskBlock);
}

void FBitmap::UndoFBitmapSerial::FlushPending() {
    if ((pending_.empty() && swapPending_.empty()) || !delta_ || !swap_) return;
    // Taken out first: a failure part way leaves no record to be written twice.
    std::vector<PendingRecord> deltas, swaps;
    deltas.swap(pending_);
    swaps.swap(swapPending_);
    const int deltaCount = static_cast<int>(deltas.size());
    const int count = deltaCount + static_cast<int>(swaps.size());
    // The delta records first, then the swap records.
    const auto at = [&](int i) -> PendingRecord& {
        return i < deltaCount ? deltas[static_cast<std::size_t>(i)] : swaps[static_cast<std::size_t>(i - deltaCount)];
    };
    // The records go out in runs, one per piece, each run forming its deltas
    // in one scratch block made here: off this thread only raw samples are
    // read and written. A record whose block would collapse or code through
    // its high bytes (block storage taken or given back) is left to this thread.
    constexpr std::uint8_t kReady = 0, kCoded = 1, kHere = 2;
    std::vector<std::uint8_t> state(static_cast<std::size_t>(count), kReady);
    int coding = 0, deltaCoding = 0;
    for (int i = 0; i < count; ++i) {
        const PendingRecord& p = at(i);
        if (p.bytes.empty() && p.before.HasStorage()) {
            state[static_cast<std::size_t>(i)] = kCoded;
            ++coding;
            if (i < deltaCount) ++deltaCoding;
        }
    }
    // Records coded ahead only go out: no threads woken for them.
    const int pieces = coding == 0 ? 0 : std::min(count, std::max(1, ParallelThreads() * 2));
    std::vector<PixBlk16> scratch(static_cast<std::size_t>(deltaCoding == 0 ? 0 : pieces));
    for (PixBlk16& d : scratch) d.WritableData(false);
    const auto header = [](const PendingRecord& p) {
        RecordHeader h;
        h.type = kRecordBlock;
        h.plane = p.plane;
        h.column = p.column;
        h.row = p.row;
        return h;
    };
    // d = before - after + bias, into out; its change count, or 0 when d
    // would collapse or code through its high bytes.
    const auto form = [](const PendingRecord& p, std::uint16_t* out) {
        return FormDelta16(p.before.Data(), p.after.Data(), out);
    };
    ParallelPieces(pieces, [&](int k) {
        const int from = static_cast<int>(std::int64_t{count} * k / pieces);
        const int to = static_cast<int>(std::int64_t{count} * (k + 1) / pieces);
        for (int i = from; i < to; ++i) {
            if (state[static_cast<std::size_t>(i)] != kCoded) continue;
            PendingRecord& p = at(i);
            if (i < deltaCount) {
                PixBlk16& d = scratch[static_cast<std::size_t>(k)];
                const int changes = form(p, d.Data());
                if (!changes) {
                    state[static_cast<std::size_t>(i)] = kHere;
                    continue;
                }
                MakeBlockBytes(p.block, d.Data(), changes);
                continue;
            }
            // Only this record's handle is touched: its samples are read.
            if (!CodesWithoutPool(p.before.Data())) {
                state[static_cast<std::size_t>(i)] = kHere;
                continue;
            }
            StackArc<kStackArcBytes + 64> arc;
            arc.SetVersion(kArchiveVersionNewest);
            WriteHeader(arc, header(p));
            WriteBlock(p.before, arc, FirstSwapOption(p.before));
            p.bytes.assign(arc.Data(), arc.Data() + arc.GetPos());
        }
    });
    scratch.clear();
    for (int i = 0; i < count; ++i) {
        PendingRecord& p = at(i);
        const bool here = state[static_cast<std::size_t>(i)] == kHere;
        if (i < deltaCount) {
            if (here) {
                PixBlk16 d;
                form(p, d.WritableData(false));
                d.SetDirty(true);
                d.CollapseIfUniform();
                if (d.HasStorage() || d.UniformSample() != 0x8000) {
                    WriteHeader(*delta_, header(p));
                    WriteBlock(d, *delta_, -1);
                }
            } else if (!p.block.empty()) {
                WriteCodedRecord(*delta_, header(p), p.block, placing_ ? &placed_ : nullptr);
            } else if (!p.bytes.empty()) {
                delta_->Write(p.bytes.data(), static_cast<std::int32_t>(p.bytes.size()));
            }
            deltaCommitted_ = delta_->Total();
        } else {
            if (here) {
                WriteHeader(*swap_, header(p));
                WriteBlock(p.before, *swap_, FirstSwapOption(p.before));
            } else if (!p.bytes.empty()) {
                swap_->Write(p.bytes.data(), static_cast<std::int32_t>(p.bytes.size()));
            }
            swapCommitted_ = swap_->Total();
        }
        // The old samples and the bytes go back as soon as they are written.
        p.before = PixBlk16();
        p.after = PixBlk16();
        p.block = RecordBytes();
    }
    // The lists keep their room for the next records.
    deltas.clear();
    swaps.clear();
    if (pending_.empty()) pending_.swap(deltas);
    if (swapPending_.empty()) swapPending_.swap(swaps);
}

void FBitmap::UndoFBitmapSerial::CopyPlaced(PlacedBytes& placed, bool keepRoom) {
    if (placed.headBytes) std::memcpy(placed.to, placed.head, placed.headBytes);
    if (!placed.from.empty()) std::memcpy(placed.to + placed.headBytes, placed.from.data(), placed.from.size());
    placed.headBytes = 0;
    if (keepRoom)
        placed.from.clear();
    else
        RecordBytes().swap(placed.from);
}

void FBitmap::UndoFBitmapSerial::CopyPlacedSpread(std::vector<PlacedBytes>& placed) {
    const int count = static_cast<int>(placed.size());
    const int pieces = std::min(count, ParallelThreads() * 2);
    ParallelPieces(pieces, [&](int k) {
        const int from = static_cast<int>(std::int64_t{count} * k / pieces);
        const int to = static_cast<int>(std::int64_t{count} * (k + 1) / pieces);
        for (int i = from; i < to; ++i) CopyPlaced(placed[static_cast<std::size_t>(i)]);
    });
    placed.clear();
}

void FBitmap::UndoFBitmapSerial::CloseStreams() {
    if (closed_ || !delta_ || !swap_) return;
    // The last records are placed and copied spread over the threads; bytes
    // placed are copied whatever happens, as they are counted.
    const bool placing = placing_;
    placing_ = true;
    try {
        FlushPending();
    } catch (...) {
        placing_ = placing;
        CopyPlacedSpread(placed_);
        throw;
    }
    placing_ = placing;
    CopyPlacedSpread(placed_);
    delta_->WriteByte(kRecordEnd);
    swap_->WriteByte(kRecordEnd);
    delta_->Close();
    swap_->Close();
    closed_ = true;
    map_.reset();
    maskSaved_ = {};
}

// ---- undo and redo -------------------------------------------------------------

// Two passes, so that running out of memory while the new swap stream is
// written leaves the layer and the old stream as they were: the first pass
// writes what each recorded tile holds now, the second puts the recorded
// blocks in.
void FBitmap::UndoFBitmapSerial::UndoSwapStream() {
    if (!swap_ || swapCommitted_ == 0) return;
    auto fresh = NewStream();
    RecordHeader h;
    swap_->Rewind();
    while (MoreRecords(*swap_, swapCommitted_) && ReadHeader(*swap_, h)) {
        const bool known = WithGrid(Target(h.plane), [&](auto& grid) {
            using Blk = BlockOf<decltype(grid)>;
            Blk recorded;
            Traits<Blk>::Read(recorded, *swap_);
            WriteHeader(*fresh, h);
            if (grid.HoldsTile(h.column, h.row)) {
                Blk present;
                TakeBlock(grid, h.column, h.row, present);
                WriteBlock(present, *fresh, -1);
            } else {
                // The tile is gone from the layer; keep the record for later.
                WriteBlock(recorded, *fresh, -1);
            }
        });
        // Without its target a record's block cannot even be read past.
        if (!known) VQGlobal::Throw(ErrBadData);
    }
    fresh->WriteByte(kRecordEnd);

    swap_->Rewind();
    while (MoreRecords(*swap_, swapCommitted_) && ReadHeader(*swap_, h)) {
        FBitmap* target = Target(h.plane);
        WithGrid(target, [&](auto& grid) {
            using Blk = BlockOf<decltype(grid)>;
            Blk recorded;
            Traits<Blk>::Read(recorded, *swap_);
            if (!grid.HoldsTile(h.column, h.row)) return;
            StoreBlock(grid, h.column, h.row, recorded);
            target->InvalidateRect(TileArea(h.column, h.row), true);
        });
    }
    fresh->Close();
    swap_ = std::move(fresh);
    swapCommitted_ = swap_->Total();
}

void FBitmap::UndoFBitmapSerial::UndoDeltaStream() {
    if (!delta_ || deltaCommitted_ == 0) return;
    const bool restoreOld = direction_ != 0;
    RecordHeader h;
    delta_->Rewind();
    while (MoreRecords(*delta_, deltaCommitted_) && ReadHeader(*delta_, h)) {
        FBitmap* target = Target(h.plane);
        if (h.type == kRecordUniform) {
            std::int16_t before = 0, after = 0;
            delta_->ReadShort(before);
            delta_->ReadShort(after);
            const auto value = static_cast<std::uint16_t>(restoreOld ? before : after);
            // Stored straight into the tile: a hidden or locked layer must be
            // restored all the same, and no recorder may see the write.
            WithGrid(target, [&](auto& grid) {
                using Blk = BlockOf<decltype(grid)>;
                if (!grid.HoldsTile(h.column, h.row)) return;
                Blk block;
                Traits<Blk>::SetUniform(block, value);
                StoreBlock(grid, h.column, h.row, block);
                target->InvalidateRect(TileArea(h.column, h.row), true);
            });
            continue;
        }
        const bool known = WithGrid(target, [&](auto& grid) {
            using Blk = BlockOf<decltype(grid)>;
            Blk d;
            Traits<Blk>::Read(d, *delta_);
            if (!grid.HoldsTile(h.column, h.row)) return;
            Blk t;
            TakeBlock(grid, h.column, h.row, t);
            ApplyDelta(t, d, restoreOld);
            StoreBlock(grid, h.column, h.row, t);
            target->InvalidateRect(TileArea(h.column, h.row), true);
        });
        if (!known) VQGlobal::Throw(ErrBadData);
    }
}

void FBitmap::UndoFBitmapSerial::Undo(bool /*refresh*/) {
    if (!layer_) return;
    // A pass that ended early (a cancelled filter) never closed its streams.
    CloseStreams();
    UndoSwapStream();
    UndoDeltaStream();
    direction_ = direction_ ? 0 : 1;
}

void FBitmap::UndoFBitmapSerial::Release() {
    delta_.reset();
    swap_.reset();
    map_.reset();
    maskSaved_ = {};
    pending_ = {};
    swapPending_ = {};
    placed_ = {};
    layer_ = nullptr;
}

int FBitmap::UndoFBitmapSerial::GetMemorySize() {
    std::int64_t total = sizeof(*this);
    if (delta_) total += delta_->Total();
    total += static_cast<std::int64_t>(pending_.size() + swapPending_.size()) * PixBlk16::kBytes;
    if (swap_) total += swap_->Total();
    return static_cast<int>(std::min<std::int64_t>(total, INT_MAX));
}

}  // namespace VQ
