#pragma once
// Layers that keep a colour picture as one single-channel layer per ink: the
// generic multi-plane kind (any inks, named in its colour space), RGB (three
// planes) and CMYK (four planes). The multi-plane layer holds no samples of
// its own; every pixel operation is passed to the planes, each in its own
// coordinates (a plane has its own offset inside the layer).

#include <cstdint>

#include "engine/layers/tree/fbitmap.h"

namespace VQ {

// Checks a layer's size and depth as read from outside: both sides at least 1,
// the 256-pixel group grid small enough to index with an int, and a depth of
// 1, 8 or 16 (0 accepted when allowZeroBits: "like the source"). Bad values
// throw ErrBadData.
void CheckLayerGeometry(std::int64_t width, std::int64_t height, int bits, bool allowZeroBits);

class FBitmapMLT : public FBitmap {
public:
    // A tile's plane set holds at most this many blocks, and so does a colour
    // space's channel list: more planes could not be drawn or stored.
    static constexpr int kMaxPlanes = 4;
    static constexpr int kPlaneGrowStep = 16;

    FBitmapMLT(int width, int height, std::uint8_t flags);
    ~FBitmapMLT() override;

    // The kind's record body: one record end (RGB and CMYK: two).
    virtual void ReadData(ARCBase& archive);
    // A plane count read from outside must fit the kind; ErrBadData otherwise.
    void CheckPlaneCount(std::int64_t count);

    // The layer's record (layer_records.h).
    void Write(ARCBase& archive, Progress* progress, const Array<FBitmap*>* keepAsIs,
               PaletteWriteRegistry* palettes) override {
        WriteRecord(archive, progress, keepAsIs, palettes);
    }
    void ExchangeContent(FBitmap* other, bool invalidate) override;
    int GetKind() override { return LayerKindMLT; }
    void Fill(const ChannelValues& values, bool invalidate) override;
    void Invert(bool invalidate) override;
    bool IsExchangeable(FBitmap* other) override;
    bool GetUniformValue(ChannelValues& out) override;
    bool IsMLT() override { return true; }
    bool HasPixelStore() override { return true; }
    void CopyContentFrom(FBitmap* other) override;
    int GetMaxPlanes() override { return kMaxPlanes; }
    int GetPlaneCount() override { return planes_.Count(); }
    int AddPlane() override;
    int InsertPlane(int index) override;
    void RemovePlane(int index) override;
    FBitmap* GetPlane(int index) override;
    void SetPlane(int index, FBitmap* layer) override { SetPlaneSlot(index, layer); }
    // Puts a layer (or nothing) into slot index and links it as a plane; the
    // layer it replaces is unlinked, not deleted.
    void SetPlaneSlot(int index, FBitmap* layer);
    void Optimize() override;
    void Compress() override;
    void WriteData(ARCBase& archive, Progress* progress, PaletteWriteRegistry* palettes) override;
    void UpdateColorSpace() override;
    FBitmap* CreateEmpty(int width, int height, std::uint8_t flags) override;
    // A copy in the asked mode and depth, planes copied deeply in its own.
    FBitmap* CreateCopy(const CopyOptions& options, PaletteCloneMap* palettes) override {
        return ConvertedCopy(options, palettes);
    }

    std::uint16_t GetValueRaw(TmpPoint<int> p) override;
    void GetPixelRaw(TmpPoint<int> p, ChannelValues& out) override;
    void SetValueRaw(TmpPoint<int> p, std::uint16_t value, bool invalidate) override;
    void SetPixelRaw(TmpPoint<int> p, const ChannelValues& values, bool invalidate) override;
    void GetTileChannelsRaw(PixBlk16Planes& out, TmpPoint<int> tile) override;
    void PutTileChannelsRaw(const PixBlk16Planes& blocks, TmpPoint<int> tile, bool invalidate) override;
    void PutTileChannels8Raw(const PixBlk8Planes& blocks, TmpPoint<int> tile, bool invalidate) override;
    void PutRowRaw(TmpPoint<int> start, int count, const std::uint16_t* const* rows, bool invalidate) override;
    void FillRowRaw(TmpPoint<int> start, int count, const ChannelValues& values, bool invalidate) override;
    void GetRowRaw(TmpPoint<int> start, int count, std::uint16_t* const* rows) override;
    // n x n samples for every plane slot, slot after slot; zeros for a hidden
    // plane, an empty slot and pixels outside a plane.
    void Get2x2Raw(TmpPoint<int> p, std::uint16_t* out) override;
    void Get4x4Raw(TmpPoint<int> p, std::uint16_t* out) override;
    // The set gets one plane of its own size per slot (at most four), each
    // read from its plane at the plane's offset; a hidden plane or an empty
    // slot leaves its plane uniform 0.
    void ReadRectChannelsRaw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int width, int height,
                             CoveragePlane16Set& buffer) override;
    void ReadRectChannels8Raw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int width, int height,
                              CoveragePlane8Set& buffer) override;
    // Buffer plane i goes to plane i when that plane is visible and editable,
    // at the plane's offset; the layer is invalidated once.
    void WriteRectChannelsRaw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int width, int height,
                              const CoveragePlane16Set& buffer, bool invalidate) override;
    void WriteRectChannels8Raw(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int width, int height,
                               const CoveragePlane8Set& buffer, bool invalidate) override;
    void CopyTileFrom(int tx, int ty, int sourceTx, int sourceTy, FBitmap* source) override;
    void SwapTileWith(int tx, int ty, FBitmap* other) override;
    int GetDataSize() override;

protected:
    // Puts a plane made for ink i of a fixed-ink kind into a new slot.
    void AddInkPlane(int width, int height, std::uint8_t flags, int bits, const FColor& ink);
    // The kind's own limit on planes (RGB 3, CMYK 4).
    virtual int KindPlaneLimit() const { return kMaxPlanes; }
    // Runs write(plane, i) for every accepted plane so that the layer and its
    // ancestors hear of the change once: the first accepted plane keeps its
    // parent link, the others are written with it cleared.
    template <class AcceptFn, class WriteFn>
    void WritePlanes(AcceptFn accept, WriteFn write);
    void GetSquare(TmpPoint<int> p, int n, std::uint16_t* out);
    // Puts block i of blocks into plane i's tile at its own offset, with undo.
    template <class Planes, class PutFn>
    void PutPlaneTiles(const Planes& blocks, TmpPoint<int> tile, bool invalidate, PutFn put);
    template <class Set, class ReadFn>
    void ReadPlaneRects(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int width, int height, Set& buffer,
                        ReadFn read);
    template <class Set, class WriteFn>
    void WritePlaneRects(TmpPoint<int> layerPoint, TmpPoint<int> bufferPoint, int width, int height,
                         const Set& buffer, bool invalidate, WriteFn write);

    Array<FBitmap*> planes_;
};

class FBitmapRGB : public FBitmapMLT {
public:
    // With makePlanes, three empty planes of the given depth inked red,
    // green and blue; without, no planes (the caller adds them).
    FBitmapRGB(int width, int height, std::uint8_t flags, int bits, bool makePlanes);
    static const FColor& Ink(int i);  // i in 0..2

    void ReadData(ARCBase& archive) override;
    int GetKind() override { return LayerKindRGB; }
    void WriteData(ARCBase& archive, Progress* progress, PaletteWriteRegistry* palettes) override;
    void UpdateColorSpace() override;
    FBitmap* CreateEmpty(int width, int height, std::uint8_t flags) override;

protected:
    int KindPlaneLimit() const override { return 3; }
};

class FBitmapCMYK : public FBitmapMLT {
public:
    FBitmapCMYK(int width, int height, std::uint8_t flags, int bits, bool makePlanes);
    static const FColor& Ink(int i);  // i in 0..3

    void ReadData(ARCBase& archive) override;
    int GetKind() override { return LayerKindCMYK; }
    void WriteData(ARCBase& archive, Progress* progress, PaletteWriteRegistry* palettes) override;
    void UpdateColorSpace() override;
    FBitmap* CreateEmpty(int width, int height, std::uint8_t flags) override;

protected:
    int KindPlaneLimit() const override { return 4; }
};

}  // namespace VQ
