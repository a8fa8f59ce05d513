#include "artfilters/filters/filter_gpen.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <immintrin.h>
#include <new>
#include <utility>
#include <vector>

#include "artfilters/artfilters_texts.h"
#include "artfilters/filters/painterly_common.h"
#include "engine/core/fcolor.h"
#include "engine/core/msvc_runtime.h"
#include "engine/core/parallel_pieces.h"

namespace {

// Steps of the four directions: down right, up right, vertical, horizontal.
constexpr int kGPenSteps[4][2] = {{1, 1}, {-1, 1}, {0, 1}, {1, 0}};
// Pixels darker than this get a dot.
constexpr int kGPenDotTone = 2048;
// A black and white canvas's pixels: untouched, white or black.
constexpr std::uint8_t kGPenCanvasWhite = 1, kGPenCanvasBlack = 2;

// The tone of a mean sample: darkened by k, then two thirds of that up to
// 32768 and one and a half times above.
int GPenToneOfMean(float k, int mean) {
    const int b = VQ::TruncToInt(k * static_cast<float>(mean));
    return b <= 32768 ? VQ::TruncToInt(b * 0.6666666666666666) : VQ::TruncToInt(b * 1.5);
}

}  // namespace

FilterGPen::FilterGPen(int typeValue, int amountValue, int sizeValue, int directionValue)
    : FilterCommonBuff(VQ::Texts::GPenFilterName),
      type(typeValue),
      amount(amountValue),
      size(sizeValue),
      direction(directionValue),
      k(2.02f - 0.02f * static_cast<float>(amountValue)) {}

bool FilterGPen::GetFillColor(VQ::FBitmap*, VQ::FBitmap*, VQ::FColor& out, std::uint16_t* alpha) {
    out = VQ::FColor(VQ::WRGBColor(0xFFFF, 0xFFFF, 0xFFFF));
    if (alpha) *alpha = 0xFFFF;
    return true;
}

void FilterGPen::GetMargins(std::int32_t* top, std::int32_t* bottom, std::int32_t* left, std::int32_t* right,
                            std::int32_t* rowStep, std::int32_t* mergeKind) {
    *top = size;
    *bottom = 2 * size;
    *left = *right = size;
    *rowStep = size;
    *mergeKind = 1;
    VQ::MsSrand(PainterlySeedSeconds());
    bandCounter = 0;
    tonesBand_ = -1;
}

int FilterGPen::Tone(int x, int y) const {
    // Strokes stay within the margins; anything further reads the nearest.
    x = std::clamp(x, -size, W_ + size - 1);
    y = std::clamp(y, -size, 2 * size - 1);
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * stride_ + x;
    return GPenToneOfMean(k, (input_[0][at] + input_[1][at] + input_[2][at]) / 3);
}

void FilterGPen::Paint(bool dark, int sx, int sy, int x, int y) {
    const int row = bandCounter * size + y;
    if (x < 0 || x >= W_ || row < 0 || row >= H_) return;
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * stride_ + x;
    output_[0][at] = dataOfColor.red;
    output_[1][at] = dataOfColor.green;
    output_[2][at] = dataOfColor.blue;
    if (paintProbe) paintProbe(dark, sx, bandCounter * size + sy, x, row);
}

void FilterGPen::Stroke(bool dark, int x, int y, int length) {
    const int dx = kGPenSteps[direction][0], dy = kGPenSteps[direction][1];
    Paint(dark, x, y, x, y);
    for (int i = 1; i < length; ++i) {
        const int px = x + i * dx, py = y + i * dy;
        const int tone = Tone(px, py);
        // Dark strokes keep to pixels at least as dark, light ones to
        // pixels at least as light.
        if (dark ? tone > threshold : tone < threshold) break;
        Paint(dark, x, y, px, py);
    }
}

void FilterGPen::DarkStroke(int x, int y, int length) {
    if (bandCounter * size + y < 0) return;
    dataOfColor = type == 1 ? ColourAt(x, y) : ColorWRGB(0, 0, 0);
    Stroke(true, x, y, length);
}

void FilterGPen::LightStroke(int x, int y, int length) {
    dataOfColor = LightColourAt(x, y);
    Stroke(false, x, y, length);
}

namespace {

// Columns of the output a piece of the painting keeps to (1 << this): the
// tones and output rows it touches stay in the cache.
constexpr int kGPenPieceShift = 7;

// n mod d for draws n of 0 .. 32767 and d of 1 .. 2^24, by a multiply:
// with m = ceil(2^40 / d), n m / 2^40 stays below the next whole number
// above n / d, so the quotient comes out exact.
struct GPenModulo {
    explicit GPenModulo(int divisor)
        : d(static_cast<std::uint64_t>(divisor)), m(((std::uint64_t{1} << 40) + d - 1) / d) {}
    int operator()(int n) const {
        const std::uint64_t q = (static_cast<std::uint64_t>(n) * m) >> 40;
        return n - static_cast<int>(q * d);
    }
    std::uint64_t d, m;
};

// Bands the tone plane slides over at most before it moves back; the
// samples read past a stroke's reach by the wide walk.
constexpr std::size_t kGPenSlackBands = 6;
constexpr std::size_t kGPenPad = 32;

int GPenStayPlain(const std::uint16_t* t, int length, int threshold, bool dark) {
    // Light strokes compare the tones turned over: one compare for both.
    const unsigned flip = dark ? 0u : 0xFFFFu;
    const unsigned limit = static_cast<unsigned>(threshold) ^ flip;
    int n = 1;
    while (n < length && (t[n] ^ flip) <= limit) ++n;
    return n;
}

__attribute__((target("avx2"))) inline int GPenStayWide(const std::uint16_t* t, int length, int threshold, bool dark) {
    const __m256i flip = _mm256_set1_epi16(static_cast<short>(dark ? 0 : -1));
    const __m256i limit = _mm256_set1_epi16(static_cast<short>(static_cast<unsigned>(threshold) ^ (dark ? 0u : 0xFFFFu)));
    for (int n = 1; n < length; n += 16) {
        const __m256i v = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + n)), flip);
        // Stays where v <= limit, that is where v - limit saturates to 0.
        const __m256i stay = _mm256_cmpeq_epi16(_mm256_subs_epu16(v, limit), _mm256_setzero_si256());
        const unsigned leave = ~static_cast<unsigned>(_mm256_movemask_epi8(stay));
        if (leave != 0) return std::min(length, n + (__builtin_ctz(leave) >> 1));
    }
    return length;
}

// Strokes up to this long are walked and painted without a branch on
// where they end: every tone they can reach compared, every canvas byte
// they can reach blended.
constexpr int kGPenShortStroke = 63;

// The stay of each of 32 tones from t (the tones turned over for light
// strokes), a bit each in order.
__attribute__((target("avx2"))) inline std::uint32_t GPenStays32(const std::uint16_t* t, __m256i flip, __m256i limit) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i a = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t)), flip);
    const __m256i b = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + 16)), flip);
    const __m256i sa = _mm256_cmpeq_epi16(_mm256_subs_epu16(a, limit), zero);
    const __m256i sb = _mm256_cmpeq_epi16(_mm256_subs_epu16(b, limit), zero);
    // Packed per 128-bit lane: a0-7 b0-7 a8-15 b8-15, put back in order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi16(sa, sb), 0xD8);
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(packed));
}

// As GPenStayWide for a stroke of 2 .. kGPenShortStroke places, without a
// branch on where it ends. Reads up to 31 tones past the stroke's reach.
__attribute__((target("avx2"))) inline int GPenStayShort(const std::uint16_t* t, int length, int threshold, bool dark) {
    // The kinds differ at random: the flip made without a branch.
    const unsigned flipBits = (static_cast<unsigned>(dark) - 1u) & 0xFFFFu;
    const __m256i flip = _mm256_set1_epi16(static_cast<short>(flipBits));
    const __m256i limit = _mm256_set1_epi16(static_cast<short>(static_cast<unsigned>(threshold) ^ flipBits));
    std::uint64_t stays = GPenStays32(t, flip, limit);
    if (length > 32) stays |= std::uint64_t{GPenStays32(t + 32, flip, limit)} << 32;
    // The first place is painted whatever its tone; none past the length.
    const std::uint64_t leaves = (~stays & ~std::uint64_t{1}) | (~std::uint64_t{0} << length);
    return __builtin_ctzll(leaves);
}

// v over canvas bytes [from, to) of a stroke of up to kGPenShortStroke
// places from c, the bytes around them (up to 62 past c) rewritten with
// what they held.
__attribute__((target("avx2"))) inline void GPenFillShort(std::uint8_t* c, int from, int to, std::uint8_t v,
                                                          int length) {
    const __m256i starts = _mm256_set1_epi8(static_cast<char>(from));
    const __m256i ends = _mm256_set1_epi8(static_cast<char>(to));
    const __m256i value = _mm256_set1_epi8(static_cast<char>(v));
    const __m256i steps = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                           21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    const auto within = [&](__m256i i) __attribute__((target("avx2"))) {
        return _mm256_andnot_si256(_mm256_cmpgt_epi8(starts, i), _mm256_cmpgt_epi8(ends, i));
    };
    __m256i* const first = reinterpret_cast<__m256i*>(c);
    _mm256_storeu_si256(first, _mm256_blendv_epi8(_mm256_loadu_si256(first), value, within(steps)));
    if (length > 32) {
        __m256i* const second = reinterpret_cast<__m256i*>(c + 32);
        const __m256i more = _mm256_add_epi8(steps, _mm256_set1_epi8(32));
        _mm256_storeu_si256(second, _mm256_blendv_epi8(_mm256_loadu_si256(second), value, within(more)));
    }
}

std::atomic<bool> gGPenWideAllowed{true};

}  // namespace

bool GPenWideWalk() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has && gGPenWideAllowed.load(std::memory_order_relaxed);
}

void SetGPenWideWalk(bool allowed) { gGPenWideAllowed.store(allowed, std::memory_order_relaxed); }

int GPenStayLength(const std::uint16_t* tones, int length, int threshold, bool dark, bool wide) {
    if (length <= 1) return 1;
    static const bool has = __builtin_cpu_supports("avx2");
    return wide && has ? GPenStayWide(tones, length, threshold, dark) : GPenStayPlain(tones, length, threshold, dark);
}

namespace {

void GPenRanksPlain(const std::uint16_t* r, const std::uint16_t* g, const std::uint16_t* b, const std::uint16_t* table,
                    std::uint16_t* out, int n) {
    for (int x = 0; x < n; ++x) out[x] = table[(r[x] + g[x] + b[x]) / 3];
}

// Eight sums of three samples divided by three: the high half of each sum
// times ceil(2^33 / 3), exact for any 32-bit sum.
__attribute__((target("avx2"))) inline __m256i GPenThirds(__m256i sum) {
    const __m256i magic = _mm256_set1_epi32(static_cast<int>(0xAAAAAAABu));
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(sum, magic), 33);
    const __m256i odd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(sum, 32), magic), 33);
    return _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
}

__attribute__((target("avx2"))) inline __m256i GPenWiden8(const std::uint16_t* p) {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

__attribute__((target("avx2"))) void GPenRanksWide(const std::uint16_t* r, const std::uint16_t* g,
                                                   const std::uint16_t* b, const std::uint16_t* table,
                                                   std::uint16_t* out, int n) {
    // The means sixteen at a time, then each looked up on its own (a
    // gather is slower here than the plain loads).
    alignas(32) std::uint16_t means[16];
    int x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m256i lo = GPenThirds(
            _mm256_add_epi32(_mm256_add_epi32(GPenWiden8(r + x), GPenWiden8(g + x)), GPenWiden8(b + x)));
        const __m256i hi = GPenThirds(
            _mm256_add_epi32(_mm256_add_epi32(GPenWiden8(r + x + 8), GPenWiden8(g + x + 8)), GPenWiden8(b + x + 8)));
        // Packed per 128-bit lane: lo0-3 hi0-3 lo4-7 hi4-7, put back in order.
        _mm256_store_si256(reinterpret_cast<__m256i*>(means),
                           _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8));
        for (int j = 0; j < 16; ++j) out[x + j] = table[means[j]];
    }
    GPenRanksPlain(r + x, g + x, b + x, table, out + x, n - x);
}

}  // namespace

void GPenRanksOfMeans(const std::uint16_t* r, const std::uint16_t* g, const std::uint16_t* b,
                      const std::uint16_t* table, std::uint16_t* out, int n, bool wide) {
    static const bool has = __builtin_cpu_supports("avx2");
    (wide && has ? GPenRanksWide : GPenRanksPlain)(r, g, b, table, out, n);
}

void FilterGPen::MakeTones() {
    // A tone depends on the mean of the three samples alone and only grows
    // with it: the band keeps each tone's rank among the tones (half the
    // memory of the tone), which orders as the tones do. Tables of the
    // ranks, the tones and the ranks below twice each draw, made once.
    if (rankOfMean_.empty()) {
        rankOfMean_.resize(65536);
        toneOfRank_.clear();
        for (int mean = 0; mean < 65536; ++mean) {
            const int tone = GPenToneOfMean(k, mean);
            if (toneOfRank_.empty() || toneOfRank_.back() != tone) toneOfRank_.push_back(tone);
            rankOfMean_[static_cast<std::size_t>(mean)] = static_cast<std::uint16_t>(toneOfRank_.size() - 1);
        }
        const auto ranksBelow = [&](int tone) {
            return static_cast<std::uint32_t>(std::lower_bound(toneOfRank_.begin(), toneOfRank_.end(), tone) -
                                              toneOfRank_.begin());
        };
        // Twice the draw only grows: one walk up the tones answers every
        // draw.
        darkBelow_.resize(32768);
        std::size_t below = 0;
        for (int draw = 0; draw < 32768; ++draw) {
            while (below < toneOfRank_.size() && toneOfRank_[below] < 2 * draw) ++below;
            darkBelow_[static_cast<std::size_t>(draw)] = static_cast<std::uint32_t>(below);
        }
        // Half the memory when every count fits 16 bits (fewer than 65536
        // tones).
        darkBelow16_.clear();
        if (toneOfRank_.size() < 65536) darkBelow16_.assign(darkBelow_.begin(), darkBelow_.end());
        dotRanks_ = ranksBelow(kGPenDotTone);
    }
    // The tones of every place a stroke can read (rows -size .. 2 size - 1,
    // columns -size .. W + size - 1; ToneAt clamps to these), laid in lines
    // along the strokes' direction so that a stroke reads them in a row:
    // lines of y - x, x + y, x (3 size places each, by y) or y (by x).
    const int width = W_ + 2 * size;
    const std::ptrdiff_t line = direction == 3 ? width : 3 * size;
    std::ptrdiff_t lines = 0;
    switch (direction) {
    case 0:
        toneX_ = -line, toneY_ = line + 1, tone0_ = std::ptrdiff_t{width - 1} * line + size;
        lines = W_ + 5 * size - 1;
        break;
    case 1:
        toneX_ = line, toneY_ = line + 1, tone0_ = std::ptrdiff_t{2} * size * line + size;
        lines = W_ + 5 * size - 1;
        break;
    case 2:
        toneX_ = line, toneY_ = 1, tone0_ = std::ptrdiff_t{size} * line + size;
        lines = width;
        break;
    default:
        toneX_ = 1, toneY_ = line, tone0_ = std::ptrdiff_t{size} * line + size;
        lines = 3 * size;
        break;
    }
    // The band before this one read the first two thirds of them already:
    // the same places lie size rows up, one shift further on.
    const bool reuse = tonesBand_ >= 0 && tonesBand_ + 1 == bandCounter && planeWidth_ == width && !toneBuf_.empty();
    planeWidth_ = width;
    tonesBand_ = bandCounter;
    toneSpan_ = static_cast<std::size_t>(lines * line);
    toneShift_ = static_cast<std::size_t>(size * toneY_);
    int first = -size;
    if (reuse) {
        toneAt_ += toneShift_;
        if (toneAt_ + toneSpan_ + kGPenPad > toneBuf_.size()) {
            std::memmove(toneBuf_.data(), toneBuf_.data() + toneAt_, (toneSpan_ - toneShift_) * sizeof(std::uint16_t));
            toneAt_ = 0;
        }
        for (int y = 0; y < size; ++y) dotRows_[static_cast<std::size_t>(y)].swap(dotRows_[static_cast<std::size_t>(y + size)]);
        first = size;
    } else {
        // Slack of up to half the plane (a shift is a third of it across).
        const std::size_t slack = std::clamp<std::size_t>(toneSpan_ / (2 * toneShift_), 1, kGPenSlackBands);
        toneBuf_.assign(toneSpan_ + slack * toneShift_ + kGPenPad, 0);
        toneAt_ = 0;
        dotRows_.resize(static_cast<std::size_t>(2 * size));
    }
    // The black and white canvas lies as the tones do, blank at each band,
    // with room either side for the blocks its rows are turned back in.
    if (paintNow_) {
        canvasFront_ = direction == 3 ? 64 : 64 * static_cast<std::size_t>(line + 1) + 64;
        if (canvas_.size() < toneBuf_.size() + 2 * canvasFront_) canvas_.assign(toneBuf_.size() + 2 * canvasFront_, 0);
        std::memset(canvas_.data() + canvasFront_ + toneAt_, 0, toneSpan_);
    }
    const std::uint16_t* table = rankOfMean_.data();
    const std::uint32_t dotRanks = dotRanks_;
    const int rows = 2 * size - first;
    const bool across = direction == 3;
    if (!across) newRows_.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(width));
    // Plane row y (from -size): the tones of source row y (in place across,
    // else in the rows to turn), and the columns of its dots.
    const int reach = size, columns = W_ + size;
    const bool wide = GPenWideWalk();
    const auto rowsOf = [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            std::uint16_t* const out = across ? toneBuf_.data() + ToneIndex(-size, y)
                                              : newRows_.data() + static_cast<std::size_t>(y - first) * width;
            const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) * stride_;
            const std::uint16_t* r = input_[0] + row;
            const std::uint16_t* g = input_[1] + row;
            const std::uint16_t* b = input_[2] + row;
            GPenRanksOfMeans(r - reach, g - reach, b - reach, table, out, columns + reach, wide);
            if (y < 0) continue;
            std::vector<int>& dots = dotRows_[static_cast<std::size_t>(y)];
            dots.clear();
            // Dots are rare: 16 tones at a time passed over unless one of
            // them makes a dot.
            const std::uint16_t* const tones = out + reach;
            const int w = columns - reach;
            if (dotRanks == 0) continue;
            const __m128i limit = _mm_set1_epi16(static_cast<short>(dotRanks - 1));
            int x = 0;
            for (; x + 16 <= w; x += 16) {
                // A dot where the tone does not pass dotRanks - 1.
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tones + x));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tones + x + 8));
                const __m128i zero = _mm_setzero_si128();
                const __m128i below = _mm_or_si128(_mm_cmpeq_epi16(_mm_subs_epu16(a, limit), zero),
                                                   _mm_cmpeq_epi16(_mm_subs_epu16(b, limit), zero));
                if (_mm_movemask_epi8(below) == 0) continue;
                for (int j = 0; j < 16; ++j)
                    if (tones[x + j] < dotRanks) dots.push_back(x + j);
            }
            for (; x < w; ++x)
                if (tones[x] < dotRanks) dots.push_back(x);
        }
    };
    // The new rows turned into the lines: the line through (x0, first)
    // holds the places (x0 + i dx, first + i) one after another.
    const int dx = kGPenSteps[direction][0];
    const int x0From = dx > 0 ? -size - rows + 1 : -size, x0To = dx < 0 ? W_ + size + rows - 1 : W_ + size;
    const std::ptrdiff_t srcStep = width + dx;
    // Steps i of the line through (x0, first) whose x0 + i dx lies within
    // the columns.
    const auto within = [&](int x0) {
        if (dx > 0) return std::pair(std::max(0, -size - x0), std::min(rows, W_ + size - x0));
        if (dx < 0) return std::pair(std::max(0, x0 - (W_ + size - 1)), std::min(rows, x0 + size + 1));
        return std::pair(0, rows);
    };
    const auto turnLine = [&](int x0, int i0, int i1) {
        if (i0 >= i1) return;
        const std::uint16_t* src = newRows_.data() + static_cast<std::ptrdiff_t>(i0) * width + (x0 + i0 * dx + size);
        std::uint16_t* dst = toneBuf_.data() + ToneIndex(x0 + i0 * dx, first + i0);
        for (int i = i0; i < i1; ++i, src += srcStep) *dst++ = *src;
    };
    const auto turn = [&](int from, int to) {
        // Eight lines at a time, their common steps eight by eight turned
        // in registers: eight places of a row in, eight of a line out.
        int x0 = from;
        for (; x0 + 8 <= to; x0 += 8) {
            int lo = 0, hi = rows;
            std::pair<int, int> steps[8];
            for (int a = 0; a < 8; ++a) {
                steps[a] = within(x0 + a);
                lo = std::max(lo, steps[a].first), hi = std::min(hi, steps[a].second);
            }
            const int blocks = hi > lo ? (hi - lo) / 8 : 0;
            const int mid = lo + blocks * 8;
            for (int a = 0; a < 8; ++a) {
                if (blocks == 0) {
                    turnLine(x0 + a, steps[a].first, steps[a].second);
                    continue;
                }
                turnLine(x0 + a, steps[a].first, lo);
                turnLine(x0 + a, mid, steps[a].second);
            }
            if (blocks == 0) continue;
            std::uint16_t* dst[8];
            for (int a = 0; a < 8; ++a) dst[a] = toneBuf_.data() + ToneIndex(x0 + a + lo * dx, first + lo);
            const std::uint16_t* src = newRows_.data() + static_cast<std::ptrdiff_t>(lo) * width + (x0 + lo * dx + size);
            for (int block = 0; block < blocks; ++block, src += 8 * srcStep) {
                __m128i r[8];
                for (int b = 0; b < 8; ++b) r[b] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + b * srcStep));
                const __m128i t0 = _mm_unpacklo_epi16(r[0], r[1]), t1 = _mm_unpackhi_epi16(r[0], r[1]);
                const __m128i t2 = _mm_unpacklo_epi16(r[2], r[3]), t3 = _mm_unpackhi_epi16(r[2], r[3]);
                const __m128i t4 = _mm_unpacklo_epi16(r[4], r[5]), t5 = _mm_unpackhi_epi16(r[4], r[5]);
                const __m128i t6 = _mm_unpacklo_epi16(r[6], r[7]), t7 = _mm_unpackhi_epi16(r[6], r[7]);
                const __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2);
                const __m128i u2 = _mm_unpacklo_epi32(t1, t3), u3 = _mm_unpackhi_epi32(t1, t3);
                const __m128i u4 = _mm_unpacklo_epi32(t4, t6), u5 = _mm_unpackhi_epi32(t4, t6);
                const __m128i u6 = _mm_unpacklo_epi32(t5, t7), u7 = _mm_unpackhi_epi32(t5, t7);
                const __m128i columns8[8] = {_mm_unpacklo_epi64(u0, u4), _mm_unpackhi_epi64(u0, u4),
                                             _mm_unpacklo_epi64(u1, u5), _mm_unpackhi_epi64(u1, u5),
                                             _mm_unpacklo_epi64(u2, u6), _mm_unpackhi_epi64(u2, u6),
                                             _mm_unpacklo_epi64(u3, u7), _mm_unpackhi_epi64(u3, u7)};
                for (int a = 0; a < 8; ++a)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst[a] + block * 8), columns8[a]);
            }
        }
        for (; x0 < to; ++x0) {
            const auto [i0, i1] = within(x0);
            turnLine(x0, i0, i1);
        }
    };
    const int threads = VQ::ParallelThreads();
    if (threads <= 1 || std::int64_t{rows} * width < (1 << 16)) {
        rowsOf(first, 2 * size);
        if (!across) turn(x0From, x0To);
        return;
    }
    const int pieces = std::min(rows, threads * 2);
    VQ::ParallelPieces(pieces, [&](int p) {
        rowsOf(first + static_cast<int>(std::int64_t{rows} * p / pieces),
               first + static_cast<int>(std::int64_t{rows} * (p + 1) / pieces));
    });
    if (across) return;
    const int starts = x0To - x0From;
    VQ::ParallelPieces(threads * 2, [&](int p) {
        turn(x0From + static_cast<int>(std::int64_t{starts} * p / (threads * 2)),
             x0From + static_cast<int>(std::int64_t{starts} * (p + 1) / (threads * 2)));
    });
}

int FilterGPen::ToneAt(int x, int y) const {
    return *ToneRef(std::clamp(x, -size, W_ + size - 1), std::clamp(y, -size, 2 * size - 1));
}

ColorWRGB FilterGPen::ColourAt(int x, int y) const {
    const std::ptrdiff_t at =
        static_cast<std::ptrdiff_t>(std::clamp(y, -size, 2 * size - 1)) * stride_ + std::clamp(x, -size, W_ + size - 1);
    return ColorWRGB(input_[0][at], input_[1][at], input_[2][at]);
}

ColorWRGB FilterGPen::LightColourAt(int x, int y) const {
    ColorWRGB colour(0xFFFF, 0xFFFF, 0xFFFF);
    if (type != 1) return colour;
    const int pick = VQ::MsRand() % 3;
    if (pick >= 2) return colour;
    const ColorWRGB at = ColourAt(x, y);
    VQ::ColorHSV hsv = VQ::ColorHSV::FromRGB(at.red, at.green, at.blue);
    // Paler and lighter: half or a quarter of the saturation, the value
    // half or three quarters of the way to 100.
    const float keep = pick == 0 ? 0.5f : 0.25f;
    hsv.saturation = std::clamp(hsv.saturation * keep, 0.0f, 100.0f);
    hsv.value = std::clamp(hsv.value + (100.0f - hsv.value) * (1.0f - keep), 0.0f, 100.0f);
    std::uint16_t rgb[3];
    PainterlyHsvToRgb(hsv.hue, hsv.saturation, hsv.value, rgb);
    return ColorWRGB(rgb[0], rgb[1], rgb[2]);
}

void FilterGPen::Emit(const GPenStroke& s) {
    if (!paintNow_) {
        strokes_.push_back(s);
        return;
    }
    CanvasStroke(s);
    dataOfColor = s.colour;
}

void FilterGPen::DrawStrokes() {
    // The strokes in order: where they start, their kind and colour depend
    // on the picture and the draws alone, never on what earlier strokes
    // painted, so the draws are made first and the painting follows,
    // except for black and white strokes: each is painted when known, on
    // this thread, from a canvas that stays in cache (faster than handing
    // the strokes to pieces of columns on other threads).
    strokes_.clear();
    // Dots on the very dark pixels.
    for (int y = 0; y < size; ++y) {
        for (const int x : dotRows_[static_cast<std::size_t>(y)]) {
            const int rank = *ToneRef(x, y);
            threshold = toneOfRank_[static_cast<std::size_t>(rank)];
            if (bandCounter * size + y >= 0)
                Emit({x, y, 2, true, rank, type == 1 ? ColourAt(x, y) : ColorWRGB(0, 0, 0)});
        }
    }
    // Hatching.
    const int rounds = std::max(size / 4, 1);
    if (type == 1) {
        const GPenModulo rows(2 * size), columns(W_);
        for (int stroke = 0; stroke < rounds * W_; ++stroke) {
            const int y = rows(VQ::MsRand()) - size;
            const int x = columns(VQ::MsRand());
            HatchingStroke(x, y, VQ::MsRand());
        }
    } else if (paintNow_) {
        if (GPenWideWalk())
            HatchAndPaintWide(rounds * W_);
        else
            HatchAndPaintPortable(rounds * W_);
    } else {
        HatchInBlackAndWhite(rounds * W_);
    }
    if (!strokes_.empty()) dataOfColor = strokes_.back().colour;
    if (paintNow_) {
        // The painted pixels of the band's rows within the picture.
        const int rowBase = bandCounter * size;
        CanvasToRows(std::max(-size, -rowBase), std::min(2 * size, H_ - rowBase));
    }
}

void FilterGPen::HatchingStroke(int x, int y, int draw) {
    // Within the tones: y from -size, x from 0.
    const int rank = *ToneRef(x, y);
    threshold = toneOfRank_[static_cast<std::size_t>(rank)];
    if (threshold < 2 * draw) {
        if (bandCounter * size + y >= 0)
            Emit({x, y, size, true, rank, type == 1 ? ColourAt(x, y) : ColorWRGB(0, 0, 0)});
        return;
    }
    const ColorWRGB colour = LightColourAt(x, y);
    Emit({x, y, size, false, rank, colour});
}

namespace {

// Steps i (of 0 .. n - 1) whose place start + i * step lies in [lo, hi).
std::pair<int, int> GPenStepsWithin(int start, int step, int n, int lo, int hi) {
    if (step == 0) return start >= lo && start < hi ? std::pair(0, n) : std::pair(0, 0);
    const int a = step > 0 ? lo - start : start - hi + 1;
    const int b = step > 0 ? hi - start : start - lo + 1;
    return {std::max(0, a), std::min(n, b)};
}


// The runtime generator's steps: one, two and three at once.
constexpr std::uint32_t kGPenA1 = 214013u, kGPenC1 = 2531011u;
constexpr std::uint32_t kGPenA2 = kGPenA1 * kGPenA1, kGPenC2 = kGPenC1 * kGPenA1 + kGPenC1;
constexpr std::uint32_t kGPenA3 = kGPenA2 * kGPenA1, kGPenC3 = kGPenC2 * kGPenA1 + kGPenC1;

}  // namespace

template <class Table, class Stay, class Fill>
inline __attribute__((always_inline)) void FilterGPen::HatchAndPaint(int count, const Table* darkBelow, Stay stay,
                                                                     Fill fill) {
    // Black and white strokes on one thread, a byte a pixel (white or
    // black) on a canvas laid as the tones are. Three draws a place, taken
    // from the generator's state (and handed back after). A stroke's length
    // depends on the tones alone: the lengths are walked in the order the
    // places lie in the tones, so that the tones a walk reads stay in the
    // cache; then the strokes are painted in their own order.
    const GPenModulo rows(2 * size), columns(W_);
    std::uint32_t state = VQ::MsRandState();
    std::uint8_t* const canvas = canvas_.data() + canvasFront_ + ToneIndex(0, 0);
    const int dx = kGPenSteps[direction][0], dy = kGPenSteps[direction][1];
    const std::uint16_t* const toneOrigin = ToneRef(0, 0);
    const std::ptrdiff_t toneX = toneX_, toneY = toneY_;
    const int reach = size;
    // Where the places can lie in the tones (x of 0 .. W - 1, y of -size ..
    // size - 1), in pieces of 2^shift samples, at most 128 of them.
    const std::ptrdiff_t cornerA = -reach * toneY, cornerB = static_cast<std::ptrdiff_t>(W_ - 1) * toneX - reach * toneY;
    const std::ptrdiff_t cornerC = (reach - 1) * toneY, cornerD = static_cast<std::ptrdiff_t>(W_ - 1) * toneX + (reach - 1) * toneY;
    const std::ptrdiff_t lo = std::min({cornerA, cornerB, cornerC, cornerD});
    const std::ptrdiff_t hi = std::max({cornerA, cornerB, cornerC, cornerD});
    int shift = 0;
    while (((hi - lo) >> shift) >= 127) ++shift;
    const int pieces = static_cast<int>((hi - lo) >> shift) + 1;
    places_.resize(static_cast<std::size_t>(count));
    pieceOf_.resize(static_cast<std::size_t>(count));
    pieceStarts_.assign(static_cast<std::size_t>(pieces) + 1, 0);
    for (int j = 0; j < count; ++j) {
        const std::uint32_t s1 = state * kGPenA1 + kGPenC1, s2 = state * kGPenA2 + kGPenC2;
        state = state * kGPenA3 + kGPenC3;
        GPenPlace& p = places_[static_cast<std::size_t>(j)];
        p.y = rows(static_cast<int>((s1 >> 16) & 0x7FFF)) - reach;
        p.x = columns(static_cast<int>((s2 >> 16) & 0x7FFF));
        // The ranks dark below, looked up here where the draws stream by
        // rather than amid the walks.
        p.draw = static_cast<int>(darkBelow[(state >> 16) & 0x7FFF]);
        const auto piece = static_cast<std::uint16_t>((p.x * toneX + p.y * toneY - lo) >> shift);
        pieceOf_[static_cast<std::size_t>(j)] = piece;
        ++pieceStarts_[piece + 1u];
    }
    VQ::MsSrand(state);
    for (int q = 0; q < pieces; ++q) pieceStarts_[q + 1u] += pieceStarts_[static_cast<std::size_t>(q)];
    sorted_.resize(static_cast<std::size_t>(count));
    const int rowBase = bandCounter * size;
    // Places whose whole reach lies in the picture: x and the band's rows
    // (a stroke never reaches below 2 size - 1).
    const int xLo = std::max(0, -(size - 1) * dx), xHi = W_ - std::max(0, (size - 1) * dx);
    const int yLo = -rowBase, yHi = H_ - rowBase - (size - 1) * dy;
    // Each sorted place: its tone's offset (32 bits on this path), the
    // ranks dark below, its index, and whether its reach lies within.
    for (int j = 0; j < count; ++j) {
        const GPenPlace& p = places_[static_cast<std::size_t>(j)];
        const bool within = p.x >= xLo && p.x < xHi && p.y >= yLo && p.y < yHi;
        sorted_[pieceStarts_[pieceOf_[static_cast<std::size_t>(j)]]++] = {
            static_cast<std::int32_t>(p.x * toneX + p.y * toneY), static_cast<std::uint32_t>(p.draw),
            static_cast<std::uint32_t>(j) | (within ? 0u : 0x80000000u)};
    }
    spans_.resize(static_cast<std::size_t>(count));
    for (const GPenSortedPlace& sp : sorted_) {
        const std::ptrdiff_t at = sp.at;
        const int rank = toneOrigin[at];
        const bool dark = static_cast<std::uint32_t>(rank) < sp.below;
        const std::size_t j = sp.j & 0x7FFFFFFFu;
        GPenSpan& span = spans_[j];
        span.at = sp.at;
        // Most places: the whole reach within the picture, no branch on
        // the kind.
        if (sp.j < 0x80000000u) {
            span.value = static_cast<std::uint8_t>(kGPenCanvasWhite + dark);
            span.from = 0;
            span.to = static_cast<std::uint8_t>(stay(toneOrigin + at, reach, rank, dark));
            continue;
        }
        const GPenPlace& p = places_[j];
        // Dark strokes above the picture are not drawn.
        if (dark && p.y < yLo) {
            span.value = 0;
            continue;
        }
        span.value = dark ? kGPenCanvasBlack : kGPenCanvasWhite;
        const GPenStroke s{p.x, p.y, size, dark, rank, ColorWRGB()};
        const int n = StrokeLength(s);
        const auto [x0, x1] = GPenStepsWithin(p.x, dx, n, 0, W_);
        const auto [y0, y1] = GPenStepsWithin(rowBase + p.y, dy, n, 0, H_);
        span.from = static_cast<std::uint8_t>(std::clamp(x0 > y0 ? x0 : y0, 0, 255));
        span.to = static_cast<std::uint8_t>(std::clamp(std::max(std::min(x1, y1), x0 > y0 ? x0 : y0), 0, 255));
    }
    // The strokes in order, each some strokes ahead asked of the memory;
    // the spans alone say where.
    constexpr int kAhead = 16;
    bool kept = false, lastDark = false;
    const GPenSpan* const spans = spans_.data();
    for (int j = 0; j < count; ++j) {
        if (j + kAhead < count) __builtin_prefetch(canvas + spans[j + kAhead].at, 1);
        const GPenSpan span = spans[j];
        if (span.value == 0) continue;
        kept = true;
        lastDark = span.value == kGPenCanvasBlack;
        fill(canvas + span.at, span.from, span.to, span.value, reach);
    }
    if (count > 0) {
        const GPenPlace& p = places_[static_cast<std::size_t>(count - 1)];
        threshold = toneOfRank_[toneOrigin[p.x * toneX + p.y * toneY]];
    }
    if (!kept) return;
    const std::uint16_t last = lastDark ? 0 : 0xFFFF;
    dataOfColor = ColorWRGB(last, last, last);
}

void FilterGPen::HatchAndPaintPortable(int count) {
    const auto stay = [](const std::uint16_t* t, int n, int thresholdRank, bool dark) {
        return GPenStayPlain(t, n, thresholdRank, dark);
    };
    const auto fill = [](std::uint8_t* c, int from, int to, std::uint8_t v, int) {
        if (from < to) std::memset(c + from, v, static_cast<std::size_t>(to - from));
    };
    if (darkBelow16_.empty())
        HatchAndPaint(count, darkBelow_.data(), stay, fill);
    else
        HatchAndPaint(count, darkBelow16_.data(), stay, fill);
}

__attribute__((target("avx2"))) void FilterGPen::HatchAndPaintWide(int count) {
    const auto stay = [](const std::uint16_t* t, int n, int thresholdRank, bool dark) __attribute__((target("avx2"))) {
        return n <= kGPenShortStroke ? GPenStayShort(t, n, thresholdRank, dark) : GPenStayWide(t, n, thresholdRank, dark);
    };
    const auto fill = [](std::uint8_t* c, int from, int to, std::uint8_t v, int length) __attribute__((target("avx2"))) {
        if (length <= kGPenShortStroke)
            GPenFillShort(c, from, to, v, length);
        else if (from < to)
            std::memset(c + from, v, static_cast<std::size_t>(to - from));
    };
    if (darkBelow16_.empty())
        HatchAndPaint(count, darkBelow_.data(), stay, fill);
    else
        HatchAndPaint(count, darkBelow16_.data(), stay, fill);
}

void FilterGPen::HatchInBlackAndWhite(int count) {
    // Black and white strokes take three draws each, whatever they are: the
    // draws are made first, in order; then each place's tone makes its
    // stroke, over the threads when the band is large. The places lie at
    // random over the band: each tone is asked of the memory some places
    // ahead.
    constexpr int kAhead = 24;
    const GPenModulo rows(2 * size), columns(W_);
    places_.resize(static_cast<std::size_t>(count));
    // The runtime generator's steps, taken here from its state and handed
    // back after.
    std::uint32_t state = VQ::MsRandState();
    for (GPenPlace& place : places_) {
        const std::uint32_t s1 = state * kGPenA1 + kGPenC1, s2 = state * kGPenA2 + kGPenC2;
        state = state * kGPenA3 + kGPenC3;
        place.y = rows(static_cast<int>((s1 >> 16) & 0x7FFF)) - size;
        place.x = columns(static_cast<int>((s2 >> 16) & 0x7FFF));
        place.draw = static_cast<int>((state >> 16) & 0x7FFF);
    }
    VQ::MsSrand(state);
    const std::size_t base = strokes_.size();
    strokes_.resize(base + static_cast<std::size_t>(count));
    kept_.assign(static_cast<std::size_t>(count), 0);
    const int rowBase = bandCounter * size;
    const auto toneOf = [&](const GPenPlace& place) { return ToneRef(place.x, place.y); };
    const auto make = [&](int from, int to) {
        for (int j = from; j < to; ++j) {
            if (j + kAhead < to) __builtin_prefetch(toneOf(places_[static_cast<std::size_t>(j + kAhead)]));
            const GPenPlace& place = places_[static_cast<std::size_t>(j)];
            const int tone = *toneOf(place);
            const bool dark = static_cast<std::uint32_t>(tone) < darkBelow_[static_cast<std::size_t>(place.draw)];
            kept_[static_cast<std::size_t>(j)] = !dark || rowBase + place.y >= 0;
            const std::uint16_t v = dark ? 0 : 0xFFFF;
            strokes_[base + static_cast<std::size_t>(j)] = {place.x, place.y, size, dark, tone, ColorWRGB(v, v, v)};
        }
    };
    const int threads = VQ::ParallelThreads();
    if (threads <= 1 || count < (1 << 13)) {
        make(0, count);
    } else {
        const int pieces = threads * 2;
        VQ::ParallelPieces(pieces, [&](int p) {
            make(static_cast<int>(std::int64_t{count} * p / pieces), static_cast<int>(std::int64_t{count} * (p + 1) / pieces));
        });
    }
    if (count > 0) threshold = toneOfRank_[static_cast<std::size_t>(strokes_.back().threshold)];
    // Dark strokes above the picture are not drawn (only the first band
    // has places above it).
    if (rowBase - size >= 0) return;
    std::size_t out = base;
    for (std::size_t j = 0; j < static_cast<std::size_t>(count); ++j)
        if (kept_[j]) strokes_[out++] = strokes_[base + j];
    strokes_.resize(out);
}

int FilterGPen::StrokeLength(const GPenStroke& s) const {
    const int dx = kGPenSteps[direction][0], dy = kGPenSteps[direction][1];
    const int xEnd = s.x + (s.length - 1) * dx, yEnd = s.y + (s.length - 1) * dy;
    const bool inside = std::min(s.x, xEnd) >= -size && std::max(s.x, xEnd) < W_ + size && s.y >= -size &&
                        yEnd < 2 * size;
    // Within the tones: a walk along its line of them.
    if (inside) return GPenStayLength(ToneRef(s.x, s.y), s.length, s.threshold, s.dark, GPenWideWalk());
    // Dark strokes keep to pixels at least as dark, light ones to pixels
    // at least as light.
    const auto leaves = [&s](int tone) { return s.dark ? tone > s.threshold : tone < s.threshold; };
    int n = 1;
    while (n < s.length && !leaves(ToneAt(s.x + n * dx, s.y + n * dy))) ++n;
    return n;
}

void FilterGPen::PaintClipped(const GPenStroke& s, int n, int c0, int c1) {
    const int dx = kGPenSteps[direction][0], dy = kGPenSteps[direction][1];
    const int rowBase = bandCounter * size;
    const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(dy) * stride_ + dx;
    const auto [x0, x1] = GPenStepsWithin(s.x, dx, n, std::max(0, c0), std::min(W_, c1));
    const auto [y0, y1] = GPenStepsWithin(rowBase + s.y, dy, n, 0, H_);
    const int i0 = std::max(x0, y0), i1 = std::min(x1, y1);
    std::ptrdiff_t at = static_cast<std::ptrdiff_t>(s.y + i0 * dy) * stride_ + s.x + i0 * dx;
    for (int i = i0; i < i1; ++i, at += step) {
        output_[0][at] = s.colour.red;
        output_[1][at] = s.colour.green;
        output_[2][at] = s.colour.blue;
        if (paintProbe) paintProbe(s.dark, s.x, rowBase + s.y, s.x + i * dx, rowBase + s.y + i * dy);
    }
}

void FilterGPen::CanvasStroke(const GPenStroke& s) {
    const int dx = kGPenSteps[direction][0], dy = kGPenSteps[direction][1];
    const int rowBase = bandCounter * size;
    const int n = StrokeLength(s);
    const auto [x0, x1] = GPenStepsWithin(s.x, dx, n, 0, W_);
    const auto [y0, y1] = GPenStepsWithin(rowBase + s.y, dy, n, 0, H_);
    const int i0 = std::max(x0, y0), i1 = std::min(x1, y1);
    if (i0 < i1)
        std::memset(canvas_.data() + canvasFront_ + ToneIndex(s.x, s.y) + i0, s.dark ? kGPenCanvasBlack : kGPenCanvasWhite,
                    static_cast<std::size_t>(i1 - i0));
}

namespace {

// Sixteen rows of sixteen bytes turned over: byte c of row r to byte r of
// row c.
inline void GPenTurn16(__m128i r[16]) {
    __m128i t[16], u[16];
    for (int k = 0; k < 8; ++k) {
        t[2 * k] = _mm_unpacklo_epi8(r[2 * k], r[2 * k + 1]);
        t[2 * k + 1] = _mm_unpackhi_epi8(r[2 * k], r[2 * k + 1]);
    }
    for (int q = 0; q < 4; ++q) {
        const __m128i* a = t + 4 * q;
        u[4 * q] = _mm_unpacklo_epi16(a[0], a[2]);
        u[4 * q + 1] = _mm_unpackhi_epi16(a[0], a[2]);
        u[4 * q + 2] = _mm_unpacklo_epi16(a[1], a[3]);
        u[4 * q + 3] = _mm_unpackhi_epi16(a[1], a[3]);
    }
    for (int h = 0; h < 2; ++h) {
        const __m128i* a = u + 8 * h;
        __m128i* v = t + 8 * h;
        for (int k = 0; k < 4; ++k) {
            v[2 * k] = _mm_unpacklo_epi32(a[k], a[k + 4]);
            v[2 * k + 1] = _mm_unpackhi_epi32(a[k], a[k + 4]);
        }
    }
    for (int k = 0; k < 8; ++k) {
        r[2 * k] = _mm_unpacklo_epi64(t[k], t[k + 8]);
        r[2 * k + 1] = _mm_unpackhi_epi64(t[k], t[k + 8]);
    }
}

// Margin of the rows the canvas is turned into: a block reaches 30 columns
// either side of the picture.
constexpr int kGPenRowMargin = 48;

// A row of canvas pixels onto the output: untouched ones kept, white and
// black ones set.
inline __attribute__((always_inline)) void GPenRowFromCanvas(const std::uint8_t* c, std::uint16_t* red,
                                                             std::uint16_t* green, std::uint16_t* blue, int w) {
    for (int x = 0; x < w; ++x) {
        const std::uint16_t keep = c[x] == 0 ? 0xFFFF : 0, white = c[x] == kGPenCanvasWhite ? 0xFFFF : 0;
        red[x] = static_cast<std::uint16_t>((red[x] & keep) | white);
        green[x] = static_cast<std::uint16_t>((green[x] & keep) | white);
        blue[x] = static_cast<std::uint16_t>((blue[x] & keep) | white);
    }
}

void GPenRowFromCanvasPlain(const std::uint8_t* c, std::uint16_t* red, std::uint16_t* green, std::uint16_t* blue,
                            int w) {
    GPenRowFromCanvas(c, red, green, blue, w);
}

__attribute__((target("avx2"))) void GPenRowFromCanvasWide(const std::uint8_t* c, std::uint16_t* red,
                                                           std::uint16_t* green, std::uint16_t* blue, int w) {
    GPenRowFromCanvas(c, red, green, blue, w);
}

}  // namespace

void FilterGPen::CanvasToRows(int yFrom, int yTo) {
    const std::uint8_t* const origin = canvas_.data() + canvasFront_ + ToneIndex(0, 0);
    const int dx = kGPenSteps[direction][0];
    const std::ptrdiff_t pitch = W_ + 2 * kGPenRowMargin;
    const bool wide = GPenWideWalk();
    if (toneX_ != 1) rowBytes_.resize(static_cast<std::size_t>(16 * pitch));
    for (int y0 = yFrom; y0 < yTo; y0 += 16) {
        const int rows = std::min(16, yTo - y0);
        if (toneX_ != 1) {
            // Sixteen places along the strokes from each of sixteen columns
            // (X + j, y0) turned over: row y0 + i gets columns X + i dx
            // onward. The blocks reach past the picture, into the canvas's
            // room either side and the rows' margins.
            std::uint8_t* const rowsAt = rowBytes_.data() + kGPenRowMargin;
            const int xStart = dx > 0 ? -15 : 0, xEnd = dx < 0 ? W_ + 15 : W_;
            for (int X = xStart; X < xEnd; X += 16) {
                __m128i r[16];
                const std::uint8_t* from = origin + X * toneX_ + y0 * toneY_;
                for (int j = 0; j < 16; ++j, from += toneX_) r[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
                GPenTurn16(r);
                for (int i = 0; i < rows; ++i)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(rowsAt + i * pitch + X + i * dx), r[i]);
            }
        }
        for (int i = 0; i < rows; ++i) {
            const int y = y0 + i;
            const std::uint8_t* const c =
                toneX_ == 1 ? origin + y * toneY_ : rowBytes_.data() + kGPenRowMargin + i * pitch;
            const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) * stride_;
            (wide ? GPenRowFromCanvasWide : GPenRowFromCanvasPlain)(c, output_[0] + row, output_[1] + row,
                                                                    output_[2] + row, W_);
        }
    }
}

void FilterGPen::PaintColumns(int c0, int c1) {
    const int dx = kGPenSteps[direction][0], dy = kGPenSteps[direction][1];
    const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(dy) * stride_ + dx;
    const bool allColumns = c0 <= 0 && c1 >= W_;
    const bool probe = static_cast<bool>(paintProbe);
    const int rowBase = bandCounter * size;
    std::uint16_t* const red = output_[0];
    std::uint16_t* const green = output_[1];
    std::uint16_t* const blue = output_[2];
    // A stroke's first places, asked of the memory some strokes ahead (the
    // strokes lie at random over the band).
    const auto askAhead = [&](const GPenStroke& s) {
        const int xFar = s.x + 3 * dx, yFar = s.y + 3 * dy;
        if (s.y < -size || yFar >= 2 * size || std::min(s.x, xFar) < -size || std::max(s.x, xFar) >= W_ + size) return;
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(s.y) * stride_ + s.x;
        __builtin_prefetch(ToneRef(s.x, s.y));
        for (int c = 0; c < 3; ++c) {
            __builtin_prefetch(output_[c] + at, 1);
            __builtin_prefetch(output_[c] + at + step, 1);
        }
    };
    constexpr std::size_t kAhead = 16;
    const std::size_t count = strokes_.size();
    for (std::size_t o = 0; o < count; ++o) {
        if (allColumns && o + kAhead < count) askAhead(strokes_[o + kAhead]);
        const GPenStroke& s = strokes_[o];
        if (allColumns && !probe) {
            // A stroke whose whole reach lies in the picture and the tones
            // is walked and painted in one go, its tones one after another.
            const int xEnd = s.x + (s.length - 1) * dx, yEnd = s.y + (s.length - 1) * dy;
            if (std::min(s.x, xEnd) >= 0 && std::max(s.x, xEnd) < W_ && rowBase + s.y >= 0 && rowBase + yEnd < H_ &&
                s.y >= -size && yEnd < 2 * size) {
                const std::uint16_t* t = ToneRef(s.x, s.y);
                std::ptrdiff_t at = static_cast<std::ptrdiff_t>(s.y) * stride_ + s.x;
                const std::uint16_t r = s.colour.red, g = s.colour.green, b = s.colour.blue;
                const unsigned flip = s.dark ? 0u : 0xFFFFu;
                const unsigned limit = static_cast<unsigned>(s.threshold) ^ flip;
                int n = 0;
                do {
                    red[at] = r;
                    green[at] = g;
                    blue[at] = b;
                    ++n;
                    at += step;
                } while (n < s.length && (t[n] ^ flip) <= limit);
                continue;
            }
        }
        if (allColumns) {
            PaintClipped(s, StrokeLength(s), 0, W_);
            continue;
        }
        const int xEnd = s.x + (s.length - 1) * dx;
        if (std::max(s.x, xEnd) < c0 || std::min(s.x, xEnd) >= c1) continue;
        PaintClipped(s, StrokeLength(s), c0, c1);
    }
}

void FilterGPen::PaintStrokes() {
    // One pass over the strokes in order, unless threads share the band:
    // then each stroke's length is walked once, and the band is painted in
    // pieces of columns, each piece taking every stroke that paints in its
    // columns in order and painting only its own columns, so the last
    // stroke over a pixel wins as in one pass. Small bands are not worth
    // the threads, and the probe sees one pass.
    const std::int64_t work = std::int64_t{W_} * size * size;
    const int threads = VQ::ParallelThreads();
    if (paintProbe || W_ <= (1 << kGPenPieceShift) || work < (1 << 18) || threads == 1) {
        PaintColumns(0, W_);
        return;
    }
    const int dx = kGPenSteps[direction][0], dy = kGPenSteps[direction][1];
    const int rowBase = bandCounter * size;
    const int count = static_cast<int>(strokes_.size());
    const int pieces = ((W_ - 1) >> kGPenPieceShift) + 1;
    const int walks = threads * 2;
    // Each run of strokes is walked on one thread and its strokes' pixels
    // handed to the pieces of columns they fall in, in stroke order.
    runs_.resize(static_cast<std::size_t>(walks) * pieces);
    for (std::vector<GPenRun>& list : runs_) list.clear();
    const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(dy) * stride_ + dx;
    const auto walk = [&](int chunk, int from, int to) {
        constexpr int kAhead = 8;
        std::vector<GPenRun>* lists = runs_.data() + static_cast<std::size_t>(chunk) * pieces;
        for (int i = from; i < to; ++i) {
            if (i + kAhead < to) {
                const GPenStroke& a = strokes_[static_cast<std::size_t>(i + kAhead)];
                if (a.y >= -size && a.y < 2 * size && a.x >= -size && a.x < W_ + size) __builtin_prefetch(ToneRef(a.x, a.y));
            }
            const GPenStroke& s = strokes_[static_cast<std::size_t>(i)];
            const int n = StrokeLength(s);
            const auto [x0, x1] = GPenStepsWithin(s.x, dx, n, 0, W_);
            const auto [y0, y1] = GPenStepsWithin(rowBase + s.y, dy, n, 0, H_);
            const int first = std::max(x0, y0), end = std::min(x1, y1);
            if (first >= end) continue;
            const int a = s.x + first * dx, b = s.x + (end - 1) * dx;
            for (int p = std::min(a, b) >> kGPenPieceShift; p <= std::max(a, b) >> kGPenPieceShift; ++p) {
                const auto [c0, c1] = GPenStepsWithin(s.x, dx, n, p << kGPenPieceShift,
                                                      std::min(W_, (p + 1) << kGPenPieceShift));
                const int lo = std::max(first, c0), hi = std::min(end, c1);
                if (lo >= hi) continue;
                lists[p].push_back({static_cast<std::ptrdiff_t>(s.y + lo * dy) * stride_ + s.x + lo * dx, hi - lo,
                                    s.colour.red, s.colour.green, s.colour.blue});
            }
        }
    };
    VQ::ParallelPieces(walks, [&](int c) {
        walk(c, static_cast<int>(std::int64_t{count} * c / walks), static_cast<int>(std::int64_t{count} * (c + 1) / walks));
    });
    std::uint16_t* const red = output_[0];
    std::uint16_t* const green = output_[1];
    std::uint16_t* const blue = output_[2];
    VQ::ParallelPieces(pieces, [&](int p) {
        for (int c = 0; c < walks; ++c) {
            for (const GPenRun& run : runs_[static_cast<std::size_t>(c) * pieces + p]) {
                std::ptrdiff_t at = run.at;
                for (int k = 0; k < run.count; ++k, at += step) {
                    red[at] = run.red;
                    green[at] = run.green;
                    blue[at] = run.blue;
                }
            }
        }
    });
}

bool FilterGPen::ProcessBand(VQ::Pinsel*, const VQ::TmpRect<int>* area, int stride, int width,
                             const VQ::TmpPoint<int>*, std::uint16_t*, int channelCount, std::uint16_t** input,
                             std::uint16_t*, std::uint16_t** output, std::uint16_t*, std::uint8_t*) {
    if (channelCount != 3 || width < 1 || !input || !output || !area || size < 1) return true;
    W_ = width;
    H_ = area->Height();
    stride_ = stride;
    input_ = input;
    output_ = output;
    // The canvas's spans keep their places in 32 bits: planes beyond
    // that (pictures far past any sheet) take the stroke lists.
    const std::int64_t planeBound = (std::int64_t{width} + 5 * std::int64_t{size}) * 3 * size;
    paintNow_ = type != 1 && !paintProbe && planeBound <= (std::int64_t{1} << 29);
    MakeTones();
    DrawStrokes();
    if (!paintNow_) PaintStrokes();
    ++bandCounter;
    return true;
}

void ClampGPenRecord(std::int32_t* record) {
    record[1] = std::clamp(record[1], 0, 1);
    record[2] = std::clamp(record[2], kGPenAmountMin, kGPenAmountMax);
    record[3] = std::clamp(record[3], kGPenSizeMin, kGPenSizeMax);
    record[4] = std::clamp(record[4], 0, 3);
}

FilterGPenWithData* MakeGPenFilter(const std::int32_t* record) {
    if (!record || record[0] != kGPenRecordId) return nullptr;
    std::int32_t r[kGPenRecordFields];
    std::copy(record, record + kGPenRecordFields, r);
    ClampGPenRecord(r);
    return new (std::nothrow) FilterGPenWithData(r[1], r[2], r[3], r[4]);
}
