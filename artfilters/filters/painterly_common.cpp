/*
 * Shares the painterly filters' seed clock and their HSV-to-RGB conversion. A function installed
 * by SetPainterlySeedClock, guarded by one mutex, replaces the system time in PainterlySeedSeconds
 * until it is cleared with null.
 */
#include "artfilters/filters/painterly_common.h"

#include <ctime>
#include <mutex>

namespace {

// Set on the user-interface thread, read on the worker.
std::mutex& PainterlyClockLock() {
    // Function-local statics are built on first use, whichever thread calls first.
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
        // The clock is called while the lock is held, so it cannot be replaced while it is
        // running.
        if (PainterlyClock()) return PainterlyClock()();
    }
    // With no clock set, the system time in seconds is truncated to 32 bits.
    return static_cast<std::uint32_t>(std::time(nullptr));
}

void SetPainterlySeedClock(std::function<std::uint32_t()> clock) {
    std::lock_guard guard(PainterlyClockLock());
    PainterlyClock() = std::move(clock);
}

void PainterlyHsvToRgb(float hue, float saturation, float value, std::uint16_t rgb[3]) {
    // A value of 0..100 scales to 0..65535, and saturation to 0..1.
    const double v = static_cast<double>(value) / 100.0 * 65535.0;
    const double s = static_cast<double>(saturation) / 100.0;
    double h = static_cast<double>(hue);
    while (h < 0) h += 360.0;
    while (h >= 360.0) h -= 360.0;
    // For h = 150: sector 2 and f = 0.5, which gives r = p, g = v, b = t.
    const int sector = static_cast<int>(h / 60.0);
    const double f = h / 60.0 - sector;
    const double p = v * (1.0 - s), q = v * (1.0 - s * f), t = v * (1.0 - s * (1.0 - f));
    double r = v, g = t, b = p;
    switch (sector) {
        case 0: r = v, g = t, b = p; break;
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        // Sector 5 lands here, as does any sector outside 0..4.
        default: r = v, g = p, b = q; break;
    }
    // Adding 0.5 before clamping to 0..65535 and truncating rounds non-negative values to the
    // nearest integer.
    const auto round = [](double c) {
        const double x = c + 0.5;
        return static_cast<std::uint16_t>(x < 0 ? 0 : x > 65535 ? 65535 : static_cast<int>(x));
    };
    rgb[0] = round(r);
    rgb[1] = round(g);
    rgb[2] = round(b);
}
