#pragma once
// The square colour field of the colour dialog: two channels across its
// area with a third held fixed, in RGB, HSV, CMYK or grey layouts (modes 1
// to 10), its picture, its marker and the colour picked at a point. The
// model is free of widgets; CcColorPickerFrame shows it and takes the mouse.
#include <cstdint>
#include <functional>

#include <QImage>
#include <QPoint>
#include <QWidget>

class ColourPickerModel {
public:
    // Model 0 RGB (mode 1 + channel), 1 HSV (4 + channel), 2 CMYK
    // (7 + channel), 3 grey (10); another model or channel keeps the mode.
    void SetColor(std::uint16_t red, std::uint16_t green, std::uint16_t blue, int model, int channel);
    void SetMode(int newMode) { mode = newMode; }

    // The mode's picture at 8 bits, display-corrected: 256 x 256 for RGB,
    // CMYK and grey, 101 x 101 for mode 4, 120 x 101 for modes 5 and 6.
    QImage Picture() const;
    // The marker's centre in a w x h area.
    QPoint MarkerAt(int w, int h) const;
    // The black pen on light colours, else the white one.
    bool MarkerIsBlack() const;
    // Sets the colour from a point of a w x h area (clamped into it).
    void Pick(QPoint at, int w, int h);

    int mode = 1;
    std::int32_t red = 0, green = 0, blue = 0;
    std::int32_t hue = 0, saturation = 0, value = 0;
    std::int32_t cyan = 0, magenta = 0, yellow = 0, black = 0;
    std::int32_t grey = 0;

private:
    void TakeRGB();
    void HsvToRgb16();
    void HsvFromRgb();
};

// The sector rule of the HSV layouts: hue in degrees, saturation and value
// in percent, channels of the given full scale (255 or 65535).
void PickerHsvToRgb(float hue, float saturation, float value, int full, int rgb[3]);

class CcColorPickerFrame : public QWidget {
public:
    explicit CcColorPickerFrame(QWidget* parent = nullptr);

    void SetColor(std::uint16_t red, std::uint16_t green, std::uint16_t blue, int model, int channel);
    ColourPickerModel& Model() { return model_; }
    // Called after every pick (the parent then reads the colour).
    void SetPickHandler(std::function<void()> handler) { picked_ = std::move(handler); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void PickAt(QPoint at);

    ColourPickerModel model_;
    QImage picture_;
    bool captured_ = false;
    std::function<void()> picked_;
};
