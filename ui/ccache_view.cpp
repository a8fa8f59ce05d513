/*
 * Keeps display settings in CCacheView and applies them to an engine CacheView that Attach creates
 * and Detach deletes. Attach builds the view on the layer's tree root, registers it with that
 * root, then pushes each stored setting. Each setter stores its value and, when a view exists,
 * applies it, marking tiles for redraw only when the view's value differs. SetZoom snaps zooms
 * near a third and keeps the integer zoom factors in step with the view's scale.
 */
#include "ui/ccache_view.h"

#include <cmath>
#include <memory>

#include "engine/display/path_views.h"
#include "engine/layers/tree/fbitmap.h"

namespace VQ {

bool CCacheView::Detach(bool reset) {
    if (view_) {
        // The view leaves the root's cache list before it is deleted, so the root keeps no
        // dangling entry.
        if (root_) root_->RemoveCache(view_, false, true);
        delete view_;
    }
    view_ = nullptr;
    root_ = nullptr;
    strokeLayer = nullptr;
    // A reset leaves snap_, route16, previewMode, gamutWarning and warningColour as they are.
    if (reset) {
        zoom_ = 1.0;
        zoomIn_ = zoomOut_ = 1;
        gridX_ = gridY_ = 16.0f;
        showPaths = showStrokes = false;
        showSelection = true;
        smooth = false;
        reduction = true;
        showGrid_ = false;
    }
    return true;
}

bool CCacheView::Attach(FBitmap* layer, bool reset) {
    // The grid is saved across Detach, so spacing and visibility survive even a resetting attach.
    const float gx = gridX_, gy = gridY_;
    const bool grid = showGrid_;
    Detach(reset);
    gridX_ = gx;
    gridY_ = gy;
    showGrid_ = grid;
    if (!layer) return true;
    FBitmap* root = layer->GetRoot() ? layer->GetRoot() : layer;
    // Owned by unique_ptr until AddCache succeeds, so a throw before release frees the view.
    auto view = std::make_unique<CacheView>(root, 1.0, false, true);
    SetStrokeViewMode(2);
    if (view->GetRoute16() != route16) {
        view->SetRoute16(route16);
        view->SetAll(true);
    }
    root->AddCache(view.get(), true);
    view_ = view.release();
    root_ = root;
    try {
        // Paths are always drawn on a new view, whatever showPaths holds.
        view_->SetShowPaths(true);
        view_->SetStrokeLayer(showStrokes ? strokeLayer : nullptr);
        view_->SetShowSelection(showSelection);
        if (view_->IsSmooth() != smooth) {
            view_->SetSmooth(smooth);
            view_->SetAll(true);
        }
        if (view_->GetReduction() != reduction) {
            view_->SetReduction(reduction);
            view_->SetAll(true);
        }
        if (view_->gridX != gridX_ || view_->gridY != gridY_ || view_->showGrid != showGrid_) {
            view_->gridX = gridX_;
            view_->gridY = gridY_;
            view_->showGrid = showGrid_;
            view_->MarkRepaintAll(true);
        }
        // Rebuilding only on a change spares the cost of ApplyZoom.
        if (zoom_ != view_->GetScale()) ApplyZoom(zoom_);
        UpdateFactors();
        view_->snap = snap_;
        view_->SetPreviewMode(previewMode);
        view_->SetGamutWarning(gamutWarning);
        // Widens 8 bits to 16 by repeating the byte: 0xFF gives 0xFFFF and 0x80 gives 0x8080.
        const auto wide = [](std::uint32_t byte) { return static_cast<std::uint16_t>((byte & 0xFF) * 257); };
        view_->warningColor = PixBlk16Triple(wide(warningColour), wide(warningColour >> 8), wide(warningColour >> 16));
        view_->SetAll(true);
    } catch (...) {
        // Removes and deletes the half-set view but keeps the stored settings, then passes the
        // error on.
        Detach(false);
        throw;
    }
    return true;
}

void CCacheView::InvalidateAll(bool v) {
    if (view_) view_->SetAll(v);
}

void CCacheView::SetShowPaths(bool on) {
    showPaths = on;
    if (view_) view_->SetShowPaths(on);
}

void CCacheView::SetShowActiveStrokes(bool on) {
    showStrokes = on;
    if (view_) view_->SetStrokeLayer(on ? strokeLayer : nullptr);
}

void CCacheView::SetActiveStrokeLayer(FBitmap* layer) {
    strokeLayer = layer;
    if (view_) view_->SetStrokeLayer(showStrokes ? layer : nullptr);
}

void CCacheView::SetShowSelection(bool on) {
    showSelection = on;
    if (view_) view_->SetShowSelection(on);
}

void CCacheView::SetReductionMode(bool on) {
    reduction = on;
    if (view_ && view_->GetReduction() != on) {
        view_->SetReduction(on);
        view_->SetAll(true);
    }
}

void CCacheView::SetGridSpacingX(float x) {
    gridX_ = x;
    if (view_ && view_->gridX != x) {
        view_->gridX = x;
        view_->MarkRepaintAll(true);
    }
}

void CCacheView::SetGridSpacingY(float y) {
    gridY_ = y;
    if (view_ && view_->gridY != y) {
        view_->gridY = y;
        view_->MarkRepaintAll(true);
    }
}

void CCacheView::SetShowGrid(bool on) {
    showGrid_ = on;
    if (view_ && view_->showGrid != on) {
        view_->showGrid = on;
        view_->MarkRepaintAll(true);
    }
}

void CCacheView::SetSnapToGrid(bool on) {
    snap_ = on;
    if (view_) view_->snap = on;
}

void CCacheView::ApplyZoom(double z) {
    // Needs view_; the scale is set before the rebuild and the maps after it.
    view_->SetScale(z);
    view_->Rebuild();
    view_->SetViewScales(z);
    view_->RebuildMaps();
}

void CCacheView::UpdateFactors() {
    const double s = view_->GetScale();
    // 0.25 gives a divisor of 4. At 1/3, 1/s may land just below 3, and the 0.00001 keeps it from
    // truncating to 2. 0.339 gives 2.95, so 2.
    zoomOut_ = s >= 1.0 ? 1 : static_cast<int>(1.0 / s + 0.00001);
    // 2.5 gives an in-factor of 2; any zoom up to 1 gives 1.
    zoomIn_ = s > 1.0 ? static_cast<int>(s) : 1;
}

bool CCacheView::SetZoom(double z, int anchorX, int anchorY) {
    // The factors divide by the zoom; nothing can show at zero or less.
    if (!(z > 0)) return false;
    if (z >= 0.33 && z < 0.339) z = 1.0 / 3.0;
    if (z >= 0.66 && z < 0.669) z = 2.0 / 3.0;
    // Repeating the current zoom keeps the earlier previous zoom.
    if (z != zoom_) previousZoom_ = zoom_;
    zoom_ = z;
    if (view_) {
        if (z != view_->GetScale()) ApplyZoom(z);
        UpdateFactors();
    }
    // The anchors are stored even without a view.
    anchorX_ = anchorX;
    anchorY_ = anchorY;
    return true;
}

}  // namespace VQ
