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

    void SetCursorKind(int kind) override;
    bool EditNewPathText(std::intptr_t value) override { return engine->EditNewPathText(value); }
    // The engine's text dialog gets the edit (a FStroke::PathTextEdit).
    bool EditPathText(FStroke::PathTextEdit& edit) override { return engine->EditPathText(&edit, 0); }
    // A change of the selection is a change of the tool options.
    void OnActiveChanged(FStroke::Basis* changed, std::int32_t activeCount, std::int32_t reserved) override {
        engine->OnToolParamChanged(reinterpret_cast<std::intptr_t>(changed), activeCount, reserved);
    }
    void OnToolParamChanged(std::intptr_t a, std::intptr_t b, std::intptr_t c) { engine->OnToolParamChanged(a, b, c); }
    void CaptureMouse(Owner owner) override {
        engine->CaptureMouse(reinterpret_cast<std::intptr_t>(owner), reinterpret_cast<std::intptr_t>(engine));
    }
    void ReleaseMouse(Owner owner) override {
        engine->ReleaseMouse(reinterpret_cast<std::intptr_t>(owner), reinterpret_cast<std::intptr_t>(engine));
    }
    int ResetInfo() override { return engine->ResetInfo(); }
    // Takes ownership of the value.
    void PostInfo(Info* info) { engine->PostInfo(info); }
    void PostPointInfo(const TmpPoint<float>& p, int kind) override { engine->PostPointInfo(p, kind); }
    void PostPointInfo(const TmpPoint<float>& p) override { engine->PostPointInfo(p, 4); }
    void NoteJapaneseFont(FStroke::Basis*) override { engine->NoteJapaneseFont(); }
    void PostValue(int kind, float a, float b) override;

    Pinsel* engine;
};

}  // namespace VQ
