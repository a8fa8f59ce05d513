// Mosaics and the colour replacement.

#include "engine/filters/block_filters.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/filters/color_replace.h"
#include "engine/filters/filter_texts.h"
#include "engine/filters/point_filters.h"
#include "engine/layers/records/layer_records.h"

namespace VQ {

namespace {

// A block is kSide x kSide samples stored row by row, so sample (x, y) is at y * kSide + x. The
// tests index a 64 x 64 block this way.
constexpr int kSide = PixBlk16::kSide;

// Averages the cell [x0, x1) x [y0, y1) over its samples of non-zero weight.
void AverageCell(std::uint16_t* s, const PixBlk16& weight, int x0, int x1, int y0, int y1) {
    const std::uint16_t* w = weight.Data();
    // When Data() is null the weight is the same everywhere, and Uniform() supplies that one value
    // for every sample.
    const std::uint16_t uniform = weight.Uniform();
    // The sums are 64-bit because a cell can hold up to 4096 samples of 65535 each.
    std::uint64_t sum = 0, count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const int i = y * kSide + x;
            // Zero-weight samples are left out of the mean, but they are still overwritten by it
            // below.
            if ((w ? w[i] : uniform) == 0) continue;
            sum += s[i];
            ++count;
        }
    // If no sample in the cell has weight, the cell keeps its samples as they are.
    if (count == 0) return;
    // The mean truncates. Ramp columns 0..3 with values 0, 1000, 2000 and 3000 give 1500.
    const auto mean = static_cast<std::uint16_t>(sum / count);
    for (int y = y0; y < y1; ++y) std::fill(s + y * kSide + x0, s + y * kSide + x1, mean);
}

// Cells between the column and row boundaries.
void AverageCells(PixBlk16& block, const PixBlk16& weight, const std::vector<int>& xs, const std::vector<int>& ys) {
    std::uint16_t* s = block.WritableData(true);
    // n + 1 boundaries make n cells. The `+ 1 <` form also handles vectors with fewer than two
    // entries.
    for (std::size_t r = 0; r + 1 < ys.size(); ++r)
        for (std::size_t c = 0; c + 1 < xs.size(); ++c) AverageCell(s, weight, xs[c], xs[c + 1], ys[r], ys[r + 1]);
}

int Mosaic(PixBlk16Planes& planes, PixBlk16& alpha, const PixBlk16& coverage, const std::vector<int>& xs,
           const std::vector<int>& ys) {
    // Colour is averaged only over pixels that are both visible (alpha) and selected (coverage).
    // Alpha itself is averaged under coverage alone, below.
    PixBlk16 weight(alpha);
    weight.MultiplyByBlock(coverage);
    const int n = std::clamp(planes.count, 0, PixBlk16Planes::kMaxPlanes);
    for (int i = 0; i < n; ++i)
        if (planes.plane[i].HasStorage()) AverageCells(planes.plane[i], weight, xs, ys);
    if (alpha.HasStorage()) AverageCells(alpha, coverage, xs, ys);
    return FilterPixBlk::kMergeAlphaAndColour;
}

// Boundaries 0, step, 2 step, ... clipped to the block.
std::vector<int> EvenBounds(int step) {
    std::vector<int> b;
    // Step must be positive, which ProcessBlock checks. A step of 48 gives 0, 48, 64, so the
    // second cell is clipped to 16 columns.
    for (int x = 0; x < kSide; x += step) b.push_back(x);
    b.push_back(kSide);
    return b;
}

// Boundaries 64 k / parts for k = 0 .. parts.
std::vector<int> SplitBounds(std::int32_t parts) {
    std::vector<int> b;
    const int n = std::min<std::int32_t>(parts, kSide);
    b.push_back(0);
    for (int k = 1; k <= n; ++k) {
        // Parts 3 gives 0, 21, 42, 64. Because n is capped at kSide, every cell is at least one
        // column wide.
        const int x = static_cast<int>(std::int64_t{kSide} * k / n);
        if (x > b.back()) b.push_back(x);
    }
    return b;
}

// Only 1, 2, 4, 8, 16, 32 and 64 pass.
bool DividesBlock(std::int32_t size) { return size >= 1 && size <= kSide && kSide % size == 0; }

}  // namespace

const char* FilterMozaic2::DisplayName() { return Texts::FilterNameMozaic; }

void FilterMozaic2::WriteParameters(ARCBase& archive) {
    archive.WriteInt(cellSize);
    WriteFilterRecordEnd(archive);
}

void FilterMozaic2::ReadParameters(ARCBase& archive) {
    std::int32_t size = 0;
    archive.ReadInt(size);
    // The throw comes before the assignment, so a bad record leaves cellSize unchanged.
    if (!DividesBlock(size)) VQGlobal::Throw(ErrBadData);
    cellSize = size;
    archive.ReadRecordEnd();
}

int FilterMozaic2::ProcessBlock(Pinsel*, TmpPoint<int>, PixBlk16Planes& planes, PixBlk16& alpha,
                                PixBlk16& coverage) {
    // A size set in code that is not positive does nothing; cells past the
    // block's edge are clipped to it.
    if (cellSize <= 0) return kMergeAlphaAndColour;
    // A size above kSide, such as 128, becomes a single cell the size of the block.
    const std::vector<int> bounds = EvenBounds(std::min<std::int32_t>(cellSize, kSide));
    return Mosaic(planes, alpha, coverage, bounds, bounds);
}

const char* FilterMozaic3::DisplayName() { return Texts::FilterNameMozaic; }

void FilterMozaic3::WriteParameters(ARCBase& archive) {
    archive.WriteInt(columns);
    archive.WriteInt(rows);
    WriteFilterRecordEnd(archive);
}

void FilterMozaic3::ReadParameters(ARCBase& archive) {
    archive.ReadInt(columns);
    archive.ReadInt(rows);
    archive.ReadRecordEnd();
}

int FilterMozaic3::ProcessBlock(Pinsel*, TmpPoint<int>, PixBlk16Planes& planes, PixBlk16& alpha,
                                PixBlk16& coverage) {
    // A zero or negative count leaves the block unchanged. Such counts can arrive from a stored
    // record, since ReadParameters does not check them.
    if (columns <= 0 || rows <= 0) return kMergeAlphaAndColour;
    return Mosaic(planes, alpha, coverage, SplitBounds(columns), SplitBounds(rows));
}

const char* FilterReplace::DisplayName() { return Texts::FilterNameReplace; }

const char* FilterReplace::GetParameters(std::int32_t& size) {
    // The block is laid out as: bytes 0-1 the key, bytes 4-7 the tolerance, bytes 8-11 the mode.
    // Bytes 2-3 and 12-19 stay zero because of this memset.
    std::memset(block_, 0, sizeof block_);
    std::memcpy(block_, &keyValue, 2);
    std::memcpy(block_ + 4, &tolerance, 4);
    std::memcpy(block_ + 8, &mode, 4);
    size = kParamBlockSize;
    return block_;
}

void FilterReplace::SetParameters(const void* data, std::int32_t size) {
    // A null or short block is ignored as a whole. No scalar changes, and the regions never do.
    if (!data || size < 12) return;
    const char* bytes = static_cast<const char*>(data);
    std::memcpy(&keyValue, bytes, 2);
    std::memcpy(&tolerance, bytes + 4, 4);
    std::memcpy(&mode, bytes + 8, 4);
}

void FilterReplace::WriteParameters(ARCBase& archive) {
    // The key is written as a signed short and cast back on reading, so bit patterns such as
    // 0xFFFF survive the round trip as -1.
    archive.WriteShort(static_cast<std::int16_t>(keyValue));
    archive.WriteFloat(tolerance);
    archive.WriteInt(mode);
    // Each region is preceded by a presence flag of 1 or 0. The order is first, then second,
    // matching ReadParameters.
    for (FBitmap* region : {firstRegion.get(), secondRegion.get()}) {
        archive.WriteInt(region ? 1 : 0);
        if (region) region->Write(archive, nullptr, nullptr, nullptr);
    }
    WriteFilterRecordEnd(archive);
}

void FilterReplace::ReadParameters(ARCBase& archive) {
    std::int16_t key = 0;
    archive.ReadShort(key);
    archive.ReadFloat(tolerance);
    archive.ReadInt(mode);
    keyValue = static_cast<std::uint16_t>(key);
    // The regions are read into locals and moved in only after the record end. If reading throws
    // before that, the filter keeps its old regions.
    std::unique_ptr<FBitmap> regions[2];
    for (auto& region : regions)
        if (ReadPresenceFlag(archive) == 1) region.reset(FBitmap::ReadNode(archive, nullptr, nullptr));
    archive.ReadRecordEnd();
    firstRegion = std::move(regions[0]);
    secondRegion = std::move(regions[1]);
}

namespace {

// A region's planes converted into space and its alpha at the block.
void ReadRegion(FBitmap* region, TmpPoint<int> p, const FColors& space, PixBlk16Planes& planes, PixBlk16& alpha) {
    // Block coordinates are turned into region coordinates. A block at (128, 64) on a region
    // offset by (64, 0) reads region point (64, 64).
    const TmpPoint<int> at{p.x - region->offset.x, p.y - region->offset.y};
    region->GetTileChannelsIn(planes, at, space);
    // Alpha is cleared to 0 before the region writes its own alpha into it.
    alpha.SetUniform(0);
    region->GetAlphaTile(alpha, at, 2);
}

void Pointers(PixBlk16Planes& planes, int n, std::uint16_t** out) {
    for (int i = 0; i < n; ++i) out[i] = planes.plane[i].WritableData(true);
}

}  // namespace

int FilterReplace::ProcessBlock(Pinsel*, TmpPoint<int> position, PixBlk16Planes& planes, PixBlk16& alpha,
                                PixBlk16& coverage) {
    // Every mode needs the key region. Modes 0 and 2 also need the replacement region. An
    // out-of-range mode or an empty coverage leaves the block as it is.
    if (!secondRegion || mode < 0 || mode > 2) return kMergeNone;
    if (mode != 1 && !firstRegion) return kMergeNone;
    if (coverage.IsEmpty()) return kMergeNone;
    const FColors& space = workSpace;
    PixBlk16Planes keyPlanes, replPlanes;
    PixBlk16 keyAlpha, replAlpha;
    ReadRegion(secondRegion.get(), position, space, keyPlanes, keyAlpha);
    if (mode != 1) ReadRegion(firstRegion.get(), position, space, replPlanes, replAlpha);

    // Only channels present in every plane set that is read get processed. Mode 2 bounds them by
    // the block and the replacement alone.
    int n = std::min(planes.count, keyPlanes.count);
    if (mode == 0) n = std::min(n, replPlanes.count);
    if (mode == 2) n = std::min(planes.count, replPlanes.count);
    n = std::clamp(n, 0, PixBlk16Planes::kMaxPlanes);
    // Zero-initialised, so slots at n and beyond stay null.
    std::uint16_t* block[PixBlk16Planes::kMaxPlanes] = {};
    std::uint16_t* key[PixBlk16Planes::kMaxPlanes] = {};
    std::uint16_t* repl[PixBlk16Planes::kMaxPlanes] = {};
    Pointers(planes, n, block);
    std::uint16_t* a = alpha.WritableData(true);
    const std::uint16_t* selection = nullptr;
    PixBlk16 selectionCopy(coverage);
    // The selection stays null when coverage is full and uniform. Otherwise the kernels get a
    // writable copy, and coverage itself is not touched.
    if (!coverage.IsFullUniform()) selection = selectionCopy.WritableData(true);
    if (mode == 2) {
        Pointers(replPlanes, n, repl);
        // A replacement alpha that is full everywhere is passed as null.
        const std::uint16_t* ra = replAlpha.IsFullUniform() ? nullptr : replAlpha.WritableData(true);
        FillFromRegion(PixBlk16::kBytes, n, block, a, repl, ra, selection, keyValue);
        return kMergeReplace;
    }
    Pointers(keyPlanes, n, key);
    // If every alpha involved is full everywhere, the kernel variant without alpha arrays is used.
    const bool opaque = keyAlpha.IsFullUniform() && (mode == 1 || replAlpha.IsFullUniform());
    if (mode == 0) Pointers(replPlanes, n, repl);
    // Mode 1 passes no replacement. As the kernel tests show, matching pixels then lose their
    // alpha rather than take a new colour.
    const std::uint16_t* const* replArg = mode == 0 ? repl : nullptr;
    if (opaque) {
        ReplaceByKeyOpaque(PixBlk16::kBytes, n, block, a, key, replArg, selection, keyValue, tolerance);
    } else {
        const std::uint16_t* ka = keyAlpha.WritableData(true);
        const std::uint16_t* ra = mode == 0 ? replAlpha.WritableData(true) : nullptr;
        ReplaceByKey(PixBlk16::kBytes, n, block, a, key, ka, replArg, ra, selection, keyValue, tolerance);
    }
    return kMergeReplace;
}

}  // namespace VQ
