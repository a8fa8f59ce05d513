#pragma once
// The engine-wide paint and erase compositions that every engine object
// shares. Built on the first engine construction, kept until exit.

#include "engine/tools/pinsel.h"

namespace VQ {

// Paints the area into the target.
class Pinsel::ComposeBitmap : public Pinsel::Compose {
public:
    bool PaintsRaster() const override { return true; }
};

// Erases the area; it fills with an owned white layer where the target
// cannot become transparent.
class Pinsel::ComposeErase : public Pinsel::Compose {
public:
    ComposeErase();
    bool PaintsRaster() const override { return true; }
};

// The shared pair (built on first use).
Pinsel::ComposeBitmap* SharedPaintComposition();
Pinsel::ComposeErase* SharedEraseComposition();

}  // namespace VQ
