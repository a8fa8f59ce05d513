#pragma once
// The progress interface that long engine operations report to. The tool
// engine implements it; the layers and archives below it only call it.
//
// Ranges nest: ProgressBegin opens a range of a number of steps inside the
// current one, ProgressEnd closes the innermost. A step is where the user's
// cancel arrives: ProgressStep may throw VQ::Err 100015, and the operation
// stops there.

namespace VQ {

class Progress {
public:
    virtual ~Progress() = default;
    // Opens a range of `steps` steps; caption may be null.
    virtual void ProgressBegin(int steps, const char* caption) = 0;
    // Advances the innermost range by n steps; may throw ErrCancelled.
    virtual void ProgressStep(int n) = 0;
    // Closes the innermost range.
    virtual void ProgressEnd() = 0;
};

}  // namespace VQ
