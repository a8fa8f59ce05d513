/*
 * Installs, once, the layer tree's display-cache maker and type-2 resize scaler maker, and gives
 * the display tile pool its start budget. SizeDisplayTilePoolForViews installs the hooks and then
 * grows that pool to view size. ViewResizeScaler adapts FBFreeBlk resampling to the
 * ResizeTileScaler interface by copying its colour and alpha tiles into the four output blocks.
 */
#include "engine/display/display_hooks.h"

#include "engine/display/display_tile_cache.h"
#include "engine/display/fb_free_blk.h"
#include "engine/pixels/display_tile_pool.h"

namespace VQ {

namespace {

class ViewResizeScaler : public ResizeTileScaler {
public:
    ViewResizeScaler(FBitmap* layer, double scaleX, double scaleY) : scaler_(layer, scaleX, scaleY, true) {}

    void RenderTileRGB(TmpPoint<int> tileOrigin, PixBlk16& red, PixBlk16& green, PixBlk16& blue,
                       PixBlk16& mask) override {
        PixBlk16Triple colour(0);
        PixBlk16 alpha(0);
        scaler_.ResampleLayerTile16(tileOrigin, colour, alpha);
        red = colour.red;
        green = colour.green;
        blue = colour.blue;
        mask = alpha;
    }

private:
    FBFreeBlk scaler_;
};

constexpr int kStartDisplayTileBudget = 20;

}  // namespace

ResizeTileScaler* MakeViewResizeScaler(FBitmap* layer, double scaleX, double scaleY) {
    return new ViewResizeScaler(layer, scaleX, scaleY);
}

void InstallDisplayHooks() {
    static bool installed = false;
    // A static flag makes later calls return, so the start budget is not reapplied over a size
    // chosen since.
    if (installed) return;
    installed = true;
    SetTileDisplayCacheMaker(&NewPooledTileDisplayCache);
    SetResizeTileScalerMaker(&MakeViewResizeScaler);
    // The pool is built without a budget; the first installation gives it
    // its start budget, later sizing is the application's.
    SetDisplayTileCacheSize(kStartDisplayTileBudget);
}

void SizeDisplayTilePoolForViews() {
    InstallDisplayHooks();
    // Budget() is in bytes at 32768 per unit; a pool already at or above 1024 units (32 MB) is
    // left alone.
    if (DisplayTilePool::Instance().Budget() < kViewDisplayTileBudget * 32768)
        SetDisplayTileCacheSize(kViewDisplayTileBudget);
}

}  // namespace VQ
