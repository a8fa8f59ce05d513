#pragma once
// The pen form: a brush tip (a cone by default) with the caches that make a
// dab of any pressure and sub-pixel position cheap, dab textures and grain,
// and the straight stroke of the drag input style.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/layers/compose/coverage_plane.h"
#include "engine/tools/area_forms.h"

namespace VQ {

class FBitmap16Bit;

namespace PenFormDetail {
// Radii are kept within this; the caches of a larger tip would run to
// hundreds of megabytes.
inline constexpr float kMaxRadius = 500.0f;
inline constexpr float kMinRadius = 0.5f;
inline constexpr std::int32_t kMaxSpacing = 10000;  // percent of the diameter

// The per-thread grain tables: 1024 and 1023 entries of 0..1023 from the
// engine's random generator, each with a read position.
struct GrainTables {
    std::uint16_t first[1024];
    std::uint16_t second[1023];
    int firstPos = 0;
    int secondPos = 0;
    std::uint16_t NextFirst();
    std::uint16_t NextSecond();
};
GrainTables& ThreadGrainTables();
// Restarts this thread's opacity dither sequence (tests).
void ResetOpacityDither();
// The scratch plane receiving the plain dab on this thread.
CoveragePlane16& DabBuffer();
}  // namespace PenFormDetail

class Pinsel::FormPen : public Pinsel::FormBaseDrag, public Pinsel::FormBasePen {
public:
    // The stored parameter block: radius, spacing, reserved, opacity.
    struct Params {
        float radius;
        std::int32_t spacing;
        std::uint16_t reserved;
        std::uint16_t opacity;
    };
    static_assert(sizeof(Params) == 12);

    FormPen(float radius, std::int32_t spacing, bool constructBase = true);
    ~FormPen() override;
    FormPen(const FormPen&) = delete;
    FormPen& operator=(const FormPen&) = delete;

    // Builds the cone tip of the radius and every cache.
    void Configure(float radius);
    // Rebuilds the caches from the current tip (after another tip was put in).
    void BuildTipMasks(bool withSubPixel);

    // ---- drag family ----
    void Outline(Pinsel* engine, const TmpPoint<float>& p0, const TmpPoint<float>& p1,
                 TmpPolyPolygon<float>& polygons) override;
    void OutlineRect(Pinsel* engine, const TmpRect<float>& rect, TmpPolyPolygon<float>& polygons) override;
    // The straight stroke from p0 to p1 as one mask.
    void ApplyRect(TmpRect<float>& result, Pinsel* engine, const TmpPoint<float>& p0, const TmpPoint<float>& p1,
                   FBitmap*& mask) override;
    bool ConstrainsDiagonal() override { return true; }
    bool ConstrainsAxis() override { return true; }
    using FormBaseDrag::AddFeedback;
    virtual CoveragePlane16* AdjustTexture(CoveragePlane16* plane, const TmpPoint<float>&, int /*pressure*/,
                                           const TmpPoint<int>& /*offset*/, const CoveragePlane16& /*dab*/) {
        return plane;
    }
    virtual void OnGrainBuilt() {}

    // ---- pen family ----
    void BuildDab(TmpRect<float>& rect, Owner owner, Pinsel* engine, const TmpPoint<float>& position,
                  const CoveragePlane16*& coverage, TmpPoint<int>& offset, std::uint16_t& pressureOpacity,
                  int pressure, int index, float angle, int half) override;
    void BuildDabLayer(TmpRect<float>& rect, Owner owner, Pinsel* engine, const TmpPoint<float>& position,
                       FBitmap*& layer, std::uint16_t& pressureOpacity, int pressure, int index, float angle,
                       int half) override;
    float GetSpacing(int pressure) override;
    void AddFeedback(Pinsel* engine, const TmpPoint<float>& position, int pressure, int reserved,
                     FeedbackShapes& shapes) override;
    bool GetRadius(float& radius, int pressure) override;
    int GetDabExtent() override { return dabExtent; }

    // ---- object ----
    void* GetParamBlock(std::int32_t& size) override {
        size = sizeof(Params);
        return &params;
    }
    // Mends a block read from a file, then rebuilds the tip.
    void OnParamsLoaded() override;
    bool IsPreviewFinal(Pinsel*) override;

    // ---- textures and grain ----
    void SetTexture(FBitmap* layer);
    void SetRandomTexture(FBitmap* layer);
    void BuildGrain();
    // The multiplier plane of one dab (owned by the caller), or null.
    CoveragePlane16* ApplyTextures(const TmpPoint<float>& position, int pressure, const TmpPoint<int>& offset,
                                   const CoveragePlane16& dab);
    // The plain dab (BuildPlainDab) with the textures applied.
    CoveragePlane16& BuildDabCoverage(const TmpPoint<float>& position, int pressure, TmpPoint<int>& offset,
                                            float angle, int half);
    // The dab before textures and opacity, in the thread's dab buffer.
    CoveragePlane16& BuildPlainDab(const TmpPoint<float>& position, int pressure, TmpPoint<int>& offset,
                                         float angle, int half);

    // Settings.
    std::uint8_t grain = 0;
    std::uint8_t opacityByPressure = 0;
    std::uint8_t sizeByPressure = 0;
    Params params{};
    float defaultRadius = 1.0f;  // what a NaN radius in a loaded block becomes
    FBitmap* texture = nullptr;        // not owned
    FBitmap* randomTexture = nullptr;  // not owned
    CoveragePlane16 textureCoverage;
    CoveragePlane16 randomTextureCoverage;

    // The tip and its caches.
    FBitmap* tip = nullptr;  // owned 16-bit layer
    CoveragePlane16 tipCoverage;
    std::vector<std::unique_ptr<CoveragePlane16>> subPixel;  // j x j, row phase x j + column phase
    std::vector<std::unique_ptr<CoveragePlane16>> scaled;    // entry i: size 20 (i + 1), or null
    std::vector<std::unique_ptr<CoveragePlane16>> grainBuffers;
    struct SparsePixel {
        int x;
        int y;
        std::uint16_t value;
    };
    std::uint8_t sparse = 0;
    std::vector<SparsePixel> sparsePixels;
    std::int32_t subPixelSteps = 0;  // j
    std::int32_t dabExtent = 1;
    CoveragePlane16 rotatedTip;
    float rotatedAngle = 0;
    std::uint8_t rotatedValid = 0;
    TmpPoint<float> rotatedCentre;
    FBitmap* dabLayer = nullptr;  // owned; reused by every dab

private:
    CoveragePlane16& BuildUprightDab(const TmpPoint<float>& position, TmpPoint<int>& offset);
    CoveragePlane16& BuildPressedDab(const TmpPoint<float>& position, int pressure, TmpPoint<int>& offset);
    CoveragePlane16& BuildRotatedDab(const TmpPoint<float>& position, int pressure, TmpPoint<int>& offset,
                                     float angle, int half);
    const CoveragePlane16* TurnedTip(float angle, int half, CoveragePlane16& halfStorage, TmpPoint<float>& centre);
    CoveragePlane16& SplatSparseDab(const TmpPoint<float>& position, int pressure, TmpPoint<int>& offset,
                                    float angle, int half);
    void ApplyTextureCoverage(CoveragePlane16*& plane, const CoveragePlane16& pattern, TmpPoint<int> origin, int w,
                              int h);
};

// The application's pen form; the soft brush gives it a soft tip.
class CWFormPen : public Pinsel::FormPen {
public:
    using FormPen::FormPen;
    using FormPen::BuildDab;
    // Replaces the tip with a soft dab of the brush settings
    // (engine/layers/geometry/soft_dab.h) and rebuilds the caches, with
    // sub-pixel coverages when the dab has a falloff.
    void BuildDab(float radius, float hardness, float flatness, float angle);
};

// Reads a layer (a texture layer's first channel) into a coverage of its size.
void ReadTextureCoverage(FBitmap* layer, CoveragePlane16& out);

// Sub-pixel shift of a coverage by (fx, fy) into (w + 1) x (h + 1) samples.
void ShiftCoverage(const CoveragePlane16& source, float fx, float fy, CoveragePlane16& out);

// Union of the plane (at pos in the layer) into a one-channel layer:
// b + (65535 - b) x d / 65536.
void UnionCoverageInto(FBitmap* layer, TmpPoint<int> pos, const CoveragePlane16& plane);

}  // namespace VQ
