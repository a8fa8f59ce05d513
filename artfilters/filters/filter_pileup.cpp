/*
 * Implements the pile-up filter, which stamps rows of circles, squares or triangles in averaged
 * source colour, each with a half-strength black shadow offset down and right, onto banded output.
 * GetMargins fixes the band geometry and resets the band counter; each ProcessBand call then keeps
 * that band's buffers in members, lays two rows of shapes at jittered spots and advances the
 * counter, so the k-th call is treated as the band starting at row k times the band height. Record
 * helpers clamp stored fields and pack the ground colour into two words.
 */
#include "artfilters/filters/filter_pileup.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "artfilters/artfilters_texts.h"
#include "artfilters/filters/filter_params.h"
#include "engine/core/fcolor.h"
#include "engine/core/msvc_runtime.h"

// k counts size-wide cells across the row plus one; n shapes are spread d apart. Width 100 and
// size 20 give k = 6, n = 12, d = 10 without scatter; with scatter n = trunc(6 x 2.67) = 16 and d
// is about 7.55.
PileupRowLayout PileupRowLayoutFor(int width, int size, bool scatter) {
    PileupRowLayout layout{};
    layout.k = width / size + 1;
    if (scatter) {
        layout.n = VQ::TruncToInt(static_cast<float>(layout.k) * 2.67f);
        layout.d = static_cast<float>(size) * 0.37735849056603776f;  // S x 20 / 53
    } else {
        layout.n = 2 * layout.k;
        layout.d = static_cast<float>(size) * 0.5f;
    }
    return layout;
}

// Four 16-bit values packed low half first: red and green in record[4], blue and opacity in
// record[5]; SetPileupGround below is the inverse.
VQ::WRGBColor PileupGround(const std::int32_t* record) {
    const auto low = [](std::int32_t v) { return static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFF); };
    const auto high = [](std::int32_t v) { return static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) >> 16); };
    return VQ::WRGBColor(low(record[4]), high(record[4]), low(record[5]), high(record[5]));
}

void SetPileupGround(std::int32_t* record, const VQ::WRGBColor& c) {
    record[4] = static_cast<std::int32_t>(c.red | (static_cast<std::uint32_t>(c.green) << 16));
    record[5] = static_cast<std::int32_t>(c.blue | (static_cast<std::uint32_t>(c.opacity) << 16));
}

// One counter per process flips the triangle orientation; the relaxed atomic only keeps concurrent
// increments well defined, so the sequence of orientations depends on call order.
std::atomic<std::uint32_t>& PileupTriangleCounter() {
    static std::atomic<std::uint32_t> counter{0};
    return counter;
}

// With scatter a band is trunc(1.5 x size) rows (size 20 gives 30), which also bounds the random
// shape sizes in ProcessBand.
FilterPileup::FilterPileup(int typeValue, int sizeValue, bool scatterValue, const VQ::WRGBColor& groundColour)
    : FilterCommonBuff(VQ::Texts::PileupFilterName),
      type(typeValue),
      size(sizeValue),
      scatter(scatterValue),
      bandHeight(scatterValue ? VQ::TruncToInt(static_cast<float>(sizeValue) * 1.5f) : sizeValue),
      ground(groundColour) {}

// The fill is the ground colour made fully opaque; the stored ground opacity is not used here.
bool FilterPileup::GetFillColor(VQ::FBitmap*, VQ::FBitmap*, VQ::FColor& out, std::uint16_t* alpha) {
    out = VQ::FColor(VQ::WRGBColor(ground.red, ground.green, ground.blue));
    if (alpha) *alpha = 0xFFFF;
    return true;
}

// Each band sees two band heights of context above and below and advances by one band height; the
// counter reset starts row tracking over for a new run.
void FilterPileup::GetMargins(std::int32_t* top, std::int32_t* bottom, std::int32_t* left, std::int32_t* right,
                              std::int32_t* rowStep, std::int32_t* mergeKind) {
    *top = *bottom = 2 * bandHeight;
    *left = *right = 0;
    *rowStep = bandHeight;
    *mergeKind = 1;
    bandCounter = 0;
}

// y is relative to the band's top; a pixel is writable only inside the image and within the two
// band heights of margin on either side, so y runs from -2B to 3B - 1.
bool FilterPileup::Writable(int x, int y) const {
    const int row = bandCounter * bandHeight + y;
    return x >= 0 && x < W_ && row >= 0 && row < H_ && y >= -2 * bandHeight && y < 3 * bandHeight;
}

std::uint16_t* FilterPileup::At(int channel, int x, int y) const {
    return output_[channel] + static_cast<std::ptrdiff_t>(y) * stride_ + x;
}

// w = 1 replaces the pixel with the shadow colour, 0 leaves it, and values between blend linearly.
void FilterPileup::Shadow(int x, int y, float w) {
    if (!Writable(x, y)) return;
    for (int c = 0; c < channels_; ++c) {
        std::uint16_t* p = At(c, x, y);
        *p = static_cast<std::uint16_t>(w * shadow_[c] + (1.0f - w) * *p);
    }
}

void FilterPileup::Piece(int x, int y, float w) {
    if (!Writable(x, y)) return;
    for (int c = 0; c < channels_; ++c) {
        std::uint16_t* p = At(c, x, y);
        *p = static_cast<std::uint16_t>(w * colour_[c] + (1.0f - w) * *p);
    }
}

void FilterPileup::Circle(int x, int y, int a) {
    // The weight fades over the last pixel inside the radius for a soft edge: a = 7 gives radius
    // 3.5, so a pixel at distance 3.2 gets 0.3 and its shadow half of that.
    const float radius = static_cast<float>(a) * 0.5f;
    const int e = a / 2 + 1;
    // The shadow offset is either e or e / 2, chosen by one draw from the shared generator per
    // shape.
    const int o = (VQ::MsRand() & 1) ? e / 2 : e;
    for (int j = -(a / 2) - 1; j <= e; ++j)
        for (int i = -(a / 2) - 1; i <= e; ++i) {
            const float t = std::sqrt(static_cast<float>(i * i + j * j));
            if (!(t < radius)) continue;
            const float w = radius - t >= 1.0f ? 1.0f : radius - t;
            Shadow(x + i + o, y + j + o, w / 2);
            Piece(x + i, y + j, w);
        }
}

void FilterPileup::Square(int x, int y, int a, bool triangle) {
    const int o = (VQ::MsRand() & 1) ? a / 4 : a / 2;
    // first..last spans exactly a pixels: a = 4 gives -2..1, a = 5 gives -2..2.
    const int first = -(a / 2), last = a % 2 == 0 ? a / 2 - 1 : a / 2;
    // Triangles: the square corner at the upper left, or at the lower left.
    const bool upper = PileupTriangleCounter().load(std::memory_order_relaxed) % 2 == 0;
    for (int row = first; row <= last; ++row) {
        const int r = row - first;
        // For a triangle each row changes length by one pixel: with upper, rows shrink downwards
        // from full width; otherwise they grow from one pixel, keeping the right angle on the
        // left.
        const int end = !triangle ? last : upper ? last - r : first + r;
        for (int col = first; col <= end; ++col) {
            Shadow(x + col + o, y + row + o, 0.5f);
            Piece(x + col, y + row, 1.0f);
        }
    }
    // Only triangles advance the counter, so squares do not disturb the alternation.
    if (triangle) PileupTriangleCounter().fetch_add(1, std::memory_order_relaxed);
}

bool FilterPileup::ProcessBand(VQ::Pinsel*, const VQ::TmpRect<int>* area, int stride, int width,
                               const VQ::TmpPoint<int>*, std::uint16_t*, int channelCount, std::uint16_t** input,
                               std::uint16_t* inputAlpha, std::uint16_t** output, std::uint16_t*, std::uint8_t*) {
    // Unusable input leaves the band untouched and still reports success, without advancing
    // bandCounter.
    if (channelCount > kPileupMaxChannels || channelCount < 1 || width < 1 || !area || !input || !output ||
        !inputAlpha || size < 1)
        return true;
    W_ = width;
    H_ = area->Height();
    stride_ = stride;
    channels_ = channelCount;
    input_ = input;
    inputAlpha_ = inputAlpha;
    output_ = output;
    // The shadow is black expressed in the band's colour space.
    const VQ::FColor black(VQ::WRGBColor(0, 0, 0), bandSpace);
    for (int c = 0; c < channels_; ++c) shadow_[c] = black.Components()[c];

    const int S = size, B = bandHeight;
    const PileupRowLayout layout = PileupRowLayoutFor(W_, S, scatter);
    // top is the band's first row in the whole area, needed to clamp samples to the image.
    const int top = bandCounter * B;
    // Two rows of shapes per band, p = 0 and p = 1, each of n shapes placed d apart with a random
    // jitter of -S..S-1 in both directions.
    for (int p = 0; p < 2; ++p)
        for (int q = 0; q < layout.n; ++q) {
            const int x = VQ::TruncToInt(static_cast<float>(VQ::MsRand() % (2 * S)) + static_cast<float>(q) * layout.d -
                                         static_cast<float>(S));
            const int y = VQ::TruncToInt(static_cast<float>(VQ::MsRand() % (2 * S)) + static_cast<float>(p) * layout.d -
                                         static_cast<float>(S));
            // The mean of five samples around the centre, transparent ones
            // counted as 0.
            std::int64_t sums[kPileupMaxChannels] = {};
            const int around[5][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
            for (const auto& d : around) {
                const int sx = std::clamp(x + d[0], 0, W_ - 1);
                // Samples are clamped in area rows and then turned back into band rows, so a shape
                // near an edge repeats the border pixel.
                const int sy = std::clamp(top + y + d[1], 0, H_ - 1) - top;
                const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(sy) * stride_ + sx;
                if (inputAlpha_[at] == 0) continue;
                for (int c = 0; c < channels_; ++c) sums[c] += input_[c][at];
            }
            // Dividing by five even when samples were skipped darkens shapes touching
            // transparency: two opaque samples give 2/5 of their sum.
            for (int c = 0; c < channels_; ++c) colour_[c] = static_cast<std::uint16_t>(sums[c] / 5);
            // Scattered sizes run from S / 2 to B - 1: S = 20, B = 30 gives 10..29.
            const int a = scatter ? S / 2 + VQ::MsRand() % (B - S / 2) : S;
            // Type 0 draws circles, 1 squares, 2 triangles.
            if (type == 0)
                Circle(x, y, a);
            else
                Square(x, y, a, type == 2);
        }
    ++bandCounter;
    return true;
}

void ClampPileupRecord(std::int32_t* record) {
    record[1] = std::clamp(record[1], 0, 2);
    record[2] = std::clamp(record[2], kPileupSizeMin, kPileupSizeMax);
    // Any non-zero scatter value is stored as 1.
    record[3] = record[3] != 0 ? 1 : 0;
}

FilterPileupWithData* MakePileupFilter(const std::int32_t* record) {
    if (!record || record[0] != kPileupRecordId) return nullptr;
    const auto p = ParamsOfRecord<FilterPileupParams>(record);
    // Fields are clamped again here, so an unclamped record still gives a filter with in-range
    // values.
    return new (std::nothrow) FilterPileupWithData(std::clamp(p.type, 0, 2),
                                                   std::clamp(p.size, kPileupSizeMin, kPileupSizeMax),
                                                   p.scatter != 0, PileupGround(record));
}
