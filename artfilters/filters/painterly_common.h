#pragma once
// What the painterly filters share: a progress range that ends however the
// run ends (a stop throws out of a progress step), and the clock that seeds
// the filters that start from the time of day.
#include <cstdint>
#include <functional>

#include "engine/layers/tree/filter.h"

class PainterlyProgress {
public:
    PainterlyProgress(VQ::Filter& filter, VQ::Pinsel* engine, int total) : filter_(filter), engine_(engine) {
        filter_.ProgressBegin(engine_, total);
    }
    ~PainterlyProgress() { filter_.ProgressEnd(engine_); }
    PainterlyProgress(const PainterlyProgress&) = delete;
    PainterlyProgress& operator=(const PainterlyProgress&) = delete;
    void Step() { filter_.ProgressStep(engine_, 1); }

private:
    VQ::Filter& filter_;
    VQ::Pinsel* engine_;
};

// The current time in whole seconds, the seed of the carpet and the pen
// drawing; tests replace it to fix the seed (null restores the real clock).
std::uint32_t PainterlySeedSeconds();
void SetPainterlySeedClock(std::function<std::uint32_t()> clock);

// Hue (degrees), saturation and value (0..100) back to 16-bit RGB: sectors
// of 60 degrees, each component rounded to the nearest.
void PainterlyHsvToRgb(float hue, float saturation, float value, std::uint16_t rgb[3]);
