#include "engine/display/cache_view_base.h"

#include "engine/display/display_conversion.h"

namespace VQ {

namespace {
constexpr int kTileSize = FBitmap::kTileSize;
}  // namespace

CacheViewBase::CacheViewBase(FBitmap* layer) : CacheFBitmap(layer), repaint_(layer) {
    const PixBlk16Triple& board = CheckerboardBlock();
    checkerboard.red.FromPixBlk16(board.red);
    checkerboard.green.FromPixBlk16(board.green);
    checkerboard.blue.FromPixBlk16(board.blue);
    RegisterCacheView(this);
}

CacheViewBase::~CacheViewBase() { UnregisterCacheView(this); }

void CacheViewBase::SetPixelRect(const TmpRect<int>& r, bool v) {
    MarkPixelRectTiles(Bits(), r, v);
    repaint_.SetPixelRect(r, v);
}

void CacheViewBase::SetAtPixel(TmpPoint<int> p, bool v) {
    Bits().SetTileBit({p.x / kTileSize, p.y / kTileSize}, v);
    repaint_.SetAtPixel(p, v);
}

void CacheViewBase::SetAll(bool v) {
    CacheFBitmap::SetAll(v);
    repaint_.SetAll(v);
}

void CacheViewBase::SetTileRect(const TmpRect<int>& tiles, bool v) {
    Bits().SetTileRectBits(tiles, v);
    repaint_.SetTileRect(tiles, v);
}

void CacheViewBase::SetTile(TmpPoint<int> tile, bool v) {
    Bits().SetTileBit(tile, v);
    repaint_.SetTile(tile, v);
}

void CacheViewBase::FitToLayer() {
    DeleteLevels();
    CacheFBitmap::FitToLayer();
    repaint_.FitToLayer();
}

double CacheViewBase::GetScale() const { return reduce == 1 ? enlarge : 1.0 / reduce; }

void CacheViewBase::Refresh() {
    DeleteLevels();
    MarkRepaintAll(true);
}

CacheViewLevel* CacheViewBase::FindLevel(double scale) {
    for (const auto& level : levels_)
        if (level->Factor() == 1 && level->Scale() == scale) return level.get();
    return nullptr;
}

CacheViewLevel& CacheViewBase::EnsureLevel(double scale) {
    if (CacheViewLevel* level = FindLevel(scale)) return *level;
    levels_.push_back(std::make_unique<CacheViewLevel>(Layer(), 1, scale));
    return *levels_.back();
}

}  // namespace VQ
