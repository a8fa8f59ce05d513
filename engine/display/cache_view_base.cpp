/*
 * Keeps a stale map over the shown layer's tiles (the inherited CacheFBitmap bits) and a second
 * map, repaint_, over the same tiles, plus the view's outlines, its path and stroke overlays,
 * input forwarding and the rendered zoom levels. Each Set* override writes both maps, so a stale
 * tile is also a repaint tile, while the MarkRepaint* calls write repaint_ alone. The constructor
 * joins the display registry and then builds a path view for each FStroke::Basis vector layer of
 * the tree root; the destructor leaves the registry before dropping the overlays. Each input event
 * lends grid, snap and the first path view to the target, and LentState takes them back when the
 * call returns.
 */
#include "engine/display/cache_view_base.h"

#include <algorithm>

#include "engine/display/display_conversion.h"
#include "engine/display/path_views.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/guide_shapes.h"

namespace VQ {

namespace {
// SetAtPixel turns a pixel into a tile index by integer division by this size.
constexpr int kTileSize = FBitmap::kTileSize;

// Uses the layer's root, or the layer itself when it has none; the result is null for a null layer
// or when that bitmap is not an FBitmapRoot.
FBitmapRoot* TreeRoot(FBitmap* layer) {
    if (!layer) return nullptr;
    return dynamic_cast<FBitmapRoot*>(layer->GetRoot() ? layer->GetRoot() : layer);
}
}  // namespace

// repaint_ is built over the same layer as the stale map, so the two grids share one tile size and
// extent.
CacheViewBase::CacheViewBase(FBitmap* layer) : CacheFBitmap(layer), repaint_(layer) {
    const PixBlk16Triple& board = CheckerboardBlock();
    checkerboard.red.FromPixBlk16(board.red);
    checkerboard.green.FromPixBlk16(board.green);
    checkerboard.blue.FromPixBlk16(board.blue);
    // Registration comes before the path views are built, so if building them throws, the catch
    // must unregister: a constructor that throws never runs the destructor.
    RegisterCacheView(this);
    try {
        if (FBitmapRoot* root = TreeRoot(layer)) {
            for (FBitmap::VectorModel* model : root->VectorLayers())
                if (auto* basis = dynamic_cast<FStroke::Basis*>(model))
                    pathViews_.push_back(std::make_unique<PathViewTmp>(basis, this));
        }
    } catch (...) {
        UnregisterCacheView(this);
        throw;
    }
}

CacheViewBase::~CacheViewBase() {
    // outlines_ holds raw pointers, so ClearOutlines deletes the shapes rather than merely
    // emptying the array.
    UnregisterCacheView(this);
    strokeView_.reset();
    pathViews_.clear();
    ClearOutlines();
}

// Guides that are not ShapeGuides, or have no shape, are skipped without an error.
void CacheViewBase::AddOutline(FBitmap::Guide* guide) {
    auto* shaped = dynamic_cast<ShapeGuide*>(guide);
    if (shaped && shaped->shape) AddOutline(*shaped->shape);
}

void CacheViewBase::AddOutlines(FBitmap::GuideRow* guides) {
    if (!guides) return;
    for (FBitmap::Guide* g : *guides) AddOutline(g);
}

// A placed clone is stored, so the caller keeps its own shape; the count after the append is
// returned, e.g. 1 for the first outline.
int CacheViewBase::AddOutline(const GStroke& shape) {
    FStroke::View::AddOwned(outlines_, shape.ClonePlaced());
    return outlines_.Count();
}

void CacheViewBase::ClearOutlines() { FStroke::View::DeleteShapes(outlines_); }

FBitmap::GuideRow* CacheViewBase::GuideRowAt(int i) const {
    FBitmap* layer = Layer();
    // Null for a null layer and for an index outside 0..Count-1.
    return layer && i >= 0 && i < layer->guideRows.Count() ? layer->guideRows[i] : nullptr;
}

int CacheViewBase::GuideRowCount() const { return Layer() ? Layer()->guideRows.Count() : 0; }

// Guide bounds are in screen units; dividing by the scale turns them into layer pixels, so a
// fixed-size guide keeps its screen size at any zoom. At scale 0.5, bounds (-4, -4)..(4, 4) and
// anchor (100, 100) give the box 92..108 on each axis, which holds (95, 103).
int CacheViewBase::HitTestGuides(TmpPoint<float> p) const {
    const double s = GetScale();
    // Written as !(s > 0) so that a NaN scale is rejected along with zero and negative ones.
    if (!(s > 0.0)) return -1;
    for (int row = 0; row < GuideRowCount(); ++row) {
        FBitmap::GuideRow* list = GuideRowAt(row);
        if (!list) continue;
        for (FBitmap::Guide* g : *list) {
            auto* shaped = dynamic_cast<ShapeGuide*>(g);
            if (!shaped || !shaped->shape) continue;
            const GStroke& shape = *shaped->shape;
            // Guides with a negative tag, or without a fixed size, never take part in hit testing.
            if (shape.tag < 0 || !shape.fixedSize) continue;
            const TmpRect<float> b = shape.Bounds();
            if (!b.IsValid()) continue;
            const double x1 = b.x1 / s + shape.anchor.x, x2 = b.x2 / s + shape.anchor.x;
            const double y1 = b.y1 / s + shape.anchor.y, y2 = b.y2 / s + shape.anchor.y;
            // min and max allow for boxes whose corners come in either order.
            if (p.x >= std::min(x1, x2) && p.x <= std::max(x1, x2) && p.y >= std::min(y1, y2) &&
                p.y <= std::max(y1, y2))
                return shape.tag;
        }
    }
    return -1;
}

void CacheViewBase::AddPathView(FBitmap::VectorModel* vectorLayer) { InsertPathView(-1, vectorLayer); }

void CacheViewBase::InsertPathView(int index, FBitmap::VectorModel* vectorLayer) {
    auto* basis = dynamic_cast<FStroke::Basis*>(vectorLayer);
    if (!basis) return;
    auto view = std::make_unique<PathViewTmp>(basis, this);
    // A new view takes the current scale rather than waiting for the next SetViewScales call.
    view->scale = GetScale();
    // An index past the end appends, exactly as -1 does; an index equal to size() inserts at the
    // end.
    if (index < 0 || index > static_cast<int>(pathViews_.size()))
        pathViews_.push_back(std::move(view));
    else
        pathViews_.insert(pathViews_.begin() + index, std::move(view));
    MarkRepaintAll(true);
}

void CacheViewBase::RemovePathView(FBitmap::VectorModel* vectorLayer) {
    // Nothing is removed unless the view's tree has an FBitmapRoot; only the first view on that
    // basis goes.
    if (!vectorLayer || !TreeRoot(Layer())) return;
    auto* basis = dynamic_cast<FStroke::Basis*>(vectorLayer);
    auto at = std::find_if(pathViews_.begin(), pathViews_.end(),
                           [basis](const std::unique_ptr<PathViewTmp>& v) { return v->layer == basis; });
    if (at == pathViews_.end()) return;
    pathViews_.erase(at);
    MarkRepaintAll(true);
}

void CacheViewBase::SetStrokeLayer(FBitmap* record) {
    if (record == strokeLayer_) return;
    // The old basis is updated and invalidated while its stroke view still exists; only after that
    // is the view dropped.
    if (auto* old = strokeLayer_ ? dynamic_cast<FStroke::Basis*>(strokeLayer_->vectorModel) : nullptr) {
        old->UpdateViews();
        old->Invalidate(true);
    }
    strokeView_.reset();
    strokeLayer_ = record;
    // A record without a Basis model clears the overlay but is still kept as strokeLayer_, so the
    // next call with the same record does nothing.
    if (auto* basis = record ? dynamic_cast<FStroke::Basis*>(record->vectorModel) : nullptr) {
        strokeView_ = std::make_unique<StrokeViewTmp>(basis, this, record, GetStrokeViewMode());
        strokeView_->scale = GetScale();
        basis->UpdateViews();
        basis->Invalidate(true);
    }
    MarkRepaintAll(true);
}

void CacheViewBase::SetShowPaths(bool on) {
    if (on == showPaths) return;
    MarkRepaintAll(true);
    showPaths = on;
}

void CacheViewBase::SetShowSelection(bool on) {
    if (on == showSelection) return;
    // Tiles that show outlines must be drawn again without them.
    if (!on && Layer()) {
        // Only switching off flushes, and it flushes pending marks across the whole tree starting
        // at the root.
        FBitmap* root = Layer()->GetRoot() ? Layer()->GetRoot() : Layer();
        root->FlushPendingDeep();
    }
    showSelection = on;
}

// Only the views' scale changes; neither reduce nor enlarge is touched and nothing is marked for
// repaint.
void CacheViewBase::SetViewScales(double scale) {
    for (auto& v : pathViews_) v->scale = scale;
    if (strokeView_) strokeView_->scale = scale;
}

void CacheViewBase::LendState(ViewInputTarget& target) {
    target.SetViewState(gridX, gridY, snap, pathViews_.empty() ? nullptr : pathViews_.front().get());
}

void CacheViewBase::Remember(TmpPoint<float> p, int pressure, bool eraser) {
    lastPoint_ = p;
    // Narrowed to 16 bits, so a pressure outside 0..65535 wraps.
    lastPressure_ = static_cast<std::uint16_t>(pressure);
    lastEraser_ = eraser;
}

namespace {

// The engine keeps the view's grid and snap only for the one event.
struct LentState {
    // Resetting in the destructor restores grid 1×1, no snap and no path view, even when the
    // target's call throws.
    explicit LentState(ViewInputTarget& t) : target(t) {}
    ~LentState() { target.SetViewState(1.0f, 1.0f, false, nullptr); }
    ViewInputTarget& target;
};

}  // namespace

void CacheViewBase::ButtonDown(ViewInputTarget& target, int first, TmpPoint<float> p, int pressure, bool eraser) {
    LendState(target);
    {
        LentState lent(target);
        // The guide hit is computed at the event point and passed along with the event.
        target.ButtonDown(first, p, pressure, eraser, HitTestGuides(p));
    }
    buttonHeld_ = true;
    Remember(p, pressure, eraser);
}

void CacheViewBase::ButtonUp(ViewInputTarget& target, int first, TmpPoint<float> p, int pressure, bool eraser) {
    // A release without a recorded press is dropped and does not update the remembered point.
    if (!buttonHeld_) return;
    LendState(target);
    {
        LentState lent(target);
        target.ButtonUp(first, p, pressure, eraser, HitTestGuides(p));
    }
    buttonHeld_ = false;
}

void CacheViewBase::MouseMove(ViewInputTarget& target, int first, TmpPoint<float> p, int pressure, bool eraser) {
    LendState(target);
    {
        LentState lent(target);
        target.Move(first, p, pressure, eraser, HitTestGuides(p));
    }
    Remember(p, pressure, eraser);
}

void CacheViewBase::KeyDown(ViewInputTarget& target, int key, int repeat, int flags) {
    LendState(target);
    LentState lent(target);
    target.KeyDown(key, repeat, flags);
}

void CacheViewBase::KeyUp(ViewInputTarget& target, int key, int repeat, int flags) {
    LendState(target);
    LentState lent(target);
    target.KeyUp(key, repeat, flags);
}

void CacheViewBase::SetPixelRect(const TmpRect<int>& r, bool v) {
    MarkPixelRectTiles(Bits(), r, v);
    repaint_.SetPixelRect(r, v);
}

void CacheViewBase::SetAtPixel(TmpPoint<int> p, bool v) {
    // Division truncates toward zero, so pixels from -kTileSize + 1 to -1 fall in tile 0.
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
    // Levels are sized from the layer, so they are dropped before the maps fit the new size.
    DeleteLevels();
    CacheFBitmap::FitToLayer();
    repaint_.FitToLayer();
}

// reduce 4 gives 0.25; reduce 1 with enlarge 3 gives 3.0.
double CacheViewBase::GetScale() const { return reduce == 1 ? enlarge : 1.0 / reduce; }

void CacheViewBase::Refresh() {
    DeleteLevels();
    MarkRepaintAll(true);
}

CacheViewLevel* CacheViewBase::FindLevel(double scale) {
    // Only factor-1 levels count, and the scale must match exactly, so 0.5 and a scale slightly
    // off 0.5 get separate levels.
    for (const auto& level : levels_)
        if (level->Factor() == 1 && level->Scale() == scale) return level.get();
    return nullptr;
}

CacheViewLevel& CacheViewBase::EnsureLevel(double scale) {
    if (CacheViewLevel* level = FindLevel(scale)) return *level;
    // Levels live behind unique_ptr, so the returned reference stays valid when later pushes grow
    // the vector; nothing removes a level except DeleteLevels.
    levels_.push_back(std::make_unique<CacheViewLevel>(Layer(), 1, scale));
    return *levels_.back();
}

}  // namespace VQ
