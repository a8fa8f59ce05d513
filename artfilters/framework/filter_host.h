#pragma once
// What a filter run needs of the label view and the main frame, filled by
// the application: the three messages of the worker, the frame's events
// (progress acknowledged, stop, cancelled), the busy flag and the display
// cache. The worker calls Send, SendProgress and the event tests; all other
// operations are called on the user-interface thread.
#include <cstdint>
#include <memory>

inline constexpr int kFilterMsgProgress = 1124;  // WM_USER + 100 (range, position)
inline constexpr int kFilterMsgBegin = 1125;     // WM_USER + 101 (0, 1)
inline constexpr int kFilterMsgEnd = 1126;       // WM_USER + 102 (0, 0)

class FilterRunHost {
public:
    virtual ~FilterRunHost() = default;

    // ---- called by the worker thread ----
    // Sends a message to the view and blocks until it has been handled.
    virtual std::intptr_t Send(int message, std::intptr_t wParam, std::intptr_t lParam) = 0;
    // The progress message and the wait for its acknowledgement; false when
    // the run is to stop (the view is gone or stopped it meanwhile).
    virtual bool SendProgress(int range, int position) = 0;
    // Tests the stop event without waiting; a set event is consumed.
    virtual bool TestStop() = 0;
    // A redraw the run asks for (layer pixels, edges inclusive). Only the
    // user-interface thread draws: the host gathers the rectangles and the
    // next progress or end message draws them while the worker waits.
    virtual void RequestRedraw(int left, int top, int right, int bottom) {
        (void)left, (void)top, (void)right, (void)bottom;
    }

    // ---- called on the user-interface thread ----
    virtual void SetStop() = 0;
    virtual void ResetStop() = 0;
    virtual void ResetCancelled() = 0;
    // Delivers what the worker sent meanwhile, without blocking. With
    // workerOnly only the worker's own messages are taken (an apply or a
    // cancel is waiting and nothing else may start).
    virtual void PumpMessages(bool workerOnly) = 0;
    // CLabelMakerView::SetBusy.
    virtual void SetBusy(bool busy) = 0;
    // CCacheView::InvalidateAll of the main view's display cache.
    virtual void InvalidateAll(int redraw) = 0;
    // The worker thread could not be started: the command went back to
    // idle; the host tells the user.
    virtual void WorkerFailed() {}
};

// A host with its own events and no view: the worker's messages go nowhere.
// Used when a command runs without one (tests of the engine side, and a
// command started before the view filled its host).
class LocalFilterRunHost : public FilterRunHost {
public:
    LocalFilterRunHost();
    ~LocalFilterRunHost() override;
    std::intptr_t Send(int, std::intptr_t, std::intptr_t) override { return 0; }
    bool SendProgress(int, int) override { return true; }
    bool TestStop() override;
    void SetStop() override;
    void ResetStop() override;
    void ResetCancelled() override {}
    void PumpMessages(bool) override;
    void SetBusy(bool) override {}
    void InvalidateAll(int) override {}

private:
    struct State;
    std::unique_ptr<State> state_;
};
