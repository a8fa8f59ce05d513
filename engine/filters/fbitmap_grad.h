#pragma once
// The gradation layer: its pixels are computed tile by tile from a ramp (its
// one plane, a strip one pixel high) and a shape that maps each pixel to a
// position along the ramp. Where the ramp changes faster than one sample per
// pixel the ramp is box-filtered over the pixel's step.

#include <cstdint>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

class FBitmapGrad : public FBitmap {
public:
    // Shape kinds.
    enum ShapeKind : std::int32_t {
        ShapeNone = 0,
        ShapeStrip = 1,  // column x takes the ramp stretched to the layer's width
        ShapeLinear = 2,
        ShapeCircle = 3,
        ShapeEllipse = 4,
        ShapeSquare = 5,
        ShapeRectangle = 6,
        ShapeConical = 7,
        ShapeFollowing = 8,  // distance from the edge of a painted shape
    };
    // Distance-map entries: 14 fraction bits; all ones lies outside the shape.
    static constexpr int kDistanceFractionBits = 14;
    static constexpr std::uint32_t kOutsideShape = 0xFFFFFFFFu;

    // Unbounded; follow with Init.
    FBitmapGrad();
    FBitmapGrad(int width, int height, std::uint8_t flags);
    ~FBitmapGrad() override;

    // Stores the ramp (null for none) without linking it and resets every
    // setting; SetPlane is what links a ramp.
    void Init(FBitmap* ramp);

    // ---- the gradation's answers to the virtual operations ----
    int GetKind() override { return LayerKindGrad; }
    int GetMaxPlanes() override { return 1; }
    int GetPlaneCount() override { return maskSource || planeSlotOpen_ ? 1 : 0; }
    // Opens the single plane slot for a reader; -1 when it is taken.
    int AddPlane() override;
    FBitmap* GetPlane(int index) override { return index == 0 ? maskSource : nullptr; }
    // Replaces the ramp; the previous one is unlinked, not deleted.
    void SetPlane(int index, FBitmap* layer) override;
    bool HasAlphaSource(TmpPoint<int>) override { return maskSource != nullptr; }
    std::uint16_t GetAlphaSourceFill(TmpPoint<int> tile) override;
    bool GetAlphaSourceTile(PixBlk16& out, TmpPoint<int> tile) override;
    std::uint16_t GetDefaultAlpha() override { return 0; }
    void GetTileChannelsRaw(PixBlk16Planes& out, TmpPoint<int> tile) override;
    void UpdateColorSpace() override;
    FBitmap* CreateEmpty(int width, int height, std::uint8_t flags) override;
    FBitmap* CreateCopy(const CopyOptions& options, PaletteCloneMap* palettes) override;
    // kind, mode, then the record end: 99999999 at version 0; later
    // 99999998 and an extension holding the shape.
    void WriteData(ARCBase& archive, Progress* progress, PaletteWriteRegistry* palettes) override;
    void Write(ARCBase& archive, Progress* progress, const Array<FBitmap*>* keepAsIs,
               PaletteWriteRegistry* palettes) override {
        WriteRecord(archive, progress, keepAsIs, palettes);
    }
    // Reads what WriteData wrote; an extension too short for a shape is
    // skipped; a bad end mark or length throws ErrBadData.
    void ReadData(ARCBase& archive);

    // ---- shapes (points in layer pixels) ----
    // Dispatches on the current kind (2..7); other kinds are left alone.
    void SetShape(TmpPoint<float> p0, TmpPoint<float> p1);
    void SetLinear(TmpPoint<float> p0, TmpPoint<float> p1);
    void SetCircle(TmpPoint<float> p0, TmpPoint<float> p1);
    void SetEllipse(TmpPoint<float> p0, TmpPoint<float> p1);
    void SetSquare(TmpPoint<float> centre, float halfSide);
    void SetSquareFromPoints(TmpPoint<float> p0, TmpPoint<float> p1);
    void SetRectangle(TmpPoint<float> p0, TmpPoint<float> p1);
    void SetConical(TmpPoint<float> p0, TmpPoint<float> p1);
    // Sets a kind directly (the strip and shape-following kinds have no setter).
    void SetKind(std::int32_t k) {
        kind = k;
        dirty = true;
    }
    // Appends the feedback shapes of the current kind for a drag p0 -> p1.
    void MakeGuide(Array<Guide*>& guides, TmpPoint<float> p0, TmpPoint<float> p1) const;
    // Installs a distance map (mapWidth x mapHeight entries, row-major, its
    // first entry at layer pixel (left, top)); a size that does not match
    // the entries drops the map.
    void SetDistanceMap(std::vector<std::uint32_t> entries, int mapWidthIn, int mapHeightIn, int left, int top,
                        float maxDistanceIn);

    // Rebuilds the shape-following map from the coverage of the painted
    // layer; any other kind only frees the old map. Progress (may be null)
    // counts the inside pixels and may cancel (the map is then dropped).
    void BuildDistanceMap(FBitmap* painted, Progress* progress);
    // The propagation alone: map entries become the squared distance to the
    // nearest seed for every inside pixel (coverage != 0) that a seed reaches.
    static void PropagateDistances(const std::vector<TmpPoint<int>>& seeds, int width, int height,
                                   const std::uint16_t* coverage, std::vector<std::uint32_t>& map,
                                   Progress* progress);

    // Ramp position and step (ramp samples per pixel) of a layer pixel.
    void PositionAt(int px, int py, float& pos, float& step) const;
    // Reads the ramp into the sample tables when dirty; false without a ramp.
    bool PrepareRamp();

    // ---- fields, in the stored order ----
    FBitmap* maskSource = nullptr;  // the ramp, owned
    bool dirty = false;
    std::vector<PixBlk16Planes> stripPlanes;
    std::vector<PixBlk16> stripAlpha;
    std::int32_t stripCount = 0;
    std::vector<std::uint16_t> channelSamples;  // channelCount rows of rampWidth
    std::vector<std::uint16_t> alphaSamples;
    std::int32_t rampWidth = 0;
    std::int32_t channelCount = 0;
    bool placed = false;
    bool filtered = true;
    std::vector<std::uint32_t> distanceMap;
    std::int32_t mapWidth = 0;
    std::int32_t mapHeight = 0;
    std::int32_t mapLeft = 0;
    std::int32_t mapTop = 0;
    float maxDistance = 0.0f;
    std::int32_t kind = ShapeNone;
    std::int32_t mode = 0;
    float dirX = 0.0f;
    float dirY = 0.0f;
    float lengthSquared = 0.0f;
    float offset = 0.0f;
    float centreX = 0.0f;
    float centreY = 0.0f;
    float size = 0.0f;
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    float startAngle = 0.0f;

private:
    bool Computed() const { return kind >= ShapeLinear && kind <= ShapeFollowing; }
    bool PrepareStrip();
    bool StripTileChannels(PixBlk16Planes& out, TmpPoint<int> tile);
    bool StripTileAlpha(PixBlk16& out, TmpPoint<int> tile);
    void ReleaseStrip();

    bool planeSlotOpen_ = false;
};

// Sampling of one row of ramp samples. Clamped sampling holds the end
// samples beyond the ends; repeat sampling wraps (conical shapes).
namespace GradationSampling {
// Linear interpolation between samples i and i + 1 at pos.
std::uint16_t PointClamped(const std::uint16_t* s, int width, float pos);
std::uint16_t PointRepeat(const std::uint16_t* s, int width, float pos);
// The mean of the ramp over [pos, pos + step), sample i covering [i, i + 1).
std::uint16_t BoxClamped(const std::uint16_t* s, int width, float pos, float step);
std::uint16_t BoxRepeat(const std::uint16_t* s, int width, float pos, float step);
}  // namespace GradationSampling

}  // namespace VQ
