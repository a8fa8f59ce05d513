#pragma once
// A progress sink for tests of long layer operations: it logs every call,
// tracks how many ranges are open and cancels on a chosen step call.

#include <string>
#include <vector>

#include "engine/core/err.h"
#include "engine/layers/tree/progress.h"

namespace VQ::testing_layers {

class RecordingProgress : public Progress {
public:
    void ProgressBegin(int steps, const char*) override {
        log.push_back("begin " + std::to_string(steps));
        ++depth;
    }
    void ProgressStep(int n) override {
        log.push_back("step " + std::to_string(n));
        if (++steps == cancelAt) throw ErrCancelled;
    }
    void ProgressEnd() override {
        log.push_back("end");
        --depth;
    }
    std::vector<std::string> log;
    int steps = 0;  // step calls so far
    int depth = 0;
    int cancelAt = -1;
};

}  // namespace VQ::testing_layers
