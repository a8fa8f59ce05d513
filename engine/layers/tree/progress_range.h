#pragma once
// One progress range of a layer operation, closed on every way out: an
// operation stopped by a cancel or an engine error still leaves its caller's
// enclosing ranges balanced. A null progress reports nothing.

#include <algorithm>
#include <cstdint>

#include "engine/layers/tree/progress.h"

namespace VQ {

class ProgressRange {
public:
    // Step counts beyond the int range are reported as the largest int.
    ProgressRange(Progress* progress, std::int64_t steps) : progress_(progress) {
        if (!progress_) return;
        progress_->ProgressBegin(static_cast<int>(std::clamp<std::int64_t>(steps, 0, INT32_MAX)), nullptr);
        open_ = true;
    }
    ~ProgressRange() {
        if (!open_) return;
        try {
            progress_->ProgressEnd();
        } catch (...) {  // already unwinding from the first error
        }
    }
    ProgressRange(const ProgressRange&) = delete;
    ProgressRange& operator=(const ProgressRange&) = delete;

    // May throw the user's cancel.
    void Step(int n = 1) {
        if (open_) progress_->ProgressStep(n);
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
