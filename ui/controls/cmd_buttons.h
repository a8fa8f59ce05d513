#pragma once
// The owner-drawn bitmap buttons of the panes and dialogs. Each draws itself
// from a furniture picture whose id it holds; the owner hears of clicks
// through QAbstractButton::clicked (and onDoubleClicked where a double click
// counts). They differ in how the picture is cut into states and in what a
// click does to their own state:
//   CCmdButton        becomes and stays selected
//   CCmdButton2       toggles
//   CModeButton       becomes selected; shows a hover picture
//   CMenuButton       a press counts only after the pointer has hovered
//   CDlgBmpButton     a framed push button with a centred picture
//   CDlgBmpChkButton  the same, toggling; a double click toggles too
//   CRGBButton        a framed colour well
// After a click the strip buttons give the keyboard focus back to the main
// frame (furniture::FocusFrame).
#include <QAbstractButton>
#include <QImage>
#include <QTimer>
#include <cstdint>
#include <functional>

// The state the strip and check buttons share, with their accessors. The
// selected flag is the button's checked state, so owners may also listen to
// toggled(bool); a click (released over the button, or click()) applies the
// class's own rule in nextCheckState.
class CBitmapStateButton : public QAbstractButton {
public:
    explicit CBitmapStateButton(QWidget* parent = nullptr);

    virtual void SetBitmapId(int id);  // repaints when it changes
    virtual int GetBitmapId() const { return bitmapId_; }
    virtual void SetSelected(bool selected);  // repaints when it changes
    virtual bool GetSelected() const { return isChecked(); }
    virtual void SetDisabledImage(bool on) { disabledImage_ = on; }
    virtual void SetEnableSelect(bool on) { enableSelect_ = on; }
    // Cells from a picture the owner drew (one cell as wide as the button
    // each), in place of a furniture picture.
    void SetPicture(const QImage& strip) {
        picture_ = strip;
        update();
    }

    bool DisabledImage() const { return disabledImage_; }
    bool EnableSelect() const { return enableSelect_; }
    // The cell drawn now (strip buttons).
    virtual int CellIndex() const { return 0; }

protected:
    // Cell index of the picture, as wide and high as the button.
    void PaintCell(int index);
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}
    void Toggle() {
        if (enableSelect_) SetSelected(!isChecked());
    }

    int bitmapId_ = -1;
    QImage picture_;
    bool enableSelect_ = true;
    bool disabledImage_ = false;
    bool twoImages_ = false;
    bool afterDoubleClick_ = false;
};

class CCmdButton : public CBitmapStateButton {
public:
    using CBitmapStateButton::CBitmapStateButton;
    // 0 normal, 1 pressed or selected, 2 disabled (with the disabled image).
    int CellIndex() const override;

protected:
    void nextCheckState() override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class CCmdButton2 : public CCmdButton {
public:
    using CCmdButton::CCmdButton;

protected:
    void nextCheckState() override { Toggle(); }
};

class CModeButton : public CBitmapStateButton {
public:
    explicit CModeButton(QWidget* parent = nullptr);
    static constexpr int kHoverMs = 100;
    // 0 normal, 1 hovering, 2 selected, 3 disabled.
    int CellIndex() const override;
    bool Hovering() const { return hovering_; }
    const QTimer& HoverTimer() const { return timer_; }
    void HoverTick();

protected:
    void nextCheckState() override { SetSelected(true); }
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool hovering_ = false;
    QTimer timer_;
};

class CMenuButton : public QAbstractButton {
public:
    explicit CMenuButton(QWidget* parent = nullptr);
    static constexpr int kHoverMs = 100;

    void SetBitmapId(int id);
    int GetBitmapId() const { return bitmapId_; }
    bool Pressed() const { return pressed_; }
    bool Hovering() const { return hovering_; }
    // 0 normal, 1 pressed, 2 disabled.
    int CellIndex() const;
    void HoverTick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int bitmapId_ = -1;
    bool pressed_ = false;
    bool hovering_ = false;
    QTimer timer_;
};

// The framed bitmap push buttons of the file-selection, template and wizard
// dialogs.
class CDlgBmpButton : public QAbstractButton {
public:
    explicit CDlgBmpButton(QWidget* parent = nullptr);
    // Chooses the picture; no repaint.
    void SetBitmapId(int id) { bitmapId_ = id; }
    int GetBitmapId() const { return bitmapId_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int bitmapId_ = 0;
};

class CDlgBmpChkButton : public CBitmapStateButton {
public:
    explicit CDlgBmpChkButton(QWidget* parent = nullptr);
    void SetTwoImages(bool on) { twoImages_ = on; }
    bool TwoImages() const { return twoImages_; }
    // The double-click notification, after the toggle.
    std::function<void()> onDoubleClicked;

protected:
    void nextCheckState() override { Toggle(); }
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class CRGBButton : public QAbstractButton {
public:
    explicit CRGBButton(QWidget* parent = nullptr);
    // 16-bit channels; shows the colour and repaints.
    void SetColor(std::uint16_t red, std::uint16_t green, std::uint16_t blue);
    // 1 shows the colour, 0 a white well with a cross.
    void EnableColor(int flag);
    bool ColorShown() const { return shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::uint16_t red_ = 0, green_ = 0, blue_ = 0;
    bool shown_ = false;
};

// Shared by the framed buttons: the face, the picture centred one pixel in
// (shifted by one when pressed) and a raised or sunken frame; only the face
// when faceOnly.
void PaintFramedBitmap(QAbstractButton& button, const QImage& picture, bool sunken, bool faceOnly);
