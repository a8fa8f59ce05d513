#pragma once
// A node of a layer tree: at once a container of child layers (bottom first),
// a raster whose pixels its kind provides through virtual operations, and the
// hub for what hangs off a layer (mask, companion, preview, caches, views,
// listeners, undo recorder, vector model, compositor caches).

#include <cstdint>

#include "engine/core/aligned_buffer.h"
#include "engine/core/array.h"
#include "engine/core/geometry.h"
#include "engine/core/vq_string.h"

#include "engine/core/fcolors.h"

struct TransferParams;

namespace VQ {

class ARCBase;
class CacheView;
class CoveragePlane16;
class CoveragePlane16Set;
class CoveragePlane8;
class CoveragePlane8Set;
class FBStat;
class FBitmap1Bit;
class PaletteCloneMap;
class PaletteWriteRegistry;
class PixBlk1;
class PixBlk16;
class PixBlk16Planes;
class PixBlk8;
class PixBlk8Planes;
class Progress;
class Serializer;
class TileDisplayCache;

// Tile fill states answered by the operations that describe a tile.
inline constexpr std::uint16_t kFillEmpty = 0;
inline constexpr std::uint16_t kFillFull = 0xFFFF;
inline constexpr std::uint16_t kFillMixed = 0xFFFE;

// Layer kind ids, as stored first in a layer record. Id 10 is unused.
enum FBitmapKind : int {
    LayerKindRoot = 1,
    LayerKindGroup = 2,
    LayerKindTexture = 3,
    LayerKindSimpleColor = 4,
    LayerKind1Bit = 5,
    LayerKind8Bit = 6,
    LayerKind16Bit = 7,
    LayerKindRGB = 8,
    LayerKindMLT = 9,
    LayerKindGrad = 11,
    LayerKindFilter = 12,
    LayerKindCMYK = 13,
    LayerKindIndex = 14,
};

// Event codes announced through FBitmap::NotifyListeners.
enum LayerEvent : int {
    LayerEventDeleted = 1,
    LayerEventVisible = 2,
    LayerEventEditable = 3,
    LayerEventBlendMode = 5,
    LayerEventOpacity = 6,
    LayerEventName = 9,
    LayerEventCacheAdded = 10,
    LayerEventCacheRemoved = 11,
    LayerEventSize = 12,
    LayerEventChildInserted = 14,
    LayerEventChildAdded = 17,
    LayerEventChildRemoving = 18,
    LayerEventChildRemoved = 19,
    LayerEventPlaneReplaced = 20,
    LayerEventPlaneAdded = 21,
    LayerEventCompanion = 23,
    LayerEventMask = 24,
    LayerEventInsertedIntoParent = 4098,
    LayerEventAddedToParent = 4101,
    LayerEventRemovedFromParent = 4102,
};

class FBitmap : public Array<FBitmap*> {
public:
    class Cache;
    class CacheFBitmapForDepot;
    class CacheSelection2;
    class FColorsViewTmp;
    class Guide;
    class GuideRow;
    class StrokeViewTmp;
    class UndoBase;
    // Undo records (undo_records.h).
    class UndoAry; class UndoChg; class Undo; class UndoNewSelectionBase; class UndoNewSelection;
    class UndoDelSelection; class UndoRevSelection; class UndoSwapContent; class UndoActiveChild;
    class UndoActiveChildMove; class UndoOffset; class UndoOffsetSelection; class UndoWidthHeight;
    class UndoChildBase; class UndoChildDel;
    class VectorModel;
    using CacheView = ::VQ::CacheView;

    // Progress sink of long record operations; supplied by the tool engine.
    using Progress = ::VQ::Progress;

    // What a copy takes along (slot CreateCopy).
    struct CopyOptions {
        FBitmap* targetTree = nullptr;
        int targetMode = 0;   // 0 keeps the source's colour mode
        int targetDepth = 0;  // 0 keeps the source's bits per sample
        bool withMask = true;
        bool withCompanion = true;
        bool withChildren = true;
        bool withActiveChildren = true;
        const Array<FBitmap*>* keepAsIs = nullptr;
    };

    // Flag bits of GetAlphaFillState and of the alpha tile.
    static constexpr int kAlphaOpacity = 1;
    static constexpr int kAlphaOwn = 2;
    static constexpr int kAlphaCompanion = 4;
    static constexpr int kAlphaBounds = 8;
    static constexpr int kAlphaChildren = 16;
    static constexpr int kAlphaAll = 31;

    static constexpr int kTileSize = 64;

    // ---- construction -----------------------------------------------------
    // Unbounded, with every default.
    FBitmap();
    // Bounded, of the given size and construction flags.
    FBitmap(int width, int height, std::uint8_t flags);
    FBitmap(const FBitmap&) = delete;
    FBitmap& operator=(const FBitmap&) = delete;

    // ---- the virtual operations, in slot order ----------------------------
    virtual FColors& GetColorSpace();
    virtual void GetBounds(TmpRect<int>& out);
    virtual void ExchangeContent(FBitmap* other, bool invalidate);
    virtual ~FBitmap();
    virtual void Write(ARCBase& archive, Progress* progress, const Array<FBitmap*>* keepAsIs,
                       PaletteWriteRegistry* palettes);
    virtual int GetKind() = 0;
    virtual void Fill(const ChannelValues& values, bool invalidate);
    virtual void Invert(bool invalidate);
    virtual bool IsExchangeable(FBitmap* other);
    virtual void InheritPalette(FBitmap* from);
    virtual void RebuildSelectionCaches();
    virtual bool GetUniformValue(ChannelValues& out);
    virtual bool GetUniformAlpha(std::uint16_t& out);
    virtual bool IsNBit();
    virtual bool IsIndex();
    virtual bool IsMLT();
    virtual bool IsGroup();
    virtual bool IsFilterLayer();
    virtual bool IsReservedKind();
    virtual bool HasPixelStore();
    virtual void OnScaleChanged(int scale);
    virtual void CopyContentFrom(FBitmap* other);
    virtual int GetMaxPlanes();
    virtual int GetPlaneCount();
    // Four (sixteen) samples per channel, channels one after the other: the
    // buffer holds 4 (16) x max(1, GetPlaneCount()) samples.
    virtual void Get2x2Raw(TmpPoint<int> p, std::uint16_t* out);
    virtual void Get4x4Raw(TmpPoint<int> p, std::uint16_t* out);
    virtual bool HasAlphaSource(TmpPoint<int> tile);
    virtual std::uint16_t GetAlphaSourceFill(TmpPoint<int> tile);
    virtual bool GetAlphaSourceTile(PixBlk16& out, TmpPoint<int> tile);
    virtual std::uint16_t GetDefaultAlpha();
    virtual int AddPlane();
    virtual int InsertPlane(int index);
    virtual void RemovePlane(int index);
    virtual FBitmap* GetPlane(int index);
    virtual void SetPlane(int index, FBitmap* layer);
    virtual void Optimize();
    virtual void Compress();
    virtual void WriteData(ARCBase& archive, Progress* progress, PaletteWriteRegistry* palettes);
    virtual void UpdateColorSpace();
    virtual FBitmap* CreateEmpty(int width, int height, std::uint8_t flags) = 0;
    virtual FBitmap* CreateCopy(const CopyOptions& options, PaletteCloneMap* palettes);
    virtual std::uint16_t GetValueRaw(TmpPoint<int> p);
    virtual void GetPixelRaw(TmpPoint<int> p, ChannelValues& out);
    virtual void SetValueRaw(TmpPoint<int> p, std::uint16_t value, bool invalidate);
    virtual void SetPixelRaw(TmpPoint<int> p, const ChannelValues& values, bool invalidate);
    virtual void GetTileRaw(PixBlk16& out, TmpPoint<int> tile);
    virtual void GetTile8Raw(PixBlk8& out, TmpPoint<int> tile);
    virtual void GetTileChannelsRaw(PixBlk16Planes& out, TmpPoint<int> tile);
    virtual void ReadRectRaw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int width, int height,
                             CoveragePlane16& buffer);
    virtual void ReadRectChannelsRaw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int width,
                                     int height, CoveragePlane16Set& buffer);
    virtual void ReadRect8Raw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int width, int height,
                              CoveragePlane8& buffer);
    virtual void ReadRectChannels8Raw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int width,
                                      int height, CoveragePlane8Set& buffer);
    virtual void CopyTileFrom(int tx, int ty, int sourceTx, int sourceTy, FBitmap* source);
    virtual void SwapTileWith(int tx, int ty, FBitmap* other);
    virtual void PutTileRaw(const PixBlk16& block, TmpPoint<int> tile, bool invalidate);
    virtual void PutTileChannelsRaw(const PixBlk16Planes& blocks, TmpPoint<int> tile, bool invalidate);
    // 8-bit blocks, one a channel: stored as they are where the layer keeps
    // 8-bit tiles, widened to 16 bits and put as tiles otherwise.
    virtual void PutTile8Raw(const PixBlk8& block, TmpPoint<int> tile, bool invalidate);
    virtual void PutTileChannels8Raw(const PixBlk8Planes& blocks, TmpPoint<int> tile, bool invalidate);
    virtual void WriteRectRaw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int width, int height,
                              const CoveragePlane16& buffer, bool invalidate);
    virtual void WriteRectChannelsRaw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int width,
                                      int height, const CoveragePlane16Set& buffer, bool invalidate);
    virtual void WriteRect8Raw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int width, int height,
                               const CoveragePlane8& buffer, bool invalidate);
    virtual void WriteRectChannels8Raw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int width,
                                       int height, const CoveragePlane8Set& buffer, bool invalidate);
    // Row buffers: one array of 16-bit samples per channel.
    virtual void PutRowRaw(TmpPoint<int> start, int count, const std::uint16_t* const* rows, bool invalidate);
    virtual void FillRowRaw(TmpPoint<int> start, int count, const ChannelValues& values, bool invalidate);
    virtual void GetRowRaw(TmpPoint<int> start, int count, std::uint16_t* const* rows);
    virtual std::uint16_t GetTileFillStateRaw(TmpPoint<int> tile);
    virtual std::uint16_t GetAreaFillState(TmpPoint<int> tile, int flags);
    virtual int GetDataSize();

    // ---- queries ----------------------------------------------------------
    // Sample depth of the layer, or of the first N-bit layer reached through
    // first non-null planes; dflt when there is none.
    int GetPixelBits(int dflt);
    int GetMemorySize(bool withChildren);
    bool IsUnbounded() const { return unbounded; }
    FBitmap* GetParent() const { return parent; }
    FBitmap* GetRoot() const { return root; }
    FBitmap* GetChild(int i) { return i >= 0 && i < Count() ? (*this)[i] : nullptr; }
    int GetChildCount() const { return Count(); }

    // ---- listeners --------------------------------------------------------
    int AddListener(FBStat* listener);
    int FindListener(FBStat* listener) const;
    int RemoveListener(FBStat* listener);
    void NotifyListeners(int code, FBitmap* source, void* object, int index, int a = 0, int b = 0);

    // ---- linking and the tree --------------------------------------------
    void LinkChild(FBitmap* child);
    void UnlinkChild(FBitmap* child);
    void RegisterSubtree(FBitmap* layer, bool unregister);
    void SetRoot(FBitmap* newRoot);
    int AddChild(FBitmap* child, bool notify);
    int InsertChild(int index, FBitmap* child, bool notify);
    void RemoveChild(int index, bool notify);
    bool HasVisibleFilterChild(FBitmap* except);

    void ReplacePlane(int index, FBitmap* layer, bool notify);
    bool IsPlaneOfParent(int* index);

    void SetMaskLayer(FBitmap* newMask, bool notify);
    void SetCompanion(FBitmap* newCompanion, bool notify);
    void SetPreviewLayer(FBitmap* layer);
    void ResetMask(std::uint16_t value, int bits);
    void ResetCompanion(std::uint16_t value, int bits);
    void ResetPreviewLayer(std::uint16_t value, int bits);
    void DropPreviewLayer();
    bool IsParentPreview() const;
    void EnsureOutlineMask(bool useMask, std::uint16_t threshold);

    // ---- size, position, attributes --------------------------------------
    void SetSize(int newWidth, int newHeight);
    void SetWidth(int w) { SetSize(w, height); }
    void SetHeight(int h) { SetSize(width, h); }
    void SetOffset(TmpPoint<int> p, bool invalidate);
    void InvalidateForMove();
    void SetVisible(bool v) { SetVisibleEx(v, true); }
    void SetVisibleEx(bool v, bool update);
    void SetEditable(bool e);
    void SetOpacity(std::uint16_t value, bool update);
    void SetName(const char* text);
    void SetBlendMode(int type, const char* moduleName);
    void GetBlendParams(TransferParams& out);
    int FindOwnBlendModule();
    void SetScale(int value);

    TmpPoint<int>& GetAbsoluteOffset(TmpPoint<int>& out, bool excludeSelf, FBitmap* stopAt);
    void MarkBoundsDirty();
    bool FindInActiveChildren();

    // ---- caches and guides -----------------------------------------------
    int AddCache(Cache* cache, bool notify);
    bool RemoveCache(Cache* cache, bool deleteIt, bool notify);
    void AddGuides(GuideRow& list, int row, bool notify);
    int ClearGuides(int row, bool notify);
    GuideRow* GetGuideRow(int row);

    // ---- tree-wide operations --------------------------------------------
    void OptimizeTree();
    void CompressTree();
    void MarkColorSpaceDirty(bool ignored, bool recurse);
    Palette* FindPalette();
    void SwapContent(FBitmap* other, bool invalidate);

    // ---- making layers ----------------------------------------------------
    // bits 0 takes the depth from like's kind; 1, 8 and 16 make the tiled
    // kinds through the installed maker; other depths answer null.
    static FBitmap* CreateNBit(int width, int height, std::uint8_t flags, int bits, FBitmap* like);
    using NBitMaker = FBitmap* (*)(int width, int height, std::uint8_t flags, int bits);
    // The tiled kinds install their maker here.
    // Returns the maker it replaces, so callers can put it back.
    static NBitMaker SetNBitMaker(NBitMaker maker);
    static NBitMaker GetNBitMaker();
    FBitmap* CreateEmptyLike(int width, int height, std::uint8_t flags, bool withMask);
    FBitmap* Duplicate(bool withMask);

    // ---- invalidation ------------------------------------------------------
    void InvalidateAll(bool flag);
    void InvalidatePoint(TmpPoint<int> p, bool flag);
    void InvalidateRect(const TmpRect<int>& r, bool flag);
    void InvalidateContent(TmpPoint<int> offsetPoint, bool flag);
    void MarkPendingAllDeep(bool flag);
    void MarkPendingPointDeep(TmpPoint<int> p, bool flag);
    void InvalidateRectDeep(const TmpRect<int>& r, bool flag);
    void RefreshOutlinesDeep();
    void FlushPendingDeep();
    void AddPathViewDeep(VectorModel* vectorLayer);
    void RemovePathViewDeep(VectorModel* vectorLayer);
    void InvalidateAllDeep(bool flag);
    void SetProgressiveRedraw(int mode);
    void RecordUndoTile(TmpPoint<int> p);
    void RecordUndoTiles(const TmpRect<int>& r);

    // ---- guarded access ------------------------------------------------------
    // What everybody but the layer kinds calls: these clip to bounded layers,
    // refuse writes to hidden or locked layers, record undo tiles before a
    // write and invalidate after it, and bring vector rendering up to date
    // before a read.
    // Channels a pixel of this layer has (named colours for mode 4).
    int GetChannelCount();
    void GetPixel(TmpPoint<int> p, ChannelValues& out);
    void SetPixel(TmpPoint<int> p, const ChannelValues& values, bool invalidate);
    std::uint16_t GetValue(TmpPoint<int> p);
    void SetValue(TmpPoint<int> p, std::uint16_t value, bool invalidate);
    // Four samples per channel into out, which holds 4 x max(1, GetPlaneCount()).
    void Get2x2(TmpPoint<int> p, std::uint16_t* out);
    bool HitTest(TmpPoint<int> p);

    std::uint16_t GetMaskValue(TmpPoint<int> p);
    void GetMask2x2(TmpPoint<int> p, std::uint16_t* out);
    void SetMaskValue(TmpPoint<int> p, std::uint16_t value, bool invalidate);
    // The mask's samples for a row of layer points: 0 where a mask does not
    // reach (as in the alpha tile), the default alpha without a mask.
    void GetMaskRow(TmpPoint<int> start, int count, std::uint16_t* out);
    void PutMaskRow(TmpPoint<int> start, int count, const std::uint16_t* samples, bool invalidate);

    // Row buffers: one sample array per channel.
    void GetRow(TmpPoint<int> start, int count, const Array<std::uint16_t*>& rows);
    void PutRow(TmpPoint<int> start, int count, const Array<const std::uint16_t*>& rows, bool invalidate);
    void FillRow(TmpPoint<int> start, int count, const ChannelValues& values, bool invalidate);

    // Clips a transfer of width x height samples between the layer at
    // layerPoint and a plane at planePoint; false when a bounded layer is
    // missed entirely. A size left at 0 or less means nothing to move.
    bool ClipTransfer(TmpPoint<int>& layerPoint, TmpPoint<int>& planePoint, int planeWidth, int planeHeight,
                      int& w, int& h);
    void ReadRect(TmpPoint<int> layerPoint, TmpPoint<int> planePoint, int w, int h, CoveragePlane16& plane);
    void ReadRectChannels(TmpPoint<int> layerPoint, TmpPoint<int> planePoint, int w, int h,
                          CoveragePlane16Set& planes);
    void ReadRect8(TmpPoint<int> layerPoint, TmpPoint<int> planePoint, int w, int h, CoveragePlane8& plane);
    void ReadRectChannels8(TmpPoint<int> layerPoint, TmpPoint<int> planePoint, int w, int h,
                           CoveragePlane8Set& planes);
    void WriteRect(TmpPoint<int> planePoint, TmpPoint<int> layerPoint, int w, int h, const CoveragePlane16& plane,
                   bool invalidate);
    void WriteRectChannels(TmpPoint<int> planePoint, TmpPoint<int> layerPoint, int w, int h,
                           const CoveragePlane16Set& planes, bool invalidate);
    void WriteRect8(TmpPoint<int> planePoint, TmpPoint<int> layerPoint, int w, int h, const CoveragePlane8& plane,
                    bool invalidate);
    void WriteRectChannels8(TmpPoint<int> planePoint, TmpPoint<int> layerPoint, int w, int h,
                            const CoveragePlane8Set& planes, bool invalidate);

    // Tiles: the 64 x 64 area at p. Reads outside a bounded layer leave the
    // block as it was.
    void GetTile(PixBlk16& out, TmpPoint<int> p);
    void GetTile8(PixBlk8& out, TmpPoint<int> p);
    void PutTile(const PixBlk16& block, TmpPoint<int> p, bool invalidate);
    // Outside a bounded layer: one reference to the shared empty block per channel.
    void GetTileChannels(PixBlk16Planes& out, TmpPoint<int> p);
    // The channel blocks converted into another colour space.
    void GetTileChannelsIn(PixBlk16Planes& out, TmpPoint<int> p, const FColors& space);
    // The composite's alpha at the point; when it is not 0, out takes the
    // composite's colour there in the layer's colour mode.
    std::uint16_t GetColorAt(TmpPoint<int> p, FColor& out);
    void PutTileChannels(const PixBlk16Planes& blocks, TmpPoint<int> p, bool invalidate);
    // As PutTile and PutTileChannels, from 8-bit blocks.
    void PutTile8(const PixBlk8& block, TmpPoint<int> p, bool invalidate);
    void PutTileChannels8(const PixBlk8Planes& blocks, TmpPoint<int> p, bool invalidate);
    std::uint16_t GetAreaFillStateAt(TmpPoint<int> p, int arg);
    // Tile copies by tile index between layers of one kind; no undo, no
    // visibility test.
    void CopyTile(int tx, int ty, int sourceTx, int sourceTy, FBitmap* source, bool invalidate);
    void SwapTile(int tx, int ty, FBitmap* other, bool invalidate);
    bool TileEquals(const PixBlk16& block, int tx, int ty);
    bool TileChannelsEqual(const PixBlk16Planes& blocks, int tx, int ty);

    // ---- outline tiles -------------------------------------------------------
    // Bits of the tile area at p that are inside (source at or above the
    // threshold, within the content rectangle) with a 4-neighbour outside.
    // The source is the layer's samples, or its own alpha when useAlpha.
    void ComputeOutlineTile(PixBlk1& out, TmpPoint<int> p, bool useAlpha, std::uint16_t threshold);
    void GetOutlineTile1(PixBlk1& out, TmpPoint<int> p, bool useAlpha, std::uint16_t threshold) {
        ComputeOutlineTile(out, p, useAlpha, threshold);
    }
    // Whether the tile area can carry outline bits, from fill states alone.
    bool IsEdgeTile(TmpPoint<int> p, bool useAreaState);

    // ---- compositing ---------------------------------------------------------
    // The tile at p (layer coordinates) as colour planes in the layer's colour
    // space and an alpha block: own pixels, then visible children bottom to
    // top with their blend types, filter layers, opacity, companion, bounds
    // and masks. Callers pass both outputs empty; an empty alpha may leave the
    // planes as passed. Aligned tiles keep partial composites of runs of
    // children in displayCache; storeInCache allows adding new ones.
    void CompositeTile(PixBlk16Planes& planesOut, PixBlk16& alphaOut, TmpPoint<int> p, bool storeInCache);
    // The 8-bit display compositor of a tile (reduction factor, scale, store
    // flag follow the position). The display pipeline installs it; trees
    // whose root asks for 8-bit compositing go through it once installed.
    using DisplayTile8Compositor = void (*)(FBitmap& layer, PixBlk8Planes& planesOut, PixBlk8& alphaOut,
                                            TmpPoint<int> p, int factor, float scale, bool storeInCache);
    // Returns the compositor it replaces.
    static DisplayTile8Compositor SetDisplayTile8Compositor(DisplayTile8Compositor compositor);
    // Common alpha fill state of columns x rows tiles from origin.
    std::uint16_t GetBlocksFillState(TmpPoint<int> origin, int columns, int rows);
    // The composite reduced to grey and multiplied by its alpha.
    void GetLumaTile(PixBlk16& out, TmpPoint<int> p);
    // What a filter layer does to the composite below it under mask; the
    // filter kinds override it, other layers change nothing.
    virtual void ApplyOnCompose(PixBlk16Planes& planes, PixBlk16& alpha, const PixBlk16& mask, TmpPoint<int> p,
                                const FColors& space);

    // ---- composing a layer into a layer ----------------------------------------
    // Writes the composite of source (placed by its offset) into this layer
    // under params' blend type (-1 erases, -2 replaces), limited by this
    // layer's bounds, the optional clip, the visible masks (placed in their
    // own coordinates, this layer at offset within them) and, with
    // useDestinationMask, this layer's mask as the destination alpha.
    void Compose(TransferParams params, FBitmap* source, const Array<FBitmap*>& masks, bool useDestinationMask,
                 bool invalidate, int reserved, const TmpRect<int>* clip, const TmpPoint<int>* offset);
    void ComposeFrom(const TransferParams& params, FBitmap* source, bool useDestinationMask);
    // Composes a visible layer into its parent with its own blend.
    void ComposeIntoParent();
    // Invalidates the part of r inside the tile at p, here, in editable
    // planes and in an editable mask.
    void InvalidateTileIn(TmpPoint<int> p, const TmpRect<int>& r, bool enabled);

    // ---- alpha and content, used by the invalidation ----------------------
    // The layer's alpha over the tile area at p, made of the factors the
    // flags select; callers pass an empty block.
    void GetAlphaTile(PixBlk16& out, TmpPoint<int> p, int flags);
    std::uint16_t GetAlphaFillState(TmpPoint<int> p, int flags);
    std::uint16_t GetTileFillState(TmpPoint<int> p);
    // The smallest rectangle holding every sample that differs from value
    // (N-bit layers; invalid when there is none), else the content rectangle.
    TmpRect<int>& FindContentBounds(TmpRect<int>& out, std::uint16_t value);
    // Brings pending vector rendering into the layer before a read.
    void RealizeStrokeView();
    // Makes the view that renders the layer's vector model (null when it
    // has none); the vector library installs it. The layer reader and the
    // deep copy give the model they read or clone its view through it.
    using StrokeViewMaker = StrokeViewTmp* (*)(FBitmap& layer);
    static StrokeViewMaker& InstalledStrokeViewMaker() {
        static StrokeViewMaker maker = nullptr;
        return maker;
    }
    // Replaces the layer's stroke view with one from the installed maker.
    void MakeStrokeView();

    // ---- path filling and coverage ------------------------------------------
    // Fills the polygons (one shape) with one colour, anti-aliased; full and
    // nonZero go to the rasterizer unchanged. With a mask layer the coverage
    // gathers in the mask and the colour is weighted so that the result is a
    // normal blend of the shape over what was there. Fills do not nest.
    void FillPath(const TmpPolyPolygon<float>& polygons, const ChannelValues& colour, int full, bool invalidate,
                  std::uint8_t nonZero);
    void FillPolygon(const TmpPolygon<float>& polygon, const ChannelValues& colour, int full, bool invalidate,
                     std::uint8_t nonZero);
    // Where the last fill placed the rasterizer's origin in the layer.
    static TmpPoint<int> FillOrigin();
    // Adds the source's coverage (times its opacity) into this one-channel
    // layer, tile by tile, rising toward level and never falling. tileRect
    // (source tile indices, inclusive) limits the tiles when given.
    void MergeCoverage(FBitmap* source, bool invalidate, const TmpRect<int>* tileRect, std::uint16_t level);
    // Copies the pixels at sourcePosition (in source, or in this layer when
    // source is null) into this layer where the shape covers it, at the
    // shape's place, through the visible selection masks.
    void CopyThroughShape(TmpPoint<int> sourcePosition, const Array<FBitmap*>& masks, FBitmap* shape,
                          FBitmap* source, bool masksAtSource, bool useDestinationMask,
                          const TmpPoint<int>* extraOffset, bool invalidate);

    // ---- mask utilities ----
    // A new 1-bit layer (flags 1) of this layer's size, owned by the caller,
    // holding the outline of the mask (fromMask) or of the layer's own
    // samples at the threshold; a one-pixel frame when fromMask is asked of
    // a layer without a mask. Null when the source is not an N-bit layer.
    FBitmap1Bit* BuildOutlineMask(bool fromMask, int threshold);
    // Histograms Histogram fills for these arguments (colour mode 0 is the
    // layer's own): 1, or 1 + channels with perChannel. counts must hold
    // 256 times as many entries.
    int HistogramSlots(bool perChannel, int colourMode);
    // Counts the samples under the selection (the visible masks of the list,
    // the layer's own mask) by their high byte: first the combined
    // histogram, then one per channel with perChannel. True when at least
    // one sample was counted; engine errors, a cancel included, end in false
    // with every count 0.
    bool Histogram(std::uint32_t* counts, int& histogramCount, int& sampleCount, bool perChannel,
                   const Array<FBitmap*>* masks, Progress* progress, int colourMode);

    // ---- tile-stream undo ----
    // The filters' undo record that keeps changed tiles serialised
    // (tile_stream_undo.h).
    class UndoFBitmapSerial;

    // ---- flip and quarter turns ----
    // Undo records of a quarter turn and of a flip (undo_records.h).
    class UndoRot90;
    class UndoRev;
    // Mirrors the layer in place, all or nothing: the mirror is made aside
    // and exchanged with the content, so that an error leaves the layer as
    // it was. withMask carries the mask along (a mask elsewhere over the
    // layer mirrors in its own frame and moves to the mirrored place); where
    // a whole mirrored tile of a mask on the layer's grid is uniformly 0 the
    // channels under it are cleared. force makes the layer and its mask
    // writable for the call and puts their flags back after.
    void Flip(bool vertical, bool horizontal, bool withMask, bool force);
    // The two mirror passes of Flip, all or nothing each, on the layer as it
    // is (no forcing).
    void FlipTilesHorizontal(bool withMask);
    void FlipTilesVertical(bool withMask);
    // A new layer (the caller's) turned clockwise by quarterTurns & 3 quarter
    // turns; 0 duplicates with the mask. Null without a pixel store.
    FBitmap* RotateQuarterTiles(int quarterTurns, bool withMask);
    FBitmap* RotateQuarter(int quarterTurns, bool withMask) { return RotateQuarterTiles(quarterTurns, withMask); }

    // ---- kind conversion and deep copies ----
    // A copy of the layer with everything the options take along (mask,
    // companion, children, vector model), linked to nothing; palettes shared
    // by the source stay shared through the map (a map of its own when none).
    FBitmap* DeepCopy(const CopyOptions& options, PaletteCloneMap* palettes);
    // The layer's content in another colour mode and depth (CreateCopy of the
    // multi-plane and index kinds); null for a mode it cannot make.
    FBitmap* ConvertedCopy(const CopyOptions& options, PaletteCloneMap* palettes);
    // A palette of at most `maximum` entries for this layer's colours, owned
    // by the caller (see MakeLayersPalette).
    Palette* MakePalette(int maximum, const std::uint8_t* givenColors, int givenCount,
                         const std::uint8_t* givenFlags, int transparentIndex, int* transparentOut,
                         bool reserveTransparency, int ordering, const PackedRGB* background,
                         std::uint8_t threshold, int* exactOut);
    // Fills target (an index layer of this layer's size) with this layer's
    // pixels mapped onto palette: mode 0 nearest, 1 error diffusion, 2 exact
    // with nearest fallback. With buildMask, target gets a new 1-bit mask of
    // this layer's alpha at threshold.
    void MapToIndexLayer(FBitmap* target, Palette* palette, int mode, bool buildMask, std::uint8_t threshold,
                         const PackedRGB* background, Progress* progress);
    // A new index layer of this layer's size holding its pixels mapped onto
    // palette (which it takes), with this layer's attributes.
    FBitmap* QuantizeToIndexLayer(Palette* palette, int mode, bool buildMask, const PackedRGB* background,
                                  std::uint8_t threshold, Progress* progress);

    // ---- rotation and free transform ----
    // Rows filled between progress steps by Rotate and by Warp (engine-wide).
    static int rotateBandRows;
    static int warpBandRows;
    // A copy turned by the angle whose sine and cosine are given, on the
    // bounding box of the turned layer. mode: 0 bilinear, 1 nearest, other
    // values monotone cubic (indexed layers always nearest). withMask carries
    // the mask and resamples colour weighted by alpha. Null without a pixel
    // store or for an angle that is not a finite direction.
    FBitmap* Rotate(float sine, float cosine, bool withMask, int mode, Progress* progress);
    FBitmap* CreateRotatedCanvas(float sine, float cosine, bool withMask);
    // Fills rows first..last of a canvas made by CreateRotatedCanvas, whole
    // destination tiles at a time.
    void RotateRows(FBitmap* destination, float sine, float cosine, int firstRow, int lastRow, bool withMask,
                    int mode);
    // A copy mapped onto the quadrilateral (images of the top-left, top-right,
    // bottom-right and bottom-left corners, in canvas coordinates). mode 1
    // nearest, others bilinear. Null without a pixel store or a usable quad.
    FBitmap* Warp(const Array<TmpPoint<float>>& quad, bool withMask, int mode, Progress* progress);
    FBitmap* CreateWarpCanvas(const Array<TmpPoint<float>>& quad, bool withMask);
    void WarpRows(FBitmap* destination, const Array<TmpPoint<float>>& quad, int firstRow, int lastRow, int mode);

    // ---- resize ----
    // A copy of the layer resized to newWidth x newHeight (a non-zero scale
    // replaces its size: the source size times the scale, rounded up), owned
    // by the caller. type: 0 linear, 1 nearest, 2 linear but RGB layers go
    // through the installed display scaler, 3 monotone cubic; indexed
    // layers always nearest. withMask resamples the mask and weighs colour
    // by it. Null without a pixel store or for a size that is not positive.
    FBitmap* Resize(int newWidth, int newHeight, bool withMask, int type, Progress* progress, float scaleX,
                    float scaleY);
    // An empty layer like this one of |width| x |height| for ResizeRowsNearest.
    FBitmap* CreateResizeCanvas(int width, int height, bool withMask);
    // Fills rows firstRow..lastRow of such a canvas by nearest neighbour from
    // the source rectangle (inclusive; the whole layer when null). A negative
    // width or height mirrors; a mirrored caller passes its rows negated.
    void ResizeRowsNearest(FBitmap* destination, int width, int height, int firstRow, int lastRow, bool withMask,
                           const TmpRect<int>* source);
    // A vector layer's transform wrapped as a raster undo record (undo_path.h).
    class UndoPath;

    // ---- reduced tile rendering ----
    // The layer's own pixels (children left out) for one display tile at a
    // reduced scale (engine/blend/reduced_layer_tile.h): alpha first, then the
    // colour planes of its colour space, averaged at powers of two only over
    // pixels whose alpha is not 0. sourcePos is 16.16 in the layer's
    // coordinates; factor 0 lets scale decide. The planes stay empty where
    // the alpha is uniform 0.
    void RenderReducedLayerTile8(TmpPoint<int> sourcePos, PixBlk8Planes& planesOut, PixBlk8& alphaOut, int factor,
                                 float scale);
    // The same at 16 bits (the 8-bit results widened); at powers of two the
    // alpha takes the first sample of each cell instead of the average.
    void RenderReducedLayerTile16(TmpPoint<int> sourcePos, PixBlk16Planes& planesOut, PixBlk16& alphaOut,
                                  int factor, float scale);

    // ---- layer records ----
    // The record every layer is stored as (layer_records.h). Readers return
    // layers linked to nothing, with mask, companion, planes and children in
    // place; bad data throws ErrBadData and leaves nothing behind.
    static FBitmap* ReadNode(ARCBase& archive, Progress* progress, PaletteReadRegistry* palettes);
    // A presence mark (0: none), then a record.
    static FBitmap* ReadLayerTree(ARCBase& archive, Progress* progress, PaletteReadRegistry* palettes);
    // The planes and children of a record into a layer made by the reader.
    static void ReadCommon(FBitmap* layer, ARCBase& archive, Progress* progress, PaletteReadRegistry* palettes);
    static void WriteCommon(FBitmap* layer, ARCBase& archive, Progress* progress, const Array<FBitmap*>* keepAsIs,
                            PaletteWriteRegistry* palettes);
    // The whole record of this layer; what every kind's Write does.
    void WriteRecord(ARCBase& archive, Progress* progress, const Array<FBitmap*>* keepAsIs,
                     PaletteWriteRegistry* palettes);

    // ---- tool engine undo records ----
    // Records of a child put into a parent (engine/tools/undo_child_records.h).
    class UndoChildIns; class UndoChildAdd;

    // ---- display compositor ----
    // The layer's picture for one 64 x 64 display tile at a reduced scale
    // (engine/blend/display_compositor.cpp): sourcePos is 16.16 in the
    // layer's coordinates; factor n > 0 shows n x n source pixels per display
    // pixel, factor 0 lets scale decide. When nothing shows, alphaOut comes
    // back uniform 0 and planesOut may be left as passed: read alphaOut first.
    // storeInCache lets the call keep partial composites in displayCache.
    void CompositeDisplayTile8(PixBlk8Planes& planesOut, PixBlk8& alphaOut, TmpPoint<int> sourcePos, int factor,
                               float scale, bool storeInCache);
    void CompositeDisplayTile16(PixBlk16Planes& planesOut, PixBlk16& alphaOut, TmpPoint<int> sourcePos,
                                int factor, float scale, bool storeInCache);
    // The layer's display mask for one reduced tile, made of the factors the
    // GetAlphaTile flags select (opacity, companion, bounds).
    void GetReducedAlphaTile8(PixBlk8& out, TmpPoint<int> sourcePos, int flags, int factor, float scale);
    void GetReducedAlphaTile16(PixBlk16& out, TmpPoint<int> sourcePos, int flags, int factor, float scale);
    // What the display draws for the display tile at displayPos (display
    // pixels): red, green and blue plus alpha, through the compositors.
    void RenderDisplayTile8(class PixBlk8Triple& out, PixBlk8& alphaOut, TmpPoint<int> displayPos, int factor,
                            float scale, bool storeInCache);
    void RenderDisplayTile16(class PixBlk16Triple& out, PixBlk16& alphaOut, TmpPoint<int> displayPos, int factor,
                             float scale, bool storeInCache);
    // The root's overlays reduced into one display tile: preview coverage,
    // selection outline and active-children outline.
    void RenderReducedRootMask16(PixBlk16& out, TmpPoint<int> displayPos, int factor, float scale);
    void RenderReducedSelection1(PixBlk1& out, TmpPoint<int> displayPos, int factor, float scale);
    void RenderReducedActiveOutline1(PixBlk1& out, TmpPoint<int> displayPos, int factor, float scale);

    // ---- reduced copies, thumbnails and the VQF image stream ----
    // What the layer shows, as a new RGB layer (8-bit planes, 8-bit mask)
    // owned by the caller: every factor x factor block of the region
    // (corners inclusive; the whole layer when null) becomes one pixel,
    // averaged over its visible pixels or, with pointSample, its top-left
    // pixel. Remainder columns and rows are dropped. Null for an unbounded
    // layer, a factor below 1 or a region smaller than one block. Defined
    // with the compositor (engine/blend/reduced_copy.cpp).
    FBitmap* RenderReducedRGB(int factor, const TmpRect<int>* region, bool pointSample);
    // The layer's own pixels (not what its tree shows) reduced by factor
    // into a new RGB layer of 8-bit planes with an 8-bit mask, owned by the
    // caller: width and height divided by factor, remainders dropped; colour
    // averaged over the visible pixels. Null for an unbounded layer, a factor
    // below 2 or above 256, or a layer smaller than one reduced pixel
    // (engine/layers/tree/reduced_copy.cpp). The filter composition runs
    // reduced filters on it.
    static FBitmap* ReducedCopy(FBitmap* layer, int factor, void* none = nullptr, int flags = 0);
    // The region (corners inclusive, inside the layer) reduced the same way
    // by the integer factor max(width / maxWidth, height / maxHeight), at
    // least 1 and at most 256; the caller resamples it to its final size.
    // Null for an unbounded layer, a size of 0 or less or an empty region.
    static FBitmap* RegionCopy(FBitmap* layer, int maxWidth, int maxHeight, const TmpRect<int>& region);
    // A copy of the region that fits maxWidth x maxHeight, aspect kept.
    FBitmap* RenderThumbnailRGB(int maxWidth, int maxHeight, const TmpRect<int>* region);
    // The thumbnail of the part of this layer's bounds inside the content of
    // every visible, bounded layer of the list; null when that part is empty.
    FBitmap* RenderContentThumbnail(int maxWidth, int maxHeight, const Array<FBitmap*>& layers);
    // The engine's flat image stream (engine_image_stream.h): header, the
    // caller's chunk when data is given, a thumbnail within 128 x 128 when
    // asked for and one can be made, the picture's record, the end chunk.
    // The archive's version and accepted modes are set for the write.
    void SaveVqf(ARCBase& archive, Progress* progress, const void* data, std::int32_t dataSize, std::int32_t tag,
                 std::int32_t version, std::int32_t modes, const Array<FBitmap*>* keepAsIs, bool thumbnail);
    // The picture's tree, or with thumbnailOnly the thumbnail's; null when
    // the end chunk comes first. A chunk whose tag shares the upper 16 bits
    // of tag and whose length equals *size on entry is read into buffer and
    // its length left in *size (0 when none came). Bad data: ErrBadData.
    static FBitmap* LoadVqf(ARCBase& archive, bool thumbnailOnly, Progress* progress, void* buffer,
                            std::int32_t* size, std::int32_t tag, std::int32_t version, std::int32_t modes);
    // Reads the header and chunk heads only; true when the stream holds a
    // picture chunk. Any out may be null.
    static bool ProbeVqf(ARCBase& archive, std::uint16_t* version, std::int32_t* kind, std::int32_t* width,
                         std::int32_t* height, std::int32_t* thumbnailKind, std::int32_t* thumbnailWidth,
                         std::int32_t* thumbnailHeight, void* buffer, std::int32_t* size, std::int32_t tag);
    static bool ProbeVqfStream(ARCBase& archive, std::uint16_t* version, std::int32_t* kind, std::int32_t* width,
                               std::int32_t* height, std::int32_t* thumbnailKind, std::int32_t* thumbnailWidth,
                               std::int32_t* thumbnailHeight, void* buffer, std::int32_t* size, std::int32_t tag);

    // ---- flood fill ----
    // Writes into this layer the coverage of the region around point in
    // source whose colour lies within tolerance of the seed's (queue fill,
    // engine/tools/flood_fill.h). False when nothing was filled: the seed was
    // refused or the clock reported a cancel.
    bool FillFrom(FBitmap* source, TmpPoint<int> point, int tolerance, int softness, const TmpRect<int>* bounds,
                  class Clock* clock, const ChannelValues* colour, const std::uint16_t* alpha,
                  const TmpRect<int>* sampleArea, int seedMode, int alphaThreshold);
    // The same region as seen from the seed along straight rays, with gap
    // closing (engine/tools/ray_fill.h); floodFlag and floodCount are unused.
    bool FillByRaysFrom(FBitmap* source, TmpPoint<int> point, int tolerance, int softness, const TmpRect<int>* bounds,
                        Progress* progress, const ChannelValues* colour, const std::uint16_t* alpha,
                        const TmpRect<int>* sampleArea, int seedMode, int alphaThreshold, bool floodFlag,
                        int floodCount);

    // ---- fields, in the stored order --------------------------------------
    Array<GuideRow*> guideRows;
    Array<Cache*> caches;
    Array<FBStat*> listeners;
    UndoBase* undoRecorder = nullptr;
    FBitmap* parent = nullptr;
    FBitmap* root = nullptr;
    FBitmap* companion = nullptr;
    FBitmap* mask = nullptr;
    FBitmap* outlineMask = nullptr;  // a 1-bit layer
    CacheSelection2* selectionCache = nullptr;
    FBitmap* previewLayer = nullptr;
    std::int32_t blendType = 1;
    float scale = 0.0f;
    std::uint16_t opacity = 0xFFFF;
    std::int32_t storedWordA = 1;
    String name;
    TmpPoint<int> offset;
    bool storedFlagA = true;
    bool visible = true;
    bool editable = true;
    std::uint8_t flags = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool unbounded = true;
    bool isPlane = false;
    bool maskNotOwned = false;
    bool storedFlagB = true;
    FColor ink;
    std::int32_t storedWordB = 1;
    FColors colorSpace{ColorModeGray};
    bool colorSpaceDirty = true;
    FColorsViewTmp* colorSpaceView = nullptr;
    TmpRect<int> boundsCache;
    bool boundsDirty = false;
    bool isActiveChild = false;
    String blendModuleName;
    AlignedBuffer<char> blendModuleData;
    std::uint8_t blendModuleHash = 0;
    VectorModel* vectorModel = nullptr;
    StrokeViewTmp* strokeView = nullptr;
    void* strokeBuffer = nullptr;  // from the engine allocator
    TileDisplayCache* displayCache = nullptr;
    CacheFBitmapForDepot* ownChangeMap = nullptr;
    CacheFBitmapForDepot* parentChangeMap = nullptr;
    Serializer* serializer = nullptr;
    std::int32_t vectorRenderValue = 0;

private:
    void InitCommon();
    // One mirror made aside and exchanged with the content: code -1 left to
    // right, -2 top to bottom, -3 both.
    void MirrorTiles(int code, bool withMask);
    void NotifyOwnListeners(int code, FBitmap* source, void* object, int index, int a, int b);
    void MarkColorSpaceDirtyUpward();
    void PassAllToParent(bool flag);
    void PassPointToParent(TmpPoint<int> p, bool flag);
    void PassRectToParent(const TmpRect<int>& r, bool flag);
    bool IsRootSelectionMask() const;
    void AddToRootPreviews(FBitmap* layer);
    void RemoveFromRootPreviews(FBitmap* layer);
    void InvalidatePreviewArea(FBitmap* layer);
    void DropDisplayCache();
    // The parts of a copy being made, which is marked changed whole and has
    // no parent yet: linked and announced as SetMaskLayer, SetCompanion and
    // AddChild do, without their content-aware marks (a scan of every mask
    // and every tile's fill state for areas already marked).
    void AdoptCopiedPart(FBitmap*& slot, FBitmap* part);
    void AdoptCopiedChild(FBitmap* child);
};

// A cache or view attached to a layer. Layers call these operations when
// their pixels or attributes change; every operation defaults to nothing.
class FBitmap::Cache {
public:
    virtual ~Cache() = default;
    virtual void SetPixelRect(const TmpRect<int>& r, bool flag);
    virtual void SetAtPixel(TmpPoint<int> p, bool flag);
    virtual void SetAll(bool flag);
    virtual void SetUpdateMode(int mode);
    virtual void MarkRepaintPixelRect(const TmpRect<int>& r, bool flag);
    virtual void MarkRepaintAtPixel(TmpPoint<int> p, bool flag);
    virtual void MarkRepaintAll(bool flag);
    virtual void MarkPendingPixelRect(const TmpRect<int>& r, bool flag);
    virtual void MarkPendingAll(bool flag);
    virtual void FlushPending();
    virtual void CompletePending();
    virtual void RefreshOutlines();
    virtual void AddOutline(Guide* guide);
    virtual void AddOutlines(GuideRow* guides);
    virtual void FitToLayer();
    virtual void AddPathView(VectorModel* vectorLayer);
    virtual void RemovePathView(VectorModel* vectorLayer);
};

// A guide stroke drawn over a layer by its views.
class FBitmap::Guide {
public:
    virtual ~Guide() = default;
    virtual Guide* Clone() const = 0;
    std::int32_t geometry[4] = {0, 0, 0, 0};
};

// A row of owned guides. Copying a row clones each guide.
class FBitmap::GuideRow : public Array<Guide*> {
public:
    GuideRow() = default;
    GuideRow(const GuideRow& other);  // the row copy: a clone of each guide
    GuideRow& operator=(const GuideRow&) = delete;
};

// A raster undo record; the same Undo call undoes and redoes. As a layer's
// current recorder it is told of every tile before it changes.
class FBitmap::UndoBase {
public:
    virtual ~UndoBase() = default;
    virtual void SaveTile(int tx, int ty) = 0;
    virtual void Undo(bool /*refresh*/) {}
    virtual void Release() {}
    virtual int GetMemorySize() { return static_cast<int>(sizeof(UndoBase)); }
    virtual bool TryMerge(UndoBase* /*other*/) { return false; }
    virtual void Absorb(UndoBase* /*other*/) {}
    virtual void Compress() {}
    std::int32_t kind = 0;  // the tool engine's mark on a step
};

// The vector model drawn into a layer, as the layer sees it: the vector
// subsystem's model (FStroke::Basis) derives from it. The root's vector
// layers are held as these too.
class FBitmap::VectorModel {
public:
    virtual ~VectorModel() = default;
    virtual void SetEditable(bool editable) = 0;
    virtual void SetScale(float scale) = 0;
    virtual void UpdateViews() = 0;
    virtual void Invalidate() = 0;
    virtual void MarkChanged() = 0;
    // An independent copy (the caller owns it); null when the model cannot
    // be copied, and a layer copy then has no model.
    virtual VectorModel* CloneModel() const { return nullptr; }
    // Moves the model's paths by one affine map (FStroke::Basis::Transform,
    // same arguments) and gives its undo as a raster undo record (the
    // caller's); null when nothing changed or the model does not move.
    virtual UndoBase* TransformModel(int /*selectionOnly*/, float /*angle*/, float /*scaleX*/, float /*scaleY*/,
                                     const TmpPoint<float>* /*translation*/, float /*rotationU*/,
                                     float /*rotationV*/, const TmpPoint<float>* /*rotationPivot*/,
                                     float /*scaleU*/, float /*scaleV*/, const TmpPoint<float>* /*scalePivot*/,
                                     bool /*wantUndo*/, bool /*withAttributes*/, bool /*refitUnits*/,
                                     int /*keepPictureShape*/, int /*attributeFlag*/) {
        return nullptr;
    }
};

// The view that rasterises a layer's vector model lazily; the vector
// library derives the real one.
class FBitmap::StrokeViewTmp {
public:
    virtual ~StrokeViewTmp() = default;
    // Rasterises what is pending into the layer.
    virtual void Realize() = 0;
};

// The tile map the root keeps on each of its selection masks.
class FBitmap::CacheSelection2 : public FBitmap::Cache {};

// The observer every layer keeps on its own colour space.
class FBitmap::FColorsViewTmp : public FColorsView {
public:
    FColorsViewTmp(FBitmap* layer, FColors* space) : FColorsView(space), layer_(layer) {}
    FBitmap* OwnerLayer() const override { return layer_; }

private:
    FBitmap* layer_;
};

// Listener of layer events. The layer destructor calls LayerGone on each of
// its own listeners after the deletion event.
class FBStat {
public:
    virtual ~FBStat() = default;
    virtual void Notify1(int) {}
    virtual void Notify2(int) {}
    virtual void Notify3(int) {}
    virtual void Notify4(int) {}
    virtual bool Query() { return true; }
    virtual void LayerGone() {}
    virtual void OnEvent(int code, FBitmap* source, void* object, int index, int a, int b) = 0;
};

// A weak reference to a layer: forgets the layer when it is deleted or
// removed from its parent.
class RefBitmap : public FBStat {
public:
    RefBitmap() = default;
    explicit RefBitmap(FBitmap* layer) { Bind(layer); }
    RefBitmap(const RefBitmap&) = delete;
    RefBitmap& operator=(const RefBitmap&) = delete;
    ~RefBitmap() override;

    void Bind(FBitmap* layer);
    FBitmap* Get() const { return layer_; }
    void OnEvent(int code, FBitmap* source, void* object, int index, int a, int b) override;

private:
    FBitmap* layer_ = nullptr;
};

// A pixel serializer setting of a layer record (for example JPEG).
class Serializer {
public:
    virtual ~Serializer() = default;
};

// The compositor's cache of partial composites of a layer: per 64 x 64 tile
// of the layer's grid, four entries keyed by a run of child indices (-1 is
// the layer's own pixels, indices up to 255) and a scale, the least recently
// used one replaced first. Entries hold shared copies of the blocks.
class TileDisplayCache {
public:
    static constexpr int kEntriesPerTile = 4;
    static constexpr int kMaxIndex = 255;

    // A cache without a grid, which stores nothing.
    TileDisplayCache();
    // The grid of ceil(width / 64) x ceil(height / 64) tiles of the layer.
    explicit TileDisplayCache(FBitmap* layer);
    TileDisplayCache(const TileDisplayCache&) = delete;
    TileDisplayCache& operator=(const TileDisplayCache&) = delete;
    virtual ~TileDisplayCache();

    // Drops every cached partial composite.
    virtual void InvalidateAll(int childIndex);
    // Drops the tile's entries at that scale whose run covers the index.
    virtual void InvalidateChild(float scale, TmpPoint<int> tile, int childIndex);
    // Shared copies of the entry holding exactly that run; false for a tile
    // outside the grid, an index out of range or no such entry.
    virtual bool Lookup16(int first, int last, float scale, TmpPoint<int> tile, PixBlk16Planes& planesOut,
                          PixBlk16& alphaOut);
    // Stores shared copies in the tile's least recently used entry (or the
    // one already holding that run); tiles outside the grid are ignored.
    virtual void Insert16(int first, int last, float scale, TmpPoint<int> tile, const PixBlk16Planes& planes,
                          const PixBlk16& alpha);
    // Entries in use, over the whole grid.
    int StoredCount() const;
    // Whether the cache keeps 8-bit composites at their own depth; when it
    // does not, the compositor widens them into the 16-bit store.
    virtual bool KeepsDepth8() const { return false; }
    virtual bool Lookup8(int, int, float, TmpPoint<int>, PixBlk8Planes&, PixBlk8&) { return false; }
    virtual void Insert8(int, int, float, TmpPoint<int>, const PixBlk8Planes&, const PixBlk8&) {}

private:
    struct Entry;
    Entry* Cell(TmpPoint<int> tile);

    int columns_ = 0;
    int rows_ = 0;
    std::uint32_t clock_ = 0;
    Entry* entries_ = nullptr;
};

// Makes the display cache of a layer; the display pipeline installs its
// pooled cache, without one the layer gets a plain TileDisplayCache.
// Returns the maker it replaces.
using TileDisplayCacheMaker = TileDisplayCache* (*)(FBitmap* layer);
TileDisplayCacheMaker SetTileDisplayCacheMaker(TileDisplayCacheMaker maker);
TileDisplayCache* NewTileDisplayCache(FBitmap* layer);

// The registries a tree's root keeps for the tree operations: its preview
// layers and its active children. The root kind implements it; the tree
// reaches it from a layer's root pointer.
class RootRegistries {
public:
    virtual ~RootRegistries() = default;
    virtual void AddPreviewLayer(FBitmap* layer) = 0;     // unless listed
    virtual void RemovePreviewLayer(FBitmap* layer) = 0;  // when listed
    // Appends when not listed; when listed and move, moves it to the end.
    virtual void AddActiveChild(FBitmap* layer, bool move) = 0;
    // Takes the layer off the list and clears its active flag; nothing when
    // not listed.
    virtual void RemoveActiveChild(FBitmap* layer) = 0;
    virtual bool HasActiveChild(FBitmap* layer) const = 0;
};

// Looks up an external blend module by name and byte-sum hash; -1 when none
// is registered. The blend subsystem installs the real look-up.
using BlendModuleFinder = int (*)(const char* name, std::uint8_t hash);
void SetBlendModuleFinder(BlendModuleFinder finder);
BlendModuleFinder GetBlendModuleFinder();
int FindBlendModule(const char* name, std::uint8_t hash);

}  // namespace VQ
