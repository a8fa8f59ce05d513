#pragma once
// A stand-in for the label view's receiver: the worker's messages queue up
// and are handled on the test's thread when the runner pumps (the way the
// view's event loop answers a worker that blocks on each message).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "artfilters/framework/filter_host.h"

namespace artfilters_testing {

class QueueHost : public FilterRunHost {
public:
    QueueHost() : uiThread_(std::this_thread::get_id()) {}

    std::intptr_t Send(int message, std::intptr_t w, std::intptr_t l) override {
        if (std::this_thread::get_id() == uiThread_) return Handle(message, w, l);
        std::promise<std::intptr_t> answer;
        auto result = answer.get_future();
        {
            std::lock_guard lock(mutex_);
            queue_.push_back({message, w, l, &answer});
        }
        return result.get();
    }
    bool SendProgress(int range, int position) override {
        Send(kFilterMsgProgress, range, position);
        return true;
    }
    bool TestStop() override { return stop.exchange(false); }
    void SetStop() override { stop = true; }
    void ResetStop() override { stop = false; }
    void ResetCancelled() override { cancelled = false; }
    void PumpMessages(bool workerOnly) override {
        (void)workerOnly;
        std::deque<Queued> batch;
        {
            std::lock_guard lock(mutex_);
            batch.swap(queue_);
        }
        for (Queued& q : batch) q.answer->set_value(Handle(q.message, q.w, q.l));
        // Other events of the user-interface thread (a dialog's) come here.
        if (onPump) onPump();
        std::this_thread::yield();
    }
    void SetBusy(bool b) override { busy = b; }
    void InvalidateAll(int redraw) override { invalidations.push_back(redraw); }
    void WorkerFailed() override { ++workerFailures; }
    void RequestRedraw(int left, int top, int right, int bottom) override {
        std::lock_guard lock(mutex_);
        redraws.push_back({left, top, right, bottom});
    }

    // Pumps until done() or about ten seconds; false on timeout.
    bool PumpUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            PumpMessages(false);
        }
        return true;
    }

    std::function<void(int, std::intptr_t, std::intptr_t)> onMessage;
    std::function<void()> onPump;
    std::vector<int> messages;
    std::vector<int> invalidations;
    std::atomic<bool> stop{false};
    bool cancelled = false;
    bool busy = false;
    int workerFailures = 0;
    std::vector<std::vector<int>> redraws;  // asked for by the worker

private:
    struct Queued {
        int message;
        std::intptr_t w, l;
        std::promise<std::intptr_t>* answer;
    };
    std::intptr_t Handle(int message, std::intptr_t w, std::intptr_t l) {
        messages.push_back(message);
        if (message == kFilterMsgBegin) busy = l != 0;
        if (message == kFilterMsgEnd) busy = false;
        if (onMessage) onMessage(message, w, l);
        return 0;
    }
    std::thread::id uiThread_;
    std::mutex mutex_;
    std::deque<Queued> queue_;
};

}  // namespace artfilters_testing
