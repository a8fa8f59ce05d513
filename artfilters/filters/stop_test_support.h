#pragma once
// For tests that stop a filter run part way: an engine whose clock moves at
// every read, so that every progress step runs the filter's hook, and a
// filter that is stopped at its hook's given call.

#include <cstdint>

#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/tools/testing/host_engine.h"

namespace stop_test_support {

class RunningClock : public VQ::testing_tools::HostEngine {
public:
    std::uint32_t GetTick() override { return tick += 600; }
};

// Stops at the hook's stopAt-th call (-1: never).
template <class Filter>
class StoppedAt : public Filter {
public:
    void PeriodicHook(VQ::Pinsel* engine) override {
        if (++calls == stopAt) VQ::VQGlobal::Throw(VQ::ErrCancelled);
        Filter::PeriodicHook(engine);
    }
    int calls = 0;
    int stopAt = -1;
};

}  // namespace stop_test_support
