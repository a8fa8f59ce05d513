#pragma once
// What the window furniture (menu bar, bars, rulers, panels) asks of the main
// frame without knowing it: the frame installs these at start-up. Without
// them the furniture still works; focus stays where Qt puts it.
#include <functional>

namespace furniture {

// After a click on a bar or panel button the keyboard focus goes back to the
// main frame (its active view).
void SetFocusFrameHook(std::function<void()> hook);
void FocusFrame();

}  // namespace furniture
