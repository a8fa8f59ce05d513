#pragma once
// The drawing context through which the engine draws into a window, a
// printer or a bitmap. Colours are 0x00BBGGRR values. A host implements the
// primitives and BlitBands; drawing a layer or a cached view band by band is
// the same for every host and lives here.

#include <cstdint>
#include <memory>

#include "engine/core/array.h"
#include "engine/core/geometry.h"

namespace VQ {

class CacheView;
class DCBase;
class FBitmap;
class GStroke;
class PixBlk16;

// Paints one margin piece instead of the default painting: (context,
// rectangle, pointer to an integer 0, piece number).
using BorderPainter = void (*)(DCBase& dc, const TmpRect<int>& rect, int* zero, int piece);

// The background a layer is blended over: three planes, 16 bits.
struct DCBackground {
    const PixBlk16* red = nullptr;
    const PixBlk16* green = nullptr;
    const PixBlk16* blue = nullptr;
};

class DCBase {
public:
    virtual ~DCBase() = default;

    // 1: copy pen; any other value: the destination is inverted.
    virtual void SetDrawMode(int mode) = 0;
    virtual int SaveState() = 0;
    virtual void RestoreState(int state) = 0;
    // Intersects the clip with an inclusive rectangle.
    virtual void ClipRect(const TmpRect<int>& rect) = 0;
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y, std::uint32_t colour) = 0;
    virtual void SetPixel(int x, int y, std::uint32_t colour) = 0;
    void Line(int x1, int y1, int x2, int y2, std::uint32_t colour) {
        MoveTo(x1, y1);
        LineTo(x2, y2, colour);
    }
    virtual void DrawRect(int left, int top, int right, int bottom, std::uint32_t colour) = 0;
    virtual void FillRect(int left, int top, int right, int bottom, std::uint32_t colour) = 0;
    virtual void DrawEllipse(int left, int top, int right, int bottom, std::uint32_t colour) = 0;
    virtual void FillEllipse(int left, int top, int right, int bottom, std::uint32_t colour) = 0;
    // Points truncated; a closed list (flag set) repeats its first point.
    virtual void DrawPolyline(const TmpPolygon<float>& points, std::uint32_t colour) = 0;
    // One poly-Bezier: first point, then three per segment.
    virtual void DrawBezier(const TmpPolygon<float>& points, std::uint32_t colour) = 0;
    // count separate cubic segments of four points each.
    virtual void DrawBezierSegments(const TmpPoint<float>* points, std::uint32_t colour, int count) = 0;
    // Unconnected segments, one per pair of points.
    virtual void DrawSegments(const TmpPolygon<float>& pairs, std::uint32_t colour) = 0;
    // Outline shapes at a view scale plus offset, points floored.
    virtual void DrawOutline(const Array<GStroke*>& shapes, TmpPoint<float> offset, double scale,
                             std::uint32_t colour) = 0;

    // The layer at 1:1 over a background, band by band; types 8 and 16 map
    // through colour management, dither and correct as asked; clip in layer
    // pixels or null.
    virtual void DrawBitmap(TmpPoint<int> at, FBitmap* layer, const DCBackground& background, bool correct,
                            int ignored, bool dither, int type, const TmpRect<int>* clip);
    // Scale not exactly 1 stretches to trunc(scale x size); else DrawBitmap.
    virtual void DrawBitmapScaled(TmpPoint<int> at, FBitmap* layer, const DCBackground& background, float scale,
                                  bool correct, int ignored, bool dither, int type, const TmpRect<int>* clip);
    // The whole layer stretched to width x height, nearest neighbour.
    virtual void StretchBitmap(TmpPoint<int> at, FBitmap* layer, const DCBackground& background, int width,
                               int height, bool correct, int ignored, bool dither, int type, int ignored2);

    // Draws a cached view's layer tree with its device origin at view pixel
    // (0, 0), within a time budget; answers the number of tiles rendered.
    virtual int DrawCacheView(const TmpPoint<int>& origin, CacheView& view, int budgetMs, BorderPainter painter);

    // Red, then green, then blue planes of width x height bytes each.
    void BlitPlanes8(TmpPoint<int> at, const std::uint8_t* buffer, int width, int height);
    void BlitRGB8(TmpPoint<int> at, const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue,
                  int width, int height);
    void BlitRGB16(TmpPoint<int> at, const std::uint16_t* red, const std::uint16_t* green,
                   const std::uint16_t* blue, int width, int height);

    // Puts a bottom-up 24-bit band on the device at origin + bandOrigin:
    // srcWidth x srcLines of the bits (rows of `stride` bytes, the last
    // row first) scaled to dstWidth x dstHeight. Without bits only the
    // view's overlays of that area are drawn; with a view its overlays are
    // drawn over the band.
    virtual void BlitBands(TmpPoint<int> bandOrigin, TmpPoint<int> origin, int srcWidth, int srcLines,
                           int dstWidth, int dstHeight, const std::uint8_t* bits, int stride, CacheView* view) = 0;

    // Draws only the view tiles that cover a rectangle of engine pixels and
    // answers what DrawCacheView answers; 0 when the rectangle misses the
    // view. The view's own tile range is back in place afterwards, also when
    // drawing throws.
    int DrawCacheViewRect(const TmpPoint<int>& origin, CacheView& view, const TmpRect<int>& rect, int budgetMs,
                          BorderPainter painter);

protected:
    // The vector overlays of a view over one band: paths and guides drawn
    // white on a black overlay and XORed in, so crossing shapes stay
    // visible; then guide lists and feedback shapes inverting the
    // destination. For hosts' BlitBands.
    void DrawBandOverlays(TmpPoint<int> bandOrigin, TmpPoint<int> origin, int width, int height, CacheView& view);

    // A context over a black width x height bitmap whose top left is device
    // point `at` (it takes device coordinates). Hosts without bitmaps answer
    // null, and the overlay then inverts the device directly.
    virtual std::unique_ptr<DCBase> CreateOverlay(TmpPoint<int> at, int width, int height);
    // XORs an overlay made by CreateOverlay onto the device where it was put.
    virtual void XorOverlay(DCBase& overlay);
};

}  // namespace VQ
