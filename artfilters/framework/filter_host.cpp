/*
 * Gives the view-less host one stop flag shared across threads. TestStop reads and clears it in
 * one step, so each SetStop is seen by one test; pumping only yields.
 */
#include "artfilters/framework/filter_host.h"

#include <atomic>
#include <thread>

struct LocalFilterRunHost::State {
    std::atomic<bool> stop{false};
};

LocalFilterRunHost::LocalFilterRunHost() : state_(std::make_unique<State>()) {}
LocalFilterRunHost::~LocalFilterRunHost() = default;

bool LocalFilterRunHost::TestStop() { return state_->stop.exchange(false); }
void LocalFilterRunHost::SetStop() { state_->stop = true; }
void LocalFilterRunHost::ResetStop() { state_->stop = false; }
void LocalFilterRunHost::PumpMessages(bool) { std::this_thread::yield(); }
