#pragma once
// The receiver that paints vector content into one piece (at most
// 1000 x 1000 pixels) of a raster layer: filled shapes, pictures through
// meshes and batched text with bold, edge, shadow and underline, composed
// straight-alpha source-over into the piece's alpha and colour planes and
// finally written into the layer's mask and planes.

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/core/geometry.h"
#include "engine/layers/compose/coverage_plane.h"
#include "engine/vector/render_stroke.h"

namespace VQ {

class FBitmap;
class PaintValue;

// Fills three planes of width x height with a gradation of the paint value
// running from start to end (its colour table and shape kind). The filter
// library installs the full gradation renderer; until then a linear ramp is
// drawn. False leaves the planes alone.
using GradationPainter = bool (*)(const PaintValue& paint, int width, int height, TmpPoint<float> start,
                                  TmpPoint<float> end, CoveragePlane8& red, CoveragePlane8& green,
                                  CoveragePlane8& blue);
inline GradationPainter& InstalledGradationPainter() {
    static GradationPainter painter = nullptr;
    return painter;
}

// How pictures are resampled where they are drawn smaller or larger than
// their pixels (the application's interpolation setting): 0 averaged and
// interpolated, 1 the nearest pixel. The stored picture keeps its pixels.
inline std::atomic<int>& PictureResampling() {
    static std::atomic<int> type{0};
    return type;
}

// The start corner and the end point of a gradation at an angle (degrees)
// over a width x height plane; kept in single precision so that an angle on
// a quadrant boundary starts where it always has.
void GradationEnds(float angle, int width, int height, TmpPoint<float>& start, TmpPoint<float>& end);

class RenderStrokeFBitmap : public FStroke::RenderStroke {
public:
    // The piece is an inclusive rectangle of the target's pixels.
    RenderStrokeFBitmap(FBitmap* target, const TmpRect<int>& piece, bool hardEdged);
    ~RenderStrokeFBitmap() override;

    void Begin(FStroke::RenderContext context) override;
    void End(FStroke::RenderContext context) override;
    void FillPolygons(FStroke::RenderContext context, const TmpPolyPolygon<float>& polygons, FStroke::Cat* paint,
                      float opacity, std::int32_t mode) override;
    void AddGlyph(FStroke::RenderContext context, const TmpPolyPolygon<float>& contours,
                  std::uint16_t opacity) override;
    void SetColor(FStroke::RenderContext, const std::uint16_t (&rgba)[4], const PaintValue* paint) override;
    void SetEdgeColor(FStroke::RenderContext, const std::uint16_t (&rgba)[4], const PaintValue* paint) override;
    void SetShadowColor(FStroke::RenderContext, const std::uint16_t (&rgba)[4], const PaintValue* paint) override;
    void SetUnderlineColor(FStroke::RenderContext, const std::uint16_t (&rgba)[4], const PaintValue* paint) override;
    void SetFontSize(FStroke::RenderContext, float size) override;
    void SetFontBody(FStroke::RenderContext, bool on) override;
    void SetBold(FStroke::RenderContext, bool on, float amount) override;
    void SetUnderline(FStroke::RenderContext, bool on, float thickness, std::int32_t second) override;
    void SetEdge(FStroke::RenderContext, bool on, float width) override;
    void SetShadow(FStroke::RenderContext, bool on, float dx, float dy, std::int32_t third) override;
    void DrawBitmapMesh(FStroke::RenderContext context, const MeshPatch* grid, const TmpPolygon<float>* quad,
                        std::int32_t columns, std::int32_t rows, FStroke::Attr* picture) override;

    // Fills the paint planes (the size of `coverage`) with the gradation,
    // which runs across `gradationBox` (coverage coordinates; the coverage
    // itself when the box is not valid).
    void PaintGradation(const PaintValue& paint);
    // Composes the pending glyphs; without final the batch is also closed.
    void FlushGlyphs(bool final);
    // Alpha into the target's mask, colour into its three planes.
    void WriteToLayer();

    // Straight-alpha source-over of a coverage plane painted with the paint
    // planes (same size as the coverage) at a piece position.
    void Compose(const CoveragePlane8& source, TmpPoint<int> at);
    void ComposeFlatPaint(const CoveragePlane8& source, TmpPoint<int> at, int xs, int ys, int xe, int ye,
                          std::uint8_t* a, std::uint8_t* const* planes);

    TmpPoint<int> pieceOrigin;
    CoveragePlane8 resultAlpha;
    CoveragePlane8 resultRed;
    CoveragePlane8 resultGreen;
    CoveragePlane8 resultBlue;
    CoveragePlane8 coverage;
    // The whole shape or glyph batch the coverage was clipped from, so that a
    // gradation runs the same across every piece it is drawn in.
    TmpRect<int> gradationBox;
    CoveragePlane8 work;
    CoveragePlane8 paintRed;
    CoveragePlane8 paintGreen;
    CoveragePlane8 paintBlue;
    CoveragePlane8 weight;
    CoveragePlane8 edgePlane;

    // ---- text state ----
    struct TextPaint {
        std::uint16_t rgba[4] = {0, 0, 0, 0xFFFF};
        PaintValue* paint = nullptr;
    };
    std::uint8_t pending = 0;
    std::uint16_t batchOpacity = 0xFFFF;
    TextPaint textColor;
    TextPaint edgeColor;
    TextPaint shadowColor;
    TextPaint underlineColor;
    std::uint8_t fontBody = 1;
    float fontSize = 0.0f;
    std::uint8_t bold = 0;
    float boldAmount = 0.0f;
    std::uint8_t underline = 0;
    float underlineWidth = 0.0f;
    std::int32_t underlineValue2 = 0;
    std::uint8_t edge = 0;
    float edgeWidth = 0.0f;
    std::uint8_t shadow = 0;
    float shadowX = 0.0f;
    float shadowY = 0.0f;
    std::int32_t shadowValue3 = 0;
    std::vector<TmpPolyPolygon<float>> pendingGlyphs;
    TmpRect<float> pendingBounds;
    // Batches composed so far.
    std::int32_t flushCount = 0;

    FBitmap* target = nullptr;

private:
    bool SetPaint(TextPaint& slot, const std::uint16_t (&rgba)[4], const PaintValue* paint);
    // Adds each polygon's coverage into `coverage`, placed at `at`.
    void AddEachPolygon(const TmpPolyPolygon<float>& polygons, TmpPoint<int> at);
    // Colour planes of the coverage's size from a flat colour or a gradation.
    void Paint(const TextPaint& slot);
    // The steps of a flush, over the batch's planes.
    void ComposeUnderline(int pieceW, int pieceH);
    void GrowBold(int B);
    void MakeEdgePlane(int e, int W, int H);
    void ComposeBatch(TmpPoint<int> o, int sx, int sy, int W, int H);
    void ClearPaints();
};

// Builds the band of the receiver's open underline run (mapped through its
// mesh, moved by its offset); with close the run ends.
void BuildUnderline(FStroke::RenderStroke& receiver, TmpPolyPolygon<float>& out, bool close);

}  // namespace VQ
