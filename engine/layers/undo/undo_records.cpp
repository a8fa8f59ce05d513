/*
 * Implements the raster undo records. UndoAry holds one step's records and alternates the
 * direction in which it walks them. The tile-map record Undo copies each layer tile, and the mask
 * tiles under it, into an empty same-kind copy on the first save, then exchanges saved and present
 * tiles. The other records each keep one piece of state (a held mask or child, an offset, a size,
 * a turn count, flip axes, active-list membership) and trade it with the present state, so
 * repeated calls alternate. Local helpers clip tile indices to a layer's grid and skip copies
 * between layers of different kinds.
 */
#include "engine/layers/undo/undo_records.h"

#include <algorithm>
#include <cstring>

#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/tree/mask_placement.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

namespace {

constexpr int kUndoTile = FBitmap::kTileSize;

// Inclusive pixel rectangle of a tile: with a 64-pixel tile, tile (1, 2) spans x 64 to 127 and y
// 128 to 191.
TmpRect<int> UndoTileArea(int tx, int ty) {
    return TmpRect<int>(tx * kUndoTile, ty * kUndoTile, tx * kUndoTile + kUndoTile - 1, ty * kUndoTile + kUndoTile - 1);
}

// Ceiling division, e.g. width 130 over 64-pixel tiles gives (130 + 63) / 64 = 3 columns; a width
// of zero or less gives no columns, so every tile of such a layer is outside.
int UndoTileColumns(const FBitmap* layer) { return layer->width > 0 ? (layer->width + kUndoTile - 1) / kUndoTile : 0; }
int UndoTileRows(const FBitmap* layer) { return layer->height > 0 ? (layer->height + kUndoTile - 1) / kUndoTile : 0; }

// Tiles past a tiled layer's stored grid (a size set later without
// resampling) are skipped by the layer's own tile copy and exchange.
bool TileInside(FBitmap* layer, int tx, int ty) {
    return layer && tx >= 0 && ty >= 0 && tx < UndoTileColumns(layer) && ty < UndoTileRows(layer);
}

// Tile copy and exchange between layers of one kind; tiles beyond either
// layer are left alone.
void CopyTileChecked(FBitmap* to, FBitmap* from, int tx, int ty, bool invalidate) {
    // A null layer or layers of different kinds make the copy a silent no-op.
    if (!to || !from || to->GetKind() != from->GetKind()) return;
    if (!TileInside(to, tx, ty) || !TileInside(from, tx, ty)) return;
    to->CopyTileFrom(tx, ty, tx, ty, from);
    if (invalidate) to->InvalidateRect(UndoTileArea(tx, ty), true);
}

void SwapTileChecked(FBitmap* a, FBitmap* b, int tx, int ty, bool invalidate) {
    // A layer is never swapped with itself.
    if (!a || !b || a == b || a->GetKind() != b->GetKind()) return;
    if (!TileInside(a, tx, ty) || !TileInside(b, tx, ty)) return;
    a->SwapTileWith(tx, ty, b);
    if (invalidate) {
        a->InvalidateRect(UndoTileArea(tx, ty), true);
        b->InvalidateRect(UndoTileArea(tx, ty), true);
    }
}

bool UndoBlocksEqual(const PixBlk16& a, const PixBlk16& b) {
    // Two blocks without storage are compared by their uniform value alone; otherwise both are
    // read out through Pixels into full sample arrays and compared byte for byte.
    if (!a.HasStorage() && !b.HasStorage()) return a.Uniform() == b.Uniform();
    std::uint16_t bufferA[PixBlk16::kSamples], bufferB[PixBlk16::kSamples];
    return std::memcmp(a.Pixels(bufferA), b.Pixels(bufferB), sizeof(bufferA)) == 0;
}

template <class Target>
Target* As(FBitmap::UndoBase* record) {
    return dynamic_cast<Target*>(record);
}

template <class Target>
bool IsEither(FBitmap::UndoBase* a, FBitmap::UndoBase* b) {
    // b may be null, as when TryMerge has no single member to unwrap.
    return As<Target>(a) != nullptr || (b && As<Target>(b) != nullptr);
}

// Every cache of the tree the layer belongs to must redraw in full.
void MarkTreePending(FBitmap* layer) {
    if (!layer) return;
    // An unrooted layer is treated as its own top.
    FBitmap* top = layer->GetRoot() ? layer->GetRoot() : layer;
    top->MarkPendingAllDeep(true);
}

}  // namespace

// ---- the step ------------------------------------------------------------------

FBitmap::UndoAry::~UndoAry() {
    // Records are deleted in reverse order of adding.
    for (int i = records.Count() - 1; i >= 0; --i) delete records[i];
    records.Free();
}

void FBitmap::UndoAry::Add(UndoBase* record) {
    if (!record) return;
    try {
        // If growing the array throws, the record is deleted before rethrowing, so a caller that
        // handed it over never cleans it up.
        records.Add(record);
    } catch (...) {
        delete record;  // the array was to own it
        throw;
    }
}

void FBitmap::UndoAry::Undo(bool refresh) {
    // applied starts at 1, so the first call undoes walking from the last record back and the next
    // redoes from the first forward; with records A then B, calls run B, A, then A, B.
    if (applied) {
        for (int i = records.Count() - 1; i >= 0; --i) records[i]->Undo(refresh);
        applied = 0;
    } else {
        for (UndoBase* member : records) member->Undo(refresh);
        applied = 1;
    }
}

void FBitmap::UndoAry::Release() {
    for (UndoBase* member : records) member->Release();
}

void FBitmap::UndoAry::Compress() {
    for (UndoBase* member : records) member->Compress();
}

int FBitmap::UndoAry::GetMemorySize() {
    int total = static_cast<int>(sizeof(*this));
    for (UndoBase* member : records) total += member->GetMemorySize();
    return total;
}

bool FBitmap::UndoAry::TryMerge(UndoBase* other) {
    if (!other) return false;
    // An empty step accepts any non-null record.
    if (records.IsEmpty()) return true;
    UndoBase* last = records[records.Count() - 1];
    UndoBase* single = nullptr;
    // A step holding exactly one record is unwrapped, so the last record can merge with that
    // member.
    if (auto* ary = As<UndoAry>(other); ary && ary->Count() == 1) single = ary->At(0);
    if (last->TryMerge(other) || (single && last->TryMerge(single))) return true;
    // Consecutive UndoActiveChildMove records, or consecutive UndoOffsetSelection records, are
    // reported as merged even when the last record's own TryMerge declined.
    if (As<UndoActiveChildMove>(last)) return IsEither<UndoActiveChildMove>(other, single);
    if (As<UndoOffsetSelection>(last)) return IsEither<UndoOffsetSelection>(other, single);
    return false;
}

void FBitmap::UndoAry::Absorb(UndoBase* other) {
    if (!other || other == this) return;
    auto* ary = As<UndoAry>(other);
    if (!ary) {
        Add(other);
        return;
    }
    // Reserving first means the Adds below cannot fail, so members are never left split between
    // the two arrays.
    records.Reserve(ary->Count());
    for (UndoBase* member : ary->records) records.Add(member);
    // The emptied array's destructor then deletes nothing that now belongs to this one.
    ary->records.RemoveAll();
    delete ary;
}

// ---- tile maps -----------------------------------------------------------------

void FBitmap::UndoChg::SwapRect(const TmpRect<int>& tiles) {
    if (!layer_) return;
    // Clipped to the grid: tiles -2 to 10 on a 3-column layer become 0 to 2; a rectangle wholly
    // outside leaves an empty range and swaps nothing.
    const int x1 = std::max(tiles.x1, 0), y1 = std::max(tiles.y1, 0);
    const int x2 = std::min(tiles.x2, UndoTileColumns(layer_) - 1), y2 = std::min(tiles.y2, UndoTileRows(layer_) - 1);
    for (int ty = y1; ty <= y2; ++ty)
        for (int tx = x1; tx <= x2; ++tx) SwapTile(tx, ty, true);
}

namespace {

// An empty copy of the layer and, when asked, of its mask where the mask
// lies: the mask's own size at its own offset, so that saved mask tiles sit
// at the mask's tile indices.
FBitmap* EmptyUndoCopy(FBitmap* layer, bool withMask) {
    std::unique_ptr<FBitmap> copy(layer->CreateEmptyLike(layer->width, layer->height, layer->flags, false));
    if (!copy) VQGlobal::Throw(ErrNoMemory);
    if (withMask && layer->mask) {
        FBitmap* mask = layer->mask;
        std::unique_ptr<FBitmap> maskCopy(mask->CreateEmpty(mask->width, mask->height, mask->flags));
        // copy is still held by unique_ptr, so a throw here frees it.
        if (!maskCopy) VQGlobal::Throw(ErrNoMemory);
        maskCopy->SetOffset(mask->offset, false);
        copy->SetMaskLayer(maskCopy.release(), false);
    }
    return copy.release();
}

}  // namespace

FBitmap::Undo::Undo(FBitmap* layer, bool withEmptyMask) : UndoChg(layer) {
    // Without a layer copy_ stays null, and every method that checks copy_ does nothing.
    if (!layer) return;
    std::unique_ptr<FBitmap> copy(EmptyUndoCopy(layer, withEmptyMask));
    // One clear bit per layer tile; maskOwner_ gets one -1 entry per tile of the copy's mask.
    changed_.Create(UndoTileColumns(layer), UndoTileRows(layer));
    changed_.SetAllBits(false);
    if (copy->mask) maskOwner_.assign(static_cast<std::size_t>(UndoTileColumns(copy->mask)) * UndoTileRows(copy->mask), -1);
    copy_ = copy.release();
}

FBitmap::Undo::~Undo() { delete copy_; }

void FBitmap::Undo::MakeCopy() {
    // copy_ is cleared before the new copy is made, so if EmptyUndoCopy throws, the record holds
    // no freed pointer.
    delete copy_;
    copy_ = nullptr;
    maskOwner_.clear();
    // Always with the mask, whatever the constructor was given.
    copy_ = EmptyUndoCopy(layer_, true);
    if (copy_->mask) maskOwner_.assign(static_cast<std::size_t>(UndoTileColumns(copy_->mask)) * UndoTileRows(copy_->mask), -1);
}

template <class Visit>
void FBitmap::Undo::ForOwnedMaskTiles(int tx, int ty, Visit visit) {
    if (!copy_ || !copy_->mask || !layer_->mask) return;
    FBitmap* kept = copy_->mask;
    const int columns = UndoTileColumns(kept), rows = UndoTileRows(kept);
    // The owner table must match the copy's mask grid; otherwise no mask tile is visited.
    if (maskOwner_.size() != static_cast<std::size_t>(columns) * rows) return;
    // The copy's mask sits where the layer's mask sat when the record began.
    const TmpRect<int> area = MaskRect(*kept, UndoTileArea(tx, ty));
    // Rounds toward minus infinity: -1 and -64 map to tile -1 and -65 to -2, where plain division
    // would put -1 in tile 0.
    const auto floorTile = [](int v) { return v >= 0 ? v / kUndoTile : -((-v + kUndoTile - 1) / kUndoTile); };
    const int x1 = std::max(floorTile(area.x1), 0), y1 = std::max(floorTile(area.y1), 0);
    const int x2 = std::min(floorTile(area.x2), columns - 1), y2 = std::min(floorTile(area.y2), rows - 1);
    // The layer tile's own index, in the same row-major form that maskOwner_ stores.
    const int owner = ty * changed_.Columns() + tx;
    for (int my = y1; my <= y2; ++my)
        for (int mx = x1; mx <= x2; ++mx) visit(mx, my, maskOwner_[static_cast<std::size_t>(my) * columns + mx], owner);
}

void FBitmap::Undo::SaveTile(int tx, int ty) {
    // A tile already saved keeps its first copy; later writes in the same step do not replace it.
    if (!copy_ || changed_.TestTile({tx, ty})) return;
    if (tx < 0 || ty < 0 || tx >= changed_.Columns() || ty >= changed_.Rows()) return;
    // A tile counts as saved once its copy is made: a copy that runs out of
    // memory leaves it unsaved rather than saved empty.
    CopyTileChecked(copy_, layer_, tx, ty, true);
    // by is a reference into maskOwner_, so the claim set below persists.
    ForOwnedMaskTiles(tx, ty, [&](int mx, int my, int& by, int owner) {
        if (by >= 0 && by != owner) return;  // saved with another layer tile
        CopyTileChecked(copy_->mask, layer_->mask, mx, my, true);
        by = owner;
    });
    changed_.SetTileBit({tx, ty}, true);
}

void FBitmap::Undo::ForEachSaved(void (Undo::*visit)(int, int, bool), bool invalidate) {
    // Row-major walk that visits saved tiles only.
    for (int ty = 0; ty < changed_.Rows(); ++ty)
        for (int tx = 0; tx < changed_.Columns(); ++tx)
            if (changed_.TestTile({tx, ty})) (this->*visit)(tx, ty, invalidate);
}

void FBitmap::Undo::SwapSaved(bool refresh) {
    if (copy_) ForEachSaved(&Undo::SwapTile, refresh);
}

void FBitmap::Undo::SwapTile(int tx, int ty, bool invalidate) {
    if (!copy_ || !changed_.TestTile({tx, ty})) return;
    SwapTileChecked(layer_, copy_, tx, ty, invalidate);
    // Only the layer tile that saved a mask tile swaps it; a mask tile under two layer tiles,
    // swapped by both, would end where it started.
    ForOwnedMaskTiles(tx, ty, [&](int mx, int my, int by, int owner) {
        if (by == owner) SwapTileChecked(layer_->mask, copy_->mask, mx, my, invalidate);
    });
}

void FBitmap::Undo::RestoreTile(int tx, int ty, bool invalidate) {
    if (!copy_ || !changed_.TestTile({tx, ty})) return;
    // Copies the saved tile over the present one without exchanging, so the copy keeps it and can
    // restore it again.
    CopyTileChecked(layer_, copy_, tx, ty, invalidate);
    ForOwnedMaskTiles(tx, ty, [&](int mx, int my, int by, int owner) {
        if (by == owner) CopyTileChecked(layer_->mask, copy_->mask, mx, my, invalidate);
    });
}

void FBitmap::Undo::RestoreAll(bool invalidate) {
    if (copy_) ForEachSaved(&Undo::RestoreTile, invalidate);
}

void FBitmap::Undo::Release() {
    if (!layer_) return;
    // A fresh empty copy at the layer's present size replaces all saved tiles, and every tile
    // counts as unsaved again.
    snapshot_.reset();
    MakeCopy();
    changed_.Create(UndoTileColumns(layer_), UndoTileRows(layer_));
    changed_.SetAllBits(false);
}

// Counts only the copy layer; zero without one.
int FBitmap::Undo::GetMemorySize() { return copy_ ? copy_->GetMemorySize(true) : 0; }

void FBitmap::Undo::Compress() {
    if (copy_) copy_->CompressTree();
}

void FBitmap::Undo::BeginSnapshot() {
    // The saved bits move into snapshot_ and changed_ starts clear, so the next pass shows which
    // tiles get saved again.
    snapshot_ = std::make_unique<TileFlagBits>();
    snapshot_->CopyFrom(changed_);
    changed_.SetAllBits(false);
}

void FBitmap::Undo::DropStaleTiles(bool invalidate) {
    if (!snapshot_) return;
    for (int ty = 0; ty < snapshot_->Rows(); ++ty) {
        for (int tx = 0; tx < snapshot_->Columns(); ++tx) {
            // Only tiles saved before the snapshot and not saved again since are dropped.
            if (!snapshot_->TestTile({tx, ty}) || changed_.TestTile({tx, ty})) continue;
            // The copy's channels are overwritten with zero blocks of at least one plane; the
            // tile's changed_ bit stays clear, so swap and restore skip it from now on.
            if (copy_ && TileInside(copy_, tx, ty)) {
                PixBlk16Planes present;
                copy_->GetTileChannelsRaw(present, {tx * kUndoTile, ty * kUndoTile});
                PixBlk16Planes zeros;
                zeros.Reset(present.count > 0 ? present.count : 1);
                copy_->PutTileChannelsRaw(zeros, {tx * kUndoTile, ty * kUndoTile}, false);
                ForOwnedMaskTiles(tx, ty, [&](int mx, int my, int by, int owner) {
                    if (by == owner && TileInside(copy_->mask, mx, my))
                        copy_->mask->PutTileRaw(PixBlk16(0), {mx * kUndoTile, my * kUndoTile}, false);
                });
            }
            // The layer's area is invalidated even when the copy lacked the tile.
            if (invalidate && layer_) layer_->InvalidateRect(UndoTileArea(tx, ty), true);
        }
    }
    snapshot_.reset();
}

bool FBitmap::Undo::SavedTileEquals(const PixBlk16Planes& blocks, TmpPoint<int> tile) {
    // False outside a snapshot or for a tile the snapshot does not hold, so only tiles saved
    // before BeginSnapshot are compared.
    if (!snapshot_ || !snapshot_->TestTile(tile) || !copy_) return false;
    PixBlk16Planes saved;
    copy_->GetTileChannelsRaw(saved, {tile.x * kUndoTile, tile.y * kUndoTile});
    // Differing plane counts never compare equal.
    if (saved.count != blocks.count) return false;
    for (int i = 0; i < saved.count; ++i)
        if (!UndoBlocksEqual(saved.plane[i], blocks.plane[i])) return false;
    return true;
}

bool FBitmap::Undo::SavedMaskTileEquals(const PixBlk16& block, TmpPoint<int> tile) {
    if (!snapshot_ || !snapshot_->TestTile(tile) || !copy_ || !copy_->mask) return false;
    PixBlk16 saved(0);
    // The tile's pixel position is mapped into the copy mask's own coordinates before reading.
    copy_->mask->GetTileRaw(saved, MaskPoint(*copy_->mask, {tile.x * kUndoTile, tile.y * kUndoTile}));
    return UndoBlocksEqual(saved, block);
}

// ---- selection masks -------------------------------------------------------------

FBitmap::UndoNewSelectionBase::UndoNewSelectionBase(FBitmapRoot* root, int slot, bool take)
    : root_(root), slot_(slot) {
    // With take, a valid slot's mask is taken out and the slot emptied; otherwise the record
    // starts out holding nothing. isHeld_ mirrors whether held_ is non-null.
    if (take && root_ && slot_ >= 0 && slot_ < root_->GetPlaneCount()) {
        held_ = root_->GetPlane(slot_);
        if (held_) root_->ReplacePlane(slot_, nullptr, true);
        isHeld_ = held_ ? 1 : 0;
    }
}

FBitmap::UndoNewSelectionBase::~UndoNewSelectionBase() { delete held_; }

// An exchange rather than a put-back: a mask that came into the slot in the
// meantime is held instead of being dropped unowned.
void FBitmap::UndoNewSelectionBase::Undo(bool refresh) {
    if (!root_ || slot_ < 0 || slot_ >= root_->GetPlaneCount()) return;
    // Example: a new-selection record holding nothing first puts null into the slot and holds the
    // new mask; the next call puts it back.
    FBitmap* present = root_->GetPlane(slot_);
    const bool hadMask = present != nullptr;
    FBitmap* back = held_;
    // A slot that already holds the held pointer is left alone.
    if (present != back) root_->ReplacePlane(slot_, back, true);
    held_ = present;
    isHeld_ = held_ ? 1 : 0;
    // The tree redraws only when the slot had a mask before the exchange.
    if (refresh && hadMask) root_->MarkPendingAllDeep(true);
}

void FBitmap::UndoNewSelectionBase::Release() {
    // The held mask is deleted; the slot's present mask is not touched.
    delete held_;
    held_ = nullptr;
    isHeld_ = 0;
}

void FBitmap::UndoNewSelectionBase::Compress() {
    if (held_) held_->CompressTree();
}

void FBitmap::UndoRevSelection::Undo(bool refresh) {
    if (!root_) return;
    // Inversion is its own inverse, so the same call undoes and redoes; an empty slot does
    // nothing.
    if (FBitmap* mask = root_->GetPlane(slot_)) mask->Invert(refresh);
}

// ---- contents and geometry -------------------------------------------------------

FBitmap::UndoSwapContent::~UndoSwapContent() { delete other_; }

void FBitmap::UndoSwapContent::Undo(bool refresh) {
    if (!layer_ || !other_) return;
    // Exchanging contents with other_ leaves the previous contents there for the next call.
    layer_->SwapContent(other_, refresh);
    // The whole tree is marked only when the record was built with refresh and the layer has a
    // root.
    if (refresh_ && layer_->GetRoot()) layer_->GetRoot()->MarkPendingAllDeep(true);
}

void FBitmap::UndoSwapContent::Release() {
    delete other_;
    other_ = nullptr;
}

int FBitmap::UndoSwapContent::GetMemorySize() { return other_ ? other_->GetMemorySize(true) : 0; }

void FBitmap::UndoSwapContent::Compress() {
    if (other_) other_->CompressTree();
}

void FBitmap::UndoOffset::Undo(bool) {
    if (!layer_) return;
    // Offsets are exchanged, so each call reverses the one before.
    const TmpPoint<int> present = layer_->offset;
    layer_->SetOffset(offset_, true);
    offset_ = present;
}

void FBitmap::UndoOffsetSelection::Undo(bool refresh) {
    UndoOffset::Undo(refresh);
    MarkTreePending(layer_);
}

void FBitmap::UndoWidthHeight::Undo(bool) {
    if (!layer_) return;
    const int w = layer_->width, h = layer_->height;
    // The size, then the offset when restoreOffset_ is set, are each exchanged with the stored
    // value.
    layer_->SetSize(width_, height_);
    width_ = w;
    height_ = h;
    if (restoreOffset_) {
        const TmpPoint<int> present = layer_->offset;
        layer_->SetOffset(offset_, true);
        offset_ = present;
    }
}

void FBitmap::UndoRot90::Undo(bool) {
    if (!layer_) return;
    // The stored count changes only once the turn is in place: a turn that
    // fails for want of memory leaves the record pointing the same way.
    const int inverse = (4 - (quarterTurns_ & 3)) & 3;
    std::unique_ptr<FBitmap> turned(layer_->RotateQuarter(inverse, true));
    if (!turned) return;
    // The turned layer takes the present offset before the swap, and unique_ptr frees it
    // afterwards, now holding the old contents.
    turned->SetOffset(layer_->offset, false);
    layer_->SwapContent(turned.get(), true);
    quarterTurns_ = inverse;
}

void FBitmap::UndoRev::Undo(bool) {
    if (!layer_) return;
    // Flipping along the same axes again restores the layer.
    layer_->Flip(vertical_ != 0, horizontal_ != 0, true, true);
    // Rebuilt on demand from the flipped pixels.
    delete layer_->outlineMask;
    layer_->outlineMask = nullptr;
}

// ---- active children ---------------------------------------------------------------

void FBitmap::UndoActiveChild::Undo(bool) {
    if (!root_) return;
    // listed_ tells which way the layers went last: listed ones are removed, unlisted ones are
    // added back, and the flag flips.
    if (listed_) {
        for (FBitmap* layer : layers_) root_->RemoveActiveChild(layer);
        listed_ = 0;
    } else {
        for (FBitmap* layer : layers_) root_->AddActiveChild(layer, false);
        listed_ = 1;
    }
}

void FBitmap::UndoActiveChildMove::Undo(bool) {
    if (!root_) return;
    // Negated before moving, e.g. a stored (5, -2) moves the children by (-5, 2) and keeps that,
    // so the next call moves them by (5, -2).
    moved_ = TmpPoint<int>(-moved_.x, -moved_.y);
    root_->MoveActiveChildren(moved_, true);
}

// ---- children ------------------------------------------------------------------------

FBitmap::UndoChildBase::~UndoChildBase() {
    // The child is deleted only while the record holds and owns it; otherwise it is left alone.
    if (held_ && owning_) delete child_;
}

void FBitmap::UndoChildBase::Undo(bool) {
    if (!parent_) return;
    if (held_) {
        if (!child_) return;
        // An index equal to the child count inserts at the end, and an index outside 0 to count
        // appends.
        const bool inside = index_ >= 0 && index_ <= parent_->GetChildCount();
        if (inside) parent_->InsertChild(index_, child_, true);
        else parent_->AddChild(child_, true);
        held_ = 0;
        return;
    }
    // The child is found by identity: after an append its place is not the
    // recorded index, and another layer there must not be taken.
    const int place = child_ ? parent_->Find(child_) : -1;
    if (place < 0) return;
    parent_->RemoveChild(place, true);
    held_ = 1;
}

// Forgets the child either way: a released record restores nothing.
void FBitmap::UndoChildBase::Release() {
    if (held_ && owning_) delete child_;
    child_ = nullptr;
    held_ = 0;
}

int FBitmap::UndoChildBase::GetMemorySize() {
    int total = static_cast<int>(sizeof(*this));
    // A child counts toward the record's size only while it is held and owned.
    if (held_ && owning_ && child_) total += child_->GetMemorySize(true);
    return total;
}

void FBitmap::UndoChildBase::Compress() {
    // A held child is compressed even when the record does not own it.
    if (held_ && child_) child_->CompressTree();
}

}  // namespace VQ
