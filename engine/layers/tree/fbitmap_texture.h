#pragma once
// The texture layer: no pixels of its own, it shows its one source layer
// (plane 0) repeated without end, either shifted as it is or turned and
// scaled about an origin, sampled by nearest neighbour or bilinearly. Tiles
// are rendered on request, and the last one is kept because the compositor
// asks for a tile's channels and its alpha separately.

#include <cstdint>

#include "engine/core/geometry.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

class FBitmapTexture : public FBitmap {
public:
    // Bits of mappingFlags.
    static constexpr std::int32_t kMappingWrites = 1;
    static constexpr std::int32_t kMappingBilinear = 2;

    // Unbounded, without source.
    FBitmapTexture();
    FBitmapTexture(int width, int height, std::uint8_t flags);
    ~FBitmapTexture() override;

    // ---- the texture's answers to the virtual operations ----
    int GetKind() override { return LayerKindTexture; }
    int GetMaxPlanes() override { return 1; }
    int GetPlaneCount() override { return 1; }
    FBitmap* GetPlane(int index) override { return index == 0 ? source : nullptr; }
    // Takes ownership of the new source; the old one is unlinked, not deleted.
    void SetPlane(int index, FBitmap* layer) override;
    bool HasAlphaSource(TmpPoint<int>) override { return true; }
    // Always mixed: the tile has to be read.
    std::uint16_t GetAlphaSourceFill(TmpPoint<int>) override { return kFillMixed; }
    bool GetAlphaSourceTile(PixBlk16& out, TmpPoint<int> tile) override;
    std::uint16_t GetDefaultAlpha() override { return 0; }
    void GetTileChannelsRaw(PixBlk16Planes& out, TmpPoint<int> tile) override;
    void UpdateColorSpace() override;
    FBitmap* CreateEmpty(int width, int height, std::uint8_t flags) override;
    // A texture of the same size and flags over a copy of the source, with
    // the default mapping.
    FBitmap* CreateCopy(const CopyOptions& options, PaletteCloneMap* palettes) override;
    // The record extension: marker 99999999 for archive versions below 1,
    // else 99999998, length 32 and the mapping.
    void WriteData(ARCBase& archive, Progress* progress, PaletteWriteRegistry* palettes) override;
    // The layer's record (layer_records.h).
    void Write(ARCBase& archive, Progress* progress, const Array<FBitmap*>* keepAsIs,
               PaletteWriteRegistry* palettes) override {
        WriteRecord(archive, progress, keepAsIs, palettes);
    }
    // Reads what WriteData wrote, after the record's base fields. Leaves the
    // default mapping for an extension without body; a marker that is none
    // of the two, or an extension that does not hold the mapping, throws
    // ErrBadData.
    void ReadData(ARCBase& archive);

    // ---- mapping --------------------------------------------------------
    // The constructors' reset: forgets the source (neither unlinked nor
    // deleted, so only for a texture that has none), sets the default
    // mapping and drops the cached tile.
    void InitMapping();
    // Stores the mapping and drops the cached tile; the layer is not invalidated.
    void SetMapping(float originX, float originY, float angle, float scaleX, float scaleY);
    bool IsIdentityMapping() const;
    // A point of the texture in source coordinates under the mapping.
    static TmpPoint<float> MapPoint(TmpPoint<float> p, float originX, float originY, double cosine, double sine,
                                    float scaleX, float scaleY);
    // The tile at p (texture coordinates): nothing without source.
    void RenderTile(PixBlk16Planes& planesOut, PixBlk16& alphaOut, TmpPoint<int> p);

    // ---- fields, in the stored order ----
    FBitmap* source = nullptr;
    float mappingOriginX = 0.0f;
    float mappingOriginY = 0.0f;
    float mappingAngle = 0.0f;
    float mappingScaleX = 1.0f;
    float mappingScaleY = 1.0f;
    std::int32_t mappingFlags = kMappingWrites | kMappingBilinear;
    std::int32_t tileCacheValid = 0;
    PixBlk16Planes cachedPlanes;
    PixBlk16 cachedAlpha;
    std::int32_t cachedX = 0;
    std::int32_t cachedY = 0;

private:
    class TileCacheWatch;

    void EnsureTile(TmpPoint<int> p);
    void DropTileCache();
    void RenderRepeated(PixBlk16Planes& planesOut, PixBlk16& alphaOut, TmpPoint<int> p);
    void RenderMapped(PixBlk16Planes& planesOut, PixBlk16& alphaOut, TmpPoint<int> p);

    // Sits among the texture's caches and drops the cached tile whenever the
    // texture or its source is invalidated, so an edited source or a moved
    // texture is never shown from a stale tile.
    TileCacheWatch* watch_ = nullptr;
};

}  // namespace VQ
