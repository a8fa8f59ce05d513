#pragma once
// What the tool engine needs of the vector side: the vector command that a
// vector tool wraps, and the vector edit context that carries events and
// undo into a vector layer. The vector library completes these.

#include <cstdint>

namespace VQ::FStroke {

class UndoAry;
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

// The vector edit context.
class Drafter {
public:
    using Owner = void*;

    virtual ~Drafter() = default;
    // Takes a finished vector undo collection; without an engine to file it
    // in, it is dropped.
    virtual void PushUndo(Owner, UndoAry* vectorUndo);

    Cmd* command = nullptr;     // the current vector command, not owned
    std::int32_t cursorKind = 0;
};

}  // namespace VQ::FStroke
