#pragma once
// The application's holder of an engine cached view: it remembers the
// display settings chosen in the user interface (zoom, grid, snap,
// overlays, rendering switches) and applies them to every view it attaches
// to a layer tree. Every setter works without a view; it only stores then.

#include <cstdint>

#include "engine/display/cache_view.h"

namespace VQ {

class FBitmap;

class CCacheView {
public:
    CCacheView() = default;
    CCacheView(const CCacheView&) = delete;
    CCacheView& operator=(const CCacheView&) = delete;
    virtual ~CCacheView() { Detach(true); }

    // Leaves the tree and deletes the view; with reset the zoom, grid and
    // overlay settings go back to their defaults.
    bool Detach(bool reset);
    // A new view of the layer's tree with the stored settings.
    bool Attach(FBitmap* layer, bool reset);
    CacheView* View() const { return view_; }
    FBitmap* Root() const { return root_; }

    void InvalidateAll(bool v);
    void SetShowPaths(bool on);
    void SetShowActiveStrokes(bool on);
    void SetActiveStrokeLayer(FBitmap* layer);
    void SetShowSelection(bool on);
    void SetReductionMode(bool on);
    void SetGridSpacingX(float x);
    void SetGridSpacingY(float y);
    void SetShowGrid(bool on);
    bool IsGridShown() const { return showGrid_; }
    void SetSnapToGrid(bool on);
    double GetZoom() const { return view_ ? view_->GetScale() : 1.0; }
    // 0.33 <= z < 0.339 becomes 1/3, 0.66 <= z < 0.669 becomes 2/3. A zoom
    // of 0 or less (or not a number) is refused: false, nothing changes.
    bool SetZoom(double zoom, int anchorX, int anchorY);

    double Zoom() const { return zoom_; }
    double PreviousZoom() const { return previousZoom_; }
    int ZoomInFactor() const { return zoomIn_; }
    int ZoomOutDivisor() const { return zoomOut_; }
    float GridX() const { return gridX_; }
    float GridY() const { return gridY_; }
    bool Snap() const { return snap_; }

    bool showPaths = false;
    bool showStrokes = false;
    FBitmap* strokeLayer = nullptr;
    bool showSelection = true;
    bool smooth = false;
    bool reduction = true;
    bool route16 = true;
    std::int32_t previewMode = 0;
    bool gamutWarning = false;
    // Red in the low byte, then green, then blue.
    std::uint32_t warningColour = 0x00FF00;

private:
    void ApplyZoom(double z);
    void UpdateFactors();

    CacheView* view_ = nullptr;
    FBitmap* root_ = nullptr;
    float gridX_ = 16.0f;
    float gridY_ = 16.0f;
    bool showGrid_ = false;
    std::int32_t zoomIn_ = 1;
    std::int32_t zoomOut_ = 1;
    double zoom_ = 1.0;
    bool snap_ = false;
    double previousZoom_ = -1.0;
    int anchorX_ = -1;
    int anchorY_ = -1;
};

}  // namespace VQ
