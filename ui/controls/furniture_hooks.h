#pragma once
// What the window furniture (menu bar, bars, rulers, panels) asks of the main
// frame without knowing it: the frame installs these at start-up. Without
// them the furniture still works; focus stays where Qt puts it.
#include <QPoint>
#include <functional>

namespace furniture {

// After a click on a bar or panel button the keyboard focus goes back to the
// main frame (its active view).
void SetFocusFrameHook(std::function<void()> hook);
void FocusFrame();

// The pointer in screen coordinates, as the hover timers poll it (tests
// install their own pointer).
void SetCursorPosHook(std::function<QPoint()> hook);
QPoint CursorPos();

}  // namespace furniture
