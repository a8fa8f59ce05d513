// Index layers: palette lookup through the tree, the record body, remapping
// of entries (transparency through the mask), and the pending list that
// repaints only the tiles showing a changed palette entry.


#include "engine/layers/tree/fbitmap_index.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/core/palette.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/mask_placement.h"
#include "engine/layers/undo/undo_records.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

namespace {

constexpr int kIndexSide = FBitmap::kTileSize;

Palette* CopyPalette(const Palette* source) {
    std::uint8_t table[Palette::kTableSize];
    source->GetTable(table);
    return new Palette(table);
}

// The observer an index layer keeps on its colour space: palette edits put
// the layer on the pending list, and palette-wide remaps reach its samples.
class IndexColorsView : public FBitmap::FColorsViewTmp {
public:
    using FColorsViewTmp::FColorsViewTmp;
    void EntryChanged(int i) override {
        Register();
        FColorsView::EntryChanged(i);
    }
    void AllChanged() override {
        Register();
        FColorsView::AllChanged();
    }
    void RemapLayerIndex(int from, int to) override {
        if (auto* layer = dynamic_cast<FBitmapIndex*>(OwnerLayer())) layer->RemapIndex(from, to);
    }

private:
    void Register() {
        if (FBitmap* layer = OwnerLayer()) RegisterPaletteChange(layer);
    }
};

// The pending list. Entries are weak references: a layer destroyed or
// detached before the flush is simply skipped.
class PendingList {
public:
    ~PendingList() { Clear(); }
    void Clear() {
        for (RefBitmap* e : entries) delete e;
        entries.clear();
    }
    std::vector<RefBitmap*> entries;
};

PendingList& Pending() {
    static PendingList list;
    return list;
}

std::uint8_t ByteOf(std::uint16_t uniform) { return static_cast<std::uint8_t>(uniform >> 8); }

std::uint16_t EntryValue(int entry) { return entry >= 0 ? static_cast<std::uint16_t>(entry * 257) : 0; }

TmpRect<int> TileArea(TmpPoint<int> at) { return TmpRect<int>(at.x, at.y, at.x + kIndexSide - 1, at.y + kIndexSide - 1); }

// Entry a becomes b in one block; true when the block held a.
bool ReplaceInBlock(PixBlk8& block, int a, int b) {
    if (!block.HasStorage()) {
        if (ByteOf(block.Uniform()) != a) return false;
        block.SetUniform(EntryValue(b));
        return true;
    }
    const std::uint8_t* samples = block.Data();
    if (std::find(samples, samples + PixBlk8::kSamples, a) == samples + PixBlk8::kSamples) return false;
    std::uint8_t* w = block.UniqueData();
    std::replace(w, w + PixBlk8::kSamples, static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b));
    return true;
}

// Entry a becomes b everywhere, group by group (a uniform group at once),
// repainting what changed.
void ReplaceEntry(FBitmapIndex& layer, int a, int b) {
    auto& grid = layer.GetGrid();
    for (int gy = 0; gy < grid.Rows(); ++gy) {
        for (int gx = 0; gx < grid.Cols(); ++gx) {
            auto& group = grid.GroupAt(gx, gy);
            if (group.IsUniform()) {
                if (ByteOf(group.Value()) != a) continue;
                const TmpRect<int> area(gx * 256, gy * 256, gx * 256 + 255, gy * 256 + 255);
                layer.RecordUndoTiles(area);
                group.SetUniform(EntryValue(b));
                group.SetModified(true);
                layer.InvalidateRect(area, true);
                continue;
            }
            for (int i = 0; i < 16; ++i) {
                const int bx = i % 4, by = i / 4;
                PixBlk8 block;
                group.GetBlock(bx, by, block);
                if (!ReplaceInBlock(block, a, b)) continue;
                layer.RecordUndoTiles(TileArea({gx * 256 + bx * kIndexSide, gy * 256 + by * kIndexSide}));
                group.SetBlock(bx, by, block);
                layer.InvalidateRect(TileArea({gx * 256 + bx * kIndexSide, gy * 256 + by * kIndexSide}), true);
            }
        }
    }
}

struct TileChange {
    bool index = false;
    bool mask = false;
};

// Every pixel not fully covered becomes entry b, fully covered.
TileChange OpaqueWithEntry(PixBlk8& index, PixBlk8& coverage, int b) {
    TileChange change;
    if (!coverage.HasStorage()) {
        if (ByteOf(coverage.Uniform()) == 255) return change;
        coverage.SetUniform(0xFFFF);
        index.SetUniform(EntryValue(b));
        change.index = change.mask = true;
        return change;
    }
    std::uint8_t* m = coverage.UniqueData();
    std::uint8_t* s = nullptr;
    for (int k = 0; k < PixBlk8::kSamples; ++k) {
        if (m[k] == 255) continue;
        if (!s) s = index.WritableData(true);
        m[k] = 255;
        s[k] = static_cast<std::uint8_t>(b);
        change.index = change.mask = true;
    }
    return change;
}

// Every pixel of entry a loses its coverage.
TileChange ClearEntry(const PixBlk8& index, PixBlk8& coverage, int a) {
    TileChange change;
    if (!index.HasStorage()) {
        if (ByteOf(index.Uniform()) != a) return change;
        coverage.SetUniform(0);
        change.mask = true;
        return change;
    }
    const std::uint8_t* s = index.Data();
    std::uint8_t* m = nullptr;
    for (int k = 0; k < PixBlk8::kSamples; ++k) {
        if (s[k] != a) continue;
        if (!m) m = coverage.WritableData(true);
        m[k] = 0;
        change.mask = true;
    }
    return change;
}

// Writes a changed mask tile back at maskAt, recorded for undo.
void WriteCoverage(FBitmap& mask, const PixBlk8& coverage, TmpPoint<int> maskAt) {
    PixBlk16 wide;
    wide.FromPixBlk8(coverage);
    mask.RecordUndoTiles(TileArea(maskAt));
    mask.PutTileRaw(wide, maskAt, true);
    mask.InvalidateRect(TileArea(maskAt), true);
}

// Transparency through the mask, one tile: a = -1 makes the uncovered
// pixels entry b, b = -1 clears the pixels of entry a.
void RemapTileThroughMask(FBitmapIndex& layer, int tx, int ty, int a, int b) {
    auto& group = layer.GetGrid().GroupAt(tx / 4, ty / 4);
    const int bx = tx % 4, by = ty % 4;
    const TmpPoint<int> at(tx * kIndexSide, ty * kIndexSide);
    const TmpPoint<int> maskAt = MaskPoint(*layer.mask, at);
    PixBlk8 index;
    group.GetBlock(bx, by, index);
    PixBlk8 coverage;
    layer.mask->GetTile8Raw(coverage, maskAt);
    const TileChange change = a == -1 ? OpaqueWithEntry(index, coverage, b) : ClearEntry(index, coverage, a);
    // The layer's tile record keeps the mask's tiles with its own.
    if (change.index || change.mask) layer.RecordUndoTiles(TileArea(at));
    if (change.index) {
        group.SetBlock(bx, by, index);
        layer.InvalidateRect(TileArea(at), true);
    }
    if (change.mask) WriteCoverage(*layer.mask, coverage, maskAt);
}

// Exchanges the layer's mask with the one it keeps (none for a mask that
// was dropped): undoes and redoes a mask replaced or dropped by a remap.
class UndoMaskExchange : public FBitmap::UndoBase {
public:
    explicit UndoMaskExchange(FBitmap* layer) : layer_(layer) {}
    UndoMaskExchange(const UndoMaskExchange&) = delete;
    UndoMaskExchange& operator=(const UndoMaskExchange&) = delete;
    ~UndoMaskExchange() override { delete kept_; }
    // Takes the mask that went out of the layer.
    void Keep(FBitmap* mask) { kept_ = mask; }
    void SaveTile(int, int) override {}
    void Undo(bool refresh) override {
        FBitmap* out = layer_->mask;
        if (out == kept_) return;  // the switch never happened
        layer_->SetMaskLayer(kept_, refresh);
        kept_ = out;
    }
    int GetMemorySize() override {
        return static_cast<int>(sizeof(*this)) + (kept_ ? kept_->GetMemorySize(true) : 0);
    }

private:
    FBitmap* layer_;
    FBitmap* kept_ = nullptr;
};

// The layer's undo recorder for the length of a remap's tile writes, then
// the previous one again.
class RecorderForCall {
public:
    RecorderForCall(FBitmap& layer, FBitmap::UndoBase* record)
        : layer_(layer), previous_(layer.undoRecorder) {
        if (record) layer_.undoRecorder = record;
    }
    RecorderForCall(const RecorderForCall&) = delete;
    RecorderForCall& operator=(const RecorderForCall&) = delete;
    ~RecorderForCall() { layer_.undoRecorder = previous_; }

private:
    FBitmap& layer_;
    FBitmap::UndoBase* previous_;
};

}  // namespace

// ---- construction ------------------------------------------------------------------

FBitmapIndex::FBitmapIndex(int w, int h, std::uint8_t f) : FBitmap8Bit(w, h, f), own_(ColorModeIndexed) {
    delete colorSpaceView;
    colorSpaceView = nullptr;
    colorSpaceView = new IndexColorsView(this, &colorSpace);
    colorSpace.SetMode(ColorModeIndexed, nullptr, false);
    colorSpaceDirty = false;
}

FBitmapIndex::~FBitmapIndex() = default;

FBitmapIndex* FBitmapIndex::Read(ARCBase& archive, int w, int h, std::uint8_t f, Progress* progress,
                                 PaletteReadRegistry* palettes) {
    CheckLayerGeometry(w, h, 8, false);
    // Every group record takes at least 8 bytes: refuse a size whose grid the
    // archive cannot hold before the grid is made.
    const std::int64_t groups = ((std::int64_t{w} + 255) / 256) * ((std::int64_t{h} + 255) / 256);
    const std::int64_t remaining = archive.Remaining();
    if (remaining >= 0 && groups * 8 > remaining) throw ErrBadData;
    auto* layer = new FBitmapIndex(w, h, f);
    try {
        layer->ReadData(archive, progress, palettes);
    } catch (...) {
        delete layer;
        throw;
    }
    return layer;
}

void FBitmapIndex::ReadData(ARCBase& archive, Progress* progress, PaletteReadRegistry* palettes) {
    FBitmap8Bit::ReadData(archive, progress);
    {
        FColors read(ColorModeIndexed);
        read.Read(archive, palettes);
        SetPalette(read.Mode() == ColorModeIndexed ? read.GetPalette() : nullptr);
    }
    archive.ReadInt(indexWord);
    std::int32_t skip = 0;
    archive.ReadInt(skip);
    if (skip < 0 || (archive.Remaining() >= 0 && skip > archive.Remaining())) throw ErrBadData;
    archive.Skip(skip);
    Palette* current = own_.GetPalette();
    if (!current && parent) current = parent->FindPalette();
    colorSpace.SetMode(ColorModeIndexed, current, false);
}

void FBitmapIndex::WriteData(ARCBase& archive, Progress* progress, PaletteWriteRegistry* palettes) {
    FBitmap8Bit::WriteData(archive, progress, palettes);
    own_.Write(archive, true, palettes);
    archive.WriteInt(indexWord);
    archive.WriteInt(0);
}

// ---- palette ------------------------------------------------------------------------

FColors& FBitmapIndex::GetColorSpace() {
    Palette* palette = own_.GetPalette();
    // Walk from the parent: this layer's own record may still hold a palette
    // inherited from an earlier place in the tree.
    if (!palette && parent) palette = parent->FindPalette();
    colorSpace.SetMode(ColorModeIndexed, palette, false);
    colorSpaceDirty = false;
    return colorSpace;
}

void FBitmapIndex::SetPalette(Palette* palette) {
    Palette* before = colorSpace.GetPalette();
    own_.SetMode(ColorModeIndexed, palette, true);
    Palette* now = palette;
    if (!now && parent) now = parent->FindPalette();
    colorSpace.SetMode(ColorModeIndexed, now, true);
    if (before != now) InvalidateAll(true);
}

void FBitmapIndex::InheritPalette(FBitmap* from) {
    if (own_.GetPalette()) return;
    Palette* found = nullptr;
    if (from && from != this) found = from->FindPalette();
    else if (parent) found = parent->FindPalette();
    if (found) SetPalette(CopyPalette(found));
}

FBitmap* FBitmapIndex::CreateEmpty(int w, int h, std::uint8_t f) {
    auto* made = new FBitmapIndex(w, h, f);
    if (Palette* palette = own_.GetPalette()) made->SetPalette(CopyPalette(palette));
    return made;
}

FBitmapNBit8* FBitmapIndex::Clone() {
    auto* made = static_cast<FBitmapIndex*>(CreateEmpty(width, height, flags));
    made->GetGrid().CopyContentFrom(GetGrid());
    made->indexWord = indexWord;
    return made;
}

// ---- remapping ------------------------------------------------------------------------

FBitmap::UndoAry* FBitmapIndex::RemapIndex(int a, int b, bool makeUndo) {
    if (a == b || a < -1 || a > 255 || b < -1 || b > 255) return nullptr;
    std::unique_ptr<UndoAry> step(makeUndo ? new UndoAry : nullptr);
    std::unique_ptr<Undo> tiles;
    // The mask goes out of the layer (for `in`, or for none): into the step
    // when there is one, else deleted. The record and its room in the step
    // come first, so that nothing changes when they cannot be made.
    const auto replaceMask = [&](FBitmap* in) {
        std::unique_ptr<FBitmap> incoming(in);
        std::unique_ptr<UndoMaskExchange> exchange(step ? new UndoMaskExchange(this) : nullptr);
        if (step) step->Reserve(1);
        FBitmap* const out = mask;
        // The record keeps the outgoing mask from the start: the switch may
        // fail part-way, and the record's undo puts back whatever it left.
        if (exchange) {
            exchange->Keep(out);
            step->Add(exchange.release());
        }
        try {
            SetMaskLayer(incoming.get(), true);
        } catch (...) {
            if (mask == incoming.get()) incoming.release();  // the layer has it
            if (!step && mask != out) delete out;
            throw;
        }
        incoming.release();
        if (!step) delete out;
    };
    try {
        if (b == -1) {
            // A fresh, fully set 1-bit mask (8-bit when 1-bit cannot be made).
            std::unique_ptr<FBitmap> fresh(CreateNBit(width, height, flags, 1, nullptr));
            if (!fresh) fresh.reset(CreateNBit(width, height, flags, 8, nullptr));
            if (fresh) {
                ChannelValues full;
                full.Add(0xFFFF);
                fresh->Fill(full, true);
            }
            replaceMask(fresh.release());
        }
        if ((a != -1 && b != -1) || mask) {
            if (step) tiles.reset(new Undo(this, true));
            {
                RecorderForCall recording(*this, tiles.get());
                if (a >= 0 && b >= 0) {
                    ReplaceEntry(*this, a, b);
                } else {
                    const int cols = static_cast<int>((std::int64_t{width} + kIndexSide - 1) / kIndexSide);
                    const int rows = static_cast<int>((std::int64_t{height} + kIndexSide - 1) / kIndexSide);
                    for (int ty = 0; ty < rows; ++ty)
                        for (int tx = 0; tx < cols; ++tx) RemapTileThroughMask(*this, tx, ty, a, b);
                }
            }
            if (tiles) {
                step->Reserve(1);
                step->Add(tiles.release());
            }
            // Every pixel is opaque now: a mask of the layer's own goes.
            if (a == -1 && !FindInActiveChildren()) replaceMask(nullptr);
        }
    } catch (const Err&) {
        if (tiles) tiles->SwapSaved(true);
        if (step) step->Undo(true);
        throw;
    }
    return step && step->Count() > 0 ? step.release() : nullptr;
}

// ---- repainting changed entries ---------------------------------------------------------

void FBitmapIndex::RepaintChangedEntries() {
    std::uint8_t set[FColorsView::kSetBytes];
    if (!colorSpaceView || !colorSpaceView->TakeChanged(set, false)) return;
    bool flagged[256];
    for (int i = 0; i < 256; ++i) flagged[i] = (set[i / 8] >> (7 - i % 8)) & 1;

    Grid& grid = GetGrid();
    const int cols = static_cast<int>((std::int64_t{width} + kIndexSide - 1) / kIndexSide);
    const int rows = static_cast<int>((std::int64_t{height} + kIndexSide - 1) / kIndexSide);
    for (int ty = 0; ty < rows; ++ty) {
        for (int tx = 0; tx < cols; ++tx) {
            auto& group = grid.GroupAt(tx / 4, ty / 4);
            bool shows = false;
            if (group.IsUniform()) {
                shows = flagged[ByteOf(group.Value())];
            } else {
                group.Touch();
                PixBlk8 block;
                group.GetBlock(tx % 4, ty % 4, block);
                if (!block.HasStorage()) {
                    shows = flagged[ByteOf(block.Uniform())];
                } else {
                    // Only the part inside the layer is shown.
                    const int w = std::min(kIndexSide, width - tx * kIndexSide), h = std::min(kIndexSide, height - ty * kIndexSide);
                    const std::uint8_t* s = block.Data();
                    for (int y = 0; y < h && !shows; ++y)
                        for (int x = 0; x < w; ++x)
                            if (flagged[s[y * kIndexSide + x]]) {
                                shows = true;
                                break;
                            }
                }
            }
            if (shows)
                InvalidateRect(TmpRect<int>(tx * kIndexSide, ty * kIndexSide, tx * kIndexSide + kIndexSide - 1, ty * kIndexSide + kIndexSide - 1),
                               true);
        }
    }
}

// ---- the pending list --------------------------------------------------------------------

void RegisterPaletteChange(FBitmap* layer) {
    if (!layer) return;
    auto& entries = Pending().entries;
    RefBitmap* spare = nullptr;
    for (RefBitmap* e : entries) {
        if (e->Get() == layer) return;
        if (!spare && !e->Get()) spare = e;
    }
    if (spare) {
        spare->Bind(layer);
        return;
    }
    entries.push_back(new RefBitmap(layer));
}

void FlushPaletteChanges() {
    // Repainting may reach code that registers again: work on a detached list.
    std::vector<RefBitmap*> entries;
    entries.swap(Pending().entries);
    for (RefBitmap* e : entries) {
        FBitmap* layer = e->Get();
        if (layer && layer->IsIndex())
            if (auto* index = dynamic_cast<FBitmapIndex*>(layer)) index->RepaintChangedEntries();
    }
    for (RefBitmap* e : entries) delete e;
}

int PendingPaletteChangeCount() {
    int n = 0;
    for (RefBitmap* e : Pending().entries)
        if (e->Get()) ++n;
    return n;
}

}  // namespace VQ

