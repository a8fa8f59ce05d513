#pragma once
// The progress and busy interfaces that long engine operations report to.
// The layers call them; the tool engine (engine/tools) implements both.
// Header-only, so it needs no library of its own.
//
// Ranges nest: ProgressBegin opens a range of a number of steps inside the
// current one, ProgressEnd closes the innermost. A step is where the user's
// cancel arrives: ProgressStep may throw VQ::Err 100015, and the operation
// stops there.

namespace VQ {

class Progress {
public:
    virtual ~Progress() = default;
    // Advances the innermost range by n steps; may throw ErrCancelled.
    virtual void ProgressStep(int n) = 0;
    // Opens a range of `steps` steps; caption may be null.
    virtual void ProgressBegin(int steps, const char* caption) = 0;
    // Closes the innermost range.
    virtual void ProgressEnd() = 0;
    // Closes every range and any display at once (after a failure).
    virtual void ProgressAbort() {}
    // Replaces the caption line; null clears it.
    virtual void SetProgressCaption(const char* /*text*/) {}
};

// Short work that may be slow marks itself busy and polls for a cancel.
class Clock {
public:
    virtual ~Clock() = default;
    // Opens a busy state; returns the new depth.
    virtual int BusyBegin() = 0;
    // Closes one busy state.
    virtual void BusyEnd() = 0;
    // Shows the busy indicator when due; throws ErrCancelled on a cancel.
    virtual void CheckCancel() = 0;
};

}  // namespace VQ
