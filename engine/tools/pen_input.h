#pragma once
// The freehand pen input: turns pointer and tablet positions into dabs of
// the pen form, gathers them in a stroke buffer as large as the document
// and re-applies the buffer through the composition after each segment, so
// the layer always shows the pixels from before the stroke composed once
// with the stroke's coverage.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/layers/compose/coverage_plane.h"
#include "engine/tools/area_forms.h"
#include "engine/tools/commands.h"

namespace VQ {

class Pinsel::UIPen : public Pinsel::UI {
public:
    // The stored parameter block, 40 bytes, little-endian.
    struct Params {
        std::int32_t axisLock = 0;  // 0 free, 1 horizontal, 2 vertical
        std::uint8_t outlineCursor = 1;
        std::uint8_t outlineWhilePainting = 0;
        std::uint8_t interpolate = 1;
        std::uint8_t smudge = 0;
        std::uint8_t clone = 0;
        std::uint8_t smooth = 1;
        std::uint8_t repeat = 0;
        std::uint8_t buildUp = 0;
        std::uint8_t buildUpBlend = 0;
        std::uint8_t curveMode = 0;
        std::uint8_t curveWidthByPressure = 1;
        std::uint8_t reserved = 0;
        float curveSideOffset = 16.0f;
        float curveMinStep = 16.0f;
        float spacing = 0.0f;  // 0: the form's spacing
        std::int32_t repeatInterval = 100;
        std::uint8_t fadeOut = 0;
        std::uint8_t pad[3] = {0, 0, 0};
        std::int32_t fadeLength = 100;
    };
    static_assert(sizeof(Params) == 40);

    // The dab blend of a build-up with blend (dimmed multiply).
    static constexpr std::int32_t kBuildUpBlend = 10;

    UIPen() = default;
    ~UIPen() override;
    UIPen(const UIPen&) = delete;
    UIPen& operator=(const UIPen&) = delete;

    bool OnButtonDown(Owner, Pinsel*, const Point&, int, bool, int) override;
    bool OnButtonUp(Owner, Pinsel*, const Point&, int, bool, int) override;
    bool OnMove(Owner, Pinsel*, const Point&, int, bool, int) override;
    bool OnIdle(Owner, Pinsel*) override;
    bool OnTimer(Owner, Pinsel*) override;
    void* GetParamBlock(std::int32_t& size) override {
        size = sizeof(Params);
        return &params;
    }
    // Mends a block read from a file.
    void OnParamsLoaded() override;
    bool AcceptsForm(FormBase* form) override { return dynamic_cast<FormBasePen*>(form) != nullptr; }
    bool WantsPixelCentre(FormBase* form) override;

    // ---- stroke rendering ----
    // One dab of a segment, built before any is drawn.
    struct DabRecord {
        int pressure;
        TmpPoint<float> position;
        float angle;
        int half;  // 0 whole; 1, 2 the halves of a corner sweep
    };
    // Straight segment; answers the last dab's position (from without one).
    TmpPoint<float> PlaceDabs(Owner owner, Pinsel* engine, int& pressure, const TmpPoint<float>& from,
                              const TmpPoint<float>& to, float spacing, bool direct, FormBasePen* pen,
                              TmpRect<int>& dirty);
    // A cubic segment of the curve mode.
    TmpPoint<float> PlaceCurveDabs(Owner owner, Pinsel* engine, int& pressure, const TmpPoint<float>& from,
                                   const TmpPoint<float>& to, float spacing, bool direct, FormBasePen* pen,
                                   TmpRect<int>& dirty);
    static bool SmoothControlPoints(const TmpPoint<float>& previous, const TmpPoint<float>& last,
                                    const TmpPoint<float>& next, TmpPoint<float>& c1, TmpPoint<float>& c2);
    int FadeDabCount(FormBasePen* pen);
    // The faded pressure of the next dab (advances the fade counter).
    int Fade(FormBasePen* pen, int pressure);
    // Unions a dab layer's coverage into the stroke buffer.
    void StampDab(FBitmap* dab, std::uint16_t dabPressure, TmpRect<int>& dirty);
    // Re-applies the stroke buffer over the dirty rectangle.
    void ApplyStroke(Owner owner, Pinsel* engine, const TmpRect<int>& dirty, bool trackUndo);
    // The composition over a rectangle of the target (build-up in slices).
    void ApplyCoverage(Owner owner, Pinsel* engine, Compose* composition, const TmpRect<int>& apply,
                       const TmpPoint<int>& at);

    Params params;

    // Stroke state.
    TmpPoint<float> lastPoint;
    std::int32_t dabCounter = 0;
    FBitmap* strokeBuffer = nullptr;  // owned, press to release
    std::uint16_t lastDabPressure = 0;
    std::uint8_t cursorShown = 0;
    std::uint16_t lastPressure = 0xFFFF;
    std::uint8_t lastTablet = 0;
    std::uint32_t lastDabTime = 0;
    TmpPoint<float> previousPoint;
    std::uint8_t previousValid = 0;
    TmpPoint<float> previousDab;
    TmpPoint<float> currentDab;
    std::uint8_t hasPreviousDab = 0;
    RefBitmap cloneSource;
    TmpPoint<float> sourcePoint;
    TmpPoint<float> destinationAnchor;
    std::uint8_t anchorSet = 0;
    CoveragePlane16 lastDabPlane;
    TmpPoint<int> lastDabOrigin;
    std::uint8_t directionValid = 0;
    float previousDirection = 0;
    std::int32_t fadeCounter = 1;
    TmpPoint<float> curveHandle;

    // Moves colour along the dab positions straight in the target layer
    // (document coordinates), through a working copy that is blended back
    // through the selection once.
    void SmudgeDabs(Owner owner, Pinsel* engine, FormBasePen* pen, const std::vector<DabRecord>& records,
                    TmpRect<int>& dirty);

private:
    class WorkingArea;
    // The records of a segment drawn in order: plain dabs gathered in one
    // working area of the stroke buffer, smudged or cloned.
    void RenderDabs(Owner owner, Pinsel* engine, FormBasePen* pen, const std::vector<DabRecord>& records,
                    const TmpRect<int>& hint, TmpRect<int>& dirty);
    // One dab at a position: into the stroke buffer (through the working
    // area when given) or copied from the source (clone).
    void PlaceOneDab(Owner owner, Pinsel* engine, FormBasePen* pen, const TmpPoint<float>& position, int pressure,
                     float angle, int half, TmpRect<int>& dirty, WorkingArea* area = nullptr);
    void CloneDab(Owner owner, Pinsel* engine, FBitmap* dab, const TmpPoint<float>& dabPosition);
    // The box of the points grown by the pen's reach, document pixels.
    static TmpRect<int> ReachBox(FormBasePen* pen, std::initializer_list<TmpPoint<float>> points);
    void FinishSegment(Owner owner, Pinsel* engine, const TmpPoint<float>& last, int pressure, bool eraser,
                       bool direct, const TmpRect<int>& dirty);
    // A move while the button is down: the axis lock, then the dabs up to p.
    void StrokeTo(Owner owner, Pinsel* engine, FormBasePen* pen, Point& p, int pressure, bool eraser);
    // The interpolated dabs from the last point to p (curve, smoothed or straight).
    void InterpolateTo(Owner owner, Pinsel* engine, FormBasePen* pen, const Point& p, int pressure, bool eraser,
                       float dist, float s);
    static std::vector<TmpPoint<float>> SmoothedPolyline(std::vector<TmpPoint<float>> poly, float limit, int rounds);
    void ShowCursor(Pinsel* engine, const TmpPoint<float>& position, int pressure);
    FBitmap* CloneLayer() const;
};

}  // namespace VQ
