/*
 * Maps Shift and Ctrl to a step size, either from given flags or from the keys held now.
 */
#include "ui/controls/spin_step.h"

#include <QGuiApplication>

int GetSpinStep(bool shift, bool ctrl) {
    if (shift && ctrl) return 50;
    if (shift) return 10;
    if (ctrl) return 5;
    return 1;
}

int GetSpinStep() {
    // Asks the keyboard state at this moment, not as of the last event.
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    return GetSpinStep(held & Qt::ShiftModifier, held & Qt::ControlModifier);
}
