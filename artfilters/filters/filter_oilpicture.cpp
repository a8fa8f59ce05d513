#include "artfilters/filters/filter_oilpicture.h"

#include <algorithm>
#include <functional>
#include <new>
#include <utility>
#include <vector>

#include "artfilters/artfilters_texts.h"
#include "artfilters/filters/chip_rows.h"
#include "artfilters/filters/filter_params.h"
#include "artfilters/filters/painterly_common.h"
#include "engine/core/msvc_runtime.h"

namespace {

// The pixels of a dab's shape around its point: lit side, then shadow side.
struct OilShape {
    int count;
    int lit[5][2];
    int shadow[5][2];
};

constexpr OilShape kOilShapes[4] = {
    {3, {{0, -1}, {-1, -1}, {-1, 0}}, {{0, 1}, {1, 1}, {1, 0}}},
    {5, {{0, -2}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}}, {{0, 2}, {0, 1}, {1, 1}, {1, 0}, {1, -1}}},
    {3, {{-1, 0}, {0, -1}, {1, -1}}, {{-1, 1}, {0, 1}, {1, 0}}},
    {3, {{-1, -1}, {0, -1}, {1, 0}}, {{-1, 0}, {0, 1}, {1, 1}}},
};

// The shadow side is 2560 darker in every channel.
constexpr int kOilShadowDrop = 2560;

}  // namespace

FilterOilpicture::FilterOilpicture(int dabsPerStroke, int reservedValue) : dabs(dabsPerStroke), reserved(reservedValue) {
    name = VQ::Texts::OilFilterName;
}

void FilterOilpicture::GetBandMargins(std::int32_t* top, std::int32_t* bottom, std::int32_t* left,
                                      std::int32_t* right, std::int32_t* rowStep, std::int32_t* flag) const {
    *top = *bottom = *left = *right = 0;
    *rowStep = 1;
    *flag = 1;
}

namespace {

// The generator's step, and k steps at once.
constexpr std::uint32_t kOilRandMul = 214013u, kOilRandAdd = 2531011u;

struct OilJump {
    std::uint32_t mul = 1, add = 0;
    explicit OilJump(int steps) {
        for (int i = 0; i < steps; ++i) {
            mul *= kOilRandMul;
            add = add * kOilRandMul + kOilRandAdd;
        }
    }
};

inline int OilRand(std::uint32_t& state) {
    state = state * kOilRandMul + kOilRandAdd;
    return static_cast<int>((state >> 16) & 0x7FFF);
}

// A stroke that paints: its point, its colour and alpha, and the
// generator's state before its first dab.
struct OilStroke {
    std::int32_t x, y;
    std::uint32_t state;
    std::uint16_t colour[3];
    std::uint16_t alpha;
};

// Rows of the area per band: small enough that progress and a stop come
// often, large enough that a stroke seldom lands in two bands.
constexpr int kOilBandRows = 32;

}  // namespace

namespace {

// The source of the area once, row after row (the strokes read it at random
// points): alpha, then the three channels.
std::vector<std::uint16_t> ReadOilSource(VQ::ChipCursor sourceMask, const VQ::ChipCursor* sources,
                                         VQ::TmpPoint<int> origin, int P, int Q) {
    const std::size_t plane = static_cast<std::size_t>(P) * static_cast<std::size_t>(Q);
    std::vector<std::uint16_t> source(plane * 4);
    chip_rows::ReadRows(sourceMask, -1, origin, P, 0, Q, source.data(), P);
    for (int c = 0; c < 3; ++c) chip_rows::ReadRows(sources[c], c, origin, P, 0, Q, source.data() + plane * (c + 1), P);
    return source;
}

// The strokes in the generator's order; a stroke on a transparent point
// draws no dabs, so only the others are kept, each with the state its dabs
// start from. Every dab draws three values; the generator goes on from
// where the strokes left it.
std::vector<OilStroke> LayOilStrokes(const std::vector<std::uint16_t>& source, int P, int Q, std::int64_t strokes,
                                     int dabs, const std::function<void(int, int, int, int)>& dabProbe) {
    const std::size_t plane = static_cast<std::size_t>(P) * static_cast<std::size_t>(Q);
    const OilJump jump(3 * dabs);
    std::uint32_t state = VQ::MsRandState();
    std::vector<OilStroke> painting;
    painting.reserve(static_cast<std::size_t>(std::max<std::int64_t>(strokes, 0) / 2 + 1));
    for (std::int64_t stroke = 1; stroke < strokes; ++stroke) {
        const int y = OilRand(state) % Q;
        const int x = OilRand(state) % P;
        const std::size_t at = static_cast<std::size_t>(y) * P + x;
        const std::uint16_t alpha = source[at];
        if (alpha == 0) continue;
        OilStroke s{x, y, state, {source[plane + at], source[2 * plane + at], source[3 * plane + at]}, alpha};
        painting.push_back(s);
        if (dabProbe) {
            std::uint32_t probe = state;
            for (int i = 0; i < dabs; ++i) {
                const int dy = OilRand(probe) % dabs - dabs / 2;
                const int dx = OilRand(probe) % dabs - dabs / 2;
                dabProbe(x, y, x + dx, y + dy);
                OilRand(probe);
            }
        }
        state = state * jump.mul + jump.add;
    }
    VQ::MsSrand(state);
    return painting;
}

// Each band of rows takes, in order, the strokes whose dabs can reach it
// (a dab lies -n/2 .. n-1-n/2 rows from the point, its shape two more).
std::vector<std::vector<std::uint32_t>> BucketOilStrokes(const std::vector<OilStroke>& painting, int Q, int dabs,
                                                         int bands) {
    const int reachUp = dabs / 2 + 2, reachDown = dabs - 1 - dabs / 2 + 2;
    std::vector<std::vector<std::uint32_t>> buckets(static_cast<std::size_t>(bands));
    for (std::size_t i = 0; i < painting.size(); ++i) {
        const int y = painting[i].y;
        const int first = std::max(0, y - reachUp) / kOilBandRows;
        const int last = std::min(Q - 1, y + reachDown) / kOilBandRows;
        for (int b = first; b <= last; ++b) buckets[static_cast<std::size_t>(b)].push_back(static_cast<std::uint32_t>(i));
    }
    return buckets;
}

// A band's pixels (alpha, then the channels) and which of them a dab wrote.
struct OilBand {
    std::vector<std::uint16_t> planes;
    std::vector<std::uint8_t> written;
};

// Rows [y0, y1) of the area P wide: the dabs of the band's strokes, in order.
void PaintOilBand(const std::vector<OilStroke>& painting, const std::vector<std::uint32_t>& bucket, int dabs, int P,
                  int y0, int y1, OilBand& band) {
    const std::size_t bandPixels = static_cast<std::size_t>(y1 - y0) * P;
    band.planes.assign(bandPixels * 4, 0);
    band.written.assign(bandPixels, 0);
    std::uint16_t* planes = band.planes.data();
    std::uint8_t* written = band.written.data();
    const auto put = [&](int x, int y, const std::uint16_t* colour, std::uint16_t alpha) {
        if (x < 0 || x >= P || y < y0 || y >= y1) return;
        const std::size_t at = static_cast<std::size_t>(y - y0) * P + x;
        planes[at] = alpha;
        planes[bandPixels + at] = colour[0];
        planes[2 * bandPixels + at] = colour[1];
        planes[3 * bandPixels + at] = colour[2];
        written[at] = 1;
    };
    for (std::uint32_t i : bucket) {
        const OilStroke& s = painting[i];
        std::uint16_t shadow[3];
        for (int c = 0; c < 3; ++c) shadow[c] = static_cast<std::uint16_t>(std::max(s.colour[c] - kOilShadowDrop, 0));
        std::uint32_t r = s.state;
        for (int d = 0; d < dabs; ++d) {
            const int dy = OilRand(r) % dabs - dabs / 2;
            const int dx = OilRand(r) % dabs - dabs / 2;
            const int px = s.x + dx, py = s.y + dy;
            const OilShape& shape = kOilShapes[OilRand(r) & 3];
            if (py + 2 < y0 || py - 2 >= y1) continue;
            put(px, py, s.colour, s.alpha);
            for (int k = 0; k < shape.count; ++k) put(px + shape.lit[k][0], py + shape.lit[k][1], s.colour, s.alpha);
            for (int k = 0; k < shape.count; ++k) put(px + shape.shadow[k][0], py + shape.shadow[k][1], shadow, s.alpha);
        }
    }
}

}  // namespace

bool FilterOilpicture::ProcessChips(VQ::Pinsel* engine, const VQ::TmpRect<int>& area, int, int,
                                    VQ::TmpPoint<int> origin, VQ::ChipCursor, int channelCount,
                                    VQ::ChipCursor* sources, VQ::ChipCursor sourceMask,
                                    VQ::ChipCursor* destinations, VQ::ChipCursor destinationMask, int) {
    // Only colour layers of three channels are painted.
    if (channelCount != 3 || dabs < 1) return true;
    const int P = area.Width(), Q = area.Height();
    if (P < 1 || Q < 1) return true;
    const std::int64_t pixels = std::int64_t{P} * Q;
    const std::int64_t strokes = pixels / 9;
    const int steps = static_cast<int>(std::min<std::int64_t>(pixels / 144, INT32_MAX));
    PainterlyProgress progress(*this, engine, steps);

    const std::vector<OilStroke> painting = LayOilStrokes(ReadOilSource(sourceMask, sources, origin, P, Q), P, Q,
                                                          strokes, dabs, dabProbe);
    const int bands = (Q + kOilBandRows - 1) / kOilBandRows;
    const auto buckets = BucketOilStrokes(painting, Q, dabs, bands);
    std::vector<OilBand> made(static_cast<std::size_t>(bands));
    const auto rowsOf = [&](int b) { return std::pair(b * kOilBandRows, std::min(Q, (b + 1) * kOilBandRows)); };
    const auto work = [&](int b) {
        const auto [y0, y1] = rowsOf(b);
        PaintOilBand(painting, buckets[static_cast<std::size_t>(b)], dabs, P, y0, y1, made[static_cast<std::size_t>(b)]);
    };
    const auto done = [&](int b) {
        const auto [y0, y1] = rowsOf(b);
        OilBand& band = made[static_cast<std::size_t>(b)];
        const std::size_t bandPixels = static_cast<std::size_t>(y1 - y0) * P;
        const std::uint16_t* rows = band.planes.data();
        const std::uint8_t* written = band.written.data();
        chip_rows::WriteRows(destinationMask, -1, origin, P, y0, y1, rows, P, written);
        for (int c = 0; c < 3; ++c)
            chip_rows::WriteRows(destinations[c], c, origin, P, y0, y1, rows + bandPixels * (c + 1), P, written);
        band = OilBand();
    };
    // One progress step for every 16 strokes, spread over the bands.
    const int strokeSteps = static_cast<int>(std::max<std::int64_t>(strokes - 1, 0) / 16);
    int told = 0;
    const auto tell = [&](int handedOver) {
        const int due = static_cast<int>(std::int64_t{strokeSteps} * handedOver / bands);
        for (; told < due; ++told) progress.Step();
    };
    chip_rows::RunBands(bands, work, done, tell);
    // Everything may be written back; pixels no dab reached keep their values.
    MarkTilesIn(area, true);
    return true;
}

void ClampOilRecord(std::int32_t* record) {
    record[1] = std::clamp(record[1], kOilTouchMin, kOilTouchMax);
    record[2] = std::clamp(record[2], 0, 2);
}

FilterOilpictureWithData* MakeOilFilter(const std::int32_t* record) {
    if (!record || record[0] != kOilRecordId) return nullptr;
    const auto params = ParamsOfRecord<FilterOilpictureParams>(record);
    const int touch = std::clamp(params.touch, kOilTouchMin, kOilTouchMax);
    return new (std::nothrow) FilterOilpictureWithData(touch + 2, std::clamp(params.reserved, 0, 2));
}
