/*
 * Each override appends a Call, named after the method and holding its numeric arguments, to
 * calls. Only FillRect and BlitBands also change the canvas, so shapes, lines and single pixels
 * are logged but never drawn. Tests read calls, Count, blits and At afterwards. The canvas is
 * row-major, width by height, and starts filled with the constructor's colour.
 */
#pragma once
// A drawing context for tests: records every call and keeps the bands it
// is given on a canvas of 0x00BBGGRR pixels, so tests see what a screen
// would show without a toolkit.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/display/dc_base.h"

namespace VQ::Testing {

// One record per BlitBands call; the bits and the view are kept only as whether they were given.
struct BandBlit {
    TmpPoint<int> bandOrigin, origin;
    int srcWidth = 0, srcLines = 0, dstWidth = 0, dstHeight = 0;
    bool hasBits = false;
    bool hasView = false;
};

class RecordingDC : public DCBase {
public:
    // The canvas size is computed in size_t; with the default 0 x 0 canvas every Put is dropped.
    RecordingDC(int width = 0, int height = 0, std::uint32_t fill = 0)
        : width(width), height(height), canvas(static_cast<std::size_t>(width) * height, fill) {}

    void SetDrawMode(int mode) override { Note("SetDrawMode", {mode}); }
    // Returns 1, 2, 3 ... for successive saves; RestoreState does not lower the count.
    int SaveState() override {
        Note("SaveState", {});
        return ++states;
    }
    void RestoreState(int state) override { Note("RestoreState", {state}); }
    void ClipRect(const TmpRect<int>& r) override { Note("ClipRect", {r.x1, r.y1, r.x2, r.y2}); }
    void MoveTo(int x, int y) override { Note("MoveTo", {x, y}); }
    void LineTo(int x, int y, std::uint32_t c) override { Note("LineTo", {x, y, static_cast<std::int64_t>(c)}); }
    void SetPixel(int x, int y, std::uint32_t c) override { Note("SetPixel", {x, y, static_cast<std::int64_t>(c)}); }
    void DrawRect(int l, int t, int r, int b, std::uint32_t c) override { Note("DrawRect", {l, t, r, b, c}); }
    void FillRect(int l, int t, int r, int b, std::uint32_t c) override {
        Note("FillRect", {l, t, r, b, c});
        // Both corners are inclusive: FillRect(0, 0, 1, 1) paints four pixels, and nothing is
        // painted when r < l or b < t.
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x) Put(x, y, c);
    }
    void DrawEllipse(int l, int t, int r, int b, std::uint32_t c) override { Note("DrawEllipse", {l, t, r, b, c}); }
    void FillEllipse(int l, int t, int r, int b, std::uint32_t c) override { Note("FillEllipse", {l, t, r, b, c}); }
    // Polygon calls keep only the point count and colour, not the points.
    void DrawPolyline(const TmpPolygon<float>& p, std::uint32_t c) override { Note("DrawPolyline", {p.Count(), c}); }
    void DrawBezier(const TmpPolygon<float>& p, std::uint32_t c) override { Note("DrawBezier", {p.Count(), c}); }
    void DrawBezierSegments(const TmpPoint<float>*, std::uint32_t c, int count) override {
        Note("DrawBezierSegments", {count, c});
    }
    void DrawSegments(const TmpPolygon<float>& p, std::uint32_t c) override { Note("DrawSegments", {p.Count(), c}); }
    // The offset is truncated to whole pixels and the width argument is not recorded.
    void DrawOutline(const Array<GStroke*>& shapes, TmpPoint<float> offset, double, std::uint32_t c) override {
        Note("DrawOutline", {shapes.Count(), static_cast<std::int64_t>(offset.x), static_cast<std::int64_t>(offset.y), c});
    }
    // Copies the band onto the canvas (nearest neighbour when scaled).
    void BlitBands(TmpPoint<int> bandOrigin, TmpPoint<int> origin, int srcWidth, int srcLines, int dstWidth,
                   int dstHeight, const std::uint8_t* bits, int stride, CacheView* view) override;

    // At does no bounds check, unlike Put.
    std::uint32_t At(int x, int y) const { return canvas[static_cast<std::size_t>(y) * width + x]; }
    void Put(int x, int y, std::uint32_t c) {
        if (x >= 0 && y >= 0 && x < width && y < height) canvas[static_cast<std::size_t>(y) * width + x] = c;
    }
    int Count(const std::string& op) const;

    // Arguments are widened to int64 so colours and coordinates share one list.
    struct Call {
        std::string op;
        std::vector<std::int64_t> args;
    };
    std::vector<Call> calls;
    std::vector<BandBlit> blits;
    int width, height;
    std::vector<std::uint32_t> canvas;
    int states = 0;
    // Draws the view's overlays into bands, as a screen host does.
    bool drawOverlays = false;

private:
    void Note(const char* op, std::vector<std::int64_t> args) { calls.push_back({op, std::move(args)}); }
};

}  // namespace VQ::Testing
