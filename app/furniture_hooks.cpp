/*
 * Keeps one program-wide focus callback; FocusFrame runs it when one is set and otherwise does
 * nothing.
 */
#include "app/furniture_hooks.h"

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

}  // namespace furniture
