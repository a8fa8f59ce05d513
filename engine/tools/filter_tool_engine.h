#pragma once
// Gives filter layers their tool engine: one with no document and no view
// per layer. The layers cannot link the tool library, so whoever does (the
// program at start-up) installs these once.

#include "engine/layers/tree/filter.h"
#include "engine/tools/pinsel.h"

namespace VQ {

inline void InstallFilterToolEngine() {
    FilterToolEngineHooks hooks;
    hooks.make = []() -> Pinsel* { return new Pinsel(nullptr, nullptr); };
    hooks.destroy = [](Pinsel* engine) { delete engine; };
    SetFilterToolEngineHooks(hooks);
}

}  // namespace VQ
