#pragma once
// The rulers: a horizontal ruler above the label view and a vertical one at
// its left, each a bar holding a painted scale and a one-pixel marker that
// follows the pointer. The scale counts engine pixels (unit 0) or
// millimetres (unit 1); the tick spacing follows the zoom so that labels
// never overlap. The view calls SetScale whenever it is laid out, resized or
// scrolled, the frame MoveMarker on every pointer move over the view.
#include <QString>
#include <QWidget>
#include <vector>

namespace rulers {

struct ScaleParams {
    int unit = 0;          // 0 engine pixels, 1 millimetres
    float origin = 0;      // label coordinate (engine pixels) of the first client pixel
    float zoom = 1.0f;     // screen pixels per engine pixel
    int resolution = 72;   // engine pixels per inch
    bool operator==(const ScaleParams&) const = default;
};

struct Spacings {
    long long small, medium, large;
};
// Engine-pixel spacings for a zoom.
Spacings PixelSpacings(double zoom);
// Millimetre spacings (micrometres) for a label width in screen pixels.
Spacings MillimetreSpacings(int labelWidth, double zoom, int resolution);

struct Tick {
    int pos;        // screen pixel along the scale (may be negative: the walk starts before 0)
    int length;     // thickness, thickness / 3 or thickness / 5
    QString label;  // for large marks only
};
// Every mark of a scale of the given length and thickness; labelWidth is
// the width of "-99999" in the label font.
std::vector<Tick> ComputeTicks(const ScaleParams& params, int length, int thickness, int labelWidth);

}  // namespace rulers

// A scale (horizontal or vertical) with its marker.
class CmeterH : public QWidget {
public:
    explicit CmeterH(Qt::Orientation orientation, QWidget* parent = nullptr);
    // Stores the values and repaints unless all four are unchanged.
    void SetScale(int unit, float origin, float zoom, int resolution);
    const rulers::ScaleParams& Params() const { return params_; }
    QWidget* Marker() const { return marker_; }
    // Moves the marker to the pointer, in this scale's client coordinates.
    void MoveMarker(QPoint globalPointer);
    // The label font and the width of "-99999" in it.
    QFont LabelFont() const;
    int LabelWidth() const;
    int Thickness() const;
    int Length() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation orientation_;
    rulers::ScaleParams params_;
    QWidget* marker_;
};
using CmeterV = CmeterH;

// The docked bars: CGaugeH 24 pixels high, scale at (0, 2), size (w, h - 4);
// CGaugeV 22 pixels wide, scale at (2, 20), size (w - 4, h - 18).
class CGaugeH : public QWidget {
public:
    explicit CGaugeH(QWidget* parent = nullptr);
    void SetScale(int unit, float origin, float zoom, int resolution) { meter_->SetScale(unit, origin, zoom, resolution); }
    void MoveMarker();
    CmeterH& Meter() { return *meter_; }
    QSize sizeHint() const override { return {800, 24}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CmeterH* meter_;
};

class CGaugeV : public QWidget {
public:
    explicit CGaugeV(QWidget* parent = nullptr);
    void SetScale(int unit, float origin, float zoom, int resolution) { meter_->SetScale(unit, origin, zoom, resolution); }
    void MoveMarker();
    CmeterV& Meter() { return *meter_; }
    QSize sizeHint() const override { return {22, 600}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CmeterV* meter_;
};
