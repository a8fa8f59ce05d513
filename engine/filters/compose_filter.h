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
    // Slot 28: the band family's GrowArea, a plug-in's notification.
    void Notify(std::intptr_t value) override {
        if (filter) filter->NotifyPlugin(value);
    }
    void ResetDirect(Pinsel* engine) override {
        if (filter) filter->ResetDirect(engine);
    }
    void SetDirect(Pinsel* engine, FBitmap* mask) override {
        if (filter) filter->SetDirect(engine, mask);
    }
    bool IsPreviewFinal(Pinsel* engine) override { return filter ? filter->IsPreviewFinal(engine) : true; }
    // A serial filter undo for filters that execute by blocks, else the
    // ordinary tile record.
    FBitmap::UndoBase* CreateFilterUndo(Pinsel* engine, bool flag);

    Filter* filter = nullptr;  // not owned
    std::uint8_t serialUndo = 1;
};

}  // namespace VQ
