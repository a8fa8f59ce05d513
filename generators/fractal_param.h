#pragma once
// The fractal generator's settings, its rendering state with the seven
// escape-count formulas, and the ten colourings of a count.

#include <atomic>
#include <cstdint>

#include "generators/tool_gradation.h"

namespace VQ {

// The program-wide settings the fractal dialog edits; they last for the run.
struct FractalSettings {
    std::int32_t kind = 0;
    std::int32_t coloringType = 0;
    std::int32_t colorStep = 50;
    std::int32_t maxIterations = 100;
    double x0 = -2.2, x1 = 0.8;  // real axis, left to right edge
    double y0 = -1.5, y1 = 1.5;  // imaginary axis, top to bottom edge
    double constantRe = 0.0, constantIm = 0.0;
    std::int32_t previewWidth = 100, previewHeight = 100;
    std::int32_t showDocumentSize = 0;
};

// The rendering state: the point whose count comes next and its stepping.
struct FractalParam {
    std::int32_t kind = 0;
    double xMin = -2.0, xMax = 1.0, yMin = -1.5, yMax = 1.5;
    double constantRe = 0.0, constantIm = 0.0;  // (a, b)
    std::int32_t imageWidth = 100, imageHeight = 100;
    double size = 100.0;
    double dx = 0.0, dy = 0.0;
    double cx = 0.0, cy = 0.0;  // current point
    double rowStartX = 0.0, rowStartY = 0.0;
    std::int32_t maxCount = 100;  // N
    std::int32_t blockSize = 1;
    std::int32_t power = 1;
    std::int32_t columnsLeft = 0, rowsLeft = 0;
    std::int32_t columnsPerRow = 0, rowsPerPass = 0;
    std::int32_t lastCount = 0;

    // Escape counts at the current point: 0 when it does not escape (or
    // converge, kind 5) within N iterations, else the iteration (from 1)
    // after which the test first held. N below 1 gives 0.
    int EscapeKind0() const;
    int EscapeKind0Power() const;  // z^(power + 1) + c
    int EscapeKind1() const;
    int EscapeKind2() const;
    int EscapeKind3() const;
    int EscapeKind4() const;
    int EscapeKind5() const;
    int EscapeKind6() const;
    // The formula of the kind (kinds outside 0..6 give 0).
    int Escape() const;
    // Escape calls so far in the process: a recolouring must iterate
    // nothing, and tests read it to see that.
    static std::atomic<std::uint64_t>& EscapeCalls();
    // One pixel (block) to the right; after the row's last one, back to the
    // row start one step down.
    void Advance();
};

// Colours of escape counts (count 0 is black in every colouring).
struct FractalColoring {
    std::int32_t coloringType = 0;
    std::int32_t colorStep = 50;
    std::int32_t maxIterations = 100;  // M
    GradColor16 color1, color2;
    float hue1 = 0.0f;  // degrees, of color1
    std::int32_t pictureWidth = 100, pictureHeight = 100;

    // Stores both colours and the first one's hue.
    void SetColors(const GradColor16& first, const GradColor16& second);
    // x, y: pixel, y from the top.
    GradColor16 ColorForCount(int x, int y, int count) const;
};

}  // namespace VQ
