/*
 * Takes the place, geometry and control id of a static control in a dialog, and draws only a
 * sunken edge. Its mouse, key and focus events go to a PreviewEventSink under that id, so the
 * dialog's own code handles and paints the inside. ReplaceStatic must run first, because it sets
 * the parent and the id that the forwarding relies on. Control ids are kept in a "controlId"
 * widget property, which ControlIdOf reads and SetControlId writes.
 */
#include "sheets/static_scroll_wnd.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariant>

// A null widget, or one without the property, gives 0.
int ControlIdOf(const QWidget* widget) { return widget ? widget->property("controlId").toInt() : 0; }

void SetControlId(QWidget* widget, int id) {
    if (widget) widget->setProperty("controlId", id);
}

bool CStaticScrollWnd::ReplaceStatic(QWidget* staticControl, bool tabStop) {
    if (!staticControl || !staticControl->parentWidget()) return false;
    QWidget* dialog = staticControl->parentWidget();
    id_ = ControlIdOf(staticControl);
    const QRect place = staticControl->geometry();
    // The focus predecessor is taken before the static is deleted, so that the new widget can take
    // the static's place in the tab order.
    QWidget* before = staticControl->previousInFocusChain();
    setParent(dialog);
    SetControlId(this, id_);
    setGeometry(place);
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::NoFocus);
    // Stacking under the static first leaves the new widget at the static's depth once the static
    // is gone.
    stackUnder(staticControl);
    delete staticControl;
    // The tab order is set only for a predecessor in the same window that is not this widget.
    if (tabStop && before && before != this && before->window() == window()) QWidget::setTabOrder(before, this);
    show();
    return true;
}

void CStaticScrollWnd::paintEvent(QPaintEvent*) {
    // Only the sunken client edge; the inside belongs to the dialog's paint.
    QPainter p(this);
    const int w = width() - 1;
    const int h = height() - 1;
    p.setPen(QColor(0xA0, 0xA0, 0xA0));
    p.drawLine(0, 0, w, 0);
    p.drawLine(0, 0, 0, h);
    p.setPen(QColor(0x69, 0x69, 0x69));
    p.drawLine(1, 1, w - 1, 1);
    p.drawLine(1, 1, 1, h - 1);
    p.setPen(Qt::white);
    p.drawLine(0, h, w, h);
    p.drawLine(w, 0, w, h);
    p.setPen(QColor(0xE3, 0xE3, 0xE3));
    p.drawLine(1, h - 1, w - 1, h - 1);
    p.drawLine(w - 1, 1, w - 1, h - 1);
}

void CStaticScrollWnd::Forward(PreviewEventSink::MouseEvent type, QMouseEvent* event) {
    if (!sink_ || !parentWidget()) return;
    // The point is mapped through global coordinates, so the sink receives it in the dialog's
    // coordinates.
    const QPoint inDialog = parentWidget()->mapFromGlobal(mapToGlobal(event->position().toPoint()));
    sink_->PreviewMouse(id_, type, event->button(), inDialog, event->modifiers());
}

void CStaticScrollWnd::mousePressEvent(QMouseEvent* event) { Forward(PreviewEventSink::kPress, event); }
void CStaticScrollWnd::mouseReleaseEvent(QMouseEvent* event) { Forward(PreviewEventSink::kRelease, event); }
void CStaticScrollWnd::mouseMoveEvent(QMouseEvent* event) { Forward(PreviewEventSink::kMove, event); }
void CStaticScrollWnd::mouseDoubleClickEvent(QMouseEvent* event) { Forward(PreviewEventSink::kDoubleClick, event); }

void CStaticScrollWnd::keyPressEvent(QKeyEvent* event) {
    // Tab, Enter and Escape stay with the dialog.
    switch (event->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        // The base handler ignores these keys, so they pass on to the dialog for focus moves and
        // its buttons.
        case Qt::Key_Escape: QWidget::keyPressEvent(event); return;
        default: break;
    }
    // Every other key goes only to the sink; the base handler is not called.
    if (sink_) sink_->PreviewKey(id_, event->key(), event->modifiers());
}

void CStaticScrollWnd::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (sink_) sink_->PreviewFocus(id_, true);
}

void CStaticScrollWnd::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (sink_) sink_->PreviewFocus(id_, false);
}
