// Band-buffered execution: band geometry, the band loop, loading with the
// pre-mask tests, and the write-back of finished tiles.

#include "engine/filters/filter_buff.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "engine/core/parallel_pieces.h"
#include "engine/filters/filter_dot.h"
#include "engine/filters/point_filters.h"
#include "engine/filters/tone_curve.h"
#include "engine/layers/compose/mask_list_selection.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/undo/tile_stream_undo.h"
#include "engine/tools/pinsel.h"

namespace VQ {

namespace {

// Edge of one square tile, in samples. Band columns, band rows and the stride are always whole
// multiples of it, and each tile line copied or tested is this many samples long.
constexpr int kBandSide = 64;
// The preMode value that sends PreMaskTest to the key-colour test; any other nonzero preMode goes
// to NeighbourhoodTest instead.
constexpr int kBandKeyColourMode = 5;
// Reaches beyond this are no kernel's; they only come from a bad record.
constexpr int kBandMaxMargin = 1 << 14;
// Upper clamp for the granularity steps and extras read from GetGranularity, applied in GrowArea
// and SettleArea.
constexpr int kBandMaxStep = 1 << 12;
// Upper clamp for a run record's pass count in PassCount.
constexpr int kBandMaxPasses = 1024;
// Tile rows of slack below a moving band (a copy every so many moves): up
// to eight while the slack of all buffers stays within kBandSlackSamples
// (32 MB), two whatever that costs.
constexpr int kBandSlackRows = 8;
// Floor of the clamp in AllocateBuffers: a strip that wants slack gets at least this many rows of
// it, even past kBandSlackSamples.
constexpr int kBandSlackRowsAlways = 2;
constexpr std::int64_t kBandSlackSamples = std::int64_t{1} << 24;
// Most samples one buffer plane may hold (2 GiB of samples would be far
// past any band a layer needs).
constexpr std::int64_t kBandMaxSamples = std::int64_t{1} << 28;

// Rounds v toward zero to a multiple of g, because C++ integer division truncates: v=130, g=64
// gives 128, and v=-70 gives -64, not -128.
int BandTruncDivMul(int v, int g) { return g * (v / g); }

// How far a snapped extent reaches: left + g ((|extent| + g) div g) + extra - 1.
int BandSnappedEnd(int left, int extent, int g, int extra) {
    // The count of steps is rounded so the snapped run covers the extent's samples. Example: left
    // 0, extent 7 (eight pixels), g 4: (7+4)/4 = 2, end 0+8+0-1 = 7. Extent 8 gives (8+4)/4 = 3,
    // end 11. The sum is formed in 64 bits so a large step or extent cannot overflow.
    const std::int64_t end = std::int64_t{left} + std::int64_t{g} * ((std::int64_t{std::abs(extent)} + g) / g) + extra - 1;
    // Clamped to half the int range so that margins of up to kBandMaxMargin, added afterwards by
    // callers, cannot overflow int.
    return static_cast<int>(std::clamp<std::int64_t>(end, INT32_MIN / 2, INT32_MAX / 2));
}

// Converts the colour into the given mode and lists its channel values in plane order. Modes 9 and
// 10 give a single 0xFFFF entry, and any other unlisted mode leaves the list empty, so callers
// limit themselves by out.count.
void BandChannelList(const FColor& colour, int mode, ChannelValues& out) {
    out = ChannelValues();
    const FColor c(colour, mode);
    switch (mode) {
    case ColorModeGray:
        out.Add(c.value);
        break;
    case ColorModeRGB:
        out.Add(c.rgb.red);
        out.Add(c.rgb.green);
        out.Add(c.rgb.blue);
        break;
    case ColorModeCMYK:
        out.Add(c.cmyk.cyan);
        out.Add(c.cmyk.magenta);
        out.Add(c.cmyk.yellow);
        out.Add(c.cmyk.black);
        break;
    case 9:
    case 10:
        out.Add(0xFFFF);
        break;
    default:
        break;
    }
}

// Orientation is 0 to 3, since callers pass EffectiveOrientation. The block is turned by (4 -
// orientation) % 4 quarter turns, then flipped for 2 and 3. BandOrientOut applies the flip first
// and then orientation quarter turns, which undoes this when quarter turns add up.
void BandOrientIn(PixBlk16& block, int orientation) {
    if (orientation == 0) return;
    block.Rotate90((4 - orientation) % 4);
    if (orientation >= 2) block.FlipHorizontal();
}

// Inverse of BandOrientIn: flip first, then rotate, in the reverse order of the way in. Used on
// every block before it goes back to the layer.
void BandOrientOut(PixBlk16& block, int orientation) {
    if (orientation == 0) return;
    if (orientation >= 2) block.FlipHorizontal();
    block.Rotate90(orientation % 4);
}

// Writes value over one tile line of 64 samples. A line that holds it
// already is only read: a band turning over unchanged masks and alphas
// dirties no cache lines.
void BandFillLine(std::uint16_t* line, std::uint16_t value) {
    // The XORs of all 64 samples are ORed together, so the scan has no branch per sample; differ
    // is zero only when every sample already equals value.
    unsigned differ = 0;
    for (int x = 0; x < kBandSide; ++x) differ |= static_cast<unsigned>(line[x] ^ value);
    if (differ != 0) std::fill_n(line, kBandSide, value);
}

// Samples a split copy should move at least: below, waking the threads
// costs more than it saves.
constexpr std::int64_t kBandSpreadSamples = std::int64_t{1} << 17;

// Runs piece(i) for every i in [0, count), each moving about `samples`
// samples: over the threads when there are several and enough to move, in
// runs of neighbouring pieces; else in order on this thread.
template <class Piece>
void BandSpread(int count, std::int64_t samples, const Piece& piece) {
    // Threads are used only when there are at least two pieces and their total reaches
    // kBandSpreadSamples. Example: 4 pieces of 16384 samples make 65536, under 131072, so they run
    // in order here. count * samples is computed in 64 bits.
    const int threads = count > 1 && count * samples >= kBandSpreadSamples ? ParallelThreads() : 1;
    if (threads <= 1) {
        for (int i = 0; i < count; ++i) piece(i);
        return;
    }
    // At most two runs per thread, each a contiguous range of pieces. Example: count 10, two
    // threads, so runs 4: k=0 takes 0..1, k=1 takes 2..4, k=2 takes 5..6, k=3 takes 7..9.
    const int runs = std::min(count, threads * 2);
    ParallelPieces(runs, [&](int k) {
        const int from = static_cast<int>(std::int64_t{count} * k / runs);
        const int to = static_cast<int>(std::int64_t{count} * (k + 1) / runs);
        for (int i = from; i < to; ++i) piece(i);
    });
}

}  // namespace

// One allocation holds all planes back to back, pitch samples apart, plus 8 spare samples at the
// end. It throws ErrNoMemory on a nonpositive size, on a total above INT32_MAX, or when no data
// comes back. Freeing first means a throw leaves the buffer empty, with base_ null.
void BandPlanes::AllocatePlain(int planes, std::int64_t pitch) {
    Free();
    const std::int64_t n = std::int64_t{planes} * pitch + 8;
    if (planes <= 0 || pitch <= 0 || n > INT32_MAX) VQGlobal::Throw(ErrNoMemory);
    plain_.Allocate(static_cast<std::int32_t>(n));
    if (!plain_.Data()) VQGlobal::Throw(ErrNoMemory);
    base_ = plain_.Data();
    pitch_ = pitch;
}

// Leaves the buffer empty. Plane pointers taken earlier must not be used after this.
void BandPlanes::Free() {
    plain_.Free();
    base_ = nullptr;
    pitch_ = 0;
}

FilterBuff::FilterBuff(std::int32_t orientationCode, std::uint8_t reservedByte)
    : orientation(orientationCode), reserved(reservedByte) {}

FilterBuff::~FilterBuff() = default;

// Without a run record there is one pass. With one, the record's count is clamped to [0,
// kBandMaxPasses]; zero makes Execute run no pass at all.
int FilterBuff::PassCount() { return runRecord ? std::clamp(runRecord->passCount, 0, kBandMaxPasses) : 1; }

// Mode 1 for at most two passes, 2 for more; the engine argument is not read.
int FilterBuff::ExecutionMode(Pinsel*) { return PassCount() <= 2 ? 1 : 2; }

// A fill colour exists only through a run record that has colorsProvided set and a non-null
// fillColor; otherwise out is left untouched.
bool FilterBuff::GetFillColor(FBitmap*, FBitmap*, FColor& out, std::uint16_t*) {
    if (!runRecord || !runRecord->colorsProvided || !runRecord->fillColor) return false;
    out = *runRecord->fillColor;
    return true;
}

// The alpha is preset to 0xFFFF before any early return, so callers see full alpha even when there
// is no fill. It returns false with no layer, and the channel list follows the layer's own colour
// mode.
bool FilterBuff::GetFillValues(FBitmap* l, FBitmap* a, ChannelValues& out, std::uint16_t* alpha) {
    if (alpha) *alpha = 0xFFFF;
    FColor colour;
    if (!l || !GetFillColor(l, a, colour, alpha)) return false;
    BandChannelList(colour, l->colorSpace.Mode(), out);
    return true;
}

// Without a run record the outputs are left as they are, so callers must preset their defaults, as
// GrowArea and SettleArea do.
void FilterBuff::GetMargins(std::int32_t* top, std::int32_t* bottom, std::int32_t* left, std::int32_t* right,
                            std::int32_t* rowStep, std::int32_t* kind) {
    if (!runRecord) return;
    *top = runRecord->top;
    *bottom = runRecord->bottom;
    *left = runRecord->left;
    *right = runRecord->right;
    *rowStep = runRecord->rowStep;
    *kind = runRecord->mergeKind;
}

// Defaults to step 1 and extra 0 on both axes when there is no run record; record values come back
// unclamped.
void FilterBuff::GetGranularity(std::int32_t* stepX, std::int32_t* stepY, std::int32_t* extraX,
                                std::int32_t* extraY) {
    if (runRecord) {
        *stepX = runRecord->stepX;
        *stepY = runRecord->stepY;
        *extraX = runRecord->extraX;
        *extraY = runRecord->extraY;
        return;
    }
    *stepX = *stepY = 1;
    *extraX = *extraY = 0;
}

// Base kernel: it touches nothing and reports success. Unlike RunBand, it receives no uniform-info
// pointer.
bool FilterBuff::ProcessBand(Pinsel*, const TmpRect<int>*, int, int, const TmpPoint<int>*, std::uint16_t*, int,
                             std::uint16_t**, std::uint16_t*, std::uint16_t**, std::uint16_t*, std::uint8_t*) {
    return true;
}

// With entry hooks, the arguments are bundled into one BandRequest, together with the uniform info
// and the current passIndex, and success means the hook returned 0. Otherwise the virtual
// ProcessBand runs and the uniform info is dropped.
bool FilterBuff::RunBand(Pinsel* engine, const TmpRect<int>* area, int bandStride, int width,
                         const TmpPoint<int>* position, std::uint16_t* mask, int channels, std::uint16_t** input,
                         std::uint16_t* inAlpha, std::uint16_t** output, std::uint16_t* outAlpha,
                         std::uint8_t* columns, std::uint8_t* uniform) {
    if (entryHooks) {
        BandRequest request;
        request.engine = engine;
        request.area = area;
        request.stride = bandStride;
        request.width = width;
        request.position = position;
        request.mask = mask;
        request.channelCount = channels;
        request.input = input;
        request.inputAlpha = inAlpha;
        request.output = output;
        request.outputAlpha = outAlpha;
        request.columnFlags = columns;
        request.uniformInfo = uniform;
        request.passIndex = passIndex;
        return entryHooks->RunBand(*this, request) == 0;
    }
    return ProcessBand(engine, area, bandStride, width, position, mask, channels, input, inAlpha, output, outAlpha,
                       columns);
}

// The run record's key colour when it provides colours and has one, else this object's own
// keyColor; the pointer refers to whichever of the two was chosen.
const FColor* FilterBuff::KeyColor() const {
    if (runRecord && runRecord->colorsProvided && runRecord->keyColor) return runRecord->keyColor;
    return &keyColor;
}

void FilterBuff::KeyValues(ChannelValues& out, int mode) const { BandChannelList(*KeyColor(), mode, out); }

// A nonzero value is taken as the address of a TmpRect<int>, which is grown in place by GrowArea.
void FilterBuff::NotifyPlugin(std::intptr_t value) {
    if (value) GrowArea(*reinterpret_cast<TmpRect<int>*>(value));
}

// Grows r to what the filter reaches: the end is snapped by the granularity and pushed out by the
// right and bottom margins, the start truncated to a step and pulled in by left and top. Example:
// x 10..17, step 4, extra 0, left and right 2: x2 = (10+8-1)+2 = 19, x1 = 8-2 = 6.
void FilterBuff::GrowArea(TmpRect<int>& r) {
    if (!r.IsValid()) return;
    r.Normalize();
    // Defaults are preset because GetMargins leaves its outputs alone without a run record.
    std::int32_t t = 0, b = 0, l = 0, rt = 0, rowStep = 1, kind = 1;
    GetMargins(&t, &b, &l, &rt, &rowStep, &kind);
    std::int32_t gx = 1, gy = 1, ex = 0, ey = 0;
    GetGranularity(&gx, &gy, &ex, &ey);
    gx = std::clamp(gx, 1, kBandMaxStep);
    gy = std::clamp(gy, 1, kBandMaxStep);
    // The ends are computed from the unsnapped starts, because x1 and y1 change only on the next
    // lines.
    r.x2 = BandSnappedEnd(r.x1, r.x2 - r.x1, gx, ex) + rt;
    r.y2 = BandSnappedEnd(r.y1, r.y2 - r.y1, gy, ey) + b;
    r.x1 = BandTruncDivMul(r.x1, gx) - l;
    r.y1 = BandTruncDivMul(r.y1, gy) - t;
}

// Writes the fields in a fixed order and width; the tolerance goes out as 16 bits. A reader of
// this record has to take them back in the same order.
void FilterBuff::WriteParameters(ARCBase& archive) {
    archive.WriteInt(orientation);
    archive.WriteByte(reserved);
    archive.WriteByte(wantsUniformInfo);
    archive.WriteByte(wholeArea);
    archive.WriteInt(preMaskMode);
    archive.WriteByte(preMaskInvert);
    archive.WriteShort(static_cast<std::int16_t>(preMaskTolerance));
    // The colour's fields, and zeros where its names lie in memory: no
    // address reaches the file.
    keyColor.WriteRecord(archive);
    WriteFilterRecordEnd(archive);
}

// The run record's orientation wins over this object's own; only the low two bits count, so the
// result is always 0 to 3.
int FilterBuff::EffectiveOrientation() const {
    const int code = runRecord ? runRecord->orientation : orientation;
    return code & 3;
}

// Odd orientations swap the axes, so a band point maps to a layer point. Example: band (128, 64)
// becomes layer (64, 128) under orientations 1 and 3.
TmpPoint<int> FilterBuff::LayerPoint(TmpPoint<int> p) const {
    return (EffectiveOrientation() & 1) ? TmpPoint<int>{p.y, p.x} : p;
}

// Does anything only when doneTiles exists, which AllocateBuffers arranges only for whole-area
// runs. The pixels count from the band buffer's first sample, since no origin is subtracted, and
// tiles outside the grid are ignored. Example: pixels x 70..130, y 0..63 mark tiles 1 and 2 of
// tile row 0.
void FilterBuff::MarkDone(const TmpRect<int>& pixels) {
    if (doneTiles.empty() || !pixels.IsValid()) return;
    TmpRect<int> tiles = pixels.Normalized();
    tiles.FloorDiv(kBandSide, kBandSide);
    for (int r = std::max(tiles.y1, 0); r <= std::min(tiles.y2, tileRows - 1); ++r)
        for (int c = std::max(tiles.x1, 0); c <= std::min(tiles.x2, tileColumns - 1); ++c)
            doneTiles[static_cast<std::size_t>(r) * tileColumns + c] = 1;
}

// Each marked tile is queued once and its flag cleared, so a later call writes only tiles marked
// since. Nothing happens once outputAlpha has been freed. Tiles go out row by row, with no area
// limit and redraw on.
void FilterBuff::WriteMarkedTiles(Pinsel*) {
    if (doneTiles.empty() || outputAlpha.Empty()) return;
    std::vector<BandWrite> tiles;
    for (int r = 0; r < tileRows; ++r) {
        tiles.clear();
        for (int c = 0; c < tileColumns; ++c) {
            std::uint8_t& done = doneTiles[static_cast<std::size_t>(r) * tileColumns + c];
            if (!done) continue;
            BandWrite& tile = tiles.emplace_back();
            tile.position = {bandOrigin.x + c * kBandSide, bandOrigin.y + r * kBandSide};
            tile.index = std::int64_t{r} * kBandSide * stride + std::int64_t{c} * kBandSide;
            done = 0;
        }
        WriteTiles(tiles, nullptr, true);
    }
}

// Fills tile rows [firstTileRow, firstTileRow + rows) of the window. Blocks are first fetched from
// the layer tile by tile on this thread, recording flags and uniform info; their samples are then
// spread into the buffer planes over the threads. A pre-mask test follows when preMode is set.
void FilterBuff::LoadBand(Pinsel* engine, int firstTileRow, int rows, bool firstLoad, bool progress) {
    const int orient = EffectiveOrientation();
    const TmpRect<int> bounds(0, 0, layer->width - 1, layer->height - 1);
    // Components per tile in uniformInfo: mask, alpha, then each channel, each as a (flag, value)
    // pair of int16.
    const int pairs = channelCount + 2;
    const std::int64_t rowSamples = std::int64_t{kBandSide} * stride;
    // The blocks are taken from the layer here; their samples go into the
    // buffers afterwards, spread over the threads (raw samples only).
    std::vector<BandTile> tiles(static_cast<std::size_t>(rows) * tileColumns);
    for (int tr = firstTileRow; tr < firstTileRow + rows; ++tr) {
        if (progress) ProgressStep(engine, 0);
        for (int tc = 0; tc < tileColumns; ++tc) {
            BandTile& tile = tiles[static_cast<std::size_t>(tr - firstTileRow) * tileColumns + tc];
            const TmpPoint<int> p = LayerPoint({bandOrigin.x + tc * kBandSide, bandOrigin.y + tr * kBandSide});
            PixBlk16& mask = tile.mask;
            // The mask starts full and the mask list is combined into it at the run offset; a
            // bounded layer then has the samples outside its pixels multiplied away.
            mask.SetUniform(0xFFFF);
            GetMaskListTile(mask, *runMasks, {p.x + runOffset.x, p.y + runOffset.y});
            if (!layer->IsUnbounded()) {
                PixBlk16 inside;
                inside.FromRect(p, bounds);
                mask.MultiplyMask(inside);
            }
            PixBlk16Planes& planes = tile.planes;
            layer->GetTileChannels(planes, p);
            PixBlk16& alpha = tile.alpha;
            // Alpha starts at 0, so where the layer gives nothing the tile is transparent;
            // kAlphaOwn is added only when the layer has a mask.
            alpha.SetUniform(0);
            layer->GetAlphaTile(alpha, p, maskLayer ? FBitmap::kAlphaBounds | FBitmap::kAlphaOwn : FBitmap::kAlphaBounds);
            ++tilesLoaded;
            // For a band in RGB, the fetched channels are replaced by a three-plane RGB triple in
            // the layer's colour space.
            if (convert) {
                PixBlk16Triple rgb;
                rgb.SetFromPlanes(planes, layer->colorSpace);
                planes.Reset(3);
                planes.plane[0] = rgb.red;
                planes.plane[1] = rgb.green;
                planes.plane[2] = rgb.blue;
            }
            const std::size_t tileIndex = static_cast<std::size_t>(tr) * tileColumns + tc;
            // A tile counts as having content when its alpha has storage, is a nonzero uniform, or
            // a pre-mask test will run; MarkColumns skips columns whose neighbourhood holds no
            // such tile.
            tileFlags[tileIndex] = (alpha.HasStorage() || alpha.Uniform() != 0 || preMode != 0) ? 1 : 0;
            std::int16_t* info = &uniformInfo[tileIndex * pairs * 2];
            const auto pair = [&](int k, const PixBlk16& b) {
                // A block is recorded as uniform only without a pre-mask test, because PreMaskTest
                // rewrites mask and alphas after loading.
                const bool uniform = !b.HasStorage() && preMode == 0;
                info[2 * k] = uniform ? 1 : 0;
                info[2 * k + 1] = uniform ? static_cast<std::int16_t>(b.Uniform()) : 0;
            };
            pair(0, mask);
            pair(1, alpha);
            // A layer that gives fewer planes than the band has sets shortTiles, which makes
            // ShiftBuffers move rows in place rather than to the top.
            tile.read = std::min(channelCount, planes.count);
            if (tile.read < channelCount) shortTiles = true;
            for (int i = 0; i < channelCount; ++i)
                pair(2 + i, i < tile.read ? planes.plane[i] : PixBlk16::EmptyBlock());
            // The blocks are rotated only after their uniform info is read; a uniform block stays
            // uniform when rotated, so the info still holds.
            BandOrientIn(mask, orient);
            BandOrientIn(alpha, orient);
            for (int i = 0; i < tile.read; ++i) BandOrientIn(planes.plane[i], orient);
            // Offset of the tile's first sample within the window, counting from its first row.
            tile.at = tr * rowSamples + std::int64_t{tc} * kBandSide;
        }
    }
    ChannelValues fill;
    std::uint16_t fillAlpha = 0xFFFF;
    const bool filled = GetFillValues(layer, maskLayer, fill, &fillAlpha);
    // The fill covers only as many channels as both the band and the fill list have.
    const int fillCount = filled ? std::min<int>(channelCount, fill.count) : 0;
    // What each buffer plane takes over each loaded tile: the block's
    // samples, one value, or nothing (planes a short tile left unread); the
    // output starts as the input, or as the fill.
    struct Source {
        const std::uint16_t* data = nullptr;
        std::ptrdiff_t step = 0;
        std::uint16_t value = 0;
        bool copies = false, skips = false;
    };
    const auto blockSource = [](const PixBlk16& block) {
        Source s;
        if (block.HasStorage()) {
            s.data = block.Data();
            s.step = kBandSide;
            s.copies = true;
        } else {
            s.value = block.Uniform();
        }
        return s;
    };
    const auto valueSource = [](std::uint16_t value) {
        Source s;
        s.value = value;
        return s;
    };
    // Planes in the order mask, input alpha, output alpha, then input and
    // output of each channel.
    const int planes = 3 + 2 * channelCount;
    std::uint16_t* bases[3 + 2 * PixBlk16Planes::kMaxPlanes] = {Window(maskBuffer), Window(inputAlpha),
                                                                Window(outputAlpha)};
    for (int i = 0; i < channelCount; ++i) {
        bases[3 + 2 * i] = Window(inputPlanes, i);
        bases[4 + 2 * i] = Window(outputPlanes, i);
    }
    // The table is plane-major: entry plane * tiles.size() + tile. The entries of one plane for
    // one tile row are therefore contiguous, which is how writeLines reads them.
    std::vector<Source> sources(static_cast<std::size_t>(planes) * tiles.size());
    const auto sourceOf = [&](int plane, std::size_t tile) -> Source& { return sources[plane * tiles.size() + tile]; };
    for (std::size_t t = 0; t < tiles.size(); ++t) {
        const BandTile& tile = tiles[t];
        sourceOf(0, t) = blockSource(tile.mask);
        sourceOf(1, t) = blockSource(tile.alpha);
        // The output alpha starts as the fill alpha when there is a fill, else as the input alpha.
        sourceOf(2, t) = filled ? valueSource(fillAlpha) : blockSource(tile.alpha);
        for (int i = 0; i < channelCount; ++i) {
            Source in, out;
            if (i < tile.read) {
                in = out = blockSource(tile.planes.plane[i]);
            } else {
                in.skips = true;
                // Keeps what the input holds there; nothing writes it now.
                out.data = bases[3 + 2 * i] + tile.at;
                out.step = stride;
                out.copies = true;
            }
            // A fill replaces the output start even for channels the tile left unread.
            if (i < fillCount) out = valueSource(fill.values[i]);
            sourceOf(3 + 2 * i, t) = in;
            sourceOf(4 + 2 * i, t) = out;
        }
    }
    // Each plane is written line by line across the whole tile row, so
    // that the writes run on through memory; the pieces are a plane's lines
    // of one tile row, a quarter at a time.
    constexpr int kQuarters = 4, kQuarterLines = kBandSide / kQuarters;
    // piece = (plane * rows + tileRow) * 4 + quarter. Example: rows 2 and piece 13 give quarter 1,
    // tileRow (13/4) % 2 = 1, plane 13/4/2 = 1, the input alpha.
    const auto writeLines = [&](int piece) {
        const int quarter = piece % kQuarters;
        const int tileRow = piece / kQuarters % rows;
        const int plane = piece / kQuarters / rows;
        const Source* row = &sources[plane * tiles.size() + static_cast<std::size_t>(tileRow) * tileColumns];
        // Rows of the buffers no load has reached yet are written unread:
        // reading them first would fault each page in twice.
        const bool fresh = windowRow + firstTileRow + tileRow >= freshRow;
        // Start of the tile row within the plane's window; each line then runs across all tile
        // columns.
        std::uint16_t* base = bases[plane] + (firstTileRow + tileRow) * rowSamples;
        for (int line = quarter * kQuarterLines; line < (quarter + 1) * kQuarterLines; ++line) {
            std::uint16_t* to = base + std::ptrdiff_t{line} * stride;
            for (int tc = 0; tc < tileColumns; ++tc, to += kBandSide) {
                const Source& src = row[tc];
                if (src.copies)
                    std::memcpy(to, src.data + line * src.step, kBandSide * sizeof(std::uint16_t));
                else if (src.skips)
                    continue;
                else if (fresh)
                    std::fill_n(to, kBandSide, src.value);
                else
                    BandFillLine(to, src.value);
            }
        }
    };
    // A kernel of the channels alone: masks and output alphas of one value
    // are kept as that value for the write-back, and no alpha is laid for
    // the kernel.
    const bool known = preMode == 0 && UsesChannelsOnly();
    for (std::size_t t = 0; t < tiles.size(); ++t) {
        const auto valueOf = [&](int plane) {
            Source& src = sourceOf(plane, t);
            // -1 means the samples are in the buffer; any other value is the uniform value, and
            // its plane write is skipped.
            if (!known || src.copies || src.skips) return std::int32_t{-1};
            src.skips = true;
            return std::int32_t{src.value};
        };
        // Two values per tile, indexed from the first loaded tile row, because t runs over the
        // loaded rows in order.
        std::int32_t* values = &loadedValues[(static_cast<std::size_t>(firstTileRow) * tileColumns + t) * 2];
        values[0] = valueOf(0);
        values[1] = valueOf(2);
        if (known) sourceOf(1, t).skips = true;
    }
    // One piece per quarter of a tile row per plane, each moving a quarter of the row's samples.
    BandSpread(planes * rows * kQuarters, std::int64_t{tileColumns} * PixBlk16::kSamples / kQuarters, writeLines);
    // The rows just loaded are no longer fresh for later loads.
    freshRow = std::max(freshRow, windowRow + firstTileRow + rows);
    if (preMode != 0) {
        // Each load leaves its last row untested, because the row below it is not loaded yet, and
        // the next load starts one row earlier. Example with three tile rows: the first load tests
        // rows 1..190; after a shift by one, the load of tile row 2 tests 127..190, and 127 is the
        // old 191.
        const int first = firstTileRow * kBandSide + (firstLoad ? 1 : -1);
        const int last = (firstTileRow + rows) * kBandSide - 2;
        PreMaskTest(std::max(first, 1), last);
    }
}

// The invert flag comes from the run record when there is one. The tolerance comes from it only
// when it provides colours. Lines are tested from sample 1 to stride-2, leaving the one-sample
// margin SettleArea adds.
void FilterBuff::PreMaskTest(int firstRow, int lastRow) {
    const bool invert = runRecord ? runRecord->preMaskInvert != 0 : preMaskInvert != 0;
    const std::uint16_t t =
        (runRecord && runRecord->colorsProvided) ? runRecord->preMaskTolerance : preMaskTolerance;
    std::uint16_t* mask = Window(maskBuffer);
    std::uint16_t* inAlpha = Window(inputAlpha);
    std::uint16_t* outAlpha = Window(outputAlpha);
    const std::uint16_t* planes[PixBlk16Planes::kMaxPlanes] = {};
    if (preMode == kBandKeyColourMode) {
        ChannelValues key;
        KeyValues(key, bandSpace.Mode());
        const int k = std::min<int>(key.count, channelCount);
        for (int y = firstRow; y <= lastRow; ++y) {
            for (int x = 1; x <= stride - 2; ++x) {
                const std::int64_t i = std::int64_t{y} * stride + x;
                std::uint32_t value = 0xFFFF;
                if (k > 0) {
                    // Extremes of the pixel's channels and of the key's, over the channels both
                    // have.
                    int maxP = 0, minP = 0xFFFF, maxK = 0, minK = 0xFFFF;
                    for (int c = 0; c < k; ++c) {
                        const int p = Window(inputPlanes, c)[i];
                        maxP = std::max(maxP, p);
                        minP = std::min(minP, p);
                        maxK = std::max<int>(maxK, key.values[c]);
                        minK = std::min<int>(minK, key.values[c]);
                    }
                    // shape falls as the channels' offsets from their own minimum differ from the
                    // key's. Example: pixel (100,200,300) and key (1100,1200,1300) both give
                    // offsets 0,100,200, so shape stays 0xFFFF. The two later factors then lower
                    // it by how far the extremes lie apart, here 1000 each.
                    int shape = 0xFFFF;
                    for (int c = 0; c < k; ++c) {
                        const int p = Window(inputPlanes, c)[i];
                        shape = std::min(shape, 0xFFFF - std::abs((p - minP) - (key.values[c] - minK)));
                    }
                    shape = std::max(shape, 0);
                    value = ScaleSample(ScaleSample(static_cast<std::uint32_t>(shape), 0xFFFFu - std::abs(maxP - maxK)),
                                        0xFFFFu - std::abs(minP - minK));
                }
                // The tolerance turns value into a ramp: at or below 0xFFFF - t it becomes 0, and
                // from t above that it becomes full. t == 0xFFFF leaves it unchanged; t == 0 makes
                // every value 0.
                if (t != 0xFFFF) {
                    const std::uint32_t c = 0xFFFFu - t;
                    if (value <= c) {
                        value = 0;
                    } else {
                        const std::uint32_t v = value - c;
                        value = v >= t ? 0xFFFF : DivideSample16(v, t);
                    }
                }
                if (invert) value = 0xFFFF - value;
                // Both alphas get the same scaled input alpha, so the kernel sees and writes the
                // tested alpha.
                const std::uint16_t a = ScaleSample(inAlpha[i], value);
                inAlpha[i] = a;
                outAlpha[i] = a;
            }
        }
        // Alpha changed: no block is known uniform any more.
        std::fill(uniformInfo.begin(), uniformInfo.end(), std::int16_t{0});
        return;
    }
    for (int y = firstRow; y <= lastRow; ++y) {
        for (int x = 1; x <= stride - 2; ++x) {
            const std::int64_t i = std::int64_t{y} * stride + x;
            for (int c = 0; c < channelCount; ++c) planes[c] = Window(inputPlanes, c) + i;
            // Each plane pointer, the output alpha and the mask point at sample i; the test's
            // result scales the mask there.
            const std::uint16_t r =
                NeighbourhoodTest(planes, outAlpha + i, mask + i, stride, channelCount, preMode, invert, t);
            mask[i] = ScaleSample(mask[i], r);
        }
    }
}

// All flags start at 1, and margin tile columns keep that. For each inner tile column, the 64
// flags are cleared when no tile in rows tileRow-marginTop..tileRow+marginBottom and columns
// j-marginLeft..j+marginRight has content. Example: margins of one tile, j=3: columns 2..4 are
// looked at.
void FilterBuff::MarkColumns(std::uint8_t* flags, int tileRow) {
    std::fill(flags, flags + stride, std::uint8_t{1});
    for (int j = marginLeft; j <= tileColumns - marginRight - 1; ++j) {
        bool any = false;
        for (int r = std::max(tileRow - marginTop, 0); r <= std::min(tileRow + marginBottom, tileRows - 1) && !any; ++r)
            for (int c = j - marginLeft; c <= j + marginRight && !any; ++c)
                any = tileFlags[static_cast<std::size_t>(r) * tileColumns + c] != 0;
        if (!any) std::fill(flags + j * kBandSide, flags + (j + 1) * kBandSide, std::uint8_t{0});
    }
}

// Entries are interleaved, x * pairs + component. An inner column stays 1 only when every tile in
// its neighbourhood is recorded uniform with one and the same value; margin columns stay 1.
void FilterBuff::MarkUniformColumns(int component, int tileRow) {
    const int pairs = channelCount + 2;
    for (int x = 0; x < stride; ++x) uniformColumns[static_cast<std::size_t>(x) * pairs + component] = 1;
    for (int j = marginLeft; j <= tileColumns - marginRight - 1; ++j) {
        bool uniform = true;
        bool first = true;
        std::int16_t value = 0;
        for (int r = std::max(tileRow - marginTop, 0); r <= std::min(tileRow + marginBottom, tileRows - 1) && uniform; ++r) {
            for (int c = j - marginLeft; c <= j + marginRight && uniform; ++c) {
                const std::int16_t* info = &uniformInfo[(static_cast<std::size_t>(r) * tileColumns + c) * pairs * 2];
                if (!info[2 * component]) {
                    uniform = false;
                } else if (first) {
                    value = info[2 * component + 1];
                    first = false;
                } else if (info[2 * component + 1] != value) {
                    uniform = false;
                }
            }
        }
        if (!uniform)
            for (int x = j * kBandSide; x < (j + 1) * kBandSide; ++x)
                uniformColumns[static_cast<std::size_t>(x) * pairs + component] = 0;
    }
}

// Writes the window's tile rows [firstTileRow, firstTileRow + rows). Unrotated, only tiles whose
// layer tile lies in the write area's tiles are written, and none when the area is invalid.
// Transposed, all tiles go and the area is passed on.
void FilterBuff::WriteBand(int firstTileRow, int rows, bool redraw) {
    TmpRect<int> areaTiles = writeArea;
    if (areaTiles.IsValid()) {
        areaTiles.Normalize();
        areaTiles.FloorDiv(kBandSide, kBandSide);
    }
    const bool transposed = (EffectiveOrientation() & 1) != 0;
    std::vector<BandWrite> tiles;
    for (int tr = firstTileRow; tr < firstTileRow + rows; ++tr) {
        tiles.clear();
        for (int tc = 0; tc < tileColumns; ++tc) {
            const TmpPoint<int> bandPoint{bandOrigin.x + tc * kBandSide, bandOrigin.y + tr * kBandSide};
            const TmpPoint<int> p = LayerPoint(bandPoint);
            if (!transposed) {
                if (!areaTiles.IsValid()) continue;
                const int column = FloorDiv(p.x, kBandSide), row = FloorDiv(p.y, kBandSide);
                if (column < areaTiles.x1 || column > areaTiles.x2 || row < areaTiles.y1 || row > areaTiles.y2)
                    continue;
            }
            BandWrite& tile = tiles.emplace_back();
            tile.position = bandPoint;
            tile.index = std::int64_t{tr} * kBandSide * stride + std::int64_t{tc} * kBandSide;
            // -1 means the samples come from the buffer; any other value is the known uniform
            // value recorded by LoadBand.
            const std::int32_t* values = &loadedValues[(static_cast<std::size_t>(tr) * tileColumns + tc) * 2];
            tile.maskValue = values[0];
            tile.alphaValue = values[1];
        }
        WriteTiles(tiles, writeArea.IsValid() ? &writeArea : nullptr, redraw);
    }
}

void FilterBuff::WriteTiles(std::vector<BandWrite>& tiles, const TmpRect<int>* area, bool redraw) {
    // Block storage is taken and given back on this thread; only the
    // samples are copied and tested on the others. On one thread a tile at
    // a time, so its blocks come back for the next.
    const std::size_t chunk = ParallelThreads() > 1 ? tiles.size() : 1;
    std::vector<PixBlk16*> targets;
    std::vector<const std::uint16_t*> sources;
    std::vector<std::int32_t> known;
    std::vector<std::uint16_t*> data;
    std::vector<std::uint8_t> uniform;
    for (std::size_t first = 0; first < tiles.size(); first += chunk) {
        const std::size_t last = std::min(tiles.size(), first + chunk);
        targets.clear();
        sources.clear();
        known.clear();
        // Each tile gives 2 + channelCount targets: mask, output alpha, then each channel, each
        // paired with its buffer source and known value.
        for (std::size_t t = first; t < last; ++t) {
            BandWrite& tile = tiles[t];
            tile.result.Reset(channelCount);
            targets.push_back(&tile.mask);
            sources.push_back(Window(maskBuffer) + tile.index);
            known.push_back(tile.maskValue);
            targets.push_back(&tile.alpha);
            sources.push_back(Window(outputAlpha) + tile.index);
            known.push_back(tile.alphaValue);
            for (int i = 0; i < channelCount; ++i) {
                targets.push_back(&tile.result.plane[i]);
                sources.push_back(Window(outputPlanes, i) + tile.index);
                known.push_back(-1);
            }
        }
        // 1 where a block holds one value throughout: it is written as that
        // value, with no storage taken or copied.
        const int count = static_cast<int>(targets.size());
        uniform.assign(targets.size(), 0);
        BandSpread(count, PixBlk16::kSamples, [&](int k) {
            if (known[static_cast<std::size_t>(k)] >= 0) {
                uniform[static_cast<std::size_t>(k)] = 1;
                return;
            }
            const std::uint16_t* from = sources[static_cast<std::size_t>(k)];
            // Every sample is compared with the first; one difference leaves the flag at 0.
            const std::uint16_t value = from[0];
            for (int row = 0; row < kBandSide; ++row) {
                const std::uint16_t* line = from + static_cast<std::ptrdiff_t>(row) * stride;
                unsigned differ = 0;
                for (int x = 0; x < kBandSide; ++x) differ |= static_cast<unsigned>(line[x] ^ value);
                if (differ != 0) return;
            }
            uniform[static_cast<std::size_t>(k)] = 1;
        });
        data.assign(targets.size(), nullptr);
        // Storage is set up here, on this thread: uniform blocks become their value, the others
        // are reset and get writable storage for the copy.
        for (std::size_t k = 0; k < targets.size(); ++k) {
            if (uniform[k]) {
                targets[k]->SetUniform(known[k] >= 0 ? static_cast<std::uint16_t>(known[k]) : sources[k][0]);
            } else {
                targets[k]->SetUniform(0);
                data[k] = targets[k]->WritableData(false);
            }
        }
        // Each row goes from the buffer, stride apart, into the block, 64 apart.
        BandSpread(count, PixBlk16::kSamples, [&](int k) {
            std::uint16_t* to = data[static_cast<std::size_t>(k)];
            if (!to) return;
            const std::uint16_t* from = sources[static_cast<std::size_t>(k)];
            for (int row = 0; row < kBandSide; ++row)
                std::memcpy(to + row * kBandSide, from + static_cast<std::ptrdiff_t>(row) * stride,
                            kBandSide * sizeof(std::uint16_t));
        });
        // The copied blocks have their dirty state set to false.
        for (std::size_t k = 0; k < targets.size(); ++k)
            if (!uniform[k]) targets[k]->SetDirty(false);
        for (std::size_t t = first; t < last; ++t) WriteTile(tiles[t], area, redraw);
    }
}

// Turns the blocks back to layer orientation, reads the layer's present channels and the mask
// layer's tile (full when there is no mask layer), converts an RGB result back to the layer's
// space, and merges through ApplyFilterBlock.
void FilterBuff::WriteTile(BandWrite& tile, const TmpRect<int>* area, bool redraw) {
    const int orient = EffectiveOrientation();
    const TmpPoint<int> p = LayerPoint(tile.position);
    PixBlk16& mask = tile.mask;
    PixBlk16& alpha = tile.alpha;
    PixBlk16Planes& result = tile.result;
    BandOrientOut(mask, orient);
    BandOrientOut(alpha, orient);
    for (int i = 0; i < channelCount; ++i) BandOrientOut(result.plane[i], orient);

    PixBlk16Planes present;
    layer->GetTileChannels(present, p);
    PixBlk16 presentAlpha(0xFFFF);
    if (maskLayer) ReadLayerMaskTile(*maskLayer, presentAlpha, p);
    if (convert) {
        PixBlk16Triple rgb;
        rgb.red = result.plane[0];
        rgb.green = result.plane[1];
        rgb.blue = result.plane[2];
        result.SetFromTriple(rgb, layer->colorSpace);
    }
    FBitmap* root = layer->GetRoot();
    // floating is true only when the layer's root is of root kind and has this layer as its active
    // child.
    const bool floating = root && root->GetKind() == LayerKindRoot && static_cast<FBitmapRoot*>(root)->HasActiveChild(layer);
    ApplyFilterBlock(mergeKind, present, presentAlpha, result, alpha, mask, layer, maskLayer, floating, p, area,
                     redraw);
    // The blocks go back now: the next tiles of the row reuse them.
    tile = BandWrite{};
}

// All buffer access goes through here, so raising windowRow moves the band by whole tile rows
// without copying.
std::uint16_t* FilterBuff::Window(const BandPlanes& buffer, int plane) const {
    return buffer.Plane(plane) + std::int64_t{windowRow} * kBandSide * stride;
}

// Drops the window's top `up` tile rows. While slack remains, only windowRow moves. Example:
// allocRows 11, tileRows 3, up 1: windowRow runs to 8; then 8+1+3 = 12 > 11, so the rows are
// copied and windowRow goes back to 0.
void FilterBuff::ShiftBuffers(int up) {
    const std::int64_t rowSamples = std::int64_t{kBandSide} * stride;
    if (!shortTiles && windowRow + up + tileRows <= allocRows) {
        windowRow += up;
    } else {
        // The rows that stay go to the top of the buffers; with short tiles
        // they move inside the window, so the rows below keep their samples.
        const int to = shortTiles ? windowRow : 0;
        const std::int64_t from = (std::int64_t{windowRow} + up) * rowSamples;
        const std::int64_t dest = std::int64_t{to} * rowSamples;
        // The tileRows - up rows that stay are moved; LoadBand then fills the freed rows below
        // them.
        const std::size_t bytes = static_cast<std::size_t>((tileRows - up) * rowSamples) * sizeof(std::uint16_t);
        // Each buffer plane moves on its own thread. A kernel of the colour
        // channels alone has no alphas laid, and masks and output alphas
        // that are values throughout the rows that stay need no samples.
        const bool channelsOnly = preMode == 0 && UsesChannelsOnly();
        // Checks the value slots of the rows that stay, indexed from row up; any -1 means that
        // plane's samples must move.
        const auto allValues = [&](int which) {
            for (std::size_t t = static_cast<std::size_t>(up) * tileColumns; t < static_cast<std::size_t>(tileRows) * tileColumns; ++t)
                if (loadedValues[2 * t + which] < 0) return false;
            return true;
        };
        std::uint16_t* bases[3 + 2 * PixBlk16Planes::kMaxPlanes] = {};
        int count = 0;
        // The input alpha moves whenever alphas are laid; the mask and output alpha can also be
        // skipped when all their remaining values are known.
        if (!channelsOnly || !allValues(0)) bases[count++] = maskBuffer.Plane(0);
        if (!channelsOnly) bases[count++] = inputAlpha.Plane(0);
        if (!channelsOnly || !allValues(1)) bases[count++] = outputAlpha.Plane(0);
        for (int i = 0; i < channelCount; ++i) {
            bases[count++] = inputPlanes.Plane(i);
            bases[count++] = outputPlanes.Plane(i);
        }
        BandSpread(count, static_cast<std::int64_t>(bytes / sizeof(std::uint16_t)),
                   [&](int k) { std::memmove(bases[k] + dest, bases[k] + from, bytes); });
        // Without short tiles the window returns to the top; with them it stays where it was.
        windowRow = to;
    }
    // The per-tile tables drop their first `up` rows to match. Their tails keep stale entries
    // until LoadBand overwrites them.
    const std::size_t tiles = static_cast<std::size_t>(up) * tileColumns;
    std::memmove(tileFlags.data(), tileFlags.data() + tiles, tileFlags.size() - tiles);
    std::memmove(loadedValues.data(), loadedValues.data() + 2 * tiles, (loadedValues.size() - 2 * tiles) * sizeof(std::int32_t));
    const std::size_t info = tiles * (channelCount + 2) * 2;
    std::memmove(uniformInfo.data(), uniformInfo.data() + info, (uniformInfo.size() - info) * sizeof(std::int16_t));
}

// Releases every buffer and table, so a later run starts with nothing carried over.
void FilterBuff::FreeBuffers() {
    maskBuffer.Free();
    fullMask.Free();
    inputAlpha.Free();
    outputAlpha.Free();
    inputPlanes.Free();
    outputPlanes.Free();
    tileFlags = {};
    uniformInfo = {};
    columnFlags = {};
    uniformColumns = {};
    doneTiles = {};
    loadedValues = {};
}

// Works out the run area in steps 1 to 6 and sets up geometry. It returns false when there is
// nothing to process or a hook declines; buffers are not allocated here.
bool FilterBuff::SettleArea(Pinsel* engine, const Array<FBitmap*>& maskList, const TmpRect<int>* clip,
                            const TmpPoint<int>* offset, RunArea& run) {
    // 1. The area, in layer pixels; the write-back area.
    TmpRect<int>& v = run.v;
    TmpRect<int> t0;
    GetMaskListBounds(v, t0, layer, maskList, offset);
    if (!v.IsValid()) return false;
    clipped = false;
    // A clipped area is snapped out to whole tiles. Example: x 70..130, y 10..20 becomes x
    // 64..191, y 0..63.
    if (clip) {
        if (!v.Intersect(*clip)) return false;
        v.Offset({-runOffset.x, -runOffset.y});
        v.Normalize();
        TmpRect<int> tiles = v;
        tiles.FloorDiv(kBandSide, kBandSide);
        v.Set(tiles.x1 * kBandSide, tiles.y1 * kBandSide, tiles.x2 * kBandSide + kBandSide - 1, tiles.y2 * kBandSide + kBandSide - 1);
        clipped = true;
    } else {
        v.Offset({-runOffset.x, -runOffset.y});
        v.Normalize();
    }
    // The write-back area is the area before granularity and margins, so writes stay within it.
    writeArea = v;

    // 2. A plug-in entry prepares its run record.
    if (entryHooks && entryHooks->Prepare(*this, engine, v) != 0) return false;

    // 3. Granularity.
    std::int32_t gx = 1, gy = 1, ex = 0, ey = 0;
    GetGranularity(&gx, &gy, &ex, &ey);
    gx = std::clamp(gx, 1, kBandMaxStep);
    gy = std::clamp(gy, 1, kBandMaxStep);
    ex = std::clamp(ex, 0, kBandMaxStep);
    ey = std::clamp(ey, 0, kBandMaxStep);
    // Unlike GrowArea, the starts are snapped first and the ends are derived from the snapped
    // starts.
    v.x1 = BandTruncDivMul(v.x1, gx);
    v.y1 = BandTruncDivMul(v.y1, gy);
    v.x2 = BandSnappedEnd(v.x1, v.x2 - v.x1, gx, ex);
    v.y2 = BandSnappedEnd(v.y1, v.y2 - v.y1, gy, ey);
    v.Normalize();
    run.t = v;
    // The processed area in whole tiles, by floor division.
    run.t.FloorDiv(kBandSide, kBandSide);

    // 4. Margins.
    std::int32_t mt = 0, mb = 0, ml = 0, mr = 0, kind = 1;
    GetMargins(&mt, &mb, &ml, &mr, &run.rowStep, &kind);
    mt = std::clamp(mt, 0, kBandMaxMargin);
    mb = std::clamp(mb, 0, kBandMaxMargin);
    ml = std::clamp(ml, 0, kBandMaxMargin);
    mr = std::clamp(mr, 0, kBandMaxMargin);
    run.rowStep = std::clamp(run.rowStep, 1, kBandMaxMargin);
    mergeKind = kind;
    // A pre-mask test needs one more sample on each side, the neighbourhood PreMaskTest reads.
    preMode = runRecord ? runRecord->preMaskMode : preMaskMode;
    if (preMode != 0) {
        ++mt;
        ++mb;
        ++ml;
        ++mr;
    }

    // 5. Crop to the mask layer's content.
    if (SkipsTransparentFor(engine) && maskLayer) {
        if (!CropToMaskContent(run, Snap{gx, gy, ex, ey}, ml, mt, mr, mb)) return false;
    }

    // 6. Margin tiles and orientation.
    marginLeft = (ml + kBandSide - 1) / kBandSide;
    marginRight = (mr + kBandSide - 1) / kBandSide;
    marginTop = (mt + kBandSide - 1) / kBandSide;
    marginBottom = (mb + kBandSide - 1) / kBandSide;
    // With a transposed band, the area and its tiles swap axes, so everything after this is in
    // band coordinates.
    if (EffectiveOrientation() & 1) {
        v.Set(v.y1, v.x1, v.y2, v.x2);
        run.t.Set(run.t.y1, run.t.x1, run.t.y2, run.t.x2);
    }
    SettleGeometry(run);
    return true;
}

// Grows the mask layer's content by granularity and margins, as GrowArea does, then cuts the pixel
// and tile areas to it. False when there is no content or either area is left empty.
bool FilterBuff::CropToMaskContent(RunArea& run, const Snap& snap, int left, int top, int right, int bottom) {
    TmpRect<int> b = LayerMaskContent(*maskLayer);
    if (!b.IsValid()) return false;
    b.Normalize();
    b.x2 = BandSnappedEnd(b.x1, b.x2 - b.x1, snap.stepX, snap.extraX) + right;
    b.y2 = BandSnappedEnd(b.y1, b.y2 - b.y1, snap.stepY, snap.extraY) + bottom;
    b.x1 -= left;
    b.y1 -= top;
    if (!run.v.Intersect(b)) return false;
    TmpRect<int> bt = b;
    bt.FloorDiv(kBandSide, kBandSide);
    return run.t.Intersect(bt);
}

// Example: 10 area tile columns, margins of one tile: 12 columns and stride 768. A strip has 1+1+1
// = 3 tile rows, so 768 * 192 = 147456 samples per plane. It throws ErrNoMemory past
// kBandMaxSamples.
void FilterBuff::SettleGeometry(RunArea& run) {
    // 7. Geometry.
    const std::int64_t columns = std::int64_t{marginLeft} + run.t.Width() + marginRight;
    const std::int64_t rows = std::int64_t{marginTop} + (wholeArea ? run.t.Height() : 1) + marginBottom;
    const std::int64_t samples = columns * kBandSide * rows * kBandSide;
    if (columns * kBandSide > INT32_MAX / 2 || samples > kBandMaxSamples) VQGlobal::Throw(ErrNoMemory);
    tileColumns = static_cast<int>(columns);
    tileRows = static_cast<int>(rows);
    stride = tileColumns * kBandSide;
    planeSamples = samples;
    // A band that keeps two or more tile rows as it moves down gets slack
    // for up to kBandSlackRows moves. Keeping one row, the copy stays in
    // cache and costs less than the colder rows slack would bring.
    slackRows = wholeArea || tileRows < 3 ? 0 : std::clamp(run.t.Height() - 1, 0, kBandSlackRows);
    if (slackLimit >= 0) slackRows = std::min(slackRows, slackLimit);
    run.width = run.v.Width();
}

// When the layer's mode is rejected the band works in three-channel RGB; otherwise it uses the
// layer's own space, with its channel count clamped to [1, kMaxPlanes].
void FilterBuff::SettleBandSpace(Pinsel* engine) {
    // 8. Colour space.
    convert = RejectsColorMode(engine, layer);
    if (convert) {
        channelCount = 3;
        bandSpace = FColors(ColorModeRGB);
    } else {
        const int mode = layer->colorSpace.Mode();
        channelCount = mode == 4 ? static_cast<int>(layer->colorSpace.ChannelColors().size()) : ChannelCount(mode);
        channelCount = std::clamp(channelCount, 1, PixBlk16Planes::kMaxPlanes);
        bandSpace = layer->colorSpace;
    }
}

void FilterBuff::AllocateBuffers() {
    // 9. Buffers.
    const std::int64_t samples = planeSamples;
    const int pairs = channelCount + 2;
    if (channelCount * samples > INT32_MAX) VQGlobal::Throw(ErrNoMemory);
    const std::int64_t rowSamples = std::int64_t{kBandSide} * stride;
    windowRow = 0;
    freshRow = 0;
    shortTiles = false;
    // Slack rows below the band let it move down without copying; none
    // where they would pass the limits a band keeps to.
    const std::int64_t slackRowSamples = std::int64_t{3 + 2 * channelCount} * rowSamples;
    // Slack is bounded by kBandSlackSamples over all planes. Example: 3 channels and stride 4096:
    // 9 * 64 * 4096 = 2359296 samples per slack row; 2^24 over that is 7, so at most 7 rows.
    slackRows = std::min(slackRows, static_cast<int>(std::clamp<std::int64_t>(
                                        kBandSlackSamples / slackRowSamples, kBandSlackRowsAlways, kBandSlackRows)));
    std::int64_t pitch = samples + std::int64_t{slackRows} * rowSamples;
    // Without room for slack, the planes hold exactly the band.
    if (slackRows <= 0 || pitch > kBandMaxSamples || channelCount * pitch > INT32_MAX) pitch = samples;
    // Tile rows each plane holds; above tileRows means slack is in use.
    allocRows = static_cast<std::int32_t>(pitch / rowSamples);
    slackUsed = allocRows > tileRows;
    maskBuffer.AllocatePlain(1, pitch);
    inputAlpha.AllocatePlain(1, pitch);
    outputAlpha.AllocatePlain(1, pitch);
    // Packed kernels read up to three samples past a row's last tap.
    inputPlanes.AllocatePlain(channelCount, pitch);
    outputPlanes.AllocatePlain(channelCount, pitch);
    // A clipped run gives the kernel this all-full mask in place of the mask buffer; see RunRow.
    if (clipped) {
        fullMask.Allocate(static_cast<std::int32_t>(samples + 8));
        std::fill(fullMask.begin(), fullMask.end(), std::uint16_t{0xFFFF});
    }
    tileFlags.assign(static_cast<std::size_t>(tileColumns) * tileRows, 0);
    uniformInfo.assign(static_cast<std::size_t>(tileColumns) * tileRows * pairs * 2, 0);
    // A whole-area run keeps a flag per sample, a strip one line of flags.
    columnFlags.assign(wholeArea ? static_cast<std::size_t>(samples) : static_cast<std::size_t>(stride), 1);
    uniformColumns.assign(static_cast<std::size_t>(stride) * pairs, 1);
    if (wholeArea) doneTiles.assign(static_cast<std::size_t>(tileColumns) * tileRows, 0);
    // All tiles start at -1: samples in the buffer, no known value.
    loadedValues.assign(static_cast<std::size_t>(tileColumns) * tileRows * 2, -1);
}

// openLevels counts open progress levels, so Execute can close each one on any path.
void FilterBuff::BeginLevel(Pinsel* engine, int total) {
    ProgressBegin(engine, total);
    ++openLevels;
}

void FilterBuff::EndLevel(Pinsel* engine) {
    if (openLevels > 0) {
        ProgressEnd(engine);
        --openLevels;
    }
}

// Whole-area: each inner tile row marks its first flag line and copies it to the other 63 lines.
// Strip: one line for the row at marginTop, the band's first inner row.
void FilterBuff::MarkBandColumns(bool uniformWanted) {
    if (wholeArea) {
        for (int tr = marginTop; tr < tileRows - marginBottom; ++tr) {
            std::uint8_t* rowFlags = columnFlags.data() + static_cast<std::size_t>(tr) * kBandSide * stride;
            MarkColumns(rowFlags, tr);
            for (int k = 1; k < kBandSide; ++k) std::memcpy(rowFlags + std::size_t(k) * stride, rowFlags, stride);
        }
    } else {
        MarkColumns(columnFlags.data(), marginTop);
    }
    if (uniformWanted)
        for (int c = 0; c < channelCount + 2; ++c) MarkUniformColumns(c, marginTop);
}

void FilterBuff::RunRow(Pinsel* engine, const RunArea& run, int row, bool uniformWanted) {
    // One row of the band buffers through the kernel; touches only the
    // row's own output.
    const TmpRect<int>& v = run.v;
    std::uint16_t* in[PixBlk16Planes::kMaxPlanes] = {};
    std::uint16_t* out[PixBlk16Planes::kMaxPlanes] = {};
    // Offset of the row's first processed sample within the window. Example: bandOrigin (0, 0),
    // v.x1 = 64, row 70, stride 768: 70 * 768 + 64 = 53824.
    const std::int64_t r = std::int64_t{row - bandOrigin.y} * stride + (v.x1 - bandOrigin.x);
    for (int i = 0; i < channelCount; ++i) {
        in[i] = Window(inputPlanes, i) + r;
        out[i] = Window(outputPlanes, i) + r;
    }
    const TmpPoint<int> position{v.x1, row};
    std::uint8_t* flags = columnFlags.data() + (v.x1 - bandOrigin.x) +
                          (wholeArea ? static_cast<std::size_t>(row - bandOrigin.y) * stride : 0);
    std::uint8_t* uniform =
        uniformWanted ? uniformColumns.data() + static_cast<std::size_t>(v.x1 - bandOrigin.x) * (channelCount + 2)
                      : nullptr;
    // A clipped run passes the all-full mask at the same offset, so the kernel sees no mask list.
    RunBand(engine, &v, stride, run.width, &position, (clipped ? fullMask.Data() : Window(maskBuffer)) + r,
            channelCount, in, Window(inputAlpha) + r, out, Window(outputAlpha) + r, flags, uniform);
}

// Gathers the rows of the current tile row, steps of rowStep, through yEnd, and runs them over the
// threads. It returns the last row run, from which the caller steps on. The caller's y ≤ yEnd
// always gives at least one row.
int FilterBuff::RunSplitRows(Pinsel* engine, const RunArea& run, int y, int yEnd, bool uniformWanted,
                             PassSteps& steps) {
    // Every row of this tile row at once: the progress steps its rows would
    // take come first, so a stop ends the run before the band is written,
    // as it does row by row.
    std::vector<int> bandRows;
    const int tileRow = FloorDiv(y, kBandSide);
    for (int row = y; row <= yEnd && FloorDiv(row, kBandSide) == tileRow; row += run.rowStep) {
        if (steps.n == 0) ProgressStep(engine, steps.m * run.rowStep);
        steps.n = (steps.n + 1) % steps.m;
        bandRows.push_back(row);
    }
    if (!steps.marked) {
        MarkBandColumns(uniformWanted);
        steps.marked = true;
    }
    const int count = static_cast<int>(bandRows.size());
    const int pieces = std::min(count, ParallelThreads() * 2);
    ParallelPieces(pieces, [&](int k) {
        const int from = static_cast<int>(std::int64_t{count} * k / pieces);
        const int to = static_cast<int>(std::int64_t{count} * (k + 1) / pieces);
        for (int i = from; i < to; ++i) RunRow(engine, run, bandRows[static_cast<std::size_t>(i)], uniformWanted);
    });
    return bandRows.back();
}

void FilterBuff::AdvanceBand(Pinsel* engine, int y, int next, int yEnd, bool writes, bool last, PassSteps& steps) {
    // Past the last row of a tile row: the finished rows go back to the
    // layer and the band moves down.
    const int rowNow = FloorDiv(y, kBandSide), rowNext = FloorDiv(next, kBandSide);
    // Nothing happens until the next row lies in a later tile row and within the area.
    if (rowNow >= rowNext || next > yEnd) return;
    // Tile rows that leave the band. Example: tileRows 3, y 63, next 64: one row leaves, is
    // written, and one new row is loaded at the bottom.
    const int k = std::min(tileRows, rowNext - rowNow);
    if (writes) WriteBand(0, k, last);
    // The band's top follows the next tile row, with marginTop tile rows above it.
    bandOrigin.y = (rowNext - marginTop) * kBandSide;
    if (k < tileRows) {
        ShiftBuffers(k);
        LoadBand(engine, tileRows - k, k, false, false);
    } else {
        LoadBand(engine, 0, tileRows, true, false);
    }
    // Columns are marked again for the new band contents.
    steps.marked = false;
}

bool FilterBuff::RunPass(Pinsel* engine, const RunArea& run, int passes, bool uniformWanted) {
    // Of several passes, the first writes nothing back; each later one does. A single pass writes.
    const bool last = passIndex == passes - 1;
    const bool writes = passIndex > 0 || passes == 1;
    bandOrigin = {(run.t.x1 - marginLeft) * kBandSide, (run.t.y1 - marginTop) * kBandSide};
    int y = run.v.y1;
    // The last row is capped at the end of the last area tile row.
    const int yEnd = std::min(run.v.y2, run.t.y2 * kBandSide + kBandSide - 1);
    PassSteps steps;
    steps.m = std::max(1, kBandSide / run.rowStep);
    // Plug-in entries and kernels that carry state stay on this thread.
    const bool split = !wholeArea && !entryHooks && ParallelThreads() > 1 && RowsIndependent();
    BeginLevel(engine, wholeArea ? tileRows : yEnd - y + 1);
    LoadBand(engine, 0, tileRows, true, true);
    // A whole-area run measures progress by loading only, so its level closes once loading is
    // done.
    if (wholeArea) EndLevel(engine);
    if (entryHooks && entryHooks->StartPass(*this, engine) != 0) {
        EndLevel(engine);
        return false;
    }
    while (y <= yEnd) {
        if (split) {
            y = RunSplitRows(engine, run, y, yEnd, uniformWanted, steps);
        } else {
            if (!wholeArea) {
                if (steps.n == 0) ProgressStep(engine, steps.m * run.rowStep);
                steps.n = (steps.n + 1) % steps.m;
            }
            if (!steps.marked) {
                MarkBandColumns(uniformWanted);
                steps.marked = true;
            }
            RunRow(engine, run, y, uniformWanted);
        }
        if (wholeArea) break;
        const int next = y + run.rowStep;
        AdvanceBand(engine, y, next, yEnd, writes, last, steps);
        y = next;
    }
    // On the last pass, input planes and the per-tile tables are freed before the final write.
    if (last) {
        // Only the output is needed for the final write.
        inputAlpha.Free();
        inputPlanes.Free();
        tileFlags = {};
        uniformInfo = {};
        if (!wholeArea) columnFlags = {};
        uniformColumns = {};
        inputFreedBeforeFinalWrite = true;
    }
    // A whole-area pass writes nothing here; a strip writes its remaining rows and closes its
    // level.
    if (wholeArea) {
        PeriodicHook(engine);
    } else {
        if (writes) WriteBand(0, tileRows, last);
        EndLevel(engine);
    }
    return true;
}

// Uses the given target or, failing that, the engine's target layer. It settles the area,
// threading and colour space, allocates buffers and runs the passes. Progress, redraw, streams,
// hooks and buffers are ended on every path, and a caught error is thrown again afterwards.
void FilterBuff::Execute(Pinsel* engine, const Array<FBitmap*>& maskList, const TmpRect<int>* clip,
                         const TmpPoint<int>* offset) {
    FBitmap* l = target;
    if (!l && engine) l = engine->composition ? engine->composition->GetTargetLayer(engine) : engine->target;
    if (!l) return;
    layer = l;
    maskLayer = l->mask;
    runMasks = &maskList;
    runOffset = offset ? *offset : TmpPoint<int>{};
    tilesLoaded = 0;
    inputFreedBeforeFinalWrite = false;
    // alone holds a KeepOnThisThread for the rest of the run, when the band is not worth splitting
    // or the area is too small for the threads.
    std::optional<KeepOnThisThread> alone;
    if (!BandWorthSplitting()) alone.emplace();
    RunArea run;
    if (!SettleArea(engine, maskList, clip, offset, run)) return;
    if (!alone && !SplitPays(std::int64_t{run.v.Width()} * run.v.Height(), SplitFloor(), ParallelThreads()))
        alone.emplace();
    SettleBandSpace(engine);

    FBitmap::UndoFBitmapSerial* serial = dynamic_cast<FBitmap::UndoFBitmapSerial*>(l->undoRecorder);
    openLevels = 0;
    bool failed = false;
    Err error = ErrNoMemory;
    // Redraw state 2 for a transposed band, 1 otherwise; it is set back to 0 after the run,
    // whether or not it failed.
    l->SetProgressiveRedraw((EffectiveOrientation() & 1) ? 2 : 1);
    try {
        AllocateBuffers();
        // 10. Progress over the passes.
        const int passes = PassCount();
        BeginLevel(engine, std::max(passes, 1));
        const bool uniformWanted = runRecord ? runRecord->wantsUniformInfo != 0 : wantsUniformInfo != 0;
        // 11. The passes.
        for (passIndex = 0; passIndex < passes; ++passIndex)
            if (!RunPass(engine, run, passes, uniformWanted)) break;
        // 13. Normal end.
        while (openLevels > 0) EndLevel(engine);
    } catch (Err e) {
        failed = true;
        error = e;
        while (openLevels > 0) EndLevel(engine);
    }
    l->SetProgressiveRedraw(0);
    // Streams close after the passes, whether they succeeded or threw.
    if (serial) serial->CloseStreams();
    if (entryHooks) entryHooks->Finish(*this, engine);
    FreeBuffers();
    // The error is thrown again only after every buffer is freed.
    if (failed) VQGlobal::Throw(error);
}

FilterBuffAll::FilterBuffAll(std::int32_t orientationCode, std::uint8_t reservedByte)
    : FilterBuff(orientationCode, reservedByte) {
    // A whole-area filter: the band covers the whole area at once and is not moved down.
    wholeArea = 1;
}

// The run record is ignored: no margins, every row, kind 1.
void FilterBuffAll::GetMargins(std::int32_t* top, std::int32_t* bottom, std::int32_t* left, std::int32_t* right,
                               std::int32_t* rowStep, std::int32_t* kind) {
    *top = *bottom = *left = *right = 0;
    *rowStep = 1;
    *kind = 1;
}

}  // namespace VQ
