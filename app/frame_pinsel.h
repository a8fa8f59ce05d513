#pragma once
// The main frame's tool engine host until the full engine host (undo
// merging, undo groups, progress window, ESC cancel) replaces it: finished
// undo groups go to the current label's undo ring and mark the document
// modified, and redraw requests draw the changed rectangle at once.
//
// SEAM: replaced by MyPinsel (app/engine_host.h) when it lands; the frame
// only uses the Pinsel interface and FrameEngineHost's two callbacks.
#include <functional>

#include "engine/tools/pinsel.h"

class FrameEngineHost : public VQ::Pinsel {
public:
    FrameEngineHost() : Pinsel(nullptr, nullptr) {}
    ~FrameEngineHost() override = default;

    void PushUndo(Owner owner, Pinsel* engine, VQ::FBitmap::UndoAry* group) override;
    void RedrawRect(Owner owner, Pinsel* engine, Compose* composition, const VQ::TmpRect<float>& rect) override;
    std::uint32_t GetTick() override;

    // Label-pixel rectangle, budget in milliseconds.
    std::function<void(const VQ::TmpRect<int>&, int)> redraw;
    std::function<void()> changed;
};
