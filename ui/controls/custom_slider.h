#pragma once
// The program's own sliders: one, two or three triangle thumbs, tick marks,
// a value the dragged thumb sticks to, and every change reported to the
// owner through one record. Owners write the public members directly, then
// call InvalidatePart(9); the slider never clamps what an owner writes.
//   FCustomSimpleSlider   the dialogs' slider (button-face background)
//   FCustomSimpleSlider2  the panes' slider (pane colour, flatter groove)
//   FCustomColorSlider    a slider whose groove the owner paints (code 1)
#include <QWidget>
#include <cstdint>
#include <functional>

#include "ui/controls/win_rect.h"

class QPainter;
class FCustomSimpleSlider;

// What a slider tells its owner. The window field is the slider itself
// (a pointer, not a 32-bit handle); painter and rect are set for code 1 only.
struct SliderNotifyRecord {
    FCustomSimpleSlider* window = nullptr;
    std::int32_t id = 0;
    std::int32_t code = 0;
    std::int32_t thumbCount = 0;
    std::int32_t value[3] = {};
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::int32_t lineStep = 0;
    std::int32_t pageStep = 0;
    QPainter* painter = nullptr;
    WinRect rect;
};

// Notification codes.
enum SliderCode : std::int32_t {
    kSliderPaintRamp = 1,    // colour slider: paint the ramp now
    kSliderChanged = 4,      // after every click, drag step and key
    kSliderValue0 = 5,       // 5, 6, 7: value 0, 1, 2 changed
    kSliderDragBegin = 8,
    kSliderDragStep = 9,
    kSliderDragEnd = 10,
    kSliderPressed0 = 11,    // 11-13: thumb pressed
    kSliderDragged0 = 14,    // 14-16: thumb dragged
    kSliderReleased0 = 17,   // 17-19: thumb released
};

class FCustomSimpleSlider : public QWidget {
public:
    using NotifyHandler = std::function<void(const SliderNotifyRecord&)>;

    explicit FCustomSimpleSlider(QWidget* parent = nullptr, bool vertical = false);

    // ---- the members owners write ----
    int thumbCount = 1;
    int value[3] = {0, 128, 255};
    int minimum = 0;
    int maximum = 255;
    int lineStep = 1;
    int pageStep = 10;
    int keepOrder = 0;
    int tickMarks = 0;
    int middleTick = 0;
    int snap = 0;
    int snapValue = 0;
    int stuck = 0;
    int lastX = 0, lastY = 0;
    int lastValue = 0;

    // The tracked thumb (0 none, 1-3 thumb 0-2); setting it repaints it.
    int TrackedThumb() const { return tracked_; }
    void SetTrackedThumb(int tracked);

    void SetControlId(int id) { id_ = id; }
    int ControlId() const { return id_; }
    bool IsVertical() const { return vertical_; }
    // The mouse button went down on the slider and is not released yet.
    bool HasCapture() const { return captured_; }
    // Where the owner hears of changes; the owner outlives nothing here.
    void SetNotifyHandler(NotifyHandler handler) { handler_ = std::move(handler); }

    // The owners' usual writes: a thumb's value with its old and new place
    // repainted, and a new range with the whole control.
    void SetThumbValue(int thumb, int v);
    void SetRange(int low, int high);

    // 0 nothing; 1-3 and 5-7 thumb 0-2; anything else the whole control.
    // 5-8 are repainted later, the others at once.
    void InvalidatePart(int part);
    // Sends the record with the current values; nothing without a handler.
    void NotifyParent(int code, QPainter* extra = nullptr, const WinRect& rect = {});

    // ---- geometry, from the current size ----
    struct Layout {
        WinRect groove;
        WinRect inner;  // the hit area
        int length = 0;        // inner width (height when vertical)
        bool hanging = false;  // thumbs below (right of) the groove
    };
    virtual Layout ComputeLayout() const;
    // Centre of a value along the slider (x, or y when vertical).
    int ValueToPos(const Layout& layout, int v) const;
    // The value under a pointer, clamped into minimum..maximum.
    int PosToValue(const Layout& layout, int x, int y) const;
    WinRect ThumbRect(const Layout& layout, int thumb) const;

protected:
    // Flavour of the painting.
    virtual QColor BackgroundColour() const;
    virtual bool ThreeStepGroove() const { return true; }
    virtual bool DottedTicksWhenDisabled() const { return true; }
    virtual void PaintExtra(QPainter&, const Layout&) {}

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int ChooseThumb(int v) const;
    int KeepOrder(int thumb, int v) const;
    void PaintTicks(QImage& image, const Layout& layout) const;
    void PaintGroove(QImage& image, const WinRect& groove) const;
    void PaintThumb(QImage& image, const Layout& layout, int thumb) const;
    void PaintDisabled(QImage& image, const Layout& layout) const;

    bool vertical_;
    int id_ = 0;
    int tracked_ = 0;
    bool captured_ = false;
    NotifyHandler handler_;
};

// How a dialog reads a one-thumb slider's notifications: the value moved
// while the button is held (once per press or drag step), or the change is
// finished (the release, or a key, which has no release); nothing else.
enum class SliderChange { kNone, kMoving, kFinished };
SliderChange ReadSliderChange(const FCustomSimpleSlider& slider, int code);

class FCustomSimpleSlider2 : public FCustomSimpleSlider {
public:
    using FCustomSimpleSlider::FCustomSimpleSlider;

protected:
    QColor BackgroundColour() const override;
    bool ThreeStepGroove() const override { return false; }
};

class FCustomColorSlider : public FCustomSimpleSlider {
public:
    using FCustomSimpleSlider::FCustomSimpleSlider;

    Layout ComputeLayout() const override;
    // The groove less 2 pixels on every side; nothing for a null argument.
    void GetRampRect(WinRect* rect) const;

protected:
    bool DottedTicksWhenDisabled() const override { return false; }
    void PaintExtra(QPainter& painter, const Layout& layout) override;
};
