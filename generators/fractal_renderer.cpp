/*
 * Copies the shared settings into the escape state and the colouring, then renders the final
 * square picture. PrepareRender works from param's block size, size and image sizes. RenderOutput
 * sets these to the square side and block size 1 before calling it.
 */
#include "generators/fractal_renderer.h"

#include "engine/layers/tree/fbitmap.h"
#include "generators/square_picture.h"

namespace VQ {

void FractalRenderer::PrepareRender() {
    const FractalSettings& s = *settings_;
    param.kind = s.kind;
    param.maxCount = s.maxIterations;
    param.xMin = s.x0;
    param.xMax = s.x1;
    param.yMin = s.y0;
    param.yMax = s.y1;
    param.constantRe = s.constantRe;
    param.constantIm = s.constantIm;
    // A block size below 1 counts as 1. Columns and rows round up: 37 pixels in blocks of 8 give
    // 5.
    const int block = param.blockSize < 1 ? 1 : param.blockSize;
    param.dx = (param.xMax - param.xMin) / param.size * block;
    param.dy = (param.yMax - param.yMin) / param.size * block;
    param.cx = param.rowStartX = param.xMin;
    param.cy = param.rowStartY = param.yMin;
    param.columnsPerRow = param.columnsLeft = (param.imageWidth + block - 1) / block;
    param.rowsPerPass = param.rowsLeft = (param.imageHeight + block - 1) / block;

    coloring.coloringType = s.coloringType;
    coloring.colorStep = s.colorStep;
    coloring.maxIterations = s.maxIterations;
}

FBitmap* FractalRenderer::RenderOutput() {
    const int side = SquarePictureSide(targetWidth, targetHeight);
    outputWidth = outputHeight = side;
    coloring.pictureWidth = coloring.pictureHeight = side;
    param.blockSize = 1;
    param.imageWidth = param.imageHeight = side;
    param.size = side;
    PrepareRender();
    // The callback does not use x and y to find the point. It takes the escape count at the
    // current point, keeps it as lastCount, advances, and colours by that count, so pixels must
    // arrive in the order Advance walks.
    FBitmap* picture = RenderSquarePicture(targetWidth, targetHeight, host_, [&](int x, int y) {
        const int count = param.Escape();
        param.lastCount = count;
        param.Advance();
        return ColorForCount(x, y, count);
    });
    outputOffset = picture->offset;
    return picture;
}

}  // namespace VQ
