#include "engine/layers/tree/fbitmap_filter.h"

#include <cstring>
#include <memory>
#include <utility>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/core/transfer_params.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/tree/filter_pix_blk.h"
#include "engine/pixels/plane_bridge.h"

namespace VQ {

namespace {

// A filter record copied into a memory archive starts this large and grows by as much.
constexpr std::int32_t kFilterCopyBytes = 65536;
// Filter records copied between layers carry the plug-in data (version 2 on).
constexpr std::int32_t kFilterCopyVersion = 2;

// Takes a filter the factory built; one outside the block filters cannot
// run on composite tiles and is bad data.
FilterPixBlk* RequireBlockFilter(Filter* read) {
    auto* filter = dynamic_cast<FilterPixBlk*>(read);
    if (!filter) {
        delete read;
        throw ErrBadData;
    }
    return filter;
}

// Appends an int32 length and that many bytes of the archive; a negative
// length, or one past what is left, is bad data.
void AppendLengthAndBytes(ARCBase& archive, std::vector<std::uint8_t>& to) {
    std::int32_t n = 0;
    archive.ReadInt(n);
    const std::int64_t left = archive.Remaining();
    if (n < 0 || n > (left >= 0 ? left : std::int64_t{kMaxUnsizedStringBytes})) throw ErrBadData;
    const std::size_t at = to.size();
    to.resize(at + sizeof n + static_cast<std::size_t>(n));
    std::memcpy(to.data() + at, &n, sizeof n);
    if (n > 0) archive.Read(to.data() + at + sizeof n, n);
}

// A filter record as it stands: the class name and the block, each after its length.
std::vector<std::uint8_t> ReadFilterRecordBytes(ARCBase& archive) {
    std::vector<std::uint8_t> record;
    AppendLengthAndBytes(archive, record);
    AppendLengthAndBytes(archive, record);
    return record;
}

// Copies a plane set into another colour space: a plain copy under full
// weight and full alphas, which converts through RGB where the modes differ.
void ConvertFilterPlanes(PixBlk16Planes& to, const FColors& toSpace, const PixBlk16Planes& from,
                   const FColors& fromSpace) {
    const PixBlk16 full(0xFFFF);
    to.Compose(toSpace, from, fromSpace, full, TransferParams(), full, full);
}

// The mode the filter's block operation works in for a composite of mode:
// the filter's own wish when it takes that mode, RGB otherwise.
int WorkingMode(FilterPixBlk& filter, Pinsel* engine, int mode) {
    const bool supported =
        mode >= ColorModeGray && mode <= ColorModeIndexed && (filter.SupportedColorModesFor(engine) & (1u << mode)) != 0;
    return supported ? filter.PreferredMode() : ColorModeRGB;
}

}  // namespace

FBitmapFilterPixBlk::FBitmapFilterPixBlk(int width, int height, std::uint8_t flags)
    : FBitmapMLT(width, height, flags) {
    colorSpace.SetMode(ColorModeGray, nullptr, false);
    InitFilterLayer();
}

FBitmapFilterPixBlk::~FBitmapFilterPixBlk() {
    delete filter_;
    DestroyToolEngine();
}

void FBitmapFilterPixBlk::DestroyToolEngine() {
    if (!engine_) return;
    const FilterToolEngineHooks& hooks = InstalledFilterToolEngineHooks();
    if (hooks.destroy) hooks.destroy(engine_);
    engine_ = nullptr;
}

void FBitmapFilterPixBlk::InitFilterLayer() {
    SetFilter(nullptr, true);
    if (engine_) return;
    const FilterToolEngineHooks& hooks = InstalledFilterToolEngineHooks();
    // An engine that could not be destroyed again is not made.
    if (hooks.make && hooks.destroy) engine_ = hooks.make();
}

void FBitmapFilterPixBlk::SetFilter(FilterPixBlk* filter, bool deleteOld) {
    unreadRecord_.clear();
    FilterPixBlk* old = std::exchange(filter_, filter);
    if (deleteOld && old != filter) delete old;
    if (old != filter) InvalidateAll(true);
}

void FBitmapFilterPixBlk::ReadData(ARCBase& archive) {
    FBitmapMLT::ReadData(archive);
    InitFilterLayer();
    std::int32_t hasFilter = 0;
    archive.ReadInt(hasFilter);
    // The record is taken whole first, so that one the factory does not make
    // can be kept as it stands.
    if (hasFilter != 0) TakeFilterRecord(ReadFilterRecordBytes(archive), archive);
    archive.ReadRecordEnd();
}

void FBitmapFilterPixBlk::TakeFilterRecord(std::vector<std::uint8_t> record, const ARCBase& settings) {
    MemArc in(record.data(), static_cast<std::int32_t>(record.size()));
    in.CopySettingsFrom(settings);
    // Set without invalidating: nothing shows the layer yet.
    if (Filter* read = Filter::ReadBuiltin(in))
        filter_ = RequireBlockFilter(read);
    else
        unreadRecord_ = std::move(record);
}

void FBitmapFilterPixBlk::WriteData(ARCBase& archive, Progress* progress, PaletteWriteRegistry* palettes) {
    FBitmapMLT::WriteData(archive, progress, palettes);
    archive.WriteInt(filter_ || !unreadRecord_.empty() ? 1 : 0);
    if (filter_)
        filter_->SaveParams(archive);
    else if (!unreadRecord_.empty())
        archive.Write(unreadRecord_.data(), static_cast<std::int32_t>(unreadRecord_.size()));
    WriteRecordEndFor(archive);
}

void FBitmapFilterPixBlk::GetTileChannelsRaw(PixBlk16Planes& out, TmpPoint<int> tile) {
    if (GetPlane(0)) {
        FBitmapMLT::GetTileChannelsRaw(out, tile);
        return;
    }
    out.Reset(1);
    out.plane[0] = PixBlk16(0xFFFF);
}

void FBitmapFilterPixBlk::UpdateColorSpace() { colorSpace.SetMode(ColorModeGray, nullptr, true); }

FBitmap* FBitmapFilterPixBlk::CreateEmpty(int w, int h, std::uint8_t f) {
    std::unique_ptr<FBitmapFilterPixBlk> made(new FBitmapFilterPixBlk(w, h, f));
    made->AddPlane();
    made->NotifyListeners(LayerEventPlaneAdded, made.get(), nullptr, 0);
    if (FBitmap* plane = GetPlane(0)) made->SetPlane(0, plane->CreateEmptyLike(w, h, plane->flags, true));
    return made.release();
}

FBitmap* FBitmapFilterPixBlk::CreateCopy(const CopyOptions& options, PaletteCloneMap* palettes) {
    std::unique_ptr<FBitmapFilterPixBlk> made(new FBitmapFilterPixBlk(width, height, flags));
    made->AddPlane();
    made->NotifyListeners(LayerEventPlaneAdded, made.get(), nullptr, 0);
    if (FBitmap* plane = GetPlane(0)) {
        CopyOptions planeOptions = options;
        planeOptions.targetMode = ColorModeGray;
        planeOptions.keepAsIs = nullptr;
        std::unique_ptr<FBitmap> copy(plane->DeepCopy(planeOptions, palettes));
        if (!copy) return nullptr;
        made->SetPlane(0, copy.release());
    }
    if (filter_) {
        BuffArc record(kFilterCopyBytes, kFilterCopyBytes);
        record.SetVersion(kFilterCopyVersion);
        filter_->SaveParams(record);
        made->TakeFilterRecord(std::vector<std::uint8_t>(record.Data(), record.Data() + record.Size()), record);
    } else {
        made->unreadRecord_ = unreadRecord_;
    }
    return made.release();
}

void FBitmapFilterPixBlk::ApplyOnCompose(PixBlk16Planes& planes, PixBlk16& alpha, const PixBlk16& coverage,
                                         TmpPoint<int> p, const FColors& space) {
    if (!filter_ || coverage.IsEmpty()) return;
    if (alpha.IsEmpty() && filter_->SkipsTransparent()) return;

    // A composite with nothing in it may come without its planes; a filter
    // that draws there needs them.
    const int channels = ChannelCountOf(space);
    if (alpha.IsEmpty() && planes.count != channels && channels >= 1 && channels <= PixBlk16Planes::kMaxPlanes)
        planes.Reset(channels);

    // Work copies share the composite's storage until the filter writes.
    PixBlk16Planes work = planes;
    PixBlk16 workAlpha(alpha);
    PixBlk16 workCoverage(coverage);
    filter_->SetColorSpace(space);
    const int mode = WorkingMode(*filter_, engine_, space.Mode());
    int result = FilterPixBlk::kMergeNone;
    if (mode == 0) {
        result = filter_->ProcessBlock(engine_, p, work, workAlpha, workCoverage);
    } else {
        const FColors workSpace(mode);
        PixBlk16Planes converted;
        ConvertFilterPlanes(converted, workSpace, work, space);
        result = filter_->ProcessBlock(engine_, p, converted, workAlpha, workCoverage);
        ConvertFilterPlanes(work, space, converted, workSpace);
    }
    FilterPixBlk::MergeBlockResult(result, planes, alpha, work, workAlpha, coverage, true);
}

}  // namespace VQ
