#pragma once
// The label view's geometry without widgets: zoom-to-fit or a fixed zoom,
// the scroll bars and the scroll origin (the client position of label pixel
// (0, 0)), the conversion from client to label points, scrolling by line,
// page and wheel. The view window applies it; tests drive it.

struct ScrollRange {
    int minimum = 0;
    int maximum = 0;
    int position = 0;
    int Clamp(int p) const { return p < minimum ? minimum : (p > maximum ? maximum : p); }
};

enum class ScrollCode { LineUp, LineDown, PageUp, PageDown, Thumb, Top, Bottom, Other };

class LabelViewLayout {
public:
    static constexpr int kFitMargin = 20;

    // The client position of label pixel (0, 0).
    int OriginX() const { return zoomToFit ? originX : -horizontal.position; }
    int OriginY() const { return zoomToFit ? originY : -vertical.position; }
    // (p - origin) / zoom, with the zoom the cached view applies.
    void ClientToLabel(float& x, float& y) const;

    // Recomputes zoom, bars and origin for a W x H label in the client;
    // answers the zoom to give the cached view (0: leave it). hasView: a
    // cached view exists.
    double Update(int labelWidth, int labelHeight, int clientW, int clientH, bool hasView);
    // -1 switches zoom-to-fit on; any other value fixes that zoom. False
    // when nothing changed.
    bool SetZoom(float value);
    // Relative scroll position kept over a relayout (0.5 without a bound view).
    void RememberRelative(bool boundView);
    void RestoreRelative();
    // The new position of a bar for a scroll request (clamped); answers the
    // change.
    int Scroll(bool horizontalBar, ScrollCode code, int thumb);
    // One wheel notch: at most one page on the vertical bar. False when
    // nothing was done (Shift or Ctrl held, no bars, lines 0).
    bool Wheel(int delta, int wheelLines, bool shiftOrCtrl);

    bool zoomToFit = true;
    float zoom = 1.0f;
    double appliedZoom = 1.0;  // the cached view's current zoom
    bool scrollBarsShown = false;
    int originX = 0, originY = 0;
    int clientWidth = 0, clientHeight = 0;
    ScrollRange horizontal, vertical;

private:
    bool remembered_ = false;
    double relX_ = 0.5, relY_ = 0.5;
};
