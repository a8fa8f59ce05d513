#pragma once
// The preview window the sheet dialogs put in place of a static frame: same
// place, size, id and tab position, a sunken edge, and every mouse, key and
// focus event handed to its dialog, mouse points in the dialog's client
// coordinates. The dialog paints the preview beneath it.
#include <QWidget>

class PreviewEventSink {
public:
    enum MouseEvent { kPress, kRelease, kMove, kDoubleClick };
    virtual ~PreviewEventSink() = default;
    virtual void PreviewMouse(int control, MouseEvent event, Qt::MouseButton button, QPoint dialogPoint,
                              Qt::KeyboardModifiers modifiers) = 0;
    virtual void PreviewKey(int control, int key, Qt::KeyboardModifiers modifiers) = 0;
    // in: the window took the focus (the dialog's notification code 1); out: it lost it.
    virtual void PreviewFocus(int control, bool in) = 0;
};

class CStaticScrollWnd : public QWidget {
public:
    explicit CStaticScrollWnd(PreviewEventSink* sink) : sink_(sink) {}
    // Replaces the static (a child of a dialog) by this window; false for a
    // missing static or one without a parent. The static is deleted.
    bool ReplaceStatic(QWidget* staticControl, bool tabStop);
    int ControlId() const { return id_; }
    // The dialog going away stops the forwarding first.
    void DetachSink() { sink_ = nullptr; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Forward(PreviewEventSink::MouseEvent type, QMouseEvent* event);

    PreviewEventSink* sink_;
    int id_ = 0;
};

// The control id a dialog gives its child widgets (property "controlId").
int ControlIdOf(const QWidget* widget);
void SetControlId(QWidget* widget, int id);
