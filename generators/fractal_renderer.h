#pragma once
// The fractal generator without its window: the settings handed in by the
// fractal command, the preparation of the rendering state and the final
// square picture.

#include <cstdint>

#include "engine/core/geometry.h"
#include "generators/folder_pair.h"
#include "generators/fractal_param.h"

namespace VQ {

class FBitmap;
class Pinsel;

class FractalRenderer {
public:
    // settings: the program-wide record the dialog edits (kept by the caller).
    explicit FractalRenderer(const FractalSettings& settings) : settings_(&settings) {}

    void SetPainting(Pinsel* host) { host_ = host; }
    void SetTargetSize(int width, int height) {
        targetWidth = width;
        targetHeight = height;
    }
    void SetFolders(const FolderPair& pair) { folders = pair; }
    void SetColors(const GradColor16& first, const GradColor16& second) { coloring.SetColors(first, second); }

    // Loads kind, N, region and constant from the settings and sets the
    // steps and counters for the current block size and image size.
    void PrepareRender();
    GradColor16 ColorForCount(int x, int y, int count) const { return coloring.ColorForCount(x, y, count); }
    // The side x side picture (side = the larger target side), placed so that
    // it is centred on the target; the caller owns it.
    FBitmap* RenderOutput();

    FractalParam param;
    FractalColoring coloring;
    FolderPair folders;
    std::int32_t targetWidth = 1, targetHeight = 1;
    std::int32_t outputWidth = 0, outputHeight = 0;
    TmpPoint<int> outputOffset{0, 0};

private:
    const FractalSettings* settings_;
    Pinsel* host_ = nullptr;
};

}  // namespace VQ
