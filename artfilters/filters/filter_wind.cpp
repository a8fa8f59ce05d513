/*
 * Draws wind streaks over the work area. ProcessWhole walks every line of the area: columns for up
 * and down, rows otherwise, starting from the end for up and left. WindAt tests one pixel for an
 * edge. An edge is a brightness drop of more than 2048 to the next pixel, or an alpha below 40000
 * that is above the next pixel's. From an edge, WindAt draws a streak of random length that fades
 * from the edge pixel's colour and alpha back to those under it. It returns the number of pixels
 * it covered, so the walk skips over them. Clamping and the factory map the stored record onto the
 * engine filter's fields.
 */
#include "artfilters/filters/filter_wind.h"

#include <algorithm>
#include <new>

#include "artfilters/artfilters_texts.h"
#include "artfilters/filters/filter_params.h"
#include "engine/core/msvc_runtime.h"

namespace {

// Brightness of 16-bit RGB samples.
int WindBrightness(const VQ::ChannelValues& v) {
    // With fewer than three channels the first channel serves as the brightness, and with no
    // channel it is 0.
    if (v.count < 3) return v.count ? v.values[0] : 0;
    // The weights sum to 256, so the shift gives a weighted mean in sample range: white at 65535
    // stays 65535.
    return (76 * v.values[0] + 151 * v.values[1] + 29 * v.values[2]) >> 8;
}

// A darker step than this starts a streak.
constexpr int kWindEdgeStep = 2048;
// Below this alpha a step down in alpha starts a streak.
constexpr int kWindSoftEdge = 40000;

}  // namespace

const char* FilterWind::DisplayName() { return VQ::Texts::FilterNameWind; }

int FilterWind::StreakLimit(int width, int height, int strength) {
    // A percentage of half the longer side. At 400 × 300 with strength 50 this is 50 × 200 / 100 =
    // 100. The 64-bit product avoids overflow.
    return static_cast<int>(std::int64_t{strength} * (std::max(width, height) / 2) / 100);
}

bool FilterWind::ProcessWhole(VQ::Pinsel* engine, const VQ::TmpRect<int>& a, const VQ::TmpRect<int>&) {
    const VQ::TmpRect<int> r = a.Normalized();
    const int w = r.Width(), h = r.Height();
    if (w <= 0 || h <= 0) return true;
    const int limit = StreakLimit(w, h, std::clamp(strength, kWindStrengthMin, kWindStrengthMax));
    const bool vertical = direction == kUp || direction == kDown;
    const bool backward = direction == kUp || direction == kLeft;
    const int lines = vertical ? w : h, length = vertical ? h : w;
    const int step = backward ? -1 : 1;
    ProgressBegin(engine, lines);
    for (int line = 0; line < lines; ++line) {
        for (int n = 0; n < length;) {
            // Walking backward maps step n to position length − 1 − n along the line.
            const int t = backward ? length - 1 - n : n;
            // n advances by 1, or by the whole streak length, so pixels a streak has painted are
            // not tested again as starts.
            n += vertical ? WindAt(line, t, 0, step, limit) : WindAt(t, line, step, 0, limit);
        }
        ProgressStep(engine, 1);
    }
    ProgressEnd(engine);
    return true;
}

int FilterWind::WindAt(int x, int y, int dx, int dy, int limit) {
    const VQ::TmpRect<int> r = area.Normalized();
    const int w = r.Width(), h = r.Height();
    const VQ::TmpPoint<int> p(r.x1 + x, r.y1 + y);
    const int a = WeightAt(p, false);
    if (a == 0) return 1;
    // The ends of a line stay as they are (the destination is a copy).
    const int t = dx ? x : y, last = dx ? w : h;
    // Skipping both ends also keeps next inside the area, whichever way the walk goes.
    if (t <= 0 || t > last - 2) return 1;
    const VQ::TmpPoint<int> next(p.x + dx, p.y + dy);
    VQ::ChannelValues pc, nc;
    SamplePixel(p, pc, sourceCursor);
    SamplePixel(next, nc, sourceCursor);
    const int n = WeightAt(next, false);
    const bool edge = WindBrightness(pc) - WindBrightness(nc) > kWindEdgeStep || (a < kWindSoftEdge && a > n);
    // Without room for a random length (a small area, little strength) no
    // streak is drawn.
    if (!edge || limit <= 0) return 1;
    // The length is the random value modulo limit, plus 2; with limit 100 it reaches at most 101
    // pixels.
    const int k = VQ::MsRand() % limit + 2;
    VQ::ChannelValues qc, out = pc;
    for (int i = 0; i < k; ++i) {
        // One of dx and dy is 0 and the other is ±1, so ti is the i-th pixel's position along the
        // line; the streak stops at the area's edge.
        const int ti = t + i * (dx + dy);
        if (ti < 0 || ti >= last) break;
        const VQ::TmpPoint<int> q(p.x + i * dx, p.y + i * dy);
        // f goes from 0 at the edge pixel toward 1. With k = 4 the third pixel, i = 2, takes half
        // of each colour.
        const float f = static_cast<float>(i) / static_cast<float>(k);
        const int qa = WeightAt(q, false);
        if (qa == 0) {
            // A transparent pixel takes the edge colour unchanged, while its alpha is still
            // blended below.
            out = pc;
        } else {
            SamplePixel(q, qc, sourceCursor);
            for (int c = 0; c < pc.count; ++c)
                out.values[c] = static_cast<std::uint16_t>(static_cast<float>(qc.values[c]) * f +
                                                           (1.0f - f) * static_cast<float>(pc.values[c]));
        }
        WritePixel(q, out);
        WriteAlpha(q, static_cast<std::uint16_t>((1.0f - f) * static_cast<float>(a) + static_cast<float>(qa) * f));
    }
    return k;
}

void ClampWindRecord(std::int32_t* record) {
    record[1] = std::clamp(record[1], kWindStrengthMin, kWindStrengthMax);
    // Field 1 is the strength and field 2 the direction, one of four.
    record[2] = std::clamp(record[2], 0, 3);
}

FilterWindWithData* MakeWindFilter(const std::int32_t* record) {
    if (!record || record[0] != kWindRecordId) return nullptr;
    // A failed allocation returns null, just as a wrong id does.
    auto* filter = new (std::nothrow) FilterWindWithData;
    if (!filter) return nullptr;
    // The dialog's directions (the way the streaks run) in the engine's order.
    static constexpr std::int32_t kEngineDirection[4] = {FilterWind::kLeft, FilterWind::kUp, FilterWind::kRight,
                                                         FilterWind::kDown};
    const auto params = ParamsOfRecord<FilterWindParams>(record);
    // The clamp keeps the table index in range even for a record that was never clamped.
    filter->direction = kEngineDirection[std::clamp(params.direction, 0, 3)];
    filter->strength = std::clamp(params.strength, kWindStrengthMin, kWindStrengthMax);
    return filter;
}
