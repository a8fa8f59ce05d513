/*
 * Puts the dialog base's rules into Qt's show, hide and done steps. The first setVisible(true) of
 * a showing restores the position and calls OnInitDialog. A hide by the program, or destruction
 * while shown, stores the position. done saves the settings only after Accepted and only while
 * storing is on; placed_ marks a showing whose position was restored.
 */
#include "ui/tov_dialog.h"

#include <QHideEvent>

#include "ui/window_placement.h"

CTovDialog::CTovDialog(std::int32_t templateId, QWidget* parent) : QDialog(parent), dialogId_(templateId) {}

CTovDialog::~CTovDialog() {
    if (placed_ && isVisible()) StorePosition();
}

bool CTovDialog::UseStoredSettings(bool restoreNow, bool storeOnOk) {
    if (restoreNow) RestoreDialogSettings(*this, dialogId_);
    // Each call forgets an earlier OK, so only the next done can set it.
    endedWithOk_ = false;
    storeSettings_ = storeOnOk;
    return true;
}

bool CTovDialog::RestoreSettings(const std::uint8_t*, std::int32_t) { return false; }
std::int32_t CTovDialog::GetSettingsSize() { return 0; }
bool CTovDialog::StoreSettings(std::uint8_t*, std::int32_t) { return false; }

void CTovDialog::setVisible(bool visible) {
    if (visible && !placed_ && !isVisible()) {
        placed_ = true;
        endedWithOk_ = false;
        ensurePolished();
        // An explicit resize before the show sets Qt::WA_Resized and is kept; otherwise the dialog
        // takes its size hint.
        if (!testAttribute(Qt::WA_Resized)) adjustSize();
        RestoreWindowPosition(this, dialogId_);
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void CTovDialog::StorePosition() { SaveWindowPosition(this, dialogId_); }

void CTovDialog::hideEvent(QHideEvent* event) {
    if (!event->spontaneous() && placed_) {
        StorePosition();
        placed_ = false;
    }
    QDialog::hideEvent(event);
}

void CTovDialog::done(int result) {
    endedWithOk_ = result == QDialog::Accepted;
    if (placed_ && isVisible()) StorePosition();
    QDialog::done(result);
    if (storeSettings_ && endedWithOk_) SaveDialogSettings(*this, dialogId_);
}
