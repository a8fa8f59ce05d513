#pragma once
// The filter plug-in host: loading a module's entries, the filter that runs
// one entry through the execution families, and the host record with its
// service table (plugin_services.cpp). The interface a module sees is
// engine/filters/plugin_abi.h.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/filters/filter_buff.h"
#include "engine/filters/filter_direct.h"
#include "engine/filters/plugin_abi.h"
#include "engine/core/fcolor.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/filter.h"

namespace VQ {

class Pinsel;
class FBitmap;
class FilterPlugin;

namespace PluginHost {

// The host's compatibility code; entries must leave its first two
// characters as they are.
inline constexpr char kCompatCode[VQ_PLUGIN_COMPAT_BYTES] = "VQFLT100";
// Longest descriptor text the host copies, in bytes.
inline constexpr std::size_t kMaxEntryText = 1024;

// Loads the module at the absolute path and describes its entries; the
// accepted descriptors are appended to entries. Null (module unloaded) when
// no entry is accepted or the module cannot be loaded.
void* LoadPlugin(const char* path, std::intptr_t ownerWindow, int type, FilterRecord* record,
                 std::vector<PluginEntryDesc>& entries);
// Why an entry's describe answer was refused; kAccepted when it was not.
enum class DescribeVerdict { kAccepted, kSizeTooLarge, kCompatChanged, kDescribeStatusChanged, kCallFailed, kWrongType };
DescribeVerdict JudgeDescribe(const PluginEntryDesc& desc, const char* compatAfter, std::int32_t describeStatus,
                              std::int32_t callStatus, int requestedType);

// Fills the record: facts of the engine, target and program, and the 70
// services. filter is the FilterPlugin that owns the record (may be null).
void FillHostRecord(PluginHostRecord* host, int mode, FilterPlugin* filter, Pinsel* engine, FBitmap* target,
                    const TmpRect<int>* rect, std::intptr_t ownerWindow);
// The service table alone.
void FillServices(VQPluginServices& services);

// Closes an undo group the plug-in opened (EndUndo), with the recorders
// it stood in for put back.
void CloseUndo(FilterPlugin& filter);
// Blocks handed out by the Alloc service and not yet freed (tests).
std::int64_t LiveBlocks();
// The size of a block from the Alloc service; -1 for any other pointer.
std::int64_t BlockSize(const void* block);

}  // namespace PluginHost

// A filter that runs one entry of a plug-in module. Construction loads the
// module, selects the entry and (unless probing) fetches its parameters.
// The done-tile map of a whole-area band run (kind 4), set either way by
// the host's Mark services; pixels relative to the band's origin.
class PluginDoneTiles {
public:
    virtual ~PluginDoneTiles() = default;
    virtual void SetAllDone(bool flag) = 0;
    virtual void SetDone(const TmpRect<int>& pixels, bool flag) = 0;
};

// Copies of an entry's texts, taken when it was described; the host reads
// only these, never the module's pointers.
struct PluginEntryTexts {
    std::string name, menu, second, third;
    bool hasName = false, hasMenu = false, hasSecond = false, hasThird = false;
};

class FilterPlugin : public Filter {
public:
    // probe: only read the entries (no GetParameters), as the application
    // does to build its menu.
    FilterPlugin(const char* modulePath, std::intptr_t ownerWindow, int entryIndex, bool probe = false);
    ~FilterPlugin() override;

    const char* ClassName() const override { return "FilterPlugin"; }

    // Entries.
    void SelectPluginEntry(int index);
    // Kind 1 the menu text (or the name), 2 the second text (or the name
    // and "..."), 3 the third text (or empty), others the name; CP932.
    std::string GetPluginEntryText(int index, int kind) const;
    int EntryCount() const { return static_cast<int>(entries.size()); }
    const PluginEntryDesc* Selected() const {
        return selectedEntry >= 0 && selectedEntry < EntryCount() ? &entries[selectedEntry] : nullptr;
    }
    bool HasModule() const { return pluginModule != nullptr; }

    // Parameters and dialog.
    void SetParameters(const void* data, std::int32_t size) override;
    void FetchParameters();
    bool ShowDialog(Pinsel* engine, std::intptr_t data);
    // The status the last dialog call answered (VQ_STATUS_NOT_DONE: the
    // entry has no dialog).
    std::int32_t LastDialogStatus() const { return lastDialogStatus; }
    int InvokeEntry(std::intptr_t value);
    void NotifyPlugin(std::intptr_t value) override;

    // Descriptor-driven slots.
    bool SkipsTransparent() override;
    bool NeedsTransparentLayer() override;
    std::uint32_t SupportedColorModes() override;
    int ExecutionMode(Pinsel* engine) override;
    const char* DisplayName() override;
    bool DescFlag16() const;
    bool DescFlag17() const;
    const char* DescValue48() const;

    // Run's hook: the host record is filled for the run and the wrapper of
    // the selected entry runs in place of Execute; null without one.
    Filter* EntryWrapper(Pinsel* engine) override;

    // Calls the selected entry. status is preset to presetStatus; the
    // answer is the entry's status. An error a service kept (cancel, memory)
    // is thrown after the entry returns when rethrow is set.
    std::int32_t CallEntry(int selector, std::intptr_t data, std::int32_t presetStatus, bool rethrow,
                           std::int32_t* returned = nullptr);
    // A service keeps an engine error here; the next CallEntry throws it.
    void KeepError(int code) {
        if (!pendingError) pendingError = code;
    }
    bool ErrorPending() const { return pendingError != 0; }
    // The filter whose entry runs on this thread (services without a host
    // argument keep their errors there); null outside entry calls.
    static FilterPlugin* CallingFilter();

    // Run records of kinds 1-5.
    PluginRunRecord* NewRunRecord();
    void ReleaseRunRecord();
    // The band machinery's view of the run record, checked.
    void TranslateRunRecord();

    Filter* Wrapper() const { return wrapper.get(); }
    int SelectedKind() const { return Selected() ? Selected()->kind : 0; }

    // The plug-in fields.
    PluginHostRecord hostRecord{};
    FilterRecord record{};
    void* pluginModule = nullptr;
    std::intptr_t ownerWindow = 0;
    std::vector<PluginEntryDesc> entries;
    std::int32_t selectedEntry = -1;
    PluginRunRecord* runState = nullptr;
    std::unique_ptr<Filter> wrapper;
    BandRunRecord bandRecord;
    std::int32_t pendingError = 0;
    std::vector<PluginEntryTexts> entryTexts;
    // The engine and layer the services act on, set for each entry call:
    // the run's during the run selectors, the dialog's engine and its
    // target during ShowDialog, none for the other selectors (so nothing a
    // finished run left behind is reached). The record's engine field is
    // the plug-in's to read, never trusted back.
    Pinsel* serviceEngine = nullptr;
    FBitmap* serviceTarget = nullptr;
    bool inRunCall = false;
    // Set when a run starts (Run's hook).
    Pinsel* runEngine = nullptr;
    FBitmap* runTarget = nullptr;
    Pinsel* dialogEngine = nullptr;
    std::int32_t lastDialogStatus = 0;
    // While a kernel run is laid out, a new kernel must stay within the
    // reach its bands were made for (top, bottom, left, right).
    bool kernelLocked = false;
    std::int32_t kernelReach[4] = {0, 0, 0, 0};
    // The work area of the last run, kept for GetWorkArea outside it.
    TmpRect<int> workArea;
    // A plug-in's own undo group (BeginUndo/EndUndo) and the recorders it
    // stands in for.
    bool undoOpen = false;
    Pinsel* undoEngine = nullptr;
    // Progress ranges the plug-in opened and has not closed.
    int progressOpen = 0;
    FBitmap* undoTarget = nullptr;
    FBitmap::UndoBase* savedRecorder = nullptr;
    FBitmap::UndoBase* savedCompanionRecorder = nullptr;
    FBitmap::UndoBase* savedCurrentUndo = nullptr;
    FColor fillColour, keyColour;

private:
    class BandHooks;
    class WholeHooks;
    std::unique_ptr<BandHooks> bandHooks_;
    std::unique_ptr<WholeHooks> wholeHooks_;
};

// The initial filter record: codes "VQBi" and "Filt", version 256.
void InitFilterRecord(FilterRecord& record);

}  // namespace VQ
