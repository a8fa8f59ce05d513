#include "artfilters/framework/filter_base.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>
#include <utility>
#include <thread>

#include "engine/core/err.h"
#include "engine/layers/tree/fbitmap_root.h"

namespace {

std::uint32_t NowMs() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The tick of the last progress message, shared by all runs.
std::atomic<std::uint32_t> g_progressClock{0};

thread_local bool t_onFilterWorker = false;

// Rounds a redraw rectangle outwards to whole pixels.
int RedrawEdge(float v, bool high) {
    if (std::isnan(v)) return 0;
    const float clamped = std::clamp(v, -1.0e9f, 1.0e9f);
    return static_cast<int>(high ? std::ceil(clamped) : std::floor(clamped));
}

// Puts the count back to 0 when the outermost call leaves, however it leaves.
class ReentryReset {
public:
    explicit ReentryReset(int& count) : count_(count) {}
    ~ReentryReset() { count_ = 0; }
    ReentryReset(const ReentryReset&) = delete;
    ReentryReset& operator=(const ReentryReset&) = delete;

private:
    int& count_;
};

}  // namespace

// ---- CWFilterPinsel ----------------------------------------------------------

CWFilterPinsel::CWFilterPinsel() : VQ::Pinsel(nullptr, nullptr) {}

CWFilterPinsel::~CWFilterPinsel() { delete kept_; }

void CWFilterPinsel::Bind(VQ::FBitmap* targetLayer, VQ::FBitmapRoot* labelTree) {
    target = guideLayer = targetLayer;
    rootFallback = labelTree;
}

void CWFilterPinsel::PushUndo(Owner, VQ::Pinsel*, VQ::FBitmap::UndoAry* group) {
    delete kept_;
    kept_ = group;
}

VQ::FBitmap::UndoBase* CWFilterPinsel::TakeKeptUndo() {
    VQ::FBitmap::UndoBase* record = kept_;
    kept_ = nullptr;
    return record;
}

void CWFilterPinsel::RevertKeptUndo() {
    if (!kept_) return;
    kept_->Undo(true);
    delete kept_;
    kept_ = nullptr;
}

VQ::FBitmap::UndoBase* CWFilterPinsel::TakeUndoStep() {
    if (refused_) {
        RevertKeptUndo();
        return nullptr;
    }
    return TakeKeptUndo();
}

void CWFilterPinsel::HostRequest(void* filter, int code) {
    if (OnFilterWorkerThread()) return;
    if (owner) owner->OnPluginRequest(filter, code);
}

std::uint32_t CWFilterPinsel::GetTick() { return tickSource ? tickSource() : NowMs(); }

void CWFilterPinsel::RedrawRect(Owner owner, VQ::Pinsel* engine, Compose* composition,
                                const VQ::TmpRect<float>& rect) {
    if (OnFilterWorkerThread()) {
        if (host && rect.IsValid())
            host->RequestRedraw(RedrawEdge(rect.x1, false), RedrawEdge(rect.y1, false), RedrawEdge(rect.x2, true),
                                RedrawEdge(rect.y2, true));
        return;
    }
    if (main_) main_->RedrawRect(owner, engine, composition, rect);
}

void CWFilterPinsel::ProgressUIShow(int total, int position, const char*) {
    progressRange = total;
    progressPosition = position;
    g_progressClock = GetTick();
    if (!host) return;
    // The view acknowledges every progress message; the worker waits for it.
    // A stop taken with this message is carried out at the next step.
    if (!host->SendProgress(progressRange, progressPosition)) stopTaken_ = true;
}

bool CWFilterPinsel::ProgressUIStep(int increment) {
    progressPosition += increment;
    if (std::exchange(stopTaken_, false)) return false;
    if (host && host->TestStop()) return false;
    const std::uint32_t now = GetTick();
    if (static_cast<std::int32_t>(now - g_progressClock.load()) <= 200) return true;
    bool go = true;
    if (host) go = host->SendProgress(progressRange, progressPosition);
    g_progressClock = GetTick();
    return go;
}

// ---- worker ------------------------------------------------------------------

namespace {

// Whether the last run refused its layer, which its own message told the
// user: a filter for transparent layers given a layer without a mask, or a
// floating one (every target of a run over floating layers is floating).
// Such a run changed nothing.
bool RunRefusedItsLayer(VQ::Filter* filter, CWFilterPinsel& env) {
    if (!filter || !filter->ran || !filter->target || !filter->NeedsTransparentLayerFor(&env)) return false;
    VQ::FBitmapRoot* root = env.GetDocumentRoot();
    return !filter->target->mask || (root && root->HasActiveChild(filter->target));
}

}  // namespace

bool OnFilterWorkerThread() { return t_onFilterWorker; }

int FilterWorkerProc(FilterWorkerRequest request) {
    t_onFilterWorker = true;
    const std::shared_ptr<FilterRunHost> host = request.host;
    CWFilterPinsel* env = request.environment;
    if (host) host->Send(kFilterMsgBegin, 0, 1);
    env->ClearTakenStop();
    env->SetRefused(false);
    VQ::Filter* filter = request.compose ? request.compose->filter : nullptr;
    if (filter) {
        // Set again by this run's own Run.
        filter->ran = 0;
        filter->target = nullptr;
    }
    const std::int32_t savedDelay = env->progressDelay;
    env->progressDelay = 0;
    try {
        env->ApplyCompose(env->GetDocumentRoot(), request.compose, nullptr);
    } catch (...) {
        // Engine errors end the run; whatever it recorded stays kept. The
        // worker must reach its end message in every case.
    }
    env->progressDelay = savedDelay;
    env->SetRefused(RunRefusedItsLayer(filter, *env));
    // Done first: a waiter that sees the run state 0 sees this run's done flag.
    request.done->store(1, std::memory_order_release);
    request.runState->store(0, std::memory_order_release);
    // From here on the command may be gone; only the host is used.
    if (host) host->Send(kFilterMsgEnd, 0, 0);
    t_onFilterWorker = false;
    return 0;
}

// ---- CFilterBase -------------------------------------------------------------

CFilterBase::CFilterBase() : host_(std::make_shared<LocalFilterRunHost>()) { environment_.owner = this; }

void CFilterBase::OnPluginRequest(void*, int request) {
    if (request == 0) StartRun(nullptr, kFilterRun);
}

void CFilterBase::StopWorker(bool workerOnly) {
    if (RunState() == 0) return;
    host_->SetStop();
    while (RunState() == 1) host_->PumpMessages(workerOnly);
}

bool CFilterBase::StartWorkerOn(VQ::Filter* filter) {
    if (!filter || RunState() != 0) return false;
    ReleaseEngineFilter();
    delete pendingFilter_;
    pendingFilter_ = filter;
    return StartWorker();
}

CFilterBase::~CFilterBase() {
    // Never free what the worker still writes into.
    StopWorker(true);
    delete pendingFilter_;
    delete engineFilter_;
    compose_.filter = nullptr;
}

void CFilterBase::SetHost(std::shared_ptr<FilterRunHost> host) {
    host_ = host ? std::move(host) : std::make_shared<LocalFilterRunHost>();
}

void CFilterBase::ReleaseEngineFilter() {
    delete engineFilter_;
    engineFilter_ = nullptr;
    compose_.filter = nullptr;
}

void CFilterBase::StartRun(VQ::Filter* filter, int mode) {
    if (!filter && mode == kFilterApply) {
        // A previewed result stays; a run in progress goes on.
        pendingMode_ = kFilterApply;
        return;
    }
    ++reentry_;
    delete pendingFilter_;
    pendingFilter_ = filter;
    pendingMode_ = mode;
    // Nested inside the wait below: the outer call carries out the newest.
    if (reentry_ > 1) return;
    const ReentryReset reset(reentry_);
    FilterRunHost& host = *host_;
    if (RunState() != 0) {
        host.SetStop();
        // Dispatched messages may call StartRun again and change the mode.
        while (RunState() == 1) host.PumpMessages(pendingMode_ == kFilterApply || pendingMode_ == kFilterCancel);
    }
    ReleaseEngineFilter();
    if (Done() == 1 && environment_.KeptUndo()) {
        environment_.RevertKeptUndo();
        if (pendingFilter_) host.InvalidateAll(0);
    }
    if (pendingFilter_) {
        StartWorker();
    } else {
        host.InvalidateAll(1);
        pendingFilter_ = nullptr;
    }
}

bool CFilterBase::StartWorker() {
    FilterRunHost& host = *host_;
    engineFilter_ = pendingFilter_;
    compose_.filter = engineFilter_;
    pendingFilter_ = nullptr;
    host.SetBusy(true);
    environment_.host = host_.get();
    host.ResetStop();
    done_.store(0, std::memory_order_release);
    runState_.store(1, std::memory_order_release);
    request_.runState = &runState_;
    request_.done = &done_;
    request_.environment = &environment_;
    request_.compose = &compose_;
    request_.host = host_;
    host.ResetCancelled();
    if (LaunchWorker(request_)) return true;
    // No thread: back to idle, nothing runs and nothing is kept busy; the
    // user is told why nothing happened.
    runState_.store(0, std::memory_order_release);
    ReleaseEngineFilter();
    host.SetBusy(false);
    host.WorkerFailed();
    return false;
}

bool CFilterBase::LaunchWorker(const FilterWorkerRequest& request) {
    try {
        std::thread(FilterWorkerProc, request).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}
