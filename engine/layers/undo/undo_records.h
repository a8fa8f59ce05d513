#pragma once
// Raster undo records. Every record keeps just what it needs to swap the
// current state with the recorded one, so the same Undo call undoes and
// redoes. One user step is an UndoAry that owns its records.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/geometry.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tiles/tile_bit_map.h"

namespace VQ {

class FBitmapRoot;

// The records of one step, owned; undone last first, redone first first.
class FBitmap::UndoAry : public FBitmap::UndoBase {
public:
    UndoAry() = default;
    UndoAry(const UndoAry&) = delete;
    UndoAry& operator=(const UndoAry&) = delete;
    ~UndoAry() override;

    // Takes ownership; a null record is ignored.
    void Add(UndoBase* record);
    // Room for n more records: the next n Adds cannot fail.
    void Reserve(int n) { records.Reserve(n); }
    int Count() const { return records.Count(); }
    UndoBase* At(int i) const { return records[i]; }
    bool IsDone() const { return applied != 0; }

    void SaveTile(int, int) override {}
    void Undo(bool refresh) override;
    void Release() override;
    int GetMemorySize() override;
    // Folds consecutive moves into one step.
    bool TryMerge(UndoBase* other) override;
    // Takes the other record in (an array gives up its members and is
    // deleted); the other belongs to this array afterwards.
    void Absorb(UndoBase* other) override;
    void Compress() override;

    Array<UndoBase*> records{0, 16};  // owned
    std::uint8_t applied = 1;         // the step's changes are in the document
};

// A record that keeps a tile map of a layer.
class FBitmap::UndoChg : public FBitmap::UndoBase {
public:
    explicit UndoChg(FBitmap* layer) : layer_(layer) {}
    // The tile-map record shares its class name with this operation, which
    // C++ does not let it declare; it implements SwapSaved instead.
    void Undo(bool refresh) override { SwapSaved(refresh); }
    virtual void SwapSaved(bool /*refresh*/) {}
    virtual void RestoreTile(int tx, int ty, bool invalidate) = 0;
    virtual void RestoreAll(bool invalidate) = 0;
    // The saved channel tiles at a tile index against the given blocks.
    virtual bool SavedTileEquals(const PixBlk16Planes& blocks, TmpPoint<int> tile) = 0;
    virtual bool SavedMaskTileEquals(const PixBlk16& block, TmpPoint<int> tile) = 0;
    virtual void BeginSnapshot() = 0;
    virtual void DropStaleTiles(bool invalidate) = 0;
    // Every tile of an inclusive tile rectangle, clipped to the layer's grid.
    virtual void SwapRect(const TmpRect<int>& tiles);
    virtual void SwapTile(int tx, int ty, bool invalidate) = 0;

    FBitmap* Layer() const { return layer_; }

protected:
    FBitmap* layer_;
};

// Saved tiles of one layer: the first write to a tile during a step copies it
// into a same-kind layer; Undo exchanges saved and present tiles.
class FBitmap::Undo : public FBitmap::UndoChg {
public:
    // Throws ErrNoMemory when no copy layer can be made.
    Undo(FBitmap* layer, bool withEmptyMask);
    ~Undo() override;

    void SaveTile(int tx, int ty) override;
    void SwapSaved(bool refresh) override;
    void Release() override;
    int GetMemorySize() override;
    void Compress() override;

    void RestoreTile(int tx, int ty, bool invalidate) override;
    void RestoreAll(bool invalidate) override;
    bool SavedTileEquals(const PixBlk16Planes& blocks, TmpPoint<int> tile) override;
    bool SavedMaskTileEquals(const PixBlk16& block, TmpPoint<int> tile) override;
    void BeginSnapshot() override;
    void DropStaleTiles(bool invalidate) override;
    void SwapTile(int tx, int ty, bool invalidate) override;

    bool IsSaved(int tx, int ty) const { return changed_.TestTile({tx, ty}); }
    FBitmap* CopyLayer() const { return copy_; }

private:
    void MakeCopy();
    void ForEachSaved(void (Undo::*visit)(int, int, bool), bool invalidate);
    // The mask tiles under layer tile (tx, ty) that it saved (a mask away
    // from the layer's grid meets up to four per layer tile; each is saved,
    // swapped and put back with the first layer tile that met it).
    template <class Visit>
    void ForOwnedMaskTiles(int tx, int ty, Visit visit);

    FBitmap* copy_ = nullptr;
    TileFlagBits changed_;
    std::unique_ptr<TileFlagBits> snapshot_;
    // Per mask tile of the copy's mask, row by row: the layer tile (index
    // row x columns + column) that saved it, or -1.
    std::vector<int> maskOwner_;
};

// A selection mask taken out of or put back into a root's slot. Undo
// exchanges the held mask with the slot's present one.
class FBitmap::UndoNewSelectionBase : public FBitmap::UndoBase {
public:
    ~UndoNewSelectionBase() override;
    void SaveTile(int, int) override {}
    void Undo(bool refresh) override;
    void Release() override;
    int GetMemorySize() override { return static_cast<int>(sizeof(*this)); }
    void Compress() override;
    FBitmap* Held() const { return held_; }
    bool IsHeld() const { return isHeld_ != 0; }

protected:
    // With take set, the slot's mask is taken out now and held.
    UndoNewSelectionBase(FBitmapRoot* root, int slot, bool take);

private:
    FBitmapRoot* root_;
    int slot_;
    FBitmap* held_ = nullptr;
    std::uint8_t isHeld_ = 0;
};

// Made after a new mask went into the slot: the first Undo takes it out.
class FBitmap::UndoNewSelection : public FBitmap::UndoNewSelectionBase {
public:
    UndoNewSelection(FBitmapRoot* root, int slot) : UndoNewSelectionBase(root, slot, false) {}
};

// Takes the slot's mask out at once: the first Undo puts it back.
class FBitmap::UndoDelSelection : public FBitmap::UndoNewSelectionBase {
public:
    UndoDelSelection(FBitmapRoot* root, int slot) : UndoNewSelectionBase(root, slot, true) {}
};

// An inverted selection mask; inverting again restores it.
class FBitmap::UndoRevSelection : public FBitmap::UndoBase {
public:
    UndoRevSelection(FBitmapRoot* root, int slot) : root_(root), slot_(slot) {}
    void SaveTile(int, int) override {}
    void Undo(bool refresh) override;
    int GetMemorySize() override { return static_cast<int>(sizeof(*this)); }

private:
    FBitmapRoot* root_;
    int slot_;
};

// Whole contents exchanged between a layer and a layer the record owns.
class FBitmap::UndoSwapContent : public FBitmap::UndoBase {
public:
    UndoSwapContent(FBitmap* layer, FBitmap* other, bool refresh)
        : layer_(layer), other_(other), refresh_(refresh ? 1 : 0) {}
    ~UndoSwapContent() override;
    void SaveTile(int, int) override {}
    void Undo(bool refresh) override;
    void Release() override;
    int GetMemorySize() override;
    void Compress() override;

private:
    FBitmap* layer_;
    FBitmap* other_;
    std::uint8_t refresh_;
};

// Layers put on (listed) or taken off a root's active list.
class FBitmap::UndoActiveChild : public FBitmap::UndoBase {
public:
    UndoActiveChild(FBitmapRoot* root, const Array<FBitmap*>& layers, bool listed)
        : root_(root), layers_(layers), listed_(listed ? 1 : 0) {}
    void SaveTile(int, int) override {}
    void Undo(bool refresh) override;
    void Release() override { layers_.RemoveAll(); }
    int GetMemorySize() override { return static_cast<int>(sizeof(*this)); }

    bool IsListed() const { return listed_ != 0; }
    const Array<FBitmap*>& Layers() const { return layers_; }

private:
    FBitmapRoot* root_;
    Array<FBitmap*> layers_{0, 16};
    std::uint8_t listed_;
};

// The last move of the active children (companions moved the other way).
class FBitmap::UndoActiveChildMove : public FBitmap::UndoBase {
public:
    UndoActiveChildMove(FBitmapRoot* root, TmpPoint<int> moved) : root_(root), moved_(moved) {}
    void SaveTile(int, int) override {}
    void Undo(bool refresh) override;
    int GetMemorySize() override { return static_cast<int>(sizeof(*this)); }

private:
    FBitmapRoot* root_;
    TmpPoint<int> moved_;
};

// A layer's offset before (or after) a move.
class FBitmap::UndoOffset : public FBitmap::UndoBase {
public:
    UndoOffset(FBitmap* layer, TmpPoint<int> offset) : layer_(layer), offset_(offset) {}
    void SaveTile(int, int) override {}
    void Undo(bool refresh) override;
    int GetMemorySize() override { return static_cast<int>(sizeof(*this)); }

protected:
    FBitmap* layer_;
    TmpPoint<int> offset_;
};

// A moved selection mask: the whole tree's views must redraw the outline.
class FBitmap::UndoOffsetSelection : public FBitmap::UndoOffset {
public:
    using UndoOffset::UndoOffset;
    void Undo(bool refresh) override;
    int GetMemorySize() override { return static_cast<int>(sizeof(*this)); }
};

// A layer's size (and, when asked, its offset) before a resize without
// resampling.
class FBitmap::UndoWidthHeight : public FBitmap::UndoBase {
public:
    UndoWidthHeight(FBitmap* layer, int width, int height, TmpPoint<int> offset, bool restoreOffset)
        : layer_(layer), width_(width), height_(height), offset_(offset), restoreOffset_(restoreOffset ? 1 : 0) {}
    void SaveTile(int, int) override {}
    void Undo(bool refresh) override;
    int GetMemorySize() override { return static_cast<int>(sizeof(*this)); }

private:
    FBitmap* layer_;
    int width_;
    int height_;
    TmpPoint<int> offset_;
    std::uint8_t restoreOffset_;
};

// A layer turned by quarter turns. Each Undo turns it by the inverse of
// the last turn, so calls alternate between turning back and forth.
class FBitmap::UndoRot90 : public FBitmap::UndoBase {
public:
    UndoRot90(FBitmap* layer, int quarterTurns) : layer_(layer), quarterTurns_(quarterTurns) {}
    void SaveTile(int, int) override {}
    void Undo(bool refresh) override;
    int GetMemorySize() override { return static_cast<int>(sizeof(*this)); }
    int QuarterTurns() const { return quarterTurns_; }

private:
    FBitmap* layer_;
    int quarterTurns_;
};

// A flipped layer: flipping it again the same way undoes and redoes.
class FBitmap::UndoRev : public FBitmap::UndoBase {
public:
    UndoRev(FBitmap* layer, bool vertical, bool horizontal)
        : layer_(layer), vertical_(vertical ? 1 : 0), horizontal_(horizontal ? 1 : 0) {}
    void SaveTile(int, int) override {}
    void Undo(bool refresh) override;
    int GetMemorySize() override { return static_cast<int>(sizeof(*this)); }

private:
    FBitmap* layer_;
    std::uint8_t vertical_;
    std::uint8_t horizontal_;
};

// A child taken out of or put back into its parent's children. While held
// (and owned) the child belongs to the record.
class FBitmap::UndoChildBase : public FBitmap::UndoBase {
public:
    UndoChildBase(FBitmap* parent, int index, FBitmap* child, bool held, bool owning)
        : parent_(parent), child_(child), index_(index), held_(held ? 1 : 0), owning_(owning ? 1 : 0) {}
    UndoChildBase(const UndoChildBase&) = delete;
    UndoChildBase& operator=(const UndoChildBase&) = delete;
    ~UndoChildBase() override;
    void SaveTile(int, int) override {}
    void Undo(bool refresh) override;
    void Release() override;
    int GetMemorySize() override;
    void Compress() override;

    bool IsHeld() const { return held_ != 0; }
    FBitmap* Child() const { return child_; }

private:
    FBitmap* parent_;
    FBitmap* child_;
    int index_;
    std::uint8_t held_;
    std::uint8_t owning_;
};

// Made right after a child was removed from place index of its parent.
class FBitmap::UndoChildDel : public FBitmap::UndoChildBase {
public:
    UndoChildDel(FBitmap* parent, int index, FBitmap* child) : UndoChildBase(parent, index, child, true, true) {}
};

}  // namespace VQ
