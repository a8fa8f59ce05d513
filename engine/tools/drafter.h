#pragma once
// The tool engine's vector edit context: the context's requests for host
// services (cursor, mouse capture, text dialogs, status values, undo filing)
// go back through the engine object.

#include <cstdint>

#include "engine/core/geometry.h"
#include "engine/tools/pinsel.h"
#include "engine/tools/vector_edit_hooks.h"

namespace VQ {

class Pinsel::Drafter : public FStroke::Drafter {
public:
    // The vector tools' cursors: kinds 2 to 9 show the engine's cursor ids
    // 1026 to 1033.
    static constexpr int kFirstVectorCursor = 1026;

    explicit Drafter(Pinsel* engine) : engine(engine) {}
    // The vector layer must not keep pointing at a context that is gone.
    ~Drafter() override;

    // Files the vector undo collection in one engine undo group.
    void PushUndo(Owner owner, FStroke::UndoAry* vectorUndo) override;

    virtual void SetCursorKind(int kind);
    virtual bool EditNewPathText(std::intptr_t value) { return engine->EditNewPathText(value); }
    virtual bool EditPathText(void* textObject, std::intptr_t value) { return engine->EditPathText(textObject, value); }
    virtual void OnToolParamChanged(std::intptr_t a, std::intptr_t b, std::intptr_t c) {
        engine->OnToolParamChanged(a, b, c);
    }
    virtual void CaptureMouse(std::intptr_t value) { engine->CaptureMouse(value, reinterpret_cast<std::intptr_t>(engine)); }
    virtual void ReleaseMouse(std::intptr_t value) { engine->ReleaseMouse(value, reinterpret_cast<std::intptr_t>(engine)); }
    virtual int ResetInfo() { return engine->ResetInfo(); }
    // Takes ownership of the value.
    virtual void PostInfo(Info* info) { engine->PostInfo(info); }
    virtual void PostPointInfo(const TmpPoint<float>& p, int kind) { engine->PostPointInfo(p, kind); }
    virtual void PostPosition(const TmpPoint<float>& p) { engine->PostPointInfo(p, 4); }
    virtual void NoteJapaneseFont() { engine->NoteJapaneseFont(); }

    Pinsel* engine;
};

}  // namespace VQ
