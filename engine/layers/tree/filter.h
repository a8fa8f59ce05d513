#pragma once
// The engine filter object: the base every engine filter derives from, the
// factory that rebuilds a built-in filter from its stored record, and the
// tool engine a filter layer runs its filter in. It lives this low so that
// filter layers can own a filter; the run protocol, the progress wrappers
// and the record writer are built in engine/filters (filter.cpp), and the
// factory and the tool engine maker are slots that the start-up fills
// (app/frame/engine_slots.cpp).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/array.h"
#include "engine/core/fcolor.h"
#include "engine/core/fcolors.h"
#include "engine/core/geometry.h"

namespace VQ {

class Pinsel;
class FBitmap;

class Filter {
public:
    // Rebuilds a built-in filter from its record; null when the record names
    // a class the factory does not make (the record is then passed over).
    using BuiltinReader = Filter* (*)(ARCBase& archive);

    // Every colour mode but indexed (11).
    static constexpr std::uint32_t kDefaultColorModes = 0xFFFFF7FFu;
    static constexpr int kDefaultHookInterval = 500;
    // Plug-in data markers after the settings of a filter record.
    static constexpr std::int32_t kMarkerPlain = 99999999;
    static constexpr std::int32_t kMarkerFlagged = 99999998;
    static constexpr std::int32_t kMarkerPluginData = 99999997;
    static constexpr std::int32_t kRecordBufferBytes = 65536;

    Filter() = default;
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;
    virtual ~Filter() = default;

    // The class name written into the filter record; the factory builds
    // only the names of its table.
    virtual const char* ClassName() const { return "Filter"; }
    // Writes the filter's record: class name, then a block of settings,
    // the plug-in data marker and the class's parameters.
    virtual void SaveParams(ARCBase& archive) {
        const char* className = ClassName();
        std::int32_t nameLength = 0;
        while (className[nameLength] != 0) ++nameLength;
        archive.WriteInt(nameLength + 1);
        archive.Write(className, nameLength + 1);
        BuffArc block(kRecordBufferBytes, kRecordBufferBytes);
        block.CopySettingsFrom(archive);
        block.WriteByte(reduction);
        block.WriteByte(static_cast<std::uint8_t>(workingMode));
        block.WriteByte(0);
        block.WriteByte(0);
        block.WriteByte(hookThrottle ? 1 : 0);
        block.WriteInt(hookInterval);
        if (archive.Version() >= 2) {
            block.WriteInt(kMarkerPluginData);
            BuffArc data(kRecordBufferBytes, kRecordBufferBytes);
            data.CopySettingsFrom(archive);
            data.WriteInt(static_cast<std::int32_t>(pluginData.size()));
            if (!pluginData.empty()) data.Write(pluginData.data(), static_cast<std::int32_t>(pluginData.size()));
            data.WriteInt(0);
            block.WriteInt(data.Size());
            block.Write(data.Data(), data.Size());
        } else {
            block.WriteInt(kMarkerPlain);
        }
        WriteParameters(block);
        archive.WriteInt(block.Size());
        archive.Write(block.Data(), block.Size());
    }
    // Each stored filter writes its own parameters.
    virtual void WriteParameters(ARCBase& /*archive*/) {}

    // Brackets each application by the filter composition: Begin takes the
    // host's tick for the hook throttle (engine/filters).
    bool Begin(Pinsel* engine);
    virtual void End(Pinsel* /*engine*/) {}

    // The opaque parameter blob: null when none.
    virtual const char* GetParameters(std::int32_t& size) {
        size = static_cast<std::int32_t>(params.size());
        return params.empty() ? nullptr : params.data();
    }
    virtual void SetParameters(const void* data, std::int32_t size) {
        params.clear();
        if (!data || size <= 0) return;
        const char* bytes = static_cast<const char*>(data);
        params.assign(bytes, bytes + size);
    }

    // Pixels whose work takes as long as handing a run to other threads and
    // back: a run too small for the others to take that much off it stays
    // on the calling thread, its undo coding too (SplitPays,
    // engine/core/parallel_pieces.h). Filters with heavier work per pixel
    // give a lower floor.
    static constexpr std::int64_t kSplitFloor = std::int64_t{1} << 18;
    virtual std::int64_t SplitFloor() const { return kSplitFloor; }

    // The work of the execution family (block, band, direct); the base
    // does nothing.
    virtual void Execute(Pinsel* /*engine*/, const Array<FBitmap*>& /*masks*/, const TmpRect<int>* /*clip*/,
                         const TmpPoint<int>* /*offset*/) {}

    // True: blocks whose mask layer is fully transparent are not processed.
    virtual bool SkipsTransparentFor(Pinsel* /*engine*/) { return SkipsTransparent(); }
    virtual bool SkipsTransparent() { return true; }
    // True: runs only on a layer with a mask layer that is not floating.
    virtual bool NeedsTransparentLayerFor(Pinsel* /*engine*/) { return NeedsTransparentLayer(); }
    virtual bool NeedsTransparentLayer() { return false; }
    // Colour modes handled natively, bit 1 << mode.
    virtual std::uint32_t SupportedColorModesFor(Pinsel* /*engine*/) { return SupportedColorModes(); }
    virtual std::uint32_t SupportedColorModes() { return kDefaultColorModes; }
    // 0 an ordinary layer undo; 1 and 2 a serial filter undo record.
    virtual int ExecutionMode(Pinsel* /*engine*/) { return 0; }
    // True keeps the direct family on the ordinary pixel undo.
    virtual bool VetoDirect() { return true; }
    // The progress caption; null falls back to the generic caption.
    virtual const char* DisplayName() { return name.empty() ? nullptr : name.c_str(); }
    // Called at most once per hookInterval from ProgressStep.
    virtual void PeriodicHook(Pinsel* /*engine*/) {}
    // Plug-in notification; nothing without a plug-in entry. The band family
    // takes it as GrowArea: value is then a TmpRect<int>* to grow by the
    // filter's reach.
    virtual void NotifyPlugin(std::intptr_t /*value*/) {}
    // The direct (preview-like) mode the filter composition forwards; a
    // filter without a two-step preview is always final.
    virtual void ResetDirect(Pinsel* /*engine*/) {}
    virtual void SetDirect(Pinsel* /*engine*/, FBitmap* /*mask*/) {}
    virtual bool IsPreviewFinal(Pinsel* /*engine*/) { return true; }

    // The plug-in host's hook: the execution-family filter (owned by this
    // one) that runs the selected plug-in entry, its descriptor and run
    // record already handed over; Run then runs it in place of Execute.
    // Null here: built-in filters run themselves.
    virtual Filter* EntryWrapper(Pinsel* /*engine*/) { return nullptr; }
    // Runs the filter once over the composition's target layer; errors
    // stay inside (engine/filters).
    void Run(Pinsel* engine, const Array<FBitmap*>& maskList, const TmpRect<int>* clip, const TmpPoint<int>* offset);
    // True when the layer's colour mode is outside 1-11 or not handled.
    bool RejectsColorMode(Pinsel* engine, FBitmap* layer);
    // A plug-in's single-bit colour code as a colour mode; 0 for others.
    static int ColorModeFromPluginCode(std::int32_t code) {
        for (int mode = 1; mode <= 11; ++mode)
            if (code == (std::int32_t{1} << mode)) return mode;
        return 0;
    }

    // Progress through the tool engine; nothing while progressOn is off.
    int ProgressBegin(Pinsel* engine, int total);
    int ProgressStep(Pinsel* engine, int n);
    int ProgressEnd(Pinsel* engine);
    int SetProgressCaption(Pinsel* engine, const char* text);

    // Settings: restores every stored setting to its default.
    void SetDefaults() {
        reduction = 1;
        workingMode = 0;
        progressOn = 1;
        hookThrottle = 1;
        hookInterval = kDefaultHookInterval;
        params.clear();
    }

    // The mode the filter wants its blocks in; 0 takes them as they come.
    int PreferredMode() { return workingMode; }
    // Takes the mode and palette of the colour space the blocks come in.
    void SetColorSpace(const FColors& space) { workSpace = space; }
    const FColors& GetColorSpace() const { return workSpace; }

    // A new filter from a record (ownership passes to the caller); null
    // without an installed factory or for a class it does not make.
    static Filter* ReadBuiltin(ARCBase& archive) {
        BuiltinReader reader = BuiltinReaderSlot();
        return reader ? reader(archive) : nullptr;
    }
    static BuiltinReader GetBuiltinReader() { return BuiltinReaderSlot(); }
    // Installs the factory (null removes it); returns the one it replaces.
    static BuiltinReader SetBuiltinReader(BuiltinReader reader) {
        BuiltinReader old = BuiltinReaderSlot();
        BuiltinReaderSlot() = reader;
        return old;
    }

    std::string name;
    std::uint8_t reduction = 1;
    std::int8_t workingMode = 0;
    std::uint8_t progressOn = 1;
    std::uint8_t hookThrottle = 1;
    std::int32_t hookInterval = kDefaultHookInterval;
    std::uint32_t lastHookTick = 0;
    std::uint8_t ran = 0;
    // The engine error the last Run kept to itself (0 for none): callers
    // that must know of a cancel, as the soft edge must, read it here.
    std::int32_t lastRunError = 0;
    const Array<FBitmap*>* masks = nullptr;
    FBitmap* target = nullptr;
    std::vector<char> params;
    FColors workSpace{ColorModeGray};
    std::vector<char> pluginData;

private:
    static BuiltinReader& BuiltinReaderSlot() {
        static BuiltinReader reader = nullptr;
        return reader;
    }
};

// The tool engine a filter layer owns, made and destroyed by the tool
// library (a layer cannot construct one itself). Without installed hooks a
// filter layer has no tool engine and its filter runs with none.
struct FilterToolEngineHooks {
    Pinsel* (*make)() = nullptr;
    void (*destroy)(Pinsel* engine) = nullptr;
};

inline FilterToolEngineHooks& InstalledFilterToolEngineHooks() {
    static FilterToolEngineHooks hooks;
    return hooks;
}

// Returns the hooks it replaces.
inline FilterToolEngineHooks SetFilterToolEngineHooks(const FilterToolEngineHooks& hooks) {
    FilterToolEngineHooks old = InstalledFilterToolEngineHooks();
    InstalledFilterToolEngineHooks() = hooks;
    return old;
}

}  // namespace VQ
