#include "sheets/my_print_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QMouseEvent>

CMyPrintDialog::CMyPrintDialog(QPrinter* printer, QWidget* parent) : QPrintDialog(printer, parent) {
    auto* fileName = findChild<QLineEdit*>(QStringLiteral("filename"));
    QCompleter* completer = fileName ? fileName->completer() : nullptr;
    if (!completer) return;
    // The completer watches its list from the list's making on; a watcher
    // installed after it hears the events first.
    completions_ = completer->popup();
    if (!completions_) return;
    completions_->installEventFilter(this);
    // Only this dialog passes the click on, never Qt as well.
    completions_->setAttribute(Qt::WA_NoMouseReplay);
}

bool CMyPrintDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched != completions_ || event->type() != QEvent::MouseButtonPress || !completions_->isVisible())
        return QPrintDialog::eventFilter(watched, event);
    const auto* press = static_cast<QMouseEvent*>(event);
    const QPointF global = press->globalPosition();
    if (completions_->rect().contains(completions_->mapFromGlobal(global).toPoint()))
        return QPrintDialog::eventFilter(watched, event);
    // A press outside the list closes it, as the completer would, and then
    // clicks the control under it in this dialog. Qt drops the release of a
    // press that closed a list, so the click is whole here: press and
    // release, handled once this press is done.
    completions_->hide();
    QWidget* target = QApplication::widgetAt(global.toPoint());
    if (target && target->window() == this && target->isEnabled()) {
        const QPointF local = target->mapFromGlobal(global);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(
                target, new QMouseEvent(type, local, global, press->button(),
                                        type == QEvent::MouseButtonPress ? press->buttons() : Qt::NoButton,
                                        press->modifiers(), press->pointingDevice()));
    }
    return true;
}
