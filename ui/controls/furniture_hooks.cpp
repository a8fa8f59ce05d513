/*
 * Keeps two replaceable callbacks in function-local statics created on first use. FocusFrame calls
 * the focus hook only when one is set, and CursorPos falls back to QCursor::pos.
 */
#include "ui/controls/furniture_hooks.h"

#include <QCursor>
#include <utility>

namespace furniture {

static std::function<void()>& FocusHook() {
    static std::function<void()> hook;
    return hook;
}

void SetFocusFrameHook(std::function<void()> hook) { FocusHook() = std::move(hook); }

void FocusFrame() {
    if (FocusHook()) FocusHook()();
}

static std::function<QPoint()>& PosHook() {
    static std::function<QPoint()> hook;
    return hook;
}

void SetCursorPosHook(std::function<QPoint()> hook) { PosHook() = std::move(hook); }

QPoint CursorPos() { return PosHook() ? PosHook()() : QCursor::pos(); }

}  // namespace furniture
