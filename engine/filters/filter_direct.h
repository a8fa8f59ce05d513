#pragma once
// Direct and whole-image execution: filters that read any source pixel and
// write any destination pixel work through chip pools of the target, of a
// work layer beside it and of the selection. Tiles the filter declares
// finished are merged into the target by the periodic hook while it runs;
// every changed tile is merged at the end.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/color_values.h"
#include "engine/filters/chip_pool.h"
#include "engine/layers/tree/filter.h"
#include "engine/layers/tree/fbitmap.h"

namespace VQ {

class FilterWhole;

// What a plug-in entry of the whole-image kind (6) receives with its run
// call.
struct WholeRequest {
    std::int32_t version = 256;
    Pinsel* engine = nullptr;
    std::int32_t one = 1;
    TmpRect<int> area;
};

// The point where a whole-image run calls a plug-in entry; the plug-in
// host installs one on the wrapper. Answers the entry's status (0 success).
class WholeEntryHooks {
public:
    virtual ~WholeEntryHooks() = default;
    virtual int RunWhole(FilterWhole& filter, const WholeRequest& request) = 0;
};

class FilterDirect : public Filter {
public:
    FilterDirect() = default;
    ~FilterDirect() override;
    const char* ClassName() const override { return "FilterDirect"; }

    void Execute(Pinsel* engine, const Array<FBitmap*>& maskList, const TmpRect<int>* clip,
                 const TmpPoint<int>* offset) override;
    // 1 when every tile of the target fits the pools and VetoDirect says no,
    // else 0 (the ordinary pixel undo).
    int ExecutionMode(Pinsel* engine) override;
    void PeriodicHook(Pinsel* engine) override { Flush(engine, true, false); }

    virtual bool Process(Pinsel* engine, const TmpRect<int>& area, TmpPoint<int> origin, ChipCursor mask,
                         int channelCount, ChipCursor source, ChipCursor destination, int channelCount2);
    // Every channel's cursors; the base hands channel 0's to Process.
    virtual bool ProcessChips(Pinsel* engine, const TmpRect<int>& area, int poolWidth, int areaWidth,
                              TmpPoint<int> origin, ChipCursor mask, int channelCount, ChipCursor* sources,
                              ChipCursor sourceMask, ChipCursor* destinations, ChipCursor destinationMask,
                              int channelCount2);
    virtual bool WantsWork16() { return false; }
    virtual bool MergesAllChanged() { return false; }
    virtual bool ReservedFlag() { return false; }

    // The filter has finished the pixel (or the rectangle) in work-layer
    // pixels; the periodic hook merges such tiles.
    void MarkTileAt(TmpPoint<int> p, bool value);
    void MarkTilesIn(const TmpRect<int>& r, bool value);
    // The colour space the cursors' samples are in.
    const FColors* WorkColorSpace() const;
    // A 16-bit working copy of the layer's kind, empty; the caller owns it.
    static FBitmap* CreateWorkLayer16(FBitmap* layer);
    // Writes the destination pool into the work layer and merges changed
    // tiles into the target (only those marked done when periodic).
    void Flush(Pinsel* engine, bool periodic, bool final);

    void ClearWork();
    void ResetWork() { ClearWork(); }

    // Working state of one Execute.
    FBitmap* targetMask = nullptr;
    FBitmap* workMask = nullptr;
    TmpPoint<int> offset;
    FBitmap::UndoChg* undo = nullptr;
    std::vector<std::uint8_t> changedTiles;
    std::vector<std::uint8_t> doneTiles;
    FBitmap* work = nullptr;
    ChipMotherSrc* sourcePool = nullptr;
    ChipMotherMask* maskPool = nullptr;
    ChipMotherDst* destinationPool = nullptr;
    std::uint8_t convert = 0;
    // Counter a test may read: tiles merged into the target.
    std::int64_t tilesMerged = 0;

protected:
    // The work layer of the target's kind and the run's tile maps.
    void PrepareWork(FBitmap* target);
    // The run's area in target pixels (d), cropped to the mask layer's
    // content and the clip; false when nothing is left.
    bool AreaOfRun(Pinsel* engine, const Array<FBitmap*>& maskList, const TmpRect<int>* clip, const TmpPoint<int>* at,
                   TmpRect<int>& d);
    // The source, destination and mask pools of the run.
    void MakePools(const Array<FBitmap*>& maskList);
    // Cursors at the area's origin, and the filter over them.
    void RunOverPools(Pinsel* engine, const TmpRect<int>& d);

    int workColumns = 0;
    int workRows = 0;
};

class FilterWhole : public FilterDirect {
public:
    FilterWhole() = default;
    const char* ClassName() const override { return "FilterWhole"; }
    bool Process(Pinsel* engine, const TmpRect<int>& area, TmpPoint<int> origin, ChipCursor mask,
                 int channelCount, ChipCursor source, ChipCursor destination, int channelCount2) override;
    virtual bool ProcessWhole(Pinsel* engine, const TmpRect<int>& area, const TmpRect<int>& area2);

    ChipCursor destinationCursor;
    ChipCursor sourceCursor;
    ChipCursor maskCursor;
    std::uint8_t channelCountByte = 0;
    std::int32_t channelCountValue = 0;
    TmpRect<int> area;
    // The plug-in host's hook for the whole-image kind (not owned).
    WholeEntryHooks* entryHooks = nullptr;
};

// The base of whole-image filters: sampling and writing on the cursors,
// limited to the area.
class FilterCommonFunction : public FilterWhole {
public:
    const char* ClassName() const override { return "FilterCommonFunction"; }
    bool Inside(TmpPoint<int> p) const;
    std::uint16_t WeightAt(TmpPoint<int> p, bool withMask);
    void WriteAlpha(TmpPoint<int> p, std::uint16_t value);
    void WritePixel(TmpPoint<int> p, const ChannelValues& values);
    std::uint16_t SampleChannel(TmpPoint<int> p, ChipCursor& cursor, int channel);
    void Sample2x2(TmpPoint<int> p, std::uint16_t out[4], ChipCursor& cursor, int channel);
    void SamplePixel(TmpPoint<int> p, ChannelValues& out, ChipCursor& cursor);
    // The 14-bit bilinear sample of the source at an absolute point: the
    // channels (as many as the layer has, up to the list's capacity) go
    // into values and the alpha is answered. The area's last column and row
    // are reached only with zero weight; where all four alphas are 0 the
    // answer is 0 and values are left as they were.
    std::uint16_t SampleBilinear(TmpPoint<float> p, ChannelValues& values);
};

// The wrapper that runs a plug-in entry of the whole-image kind.
class FilterWholePluginWrapper : public FilterWhole {
public:
    const char* ClassName() const override { return "FilterWholePluginWrapper"; }
};

}  // namespace VQ
