#pragma once
// Lens flare: a glow, a wide halo, a thin ring, random rays and a chain of
// ghost elements on the line from the light source through a second point
// and on its mirror image, all screened onto the layer.
#include <cstdint>
#include <vector>

#include "artfilters/filters/light_blend.h"
#include "engine/filters/filter_direct.h"

// The stored record (36 bytes): id, colour kind 0..2, brightness 1..100,
// shape (0 circles, 1 pentagons, 2 hexagons), then five floats: light
// source x, y and second point x, y in per cent of the area, glow size in
// per cent of its larger side.
inline constexpr std::int32_t kLensFlareRecordId = 3244;
inline constexpr int kLensFlareRecordFields = 9;
enum LensFlareField { kLfId, kLfColorKind, kLfBrightness, kLfShape, kLfX1, kLfY1, kLfX2, kLfY2, kLfSize };
extern const std::int32_t kLensFlareDefaults[kLensFlareRecordFields];
float LensFlareFloat(const std::int32_t* record, int field);
void SetLensFlareFloat(std::int32_t* record, int field, float value);

// What a run derives from the settings and the area's size.
struct LensFlareGeometry {
    int w = 0, h = 0, m = 0;
    int cx = 0, cy = 0, p2x = 0, p2y = 0;
    int r = 0, rh = 0, rr = 0, q = 0;
    int progressTotal = 0;
};

class FilterLensFlare : public VQ::FilterCommonFunction {
public:
    FilterLensFlare() = default;
    const char* ClassName() const override { return "FilterLensFlare"; }
    const char* DisplayName() override;
    bool VetoDirect() override { return false; }
    std::uint32_t SupportedColorModes() override { return 4; }
    bool ProcessWhole(VQ::Pinsel* engine, const VQ::TmpRect<int>& area, const VQ::TmpRect<int>& area2) override;

    void SetParams(int colorKind, float x1, float y1, float x2, float y2, float size, int brightness, int shape);
    LensFlareGeometry Geometry(int width, int height) const;
    // The glow profile for a brightness (257 values).
    static std::vector<std::uint32_t> GlowProfile(int brightness);

    int colorKind_ = 1;
    float x1_ = 20.0f, y1_ = 20.0f, x2_ = 80.0f, y2_ = 80.0f, size_ = 30.0f;
    int brightness_ = 100, shape_ = 0;

private:
    void Plot(int x, int y, float t);
    void DrawGlow(VQ::Pinsel* engine, int kind);
    void DrawHalo(VQ::Pinsel* engine);
    void DrawRing(VQ::Pinsel* engine);
    void Disc(int ex, int ey, int rad);
    void Polygon(int ex, int ey, int rad, int corners);
    void Sphere(int ex, int ey, int rad);
    void RainbowRing(int ex, int ey, int rad);
    void Rays();
    LensFlareGeometry g_;
    VQ::TmpPoint<int> origin_;
    LightColor light_{};
};

class FilterLensFlareWithData : public FilterLensFlare {
public:
    const char* ClassName() const override { return "FilterLensFlareWithData"; }
};

// A record restored from disk: the colour kind and shape index tables, so
// they are held to 0..2; brightness to 1..100; floats that are no numbers
// take their defaults.
void ClampLensFlareRecord(std::int32_t* record);
// The engine filter of a record: null unless its id is the lens flare's.
FilterLensFlareWithData* MakeLensFlareFilter(const std::int32_t* record);
