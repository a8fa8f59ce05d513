#pragma once
// The root of a label's layer tree. Its children are the document's layers;
// its own planes are the selection-mask slots. It also keeps what belongs to
// the document as a whole: the active children being edited as floating
// pieces, the attached preview layers, the stack of running edit actions,
// the vector layers, and the marching-ants stripe pattern and phases.

#include <cstdint>

#include "engine/core/array.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/root_aid.h"
#include "engine/pixels/pix_blk.h"
#include "engine/pixels/pix_blk1.h"

namespace VQ {

class Pinsel;

class FBitmapRoot : public FBitmapGroup, public RootRegistries {
public:
    static constexpr int kPatternBytes = 8192;
    static constexpr int kWindowBytes = 4096;

    FBitmapRoot(int width, int height);
    ~FBitmapRoot() override;

    // Phases, settings, blocks and pattern to their start state.
    void InitCommon();

    // ---- layer operations --------------------------------------------------
    int GetKind() override { return LayerKindRoot; }
    bool IsExchangeable(FBitmap* other) override { return other && other->GetKind() == LayerKindRoot; }
    void RebuildSelectionCaches() override;
    void OnScaleChanged(int scale) override;
    // The plane operations act on the selection-mask slots.
    int GetPlaneCount() override { return masks_.Count(); }
    int AddPlane() override;
    int InsertPlane(int index) override;
    void RemovePlane(int index) override;
    FBitmap* GetPlane(int index) override;
    void SetPlane(int index, FBitmap* layer) override { ReplaceMask(index, layer); }
    // A new root of the same size with a copy of each mask slot and of each
    // vector layer, and the same composite mode; active children, previews,
    // edit actions and the active vector layer stay behind.
    FBitmap* CreateCopy(const CopyOptions& options, PaletteCloneMap* palettes) override;
    int GetDataSize() override { return static_cast<int>(sizeof(FBitmapRoot)); }
    // The record body: the group part, the stored settings and blocks, then
    // (from version 1) the vector layers.
    void WriteData(ARCBase& archive, Progress* progress, PaletteWriteRegistry* palettes) override;
    // Reads what WriteData wrote into this root; bad data throws ErrBadData.
    void ReadData(ARCBase& archive, PaletteReadRegistry* palettes);

    // The vector subsystem stores and reads its layers' records through
    // these; a root that must store or read vector layers without them
    // throws ErrBadData rather than drop them. The layers are the vector
    // subsystem's FStroke::Basis, held as their FBitmap::VectorModel.
    using VectorLayerWriter = void (*)(ARCBase& archive, VectorModel* layer);
    using VectorLayerReader = VectorModel* (*)(ARCBase& archive);
    static void SetVectorLayerCodec(VectorLayerWriter writer, VectorLayerReader reader);
    // Whether a codec is installed.
    static bool HasVectorLayerCodec() { return vectorWriter_ && vectorReader_; }

    int GetCompositeMode() const { return compositeMode_; }
    // Sets the composite mode; invalidates the whole tree when it changes.
    void SetFlagByte(int value);

    // ---- selection masks ---------------------------------------------------
    bool HasSelection();
    void EnsureMaskSlots(int index);
    // Slot index holds a mask afterwards (a new one selects nothing).
    FBitmap* EnsureMask(int index);
    void FillMask(std::uint16_t value, int index);
    void InvertMask(int index);
    // Puts a layer (or nothing) into a slot; the old mask is not deleted.
    void ReplaceMask(int index, FBitmap* layer);
    // Product of the visible masks' coverage; uniform 0xFFFF without any.
    void GetSelectionTile(PixBlk16& out, TmpPoint<int> tile);
    bool IsOutlineTile(TmpPoint<int> tile);
    void GetOutlineBits(PixBlk1& out, TmpPoint<int> tile);
    // Every mask, visible or not, must be non-zero at the point.
    bool IsPointSelected(TmpPoint<int> p);

    // ---- previews ----------------------------------------------------------
    void DropPreviews();
    void GetPreviewTile(PixBlk16& out, TmpPoint<int> tile);
    const Array<FBitmap*>& Previews() const { return previews_; }
    void AddPreviewLayer(FBitmap* layer) override;
    void RemovePreviewLayer(FBitmap* layer) override;

    // ---- active children ---------------------------------------------------
    // Appends an unlisted layer; a listed one is removed when toggle is set
    // and otherwise keeps its place.
    void AddActiveChild(FBitmap* layer, bool toggle) override;
    void RemoveActiveChild(FBitmap* layer) override;
    bool HasActiveChild(FBitmap* layer) const override { return active_.Find(layer) >= 0; }
    const Array<FBitmap*>& ActiveChildren() const { return active_; }
    // Empties the list, clearing every listed layer's active flag. The
    // record (the caller's) lists the same layers again when undone.
    FBitmap::UndoActiveChild* ClearActiveChildren();
    // Makes the list a copy of the given one and flags each layer; the step
    // (the caller's) restores the previous list when undone.
    FBitmap::UndoAry* SetActiveChildren(const Array<FBitmap*>& list);
    void MoveActiveChildren(TmpPoint<int> by, bool companionsToo);
    bool HitActiveChild(TmpPoint<int> p);
    bool IsActiveOutlineTile(TmpPoint<int> tile);
    void GetActiveOutlineBits(PixBlk1& out, TmpPoint<int> tile);
    void GetActiveTile(PixBlk16& out, TmpPoint<int> tile);
    // Reorders the visible entries of each parent by their place in it.
    void SortActiveChildren();
    // Takes the active children out of the tree; null when nothing was
    // recorded. Undoing puts them back and lists them again.
    FBitmap::UndoAry* RemoveActiveChildren();
    // Composes each active child into its parent (in stacking order), with
    // the parents' changed tiles recorded; with remove the children then
    // leave the tree. Null when nothing was recorded.
    FBitmap::UndoAry* MergeActiveChildren(bool remove);
    // A new layer of the root's size and the given depth (1, 8, 16) holding
    // the footprint of the visible active children; the caller owns it.
    FBitmap* BuildActiveMask(int bits);
    void FlushViews() { FlushPendingDeep(); }

    // ---- edit actions ------------------------------------------------------
    // The tool engine's edit actions (Pinsel::Aid) are RootAids.
    void PushAid(RootAid* aid);
    void PopAid();
    RootAid* CurrentAid() const;
    bool EndAllAids(Pinsel* pinsel);

    // ---- vector layers -----------------------------------------------------
    void AddVectorLayer(VectorModel* layer);
    void RemoveVectorLayerPtr(VectorModel* layer);
    void RemoveVectorLayer(int index);
    void SetActiveVectorLayer(VectorModel* layer) { activeVector_ = layer; }
    VectorModel* ActiveVectorLayer() const { return activeVector_; }
    const Array<VectorModel*>& VectorLayers() const { return vectors_; }

    // ---- marching ants -----------------------------------------------------
    void BuildOutlinePattern();
    const std::uint8_t* OutlinePattern() const;
    const std::uint8_t* OutlinePatternReverse() const;
    void DrawMarchingAnts(PixBlk8 planes[3], const PixBlk1& bits) const;
    void DrawMarchingAntsReverse(PixBlk8 planes[3], const PixBlk1& bits) const;
    static void PatternOutlinePlane(PixBlk8& plane, const std::uint8_t* pattern, const PixBlk1& bits);
    void AdvanceMarchingAnts();
    int ForwardPhase() const { return forwardPhase_; }
    int ReversePhase() const { return reversePhase_; }

    // ---- stored settings ---------------------------------------------------
    std::int16_t storedShort = 0;
    std::int32_t selectionDepth = 16;
    PixBlk16 colorTriple[3];
    PixBlk16 referenceBlock;

private:
    static VectorLayerWriter vectorWriter_;
    static VectorLayerReader vectorReader_;
    void ReadVectorExtension(ARCBase& archive);
    void DrawWithWindow(PixBlk8 planes[3], const PixBlk1& bits, const std::uint8_t* window) const;
    void GiveSelectionCache(FBitmap* mask);
    void DropSelectionCache(FBitmap* mask);
    void InvalidateContentOf(FBitmap* mask);

    Array<FBitmap*> active_{0, 16};
    Array<FBitmap*> masks_{0, 16};
    Array<FBitmap*> previews_{0, 16};
    std::uint8_t* pattern_ = nullptr;
    std::int32_t compositeMode_ = 0;
    std::int32_t forwardPhase_ = 0;
    std::int32_t reversePhase_ = 0;
    Array<RootAid*> aids_{0, 16};
    Array<VectorModel*> vectors_{0, 16};
    VectorModel* activeVector_ = nullptr;
};

}  // namespace VQ
