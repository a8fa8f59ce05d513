/*
 * Holds the engine-wide display settings in one state object built on first use. It builds a tone
 * curve as 8-bit and 16-bit lookup tables and applies it, or colour management, to single colours
 * and to tiles of three planes. It also dithers 8-bit samples to 5-bit levels and 16-bit samples
 * to 8 bits with ordered matrices, and lazily builds a shared checkerboard tile. Registering a
 * view sizes the tile pools, builds the tables and hooks repaints. Each switch that changes a
 * value repaints every registered view. The correction entry points reach the tables through
 * DisplayToneCurve8/16, so the tables exist before use, and nothing shown marks them dirty again.
 */
#include "engine/display/display_conversion.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <vector>

#include "engine/core/aligned_buffer.h"
#include "engine/core/color_management.h"
#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/display/cache_view_base.h"
#include "engine/display/display_hooks.h"
#include "engine/pixels/block_color_convert.h"
#include "engine/pixels/display_tile_pool.h"

namespace VQ {

namespace {

// Samples in one 64 x 64 tile plane (kSide squared).
constexpr int kSamples = 4096;
constexpr int kSide = 64;

// The single instance lives in State(); every function in the file reads and writes this one
// object.
struct DisplayState {
    std::vector<CacheViewBase*> views;
    bool dither8 = false;
    bool dither16 = false;
    int colorMode = DisplayColorTable;
    // Gives the Bezier inner point d = 0.5 - 0.05 = 0.45 in BuildToneCurve.
    float toneCurveParameter = 0.05f;
    // Cleared after the first build in EnsureDisplayTables; ResetDisplayStateForTesting leaves it
    // alone, so the tables are built once per process.
    bool tablesDirty = true;
    // Lets only the first RegisterCacheView apply the view budget; it is set true again only by
    // ResetDisplayStateForTesting.
    bool poolSizePending = true;
    // In units of 16 KB (1 << 14 bytes) and two records; this keeps the value as asked, even when
    // ApplyViewTileBudget has to clamp it.
    int viewTileBudget = 20;
    // SetViewTileCacheSize was called: the first view keeps that budget.
    bool viewTileBudgetChosen = false;
    // t8 maps an 8-bit value through the curve; t16 holds 65536 entries indexed by a full 16-bit
    // sample.
    std::uint8_t t8[256] = {};
    AlignedBuffer<std::uint16_t> t16;
};

// A function-local static, so the state is constructed on the first call from any entry point.
DisplayState& State() {
    static DisplayState state;
    return state;
}

// Example: 20 gives 327680 bytes and 40 records. A negative value gives 0, and anything above
// INT_MAX >> 14 = 131071 is held there, so the shift cannot overflow. The unclamped value is still
// stored for GetViewTileCacheSize.
void ApplyViewTileBudget(int value) {
    // The shift would overflow past 2^17; such a budget means "everything".
    const int limit = INT_MAX >> 14;
    const int clamped = std::clamp(value, 0, limit);
    ViewTilePool::Instance().SetSize(clamped << 14, clamped * 2);
    State().viewTileBudget = value;
}

// ---- tone curve ---------------------------------------------------------------

// The cubic Bezier from (0, 0) to (1, 1) with both inner control points at
// (d, 1 - d): it lifts the middle tones. Sampled densely enough that every
// entry is written; later samples overwrite earlier ones.
void BuildToneCurve(std::uint8_t* t8, float parameter) {
    // Both coordinates share the cubic term, and the control weight of y (1 - d = 0.55) exceeds
    // that of x (d = 0.45), so y lies above x between the ends. At t = 0 both are 0, and at t = 1
    // the value b is 0, so t8[0] = 0 and t8[255] = 65535 >> 8 = 255.
    const double d = 0.5 - static_cast<double>(parameter);
    for (int i = 0; i <= 1023; ++i) {
        const double t = i / 1023.0;
        const double b = 3.0 * t * (1.0 - t) * (1.0 - t) + 3.0 * t * t * (1.0 - t);
        const double cube = t * t * t;
        const double x = cube + d * b;
        const double y = cube + (1.0 - d) * b;
        // e is y on a 16-bit scale, and only its high byte is stored; for example, e = 38000 gives
        // 148.
        const int e = std::clamp(static_cast<int>(65535.0 * y), 0, 65535);
        const int at = std::clamp(static_cast<int>(255.0 * x), 0, 255);
        t8[at] = static_cast<std::uint8_t>(e >> 8);
    }
}

void BuildTables(DisplayState& s) {
    BuildToneCurve(s.t8, s.toneCurveParameter);
    // The buffer is allocated only when it does not already hold 65536 entries. A failed
    // allocation throws ErrNoMemory before any entry is written.
    if (s.t16.Count() != 65536) {
        s.t16.Allocate(65536);
        if (s.t16.Count() != 65536) throw ErrNoMemory;
    }
    // Only the high byte of a 16-bit index matters, and multiplying by 257 spreads 0..255 over
    // 0..65535. For example, index 0x80FF reads t8[0x80] = 148 and stores 148 * 257.
    for (int i = 0; i < 65536; ++i) s.t16[i] = static_cast<std::uint16_t>(s.t8[i >> 8] * 257);
}

// ---- 8-bit dither table -----------------------------------------------------------

constexpr std::uint8_t kDither8Matrix[4][4] = {{0, 4, 1, 5}, {6, 2, 7, 3}, {1, 5, 0, 4}, {7, 3, 6, 2}};
// Thresholds 0..15 compared against the low byte in the 16-to-8 dither roads.
constexpr std::uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Output of LevelOf: the 5-bit level, the position within it that decides rounding up, and the
// bits or-ed below the level.
struct Level {
    int level;
    int fraction;
    int low;
};

// v to its 5-bit level, how far v lies into the level (1..9) and the low bits
// the screen ignores.
constexpr Level LevelOf(int v) {
    // Zero keeps no low bits and never rounds up, so black stays exactly 0. 255 maps to (31 << 3)
    // | 7 = 255.
    if (v == 0) return {0, 0, 0};
    if (v == 255) return {31, 0, 7};
    // For v = 128: level = 3968 / 255 = 15, first = (3825 + 30) / 31 = 124, and fraction = 128 -
    // 124 + 1 = 5.
    const int level = 31 * v / 255;
    // The smallest v whose level equals this level (the ceiling of 255 x level / 31); max(1, ...)
    // makes v = 1 start level 0 at fraction 1.
    const int first = std::max(1, (255 * level + 30) / 31);
    return {level, v - first + 1, 7};
}

using Dither8Table = std::array<std::array<std::array<std::uint8_t, 256>, 4>, 4>;

// A table indexed [row & 3][column & 3][value], built on the first call and reused afterwards.
const Dither8Table& Dither8() {
    static const Dither8Table table = [] {
        Dither8Table t{};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                for (int v = 0; v < 256; ++v) {
                    const Level l = LevelOf(v);
                    // Matrix cells hold 0..7, so a fraction of 8 or more always rounds up and a
                    // fraction of 0 never does. For v = 128 (fraction 5), cell 0 gives up, while
                    // cell 6 does not.
                    const int up = kDither8Matrix[r][c] < l.fraction ? 1 : 0;
                    // Level 31 occurs only at v = 255, whose fraction 0 never rounds up, so level
                    // + up is at most 31 and the result fits a byte. For v = 128 this gives 135 or
                    // 127.
                    t[r][c][v] = static_cast<std::uint8_t>(((up + l.level) << 3) | l.low);
                }
        return t;
    }();
    return table;
}

// ---- colour-managed screen mapping ----------------------------------------------------

// The screen is simulated through the colour-management table that models
// the display (the second RGB-to-RGB table).
void DisplayMapColor(std::uint16_t& r, std::uint16_t& g, std::uint16_t& b) { MapRGBTable2(r, g, b); }

// A block without storage holds one uniform value; the uniform shortcuts below require all three
// planes to be in that state.
bool AllUniform(const PixBlk8Triple& p) {
    return !p.red.HasStorage() && !p.green.HasStorage() && !p.blue.HasStorage();
}
bool AllUniform(const PixBlk16Triple& p) {
    return !p.red.HasStorage() && !p.green.HasStorage() && !p.blue.HasStorage();
}

// -1 means the mode currently set; any other value passes through unchanged.
int ResolveMode(int mode) { return mode == -1 ? State().colorMode : mode; }

// ---- checkerboard ---------------------------------------------------------------------

PixBlk16Triple* gCheckerboard = nullptr;

// Registered with atexit the first time CheckerboardBlock builds the board.
void DestroyCheckerboard() {
    delete gCheckerboard;
    gCheckerboard = nullptr;
}

void FillCheckerboard(std::uint16_t* samples) {
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // The squares are 8 x 8. Square (y / 8, x / 8) is plain white when the sum is odd. For
            // example, (0, 8) is white, while (0, 0) is grey on even rows.
            const bool plainWhite = ((y / 8 + x / 8) & 1) != 0;
            const bool greyRow = (y & 1) == 0;
            samples[y * kSide + x] = plainWhite || !greyRow ? 0xFFFF : 0xCC00;
        }
}

}  // namespace

// ---- registered views -------------------------------------------------------------------

void RegisterCacheView(CacheViewBase* view) {
    // Grows the display pool first; that call also installs the layer-tree hooks if this is the
    // first view.
    SizeDisplayTilePoolForViews();
    DisplayState& s = State();
    if (s.poolSizePending) {
        // The start budget holds about 20 rendered tiles, fewer than one
        // window shows, so every repaint rendered the whole view again.
        if (!s.viewTileBudgetChosen) s.viewTileBudget = std::max(s.viewTileBudget, kViewRenderedTileBudget);
        ApplyViewTileBudget(s.viewTileBudget);
        s.poolSizePending = false;
    }
    EnsureDisplayTables();
    // Colour-management tables built later must reach the views too.
    SetColorTablesChangedCallback(&RepaintAllViews);
    // No duplicate check is made, so a view registered twice appears twice and needs two
    // unregistrations.
    s.views.push_back(view);
}

void UnregisterCacheView(CacheViewBase* view) {
    auto& views = State().views;
    const auto it = std::find(views.begin(), views.end(), view);
    // A view that was never registered is ignored.
    if (it != views.end()) views.erase(it);
}

int RegisteredViewCount() { return static_cast<int>(State().views.size()); }

void RepaintAllViews() {
    // A view may leave the registry while it repaints; walk a copy.
    const std::vector<CacheViewBase*> views = State().views;
    for (CacheViewBase* view : views) view->Refresh();
}

// ---- switches ---------------------------------------------------------------------------

void SetDisplayDither8(bool on) {
    // Returning early on an unchanged value avoids a full repaint of every view.
    if (State().dither8 == on) return;
    State().dither8 = on;
    RepaintAllViews();
}

void SetDisplayDither16(bool on) {
    if (State().dither16 == on) return;
    State().dither16 = on;
    RepaintAllViews();
}

void SetDisplayColorMode(int mode) {
    if (State().colorMode == mode) return;
    // The colour tables are built before the mode is stored and the views repaint, so the repaint
    // maps through them.
    if (mode == DisplayColorManaged) EnsureColorTables();
    State().colorMode = mode;
    RepaintAllViews();
}

bool GetDisplayDither8() { return State().dither8; }
bool GetDisplayDither16() { return State().dither16; }
int GetDisplayColorMode() { return State().colorMode; }

void SetViewTileCacheSize(int value) {
    ApplyViewTileBudget(value);
    // Marked after applying, so a later first registration keeps this budget rather than raising
    // it to kViewRenderedTileBudget.
    State().viewTileBudgetChosen = true;
}

int GetViewTileCacheSize() { return State().viewTileBudget; }

// ---- correction -------------------------------------------------------------------------

void EnsureDisplayTables() {
    DisplayState& s = State();
    if (!s.tablesDirty) return;
    // Besides building the curve, the first build also pushes the current budget to the view tile
    // pool.
    ApplyViewTileBudget(s.viewTileBudget);
    BuildTables(s);
    s.tablesDirty = false;
}

const std::uint8_t* DisplayToneCurve8() {
    EnsureDisplayTables();
    return State().t8;
}

const std::uint16_t* DisplayToneCurve16() {
    EnsureDisplayTables();
    return State().t16.Data();
}

std::uint32_t DisplayColor(std::uint32_t color, int mode) {
    mode = ResolveMode(mode);
    // The top byte is dropped in the two correcting modes. For example, 0x00C08040 gives r = 64, g
    // = 128, b = 192, which the table turns into 0x00CC944E.
    const std::uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    if (mode == DisplayColorTable) {
        const std::uint8_t* t8 = DisplayToneCurve8();
        return std::uint32_t{t8[r]} | std::uint32_t{t8[g]} << 8 | std::uint32_t{t8[b]} << 16;
    }
    if (mode == DisplayColorManaged) {
        // Multiplying by 257 widens exactly (255 becomes 65535); after mapping, >> 8 narrows back
        // to bytes.
        std::uint16_t r16 = static_cast<std::uint16_t>(r * 257);
        std::uint16_t g16 = static_cast<std::uint16_t>(g * 257);
        std::uint16_t b16 = static_cast<std::uint16_t>(b * 257);
        DisplayMapColor(r16, g16, b16);
        return static_cast<std::uint32_t>(r16 >> 8) | static_cast<std::uint32_t>(g16 >> 8) << 8 |
               static_cast<std::uint32_t>(b16 >> 8) << 16;
    }
    // For DisplayColorNone and unknown modes, the colour is returned whole, including its top
    // byte.
    return color;
}

void DisplayConvertPlanes(PixBlk8Triple& planes, int mode) {
    mode = ResolveMode(mode);
    if (mode == DisplayColorManaged) {
        MapRgbBlocks8Table2(planes.red, planes.green, planes.blue);
        return;
    }
    // With mode None or an unknown mode, the planes are left untouched.
    if (mode != DisplayColorTable) return;
    const std::uint8_t* t8 = DisplayToneCurve8();
    PixBlk8* blocks[3] = {&planes.red, &planes.green, &planes.blue};
    if (AllUniform(planes)) {
        const std::uint16_t* t16 = DisplayToneCurve16();
        // Uniform() is a 16-bit value; for example, 128 * 257 indexes t16 to give 148 * 257. The
        // planes stay uniform, and no samples are allocated.
        for (PixBlk8* block : blocks) block->SetUniform(static_cast<std::uint16_t>((t16[block->Uniform()] >> 8) * 257));
        return;
    }
    for (PixBlk8* block : blocks) {
        // With true, a uniform plane among mixed ones hands out samples filled with its value (148
        // for a uniform 128 in the tests), so it is mapped like the others.
        std::uint8_t* samples = block->WritableData(true);
        for (int i = 0; i < kSamples; ++i) samples[i] = t8[samples[i]];
    }
}

void ColorManageType8(PixBlk16Triple& planes) {
    MapRgbBlocksTable4(planes.red, planes.green, planes.blue);
}

void ColorManageType16(PixBlk16Triple& planes) {
    MapRgbBlocksPreciseTable4(planes.red, planes.green, planes.blue);
}

void DisplayConvertPlanes16(const PixBlk16Triple& source, PixBlk8Triple& out, int mode) {
    mode = ResolveMode(mode);
    const PixBlk16* in[3] = {&source.red, &source.green, &source.blue};
    PixBlk8* to[3] = {&out.red, &out.green, &out.blue};
    if (mode == DisplayColorManaged) {
        // The source is const, so the mapping runs on a copy that is then narrowed to 8 bits.
        PixBlk16Triple copy = source;
        MapRgbBlocksTable2(copy.red, copy.green, copy.blue);
        out.red.FromPixBlk16(copy.red);
        out.green.FromPixBlk16(copy.green);
        out.blue.FromPixBlk16(copy.blue);
        return;
    }
    if (mode != DisplayColorTable) {
        // Any other mode shows the samples uncorrected rather than leaving
        // the output planes as they were.
        for (int i = 0; i < 3; ++i) to[i]->FromPixBlk16(*in[i]);
        return;
    }
    const std::uint8_t* t8 = DisplayToneCurve8();
    if (AllUniform(source)) {
        const std::uint16_t* t16 = DisplayToneCurve16();
        // A uniform 16-bit value indexes the full table; for example, 0x80FF gives 148 * 257.
        for (int i = 0; i < 3; ++i) to[i]->SetUniform(t16[in[i]->Uniform()]);
        return;
    }
    // Scratch space handed to Pixels; the pointer Pixels returns is what gets read.
    std::uint16_t filled[kSamples];
    for (int i = 0; i < 3; ++i) {
        const std::uint16_t* samples = in[i]->Pixels(filled);
        std::uint8_t* dst = to[i]->WritableData(false);
        // Only the high byte indexes the curve; for example, 0xC0AA reads t8[0xC0] = 204. Every
        // one of the 4096 output samples is written here.
        for (int k = 0; k < kSamples; ++k) dst[k] = t8[samples[k] >> 8];
    }
}

// ---- dithering --------------------------------------------------------------------------

void DitherBlock8(std::uint8_t* samples, int width, int rows) {
    const Dither8Table& table = Dither8();
    for (int y = 0; y < rows; ++y) {
        std::uint8_t* row = samples + static_cast<std::ptrdiff_t>(y) * width;
        // The low two bits of row and column pick the matrix cell, so the pattern repeats every
        // four samples.
        for (int x = 0; x < width; ++x) row[x] = table[y & 3][x & 3][row[x]];
    }
}

void DitherBlock16To8Scalar(const std::uint16_t* samples, std::uint8_t* out, int width, int rows) {
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) {
            const int s = samples[static_cast<std::ptrdiff_t>(y) * width + x];
            // For example, 0x80FF has low byte 255, which beats 16 x 15 = 240, so it becomes 0x81.
            // With 0x8008, low byte 8 beats cell value 0 (0x81) but not 16 x 8 = 128 (0x80).
            const bool up = (s & 0xFF) > 16 * kBayer[y & 3][x & 3];
            out[static_cast<std::ptrdiff_t>(y) * width + x] =
                static_cast<std::uint8_t>(up ? std::min(255, (s >> 8) + 1) : s >> 8);
        }
}

void DitherBlock16To8Packed(const std::uint16_t* samples, std::uint8_t* out, int width, int rows) {
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) {
            const int s = samples[static_cast<std::ptrdiff_t>(y) * width + x];
            // Only the top four bits of the low byte count. 0x80FF gives 15, which does not beat
            // cell value 15, so it stays 0x80 where the scalar road gives 0x81.
            const bool up = ((s & 0xFF) >> 4) > kBayer[y & 3][x & 3];
            out[static_cast<std::ptrdiff_t>(y) * width + x] =
                static_cast<std::uint8_t>(up ? std::min(255, (s >> 8) + 1) : s >> 8);
        }
}

void DitherBlock16To8(const std::uint16_t* samples, std::uint8_t* out, int width, int rows) {
    if (VQGlobal::UseMMX())
        DitherBlock16To8Packed(samples, out, width, rows);
    else
        DitherBlock16To8Scalar(samples, out, width, rows);
}

// The rows are kSide wide; uniform planes come out patterned, since WritableData(true) fills their
// samples first.
void DitherPlanes8(PixBlk8Triple& planes) {
    for (PixBlk8* block : {&planes.red, &planes.green, &planes.blue})
        DitherBlock8(block->WritableData(true), kSide, kSide);
}

void DitherPlanes(const PixBlk16Triple& source, PixBlk8Triple& out) {
    const PixBlk16* in[3] = {&source.red, &source.green, &source.blue};
    PixBlk8* to[3] = {&out.red, &out.green, &out.blue};
    std::uint16_t filled[kSamples];
    for (int i = 0; i < 3; ++i) {
        std::uint8_t* dst = to[i]->WritableData(false);
        // Whatever the display mode, every one of the three output planes is written from the
        // matching source plane.
        DitherBlock16To8(in[i]->Pixels(filled), dst, kSide, kSide);
    }
}

// ---- checkerboard -----------------------------------------------------------------------

const PixBlk16Triple& CheckerboardBlock() {
    // Built on the first call. Green and blue are assigned from red, so all three planes carry the
    // same grey pattern, and atexit is registered only this once.
    if (!gCheckerboard) {
        auto* board = new PixBlk16Triple;
        FillCheckerboard(board->red.WritableData(false));
        board->green = board->red;
        board->blue = board->red;
        gCheckerboard = board;
        std::atexit(&DestroyCheckerboard);
    }
    return *gCheckerboard;
}

// Only the stored budget returns to 20; the pool keeps the size last applied to it.
void ResetDisplayStateForTesting() {
    DisplayState& s = State();
    s.views.clear();
    s.dither8 = false;
    s.dither16 = false;
    s.colorMode = DisplayColorTable;
    s.poolSizePending = true;
    s.viewTileBudget = 20;
    s.viewTileBudgetChosen = false;
}

}  // namespace VQ
