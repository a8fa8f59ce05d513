// The plug-in host: module loading and entry acceptance, entry selection,
// parameters and dialog, and the wrappers that run an entry through the
// block, pixel, band, kernel and whole-image machinery.

#include "engine/filters/plugin_host.h"

#include <algorithm>
#include <cstring>

#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/filters/filter_dot.h"
#include "engine/filters/filter_matrix2.h"
#include "engine/filters/plugin_loader.h"
#include "engine/layers/compose/mask_list_selection.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/tools/pinsel.h"
#include "engine/vector/text_codes.h"

namespace VQ {

// Named, not anonymous: unity batches put other files' file-local helpers
// into the same translation unit.
namespace plugin_host_impl {

// Packs the four characters big-endian, so the first character lands in the top byte and the fifth
// (the terminator) is ignored; the unsigned casts keep high-bit characters from sign-extending
// into the other bytes.
constexpr std::int32_t FourCharCode(const char (&c)[5]) {
    return static_cast<std::int32_t>((std::uint32_t(std::uint8_t(c[0])) << 24) |
                                     (std::uint32_t(std::uint8_t(c[1])) << 16) |
                                     (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint32_t(std::uint8_t(c[3])));
}

// The whole descriptor is zeroed first, so every field not set here starts at 0. The preset values
// are what an entry gets if it leaves them alone during Describe: pixel kind, transparent pixels
// skipped and progress on. Describe gets this very struct through record->desc, so the entry may
// overwrite any of them.
void PresetDescriptor(PluginEntryDesc& d, VQPluginEntry entry, int type) {
    std::memset(&d, 0, sizeof d);
    d.size = VQ_PLUGIN_RECORD_VERSION;
    d.entry = entry;
    d.type = type;
    d.kind = VQ_KIND_PIXEL;
    d.skipsTransparent = 1;
    d.supportedModes = 6;
    d.progressOn = 1;
    d.byte29 = 1;
    d.value32 = 500;
    d.bytes76[2] = 1;
    d.bytes76[4] = 1;
    d.bytes76[7] = 1;
}

// A merge kind from an entry, 0 (unchanged) for anything unknown.
int CheckedMergeKind(std::int32_t kind) { return kind >= 0 && kind <= 5 ? kind : 0; }

// The corners are copied as they are, even for an invalid rect, so the entry always sees
// coordinates and must check the valid flag itself.
VQPluginRect ToPluginRect(const TmpRect<int>& r) {
    VQPluginRect out{};
    out.left = r.x1;
    out.top = r.y1;
    out.right = r.x2;
    out.bottom = r.y2;
    out.valid = r.IsValid() ? 1 : 0;
    return out;
}

// A mode outside the Gray..Indexed range becomes RGB. The gray value and the CMYK components are
// copied whatever the mode is.
FColor ToEngineColor(const VQPluginColor& c) {
    FColor out(WRGBColor(c.red, c.green, c.blue));
    out.mode = (c.mode >= ColorModeGray && c.mode <= ColorModeIndexed) ? c.mode : ColorModeRGB;
    out.value = c.gray;
    out.cmyk = WCMYKColor(c.cmyk[0], c.cmyk[1], c.cmyk[2], c.cmyk[3]);
    return out;
}

// A null text gives an empty string with present false, so callers can tell an absent text from an
// empty one. At most kMaxEntryText bytes are kept.
std::string CopyText(const char* text, bool& present) {
    present = text != nullptr;
    if (!text) return {};
    // A long text is cut between characters: a lead byte without its trail
    // is no character, and a second text's "..." would follow it. Bytes up
    // to the terminator may be read, the text being zero-ended.
    std::size_t n = 0;
    while (n < PluginHost::kMaxEntryText && text[n] != 0) {
        // A lead byte directly before the terminator has no trail and counts as one byte. Reading
        // text[n + 1] stays inside the string because text[n] is not the terminator.
        if (!FStroke::IsLeadByte(static_cast<std::uint8_t>(text[n])) || text[n + 1] == 0) {
            ++n;
        } else if (n + 2 <= PluginHost::kMaxEntryText) {
            n += 2;
        } else {
            // A two-byte character that would pass the limit by one byte is dropped whole, so the
            // result may be one byte shorter than the limit.
            break;
        }
    }
    return std::string(text, n);
}

}  // namespace plugin_host_impl

// Every pointer in the record starts null; only the two four-character codes and the version are
// set.
void InitFilterRecord(FilterRecord& r) {
    std::memset(&r, 0, sizeof r);
    r.code = plugin_host_impl::FourCharCode("VQBi");
    r.kind = plugin_host_impl::FourCharCode("Filt");
    r.version = VQ_PLUGIN_RECORD_VERSION;
}

namespace PluginHost {

// The checks run in a fixed order, so the first failing one decides the verdict. After Describe,
// the compatibility buffer must still start with the host's two code bytes, the describe status
// must still hold the host's -1, and the status the entry wrote must be 0.
DescribeVerdict JudgeDescribe(const PluginEntryDesc& d, const char* compatAfter, std::int32_t describeStatus,
                              std::int32_t callStatus, int requestedType) {
    if (d.size > VQ_PLUGIN_DESC_MAX_SIZE) return DescribeVerdict::kSizeTooLarge;
    if (compatAfter[0] != kCompatCode[0] || compatAfter[1] != kCompatCode[1]) return DescribeVerdict::kCompatChanged;
    if (describeStatus != -1) return DescribeVerdict::kDescribeStatusChanged;
    if (callStatus != 0) return DescribeVerdict::kCallFailed;
    if (d.type != requestedType) return DescribeVerdict::kWrongType;
    return DescribeVerdict::kAccepted;
}

// Exports named prefix plus 1, 2, 3 and so on are looked up until the first missing one. Each gets
// one Describe call with its own preset descriptor and stack buffers. Accepted descriptors are
// appended after whatever entries already held. If none is accepted, the module is closed and null
// is returned. The owner window is not used.
void* LoadPlugin(const char* path, std::intptr_t /*ownerWindow*/, int type, FilterRecord* record,
                 std::vector<PluginEntryDesc>& entries) {
    const PluginModuleLoader& loader = InstalledPluginModuleLoader();
    if (!loader.open || !loader.symbol || !loader.close || !path || !record) return nullptr;
    void* module = loader.open(path);
    if (!module) return nullptr;
    // entries may already hold descriptors from earlier loads, so success is judged by growth, not
    // by being non-empty.
    const std::size_t before = entries.size();
    for (int n = 1;; ++n) {
        const std::string name = VQ_PLUGIN_ENTRY_PREFIX + std::to_string(n);
        auto entry = reinterpret_cast<VQPluginEntry>(loader.symbol(module, name.c_str()));
        if (!entry) break;  // entries after a gap are never seen
        PluginEntryDesc desc;
        plugin_host_impl::PresetDescriptor(desc, entry, type);
        char compat[VQ_PLUGIN_COMPAT_BYTES];
        std::memcpy(compat, kCompatCode, sizeof compat);
        std::int32_t describeStatus = -1;
        char message[VQ_PLUGIN_MESSAGE_BYTES] = {};
        desc.compatCode = compat;
        desc.describeStatus = &describeStatus;
        desc.messageBuffer = message;
        // The record points at the local descriptor only for the Describe call. It is cleared
        // right after, so it never refers to a stack object of a later iteration.
        record->desc = &desc;
        std::int32_t status = VQ_STATUS_NOT_DONE;
        entry(VQ_SEL_DESCRIBE, record, 0, &status);
        record->desc = nullptr;
        // A rejected export is skipped, and the search goes on with the next number.
        if (JudgeDescribe(desc, compat, describeStatus, status, type) != DescribeVerdict::kAccepted) continue;
        // The kept copy calls the export it was found as, and points at no
        // request area of this frame.
        desc.entry = entry;
        desc.compatCode = nullptr;
        desc.describeStatus = nullptr;
        desc.messageBuffer = nullptr;
        entries.push_back(desc);
    }
    if (entries.size() == before) {
        loader.close(module);
        return nullptr;
    }
    return module;
}

}  // namespace PluginHost

// ---- wrappers -----------------------------------------------------------------------

namespace plugin_host_impl {

// The parts every wrapper takes from the plug-in filter's descriptor.
template <class Base>
class PluginWrapper : public Base {
public:
    // Every query is forwarded to the owning filter's selected descriptor. The owner holds the
    // wrapper and replaces it on every selection, so the reference outlives the wrapper.
    explicit PluginWrapper(FilterPlugin& owner) : owner_(owner) {}
    bool SkipsTransparent() override { return owner_.SkipsTransparent(); }
    bool NeedsTransparentLayer() override { return false; }  // the owner's Run has judged it
    std::uint32_t SupportedColorModes() override { return owner_.SupportedColorModes(); }
    const char* DisplayName() override { return owner_.DisplayName(); }

protected:
    FilterPlugin& owner_;
};

// Kinds 1 and 2 share the block executor's run: PrepareRun, then BeginRun,
// either of which may refuse it, and EndRun after the last block.
template <class Base>
class PluginBlockFamilyWrapper : public PluginWrapper<Base> {
public:
    using PluginWrapper<Base>::PluginWrapper;
    // Each run gets a fresh run record, which covers the block area and is reachable through
    // record.run. BeginRun is not sent if PrepareRun fails. The shortcut flag is read only after
    // both calls, so the entry may change it in either one. NewRunRecord presets it to 1.
    bool BeginEntryRun(Pinsel* /*engine*/, const TmpRect<int>& blockPixels) override {
        FilterPlugin& owner = this->owner_;
        owner.NewRunRecord();
        owner.hostRecord.rect = ToPluginRect(blockPixels);
        owner.record.run = owner.runState;
        if (owner.CallEntry(VQ_SEL_PREPARE_RUN, 0, VQ_STATUS_NOT_DONE, true) != 0) return false;
        if (owner.CallEntry(VQ_SEL_BEGIN_RUN, 0, VQ_STATUS_NOT_DONE, true) != 0) return false;
        uniformShortcut_ = owner.runState && owner.runState->uniformShortcut != 0;
        return true;
    }
    // EndRun starts with status 0 and its result is ignored.
    void EndEntryRun(Pinsel* /*engine*/) override { this->owner_.CallEntry(VQ_SEL_END_RUN, 0, 0, true); }
    bool UniformShortcut() override { return uniformShortcut_; }

private:
    // True until a run has read the entry's run record.
    bool uniformShortcut_ = true;
};

// Kind 1: the block executor hands each block to the entry.
class PluginBlockWrapper : public PluginBlockFamilyWrapper<FilterPixBlk> {
public:
    using PluginBlockFamilyWrapper::PluginBlockFamilyWrapper;
    const char* ClassName() const override { return "FilterPluginBlockWrapper"; }

    // The request lives on this stack frame, and record.request points at it only during Process.
    // The channel count is clamped to both the host's plane limit and the request's channel array,
    // and a negative count becomes 0. result is preset to 1, so an entry that leaves it alone gets
    // merge kind 1. A failed call or an out-of-range result gives 0.
    int ProcessBlock(Pinsel* engine, TmpPoint<int> position, PixBlk16Planes& planes, PixBlk16& alpha,
                     PixBlk16& coverage) override {
        VQBlockRequest request{};
        request.version = VQ_PLUGIN_RECORD_VERSION;
        request.engine = engine;
        request.result = 1;
        request.x = position.x;
        request.y = position.y;
        request.planes = &planes;
        request.alpha = &alpha;
        request.coverage = &coverage;
        const int count = std::clamp(planes.count, 0, std::min(PixBlk16Planes::kMaxPlanes, VQ_PLUGIN_MAX_CHANNELS));
        request.channelCount = count;
        for (int i = 0; i < count; ++i) request.channels[i] = planes.plane[i].WritableData(true);
        request.alphaSamples = alpha.WritableData(true);
        request.coverageSamples = coverage.WritableData(true);
        owner_.record.request = &request;
        const std::int32_t status = owner_.CallEntry(VQ_SEL_PROCESS, 0, VQ_STATUS_NOT_DONE, true);
        owner_.record.request = nullptr;
        // The entry may have written uniform values into the planes, so they are collapsed again
        // before the block executor reads them.
        for (int i = 0; i < count; ++i) planes.plane[i].CollapseIfUniform();
        alpha.CollapseIfUniform();
        return status == 0 ? CheckedMergeKind(request.result) : 0;
    }

};

// Kind 2: the pixel kernel is the entry.
class PluginDotWrapper : public PluginBlockFamilyWrapper<FilterDot> {
public:
    using PluginBlockFamilyWrapper::PluginBlockFamilyWrapper;
    const char* ClassName() const override { return "FilterPluginDotWrapper"; }

    // The executor's pointers are passed straight through without copying. The coverage buffer
    // reaches the entry as its selection. The result rules are the same as for blocks: preset 1,
    // and 0 on failure or an unknown kind.
    int ProcessPixels(Pinsel* engine, int width, int height, int bytesPerPlane, TmpPoint<int> position,
                      int planeCount, std::uint16_t** planes, std::uint16_t* alpha,
                      std::uint16_t* coverage) override {
        VQPixelRequest request{};
        request.version = VQ_PLUGIN_RECORD_VERSION;
        request.engine = engine;
        request.result = 1;
        request.width = width;
        request.height = height;
        request.x = position.x;
        request.y = position.y;
        request.bytesPerPlane = bytesPerPlane;
        request.channelCount = planeCount;
        request.channels = planes;
        request.alpha = alpha;
        request.selection = coverage;
        owner_.record.request = &request;
        const std::int32_t status = owner_.CallEntry(VQ_SEL_PROCESS, 0, VQ_STATUS_NOT_DONE, true);
        owner_.record.request = nullptr;
        return status == 0 ? CheckedMergeKind(request.result) : 0;
    }

};

// Adds nothing to PluginWrapper. The band, kernel and whole-image wrappers get their behaviour
// from the entryHooks that SelectPluginEntry attaches.
template <class Base>
class PluginBandWrapper : public PluginWrapper<Base> {
public:
    using PluginWrapper<Base>::PluginWrapper;
};

// Kind 4, whose done tiles the entry sets and clears.
class PluginBandAllWrapper : public PluginWrapper<FilterBuffAllPluginWrapper>, public PluginDoneTiles {
public:
    using PluginWrapper::PluginWrapper;
    // Sets or clears every tile at once, whatever the grid size.
    void SetAllDone(bool flag) override { std::fill(doneTiles.begin(), doneTiles.end(), flag ? 1 : 0); }
    // The pixel rect is turned into inclusive 64-pixel tile indices and clipped to the grid. For
    // example, pixels x 70..200 give tiles 1..3, and x -10..30 give -1..0, which is clipped to
    // 0..0. Nothing changes when there is no grid yet or when the rect is invalid.
    void SetDone(const TmpRect<int>& pixels, bool flag) override {
        if (doneTiles.empty() || !pixels.IsValid()) return;
        TmpRect<int> tiles = pixels.Normalized();
        tiles.FloorDiv(64, 64);
        for (int r = std::max(tiles.y1, 0); r <= std::min(tiles.y2, tileRows - 1); ++r)
            for (int c = std::max(tiles.x1, 0); c <= std::min(tiles.x2, tileColumns - 1); ++c)
                doneTiles[static_cast<std::size_t>(r) * tileColumns + c] = flag ? 1 : 0;
    }
};

}  // namespace plugin_host_impl

// Kinds 3-5: the band machinery's calls.
class FilterPlugin::BandHooks : public BandEntryHooks {
public:
    explicit BandHooks(FilterPlugin& owner) : owner_(owner) {}

    // runRecord is cleared first, so a refused prepare leaves the band filter without a stale
    // record. On success, the translated record is handed over. For a kernel filter, the kernel
    // reach is stored as top, bottom, left, right (all 0 without a kernel) and the kernel is
    // locked until Finish.
    int Prepare(FilterBuff& filter, Pinsel* /*engine*/, const TmpRect<int>& area) override {
        filter.runRecord = nullptr;
        owner_.NewRunRecord();
        owner_.hostRecord.rect = plugin_host_impl::ToPluginRect(area);
        owner_.record.run = owner_.runState;
        const std::int32_t status = owner_.CallEntry(VQ_SEL_PREPARE_RUN, 0, VQ_STATUS_NOT_DONE, true);
        if (status != 0) return status;
        owner_.TranslateRunRecord();
        filter.runRecord = &owner_.bandRecord;
        // The bands are laid out for the kernel as it is now.
        if (auto* matrix = dynamic_cast<FilterMatrix2*>(&filter)) {
            owner_.kernelLocked = true;
            owner_.kernelReach[0] = matrix->HasKernel() ? matrix->top : 0;
            owner_.kernelReach[1] = matrix->HasKernel() ? matrix->bottom : 0;
            owner_.kernelReach[2] = matrix->HasKernel() ? matrix->left : 0;
            owner_.kernelReach[3] = matrix->HasKernel() ? matrix->right : 0;
        }
        return 0;
    }
    // The run record is translated again, so anything the entry changed during BeginRun reaches
    // the band record. A kernel filter that still has no kernel returns 1 instead of 0.
    int StartPass(FilterBuff& filter, Pinsel* /*engine*/) override {
        const std::int32_t status = owner_.CallEntry(VQ_SEL_BEGIN_RUN, 0, VQ_STATUS_NOT_DONE, true);
        if (status != 0) return status;
        owner_.TranslateRunRecord();
        // A kernel entry that has handed over no kernel writes nothing.
        if (auto* matrix = dynamic_cast<FilterMatrix2*>(&filter); matrix && !matrix->HasKernel()) return 1;
        return 0;
    }
    // A missing area or position leaves those request fields zeroed. The entry's raw status is
    // returned; merge kinds for band kinds come through the run record instead.
    int RunBand(FilterBuff& /*filter*/, const BandRequest& r) override {
        VQBandRequest request{};
        request.version = VQ_PLUGIN_RECORD_VERSION;
        request.engine = r.engine;
        if (r.area) request.area = plugin_host_impl::ToPluginRect(*r.area);
        request.stride = r.stride;
        request.width = r.width;
        if (r.position) {
            request.x = r.position->x;
            request.y = r.position->y;
        }
        request.channelCount = r.channelCount;
        request.mask = r.mask;
        request.input = r.input;
        request.inputAlpha = r.inputAlpha;
        request.output = r.output;
        request.outputAlpha = r.outputAlpha;
        request.columnFlags = r.columnFlags;
        request.uniformInfo = r.uniformInfo;
        request.passIndex = r.passIndex;
        owner_.record.request = &request;
        const std::int32_t status = owner_.CallEntry(VQ_SEL_PROCESS, 0, VQ_STATUS_NOT_DONE, true);
        owner_.record.request = nullptr;
        return status;
    }
    // With rethrow false, this call never raises. The band record is detached and the kernel
    // unlocked even if EndRun fails.
    void Finish(FilterBuff& filter, Pinsel* /*engine*/) override {
        // Sent whatever ended the run; an error it raises waits behind the
        // run's own.
        owner_.CallEntry(VQ_SEL_END_RUN, 0, 0, false);
        filter.runRecord = nullptr;
        owner_.kernelLocked = false;
    }

private:
    FilterPlugin& owner_;
};

// Kind 6: one Process per whole-image call, no run record.
class FilterPlugin::WholeHooks : public WholeEntryHooks {
public:
    explicit WholeHooks(FilterPlugin& owner) : owner_(owner) {}
    // record.run is cleared so the entry sees no run record from an earlier band or block run.
    int RunWhole(FilterWhole& /*filter*/, const WholeRequest& r) override {
        VQWholeRequest request{};
        request.version = VQ_PLUGIN_RECORD_VERSION;
        request.engine = r.engine;
        request.one = 1;
        request.area = plugin_host_impl::ToPluginRect(r.area);
        owner_.record.run = nullptr;
        owner_.record.request = &request;
        const std::int32_t status = owner_.CallEntry(VQ_SEL_PROCESS, 0, VQ_STATUS_NOT_DONE, true);
        owner_.record.request = nullptr;
        return status;
    }

private:
    FilterPlugin& owner_;
};

// ---- the plug-in filter ----------------------------------------------------------------

FilterPlugin::FilterPlugin(const char* modulePath, std::intptr_t owner, int entryIndex, bool probe)
    : bandHooks_(std::make_unique<BandHooks>(*this)), wholeHooks_(std::make_unique<WholeHooks>(*this)) {
    // The record is set up before loading, because LoadPlugin passes it to every Describe call.
    // The entry texts are copied into strings of the host's own, so later reads do not depend on
    // pointers in the descriptors. An out-of-range entryIndex leaves nothing selected.
    InitFilterRecord(record);
    PluginHost::FillHostRecord(&hostRecord, 1, this, nullptr, nullptr, nullptr, owner);
    record.host = &hostRecord;
    ownerWindow = owner;
    pluginModule = PluginHost::LoadPlugin(modulePath, owner, VQ_PLUGIN_TYPE_FILTER, &record, entries);
    if (pluginModule) {
        entryTexts.clear();
        for (const PluginEntryDesc& d : entries) {
            PluginEntryTexts t;
            t.name = plugin_host_impl::CopyText(d.name, t.hasName);
            t.menu = plugin_host_impl::CopyText(d.menuText, t.hasMenu);
            t.second = plugin_host_impl::CopyText(d.secondText, t.hasSecond);
            t.third = plugin_host_impl::CopyText(d.thirdText, t.hasThird);
            entryTexts.push_back(std::move(t));
        }
        SelectPluginEntry(entryIndex);
    }
    // If loading failed or nothing is selected, FetchParameters returns at once.
    if (!probe) FetchParameters();
}

// Released is sent while the module is still loaded. A leftover parameter block is freed through
// the host's own service. The module is closed last; after that, no entry pointer may be called,
// so the descriptors are dropped.
FilterPlugin::~FilterPlugin() {
    SelectPluginEntry(-1);
    if (record.paramBlob) {
        if (hostRecord.services.Free) hostRecord.services.Free(record.paramBlob);
        record.paramBlob = nullptr;
        record.paramSize = 0;
    }
    params.clear();
    if (pluginModule) {
        const PluginModuleLoader& loader = InstalledPluginModuleLoader();
        if (loader.close) loader.close(pluginModule);
        pluginModule = nullptr;
    }
    entries.clear();
    entryTexts.clear();
}

namespace plugin_host_impl {
// Each thread sees only the filter whose entry it is running now. CallEntry saves and restores it,
// so nested calls give the outer filter back.
thread_local FilterPlugin* g_callingFilter = nullptr;
}  // namespace plugin_host_impl

FilterPlugin* FilterPlugin::CallingFilter() { return plugin_host_impl::g_callingFilter; }

// With nothing selected, presetStatus comes back and no entry is called. Run selectors get the
// run's engine and target for service calls, the dialog gets the dialog engine and its target, and
// every other selector gets none. The previous values are saved and put back afterwards, so a
// nested call made from inside a service leaves the outer call's context intact.
std::int32_t FilterPlugin::CallEntry(int selector, std::intptr_t data, std::int32_t presetStatus, bool rethrow,
                                     std::int32_t* returned) {
    const PluginEntryDesc* d = Selected();
    if (!d || !d->entry) return presetStatus;
    record.host = &hostRecord;
    record.desc = &entries[selectedEntry];
    std::int32_t status = presetStatus;
    FilterPlugin* const outer = plugin_host_impl::g_callingFilter;
    Pinsel* const outerEngine = serviceEngine;
    FBitmap* const outerTarget = serviceTarget;
    const bool outerRun = inRunCall;
    switch (selector) {
    case VQ_SEL_PREPARE_RUN:
    case VQ_SEL_BEGIN_RUN:
    case VQ_SEL_END_RUN:
    case VQ_SEL_PROCESS:
        serviceEngine = runEngine;
        serviceTarget = runTarget;
        inRunCall = true;
        break;
    case VQ_SEL_SHOW_DIALOG:
        serviceEngine = dialogEngine;
        serviceTarget = dialogEngine ? dialogEngine->target : nullptr;
        inRunCall = false;
        break;
    default:
        serviceEngine = nullptr;
        serviceTarget = nullptr;
        inRunCall = false;
        break;
    }
    plugin_host_impl::g_callingFilter = this;
    const bool undoBefore = undoOpen;
    const int progressBefore = progressOpen;
    // answer is the entry's return value, which is separate from the status it writes through the
    // last argument.
    const std::int32_t answer = d->entry(selector, &record, data, &status);
    plugin_host_impl::g_callingFilter = outer;
    // What the entry opened and left open is closed for it: an undo group
    // would swallow later edits, a progress range the run's own end.
    if (undoOpen && !undoBefore) PluginHost::CloseUndo(*this);
    // Only the progress ranges opened during this call are ended, using this call's engine. An
    // error from ending one is kept rather than thrown, so every range still gets closed.
    while (progressOpen > progressBefore) {
        --progressOpen;
        try {
            ProgressEnd(serviceEngine);
        } catch (Err e) {
            KeepError(e);
        }
    }
    serviceEngine = outerEngine;
    serviceTarget = outerTarget;
    inRunCall = outerRun;
    if (returned) *returned = answer;
    // The entry may have scribbled over the pointers the host reads.
    record.host = &hostRecord;
    record.desc = &entries[selectedEntry];
    // A pending error is cleared either way. It is raised only when rethrow is true; otherwise it
    // is dropped.
    if (pendingError) {
        const int code = pendingError;
        pendingError = 0;
        if (rethrow) VQGlobal::Throw(code);
    }
    return status;
}

// The old entry gets Released, and its wrapper and run record go, before any new index is checked,
// so -1 just deselects. An entry of unknown kind stays selected with no wrapper and gets no
// Selected call; EntryWrapper then returns null.
void FilterPlugin::SelectPluginEntry(int index) {
    if (Selected()) {
        CallEntry(VQ_SEL_RELEASED, 0, 0, false);
        selectedEntry = -1;
    }
    wrapper.reset();
    ReleaseRunRecord();
    if (index < 0 || index >= EntryCount()) return;
    selectedEntry = index;
    PluginEntryDesc& d = entries[index];
    switch (d.kind) {
    case VQ_KIND_BLOCK:
        wrapper = std::make_unique<plugin_host_impl::PluginBlockWrapper>(*this);
        break;
    case VQ_KIND_PIXEL:
        wrapper = std::make_unique<plugin_host_impl::PluginDotWrapper>(*this);
        break;
    case VQ_KIND_BAND: {
        auto w = std::make_unique<plugin_host_impl::PluginBandWrapper<FilterBuffPluginWrapper>>(*this);
        w->entryHooks = bandHooks_.get();
        wrapper = std::move(w);
        break;
    }
    case VQ_KIND_BAND_ALL: {
        auto w = std::make_unique<plugin_host_impl::PluginBandAllWrapper>(*this);
        w->entryHooks = bandHooks_.get();
        wrapper = std::move(w);
        break;
    }
    case VQ_KIND_KERNEL: {
        auto w = std::make_unique<plugin_host_impl::PluginBandWrapper<FilterMatrix2PluginWrapper>>(*this);
        w->entryHooks = bandHooks_.get();
        wrapper = std::move(w);
        break;
    }
    case VQ_KIND_WHOLE: {
        auto w = std::make_unique<plugin_host_impl::PluginBandWrapper<FilterWholePluginWrapper>>(*this);
        w->entryHooks = wholeHooks_.get();
        wrapper = std::move(w);
        break;
    }
    default:
        return;  // selectable, never run
    }
    // Selected is sent before progressOn is read, and record.desc points at this descriptor, so a
    // change the entry makes to its progress flag during Selected takes effect.
    wrapper->workingMode = static_cast<std::int8_t>(ColorModeFromPluginCode(d.workingColorCode));
    CallEntry(VQ_SEL_SELECTED, 0, 0, false);
    progressOn = d.progressOn != 0 ? 1 : 0;
    wrapper->progressOn = progressOn;
}

// Kind 1 gives the menu text, kind 2 the second text, kind 3 the third text, and any other kind
// gives the name. Missing texts fall back: for example, a name "Blur" with no second text gives
// "Blur..." for kind 2, and a missing third text gives an empty string.
std::string FilterPlugin::GetPluginEntryText(int index, int kind) const {
    const std::vector<PluginEntryTexts>& texts = entryTexts;
    if (index < 0 || index >= static_cast<int>(texts.size())) return {};
    const PluginEntryTexts& t = texts[index];
    switch (kind) {
    case 1:
        return t.hasMenu ? t.menu : t.name;
    case 2:
        return t.hasSecond ? t.second : t.name + "...";
    case 3:
        return t.hasThird ? t.third : std::string();
    default:
        return t.name;
    }
}

// The blob is cleared so that the entry allocates its own. params is emptied even when the entry
// supplies nothing. BlockSize gives the host block's real size; with a paramSize of 100 and a held
// size of 64, only 64 bytes are copied. The blob is freed and cleared afterwards, so the record
// never keeps it.
void FilterPlugin::FetchParameters() {
    if (!Selected()) return;
    record.paramBlob = nullptr;
    record.paramSize = 0;
    CallEntry(VQ_SEL_GET_PARAMETERS, 0, 0, false);
    params.clear();
    // Only a block of the host's own is read, and no further than it goes.
    const std::int64_t held = PluginHost::BlockSize(record.paramBlob);
    if (held > 0 && record.paramSize > 0) {
        const char* bytes = static_cast<const char*>(record.paramBlob);
        params.assign(bytes, bytes + std::min<std::int64_t>(record.paramSize, held));
    }
    if (record.paramBlob) hostRecord.services.Free(record.paramBlob);
    record.paramBlob = nullptr;
    record.paramSize = 0;
}

// The entry reads a host-allocated copy that lives only during the call. The size is passed as the
// preset status. If allocation fails, any pending error is dropped before ErrNoMemory is thrown.
// The base class is updated in every case, even with no selection or no data.
void FilterPlugin::SetParameters(const void* data, std::int32_t size) {
    if (data && size > 0 && Selected()) {
        void* buffer = hostRecord.services.Alloc(size);
        if (!buffer) {
            pendingError = 0;
            VQGlobal::Throw(ErrNoMemory);
        }
        std::memcpy(buffer, data, static_cast<std::size_t>(size));
        record.paramBlob = buffer;
        record.paramSize = size;
        CallEntry(VQ_SEL_SET_PARAMETERS, 0, size, false);
        hostRecord.services.Free(buffer);
        record.paramBlob = nullptr;
        record.paramSize = 0;
    }
    Filter::SetParameters(data, size);
}

// The dialog engine is set only for the length of the call. A nonzero status returns false and
// leaves params as they were. On success, the parameters are fetched again so params matches the
// dialog.
bool FilterPlugin::ShowDialog(Pinsel* engine, std::intptr_t data) {
    if (!Selected()) return false;
    hostRecord.engine = engine;
    dialogEngine = engine;
    const std::int32_t status = CallEntry(VQ_SEL_SHOW_DIALOG, data, VQ_STATUS_NOT_DONE, false);
    dialogEngine = nullptr;
    lastDialogStatus = status;
    if (status != 0) return false;
    FetchParameters();
    return true;
}

// The value goes into the host record's engine field as it is. The result is the entry's return
// value, or 0 when nothing is selected.
int FilterPlugin::InvokeEntry(std::intptr_t value) {
    hostRecord.engine = reinterpret_cast<void*>(value);
    std::int32_t answer = 0;
    if (Selected()) CallEntry(VQ_SEL_INVOKE, 0, 0, false, &answer);
    return answer;
}

// The entry sees the current run record, which is null when no run is active.
void FilterPlugin::NotifyPlugin(std::intptr_t value) {
    if (!Selected()) return;
    record.run = runState;
    CallEntry(VQ_SEL_NOTIFY, value, 0, false);
}

// With nothing selected, transparent pixels are skipped, no transparent layer is needed, and the
// default color modes apply.
bool FilterPlugin::SkipsTransparent() { return Selected() ? Selected()->skipsTransparent != 0 : true; }
bool FilterPlugin::NeedsTransparentLayer() { return Selected() ? Selected()->needsTransparentLayer != 0 : false; }
std::uint32_t FilterPlugin::SupportedColorModes() {
    return Selected() ? static_cast<std::uint32_t>(Selected()->supportedModes) : kDefaultColorModes;
}
// Only the block and pixel kinds return 1. Every other kind, and no selection, returns 0.
int FilterPlugin::ExecutionMode(Pinsel*) {
    const int kind = SelectedKind();
    return kind == VQ_KIND_BLOCK || kind == VQ_KIND_PIXEL ? 1 : 0;
}
bool FilterPlugin::DescFlag16() const { return Selected() ? Selected()->flag16 != 0 : false; }
bool FilterPlugin::DescFlag17() const { return Selected() ? Selected()->flag17 != 0 : false; }
// The name is returned only if the entry gave one. The pointer stays valid until entryTexts
// changes.
const char* FilterPlugin::DescValue48() const {
    const std::vector<PluginEntryTexts>& texts = entryTexts;
    if (!Selected() || selectedEntry >= static_cast<int>(texts.size()) || !texts[selectedEntry].hasName) return nullptr;
    return texts[selectedEntry].name.c_str();
}
const char* FilterPlugin::DisplayName() {
    const std::vector<PluginEntryTexts>& texts = entryTexts;
    if (Selected() && selectedEntry < static_cast<int>(texts.size()) && texts[selectedEntry].hasMenu)
        return texts[selectedEntry].menu.c_str();
    return Filter::DisplayName();
}

// The host record is refilled with this run's engine and target, and the run context used by
// CallEntry is stored. The work area stays empty unless there are both a target and a mask list.
// The returned wrapper is owned by this filter and goes away at the next selection.
Filter* FilterPlugin::EntryWrapper(Pinsel* engine) {
    if (!Selected() || entries.empty() || !wrapper) return nullptr;
    PluginHost::FillHostRecord(&hostRecord, 1, this, engine, target, nullptr, ownerWindow);
    record.host = &hostRecord;
    pendingError = 0;
    runEngine = engine;
    runTarget = target;
    // The mask list lives as long as this run: the work area is taken now.
    workArea = TmpRect<int>();
    if (target && masks) {
        TmpRect<int> tiles;
        GetMaskListBounds(workArea, tiles, target, *masks, nullptr);
    }
    wrapper->workSpace = workSpace;
    wrapper->progressOn = progressOn;
    wrapper->hookThrottle = hookThrottle;
    wrapper->hookInterval = hookInterval;
    // The wrapper starts from the filter's throttle state, so hook timing continues across runs
    // instead of restarting.
    wrapper->lastHookTick = lastHookTick;
    return wrapper.get();
}

// Any earlier record is released first, so only one exists at a time. The defaults are one pass,
// unit steps, merge kind 1, the shortcut on and the largest 16-bit tolerance; the entry may change
// them during PrepareRun or BeginRun.
PluginRunRecord* FilterPlugin::NewRunRecord() {
    ReleaseRunRecord();
    auto* r = new PluginRunRecord{};
    r->size = VQ_PLUGIN_RECORD_VERSION;
    r->uniformShortcut = 1;
    r->passCount = 1;
    r->rowStep = 1;
    r->mergeKind = 1;
    r->stepX = r->stepY = 1;
    r->preMaskTolerance = 0xFFFF;
    r->expansionMode = 1;
    runState = r;
    return r;
}

// The key color is deleted only when it differs from the fill color, so a shared color is not
// deleted twice. If the host has no DeleteColor, no color is deleted. record.run is cleared so the
// entry never sees the freed record.
void FilterPlugin::ReleaseRunRecord() {
    if (!runState) return;
    if (hostRecord.services.DeleteColor) {
        hostRecord.services.DeleteColor(runState->fillColor);
        if (runState->keyColor != runState->fillColor) hostRecord.services.DeleteColor(runState->keyColor);
    }
    delete runState;
    runState = nullptr;
    if (record.run) record.run = nullptr;
}

// bandRecord is reset on every call, so without a run record every field takes its default.
void FilterPlugin::TranslateRunRecord() {
    BandRunRecord& b = bandRecord;
    b = BandRunRecord();
    const PluginRunRecord* r = runState;
    if (!r) return;
    // The band machinery bounds margins, steps and pass counts itself; the
    // host bounds what it hands over by pointer.
    b.passCount = r->passCount;
    b.colorsProvided = r->colorsProvided;
    b.fillColor = nullptr;
    b.keyColor = nullptr;
    // Colors are converted into member copies, and the band record points at those members, which
    // stay valid until the next translation.
    if (r->colorsProvided && r->fillColor) {
        fillColour = plugin_host_impl::ToEngineColor(*r->fillColor);
        b.fillColor = &fillColour;
    }
    if (r->colorsProvided && r->keyColor) {
        keyColour = plugin_host_impl::ToEngineColor(*r->keyColor);
        b.keyColor = &keyColour;
    }
    b.top = r->top;
    b.bottom = r->bottom;
    b.left = r->left;
    b.right = r->right;
    b.rowStep = r->rowStep;
    b.mergeKind = plugin_host_impl::CheckedMergeKind(r->mergeKind);
    b.stepX = r->stepX;
    b.stepY = r->stepY;
    b.extraX = r->extraX;
    b.extraY = r->extraY;
    b.orientation = r->orientation;
    b.reserved = r->reservedByte;
    b.wantsUniformInfo = r->wantsUniformInfo;
    b.preMaskMode = r->preMaskMode;
    b.preMaskInvert = r->preMaskInvert;
    b.preMaskTolerance = r->preMaskTolerance;
    b.kernelStepX = r->kernelStepX;
    b.kernelStepY = r->kernelStepY;
    b.expansionMode = r->expansionMode;
    b.sharpen = r->sharpen;
    b.invert = r->invert;
    b.explicitOffsets = r->explicitOffsets;
    b.offsets.clear();
    // At most kMaxPlanes + 1 offsets are copied, however many the entry declares.
    if (r->explicitOffsets && r->offsets && r->offsetCount > 0)
        b.offsets.assign(r->offsets, r->offsets + std::min(r->offsetCount, PixBlk16Planes::kMaxPlanes + 1));
}

}  // namespace VQ
