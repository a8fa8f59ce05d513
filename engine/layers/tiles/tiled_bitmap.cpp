// The tiled layer kinds over their grid: the layer node's virtual operations.

#include "engine/layers/tiles/tiled_bitmap.h"

#include <algorithm>
#include <memory>

#include "engine/layers/compose/coverage_plane.h"
#include "engine/layers/tree/progress.h"

namespace VQ {

namespace {

// Adapts a 16-bit coverage plane to the grid's plane access, so the grid's rectangle reads and
// writes get the plane's samples, its uniform value and a row stride equal to the plane's width in
// samples.
class Plane16Access : public TiledPlaneAccess<std::uint16_t> {
public:
    // The plane is held by non-const reference so that one adapter serves both the read methods
    // and WriteRectRaw, which receives a const plane. The plane must outlive the adapter, which
    // holds only the reference.
    explicit Plane16Access(const CoveragePlane16& plane) : plane_(const_cast<CoveragePlane16&>(plane)) {}
    std::uint16_t* Samples() override { return plane_.data; }
    std::uint16_t Uniform() const override { return plane_.uniform; }
    int Stride() const override { return plane_.width; }
    // Only reads call it, on planes handed over for writing.
    std::uint16_t* Allocate() override {
        // Before its data pointer is handed to the grid, the 16-bit plane is given storage and
        // then passed through MakeUnique. The 8-bit adapter below takes only the first of these
        // two steps.
        plane_.Allocate(true);
        plane_.MakeUnique();
        return plane_.data;
    }

private:
    CoveragePlane16& plane_;
};

// The 8-bit counterpart, used by ReadRect8Raw and WriteRect8Raw. Its stride is also the plane's
// width in samples.
class Plane8Access : public TiledPlaneAccess<std::uint8_t> {
public:
    explicit Plane8Access(const CoveragePlane8& plane) : plane_(const_cast<CoveragePlane8&>(plane)) {}
    std::uint8_t* Samples() override { return plane_.data; }
    std::uint8_t Uniform() const override { return plane_.uniform; }
    int Stride() const override { return plane_.width; }
    // Allocates and returns the plane's storage, without the MakeUnique step that the 16-bit
    // adapter takes.
    std::uint8_t* Allocate() override {
        plane_.Allocate(true);
        return plane_.data;
    }

private:
    CoveragePlane8& plane_;
};

// The grid reports one step per group; the layer's progress takes them in
// ranges without a caption. A range the grid opened is closed also when a
// cancel or bad data ends the read or write early, so that the caller's
// enclosing ranges stay balanced.
class LayerProgress : public TiledProgress {
public:
    // Holds the caller's progress pointer unchecked. The layer passes this object to the grid only
    // when that pointer is non-null, so with a null progress Begin is never called and the
    // destructor never touches the pointer.
    explicit LayerProgress(Progress* progress) : progress_(progress) {}
    // Only a range whose Begin ran without a matching End is closed here, for example when the
    // grid throws mid-read. An exception from ProgressEnd is swallowed, because a throw from a
    // destructor during unwinding would terminate the program.
    ~LayerProgress() override {
        if (!open_) return;
        try {
            progress_->ProgressEnd();
        } catch (...) {  // already unwinding from the first error
        }
    }
    // open_ is set only after ProgressBegin returns. A Begin that throws therefore leaves no range
    // for the destructor to close.
    void Begin(int steps) override {
        progress_->ProgressBegin(steps, nullptr);
        open_ = true;
    }
    void Step() override { progress_->ProgressStep(1); }
    // open_ is cleared before ProgressEnd is called. If ProgressEnd itself throws, the destructor
    // does not call it a second time.
    void End() override {
        open_ = false;
        progress_->ProgressEnd();
    }

private:
    Progress* progress_;
    bool open_ = false;
};

// Gives the pixel bounds of tile (tx, ty) with both corners inclusive. Tile (1, 1) is (64,
// 64)-(127, 127), as the fill test expects. The rectangle is not clipped to the layer: in a
// 300-wide layer, tile 4 spans x 256 to 319.
TmpRect<int> TileRect(int tx, int ty) {
    return TmpRect<int>(tx * 64, ty * 64, tx * 64 + 63, ty * 64 + 63);
}

}  // namespace

template <class Blk, int Bits>
FBitmapNBit<Blk, Bits>::FBitmapNBit(int width, int height, std::uint8_t flags)
    : FBitmap(width, height, flags), grid_(width, height) {}

template <class Blk, int Bits>
FBitmapNBit<Blk, Bits>::~FBitmapNBit() = default;

template <class Blk, int Bits>
void FBitmapNBit<Blk, Bits>::ReadData(ARCBase& archive, Progress* progress) {
    // The body is read into a separate grid of the layer's size and swapped in only after ReadBody
    // returns. A read that throws (cancel or bad data) therefore leaves grid_ as it was.
    Grid read(width, height, false);
    // The steps object is handed to the grid only when a progress exists, so a null progress is
    // never dereferenced.
    LayerProgress steps(progress);
    read.ReadBody(archive, progress ? &steps : nullptr);
    grid_.Swap(read);
}

template <class Blk, int Bits>
FBitmapNBit<Blk, Bits>* FBitmapNBit<Blk, Bits>::Clone() {
    // The new layer stays owned by the unique_ptr until the grid copy returns. A throw while
    // copying therefore frees it.
    std::unique_ptr<FBitmapNBit> copy(new FBitmapNBit(width, height, flags));
    copy->grid_.CopyContentFrom(grid_);
    return copy.release();
}

template <class Blk, int Bits>
typename FBitmapNBit<Blk, Bits>::Grid* FBitmapNBit<Blk, Bits>::SameKindGrid(FBitmap* other) {
    // The dynamic_cast matches this template instantiation or any class derived from it. A layer
    // of the same depth made by Clone or by a kind class yields its grid; a layer of another depth
    // or class yields null.
    auto* same = dynamic_cast<FBitmapNBit*>(other);
    return same ? &same->grid_ : nullptr;
}

template <class Blk, int Bits>
void FBitmapNBit<Blk, Bits>::ExchangeContent(FBitmap* other, bool invalidate) {
    auto* that = dynamic_cast<FBitmapNBit*>(other);
    // Nothing happens for a layer of another class, a null layer, or the layer itself.
    if (!that || that == this) return;
    // Masks trade content only when both layers have one. A mask on one side only stays with its
    // layer.
    if (mask && that->mask) mask->SwapContent(that->mask, invalidate);
    // Invalidation runs here, before the sizes and offsets are traded, and again after the trade.
    // The areas of both the old and the new geometry of each layer are therefore covered.
    if (invalidate) {
        InvalidateContent({0, 0}, true);
        that->InvalidateContent({0, 0}, true);
    }
    grid_.Swap(that->grid_);
    // Both offsets and this layer's size are saved first, because the SetOffset and SetSize calls
    // on one layer would overwrite what the other needs. For example, a 300 x 200 layer and a 64 x
    // 64 layer end as 64 x 64 and 300 x 200.
    const TmpPoint<int> myOffset = offset, theirOffset = that->offset;
    const int myWidth = width, myHeight = height;
    SetOffset(theirOffset, false);
    that->SetOffset(myOffset, false);
    SetSize(that->width, that->height);
    that->SetSize(myWidth, myHeight);
    // Each layer's outline mask describes content that layer no longer holds, so both masks are
    // deleted and left null.
    delete outlineMask;
    outlineMask = nullptr;
    delete that->outlineMask;
    that->outlineMask = nullptr;
    if (invalidate) {
        InvalidateContent({0, 0}, true);
        that->InvalidateContent({0, 0}, true);
    }
}

template <class Blk, int Bits>
void FBitmapNBit<Blk, Bits>::Fill(const ChannelValues& values, bool invalidate) {
    // Only the first channel value is used, or 0 when the list is empty. It is normalized by this
    // depth's block traits before it is compared or stored.
    const std::uint16_t v = TiledBlockTraits<Blk>::NormalizeValue(values.count > 0 ? values.values[0] : 0);
    if (invalidate) {
        // Tile counts round up, so a 300 x 130 layer has 5 x 3 tiles. Every tile whose content
        // differs from v is recorded for undo and invalidated once, before the grid changes, so
        // undo still sees the old samples.
        const int tilesX = (width + 63) / 64, tilesY = (height + 63) / 64;
        for (int ty = 0; ty < tilesY; ++ty) {
            for (int tx = 0; tx < tilesX; ++tx) {
                if (!grid_.TileDiffersFrom(tx, ty, v)) continue;
                RecordUndoTiles(TileRect(tx, ty));
                InvalidateRect(TileRect(tx, ty), true);
            }
        }
    }
    // The grid is filled whether or not invalidate was set. Only the per-tile recording depends on
    // it.
    grid_.Fill(v);
}

template <class Blk, int Bits>
void FBitmapNBit<Blk, Bits>::Invert(bool invalidate) {
    // Every pixel changes, so the whole layer is invalidated at once rather than tile by tile. No
    // undo is recorded here.
    grid_.Invert();
    if (invalidate) InvalidateAll(true);
}

template <class Blk, int Bits>
bool FBitmapNBit<Blk, Bits>::IsExchangeable(FBitmap* other) {
    // A layer is exchangeable when it is the same tiled class and either both layers lack a mask
    // or both masks are exchangeable. A mask on one side only refuses the exchange.
    if (!dynamic_cast<FBitmapNBit*>(other)) return false;
    if (!mask && !other->mask) return true;
    return mask && other->mask && mask->IsExchangeable(other->mask);
}

template <class Blk, int Bits>
bool FBitmapNBit<Blk, Bits>::GetUniformValue(ChannelValues& out) {
    // OptimizeTree runs before the grid is asked whether it is uniform. When the grid is not
    // uniform, out is left untouched.
    OptimizeTree();
    std::uint16_t v = 0;
    if (!grid_.GetUniformValue(v)) return false;
    out.count = 1;
    out.values[0] = v;
    return true;
}

template <class Blk, int Bits>
void FBitmapNBit<Blk, Bits>::CopyContentFrom(FBitmap* other) {
    // The kind check runs before the grid lookup, so a copy between layers of different depth does
    // nothing.
    if (!other || other->GetKind() != GetKind()) return;
    if (Grid* source = SameKindGrid(other)) grid_.CopyContentFrom(*source);
}

template <class Blk, int Bits>
void FBitmapNBit<Blk, Bits>::WriteData(ARCBase& archive, Progress* progress, PaletteWriteRegistry*) {
    LayerProgress steps(progress);
    grid_.WriteBody(archive, progress ? &steps : nullptr);
}

template <class Blk, int Bits>
void FBitmapNBit<Blk, Bits>::UpdateColorSpace() {
    colorSpace.SetMode(ColorModeGray, nullptr, true);
}

template <class Blk, int Bits>
FBitmap* FBitmapNBit<Blk, Bits>::CreateEmpty(int w, int h, std::uint8_t f) {
    return new FBitmapNBit(w, h, f);
}

template <class Blk, int Bits>
FBitmap* FBitmapNBit<Blk, Bits>::CreateCopy(const CopyOptions& options, PaletteCloneMap* palettes) {
    // A target mode or depth of 0 counts as keeping the current one.
    const bool sameMode = options.targetMode == 0 || options.targetMode == GetColorSpace().Mode();
    const bool sameDepth = options.targetDepth == 0 || options.targetDepth == Bits;
    // Index layers always go through ConvertedCopy, even when mode and depth both stay the same.
    if (!IsIndex() && sameMode && sameDepth) return Clone();
    return ConvertedCopy(options, palettes);
}

template <class Blk, int Bits>
void FBitmapNBit<Blk, Bits>::GetPixelRaw(TmpPoint<int> p, ChannelValues& out) {
    out.count = 1;
    out.values[0] = grid_.GetValue(p);
}

template <class Blk, int Bits>
void FBitmapNBit<Blk, Bits>::SetValueRaw(TmpPoint<int> p, std::uint16_t value, bool) {
    grid_.SetValue(p, value);
}

template <class Blk, int Bits>
void FBitmapNBit<Blk, Bits>::SetPixelRaw(TmpPoint<int> p, const ChannelValues& values, bool) {
    if (values.count > 0) grid_.SetValue(p, values.values[0]);
}

template <class Blk, int Bits>
void FBitmapNBit<Blk, Bits>::GetTileChannelsRaw(PixBlk16Planes& out, TmpPoint<int> tile) {
    // Layers of this kind have one channel, so the set is reset to a single plane and the grid
    // fills that plane with the tile.
    out.Reset(1);
    grid_.GetTile(out.plane[0], tile);
}

template <class Blk, int Bits>
void FBitmapNBit<Blk, Bits>::ReadRectRaw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int w, int h,
                                         CoveragePlane16& buffer) {
    // The fill state at the layer point is checked first. When it is kFillEmpty or kFillFull, the
    // buffer drops its samples and takes that state as its uniform value before the grid reads
    // into it.
    const std::uint16_t state = GetTileFillState(layerPoint);
    if (state == kFillEmpty || state == kFillFull) {
        buffer.Release();
        buffer.uniform = state;
    }
    Plane16Access access(buffer);
    grid_.ReadRect(layerPoint, bufferPoint, w, h, access);
}

template <class Blk, int Bits>
void FBitmapNBit<Blk, Bits>::ReadRect8Raw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int w, int h,
                                          CoveragePlane8& buffer) {
    const std::uint16_t state = GetTileFillState(layerPoint);
    if (state == kFillEmpty || state == kFillFull) {
        buffer.Release();
        // For an 8-bit plane, kFillFull becomes 255 and kFillEmpty becomes 0.
        buffer.uniform = state == kFillFull ? 255 : 0;
    }
    Plane8Access access(buffer);
    grid_.ReadRect8(layerPoint, bufferPoint, w, h, access);
}

template <class Blk, int Bits>
void FBitmapNBit<Blk, Bits>::ReadRectChannelsRaw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int w,
                                                 int h, CoveragePlane16Set& buffer) {
    // The set is cut to one plane and reset to the set's size while keeping that plane's uniform
    // value. It is then read like a single plane.
    buffer.count = 1;
    buffer.planes[0].Reset(buffer.width, buffer.height, buffer.planes[0].uniform);
    ReadRectRaw(layerPoint, bufferPoint, w, h, buffer.planes[0]);
}

template <class Blk, int Bits>
void FBitmapNBit<Blk, Bits>::ReadRectChannels8Raw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int w,
                                                  int h, CoveragePlane8Set& buffer) {
    buffer.count = 1;
    buffer.planes[0].Reset(buffer.width, buffer.height, buffer.planes[0].uniform);
    ReadRect8Raw(layerPoint, bufferPoint, w, h, buffer.planes[0]);
}

template <class Blk, int Bits>
void FBitmapNBit<Blk, Bits>::CopyTileFrom(int tx, int ty, int sourceTx, int sourceTy, FBitmap* source) {
    // Tiles move only between layers of the same class. For any other source nothing happens.
    if (Grid* from = SameKindGrid(source)) grid_.CopyTileFrom(tx, ty, sourceTx, sourceTy, *from);
}

template <class Blk, int Bits>
void FBitmapNBit<Blk, Bits>::SwapTileWith(int tx, int ty, FBitmap* other) {
    if (Grid* with = SameKindGrid(other)) grid_.SwapTileWith(tx, ty, *with);
}

template <class Blk, int Bits>
void FBitmapNBit<Blk, Bits>::PutTileRaw(const PixBlk16& block, TmpPoint<int> tile, bool) {
    grid_.PutTile(block, tile);
}

template <class Blk, int Bits>
void FBitmapNBit<Blk, Bits>::PutTileChannelsRaw(const PixBlk16Planes& blocks, TmpPoint<int> tile, bool) {
    if (blocks.count > 0) grid_.PutTile(blocks.plane[0], tile);
}

template <class Blk, int Bits>
void FBitmapNBit<Blk, Bits>::PutTile8Raw(const PixBlk8& block, TmpPoint<int> tile, bool) {
    grid_.PutTile8(block, tile);
}

template <class Blk, int Bits>
void FBitmapNBit<Blk, Bits>::PutTileChannels8Raw(const PixBlk8Planes& blocks, TmpPoint<int> tile, bool) {
    // Only the first plane of the set is stored, and an empty set stores nothing.
    if (blocks.count > 0) grid_.PutTile8(*blocks.At(0), tile);
}

template <class Blk, int Bits>
void FBitmapNBit<Blk, Bits>::WriteRectRaw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int w, int h,
                                          const CoveragePlane16& buffer, bool) {
    Plane16Access access(buffer);
    // The grid's rectangle calls take the source point first. Reads pass the layer point first and
    // writes pass the buffer point first, so swapping the arguments would copy the wrong way.
    grid_.WriteRect(bufferPoint, layerPoint, w, h, access);
}

template <class Blk, int Bits>
void FBitmapNBit<Blk, Bits>::WriteRect8Raw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int w, int h,
                                           const CoveragePlane8& buffer, bool) {
    Plane8Access access(buffer);
    grid_.WriteRect8(bufferPoint, layerPoint, w, h, access);
}

template <class Blk, int Bits>
void FBitmapNBit<Blk, Bits>::WriteRectChannelsRaw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int w,
                                                  int h, const CoveragePlane16Set& buffer, bool invalidate) {
    // An empty plane set writes nothing. Otherwise only the first plane is written.
    if (buffer.count > 0) WriteRectRaw(layerPoint, bufferPoint, w, h, buffer.planes[0], invalidate);
}

template <class Blk, int Bits>
void FBitmapNBit<Blk, Bits>::WriteRectChannels8Raw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int w,
                                                   int h, const CoveragePlane8Set& buffer, bool invalidate) {
    if (buffer.count > 0) WriteRect8Raw(layerPoint, bufferPoint, w, h, buffer.planes[0], invalidate);
}

template <class Blk, int Bits>
void FBitmapNBit<Blk, Bits>::PutRowRaw(TmpPoint<int> start, int count, const std::uint16_t* const* rows, bool) {
    // A zero count, a null row list or a null first row writes nothing. Only the first row is
    // used, because the layer has one channel.
    if (count > 0 && rows && rows[0]) grid_.PutRow(start, count, rows[0]);
}

template <class Blk, int Bits>
void FBitmapNBit<Blk, Bits>::FillRowRaw(TmpPoint<int> start, int count, const ChannelValues& values, bool) {
    // An empty value list writes 0, as the row test expects.
    if (count > 0) grid_.FillRow(start, count, values.count > 0 ? values.values[0] : 0);
}

template <class Blk, int Bits>
void FBitmapNBit<Blk, Bits>::GetRowRaw(TmpPoint<int> start, int count, std::uint16_t* const* rows) {
    if (count > 0 && rows && rows[0]) grid_.GetRow(start, count, rows[0]);
}

template <class Blk, int Bits>
std::uint16_t FBitmapNBit<Blk, Bits>::GetTileFillStateRaw(TmpPoint<int> tile) {
    // The grid's flag is true only when blendType is exactly 1.
    return grid_.GetTileFillState(tile, blendType == 1);
}

template <class Blk, int Bits>
int FBitmapNBit<Blk, Bits>::GetDataSize() {
    // The result is the object's own size plus the grid's data, capped at 0x7FFFFFFF so that the
    // int result cannot overflow for very large layers.
    const std::size_t n = sizeof(*this) + grid_.DataSize();
    return static_cast<int>(std::min<std::size_t>(n, 0x7FFFFFFF));
}

// Explicit instantiations for the three depths. They match the extern template declarations in the
// header, so other files do not instantiate the template themselves.
template class FBitmapNBit<PixBlk8, 8>;
template class FBitmapNBit<PixBlk16, 16>;
template class FBitmapNBit<PixBlk1, 1>;

FBitmap8Bit::~FBitmap8Bit() = default;
FBitmap16Bit::~FBitmap16Bit() = default;
FBitmap1Bit::~FBitmap1Bit() = default;

// Depths other than 1, 8 and 16 return null. The kinds test asks for 4 bits and gets null.
FBitmap* MakeTiledLayer(int width, int height, std::uint8_t flags, int bits) {
    if (bits == 1) return new FBitmap1Bit(width, height, flags);
    if (bits == 8) return new FBitmap8Bit(width, height, flags);
    if (bits == 16) return new FBitmap16Bit(width, height, flags);
    return nullptr;
}

namespace {
// The layer node makes its N-bit layers through the installed maker.
[[maybe_unused]] const bool kMakerInstalled = (FBitmap::SetNBitMaker(MakeTiledLayer), true);
}  // namespace

}  // namespace VQ
