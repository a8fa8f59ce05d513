/*
 * Converts colours between RGB and CMYK, from RGB to RGB, and from RGB to a single level, through
 * interpolated lookup tables held process-wide. CMMData reads grids of 17 points per input channel
 * from a file or from memory, checking each grid's length, and clears them all on any failure.
 * BuildColorTables expands those grids, or fallback ones when any is missing, into cell tables in
 * which each cell stores its eight corners side by side. Each conversion first calls
 * EnsureColorTables, then picks a cell from the high bits of each component and blends its corners
 * by the fraction bits: 4 in the fast paths, 12 in the precise ones.
 */
#include "engine/core/color_management.h"
#include "engine/core/vq_global.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace VQ {

namespace {

// Grid points per table: 17 levels per input channel, so the cells span the 16 steps between them.
constexpr std::size_t kPoints3 = 17 * 17 * 17;
constexpr std::size_t kPoints4 = 17 * 17 * 17 * 17;

// The file: a 32-byte header and a file word, then per grid a table word,
// a 32-bit length and the grid bytes; none of the words is interpreted.
constexpr std::size_t kHeaderBytes = 32;

// Feeds ReadLayout from a memory block. A read past the end fails and consumes nothing.
class MemorySource {
public:
    MemorySource(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), left_(size) {}
    bool Read(void* out, std::size_t n) {
        if (n > left_) return false;
        if (n) std::memcpy(out, bytes_, n);
        bytes_ += n;
        left_ -= n;
        return true;
    }

private:
    const std::uint8_t* bytes_;
    std::size_t left_;
};

// Feeds ReadLayout from an open file. A short read counts as a failure.
class FileSource {
public:
    explicit FileSource(std::FILE* f) : f_(f) {}
    bool Read(void* out, std::size_t n) { return std::fread(out, 1, n, f_) == n; }

private:
    std::FILE* f_;
};

// Assembles a 32-bit value from four bytes, lowest byte first.
std::uint32_t LittleEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Skips the header and the file word, then reads the grids in kFileOrder. Each grid's stated
// length must equal its GridSize. bufs[index] must already hold that many bytes, which
// ResizeBuffers makes sure of. The table word is read and ignored.
template <class Source>
bool ReadLayout(Source& src, std::array<std::vector<std::uint8_t>, CMMData::BufferCount>& bufs) {
    std::uint8_t header[kHeaderBytes + 4];
    if (!src.Read(header, sizeof header)) return false;
    for (int index : CMMData::kFileOrder) {
        std::uint8_t words[8];
        if (!src.Read(words, sizeof words)) return false;
        const std::uint32_t length = LittleEndian32(words + 4);
        if (length != CMMData::GridSize(index)) return false;
        if (!src.Read(bufs[index].data(), length)) return false;
    }
    return true;
}

// Process-wide state.
ColorTables gTables;
// gBuilt is set once BuildColorTables has filled gTables. gUsedFallback records whether that build
// used fallback grids. gThresholdWord holds the level threshold scaled to 16 bits.
bool gBuilt = false;
bool gUsedFallback = false;
std::int32_t gThresholdWord = 10000;
// Called by BuildColorTables after every build, if set.
void (*gChangedCallback)() = nullptr;

// Scales a threshold by 65535: 0.15 gives 9830.25, truncated to 9830, the same word SetDefaults
// stores beside it. NaN fails the first test and is pinned to the minimum.
std::int32_t ThresholdWordOf(double threshold) {
    const double scaled = threshold * 65535.0;
    // Truncation as an integer conversion would do; out-of-range and NaN
    // values from a host are pinned rather than left undefined.
    if (!(scaled > -2147483648.0)) return std::numeric_limits<std::int32_t>::min();
    if (scaled >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(scaled);
}

// Expands a grid with `channels` outputs per point, indexed (b, g, r) with
// red fastest, into RGB cells of 8 * channels bytes.
void ExpandRgbGrid(const std::vector<std::uint8_t>& grid, int channels, std::uint8_t* out) {
    const auto at = [&](int r, int g, int b, int ch) {
        return grid[((std::size_t(b) * 17 + g) * 17 + r) * channels + ch];
    };
    // Writes 16^3 cells in (b, g, r) order with red fastest, matching RgbCell16's index. Within
    // each cell, it writes each channel's eight corners: bit 2 of n steps red, bit 1 green, bit 0
    // blue, so corner 5 is (r+1, g, b+1).
    for (int b = 0; b < 16; ++b)
        for (int g = 0; g < 16; ++g)
            for (int r = 0; r < 16; ++r)
                for (int ch = 0; ch < channels; ++ch)
                    for (int n = 0; n < 8; ++n)
                        *out++ = at(r + (n >> 2 & 1), g + (n >> 1 & 1), b + (n & 1), ch);
}

void ExpandCmykGrid(const std::vector<std::uint8_t>& grid, std::uint8_t* out) {
    const auto at = [&](int c, int m, int y, int k, int ch) {
        return grid[(((std::size_t(k) * 17 + y) * 17 + m) * 17 + c) * 3 + ch];
    };
    // Writes 16 × 16 × 16 × 17 records in (k, y, m, c) order, cyan fastest. Each record holds
    // three channels of eight (m, y, k) corners, with bit 2 stepping magenta. Cyan runs to 17
    // values because the CMYK paths blend a record with the next one in cyan, so level 16 must
    // exist when hc is 15.
    for (int k = 0; k < 16; ++k)
        for (int y = 0; y < 16; ++y)
            for (int m = 0; m < 16; ++m)
                for (int c = 0; c < 17; ++c)
                    for (int ch = 0; ch < 3; ++ch)
                        for (int n = 0; n < 8; ++n)
                            *out++ = at(c, m + (n >> 2 & 1), y + (n >> 1 & 1), k + (n & 1), ch);
}

// --- Interpolation kernels ---------------------------------------------

// One channel of an RGB cell with 4-bit fractions: the red step blends the
// corner pairs, weight table A the blue and green steps.
inline std::uint32_t CellSum(const std::uint8_t* s, unsigned fR, const std::uint16_t* w) {
    // s[j] and s[j+4] are the low-red and high-red corners of one (green, blue) pair. The red
    // blend carries a weight of 16, so fR = 0 takes s[j] alone times 16.
    std::uint32_t v = 0;
    for (int j = 0; j < 4; ++j) v += w[j] * (s[j] * (16 - fR) + s[j + 4] * fR);
    return v;
}

inline const std::uint8_t* RgbCell16(const std::uint8_t* table, std::size_t cellBytes, unsigned r,
                                     unsigned g, unsigned b) {
    // The top four bits of each component pick the cell; for example, r = 0x3A00 gives red cell 3.
    // Bits 8 to 11 are the fast fraction, here 10, and the low eight bits are ignored.
    return table + cellBytes * ((b >> 12) * 256 + (g >> 12) * 16 + (r >> 12));
}
inline const std::uint8_t* RgbCell8(const std::uint8_t* table, std::size_t cellBytes, unsigned r,
                                    unsigned g, unsigned b) {
    // Eight-bit form: the high nibble picks the cell, and the low nibble is the fraction.
    return table + cellBytes * ((b >> 4) * 256 + (g >> 4) * 16 + (r >> 4));
}

template <int Channels>
void FastRgb16(const std::uint8_t* table, std::size_t cellBytes, unsigned r, unsigned g, unsigned b,
               std::uint16_t* out) {
    const std::uint8_t* cell = RgbCell16(table, cellBytes, r, g, b);
    const unsigned fR = (r >> 8) & 15, fG = (g >> 8) & 15, fB = (b >> 8) & 15;
    const std::uint16_t* w = kWeightTableA[fB * 16 + fG].data();
    for (int ch = 0; ch < Channels; ++ch)
        out[ch] = static_cast<std::uint16_t>((CellSum(cell + 8 * ch, fR, w) >> 12) * 257);
}

template <int Channels>
void FastRgb8(const std::uint8_t* table, std::size_t cellBytes, unsigned r, unsigned g, unsigned b,
              std::uint8_t* out) {
    const std::uint8_t* cell = RgbCell8(table, cellBytes, r, g, b);
    const std::uint16_t* w = kWeightTableA[(b & 15) * 16 + (g & 15)].data();
    for (int ch = 0; ch < Channels; ++ch)
        out[ch] = static_cast<std::uint8_t>(CellSum(cell + 8 * ch, r & 15, w) >> 12);
}

// Twelve-bit corner weights of an RGB cell, summing to exactly 4096.
struct PreciseRgbWeights {
    std::uint32_t w[8];
    // Each fraction is the component's low 12 bits. The seven truncated products leave the
    // remainder to w[7], the corner high in all three. At fractions of 2048, the seven take 512
    // each and w[7] = 4096 − 3584 = 512; at fractions of 0, w[0] = 4096 and the rest are 0.
    PreciseRgbWeights(unsigned r, unsigned g, unsigned b) {
        const std::uint32_t fr[2] = {4096 - (r & 4095), r & 4095};
        const std::uint32_t fg[2] = {4096 - (g & 4095), g & 4095};
        const std::uint32_t fb[2] = {4096 - (b & 4095), b & 4095};
        std::uint32_t sum = 0;
        for (int n = 0; n < 7; ++n) {
            w[n] = ((fr[n >> 2 & 1] * fg[n >> 1 & 1]) >> 12) * fb[n & 1] >> 12;
            sum += w[n];
        }
        w[7] = 4096 - sum;
    }
};

template <int Channels>
void PreciseRgb16(const std::uint8_t* table, std::size_t cellBytes, unsigned r, unsigned g,
                  unsigned b, std::uint16_t* out) {
    const std::uint8_t* cell = RgbCell16(table, cellBytes, r, g, b);
    const PreciseRgbWeights pw(r, g, b);
    for (int ch = 0; ch < Channels; ++ch) {
        const std::uint8_t* s = cell + 8 * ch;
        std::uint32_t v = 0;
        // Since the weights sum to 4096, the total is at most 4096 × 255 × 257, which fits in 32
        // bits. Shifting down by 12 leaves a 16-bit result.
        for (int n = 0; n < 8; ++n) v += pw.w[n] * (s[n] * 257u);
        out[ch] = static_cast<std::uint16_t>(v >> 12);
    }
}

inline const std::uint8_t* CmykRecord(unsigned hc, unsigned hm, unsigned hy, unsigned hk) {
    // hc is at most 15, so the record after it, for cyan level hc + 1, is still within the 17 cyan
    // levels.
    return gTables.cmykToRgb.data() + kRgbCellBytes * ((hk * 256 + hy * 16 + hm) * 17 + hc);
}

// Fast CMYK: cyan blends two records, magenta the corner pairs, weight table
// B the yellow and black steps.
void FastCmyk(const std::uint8_t* r0, unsigned fc, unsigned fm, unsigned fy, unsigned fk,
              std::uint32_t* sums) {
    // The record after r0 is the next cyan level. Each channel's eight bytes are (m, y, k) corners
    // with magenta on bit 2, so x[j] and x[j+4] are the low-magenta and high-magenta corners.
    const std::uint8_t* r1 = r0 + kRgbCellBytes;
    const std::uint16_t* w = kWeightTableB[fk * 16 + fy].data();
    for (int ch = 0; ch < 3; ++ch) {
        std::uint32_t x[8];
        for (int n = 0; n < 8; ++n) x[n] = r0[8 * ch + n] * (16 - fc) + r1[8 * ch + n] * fc;
        std::uint32_t v = 0;
        for (int j = 0; j < 4; ++j) v += w[j] * (x[j] * (16 - fm) + x[j + 4] * fm);
        sums[ch] = v;
    }
}

}  // namespace

// --- CMMData -------------------------------------------------------------

CMMData::CMMData() { SetDefaults(); }

// Takes the defaults from the default constructor, then reads. A failed read leaves every grid
// emptied.
CMMData::CMMData(const char* path) : CMMData() { ReadFile(path); }

CMMData::CMMData(const void* bytes, std::size_t size) : CMMData() { ReadMemory(bytes, size); }

CMMData::~CMMData() = default;

void CMMData::SetDefaults() {
    reserved[0] = reserved[1] = 0;
    // 9830 is 0.15 × 65535 truncated, as ThresholdWordOf computes.
    levelThreshold = 0.15;
    levelThresholdFixed = 9830;
}

// Bytes per grid are points times outputs per point; for example, RGB to CMYK takes 4913 × 4. Any
// other index gives 0.
std::size_t CMMData::GridSize(int buffer) {
    switch (buffer) {
        case RgbToCmykGrid:
            return kPoints3 * 4;
        case RgbToLevelGrid:
            return kPoints3;
        case CmykToRgbGrid:
            return kPoints4 * 3;
        case RgbToRgbGrid1:
        case RgbToRgbGrid2:
        case RgbToRgbGrid3:
        case RgbToRgbGrid4:
            return kPoints3 * 3;
        default:
            return 0;
    }
}

void CMMData::ResizeBuffers() {
    for (int i = 0; i < GridCount; ++i) buffers[i].resize(GridSize(i));
}

void CMMData::ClearGrids() {
    // Swapping with an empty vector frees the storage, and the size mismatch that follows makes
    // HasGrids false.
    for (int i = 0; i < GridCount; ++i) std::vector<std::uint8_t>().swap(buffers[i]);
}

// True only when every grid holds exactly its GridSize bytes, as after a successful read.
bool CMMData::HasGrids() const {
    for (int i = 0; i < GridCount; ++i)
        if (buffers[i].size() != GridSize(i)) return false;
    return true;
}

bool CMMData::ReadFile(const char* path) {
    // Sizing the buffers first lets ReadLayout write straight into them. A null path or a file
    // that won't open counts as a failure, and any failure discards the partly read grids.
    ResizeBuffers();
    std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
    bool ok = false;
    if (f) {
        FileSource src(f);
        ok = ReadLayout(src, buffers);
        std::fclose(f);
    }
    if (!ok) ClearGrids();
    return ok;
}

bool CMMData::ReadMemory(const void* bytes, std::size_t size) {
    ResizeBuffers();
    bool ok = false;
    if (bytes) {
        MemorySource src(static_cast<const std::uint8_t*>(bytes), size);
        ok = ReadLayout(src, buffers);
    }
    if (!ok) ClearGrids();
    return ok;
}

// Needs tables sized by ColorTables::Resize and every grid at full size, since the expanders index
// both without checks.
void CMMData::BuildCells(ColorTables& tables) const {
    ExpandRgbGrid(buffers[RgbToCmykGrid], 4, tables.rgbToCmyk.data());
    ExpandRgbGrid(buffers[RgbToLevelGrid], 1, tables.rgbToLevel.data());
    for (int t = 0; t < 4; ++t)
        ExpandRgbGrid(buffers[RgbToRgbGrid1 + t], 3, tables.rgbToRgb[t].data());
    ExpandCmykGrid(buffers[CmykToRgbGrid], tables.cmykToRgb.data());
}

void ColorTables::Resize() {
    rgbToCmyk.resize((kRgbCellCount + 1) * kCmykCellBytes);
    for (auto& t : rgbToRgb) t.resize((kRgbCellCount + 1) * kRgbCellBytes);
    rgbToLevel.resize((kRgbCellCount + 1) * kLevelCellBytes);
    cmykToRgb.resize((kCmykCellCount + 1) * kRgbCellBytes);
}

// --- Process-wide tables ---------------------------------------------------

void BuildColorTables(const CMMData& data) {
    // When grids are missing, fallback grids are built into a temporary model, but the level
    // threshold still comes from data. The callback runs before gBuilt is set.
    const bool fallback = !data.HasGrids();
    gTables.Resize();
    if (fallback) {
        CMMData model;
        model.SetFallbackGrids();
        model.BuildCells(gTables);
    } else {
        data.BuildCells(gTables);
    }
    gThresholdWord = ThresholdWordOf(data.levelThreshold);
    gUsedFallback = fallback;
    if (gChangedCallback) gChangedCallback();
    gBuilt = true;
}

void EnsureColorTables() {
    // The tables are built once; after that, every call returns here at once.
    if (gBuilt) return;
    VQGlobal::LoadColorTables();
    // A loader that built nothing must not leave the conversions reading
    // empty tables.
    if (!gBuilt) BuildColorTables(CMMData());
}

const ColorTables& GetColorTables() { return gTables; }
bool ColorTablesBuilt() { return gBuilt; }
bool ColorTablesUseFallback() { return gUsedFallback; }
std::int32_t LevelThresholdWord() { return gThresholdWord; }
void SetColorTablesChangedCallback(void (*callback)()) { gChangedCallback = callback; }
auto GetColorTablesChangedCallback() -> void (*)() { return gChangedCallback; }

// --- Conversions -------------------------------------------------------------

void RgbToCmyk(std::uint16_t r, std::uint16_t g, std::uint16_t b, std::uint16_t& c,
               std::uint16_t& m, std::uint16_t& y, std::uint16_t& k) {
    EnsureColorTables();
    std::uint16_t out[4];
    // Fast path: four fraction bits per component.
    FastRgb16<4>(gTables.rgbToCmyk.data(), kCmykCellBytes, r, g, b, out);
    c = out[0], m = out[1], y = out[2], k = out[3];
}

void RgbToCmykPrecise(std::uint16_t r, std::uint16_t g, std::uint16_t b, std::uint16_t& c,
                      std::uint16_t& m, std::uint16_t& y, std::uint16_t& k) {
    EnsureColorTables();
    std::uint16_t out[4];
    // Uses all twelve fraction bits below the cell bits, with weights that sum to exactly 4096.
    PreciseRgb16<4>(gTables.rgbToCmyk.data(), kCmykCellBytes, r, g, b, out);
    c = out[0], m = out[1], y = out[2], k = out[3];
}

void RgbToCmyk8(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t& c, std::uint8_t& m,
                std::uint8_t& y, std::uint8_t& k) {
    EnsureColorTables();
    std::uint8_t out[4];
    // Eight-bit input: the high nibble picks the cell, the low nibble is the fraction, and the
    // result is not widened to 16 bits.
    FastRgb8<4>(gTables.rgbToCmyk.data(), kCmykCellBytes, r, g, b, out);
    c = out[0], m = out[1], y = out[2], k = out[3];
}

void CmykToRgb(std::uint16_t c, std::uint16_t m, std::uint16_t y, std::uint16_t k, std::uint16_t& r,
               std::uint16_t& g, std::uint16_t& b) {
    EnsureColorTables();
    std::uint32_t v[3];
    // The top four bits pick the record for cyan level hc and its (m, y, k) cell; bits 8 to 11 are
    // the four fractions.
    FastCmyk(CmykRecord(c >> 12, m >> 12, y >> 12, k >> 12), (c >> 8) & 15, (m >> 8) & 15,
             (y >> 8) & 15, (k >> 8) & 15, v);
    // The sums are shifted down by 15 and then widened by 257, as in the 16-bit RGB paths.
    r = static_cast<std::uint16_t>((v[0] >> 15) * 257);
    g = static_cast<std::uint16_t>((v[1] >> 15) * 257);
    b = static_cast<std::uint16_t>((v[2] >> 15) * 257);
}

void CmykToRgb8(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k, std::uint8_t& r,
                std::uint8_t& g, std::uint8_t& b) {
    EnsureColorTables();
    std::uint32_t v[3];
    FastCmyk(CmykRecord(c >> 4, m >> 4, y >> 4, k >> 4), c & 15, m & 15, y & 15, k & 15, v);
    r = static_cast<std::uint8_t>(v[0] >> 15);
    g = static_cast<std::uint8_t>(v[1] >> 15);
    b = static_cast<std::uint8_t>(v[2] >> 15);
}

void CmykToRgbPrecise(std::uint16_t c, std::uint16_t m, std::uint16_t y, std::uint16_t k,
                      std::uint16_t& r, std::uint16_t& g, std::uint16_t& b) {
    EnsureColorTables();
    const std::uint8_t* rec[2];
    rec[0] = CmykRecord(c >> 12, m >> 12, y >> 12, k >> 12);
    rec[1] = rec[0] + kRgbCellBytes;
    const std::uint32_t fc[2] = {4096u - (c & 4095), c & 4095u};
    const std::uint32_t fm[2] = {4096u - (m & 4095), m & 4095u};
    const std::uint32_t fy[2] = {4096u - (y & 4095), y & 4095u};
    const std::uint32_t fk[2] = {4096u - (k & 4095), k & 4095u};
    // Sixteen corners: cyan level, then the (magenta, yellow, black) corner;
    // the corner with every step takes what the truncations left over.
    std::uint32_t w[2][8];
    std::uint32_t sum = 0;
    // Yellow and black are multiplied first, then cyan and magenta, each product truncated to 12
    // bits. With every fraction at 0, only w[0][0] = 4096 is nonzero.
    for (int cl = 0; cl < 2; ++cl) {
        for (int n = 0; n < 8; ++n) {
            if (cl == 1 && n == 7) break;
            const std::uint32_t yk = (fy[n >> 1 & 1] * fk[n & 1]) >> 12;
            const std::uint32_t cm = (fc[cl] * fm[n >> 2 & 1]) >> 12;
            w[cl][n] = (yk * cm) >> 12;
            sum += w[cl][n];
        }
    }
    // The corner high in all four inputs takes the remainder, so the sixteen weights sum to
    // exactly 4096.
    w[1][7] = 4096 - sum;
    std::uint16_t* out[3] = {&r, &g, &b};
    for (int ch = 0; ch < 3; ++ch) {
        std::uint32_t v = 0;
        for (int cl = 0; cl < 2; ++cl)
            for (int n = 0; n < 8; ++n) v += w[cl][n] * (rec[cl][8 * ch + n] * 257u);
        *out[ch] = static_cast<std::uint16_t>(v >> 12);
    }
}

// The caller supplies one of the RGB-to-RGB cell tables, which is read with 4-bit fractions.
void MapRGBThroughTable(const std::uint8_t* table, std::uint16_t& r, std::uint16_t& g,
                        std::uint16_t& b) {
    EnsureColorTables();
    std::uint16_t out[3];
    FastRgb16<3>(table, kRgbCellBytes, r, g, b, out);
    r = out[0], g = out[1], b = out[2];
}

void MapRGBTable1(std::uint16_t& r, std::uint16_t& g, std::uint16_t& b) {
    // Building first matters here: data() is read before MapRGBThroughTable's own check, and on
    // the first call it would otherwise point into an empty table.
    EnsureColorTables();
    MapRGBThroughTable(gTables.rgbToRgb[0].data(), r, g, b);
}

void MapRGBTable2(std::uint16_t& r, std::uint16_t& g, std::uint16_t& b) {
    // Builds first for the same reason as MapRGBTable1.
    EnsureColorTables();
    MapRGBThroughTable(gTables.rgbToRgb[1].data(), r, g, b);
}

void MapRGBTable4(std::uint16_t& r, std::uint16_t& g, std::uint16_t& b) {
    // Builds first for the same reason as MapRGBTable1.
    EnsureColorTables();
    MapRGBThroughTable(gTables.rgbToRgb[3].data(), r, g, b);
}

void MapRGBTable4Precise(std::uint16_t& r, std::uint16_t& g, std::uint16_t& b) {
    EnsureColorTables();
    std::uint16_t out[3];
    // Twelve-bit interpolation through the fourth RGB-to-RGB table.
    PreciseRgb16<3>(gTables.rgbToRgb[3].data(), kRgbCellBytes, r, g, b, out);
    r = out[0], g = out[1], b = out[2];
}

void MapRGBThroughTable8(const std::uint8_t* table, std::uint8_t& r, std::uint8_t& g,
                         std::uint8_t& b) {
    EnsureColorTables();
    std::uint8_t out[3];
    FastRgb8<3>(table, kRgbCellBytes, r, g, b, out);
    r = out[0], g = out[1], b = out[2];
}

void MapRGBTable1_8(std::uint8_t& r, std::uint8_t& g, std::uint8_t& b) {
    // Builds first for the same reason as MapRGBTable1.
    EnsureColorTables();
    MapRGBThroughTable8(gTables.rgbToRgb[0].data(), r, g, b);
}

void MapRGBTable2_8(std::uint8_t& r, std::uint8_t& g, std::uint8_t& b) {
    EnsureColorTables();
    MapRGBThroughTable8(gTables.rgbToRgb[1].data(), r, g, b);
}

std::uint16_t RgbToLevel(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    EnsureColorTables();
    std::uint16_t level;
    FastRgb16<1>(gTables.rgbToLevel.data(), kLevelCellBytes, r, g, b, &level);
    return level;
}

bool IsBelowLevelThreshold(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    // Compares the 16-bit level with the threshold word; with the default of 0.15, this is level <
    // 9830.
    return RgbToLevel(r, g, b) < gThresholdWord;
}

std::uint8_t RgbToLevel8(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    EnsureColorTables();
    std::uint8_t level;
    FastRgb8<1>(gTables.rgbToLevel.data(), kLevelCellBytes, r, g, b, &level);
    return level;
}

bool IsBelowLevelThreshold8(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Integer division cuts the threshold to 8 bits: 9830 / 256 = 38, so an 8-bit level below 38
    // counts as below.
    return RgbToLevel8(r, g, b) < gThresholdWord / 256;
}

}  // namespace VQ
