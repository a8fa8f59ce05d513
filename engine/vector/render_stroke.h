#pragma once
// The receiver of text layout and path painting. The layout hands it every
// line, style change and placed glyph; what it does with them (paint into a
// layer, only measure) is up to the receiver. Every operation gets the
// caller's pass-through context word first; the base ignores them all.

#include <cstdint>

#include "engine/core/geometry.h"

namespace VQ {
class PaintValue;
struct MeshPatch;
}  // namespace VQ

namespace VQ::FStroke {

class Attr;
class Cat;

using RenderContext = std::intptr_t;

class RenderStroke {
public:
    explicit RenderStroke(bool hardEdged = false) : aliased(hardEdged ? 1 : 0) {}
    RenderStroke(const RenderStroke&) = delete;
    RenderStroke& operator=(const RenderStroke&) = delete;
    virtual ~RenderStroke() = default;

    virtual void BeginLine(RenderContext /*context*/, std::int32_t /*line*/, const TmpRect<float>& /*box*/,
                           float /*length*/, float /*largestSize*/, float /*largestLeading*/, float /*largestAscent*/,
                           float /*largestDescent*/) {}
    virtual void Begin(RenderContext /*context*/) {}
    virtual void End(RenderContext /*context*/) {}
    // mode 0: the polygons are one shape; 1: each polygon by itself.
    virtual void FillPolygons(RenderContext /*context*/, const TmpPolyPolygon<float>& /*polygons*/, Cat* /*paint*/,
                              float /*opacity*/, std::int32_t /*mode*/) {}
    virtual void AddGlyph(RenderContext /*context*/, const TmpPolyPolygon<float>& /*contours*/,
                          std::uint16_t /*opacity*/) {}
    virtual void SetColor(RenderContext /*context*/, const std::uint16_t (&/*rgba*/)[4], const PaintValue* /*paint*/) {}
    virtual void SetFontName(RenderContext /*context*/, const char* /*face*/) {}
    virtual void SetCharSpace(RenderContext /*context*/, float /*spacing*/) {}
    virtual void SetFontSize(RenderContext /*context*/, float /*size*/) {}
    virtual void SetOpacity(RenderContext /*context*/, std::uint16_t /*opacity*/) {}
    virtual void SetItalic(RenderContext /*context*/, bool /*on*/) {}
    virtual void SetFontBody(RenderContext /*context*/, bool /*on*/) {}
    virtual void SetBold(RenderContext /*context*/, bool /*on*/, float /*amount*/) {}
    virtual void SetUnderline(RenderContext /*context*/, bool /*on*/, float /*thickness*/, std::int32_t /*second*/) {}
    virtual void SetEdge(RenderContext /*context*/, bool /*on*/, float /*width*/) {}
    // The offset is already turned into the text's axes.
    virtual void SetShadow(RenderContext /*context*/, bool /*on*/, float /*dx*/, float /*dy*/, std::int32_t /*third*/) {}
    virtual void SetUnderlineColor(RenderContext /*context*/, const std::uint16_t (&/*rgba*/)[4],
                                   const PaintValue* /*paint*/) {}
    virtual void SetEdgeColor(RenderContext /*context*/, const std::uint16_t (&/*rgba*/)[4],
                              const PaintValue* /*paint*/) {}
    virtual void SetShadowColor(RenderContext /*context*/, const std::uint16_t (&/*rgba*/)[4],
                                const PaintValue* /*paint*/) {}
    virtual void DrawBitmapMesh(RenderContext /*context*/, const MeshPatch* /*grid*/,
                                const TmpPolygon<float>* /*quad*/, std::int32_t /*columns*/, std::int32_t /*rows*/,
                                Attr* /*picture*/) {}

    // Maps a point of the layout box's unit square (already divided) through
    // the mesh in use; the clamped grid mapping extrapolates off the grid.
    TmpPoint<float> MapUnitPoint(float u, float v) const;

    std::int32_t meshCols = 0;
    std::int32_t meshRows = 0;
    const MeshPatch* meshGrid = nullptr;
    const TmpPolygon<float>* meshQuad = nullptr;
    std::uint8_t sourceDirection = 0;
    std::uint8_t underlineOn = 0;
    TmpPoint<float> underlineStart;
    TmpPoint<float> underlineEnd;
    float underlineThickness = 0.0f;
    TmpPoint<float> quadCorners[4];
    std::uint8_t isPlainQuad = 0;
    TmpRect<float> layoutBox;
    TmpPoint<float> offset;
    std::uint8_t aliased = 0;
};

}  // namespace VQ::FStroke
