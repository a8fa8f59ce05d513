#include "engine/display/dc_base.h"

#include "engine/display/cache_view.h"

namespace VQ {

namespace {

class VisibleTilesScope {
public:
    VisibleTilesScope(CacheView& view, const TmpRect<int>& tiles) : view_(view), kept_(view.GetVisibleTiles()) {
        view.SetVisibleTiles(tiles);
    }
    ~VisibleTilesScope() { view_.SetVisibleTiles(kept_); }
    VisibleTilesScope(const VisibleTilesScope&) = delete;
    VisibleTilesScope& operator=(const VisibleTilesScope&) = delete;

private:
    CacheView& view_;
    TmpRect<int> kept_;
};

}  // namespace

int DCBase::DrawCacheViewRect(const TmpPoint<int>& origin, CacheView& view, const TmpRect<int>& rect, int budgetMs,
                              BorderPainter painter) {
    TmpRect<int> tiles;
    if (!ViewTileRange(view.GetScale(), rect, view.TileColumns(), view.TileRows(), tiles)) return 0;
    VisibleTilesScope scope(view, tiles);
    return DrawCacheView(origin, view, budgetMs, painter);
}

}  // namespace VQ
