#pragma once
// The composition that runs an engine filter inside a form's area and the
// selection, with the undo record that suits the filter's execution.

#include <cstdint>

#include "engine/layers/tree/filter.h"
#include "engine/tools/pinsel.h"

namespace VQ {

class ComposeFilter : public Pinsel::Compose {
public:
    explicit ComposeFilter(Filter* f) : filter(f) {}

    bool PaintsRaster() const override { return true; }
    bool Begin(Owner owner, Pinsel* engine) override;
    void Apply(Owner owner, Pinsel* engine, FBitmap* mask, const TmpRect<int>* clip) override;
    void Notify(std::intptr_t value) override {
        if (filter) filter->NotifyPlugin(static_cast<std::int32_t>(value));
    }
    // A serial filter undo for filters that execute by blocks, else the
    // ordinary tile record.
    FBitmap::UndoBase* CreateFilterUndo(Pinsel* engine, bool flag);

    Filter* filter = nullptr;  // not owned
    std::uint8_t serialUndo = 1;
};

}  // namespace VQ
