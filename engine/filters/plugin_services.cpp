// The plug-in host record and its 70 services. Every argument a plug-in
// passes is checked before use; an engine error inside a service (out of
// memory, a cancel) is kept by the calling filter and thrown after the entry
// returns, since no exception may cross into the module.

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "engine/core/err.h"
#include "engine/core/transfer_params.h"
#include "engine/core/vq_global.h"
#include "engine/filters/filter_buff.h"
#include "engine/filters/filter_direct.h"
#include "engine/filters/filter_matrix2.h"
#include "engine/filters/plugin_host.h"
#include "engine/filters/plugin_loader.h"
#include "engine/filters/soft_edge.h"
#include "engine/filters/whole_image_rows.h"
#include "engine/layers/compose/coverage_plane.h"
#include "engine/layers/compose/mask_list_selection.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/undo/undo_records.h"
#include "engine/tools/pinsel.h"
#include "engine/tools/status_info.h"
#include "engine/vector/gstroke.h"

namespace VQ {

// Named, not anonymous: unity batches put other files' file-local helpers
// into the same translation unit.
namespace plugin_services_impl {

// Bounds on what a plug-in may ask for.
constexpr std::int64_t kMaxAllocBytes = VQ_PLUGIN_MAX_ALLOC;
// Caps width times height of a plug-in plane. The product is formed in 64 bits, so a 70000 by
// 70000 request is compared as 4900000000 rather than wrapping in int32.
constexpr std::int64_t kMaxPlaneSamples = VQ_PLUGIN_MAX_PLANE_SAMPLES;
// Caps width times height for SvcReadRegionPicture, whose block holds three 16-bit samples per
// pixel, so it takes n * 3 * 2 bytes.
constexpr std::int64_t kMaxPictureSamples = VQ_PLUGIN_MAX_PICTURE_SAMPLES;
// The engine grows its guide row list to the index asked for.
constexpr std::int32_t kMaxGuideRow = VQ_PLUGIN_MAX_GUIDE_ROW;
// Each of SetKernel's four reaches must lie in 0 to this bound before any other check is made.
constexpr std::int32_t kMaxKernelReach = VQ_PLUGIN_MAX_KERNEL_REACH;
// SvcGuidePolygon reads 2 * count floats, so count is bounded before anything is read.
constexpr std::int32_t kMaxGuidePoints = 1 << 16;
// A caption is scanned for at most this many bytes, so text without a terminator still ends the
// scan.
constexpr std::size_t kMaxCaption = 1024;
// The plug-in only ever sees the address of abi, the first and only member, so CheckedPlane can
// turn a registered plug-in pointer back into the HostPlane that was allocated.
struct HostPlane {
    VQPluginPlane abi;
};

// Wraps the ABI colour in the same way as HostPlane, so the address handed out is also the address
// of the allocation that SvcDeleteColor deletes.
struct HostColor {
    VQPluginColor abi;
};

// What the host has handed out, by address. A pointer a plug-in gives back
// is looked up here and never read first, so a stray, freed, foreign or
// inner pointer is told apart without touching the memory it names.
enum class Handed { kBlock, kPlane, kColor };

// Each method takes the mutex, so services called from several threads see one consistent map. The
// map is what decides whether a plug-in pointer may be used.
class HandedOut {
public:
    // emplace leaves an existing entry for the same address in place. Free and Delete remove an
    // entry before its memory is released, which keeps addresses unique.
    void Add(const void* at, Handed kind, std::int64_t size) {
        const std::lock_guard<std::mutex> hold(lock_);
        items_.emplace(at, Item{kind, size});
    }
    // Removes the item; false when the address is not one of the kind.
    bool Remove(const void* at, Handed kind) {
        const std::lock_guard<std::mutex> hold(lock_);
        const auto it = items_.find(at);
        if (it == items_.end() || it->second.kind != kind) return false;
        items_.erase(it);
        return true;
    }
    // The size given when it was handed out; -1 when not one of the kind.
    std::int64_t Size(const void* at, Handed kind) {
        const std::lock_guard<std::mutex> hold(lock_);
        const auto it = items_.find(at);
        return it == items_.end() || it->second.kind != kind ? -1 : it->second.size;
    }
    // Scans every entry under the lock; LiveBlocks uses this to count blocks that have not been
    // freed.
    std::int64_t Count(Handed kind) {
        const std::lock_guard<std::mutex> hold(lock_);
        return std::count_if(items_.begin(), items_.end(), [kind](const auto& i) { return i.second.kind == kind; });
    }

private:
    // The kind and the size recorded at hand-out time.
    struct Item {
        Handed kind;
        std::int64_t size;
    };
    // Guards items_ in every method.
    std::mutex lock_;
    // Keyed by the exact address handed out, so a pointer into the middle of a block is not found.
    std::unordered_map<const void*, Item> items_;
};

// Never destroyed: a plug-in may give blocks back while the program ends.
HandedOut& Handouts() {
    // Allocated once and never deleted, so a late Free that runs during static destruction still
    // finds a live map.
    static HandedOut* handouts = new HandedOut;
    return *handouts;
}

// ---- the filter of a call --------------------------------------------------------------

FilterPlugin* FilterOf(PluginHostRecord* host) {
    // Services that get no host, or a record with no filter, act on nothing.
    if (!host || !host->filter) return nullptr;
    // The record stores the filter as an untyped pointer; the comparison that follows confirms the
    // cast.
    auto* filter = static_cast<FilterPlugin*>(host->filter);
    // A record that is not the filter's own (a copy, a stale one) serves nothing.
    return &filter->hostRecord == host ? filter : nullptr;
}

// Null in gives null out, so services can chain these calls and test only the result.
Pinsel* EngineOf(FilterPlugin* f) { return f ? f->serviceEngine : nullptr; }
FBitmap* TargetOf(FilterPlugin* f) { return f ? f->serviceTarget : nullptr; }

// Runs body; an engine error is kept by the filter (or the filter whose
// entry runs on this thread) and fail is answered.
template <class R, class Body>
R Guard(FilterPlugin* f, R fail, Body body) {
    // Services with no host (Alloc, NewPlane, NewColor) store their error on the filter whose
    // entry is running on this thread, if any.
    FilterPlugin* keeper = f ? f : FilterPlugin::CallingFilter();
    // Once an error is pending, every guarded service answers fail without running body, so a
    // plug-in that carries on after a failure changes nothing more.
    if (keeper && keeper->ErrorPending()) return fail;
    try {
        return body();
    } catch (Err e) {
        if (keeper) keeper->KeepError(e);
    } catch (const std::bad_alloc&) {
        if (keeper) keeper->KeepError(ErrNoMemory);
    }
    // Reached only after a caught error.
    return fail;
}

template <class Body>
void GuardVoid(FilterPlugin* f, Body body) {
    // Adapts a void body to Guard's value-returning form; the 0 is discarded.
    Guard(f, 0, [&] {
        body();
        return 0;
    });
}

// ---- samples shared with the engine's planes --------------------------------------------

// The engine's planes keep an int32 count 8 bytes before their samples; a
// plug-in plane shares the same blocks.
std::int32_t& ShareCount(std::uint16_t* samples) {
    // Only valid for sample blocks that came from an engine plane. Every plug-in plane gets its
    // samples through ViewOf or TakeFrom from such a plane.
    return *reinterpret_cast<std::int32_t*>(reinterpret_cast<unsigned char*>(samples) - 8);
}

HostPlane* CheckedPlane(const VQPluginPlane* plane) {
    // The registry lookup comes first, so a pointer that was never handed out as a plane is never
    // dereferenced.
    if (!plane || Handouts().Size(plane, Handed::kPlane) < 0) return nullptr;
    auto* p = reinterpret_cast<HostPlane*>(const_cast<VQPluginPlane*>(plane));
    // width and height sit in memory the plug-in can write, so they are checked on every use. A
    // plane set to width -1, or to 100000 by 100000, is refused from then on.
    if (p->abi.width < 0 || p->abi.height < 0 ||
        std::int64_t{p->abi.width} * p->abi.height > kMaxPlaneSamples)
        return nullptr;
    // The pointer is known to be a live, registered HostPlane with a sane size.
    return p;
}

// Zero is allowed on either side; such a plane carries only its uniform value.
bool ValidSize(std::int32_t w, std::int32_t h) {
    return w >= 0 && h >= 0 && std::int64_t{w} * h <= kMaxPlaneSamples;
}

// Gives the plug-in plane's reference to a temporary engine plane, whose destructor releases it.
// Nulling samples keeps the reference from being released twice.
void DropSamples(VQPluginPlane& p) {
    if (!p.samples) return;
    // owner exists only so that its destructor runs at the end of this function.
    CoveragePlane16 owner;
    // The assignment passes the reference to owner; the existing comment gives the reason.
    owner.data = p.samples;  // the destructor gives the reference back
    p.samples = nullptr;
}

// An engine plane sharing the plug-in plane's samples.
void ViewOf(const VQPluginPlane& p, CoveragePlane16& out) {
    // Sets size and uniform first, so a plane without samples becomes a uniform engine plane of
    // the same size.
    out.Reset(p.width, p.height, static_cast<std::uint16_t>(p.uniform));
    if (!p.samples) return;
    // The count is raised before the view takes the pointer. When the view is destroyed it
    // releases its own reference, and the plug-in plane keeps one.
    ++ShareCount(p.samples);
    out.data = p.samples;
}

// The plug-in plane takes the engine plane's samples (shared) and uniform.
void TakeFrom(CoveragePlane16& from, VQPluginPlane& p) {
    // The plug-in's old samples are released before the new ones are shared. If from has no data,
    // the plane is left uniform with samples null.
    DropSamples(p);
    p.uniform = from.uniform;
    p.width = from.width;
    p.height = from.height;
    if (from.data) {
        // from keeps its reference and the plug-in plane gains one, so the samples outlive the
        // engine plane's destructor.
        ++ShareCount(from.data);
        p.samples = from.data;
    }
}

// ---- colours ---------------------------------------------------------------------------

HostColor* CheckedColor(const VQPluginColor* color) {
    // Only a registered colour address is cast; anything else gives null.
    if (!color || Handouts().Size(color, Handed::kColor) < 0) return nullptr;
    return reinterpret_cast<HostColor*>(const_cast<VQPluginColor*>(color));
}

// The colour is registered while unique_ptr still owns it, so if Add throws, the colour is freed
// and never reaches the plug-in.
VQPluginColor* NewHostColor() {
    auto c = std::make_unique<HostColor>();
    Handouts().Add(&c->abi, Handed::kColor, sizeof(HostColor));
    return &c.release()->abi;
}

// Copies every component set whatever the mode, so switching the mode later still finds the
// engine's values.
VQPluginColor* CopyColor(const FColor& from) {
    VQPluginColor* c = NewHostColor();
    c->red = from.rgb.red;
    c->green = from.rgb.green;
    c->blue = from.rgb.blue;
    c->mode = from.mode;
    c->gray = from.value;
    c->cmyk[0] = from.cmyk.cyan;
    c->cmyk[1] = from.cmyk.magenta;
    c->cmyk[2] = from.cmyk.yellow;
    c->cmyk[3] = from.cmyk.black;
    return c;
}

// Points at the first component used by the mode. Gray, the two named modes and indexed share
// gray. Any other mode gives null, and the component services then answer null.
uint16_t* ComponentsOf(VQPluginColor* c) {
    switch (c->mode) {
    case ColorModeGray:
    case ColorModeNamed1:
    case ColorModeNamed2:
    case ColorModeIndexed:
        return &c->gray;
    case ColorModeRGB:
        return &c->red;
    case ColorModeCMYK:
        return c->cmyk;
    default:
        return nullptr;
    }
}

// ---- layers ----------------------------------------------------------------------------

FBitmapRoot* RootOf(FBitmap* layer) { return layer ? dynamic_cast<FBitmapRoot*>(layer->GetRoot()) : nullptr; }

// The layer a plane index names: -1 the mask layer, -2 the companion, 0 or
// more the target (N-bit) or its plane. Null for none.
FBitmap* LayerForIndex(FBitmap* target, int index) {
    // Examples: on an RGB target with three planes, index 2 is plane 2 and index 3 is null. On an
    // N-bit target, index 0 is the target itself and index 1 is null.
    if (!target) return nullptr;
    if (index == -1) return target->mask;
    if (index == -2) return target->companion;
    if (index < 0) return nullptr;
    if (target->IsNBit()) return index == 0 ? target : nullptr;
    return index < target->GetPlaneCount() ? target->GetPlane(index) : nullptr;
}

// Every non-null plane of the target's root serves as a selection mask. The list is empty when the
// root is not an FBitmapRoot.
Array<FBitmap*> SelectionMasks(FBitmap* target) {
    Array<FBitmap*> masks(0, 16);
    if (FBitmapRoot* root = RootOf(target))
        for (int i = 0; i < root->GetPlaneCount(); ++i)
            if (FBitmap* m = root->GetPlane(i)) masks.Add(m);
    return masks;
}

// Converts the inclusive int rectangle to float for the engine. An invalid rectangle redraws
// nothing, unlike SvcInvalidateRect.
void Redraw(FilterPlugin* f, const TmpRect<int>& r) {
    Pinsel* engine = EngineOf(f);
    if (!engine || !r.IsValid()) return;
    TmpRect<float> rf(static_cast<float>(r.x1), static_cast<float>(r.y1), static_cast<float>(r.x2),
                      static_cast<float>(r.y2));
    engine->RedrawRect(nullptr, engine, engine->composition, rf);
}

// ---- the whole-image wrapper ------------------------------------------------------------

// The cursors and done-tile maps live only while a run is in progress.
FilterWhole* WholeOf(FilterPlugin* f) {
    // Null outside a run, or when the wrapper is some other kind. Every per-pixel service then
    // does nothing and answers 0.
    return f && f->inRunCall ? dynamic_cast<FilterWhole*>(f->Wrapper()) : nullptr;
}

bool Inside(const FilterWhole& w, std::int64_t x, std::int64_t y) {
    // Normalizing lets corners come in either order. Both ends are inclusive, and the 64-bit
    // compare lets x + 1 at INT32_MAX fall outside instead of wrapping.
    if (!w.area.IsValid()) return false;
    const TmpRect<int> a = w.area.Normalized();
    return a.x1 <= x && x <= a.x2 && a.y1 <= y && y <= a.y2;
}

// The clamp keeps loops inside the fixed arrays of VQ_PLUGIN_MAX_CHANNELS samples. A negative
// count becomes 0.
int WholeChannels(const FilterWhole& w) { return std::clamp(w.channelCountValue, 0, VQ_PLUGIN_MAX_CHANNELS); }

// Rounded 16-bit product. 0xFFFF times 0xFFFF is 4294836225; divided by 65536 that gives 65534,
// which is at least 0x8000, so 65535. 0x8000 times 0x8000 gives 16384 with no increment.
std::uint16_t Multiply(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t p = (a * b) / 65536;
    return static_cast<std::uint16_t>(p + (p >= 0x8000 ? 1 : 0));
}

// channel -1 is the alpha.
std::uint16_t Sample(FilterWhole& w, ChipCursor cursor, std::int64_t x, std::int64_t y, int channel) {
    // Points outside the area read as 0. The cursor is a copy, so moving it leaves the wrapper's
    // cursor where it was.
    if (!Inside(w, x, y)) return 0;
    cursor.MoveTo(static_cast<int>(x), static_cast<int>(y));
    return cursor.GetSample(channel, true);
}

void Sample2x2(FilterWhole& w, const ChipCursor& cursor, std::int32_t x, std::int32_t y, int channel,
               std::uint16_t* out) {
    // The order is (x,y), (x+1,y), (x,y+1), (x+1,y+1). Coordinates are 64-bit, so at INT32_MAX the
    // neighbours test as outside instead of wrapping.
    const std::int64_t px[4] = {x, std::int64_t{x} + 1, x, std::int64_t{x} + 1};
    const std::int64_t py[4] = {y, y, std::int64_t{y} + 1, std::int64_t{y} + 1};
    for (int i = 0; i < 4; ++i) out[i] = Sample(w, cursor, px[i], py[i], channel);
}

// The part of a row of count samples from x inside the area: [first, last)
// as offsets into the row; false when none.
bool RowOverlap(const FilterWhole& w, std::int32_t x, std::int32_t y, std::int32_t count, std::int64_t& first,
                std::int64_t& last) {
    // ClipRowToArea moves start and shortens run to the part inside the area and reports how many
    // samples were skipped at the front.
    TmpPoint<int> start(x, y);
    int run = count;
    int skipped = 0;
    if (!ClipRowToArea(w.area, start, run, skipped)) return false;
    // first is the number of samples skipped; last is first plus the kept run. Both are offsets
    // from x into the plug-in's buffer.
    first = skipped;
    last = std::int64_t{skipped} + run;
    return true;
}

// A chip cursor moved the way the shared row reader moves it.
class PluginRowCursor {
public:
    // Holds a copy, so the shared reader can move it freely without disturbing the wrapper's
    // cursor.
    explicit PluginRowCursor(const ChipCursor& cursor) : cursor_(cursor) {}
    int X() const { return cursor_.x; }
    int Y() const { return cursor_.y; }
    void MoveX(int dx) { cursor_.Move(dx, 0); }
    void MoveY(int dy) { cursor_.Move(0, dy); }
    std::uint16_t Read(int channel) { return cursor_.GetSample(channel, true); }

private:
    ChipCursor cursor_;
};

// Samples of the row inside the area; the rest of the buffer becomes 0xFFFF.
void ReadRow(FilterWhole& w, const ChipCursor& cursor, std::int32_t x, std::int32_t y, std::int32_t count,
             int channel, std::uint16_t* buffer) {
    // The reader takes the area, the row start and count, and moves this cursor itself.
    PluginRowCursor row(cursor);
    ReadChannelRow(w.area, TmpPoint<int>(x, y), count, buffer, row, channel);
}

void MarkRun(FilterWhole& w, std::int32_t x, std::int32_t y, std::int64_t first, std::int64_t last) {
    // Turns offsets back into inclusive x coordinates. With x = 100, first = 2 and last = 7, tiles
    // for x 102 to 106 on row y are marked.
    w.MarkTilesIn(TmpRect<int>(static_cast<int>(x + first), y, static_cast<int>(x + last - 1), y), true);
}

// ---- services --------------------------------------------------------------------------

void* SvcAlloc(int64_t size) {
    // There is no host, so a failure here is kept by the filter running on this thread. Sizes of 0
    // or less give null without an error.
    return Guard<void*>(nullptr, nullptr, [&]() -> void* {
        if (size <= 0) return nullptr;
        // Above the cap the request fails as ErrNoMemory, which Guard keeps before answering null.
        if (size > kMaxAllocBytes) VQGlobal::Throw(ErrNoMemory);
        void* block = VQGlobal::Alloc(static_cast<std::size_t>(size));
        // If registering fails, the block is freed and the error passed on, so the plug-in never
        // gets a block Free would refuse.
        try {
            Handouts().Add(block, Handed::kBlock, size);
        } catch (...) {
            VQGlobal::Free(block);
            throw;
        }
        return block;
    });
}

void SvcFree(void* block) {
    // The entry is removed before the memory is released, so the address cannot be handed out
    // again while it is still listed. A second Free of the same block is ignored.
    if (!block || !Handouts().Remove(block, Handed::kBlock)) return;  // not one of ours (any more)
    VQGlobal::Free(block);
}

// A negative total is passed as 0. The failure answer is 1.
int32_t SvcProgressBegin(PluginHostRecord* host, int32_t total) {
    FilterPlugin* f = FilterOf(host);
    return Guard(f, 1, [&] {
        if (!f) return 1;
        // The count is raised only after ProgressBegin returns, so a begin that throws leaves
        // nothing for an end to close.
        const int answer = f->ProgressBegin(EngineOf(f), std::max(total, 0));
        ++f->progressOpen;
        return answer;
    });
}

int32_t SvcProgressStep(PluginHostRecord* host, int32_t n) {
    FilterPlugin* f = FilterOf(host);
    // A negative step is passed as 0; with no filter the answer is 1.
    return Guard(f, 1, [&] { return f ? f->ProgressStep(EngineOf(f), std::max(n, 0)) : 1; });
}

int32_t SvcProgressEnd(PluginHostRecord* host) {
    FilterPlugin* f = FilterOf(host);
    // The end closes the display also after a failed step; an end without
    // a begin of the plug-in's own would close the run's progress.
    if (!f || f->progressOpen <= 0) return 1;
    // Lowered before ending, so an end that throws is not tried again. This service uses its own
    // try instead of Guard because Guard refuses to run while an error is pending, and the end has
    // to run after a failure.
    --f->progressOpen;
    try {
        return f->ProgressEnd(EngineOf(f));
    } catch (Err e) {
        f->KeepError(e);
    }
    return 1;
}

// The done-tile map of a kind 4 run in progress.
FilterBuff* BandAllOf(FilterPlugin* f) {
    // All four conditions must hold: a run in progress, a FilterBuff wrapper, wholeArea set, and
    // the PluginDoneTiles interface.
    auto* b = f && f->inRunCall ? dynamic_cast<FilterBuff*>(f->Wrapper()) : nullptr;
    return b && b->wholeArea && dynamic_cast<PluginDoneTiles*>(b) ? b : nullptr;
}

// Keeps the band-relative value within int range. x = INT32_MIN with an origin of 100 gives
// -2147483748, which clamps to -1073741824.
int ClampPixel(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, -(std::int64_t{1} << 30), std::int64_t{1} << 30));
}

void SvcMarkAllDone(PluginHostRecord* host, int32_t flag) {
    FilterPlugin* f = FilterOf(host);
    GuardVoid(f, [&] {
        // Does nothing outside a kind 4 run.
        if (FilterBuff* b = BandAllOf(f)) dynamic_cast<PluginDoneTiles*>(b)->SetAllDone(flag != 0);
    });
}

void SvcMarkPixelDone(PluginHostRecord* host, int32_t x, int32_t y, int32_t flag) {
    FilterPlugin* f = FilterOf(host);
    GuardVoid(f, [&] {
        FilterBuff* b = BandAllOf(f);
        if (!b) return;
        // Done-tile maps are band-relative, so the band origin is subtracted from the document
        // coordinates in 64 bits before clamping.
        const int px = ClampPixel(std::int64_t{x} - b->bandOrigin.x), py = ClampPixel(std::int64_t{y} - b->bandOrigin.y);
        dynamic_cast<PluginDoneTiles*>(b)->SetDone(TmpRect<int>(px, py, px, py), flag != 0);
    });
}

void SvcMarkRectDone(PluginHostRecord* host, const VQPluginRect* rect, int32_t flag) {
    FilterPlugin* f = FilterOf(host);
    GuardVoid(f, [&] {
        FilterBuff* b = BandAllOf(f);
        // A missing or invalid rectangle marks nothing.
        if (!b || !rect || !rect->valid) return;
        const TmpRect<int> r(ClampPixel(std::int64_t{rect->left} - b->bandOrigin.x),
                             ClampPixel(std::int64_t{rect->top} - b->bandOrigin.y),
                             ClampPixel(std::int64_t{rect->right} - b->bandOrigin.x),
                             ClampPixel(std::int64_t{rect->bottom} - b->bandOrigin.y));
        dynamic_cast<PluginDoneTiles*>(b)->SetDone(r, flag != 0);
    });
}

int32_t SvcSetKernel(PluginHostRecord* host, int32_t up, int32_t down, int32_t left, int32_t right, int32_t value,
                     const int16_t* weights, int32_t divisorMode, int32_t divisor) {
    FilterPlugin* f = FilterOf(host);
    return Guard(f, 0, [&] {
        // Only a FilterMatrix2 wrapper takes a kernel; every other kind answers 0 and nothing
        // changes.
        auto* m = f ? dynamic_cast<FilterMatrix2*>(f->Wrapper()) : nullptr;
        if (!m || !weights) return 0;
        // Ordered as the run's kernelReach array is, so index i is compared with the locked reach
        // of the same side.
        const int32_t reach[4] = {up, down, left, right};
        for (int i = 0; i < 4; ++i) {
            if (reach[i] < 0 || reach[i] > kMaxKernelReach) return 0;
            // During a run the bands are already laid out for a reach.
            if (f->kernelLocked && reach[i] > f->kernelReach[i]) return 0;
        }
        // The weights are passed on unread here; their count follows from the reaches.
        m->SetKernelAndInvalidate(up, down, left, right, value, weights, divisorMode, divisor);
        return 1;
    });
}

int32_t SvcHistogram(PluginHostRecord* host, uint32_t* bins, int32_t* histogramCountOut, int32_t* sampleCountOut,
                     int32_t perChannel, int32_t showProgress, int32_t colorCode) {
    FilterPlugin* f = FilterOf(host);
    return Guard(f, 0, [&] {
        Pinsel* engine = EngineOf(f);
        FBitmap* target = TargetOf(f);
        if (!engine || !target || !bins) return 0;
        // Converts the plug-in's colour code into an engine colour mode before the histogram is
        // built.
        const int mode = Filter::ColorModeFromPluginCode(colorCode);
        // Histograms the engine fills: 1, or 1 + channels with perChannel.
        const int histograms = std::max(target->HistogramSlots(perChannel != 0, mode), 1);
        // A floating layer being edited is counted in RGB: room for that too.
        std::vector<std::uint32_t> counts(256 * static_cast<std::size_t>(std::max(histograms, 5)), 0);
        int histogramCount = 0, sampleCount = 0;
        const bool ok = LayerHistogram(engine, counts.data(), histogramCount, sampleCount, perChannel != 0,
                                       showProgress != 0, mode);
        // The plug-in's buffer holds at most 1 + VQ_PLUGIN_MAX_CHANNELS of them.
        const std::size_t out = 256 * static_cast<std::size_t>(std::min(histograms, 1 + VQ_PLUGIN_MAX_CHANNELS));
        std::copy(counts.begin(), counts.begin() + static_cast<std::ptrdiff_t>(out), bins);
        if (histogramCountOut) *histogramCountOut = histogramCount;
        if (sampleCountOut) *sampleCountOut = sampleCount;
        // The counts are copied even when the engine reports failure; only the answer changes.
        return ok ? 1 : 0;
    });
}

uint16_t* SvcReadRegionPicture(PluginHostRecord* host, int32_t width, int32_t height, int32_t flag) {
    FilterPlugin* f = FilterOf(host);
    return Guard<uint16_t*>(f, nullptr, [&]() -> uint16_t* {
        Pinsel* engine = EngineOf(f);
        // Sizes of 0 or less, and no picture, give null.
        if (!engine || width <= 0 || height <= 0 || std::int64_t{width} * height > kMaxPictureSamples) return nullptr;
        // The caller owns the extracted picture and deletes it on every path out.
        FBitmap* picture = engine->ExtractRegion(width, height, flag);
        if (!picture) return nullptr;
        const std::int64_t n = std::int64_t{width} * height;
        // Allocated through SvcAlloc, so the plug-in gives it back with Free. Red fills out[0..n),
        // green out[n..2n) and blue out[2n..3n).
        auto* out = static_cast<uint16_t*>(SvcAlloc(n * 3 * 2));
        // A refused allocation has already been kept by Guard, so null is answered.
        if (!out) {
            delete picture;
            return nullptr;
        }
        try {
            TmpRect<int> bounds;
            picture->GetBounds(bounds);
            // Reads from the picture's top-left corner, or from 0,0 when its bounds are empty.
            const TmpPoint<int> corner = bounds.IsValid() ? TmpPoint<int>{bounds.Normalized().x1, bounds.Normalized().y1}
                                                          : TmpPoint<int>{0, 0};
            CoveragePlane16Set set;
            // Three empty planes of the asked size, so a picture with fewer channels still has
            // somewhere to write.
            for (int c = 0; c < 3; ++c) set.AddEmpty(0);
            set.width = width;
            set.height = height;
            for (int c = 0; c < 3; ++c) set.planes[c].Reset(width, height, 0);
            picture->ReadRectChannels(corner, {0, 0}, width, height, set);
            // With fewer than three planes the last one is repeated; a one-plane picture fills
            // red, green and blue from plane 0.
            const int count = std::max(set.count, 1);
            for (int c = 0; c < 3; ++c) {
                const CoveragePlane16& p = set.planes[std::min(c, count - 1)];
                uint16_t* dst = out + c * n;
                // A plane with no samples, or of another size, fills the block with its uniform
                // value.
                if (p.data && p.width == width && p.height == height)
                    std::memcpy(dst, p.data, static_cast<std::size_t>(n) * 2);
                else
                    std::fill(dst, dst + n, p.uniform);
            }
        } catch (...) {
            delete picture;
            SvcFree(out);
            throw;
        }
        delete picture;
        return out;
    });
}

void SvcHostRequest(PluginHostRecord* host, int32_t code) {
    FilterPlugin* f = FilterOf(host);
    GuardVoid(f, [&] {
        // The filter is passed along with the code.
        if (Pinsel* engine = EngineOf(f)) engine->HostRequest(f, code);
    });
}

int32_t SvcIsShiftDown(PluginHostRecord* host) {
    // Not guarded: it only reads a field and calls nothing that can throw.
    Pinsel* engine = EngineOf(FilterOf(host));
    return engine && (engine->keyState & Pinsel::kShiftHeld) ? 1 : 0;
}

int32_t SvcIsCtrlDown(PluginHostRecord* host) {
    Pinsel* engine = EngineOf(FilterOf(host));
    return engine && (engine->keyState & Pinsel::kCtrlHeld) ? 1 : 0;
}

VQPluginColor* SvcCopyForegroundColor(PluginHostRecord* host) {
    FilterPlugin* f = FilterOf(host);
    return Guard<VQPluginColor*>(f, nullptr, [&]() -> VQPluginColor* {
        Pinsel* engine = EngineOf(f);
        // The copy is a registered colour that the plug-in gives back with DeleteColor.
        return engine ? CopyColor(engine->foregroundColour) : nullptr;
    });
}

void SvcCaptureMouse(PluginHostRecord* host) {
    FilterPlugin* f = FilterOf(host);
    GuardVoid(f, [&] {
        // The engine's address is the capture id, and release passes the same value, so the two
        // pair up.
        if (Pinsel* engine = EngineOf(f)) engine->CaptureMouse(0, reinterpret_cast<std::intptr_t>(engine));
    });
}

void SvcReleaseMouse(PluginHostRecord* host) {
    FilterPlugin* f = FilterOf(host);
    GuardVoid(f, [&] {
        if (Pinsel* engine = EngineOf(f)) engine->ReleaseMouse(0, reinterpret_cast<std::intptr_t>(engine));
    });
}

void SvcInvalidateRect(PluginHostRecord* host, const VQPluginRect* rect) {
    FilterPlugin* f = FilterOf(host);
    GuardVoid(f, [&] {
        if (!rect) return;
        Pinsel* engine = EngineOf(f);
        if (!engine) return;
        TmpRect<float> rf(static_cast<float>(rect->left), static_cast<float>(rect->top),
                          static_cast<float>(rect->right), static_cast<float>(rect->bottom));
        // An invalid rectangle is passed as an empty float rectangle, not skipped as Redraw skips
        // it.
        if (!rect->valid) rf = TmpRect<float>();
        engine->RedrawRect(nullptr, engine, engine->composition, rf);
    });
}

VQPluginPlane* SvcNewPlane(int32_t width, int32_t height, uint32_t uniform) {
    // Checked before Guard, so a bad size gives null without storing an error on any filter.
    if (!ValidSize(width, height)) return nullptr;
    return Guard<VQPluginPlane*>(nullptr, nullptr, [&]() -> VQPluginPlane* {
        auto owned = std::make_unique<HostPlane>();
        // Registered while unique_ptr still owns the plane, so a throwing Add frees it.
        Handouts().Add(&owned->abi, Handed::kPlane, sizeof(HostPlane));
        HostPlane* p = owned.release();
        p->abi.width = width;
        p->abi.height = height;
        // Only the low 16 bits are kept: 0x12345 becomes 0x2345.
        p->abi.uniform = uniform & 0xFFFF;
        return &p->abi;
    });
}

void SvcDeletePlane(VQPluginPlane* plane) {
    HostPlane* p = CheckedPlane(plane);
    // CheckedPlane passes only registered planes, and Remove claims the entry, so deleting the
    // same plane twice does nothing the second time.
    if (!p || !Handouts().Remove(plane, Handed::kPlane)) return;
    DropSamples(p->abi);
    delete p;
}

// The plane keeps its registration; it loses its samples and becomes uniform 0 at the new size.
void SvcResetPlane(VQPluginPlane* plane, int32_t width, int32_t height) {
    HostPlane* p = CheckedPlane(plane);
    if (!p || !ValidSize(width, height)) return;
    DropSamples(p->abi);
    p->abi.uniform = 0;
    p->abi.width = width;
    p->abi.height = height;
}

void SvcGetPlaneSize(const VQPluginPlane* plane, int32_t* width, int32_t* height) {
    HostPlane* p = CheckedPlane(plane);
    if (!p) return;
    if (width) *width = p->abi.width;
    if (height) *height = p->abi.height;
}

// A plane of zero width or height has no samples to give, so the answer is null.
uint16_t* SvcPlaneSamples(VQPluginPlane* plane) {
    HostPlane* p = CheckedPlane(plane);
    if (!p || p->abi.width == 0 || p->abi.height == 0) return nullptr;
    return Guard<uint16_t*>(nullptr, nullptr, [&]() -> uint16_t* {
        CoveragePlane16 view;
        // The view shares the plug-in's samples, or is uniform when there are none.
        ViewOf(p->abi, view);
        view.WritableData();  // filled with the uniform, copied when shared
        // The plug-in's reference is replaced by the writable data, so the pointer returned
        // belongs to this plane alone.
        TakeFrom(view, p->abi);
        return p->abi.samples;
    });
}

// Reads the layer the index names into the plane; the rules of a missing
// layer and of the selection are the service's.
void ReadPlane(FilterPlugin* f, int32_t x, int32_t y, int32_t index, HostPlane& p) {
    // The plane keeps its width and height; only the samples and uniform change.
    VQPluginPlane& abi = p.abi;
    FBitmap* target = TargetOf(f);
    const auto uniform = [&](std::uint16_t v) {
        DropSamples(abi);
        abi.uniform = v;
    };
    // With no target, the plane becomes uniform 0.
    if (!target) return uniform(0);
    TmpPoint<int> at{x, y};
    FBitmap* layer = nullptr;
    // Index -3 reads the first plane of the target's root. If there is none, the plane becomes
    // uniform 0xFFFF.
    if (index == -3) {
        FBitmapRoot* root = RootOf(target);
        layer = root && root->GetPlaneCount() > 0 ? root->GetPlane(0) : nullptr;
        if (!layer) return uniform(0xFFFF);
        // The position becomes relative to that plane's own offset; other indices use x and y as
        // given.
        at = {x - layer->offset.x, y - layer->offset.y};
    } else {
        layer = LayerForIndex(target, index);
        // An index that names no layer makes the plane uniform 0.
        if (!layer) return uniform(0);
    }
    // A zero-size plane skips the read and ends up uniform 0 at its size.
    CoveragePlane16 plane(abi.width, abi.height, 0);
    if (abi.width > 0 && abi.height > 0) layer->ReadRect(at, {0, 0}, abi.width, abi.height, plane);
    TakeFrom(plane, abi);
}

// The plane is checked before Guard, so an unknown plane stores no error.
void SvcReadLayerPlane(PluginHostRecord* host, int32_t x, int32_t y, int32_t index, VQPluginPlane* plane) {
    FilterPlugin* f = FilterOf(host);
    HostPlane* p = CheckedPlane(plane);
    if (!p) return;
    GuardVoid(f, [&] { ReadPlane(f, x, y, index, *p); });
}

void WritePlane(FilterPlugin* f, int32_t x, int32_t y, int32_t index, const HostPlane& p, bool redraw) {
    FBitmap* target = TargetOf(f);
    // Only -2, -1 and channel indices can be written; -3 and below are ignored.
    if (!target || index == -3 || index < -3) return;
    if (index == -1) {
        FBitmapRoot* root = RootOf(target);
        if (root && root->HasActiveChild(target)) return;  // a floating layer's mask stays
    }
    FBitmap* layer = LayerForIndex(target, index);
    // A missing layer or an empty plane writes nothing.
    if (!layer || p.abi.width <= 0 || p.abi.height <= 0) return;
    CoveragePlane16 view;
    ViewOf(p.abi, view);
    layer->WriteRect({0, 0}, {x, y}, p.abi.width, p.abi.height, view, true);
    // The redraw rectangle is inclusive: a 10 by 5 plane at (3,4) redraws (3,4) to (12,8).
    if (redraw) Redraw(f, TmpRect<int>(x, y, x + p.abi.width - 1, y + p.abi.height - 1));
}

void SvcWriteLayerPlane(PluginHostRecord* host, int32_t x, int32_t y, int32_t index, const VQPluginPlane* plane,
                        int32_t redraw) {
    FilterPlugin* f = FilterOf(host);
    HostPlane* p = CheckedPlane(plane);
    if (!p) return;
    GuardVoid(f, [&] { WritePlane(f, x, y, index, *p, redraw != 0); });
}

// Composes channel planes (and a mask plane) into the target through a
// layer placed at the point: one like the target, or a 16-bit RGB layer.
void ComposePlanes(FilterPlugin* f, int32_t x, int32_t y, const HostPlane* const* planes, int count,
                   const HostPlane* mask, bool useSelection, bool replace, bool redraw, bool rgb) {
    // planes[0] fixes the size; entries of another size are skipped.
    FBitmap* target = TargetOf(f);
    if (!target || count < 1 || !planes[0]) return;
    const int w = planes[0]->abi.width, h = planes[0]->abi.height;
    if (w <= 0 || h <= 0) return;
    // The temporary layer is like the target, or 16-bit RGB for the RGB services. It is freed when
    // the function returns.
    std::unique_ptr<FBitmap> temp(rgb ? new FBitmapRGB(w, h, 0, 16, true) : target->CreateEmptyLike(w, h, 0, false));
    if (!temp) return;
    // The mask is used only when it matches the size of planes[0].
    if (mask && mask->abi.width == w && mask->abi.height == h) {
        // The mask layer is 8-bit for the RGB form and 16-bit otherwise.
        temp->SetMaskLayer(FBitmap::CreateNBit(w, h, 0, rgb ? 8 : 16, nullptr), false);
        if (temp->mask) {
            CoveragePlane16 view;
            ViewOf(mask->abi, view);
            temp->mask->WriteRect({0, 0}, {0, 0}, w, h, view, false);
        }
    }
    for (int i = 0; i < count; ++i) {
        // A missing or mismatched plane leaves that channel as created, at 0.
        if (!planes[i] || planes[i]->abi.width != w || planes[i]->abi.height != h) continue;
        // An N-bit layer takes only plane 0; a multi-plane layer takes one plane per index it has.
        FBitmap* layer = temp->IsNBit() ? (i == 0 ? temp.get() : nullptr)
                                        : (i < temp->GetPlaneCount() ? temp->GetPlane(i) : nullptr);
        if (!layer) continue;
        CoveragePlane16 view;
        ViewOf(planes[i]->abi, view);
        layer->WriteRect({0, 0}, {0, 0}, w, h, view, false);
    }
    // Placed at the point measured from the target's offset, so x and y are target coordinates.
    temp->SetOffset({target->offset.x + x, target->offset.y + y}, false);
    // Without useSelection no masks are passed.
    const Array<FBitmap*> masks = useSelection ? SelectionMasks(target) : Array<FBitmap*>(0, 16);
    // modeFlag selects replace or normal blending, through the replace parameter.
    target->Compose(TransferParams(replace ? TransferParams::kBlendReplace : TransferParams::kBlendNormal), temp.get(),
                    masks, true, true, 0, nullptr, nullptr);
    if (redraw) Redraw(f, TmpRect<int>(x, y, x + w - 1, y + h - 1));
}

void SvcWriteLayerPlanes(PluginHostRecord* host, int32_t x, int32_t y, VQPluginPlane* const* planes,
                         const VQPluginPlane* maskPlane, int32_t useSelection, int32_t modeFlag, int32_t redraw) {
    FilterPlugin* f = FilterOf(host);
    GuardVoid(f, [&] {
        FBitmap* target = TargetOf(f);
        // A null planes array writes nothing.
        if (!f || !target || !planes) return;
        // One plane per channel of the target, as the record's count says.
        const int count = std::clamp(f->hostRecord.channelCount, 0, VQ_PLUGIN_MAX_CHANNELS);
        const HostPlane* checked[VQ_PLUGIN_MAX_CHANNELS] = {};
        // Unregistered entries become null and are skipped further on.
        for (int i = 0; i < count; ++i) checked[i] = CheckedPlane(planes[i]);
        const HostPlane* mask = CheckedPlane(maskPlane);
        // With a selection, or without replace, the planes are composed. Replace without a
        // selection writes each layer directly: the mask first, then every checked channel, then
        // one redraw sized from plane 0.
        if (useSelection || !modeFlag) {
            ComposePlanes(f, x, y, checked, count, mask, useSelection != 0, modeFlag != 0, redraw != 0, false);
            return;
        }
        if (mask) WritePlane(f, x, y, -1, *mask, false);
        for (int i = 0; i < count; ++i)
            if (checked[i]) WritePlane(f, x, y, i, *checked[i], false);
        if (redraw && count > 0 && checked[0])
            Redraw(f, TmpRect<int>(x, y, x + checked[0]->abi.width - 1, y + checked[0]->abi.height - 1));
    });
}

// The target as RGB: rendered into a 16-bit RGB layer placed at the point.
void SvcReadCompositeRGB(PluginHostRecord* host, int32_t x, int32_t y, VQPluginPlane* red, VQPluginPlane* green,
                         VQPluginPlane* blue, VQPluginPlane* alpha) {
    FilterPlugin* f = FilterOf(host);
    // All three colour planes must be registered; alpha may be missing.
    HostPlane* planes[3] = {CheckedPlane(red), CheckedPlane(green), CheckedPlane(blue)};
    if (!planes[0] || !planes[1] || !planes[2]) return;
    HostPlane* a = CheckedPlane(alpha);
    GuardVoid(f, [&] {
        FBitmap* target = TargetOf(f);
        // The red plane's size is copied to green and blue.
        const int w = planes[0]->abi.width, h = planes[0]->abi.height;
        std::unique_ptr<FBitmap> temp;
        // With no target or an empty size there is no temporary layer, and all three planes become
        // uniform 0.
        if (target && w > 0 && h > 0) {
            temp.reset(new FBitmapRGB(w, h, 0, 16, true));
            temp->SetOffset({target->offset.x + x, target->offset.y + y}, false);
            // The target is composited into the RGB layer with replace, so its result is read as
            // RGB.
            temp->ComposeFrom(TransferParams(TransferParams::kBlendReplace), target, false);
        }
        for (int c = 0; c < 3; ++c) {
            VQPluginPlane& p = planes[c]->abi;
            p.width = w;
            p.height = h;
            FBitmap* layer = temp && c < temp->GetPlaneCount() ? temp->GetPlane(c) : nullptr;
            if (!layer) {
                DropSamples(p);
                p.uniform = 0;
                continue;
            }
            // Each channel is read at the layer's origin, since the layer was already placed at
            // the point.
            CoveragePlane16 plane(w, h, 0);
            layer->ReadRect({0, 0}, {0, 0}, w, h, plane);
            TakeFrom(plane, p);
        }
        // Alpha is read from the target's mask through index -1. Without a mask it is uniform
        // 0xFFFF.
        if (a) {
            a->abi.width = w;
            a->abi.height = h;
            if (target && target->mask) {
                ReadPlane(f, x, y, -1, *a);
            } else {
                DropSamples(a->abi);
                a->abi.uniform = 0xFFFF;
            }
        }
    });
}

void SvcWriteRGB(PluginHostRecord* host, int32_t x, int32_t y, const VQPluginPlane* red,
                 const VQPluginPlane* green, const VQPluginPlane* blue, const VQPluginPlane* alpha,
                 int32_t useSelection, int32_t modeFlag, int32_t redraw) {
    FilterPlugin* f = FilterOf(host);
    // Every plane is checked before Guard; an unknown colour plane writes nothing.
    const HostPlane* planes[3] = {CheckedPlane(red), CheckedPlane(green), CheckedPlane(blue)};
    if (!planes[0] || !planes[1] || !planes[2]) return;
    GuardVoid(f, [&] {
        ComposePlanes(f, x, y, planes, 3, CheckedPlane(alpha), useSelection != 0, modeFlag != 0, redraw != 0, true);
    });
}

// A white colour is gray with every component at 0xFFFF. Otherwise only the mode is set from the
// code.
VQPluginColor* SvcNewColor(int32_t white, int32_t colorCode) {
    return Guard<VQPluginColor*>(nullptr, nullptr, [&]() -> VQPluginColor* {
        VQPluginColor* c = NewHostColor();
        if (white) {
            c->mode = ColorModeGray;
            c->red = c->green = c->blue = c->gray = 0xFFFF;
        } else {
            c->mode = Filter::ColorModeFromPluginCode(colorCode);
        }
        return c;
    });
}

void SvcDeleteColor(VQPluginColor* color) {
    HostColor* c = CheckedColor(color);
    // As with planes, the second delete of the same colour finds no entry and does nothing.
    if (!c || !Handouts().Remove(color, Handed::kColor)) return;
    delete c;
}

int32_t SvcColorCode(const VQPluginColor* color) {
    HostColor* c = CheckedColor(color);
    // A mode outside 1 to 11 answers 0; mode 3, for instance, answers 1 << 3 = 8.
    if (!c || c->abi.mode < 1 || c->abi.mode > 11) return 0;
    return std::int32_t{1} << c->abi.mode;
}

uint16_t* SvcColorComponents(VQPluginColor* color) {
    HostColor* c = CheckedColor(color);
    return c ? ComponentsOf(&c->abi) : nullptr;
}

uint16_t* SvcSetColorComponents(VQPluginColor* color, const uint16_t* values) {
    HostColor* c = CheckedColor(color);
    if (!c || !values) return nullptr;
    uint16_t* out = ComponentsOf(&c->abi);
    if (!out) return nullptr;
    // Three values for RGB, four for CMYK and one for every other mode that has components.
    const int n = c->abi.mode == ColorModeRGB ? 3 : c->abi.mode == ColorModeCMYK ? 4 : 1;
    std::copy(values, values + n, out);
    return out;
}

// Copies red, green and blue only; the target colour's mode and other components stay as they
// were.
void SvcCopyRGB(const VQPluginColor* from, VQPluginColor* to) {
    HostColor* a = CheckedColor(from);
    HostColor* b = CheckedColor(to);
    if (!a || !b) return;
    b->abi.red = a->abi.red;
    b->abi.green = a->abi.green;
    b->abi.blue = a->abi.blue;
}

// Takes ownership of shape. The tag is set first, and a refused shape is deleted right away.
void AddGuide(FilterPlugin* f, GStroke* shape, int32_t tag, int32_t row) {
    Pinsel* engine = EngineOf(f);
    shape->tag = tag;
    // The row is bounded because the engine grows its row list up to the index asked for.
    if (!engine || !engine->guideLayer || row < 0 || row > kMaxGuideRow) {
        delete shape;
        return;
    }
    Array<GStroke*> shapes(0, 16);
    shapes.Add(shape);
    engine->AddLayerGuides(shapes, row);
    // Every shape still in the array after the call is deleted.
    for (GStroke* left : shapes) delete left;
}

// An invalid rectangle becomes the default rectangle.
TmpRect<float> ToRectF(const VQPluginRectF& r) {
    TmpRect<float> out(r.left, r.top, r.right, r.bottom);
    if (!r.valid) out = TmpRect<float>();
    return out;
}

void SvcClearGuideRow(PluginHostRecord* host, int32_t row) {
    FilterPlugin* f = FilterOf(host);
    GuardVoid(f, [&] {
        Pinsel* engine = EngineOf(f);
        // An out-of-range row, or no guide layer, clears nothing.
        if (engine && engine->guideLayer && row >= 0 && row <= kMaxGuideRow) engine->ClearLayerGuides(row);
    });
}

void SvcGuideLine(PluginHostRecord* host, float x0, float y0, float x1, float y1, int32_t tag, int32_t row) {
    FilterPlugin* f = FilterOf(host);
    // The allocation happens inside Guard, so bad_alloc is kept instead of escaping.
    GuardVoid(f, [&] { AddGuide(f, new GStrokeLine({x0, y0}, {x1, y1}), tag, row); });
}

// The unnamed parameter is ignored; the shape's value is 0.
void SvcGuideRect(PluginHostRecord* host, const VQPluginRectF* rect, int32_t, int32_t tag, int32_t row) {
    FilterPlugin* f = FilterOf(host);
    if (!rect) return;
    GuardVoid(f, [&] { AddGuide(f, new GStrokeRect(ToRectF(*rect), 0), tag, row); });
}

void SvcGuideOval(PluginHostRecord* host, const VQPluginRectF* rect, int32_t, int32_t tag, int32_t row) {
    FilterPlugin* f = FilterOf(host);
    if (!rect) return;
    GuardVoid(f, [&] { AddGuide(f, new GStrokeOval(ToRectF(*rect), 0), tag, row); });
}

template <class Shape>
void GuideBoxAt(PluginHostRecord* host, const VQPluginRectF* rect, float ox, float oy, int32_t value, int32_t tag,
                int32_t row) {
    FilterPlugin* f = FilterOf(host);
    if (!rect) return;
    GuardVoid(f, [&] {
        // value is cut to 8 bits, so 300 becomes 44.
        auto* shape = new Shape(ToRectF(*rect), static_cast<std::uint8_t>(value));
        // The anchor is set before AddGuide, which may delete the shape.
        shape->anchor = {ox, oy};
        AddGuide(f, shape, tag, row);
    });
}

void SvcGuideRectAt(PluginHostRecord* host, const VQPluginRectF* rect, float ox, float oy, int32_t value,
                    int32_t tag, int32_t row) {
    GuideBoxAt<GStrokeRect>(host, rect, ox, oy, value, tag, row);
}

void SvcGuideOvalAt(PluginHostRecord* host, const VQPluginRectF* rect, float ox, float oy, int32_t value,
                    int32_t tag, int32_t row) {
    GuideBoxAt<GStrokeOval>(host, rect, ox, oy, value, tag, row);
}

void SvcGuidePolygon(PluginHostRecord* host, int32_t count, const float* points, int32_t flag, int32_t tag,
                     int32_t row) {
    FilterPlugin* f = FilterOf(host);
    // count is bounded before 2 * count floats are read from points.
    if (!points || count <= 0 || count > kMaxGuidePoints) return;
    GuardVoid(f, [&] {
        TmpPolygon<float> polygon(count, 16);
        for (int32_t i = 0; i < count; ++i) polygon.Add(TmpPoint<float>{points[2 * i], points[2 * i + 1]});
        // Any nonzero flag is passed as 1.
        AddGuide(f, new GStrokePolygon(polygon, flag ? 1 : 0), tag, row);
    });
}

int32_t SvcResetInfo(PluginHostRecord* host) {
    FilterPlugin* f = FilterOf(host);
    return Guard(f, 0, [&] {
        Pinsel* engine = EngineOf(f);
        return engine ? engine->ResetInfo() : 0;
    });
}

void SvcPostSizeInfo(PluginHostRecord* host, float x, float y) {
    FilterPlugin* f = FilterOf(host);
    GuardVoid(f, [&] {
        if (Pinsel* engine = EngineOf(f)) engine->PostSizeInfo({x, y});
    });
}

void SvcPostColorInfo(PluginHostRecord* host, float x, float y) {
    FilterPlugin* f = FilterOf(host);
    GuardVoid(f, [&] {
        if (Pinsel* engine = EngineOf(f)) engine->PostColorInfo({x, y});
    });
}

int32_t SvcPostValueInfo(PluginHostRecord* host, int32_t kind, float value) {
    FilterPlugin* f = FilterOf(host);
    return Guard(f, 0, [&] {
        Pinsel* engine = EngineOf(f);
        if (!engine) return 0;
        Pinsel::Info* info = nullptr;
        switch (kind) {
        case InfoKindDegree: info = new Pinsel::InfoDegree(value); break;
        case InfoKindLength: info = new Pinsel::InfoLength(value); break;
        case InfoKindR: info = new Pinsel::InfoR(value); break;
        // An unknown kind posts nothing and answers 0.
        default: return 0;
        }
        // The new info object is handed to PostInfo.
        engine->PostInfo(info);
        return 1;
    });
}

int32_t SvcPostPairInfo(PluginHostRecord* host, int32_t kind, float a, float b) {
    FilterPlugin* f = FilterOf(host);
    return Guard(f, 0, [&] {
        Pinsel* engine = EngineOf(f);
        if (!engine) return 0;
        Pinsel::Info* info = nullptr;
        switch (kind) {
        case InfoKindPoint: info = new Pinsel::InfoPoint(a, b); break;
        case InfoKindPoint1: info = new Pinsel::InfoPoint1(a, b); break;
        case InfoKindPoint2: info = new Pinsel::InfoPoint2(a, b); break;
        case InfoKindDist: info = new Pinsel::InfoDist(a, b); break;
        case InfoKindSize: info = new Pinsel::InfoSize(a, b); break;
        case InfoKindSizeSrc: info = new Pinsel::InfoSizeSrc(a, b); break;
        case InfoKindSizeDst: info = new Pinsel::InfoSizeDst(a, b); break;
        case InfoKindRate: info = new Pinsel::InfoRate(a, b); break;
        case InfoKindMove: info = new Pinsel::InfoMove(a, b); break;
        // An unknown kind posts nothing and answers 0.
        default: return 0;
        }
        engine->PostInfo(info);
        return 1;
    });
}

void SvcBeginUndo(PluginHostRecord* host, const uint8_t* flags) {
    FilterPlugin* f = FilterOf(host);
    GuardVoid(f, [&] {
        Pinsel* engine = EngineOf(f);
        // Only one group can be open per filter; a second BeginUndo before EndUndo does nothing.
        if (!engine || f->undoOpen) return;
        // The record's zero20 field is passed as the group's owner.
        engine->BeginUndoGroup(reinterpret_cast<Pinsel::Owner>(static_cast<std::intptr_t>(host->zero20)));
        f->undoOpen = true;
        f->undoEngine = engine;
        FBitmap* target = TargetOf(f);
        f->undoTarget = target;
        // The target's and companion's recorders and the engine's current undo are saved here;
        // CloseUndo puts them back.
        f->savedRecorder = target ? target->undoRecorder : nullptr;
        f->savedCompanionRecorder = target && target->companion ? target->companion->undoRecorder : nullptr;
        f->savedCurrentUndo = engine->currentUndo;
        // Without a target the group stays open with no records in it.
        if (!target) return;
        // The target is recorded when flags is null or either of its first two bytes is set.
        if (!flags || flags[0] || flags[1]) {
            auto* undo = new FBitmap::Undo(target, false);
            target->undoRecorder = undo;
            engine->currentUndo = undo;
            engine->AddUndo(undo);
        }
        // The third byte adds a record for the companion, when there is one.
        if (flags && flags[2] && target->companion) {
            auto* undo = new FBitmap::Undo(target->companion, false);
            target->companion->undoRecorder = undo;
            engine->AddUndo(undo);
        }
    });
}

void SvcEndUndo(PluginHostRecord* host) {
    // Not guarded, so a group is closed even while an error is pending.
    if (FilterPlugin* f = FilterOf(host)) PluginHost::CloseUndo(*f);
}

uint16_t SvcMaskAt(PluginHostRecord* host, int32_t x, int32_t y) {
    FilterPlugin* f = FilterOf(host);
    return Guard<uint16_t>(f, 0, [&]() -> uint16_t {
        FilterWhole* w = WholeOf(f);
        // Channel -1 reads the mask cursor's alpha; outside a run or outside the area the answer
        // is 0.
        return w ? Sample(*w, w->maskCursor, x, y, -1) : 0;
    });
}

void SvcMask2x2(PluginHostRecord* host, int32_t x, int32_t y, uint16_t* out4) {
    FilterPlugin* f = FilterOf(host);
    // A null output array is ignored before Guard runs.
    if (!out4) return;
    GuardVoid(f, [&] {
        if (FilterWhole* w = WholeOf(f)) Sample2x2(*w, w->maskCursor, x, y, -1, out4);
    });
}

void SvcMaskRow(PluginHostRecord* host, int32_t x, int32_t y, int32_t count, uint16_t* buffer) {
    FilterPlugin* f = FilterOf(host);
    GuardVoid(f, [&] {
        if (FilterWhole* w = WholeOf(f)) ReadRow(*w, w->maskCursor, x, y, count, -1, buffer);
    });
}

uint16_t SvcSourceAlphaAt(PluginHostRecord* host, int32_t x, int32_t y, int32_t withMask) {
    FilterPlugin* f = FilterOf(host);
    return Guard<uint16_t>(f, 0, [&]() -> uint16_t {
        FilterWhole* w = WholeOf(f);
        if (!w) return 0;
        const std::uint16_t a = Sample(*w, w->sourceCursor, x, y, -1);
        // With withMask, the source alpha is scaled by the mask, using Multiply's rounding.
        return withMask ? Multiply(a, Sample(*w, w->maskCursor, x, y, -1)) : a;
    });
}

void SvcSourceAlpha2x2(PluginHostRecord* host, int32_t x, int32_t y, uint16_t* out4, int32_t withMask) {
    FilterPlugin* f = FilterOf(host);
    if (!out4) return;
    GuardVoid(f, [&] {
        FilterWhole* w = WholeOf(f);
        if (!w) return;
        Sample2x2(*w, w->sourceCursor, x, y, -1, out4);
        if (!withMask) return;
        std::uint16_t m[4];
        Sample2x2(*w, w->maskCursor, x, y, -1, m);
        // Each of the four corners is scaled by the mask sample at the same position.
        for (int i = 0; i < 4; ++i) out4[i] = Multiply(out4[i], m[i]);
    });
}

void SvcSourceAlphaRow(PluginHostRecord* host, int32_t x, int32_t y, int32_t count, uint16_t* buffer,
                       int32_t withMask) {
    FilterPlugin* f = FilterOf(host);
    GuardVoid(f, [&] {
        FilterWhole* w = WholeOf(f);
        std::int64_t first = 0, last = 0;
        // Nothing is written when the row misses the area entirely.
        if (!w || !buffer || !RowOverlap(*w, x, y, count, first, last)) return;
        ReadRow(*w, w->sourceCursor, x, y, count, -1, buffer);
        if (!withMask) return;
        // The mask row starts at 0xFFFF, so any position it leaves unread keeps the source alpha
        // unchanged.
        std::vector<std::uint16_t> mask(static_cast<std::size_t>(count), 0xFFFF);
        ReadRow(*w, w->maskCursor, x, y, count, -1, mask.data());
        for (std::int32_t i = 0; i < count; ++i) buffer[i] = Multiply(buffer[i], mask[static_cast<std::size_t>(i)]);
    });
}

// The member pointer picks the source or destination cursor. A point outside the area answers 0
// and leaves values untouched; otherwise the answer is the clamped channel count.
int32_t PixelOf(FilterPlugin* f, const ChipCursor FilterWhole::*cursor, int32_t x, int32_t y, uint16_t* values) {
    return Guard(f, 0, [&] {
        FilterWhole* w = WholeOf(f);
        if (!w || !values || !Inside(*w, x, y)) return 0;
        const int n = WholeChannels(*w);
        // Every sample is read into scratch first, and values is written only after the reads are
        // done.
        std::uint16_t scratch[VQ_PLUGIN_MAX_CHANNELS];
        for (int c = 0; c < n; ++c) scratch[c] = Sample(*w, w->*cursor, x, y, c);
        std::copy(scratch, scratch + n, values);
        return n;
    });
}

// Channel c takes out[4c] to out[4c+3]; the answer is the record's channel count.
int32_t Pixel2x2Of(FilterPlugin* f, const ChipCursor FilterWhole::*cursor, int32_t x, int32_t y, uint16_t* out) {
    return Guard(f, 0, [&] {
        FilterWhole* w = WholeOf(f);
        if (!w || !out) return 0;
        const int n = WholeChannels(*w);
        for (int c = 0; c < n; ++c) Sample2x2(*w, w->*cursor, x, y, c, out + 4 * c);
        return f->hostRecord.channelCount;
    });
}

// Only positions inside the area are written: rows[c][first] to rows[c][last-1]. A null row is
// skipped.
int32_t RowsOf(FilterPlugin* f, const ChipCursor FilterWhole::*cursor, int32_t x, int32_t y, int32_t count,
               uint16_t* const* rows) {
    return Guard(f, 0, [&] {
        FilterWhole* w = WholeOf(f);
        if (!w || !rows) return 0;
        const int n = WholeChannels(*w);
        std::int64_t first = 0, last = 0;
        if (RowOverlap(*w, x, y, count, first, last))
            for (int c = 0; c < n; ++c) {
                if (!rows[c]) continue;
                // Each channel starts from a fresh copy of the wrapper's cursor.
                ChipCursor k = w->*cursor;
                for (std::int64_t i = first; i < last; ++i) {
                    k.MoveTo(static_cast<int>(x + i), y);
                    rows[c][i] = k.GetSample(c, true);
                }
            }
        return f->hostRecord.channelCount;
    });
}

int32_t SvcSourcePixel(PluginHostRecord* host, int32_t x, int32_t y, uint16_t* values) {
    // Thin wrappers that pick the source cursor; the destination forms further down pick
    // destinationCursor.
    return PixelOf(FilterOf(host), &FilterWhole::sourceCursor, x, y, values);
}
int32_t SvcSourcePixel2x2(PluginHostRecord* host, int32_t x, int32_t y, uint16_t* out) {
    return Pixel2x2Of(FilterOf(host), &FilterWhole::sourceCursor, x, y, out);
}
int32_t SvcSourceRows(PluginHostRecord* host, int32_t x, int32_t y, int32_t count, uint16_t* const* rows) {
    return RowsOf(FilterOf(host), &FilterWhole::sourceCursor, x, y, count, rows);
}

uint16_t SvcDestAlphaAt(PluginHostRecord* host, int32_t x, int32_t y) {
    FilterPlugin* f = FilterOf(host);
    return Guard<uint16_t>(f, 0, [&]() -> uint16_t {
        FilterWhole* w = WholeOf(f);
        return w ? Sample(*w, w->destinationCursor, x, y, -1) : 0;
    });
}

void SvcDestAlpha2x2(PluginHostRecord* host, int32_t x, int32_t y, uint16_t* out4) {
    FilterPlugin* f = FilterOf(host);
    if (!out4) return;
    GuardVoid(f, [&] {
        if (FilterWhole* w = WholeOf(f)) Sample2x2(*w, w->destinationCursor, x, y, -1, out4);
    });
}

void SvcDestAlphaRow(PluginHostRecord* host, int32_t x, int32_t y, int32_t count, uint16_t* buffer) {
    FilterPlugin* f = FilterOf(host);
    GuardVoid(f, [&] {
        if (FilterWhole* w = WholeOf(f)) ReadRow(*w, w->destinationCursor, x, y, count, -1, buffer);
    });
}

int32_t SvcDestPixel(PluginHostRecord* host, int32_t x, int32_t y, uint16_t* values) {
    return PixelOf(FilterOf(host), &FilterWhole::destinationCursor, x, y, values);
}
int32_t SvcDestPixel2x2(PluginHostRecord* host, int32_t x, int32_t y, uint16_t* out) {
    return Pixel2x2Of(FilterOf(host), &FilterWhole::destinationCursor, x, y, out);
}
int32_t SvcDestRows(PluginHostRecord* host, int32_t x, int32_t y, int32_t count, uint16_t* const* rows) {
    return RowsOf(FilterOf(host), &FilterWhole::destinationCursor, x, y, count, rows);
}

void SvcWriteDestAlpha(PluginHostRecord* host, int32_t x, int32_t y, uint16_t value) {
    FilterPlugin* f = FilterOf(host);
    GuardVoid(f, [&] {
        FilterWhole* w = WholeOf(f);
        // A point outside the area writes nothing and marks nothing.
        if (!w || !Inside(*w, x, y)) return;
        ChipCursor c = w->destinationCursor;
        c.MoveTo(x, y);
        c.SetSample(value, -1, true);
        // The tile holding the point is marked as changed.
        w->MarkTileAt({x, y}, true);
    });
}

void SvcWriteDestAlphaRow(PluginHostRecord* host, int32_t x, int32_t y, int32_t count, const uint16_t* values) {
    FilterPlugin* f = FilterOf(host);
    GuardVoid(f, [&] {
        FilterWhole* w = WholeOf(f);
        std::int64_t first = 0, last = 0;
        // Only the part inside the area is written, and only that run of tiles is marked.
        if (!w || !values || !RowOverlap(*w, x, y, count, first, last)) return;
        ChipCursor c = w->destinationCursor;
        for (std::int64_t i = first; i < last; ++i) {
            c.MoveTo(static_cast<int>(x + i), y);
            c.SetSample(values[i], -1, true);
        }
        MarkRun(*w, x, y, first, last);
    });
}

void SvcWriteDestPixel(PluginHostRecord* host, int32_t x, int32_t y, const uint16_t* values) {
    FilterPlugin* f = FilterOf(host);
    GuardVoid(f, [&] {
        FilterWhole* w = WholeOf(f);
        if (!w || !values || !Inside(*w, x, y)) return;
        ChipCursor c = w->destinationCursor;
        c.MoveTo(x, y);
        // One value per clamped channel is read from values.
        for (int ch = 0; ch < WholeChannels(*w); ++ch) c.SetSample(values[ch], ch, true);
        w->MarkTileAt({x, y}, true);
    });
}

void SvcWriteDestRows(PluginHostRecord* host, int32_t x, int32_t y, int32_t count, const uint16_t* const* rows) {
    FilterPlugin* f = FilterOf(host);
    GuardVoid(f, [&] {
        FilterWhole* w = WholeOf(f);
        std::int64_t first = 0, last = 0;
        if (!w || !rows || !RowOverlap(*w, x, y, count, first, last)) return;
        for (int ch = 0; ch < WholeChannels(*w); ++ch) {
            if (!rows[ch]) continue;
            ChipCursor c = w->destinationCursor;
            for (std::int64_t i = first; i < last; ++i) {
                c.MoveTo(static_cast<int>(x + i), y);
                c.SetSample(rows[ch][i], ch, true);
            }
        }
        // The run is marked once after every channel has been written.
        MarkRun(*w, x, y, first, last);
    });
}

int32_t SvcGetWorkArea(PluginHostRecord* host, VQPluginRect* out) {
    FilterPlugin* f = FilterOf(host);
    return Guard(f, 0, [&] {
        if (!f || !out) return 0;
        // Recomputed while the run's mask list lives; the last run's after.
        Filter* inner = f->Wrapper() ? f->Wrapper() : f;
        // During a run, workArea is recomputed from the live mask list into the filter. After the
        // run, the last stored area is reported.
        if (f->inRunCall && inner->ran && inner->target && inner->masks) {
            TmpRect<int> tiles;
            GetMaskListBounds(f->workArea, tiles, inner->target, *inner->masks, nullptr);
        }
        const TmpRect<int> area = f->workArea;
        *out = VQPluginRect{};
        out->left = area.x1;
        out->top = area.y1;
        out->right = area.x2;
        out->bottom = area.y2;
        out->valid = area.IsValid() ? 1 : 0;
        // The answer is the same valid flag.
        return static_cast<int32_t>(out->valid);
    });
}

int32_t SvcSetProgressCaption(PluginHostRecord* host, const char* text) {
    FilterPlugin* f = FilterOf(host);
    return Guard(f, 1, [&] {
        if (!f || !text) return 1;
        std::size_t n = 0;
        while (n < kMaxCaption && text[n] != 0) ++n;
        // The copy supplies a terminator even when the plug-in's text has none.
        const std::string caption(text, n);
        return f->SetProgressCaption(EngineOf(f), caption.c_str());
    });
}

// The program's path and folders, process-wide and filled once.
struct ProgramTexts {
    // folder keeps its trailing slash; env is folder plus "Env/".
    std::string path, folder, env;
    bool known = false;
};

const ProgramTexts& Program() {
    // Filled on first use. The static's initialisation runs once, even with several threads
    // calling.
    static const ProgramTexts texts = [] {
        ProgramTexts t;
        const PluginModuleLoader& loader = InstalledPluginModuleLoader();
        if (loader.programPath) t.path = loader.programPath();
        const std::size_t slash = t.path.rfind('/');
        // A path without a slash leaves known false and folder and env empty; the path itself is
        // still reported.
        if (!t.path.empty() && slash != std::string::npos) {
            t.folder = t.path.substr(0, slash + 1);
            t.env = t.folder + "Env/";
            t.known = true;
        }
        return t;
    }();
    return texts;
}

// One value for the whole process. Each FillHostRecord overwrites it, and every record points at
// it.
std::intptr_t g_ownerWindow = 0;

}  // namespace plugin_services_impl

namespace PluginHost {

void CloseUndo(FilterPlugin& f) {
    // The open flag and engine are cleared before anything else, so a second call, or a call after
    // a throw, does nothing.
    if (!f.undoOpen) return;
    Pinsel* engine = f.undoEngine;
    f.undoOpen = false;
    f.undoEngine = nullptr;
    // The recorders of a run in progress come back; the group is closed
    // also after a failure, so that it reaches the host.
    if (FBitmap* target = f.undoTarget) {
        // The recorders saved by SvcBeginUndo are put back whether or not the plug-in's run
        // succeeded.
        target->undoRecorder = f.savedRecorder;
        if (target->companion) target->companion->undoRecorder = f.savedCompanionRecorder;
    }
    f.undoTarget = nullptr;
    // With no engine the recorders are restored, but no group is ended.
    if (!engine) return;
    try {
        // The current undo is restored before the group is ended.
        engine->currentUndo = f.savedCurrentUndo;
        engine->EndUndoGroup(true);
    } catch (Err e) {
        f.KeepError(e);
    }
}

std::int64_t LiveBlocks() {
    using namespace plugin_services_impl;
    // Counts the blocks handed out by Alloc and not yet freed.
    return Handouts().Count(Handed::kBlock);
}

std::int64_t BlockSize(const void* block) {
    using namespace plugin_services_impl;
    // A null or unknown block gives -1.
    return block ? Handouts().Size(block, Handed::kBlock) : -1;
}

void FillServices(VQPluginServices& s) {
    using namespace plugin_services_impl;
    s.Alloc = &SvcAlloc;
    s.Free = &SvcFree;
    s.ProgressBegin = &SvcProgressBegin;
    s.ProgressStep = &SvcProgressStep;
    s.ProgressEnd = &SvcProgressEnd;
    s.MarkAllDone = &SvcMarkAllDone;
    s.MarkPixelDone = &SvcMarkPixelDone;
    s.MarkRectDone = &SvcMarkRectDone;
    s.SetKernel = &SvcSetKernel;
    s.Histogram = &SvcHistogram;
    s.ReadRegionPicture = &SvcReadRegionPicture;
    s.HostRequest = &SvcHostRequest;
    s.IsShiftDown = &SvcIsShiftDown;
    s.IsCtrlDown = &SvcIsCtrlDown;
    s.CopyForegroundColor = &SvcCopyForegroundColor;
    // The second foreground entry points at the same service as the first.
    s.CopyForegroundColorB = &SvcCopyForegroundColor;
    s.CaptureMouse = &SvcCaptureMouse;
    s.ReleaseMouse = &SvcReleaseMouse;
    s.InvalidateRect = &SvcInvalidateRect;
    s.NewPlane = &SvcNewPlane;
    s.DeletePlane = &SvcDeletePlane;
    s.ResetPlane = &SvcResetPlane;
    s.GetPlaneSize = &SvcGetPlaneSize;
    s.PlaneSamples = &SvcPlaneSamples;
    s.ReadLayerPlane = &SvcReadLayerPlane;
    s.WriteLayerPlane = &SvcWriteLayerPlane;
    s.WriteLayerPlanes = &SvcWriteLayerPlanes;
    s.ReadCompositeRGB = &SvcReadCompositeRGB;
    s.WriteRGB = &SvcWriteRGB;
    s.NewColor = &SvcNewColor;
    s.DeleteColor = &SvcDeleteColor;
    s.ColorCode = &SvcColorCode;
    s.ColorComponents = &SvcColorComponents;
    s.SetColorComponents = &SvcSetColorComponents;
    s.CopyRGB = &SvcCopyRGB;
    s.ClearGuideRow = &SvcClearGuideRow;
    s.GuideLine = &SvcGuideLine;
    s.GuideRect = &SvcGuideRect;
    s.GuideOval = &SvcGuideOval;
    s.GuideRectAt = &SvcGuideRectAt;
    s.GuideOvalAt = &SvcGuideOvalAt;
    s.GuidePolygon = &SvcGuidePolygon;
    s.ResetInfo = &SvcResetInfo;
    s.PostSizeInfo = &SvcPostSizeInfo;
    s.PostColorInfo = &SvcPostColorInfo;
    s.PostValueInfo = &SvcPostValueInfo;
    s.PostPairInfo = &SvcPostPairInfo;
    s.BeginUndo = &SvcBeginUndo;
    s.EndUndo = &SvcEndUndo;
    s.MaskAt = &SvcMaskAt;
    s.Mask2x2 = &SvcMask2x2;
    s.MaskRow = &SvcMaskRow;
    s.SourceAlphaAt = &SvcSourceAlphaAt;
    s.SourceAlpha2x2 = &SvcSourceAlpha2x2;
    s.SourceAlphaRow = &SvcSourceAlphaRow;
    s.SourcePixel = &SvcSourcePixel;
    s.SourcePixel2x2 = &SvcSourcePixel2x2;
    s.SourceRows = &SvcSourceRows;
    s.DestAlphaAt = &SvcDestAlphaAt;
    s.DestAlpha2x2 = &SvcDestAlpha2x2;
    s.DestAlphaRow = &SvcDestAlphaRow;
    s.DestPixel = &SvcDestPixel;
    s.DestPixel2x2 = &SvcDestPixel2x2;
    s.DestRows = &SvcDestRows;
    s.WriteDestAlpha = &SvcWriteDestAlpha;
    s.WriteDestAlphaRow = &SvcWriteDestAlphaRow;
    s.WriteDestPixel = &SvcWriteDestPixel;
    s.WriteDestRows = &SvcWriteDestRows;
    s.GetWorkArea = &SvcGetWorkArea;
    s.SetProgressCaption = &SvcSetProgressCaption;
}

void FillHostRecord(PluginHostRecord* host, int mode, FilterPlugin* filter, Pinsel* engine, FBitmap* target,
                    const TmpRect<int>* rect, std::intptr_t ownerWindow) {
    using namespace plugin_services_impl;
    if (!host) return;
    // Zeroes the whole record, so any field not set below, including every service pointer until
    // FillServices, reads as zero.
    std::memset(host, 0, sizeof *host);
    host->version = VQ_PLUGIN_RECORD_VERSION;
    host->tailBytes = VQ_PLUGIN_HOST_TAIL_BYTES;
    host->mode = mode;
    host->engine = engine;
    host->filter = filter;
    if (engine) {
        // The target's root, or the engine's fallback root; with neither, the root size fields
        // stay zero.
        FBitmap* root = target ? target->GetRoot() : nullptr;
        if (!root && engine->rootFallback) root = engine->rootFallback;
        if (root) {
            host->rootWidth = root->width;
            host->rootHeight = root->height;
            host->rootScale = root->scale;
        }
    }
    // Bit 1 is set for MMX and bit 2 for SSE.
    host->cpuFeatures = (VQGlobal::UseMMX() ? 1 : 0) | (VQGlobal::UseSSE() ? 2 : 0);
    if (target) {
        const int m = target->colorSpace.Mode();
        // N-bit targets report 2, RGB 4, multi-channel 16 and CMYK 8; any other mode keeps 0.
        if (target->IsNBit())
            host->colorCode = 2;
        else if (m == ColorModeRGB)
            host->colorCode = 4;
        else if (m == ColorModeMulti)
            host->colorCode = 16;
        else if (m == ColorModeCMYK)
            host->colorCode = 8;
        // Multi-channel targets report their own count; other modes use the mode's count.
        host->channelCount = m == ColorModeMulti ? target->GetChannelCount() : ChannelCount(m);
        // In mode 1, a filter that rejects the target's mode is told RGB with three channels.
        if (mode == 1 && filter && filter->RejectsColorMode(engine, target)) {
            // The block executor then works on RGB copies.
            host->colorCode = 4;
            host->channelCount = 3;
        }
        host->hasMask = target->mask ? 1 : 0;
        // A mask or companion counts as locked when it exists and is not editable.
        host->maskLocked = target->mask && !target->mask->editable ? 1 : 0;
        host->hasCompanion = target->companion ? 1 : 0;
        host->companionLocked = target->companion && !target->companion->editable ? 1 : 0;
    }
    // Without a rectangle the record's rect stays zeroed, with valid 0.
    if (rect) {
        host->rect.left = rect->x1;
        host->rect.top = rect->y1;
        host->rect.right = rect->x2;
        host->rect.bottom = rect->y2;
        host->rect.valid = rect->IsValid() ? 1 : 0;
    }
    g_ownerWindow = ownerWindow;
    // The plug-in gets the address of the shared value, not the value itself.
    host->ownerWindow = &g_ownerWindow;
    const ProgramTexts& program = Program();
    // Strings from the static ProgramTexts stay valid for the life of the process. The folder
    // pointer is null when the folder is unknown, and env points at an empty string then.
    host->programPath = program.path.c_str();
    host->programFolder = program.known ? program.folder.c_str() : nullptr;
    host->envFolder = program.env.c_str();
    // The service table is filled last.
    FillServices(host->services);
}

}  // namespace PluginHost

}  // namespace VQ
