#pragma once
// Band-buffered execution: neighbourhood filters get the layer tile row by
// tile row in buffers of 16-bit samples that reach past the rows by the
// kernel's margins, and write finished tiles back through the block merge.
// FilterBuffAll holds the whole area and calls the kernel once.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/aligned_buffer.h"
#include "engine/core/color_values.h"
#include "engine/core/fcolor.h"
#include "engine/layers/tree/filter.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

class FilterBuff;

// What a plug-in entry's run record says to the band machinery. While a
// filter carries one (runRecord), these values stand in for its own
// settings. The plug-in host lays its stored record over this one; presets
// as the host's record has them.
struct BandRunRecord {
    std::int32_t passCount = 1;
    std::uint8_t colorsProvided = 0;
    const FColor* fillColor = nullptr;
    std::int32_t top = 0, bottom = 0, left = 0, right = 0;
    std::int32_t rowStep = 1;
    std::int32_t mergeKind = 1;
    std::int32_t stepX = 1, stepY = 1, extraX = 0, extraY = 0;
    std::int32_t orientation = 0;
    std::uint8_t reserved = 0;
    std::uint8_t wantsUniformInfo = 0;
    std::int32_t preMaskMode = 0;
    std::uint8_t preMaskInvert = 0;
    const FColor* keyColor = nullptr;
    std::uint16_t preMaskTolerance = 0xFFFF;
    // The convolution's part of the record.
    std::int32_t kernelStepX = 0, kernelStepY = 0;
    std::int32_t expansionMode = 2;
    std::uint8_t sharpen = 0;
    std::uint8_t invert = 0;
    std::uint8_t explicitOffsets = 0;
    std::vector<std::int32_t> offsets;
};

// One call of a band kernel, as a plug-in entry receives it.
struct BandRequest {
    Pinsel* engine = nullptr;
    const TmpRect<int>* area = nullptr;
    std::int32_t stride = 0;
    std::int32_t width = 0;
    const TmpPoint<int>* position = nullptr;
    std::uint16_t* mask = nullptr;
    std::int32_t channelCount = 0;
    std::uint16_t** input = nullptr;
    std::uint16_t* inputAlpha = nullptr;
    std::uint16_t** output = nullptr;
    std::uint16_t* outputAlpha = nullptr;
    std::uint8_t* columnFlags = nullptr;
    std::uint8_t* uniformInfo = nullptr;
    std::int32_t passIndex = 0;
};

// The points where a band run calls a plug-in entry (selectors 2, 4, 6 and
// 5). The plug-in host installs one on a wrapper filter; each answers the
// entry's status, 0 for success. Without hooks the filter's own kernel runs.
class BandEntryHooks {
public:
    virtual ~BandEntryHooks() = default;
    // Before anything is allocated; the host attaches its run record to the
    // filter (runRecord) and receives the area. Non-zero ends the run.
    virtual int Prepare(FilterBuff& filter, Pinsel* engine, const TmpRect<int>& area) = 0;
    // After the first load of each pass; non-zero ends the passes normally.
    virtual int StartPass(FilterBuff& filter, Pinsel* engine) = 0;
    virtual int RunBand(FilterBuff& filter, const BandRequest& request) = 0;
    // At the end, whatever happened; its status is not read.
    virtual void Finish(FilterBuff& filter, Pinsel* engine) = 0;
};

// The sample planes of one band buffer.
class BandPlanes {
public:
    BandPlanes() = default;
    BandPlanes(const BandPlanes&) = delete;
    BandPlanes& operator=(const BandPlanes&) = delete;
    ~BandPlanes() { Free(); }

    // `planes` planes `pitch` samples apart, 8 samples more past the last.
    void AllocatePlain(int planes, std::int64_t pitch);
    void Free();
    bool Empty() const { return base_ == nullptr; }
    std::uint16_t* Plane(int i) const { return base_ + i * pitch_; }

private:
    AlignedBuffer<std::uint16_t> plain_;
    std::uint16_t* base_ = nullptr;
    std::int64_t pitch_ = 0;
};

class FilterBuff : public Filter {
public:
    explicit FilterBuff(std::int32_t orientation = 0, std::uint8_t reserved = 0);
    ~FilterBuff() override;

    const char* ClassName() const override { return "FilterBuff"; }
    void Execute(Pinsel* engine, const Array<FBitmap*>& maskList, const TmpRect<int>* clip,
                 const TmpPoint<int>* offset) override;
    // 1 for one or two passes, else 2 (the serial undo keeps a map).
    int ExecutionMode(Pinsel* engine) override;
    // The composition's slot 28: value is a TmpRect<int>* grown by the reach.
    void NotifyPlugin(std::intptr_t value) override;
    void GrowArea(TmpRect<int>& rect);
    void WriteParameters(ARCBase& archive) override;

    virtual int PassCount();
    virtual bool GetFillColor(FBitmap* layer, FBitmap* maskLayer, FColor& out, std::uint16_t* alpha);
    // The fill colour in the layer's mode; alpha is set to opaque first, so
    // a fresh band never takes an undefined alpha.
    virtual bool GetFillValues(FBitmap* layer, FBitmap* maskLayer, ChannelValues& out, std::uint16_t* alpha);
    // The kernel's reach; filters that run without a run record override it.
    virtual void GetMargins(std::int32_t* top, std::int32_t* bottom, std::int32_t* left, std::int32_t* right,
                            std::int32_t* rowStep, std::int32_t* mergeKind);
    virtual void GetGranularity(std::int32_t* stepX, std::int32_t* stepY, std::int32_t* extraX,
                                std::int32_t* extraY);
    // The kernel, once per row (once per run in whole-area mode). Row
    // pointers index the whole buffers, stride samples per row.
    virtual bool ProcessBand(Pinsel* engine, const TmpRect<int>* area, int stride, int width,
                             const TmpPoint<int>* position, std::uint16_t* mask, int channelCount,
                             std::uint16_t** input, std::uint16_t* inputAlpha, std::uint16_t** output,
                             std::uint16_t* outputAlpha, std::uint8_t* columnFlags);
    // True when ProcessBand writes only the output rows it is given and reads
    // nothing but the buffers and settings that stay put during a run: the
    // rows of one band may then be computed on several threads at once.
    // Kernels that carry state from row to row (error diffusion, caches,
    // random draws) keep the default.
    virtual bool RowsIndependent() { return false; }
    // False where the band's work is too light for other threads to finish
    // it sooner (a vectorised compare per sample, or strokes painted in
    // order on this thread): the whole run then stays on the calling thread,
    // its rows, the copies into and out of the band and the coding of its
    // undo record, whatever the thread count.
    virtual bool BandWorthSplitting() { return true; }
    // True when ProcessBand reads nothing but the input and output channel
    // rows and writes nothing but the output channel rows: the input alpha
    // is then not loaded, and a mask or output alpha of one value is not
    // laid into the buffers but written back as that value.
    virtual bool UsesChannelsOnly() { return false; }
    // A plug-in entry's band call when hooks are installed, else ProcessBand.
    virtual bool RunBand(Pinsel* engine, const TmpRect<int>* area, int stride, int width,
                         const TmpPoint<int>* position, std::uint16_t* mask, int channelCount,
                         std::uint16_t** input, std::uint16_t* inputAlpha, std::uint16_t** output,
                         std::uint16_t* outputAlpha, std::uint8_t* columnFlags, std::uint8_t* uniformInfo);

    // The pre-mask key colour (the run record's when it provides colours).
    const FColor* KeyColor() const;
    void KeyValues(ChannelValues& out, int mode) const;

    // Stored settings.
    std::int32_t preMaskMode = 0;
    std::uint8_t preMaskInvert = 0;
    std::uint16_t preMaskTolerance = 0xFFFF;
    FColor keyColor{std::uint16_t{0xFFFF}};
    std::int32_t orientation = 0;
    std::uint8_t reserved = 0;
    std::uint8_t wantsUniformInfo = 0;
    std::uint8_t wholeArea = 0;

    // Plug-in hooks (not owned): the host attaches them to a wrapper.
    BandRunRecord* runRecord = nullptr;
    BandEntryHooks* entryHooks = nullptr;

    // Working state of one Execute, readable by kernels and tests.
    TmpPoint<int> bandOrigin;
    std::int32_t stride = 0;
    std::int32_t channelCount = 0;
    std::int32_t tileColumns = 0;
    std::int32_t tileRows = 0;
    std::int32_t marginTop = 0, marginBottom = 0, marginLeft = 0, marginRight = 0;  // in tiles
    std::int32_t mergeKind = 1;
    std::int32_t passIndex = 0;
    FBitmap* layer = nullptr;
    FBitmap* maskLayer = nullptr;
    FColors bandSpace{ColorModeGray};
    // Counters a test may read: tiles read from the layer, and whether the
    // input buffers were gone when the final write began.
    std::int64_t tilesLoaded = 0;
    bool inputFreedBeforeFinalWrite = false;
    // Slack rows a moving band may take below it at most (tests: 0 copies
    // its rows up at every move); below 0, as many as the band affords.
    // slackUsed tells whether the last run had them.
    std::int32_t slackLimit = -1;
    bool slackUsed = false;

    // Whole-area kernels mark the pixel rectangles they have finished
    // (relative to bandOrigin) so the periodic hook can write them.
    void MarkDone(const TmpRect<int>& pixels);
    // Writes every tile marked done and clears its mark.
    void WriteMarkedTiles(Pinsel* engine);

protected:
    // What a run settles before its buffers: the area in band order (v),
    // its tiles (t), the kernel's row step and the output width.
    struct RunArea {
        TmpRect<int> v, t;
        std::int32_t rowStep = 1;
        int width = 0;
    };
    // Where a pass stands in its progress steps (a step every m rows) and
    // whether the band's columns are marked.
    struct PassSteps {
        int m = 1;
        int n = 0;
        bool marked = false;
    };
    // One buffer tile as loaded: its blocks from the layer, how many channel
    // planes it brought and where it lies in the buffers.
    struct BandTile {
        PixBlk16 mask, alpha;
        PixBlk16Planes planes;
        int read = 0;
        std::int64_t at = 0;
    };
    // One tile to write back: where it lies, and its blocks as the buffers
    // hold them.
    struct BandWrite {
        TmpPoint<int> position;
        std::int64_t index = 0;
        // The mask's and the output alpha's one value as loaded, or -1.
        std::int32_t maskValue = -1, alphaValue = -1;
        PixBlk16 mask, alpha;
        PixBlk16Planes result;
    };
    // The area, granularity, margins, crop and orientation of a run; false
    // when there is nothing to run.
    bool SettleArea(Pinsel* engine, const Array<FBitmap*>& maskList, const TmpRect<int>* clip,
                    const TmpPoint<int>* offset, RunArea& run);
    // The granularity of a run: its steps and the extra past the last step.
    struct Snap {
        int stepX, stepY, extraX, extraY;
    };
    // The area cropped to the mask layer's content snapped to the steps and
    // grown by the kernel's margins; false when nothing is left.
    bool CropToMaskContent(RunArea& run, const Snap& snap, int left, int top, int right, int bottom);
    // The band's tiles and samples; throws where they could not be held.
    void SettleGeometry(RunArea& run);
    void SettleBandSpace(Pinsel* engine);
    void AllocateBuffers();
    // One progress level opened or closed; openLevels counts the open ones.
    void BeginLevel(Pinsel* engine, int total);
    void EndLevel(Pinsel* engine);
    void MarkBandColumns(bool uniformWanted);
    void RunRow(Pinsel* engine, const RunArea& run, int row, bool uniformWanted);
    // The rows of y's tile row over the threads; answers the last one run.
    int RunSplitRows(Pinsel* engine, const RunArea& run, int y, int yEnd, bool uniformWanted, PassSteps& steps);
    void AdvanceBand(Pinsel* engine, int y, int next, int yEnd, bool writes, bool last, PassSteps& steps);
    // One pass over the area; false when a plug-in entry ends the passes.
    bool RunPass(Pinsel* engine, const RunArea& run, int passes, bool uniformWanted);
    void LoadBand(Pinsel* engine, int firstTileRow, int rows, bool firstLoad, bool progress);
    void WriteBand(int firstTileRow, int rows, bool redraw);
    // The tiles from the buffers, their samples copied over the threads,
    // then merged into the layer in order.
    void WriteTiles(std::vector<BandWrite>& tiles, const TmpRect<int>* area, bool redraw);
    void WriteTile(BandWrite& tile, const TmpRect<int>* area, bool redraw);
    void MarkColumns(std::uint8_t* flags, int tileRow);
    void MarkUniformColumns(int component, int tileRow);
    void PreMaskTest(int firstRow, int lastRow);
    // Moves the band down by tileRowsUp tile rows: the window slides into
    // the slack below it, and only when that is used up do the rows that
    // stay move back to the top of the buffers.
    void ShiftBuffers(int tileRowsUp);
    // A buffer plane at the band's first row.
    std::uint16_t* Window(const BandPlanes& buffer, int plane = 0) const;
    void FreeBuffers();
    int EffectiveOrientation() const;
    TmpPoint<int> LayerPoint(TmpPoint<int> bandPoint) const;

    // Run state.
    int openLevels = 0;
    const Array<FBitmap*>* runMasks = nullptr;
    TmpPoint<int> runOffset;
    bool convert = false;
    bool clipped = false;
    TmpRect<int> writeArea;
    std::int32_t preMode = 0;
    BandPlanes maskBuffer;
    AlignedBuffer<std::uint16_t> fullMask;
    BandPlanes inputAlpha;
    BandPlanes outputAlpha;
    BandPlanes inputPlanes;
    BandPlanes outputPlanes;
    std::vector<std::uint8_t> tileFlags;
    std::vector<std::int16_t> uniformInfo;  // (channels + 2) pairs per tile
    std::vector<std::uint8_t> columnFlags;
    std::vector<std::uint8_t> uniformColumns;
    std::vector<std::uint8_t> doneTiles;
    // Per tile, the mask's and the output alpha's one value as loaded (-1:
    // not one value, or the kernel may write them).
    std::vector<std::int32_t> loadedValues;
    std::int64_t planeSamples = 0;
    // The buffers hold allocRows tile rows; the band starts windowRow tile
    // rows down. shortTiles: a tile brought
    // fewer channels than the band has, so rows keep what lay there before
    // and the band moves by copying, as without slack.
    std::int32_t allocRows = 0;
    std::int32_t windowRow = 0;
    std::int32_t slackRows = 0;
    // Buffer rows from this one down have not been written since allocated.
    std::int32_t freshRow = 0;
    bool shortTiles = false;
};

class FilterBuffAll : public FilterBuff {
public:
    explicit FilterBuffAll(std::int32_t orientation = 0, std::uint8_t reserved = 0);
    const char* ClassName() const override { return "FilterBuffAll"; }
    void PeriodicHook(Pinsel* engine) override { WriteMarkedTiles(engine); }
    void GetMargins(std::int32_t* top, std::int32_t* bottom, std::int32_t* left, std::int32_t* right,
                    std::int32_t* rowStep, std::int32_t* mergeKind) override;
};

// The wrappers that run a plug-in entry of the band kinds (3: by rows,
// 4: the whole area). The host installs entryHooks and its run record.
class FilterBuffPluginWrapper : public FilterBuff {
public:
    const char* ClassName() const override { return "FilterBuffPluginWrapper"; }
};
class FilterBuffAllPluginWrapper : public FilterBuffAll {
public:
    const char* ClassName() const override { return "FilterBuffAllPluginWrapper"; }
};

// Adds each amount to its corner of a valid rectangle: (-r, -r, r, r)
// grows it by r on every side. An invalid rectangle stays as it is.
inline void GrowRect(TmpRect<int>& r, int left, int top, int right, int bottom) {
    if (!r.IsValid()) return;
    r.x1 += left;
    r.y1 += top;
    r.x2 += right;
    r.y2 += bottom;
}

}  // namespace VQ
