#include "artfilters/filters/painterly_common.h"

#include <ctime>
#include <mutex>

namespace {

// Set on the user-interface thread, read on the worker.
std::mutex& PainterlyClockLock() {
    static std::mutex lock;
    return lock;
}

std::function<std::uint32_t()>& PainterlyClock() {
    static std::function<std::uint32_t()> clock;
    return clock;
}

}  // namespace

std::uint32_t PainterlySeedSeconds() {
    {
        std::lock_guard guard(PainterlyClockLock());
        if (PainterlyClock()) return PainterlyClock()();
    }
    return static_cast<std::uint32_t>(std::time(nullptr));
}

void SetPainterlySeedClock(std::function<std::uint32_t()> clock) {
    std::lock_guard guard(PainterlyClockLock());
    PainterlyClock() = std::move(clock);
}
