#pragma once
// The vector edit context attached to a vector layer, and the vector command
// it runs. The layer tells it when its selection changes and clears the back
// pointer when it goes; the tool engine derives its own context from it to
// carry events and undo into the layer.

#include <cstdint>

#include "engine/vector/fstroke_undo.h"

namespace VQ::FStroke {

class Basis;
class Drafter;

// A vector drawing or editing command.
class Cmd {
public:
    virtual ~Cmd() = default;
    // A vector gesture is in progress.
    virtual bool IsBusy() { return false; }
    // Told when it becomes the current vector command, and when it stops being it.
    virtual void Activate(Drafter*) {}
    virtual void Deactivate(Drafter*) {}
};

class Drafter {
public:
    using Owner = void*;

    Drafter() = default;
    Drafter(const Drafter&) = delete;
    Drafter& operator=(const Drafter&) = delete;
    virtual ~Drafter() = default;
    virtual void OnActiveChanged(Basis* /*layer*/, std::int32_t /*activeCount*/, std::int32_t /*reserved*/) {}
    // Takes a finished vector undo collection; without an engine to file it
    // in, it is dropped.
    virtual void PushUndo(Owner, UndoAry* vectorUndo) { delete vectorUndo; }

    Basis* layer = nullptr;
    Cmd* command = nullptr;  // the current vector command, not owned
    std::int32_t cursorKind = 0;
};

}  // namespace VQ::FStroke
