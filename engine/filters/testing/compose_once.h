#pragma once
// One run of a filter through the engine's composition, as a filter command
// runs it: begun, applied within form (the whole layer when null), ended.

#include "engine/filters/compose_filter.h"
#include "engine/tools/pinsel.h"

namespace VQ::testing_filters {

// False when the composition does not begin; then nothing is applied.
inline bool ComposeOnce(Filter& filter, Pinsel::Owner owner, Pinsel& engine, FBitmap* form) {
    ComposeFilter c(&filter);
    engine.composition = &c;
    const bool begun = c.Begin(owner, &engine);
    if (begun) {
        c.Apply(owner, &engine, form, nullptr);
        c.End(owner, &engine);
    }
    engine.composition = nullptr;
    return begun;
}

}  // namespace VQ::testing_filters
