#pragma once
// The progress range of a transform that fills its result band by band. A
// range still open when a cancel or an error leaves the transform is closed
// on the way out, so that the caller's enclosing ranges stay balanced.

#include "engine/tools/progress.h"

namespace VQ {

class TransformProgress {
public:
    TransformProgress(Progress* progress, int steps) : progress_(progress) {
        if (!progress_) return;
        progress_->ProgressBegin(steps, nullptr);
        open_ = true;
    }
    ~TransformProgress() {
        if (!open_) return;
        try {
            progress_->ProgressEnd();
        } catch (...) {  // already unwinding from the first error
        }
    }
    TransformProgress(const TransformProgress&) = delete;
    TransformProgress& operator=(const TransformProgress&) = delete;

    // May throw the user's cancel.
    void Step(int n) {
        if (progress_) progress_->ProgressStep(n);
    }
    void End() {
        if (!open_) return;
        open_ = false;
        progress_->ProgressEnd();
    }

private:
    Progress* progress_;
    bool open_ = false;
};

}  // namespace VQ
