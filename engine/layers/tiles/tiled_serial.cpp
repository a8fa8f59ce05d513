// Serial form of the tile groups of the tiled layers: one record per group,
// its blocks as length-prefixed block records, or in archives of version 0
// and below as 64 quarter records.

#include <algorithm>
#include <cstring>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tiles/block_packing.h"
#include "engine/layers/tiles/tile_group.h"
#include "engine/layers/tiles/tiled_grid.h"

namespace VQ {

namespace {

constexpr std::uint8_t kFlagModified = 1;
constexpr std::uint8_t kFlagBlockRecords = 2;
constexpr std::uint8_t kFlagVersion3 = 4;

void StoreGroupLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void StoreGroupLe32(std::uint8_t* p, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

template <class Blk>
void WriteStagedRecord(ARCBase& archive, Blk& block, int splitDepth) {
    StackArc<kMaxBlockEntryBytes> staging;
    staging.SetVersion(archive.Version());
    TiledBlockTraits<Blk>::Write(block, staging, splitDepth);
    const std::int32_t size = staging.GetPos();
    archive.WriteInt(size);
    archive.Write(staging.Data(), size);
}

// Longest block entry a group may hold: a raw 1-bit record is 520 bytes;
// the coded forms of the wider blocks stay within the staging buffer.
template <class Blk>
constexpr std::int32_t MaxBlockEntry() {
    return TiledBlockTraits<Blk>::kDepth == 1 ? 520 : kMaxBlockEntryBytes;
}

}  // namespace

template <class Blk>
void TileGroup<Blk>::Write(ARCBase& archive, int splitDepth, bool quarterForm) {
    SetModified(false);
    std::uint8_t flags = quarterForm ? 0 : kFlagBlockRecords;
    if (archive.Version() >= 3) flags |= kFlagVersion3;
    std::uint8_t head[8];
    // A mixed group's value field is what it held when last uniform: stored
    // as 0, so the same pixels give the same bytes whatever came before.
    StoreGroupLe16(head, IsUniform() ? Value() : 0);
    head[2] = flags;
    head[3] = static_cast<std::uint8_t>(static_cast<std::int8_t>(DepthTag()));
    StoreGroupLe32(head + 4, IsUniform() ? 0 : 1);
    if (IsUniform() || quarterForm) {
        archive.Write(head, 8);
        if (IsUniform()) return;
        DropAllKept();
        for (int qy = 0; qy < 8; ++qy) {
            for (int qx = 0; qx < 8; ++qx) {
                const Blk& b = blocks_[(qy / 2) * 4 + qx / 2];
                Traits::WriteQuarter(archive, b, qx % 2, qy % 2, splitDepth);
            }
        }
        return;
    }
    // Records held as bytes (kept, or unchanged since read) are handed over
    // with their lengths and the head as one run of pieces, which a file
    // archive writes in one call without copying them; a record that must be
    // encoded first ends the run.
    ArchivePiece pieces[1 + 2 * kBlocks];
    std::uint8_t lengths[kBlocks][4];
    std::int32_t n = 0;
    pieces[n++] = ArchivePiece{head, 8};
    const auto flush = [&] {
        archive.WritePieces(pieces, n);
        n = 0;
    };
    for (int i = 0; i < kBlocks; ++i) {
        const std::uint8_t* held = nullptr;
        std::int32_t size = 0;
        if (HasKept(i) && archive.Version() >= 3) {
            // Kept bytes are version-3 records already.
            held = packed_[i].data;
            size = packed_[i].size;
        } else if (HasKept(i)) {
            flush();
            Blk decoded;
            MemArc kept(static_cast<const void*>(packed_[i].data), packed_[i].size);
            // Damaged bytes throw: the writer names the layer's label rather
            // than store the placeholder they were drawn as in their place.
            Traits::Read(decoded, kept);
            WriteStagedRecord(archive, decoded, splitDepth);
            continue;
        } else if (const ShadowRecord* shadow = archive.Version() == readVersion_ ? ShadowOf(i) : nullptr) {
            // Unchanged since read: the record it was read from is what encoding gives.
            held = shadow->data;
            size = shadow->size;
        } else {
            flush();
            WriteStagedRecord(archive, blocks_[i], splitDepth);
            continue;
        }
        StoreGroupLe32(lengths[i], static_cast<std::uint32_t>(size));
        pieces[n++] = ArchivePiece{lengths[i], 4};
        pieces[n++] = ArchivePiece{held, size};
    }
    flush();
}

template <class Blk>
void TileGroup<Blk>::Read(ARCBase& archive) {
    Touch();
    ReleaseContent();
    flags_ = kUniform;
    SetValueField(0);
    std::int16_t value = 0;
    std::uint8_t flags = 0, depth = 0;
    std::int32_t hasBlocks = 0;
    archive.ReadShort(value);
    archive.ReadByte(flags);
    archive.ReadByte(depth);
    archive.ReadInt(hasBlocks);
    SetValueField(static_cast<std::uint16_t>(value));
    SetDepthBits(depth);
    if (flags & kFlagModified) flags_ |= kModified;
    if (hasBlocks == 0) return;
    if (flags & kFlagBlockRecords) ReadBlockEntries(archive);
    else ReadQuarters(archive);
}

template <class Blk>
void TileGroup<Blk>::ReadBlockEntries(ARCBase& archive) {
    MakeBlocks(0);
    flags_ &= ~kUniform;
    AllocKeptSlots();
    bool clean = archive.Version() >= 3;
    std::uint8_t staging[kMaxBlockEntryBytes];
    for (int i = 0; i < kBlocks; ++i) {
        std::int32_t length = 0;
        archive.ReadInt(length);
        // Entries are staged in a fixed buffer; nothing a writer makes is
        // empty or longer.
        if (length < 1 || length > MaxBlockEntry<Blk>()) throw ErrBadData;
        archive.Read(staging, length);
        FreeKept(i);
        if (KeepPackedOnRead(staging, length, Traits::kRawBytes)) {
            // Kept bytes are decoded only on first use; a record no reader
            // knows is refused now rather than there.
            if (!Traits::IsRecordMethod(staging[4])) throw ErrBadData;
            KeepCopy(i, staging, length);
        } else {
            MemArc record(static_cast<const void*>(staging), length);
            Traits::Read(blocks_[i], record);
            if (clean && Traits::HasStorage(blocks_[i])) {
                // Held until the group is written to, so that saving it
                // unchanged does not encode it again; within a budget, past
                // which the group is encoded as any other.
                if (ShadowRecordBytes() + std::size_t(length) > kShadowBudgetBytes) {
                    clean = false;
                    DropShadows();
                } else {
                    auto* copy = static_cast<std::uint8_t*>(VQGlobal::Alloc(std::size_t(length)));
                    std::memcpy(copy, staging, std::size_t(length));
                    KeepShadow(i, copy, length);
                }
            }
        }
    }
    if (clean) {
        flags_ |= kReadClean;
        readVersion_ = archive.Version();
    }
}

template <class Blk>
void TileGroup<Blk>::ReadQuarters(ARCBase& archive) {
    Touch();
    MakeBlocks(0);
    flags_ &= ~kUniform;
    using Quarter = typename Traits::Quarter;
    // One row of blocks at a time: quarter rows 2 by and 2 by + 1.
    for (int by = 0; by < 4; ++by) {
        Quarter quarters[2][8];
        std::uint16_t values[2][8] = {};
        for (int r = 0; r < 2; ++r)
            for (int qx = 0; qx < 8; ++qx) quarters[r][qx] = Traits::ReadQuarter(archive, values[r][qx]);
        for (int bx = 0; bx < 4; ++bx) {
            Quarter* parts[4] = {&quarters[0][2 * bx], &quarters[0][2 * bx + 1],
                                       &quarters[1][2 * bx], &quarters[1][2 * bx + 1]};
            const std::uint16_t v[4] = {values[0][2 * bx], values[0][2 * bx + 1], values[1][2 * bx],
                                        values[1][2 * bx + 1]};
            Blk& b = blocks_[by * 4 + bx];
            const bool anyPixels = *parts[0] || *parts[1] || *parts[2] || *parts[3];
            if (!anyPixels && v[0] == v[1] && v[0] == v[2] && v[0] == v[3]) {
                Traits::SetUniform(b, v[0]);
                continue;
            }
            Quarter assembled[4] = {std::move(*parts[0]), std::move(*parts[1]), std::move(*parts[2]),
                                    std::move(*parts[3])};
            Traits::FromQuarters(b, assembled, v);
            Traits::Collapse(b);
        }
    }
}

#define VQ_TILE_GROUP_SERIAL(B)                                 \
    template void TileGroup<B>::Write(ARCBase&, int, bool);     \
    template void TileGroup<B>::Read(ARCBase&);                 \
    template void TileGroup<B>::ReadBlockEntries(ARCBase&);     \
    template void TileGroup<B>::ReadQuarters(ARCBase&);
VQ_TILE_GROUP_SERIAL(PixBlk16)
VQ_TILE_GROUP_SERIAL(PixBlk8)
VQ_TILE_GROUP_SERIAL(PixBlk1)

// ------------------------------------------------------------- layer body

template <class Blk>
void TiledGrid<Blk>::WriteBody(ARCBase& archive, TiledProgress* progress) {
    const int splitDepth = SplitDepthFor(cols_, rows_);
    const bool quarterForm = archive.Version() <= 0;
    archive.WriteInt(cols_);
    archive.WriteInt(rows_);
    if (progress) progress->Begin(cols_ * rows_);
    for (int gy = 0; gy < rows_; ++gy) {
        for (int gx = 0; gx < cols_; ++gx) {
            Group& g = GroupAt(gx, gy);
            const int w = std::min(256, width_ - 256 * gx), h = std::min(256, height_ - 256 * gy);
            if (w > 0 && h > 0 && !g.ReadCleanFor(archive.Version())) {
                // Collapse what agrees inside the layer, then offer every block for packing.
                g.DropAllKept();
                g.SetModified(true);
                if (!g.IsUniform())
                    for (int i = 0; i < Group::kBlocks; ++i) Traits::SetDirty(g.Block(i), true);
                g.CollapseIfUniform(w, h);
                g.SetModified(false);
                for (int i = 0; i < Group::kBlocks; ++i) g.Compress(i);
            }
            if (progress) progress->Step();
            g.Write(archive, splitDepth, quarterForm);
        }
    }
    if (archive.Version() < 1) {
        archive.WriteInt(kBodyEnd);
    } else {
        archive.WriteInt(kBodyEndExtended);
        archive.WriteInt(0);
    }
    if (progress) progress->End();
}

// Kept bytes of blocks wholly outside the layer are never drawn, so never
// decoded until a write, where damaged ones would fail every save: they go
// on read, and those blocks stay empty.
template <class Blk>
void TiledGrid<Blk>::DropKeptOutside(int gx, int gy) {
    Group& g = GroupAt(gx, gy);
    if (g.IsUniform() || !g.HasKeptSlots()) return;
    for (int i = 0; i < Group::kBlocks; ++i) {
        const std::int64_t x = std::int64_t{gx} * 256 + (i % 4) * 64;
        const std::int64_t y = std::int64_t{gy} * 256 + (i / 4) * 64;
        if (g.HasKept(i) && (x >= width_ || y >= height_)) g.FreeKept(i);
    }
}

template <class Blk>
void TiledGrid<Blk>::ReadBody(ARCBase& archive, TiledProgress* progress) {
    std::int32_t cols = 0, rows = 0;
    archive.ReadInt(cols);
    archive.ReadInt(rows);
    // The counts must be the ones the layer's size implies, and a group
    // record takes at least 8 bytes: nothing is allocated for data that
    // cannot be there.
    const std::int64_t wantCols = (std::int64_t{std::max(width_, 0)} + 255) / 256;
    const std::int64_t wantRows = (std::int64_t{std::max(height_, 0)} + 255) / 256;
    if (cols != wantCols || rows != wantRows) throw ErrBadData;
    const std::int64_t count = std::int64_t{cols} * rows;
    const std::int64_t remaining = archive.Remaining();
    if (count > (1 << 24) || (remaining >= 0 && count * 8 > remaining)) throw ErrBadData;
    FreeGroups();
    cols_ = rows_ = 0;
    groups_ = NewGroups(static_cast<int>(count));
    cols_ = cols;
    rows_ = rows;
    if (progress) progress->Begin(static_cast<int>(count));
    for (int n = 0; n < count; ++n) {
        if (progress) progress->Step();
        groups_[n].Read(archive);
        DropKeptOutside(n % cols, n / cols);
    }
    std::int32_t end = 0;
    archive.ReadInt(end);
    if (end == kBodyEndExtended) {
        std::int32_t skip = 0;
        archive.ReadInt(skip);
        if (skip < 0 || (archive.Remaining() >= 0 && skip > archive.Remaining())) throw ErrBadData;
        archive.Skip(skip);
    } else if (end != kBodyEnd) {
        throw ErrBadData;
    }
    if (progress) progress->End();
}

#define VQ_TILED_GRID_SERIAL(B)                                          \
    template void TiledGrid<B>::WriteBody(ARCBase&, TiledProgress*);     \
    template void TiledGrid<B>::ReadBody(ARCBase&, TiledProgress*);      \
    template void TiledGrid<B>::DropKeptOutside(int, int);
VQ_TILED_GRID_SERIAL(PixBlk16)
VQ_TILED_GRID_SERIAL(PixBlk8)
VQ_TILED_GRID_SERIAL(PixBlk1)

}  // namespace VQ
