#pragma once
// The command object behind every entry of the filter menu. A command runs
// its engine filter through the tool engine's composition on a worker
// thread (StartRun); the environment of the runs keeps the engine undo
// record of the last run until the runner pushes it as one undo step of the
// label, or a new run or a cancel reverts it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "artfilters/framework/filter_host.h"
#include "engine/filters/compose_filter.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/filter.h"
#include "engine/tools/pinsel.h"

namespace VQ {
class FBitmapRoot;
}

// 0 run (the preview in a dialog; with no filter: stop and revert), 1 apply
// (with no filter: keep what is there), 2 cancel (stop and revert).
enum FilterRunMode : int { kFilterRun = 0, kFilterApply = 1, kFilterCancel = 2 };

// A tool colour handed to a command: 16 bits per channel.
struct FilterColor {
    std::uint16_t red = 0, green = 0, blue = 0, alpha = 0xFFFF;
};

// The painting environment of a command's runs.
class CWFilterPinsel : public VQ::Pinsel {
public:
    CWFilterPinsel();
    // Deletes a kept undo record without reverting it.
    ~CWFilterPinsel() override;

    // The target layer and the label's layer tree (either may be null).
    void Bind(VQ::FBitmap* targetLayer, VQ::FBitmapRoot* labelTree);
    // Redraw requests go to the main environment's handling.
    void SetMainPinsel(VQ::Pinsel* main) { main_ = main; }

    // Keeps the finished group in place of a kept one (deleted).
    void PushUndo(Owner owner, VQ::Pinsel* engine, VQ::FBitmap::UndoAry* group) override;
    void ProgressUIShow(int total, int position, const char* title) override;
    void ProgressUIEnd() override {}
    bool ProgressUIStep(int increment) override;
    // The clock of the 200 ms progress gate: milliseconds, or tickSource's
    // answer when one is set (tests drive the gate with it).
    std::uint32_t GetTick() override;
    std::function<std::uint32_t()> tickSource;
    // On the worker thread the rectangle goes to the host, which has the
    // user-interface thread draw it; elsewhere to the main environment.
    void RedrawRect(Owner owner, VQ::Pinsel* engine, Compose* composition, const VQ::TmpRect<float>& rect) override;

    // A plug-in's request (the plug-in host's services): to the command.
    // Refused on the worker thread: stopping or restarting a run from inside
    // that run would wait for itself.
    void HostRequest(void* filter, int code) override;
    // Set by the command that owns the environment.
    class CFilterBase* owner = nullptr;

    VQ::FBitmap::UndoBase* KeptUndo() const { return kept_; }
    // The kept record, which the caller owns from here on; null without one.
    VQ::FBitmap::UndoBase* TakeKeptUndo();
    // Undoes and deletes the kept record.
    void RevertKeptUndo();
    // The kept record as the undo step of the run, which the caller owns:
    // null when there is none or when the filter refused the layer (the run
    // changed nothing; its record is dropped).
    VQ::FBitmap::UndoBase* TakeUndoStep();
    // Set by the worker at the end of a run: the filter refused its layer.
    void SetRefused(bool refused) { refused_ = refused; }
    bool Refused() const { return refused_; }

    // The host of the current run (messages and events); null without a view.
    FilterRunHost* host = nullptr;
    int progressRange = 0;
    int progressPosition = 0;

    void ClearTakenStop() { stopTaken_ = false; }

private:
    VQ::FBitmap::UndoBase* kept_ = nullptr;
    bool refused_ = false;
    VQ::Pinsel* main_ = nullptr;
    bool stopTaken_ = false;  // the first progress message answered stop
};

// What the worker thread receives.
struct FilterWorkerRequest {
    std::atomic<int>* runState = nullptr;
    std::atomic<int>* done = nullptr;
    CWFilterPinsel* environment = nullptr;
    VQ::ComposeFilter* compose = nullptr;
    // Kept alive by the worker: the command may be deleted while the worker
    // still sends its end message.
    std::shared_ptr<FilterRunHost> host;
};

// The worker thread's procedure of one run; answers 0.
int FilterWorkerProc(FilterWorkerRequest request);
// True on a thread while it runs FilterWorkerProc.
bool OnFilterWorkerThread();

class CFilterBase {
public:
    CFilterBase();
    CFilterBase(const CFilterBase&) = delete;
    CFilterBase& operator=(const CFilterBase&) = delete;
    // A worker still running is stopped first (its result stays kept and
    // is deleted, not reverted).
    virtual ~CFilterBase();

    virtual int DoModal() { return 0; }
    // Starts, stops, keeps or reverts a run; takes the filter (may be null).
    virtual void StartRun(VQ::Filter* filter, int mode);
    virtual void ReleaseEngineFilter();
    virtual bool RestoreSettings(const std::uint8_t* data, std::int32_t size) {
        (void)data, (void)size;
        return true;
    }
    virtual std::int32_t GetSettingsSize() { return 0; }
    virtual bool StoreSettings(std::uint8_t* buffer, std::int32_t size) {
        (void)buffer, (void)size;
        return true;
    }
    virtual void Apply() {}
    virtual void SetColors(const FilterColor& first, const FilterColor& second, const FilterColor& third) {
        (void)first, (void)second, (void)third;
    }
    virtual void SetPinsel(VQ::Pinsel* main) { (void)main; }
    // The mosaic's group of kinds; other commands have no presets.
    virtual void SetPresetKind(int kind) { (void)kind; }
    // Program folder (with its trailing separator) and per-user data folder.
    virtual void SetFolders(std::string programFolder, std::string userFolder) {
        (void)programFolder, (void)userFolder;
    }

    // The filter whose parameter block a plug-in entry remembers: the
    // engine filter here; a plug-in command answers its plug-in.
    virtual VQ::Filter* ParameterFilter() { return engineFilter_; }
    // A request of the plug-in (through the environment): 0 stops and
    // reverts; others are the plug-in command's (ignored here).
    virtual void OnPluginRequest(void* filter, int request);

    // The messages and events of the runs (a local host without one).
    void SetHost(std::shared_ptr<FilterRunHost> host);
    FilterRunHost& Host() { return *host_; }

    int RunState() const { return runState_.load(std::memory_order_acquire); }
    int Done() const { return done_.load(std::memory_order_acquire); }
    int ReentryCount() const { return reentry_; }
    CWFilterPinsel& Environment() { return environment_; }
    VQ::ComposeFilter& Compose() { return compose_; }
    VQ::Filter* EngineFilter() const { return engineFilter_; }

protected:
    // Starts the worker for the pending filter; false when it could not (the
    // command is idle again and the host was told).
    bool StartWorker();
    // Starts the thread of one run; false when the system has none to give.
    virtual bool LaunchWorker(const FilterWorkerRequest& request);
    // For a command with its own run control (the plug-in command): stops
    // a running worker (pumping only the worker's messages when
    // workerOnly), and starts one on a filter the command keeps (its
    // ReleaseEngineFilter must then leave that filter alone).
    void StopWorker(bool workerOnly);
    bool StartWorkerOn(VQ::Filter* filter);

    std::atomic<int> runState_{0};
    std::atomic<int> done_{0};
    FilterWorkerRequest request_;
    CWFilterPinsel environment_;
    VQ::ComposeFilter compose_{nullptr};
    VQ::Filter* engineFilter_ = nullptr;
    int reentry_ = 0;
    VQ::Filter* pendingFilter_ = nullptr;
    int pendingMode_ = 0;
    std::shared_ptr<FilterRunHost> host_;
};
