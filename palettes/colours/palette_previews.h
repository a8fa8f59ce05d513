#pragma once
// The palette's small previews: the text colour, shadow, edging and
// underline (each also an on/off switch that tells its owner), the soft
// brush and the line width. The brush and line pictures are cached and made
// again only when their values change.
#include <cstdint>
#include <functional>
#include <memory>

#include <QFont>
#include <QImage>
#include <QWidget>

#include "engine/core/color_values.h"

class CColorBase;
namespace VQ {
class VemoGrad;
}

// The figures' font: "ＭＳ ゴシック" at 6912 / dots per inch tenths of a
// point (7.2 points at 96 dots per inch).
QFont PreviewFigureFont(int dotsPerInch);

// A soft brush sample on white, n x n with n = extent rounded down to 4:
// dark where the brush is dense. The diameter is used as given; flatness in
// percent squeezes it across the angle (degrees).
QImage BrushSampleImage(int extent, double diameter, int hardness, int flatness = 100, int angle = 0);
// A line sample, n x n with n = extent rounded down to 8: width rows of
// black from column 3 to n - 3, centred; a width that does not fit is n - 8.
QImage LineSampleImage(int extent, double width);
// A figure printed with the previews' font at (x, y), top left, on white.
void DrawPreviewFigure(QPainter& painter, int dotsPerInch, int x, int y, const char* format, int value);

// What the decoration previews share: their fill (none: black), the on flag
// and the release that switches it and tells the owner (id, code 0).
class CcDecorationFrame : public QWidget {
public:
    using Notify = std::function<void(int id, int code)>;
    CcDecorationFrame(int id, QWidget* parent);
    ~CcDecorationFrame() override;

    void SetColor(const VQ::WRGBColor& colour);
    // A copy of the preset's definition; none without a preset.
    void SetGradation(const VQ::VemoGrad* preset);
    void SetOn(bool on);
    bool IsOn() const { return on_; }
    CColorBase* Fill() const { return fill_.get(); }
    void SetNotify(Notify owner) { owner_ = std::move(owner); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void DrawFill(QPainter& painter, const QRect& rect, bool tile) const;
    void CrossOut(QPainter& painter) const;

    std::unique_ptr<CColorBase> fill_;
    bool on_ = false;

private:
    int id_;
    Notify owner_;
};

class CcStringFrame : public CcDecorationFrame {
public:
    explicit CcStringFrame(QWidget* parent = nullptr, int id = 1078) : CcDecorationFrame(id, parent) {}
    void SetSwitchable(bool switchable);
    bool IsSwitchable() const { return switchable_; }
    bool drawFlag = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool switchable_ = false;
};

class CcShadowFrame : public CcDecorationFrame {
public:
    explicit CcShadowFrame(QWidget* parent = nullptr, int id = 1079) : CcDecorationFrame(id, parent) {}
    // Offsets in percent; the owner repaints after setting them.
    int offsetX = 7;
    int offsetY = 7;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class CcEdgeFrame : public CcDecorationFrame {
public:
    explicit CcEdgeFrame(QWidget* parent = nullptr, int id = 1080) : CcDecorationFrame(id, parent) {}
    void SetThickness(int thickness);
    int Thickness() const { return thickness_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int thickness_ = 1;
};

class CBrushViewFrame : public QWidget {
public:
    explicit CBrushViewFrame(QWidget* parent = nullptr) : QWidget(parent) {}
    void SetSize(float size);
    void SetHardness(float hardness);
    float Size() const { return size_; }
    float Hardness() const { return hardness_; }
    // The brush on white in an n x n square (n = extent rounded down to 4),
    // at most n - 1 across.
    static QImage BuildBrushBitmap(float size, int extent, float hardness);
    // The cached picture (null before the first painting).
    const QImage& Cached() const { return cached_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float size_ = 16.0f;
    float hardness_ = 50.0f;
    float cachedSize_ = -1.0f;
    float cachedHardness_ = -1.0f;
    QImage cached_;
};

class CLineViewFrame : public QWidget {
public:
    explicit CLineViewFrame(QWidget* parent = nullptr) : QWidget(parent) {}
    void SetSize(float width);
    float GetWidth() const { return width_; }
    const QImage& Cached() const { return cached_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float width_ = 1.0f;
    float cachedWidth_ = -1.0f;
    QImage cached_;
};
