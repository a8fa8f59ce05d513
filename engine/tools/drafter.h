#pragma once
// The tool engine's vector edit context: vector undo collections reach the
// engine's undo groups wrapped in one raster record.

#include "engine/tools/pinsel.h"
#include "engine/tools/vector_edit_hooks.h"

namespace VQ {

class Pinsel::Drafter : public FStroke::Drafter {
public:
    explicit Drafter(Pinsel* engine) : engine(engine) {}
    void PushUndo(Owner owner, FStroke::UndoAry* vectorUndo) override;

    Pinsel* engine;
};

}  // namespace VQ
