/*
 * Blurs the layer in streaks about the centre of the processed area, leaving a clear disc around
 * the centre as it was. Each pixel outside the disc averages source samples along a line toward
 * the centre, along an arc about it, or along a line that also turns. ProcessWhole copies the
 * source and destination of the base area into planes (alpha first, then each channel), fills the
 * square rings about the centre in two passes over bands of rows, and writes the planes back. Even
 * rings are sampled in full from the source. Odd rings are mostly the mean of their even
 * neighbours, so the even pass must finish before the odd one starts. MakeDashFilter builds the
 * filter from a clamped copy of a stored record.
 */
#include "artfilters/filters/filter_dash.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>

#include "artfilters/artfilters_texts.h"
#include "artfilters/filters/chip_rows.h"

namespace {

constexpr float kDashDegree = std::numbers::pi_v<float> / 180.0f;

// Rounds half up: 2.5 → 3, -2.5 → -2.
int DashRound(float v) { return static_cast<int>(std::floor(v + 0.5f)); }

}  // namespace

const char* FilterDash::DisplayName() { return VQ::Texts::FilterNameZoom; }

// Gives the number of samples along a streak of n pixels: a quarter, a half or all of n for
// precision 0, 1 or any other value, never fewer than one. For example, n 10 at precision 0 gives
// 2.
int FilterDash::SampleSteps(int n, int precision) {
    const int e = precision == 0 ? n / 4 : (precision == 1 ? n / 2 : n);
    return std::max(1, e);
}

// Computes the distance of an area-relative pixel from the centre, returned in d for the caller.
// Returns true inside the clear radius, where the pixel is left as the destination had it.
bool FilterDash::Clear(int x, int y, float& d) const {
    const float dx = static_cast<float>(x - cx_), dy = static_cast<float>(y - cy_);
    d = std::sqrt(dx * dx + dy * dy);
    return d <= clear_;
}

namespace {

// Rows of the area per band of a split run.
constexpr int kDashBandRows = 16;

}  // namespace

// Sizes and origin are those of the base area s, which may be larger than the processed area r_.
// Each buffer holds channels_+1 planes of sw_ × sh_, with plane 0 for alpha. done_ starts as the
// destination, so pixels the passes skip keep what the layer held.
void FilterDash::ReadPlanes(const VQ::TmpRect<int>& s) {
    sw_ = s.x2 - s.x1 + 1;
    sh_ = s.y2 - s.y1 + 1;
    sx1_ = s.x1;
    sy1_ = s.y1;
    // Held to kMax so the per-channel sums in Full, sized kMax, are never indexed past their end.
    channels_ = std::clamp<int>(std::min<int>(channelCountValue, VQ::ChannelValues::kMax), 0, VQ::ChannelValues::kMax);
    plane_ = static_cast<std::size_t>(sw_) * static_cast<std::size_t>(sh_);
    source_.assign(plane_ * static_cast<std::size_t>(channels_ + 1), 0);
    done_.assign(source_.size(), 0);
    for (int c = -1; c < channels_; ++c) {
        const std::size_t at = plane_ * static_cast<std::size_t>(c + 1);
        chip_rows::ReadRows(sourceCursor, c, {s.x1, s.y1}, sw_, 0, sh_, source_.data() + at, sw_);
        chip_rows::ReadRows(destinationCursor, c, {s.x1, s.y1}, sw_, 0, sh_, done_.data() + at, sw_);
    }
}

// whole counts rows of the copy from its top. When evenOnly is set, the rows below it are written
// only where the mask is set.
void FilterDash::WriteBack(int whole, bool evenOnly) {
    whole = std::clamp(whole, 0, sh_);
    for (int c = -1; c < channels_; ++c)
        chip_rows::WriteRows(destinationCursor, c, {sx1_, sy1_}, sw_, 0, whole,
                             done_.data() + plane_ * static_cast<std::size_t>(c + 1), sw_);
    if (evenOnly && whole < sh_) {
        std::vector<std::uint8_t> even(static_cast<std::size_t>(sh_ - whole) * sw_);
        for (int y = whole; y < sh_; ++y)
            for (int x = 0; x < sw_; ++x) {
                // Computes the pixel's ring index in the processed area's coordinates. The mask is
                // set on even rings, which are already finished when the odd pass stops.
                const int j = std::max(std::abs(x + sx1_ - r_.x1 - cx_), std::abs(y + sy1_ - r_.y1 - cy_));
                even[static_cast<std::size_t>(y - whole) * sw_ + x] = (j & 1) == 0;
            }
        for (int c = -1; c < channels_; ++c)
            chip_rows::WriteRows(destinationCursor, c, {sx1_, sy1_}, sw_, whole, sh_,
                                 done_.data() + plane_ * static_cast<std::size_t>(c + 1) +
                                     static_cast<std::size_t>(whole) * sw_,
                                 sw_, even.data());
    }
    MarkTilesIn(area.Normalized(), true);
}

// Fills rows y0..y1-1 of the processed area for one ring parity. A pixel's ring is its Chebyshev
// distance max(|x-cx|, |y-cy|) from the centre.
void FilterDash::MakeRingRows(int y0, int y1, int parity) {
    const int w = r_.Width();
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < w; ++x) {
            const int ax = std::abs(x - cx_), ay = std::abs(y - cy_);
            const int j = std::max(ax, ay);
            if ((j & 1) != parity) continue;
            if (parity == 0) {
                Full(x, y);
                continue;
            }
            // Sides: 0 top, 1 bottom (rows), 2 left, 3 right.
            const int side = ay == j ? (y < cy_ ? 0 : 1) : (x < cx_ ? 2 : 3);
            // Between returns false when its neighbours cannot be used; the pixel is then sampled
            // in full.
            if (!Between(x, y, side)) Full(x, y);
        }
}

bool FilterDash::ProcessWhole(VQ::Pinsel* engine, const VQ::TmpRect<int>& a, const VQ::TmpRect<int>&) {
    r_ = a.Normalized();
    const int w = r_.Width(), h = r_.Height();
    // Nothing is done on an empty area or an invalid base area, and true still reports success.
    if (w <= 0 || h <= 0 || !area.IsValid()) return true;
    const int m = std::max(w, h);
    // The clear radius is clearRate per cent of half the larger side, so 100 gives m/2. The streak
    // scale is strength/300 of m, so strength 30 on a 300-pixel side gives 30.
    clear_ = static_cast<float>(std::clamp(clearRate, 0, 100)) * static_cast<float>(m) * 0.005f;
    streak_ = static_cast<float>(std::clamp(strength, 1, 100)) * static_cast<float>(m) * 0.0033333334f;
    diagonal_ = std::sqrt(static_cast<float>(w) * static_cast<float>(w) + static_cast<float>(h) * static_cast<float>(h));
    cx_ = w / 2;
    cy_ = h / 2;
    const int rings = m / 2 + 1;
    ProgressBegin(engine, rings);
    // The source and the destination of the base's area once, row after
    // row: alpha, then the channels.
    ReadPlanes(area.Normalized());

    // The rings (square, about the centre) go outwards, the even ones first
    // from the source, then the odd ones between their neighbours. A pixel
    // depends on the source and, in the odd rings, on pixels of the even
    // rings only: each pass is made in bands of rows on the machine's
    // threads, with one progress step per ring as the bands come in.
    const int bands = (h + kDashBandRows - 1) / kDashBandRows;
    // parity and handedRows live outside the try, so the handler knows which pass stopped and how
    // far its bands got.
    int parity = 0, handedRows = 0;
    try {
        for (; parity < 2; ++parity) {
            handedRows = 0;
            const auto work = [&](int b) { MakeRingRows(b * kDashBandRows, std::min(h, (b + 1) * kDashBandRows), parity); };
            // Rings 0..m/2 are split between the passes: for w 10 and h 7, m is 10, giving 6 rings
            // with 3 progress steps in each pass.
            const int steps = parity == 0 ? (rings + 1) / 2 : rings / 2;
            int told = 0;
            const auto tell = [&](int handedOver) {
                // handedRows is counted in rows of the base-area copy. Bands count from r_'s top,
                // so r_'s offset below the copy's top is added.
                handedRows = handedOver * kDashBandRows + (r_.y1 - sy1_);
                // Progress steps are spread over the bands in proportion, computed in 64 bits. For
                // 3 steps over 4 bands, due is 0, 1, 2 and 3 as bands 1 to 4 are handed over.
                const int due = static_cast<int>(std::int64_t{steps} * handedOver / bands);
                for (; told < due; ++told) ProgressStep(engine, 1);
            };
            chip_rows::RunBands(bands, work, [](int) {}, tell);
        }
    } catch (...) {
        // What was made so far stays, as it did ring by ring (a stop in the
        // odd pass: only the even rings of the bands not handed over).
        WriteBack(handedRows, parity == 1);
        throw;
    }
    // All rows of the copy are written back, and the buffers are released before progress ends.
    WriteBack(sh_, false);
    source_ = {};
    done_ = {};
    ProgressEnd(engine);
    return true;
}

// Returns a pointer into the destination planes for layer coordinates, with c -1 for alpha. The
// point must lie inside the copy, as InsideCopy checks.
std::uint16_t* FilterDash::DoneAt(int c, int px, int py) {
    return done_.data() + plane_ * static_cast<std::size_t>(c + 1) + static_cast<std::size_t>(py - sy1_) * sw_ +
           (px - sx1_);
}

const std::uint16_t* FilterDash::SourceAt(int c, int px, int py) const {
    return source_.data() + plane_ * static_cast<std::size_t>(c + 1) + static_cast<std::size_t>(py - sy1_) * sw_ +
           (px - sx1_);
}

bool FilterDash::InsideCopy(int px, int py) const {
    return px >= sx1_ && py >= sy1_ && px < sx1_ + sw_ && py < sy1_ + sh_;
}

// Returns true when the pixel needs nothing more (it lies inside the clear disc, or it is set
// here). Returns false when the caller must sample it in full.
bool FilterDash::Between(int x, int y, int side) {
    float d;
    if (Clear(x, y, d)) return true;
    // The line from the pixel to the centre, where it crosses the outer and
    // the inner neighbouring row (or column).
    const float px = static_cast<float>(x), py = static_cast<float>(y);
    const float vx = static_cast<float>(cx_ - x), vy = static_cast<float>(cy_ - y);
    const bool row = side < 2;
    const float along = row ? vy : vx;
    if (along == 0) return false;
    // Scaling the vector to the centre by ∓1/|along| moves exactly one row (or column) out and one
    // in. Pixel (6,2) with centre (5,5) reaches (6.33,1) and (5.67,3), which round to (6,1) in
    // ring 4 and (6,3) in ring 2, both even.
    const float outer = -1.0f / std::fabs(along), inner = 1.0f / std::fabs(along);
    const float ax = px + outer * vx, ay = py + outer * vy;
    const float bx = px + inner * vx, by = py + inner * vy;
    // The outer point must lie strictly inside the processed area, short of its last row and
    // column; otherwise the pixel is sampled in full.
    const float lax = static_cast<float>(r_.x1) + ax, lay = static_cast<float>(r_.y1) + ay;
    if (!(static_cast<float>(r_.x1) < lax && lax < static_cast<float>(r_.x2 - 1) && static_cast<float>(r_.y1) < lay &&
          lay < static_cast<float>(r_.y2 - 1)))
        return false;
    const VQ::TmpPoint<int> pa(r_.x1 + DashRound(ax), r_.y1 + DashRound(ay));
    const VQ::TmpPoint<int> pb(r_.x1 + DashRound(bx), r_.y1 + DashRound(by));
    // The neighbours as the even rings left them; outside the area, nothing.
    const bool inA = InsideCopy(pa.x, pa.y), inB = InsideCopy(pb.x, pb.y);
    const int alphaA = inA ? *DoneAt(-1, pa.x, pa.y) : 0, alphaB = inB ? *DoneAt(-1, pb.x, pb.y) : 0;
    // When both neighbours are transparent or outside the copy, the pixel keeps what done_ held.
    if (alphaA == 0 && alphaB == 0) return true;
    std::uint16_t* at = DoneAt(-1, r_.x1 + x, r_.y1 + y);
    for (int c = 0; c < channels_; ++c) {
        const int va = inA ? *DoneAt(c, pa.x, pa.y) : 0, vb = inB ? *DoneAt(c, pb.x, pb.y) : 0;
        // Colour comes from the neighbour with alpha when only one has it, else from the truncated
        // mean. Alpha is always the mean, so one transparent neighbour halves it.
        const int v = alphaA == 0 ? vb : (alphaB == 0 ? va : (va + vb) / 2);
        at[plane_ * static_cast<std::size_t>(c + 1)] = static_cast<std::uint16_t>(v);
    }
    *at = static_cast<std::uint16_t>((alphaA + alphaB) / 2);
    return true;
}

void FilterDash::Full(int x, int y) {
    float d;
    if (Clear(x, y, d)) return;
    const int reach = std::max(cx_, cy_);
    // The arc needs room beyond the sharp centre; without it the pixel is
    // left as sharp as the centre.
    if (mode == kCircular && static_cast<float>(reach) - clear_ <= 0) return;
    // The streak length grows with the distance past the clear disc. For d 100, clear 20, streak_
    // 30 and diagonal 300, v is 8 and e+1 samples are taken.
    const float v = (d - clear_) * streak_ / diagonal_;
    const int n = std::max(1, static_cast<int>(v));
    const int e = SampleSteps(n, precision);
    const int twist = precision == 0 ? 4 : (precision == 1 ? 2 : 1);
    // Each step is 16.16 fixed point: the vector of length v toward the centre, split into e
    // steps.
    const std::int64_t stepX = static_cast<std::int64_t>(v * static_cast<float>(cx_ - x) / d * 65536.0f) / e;
    const std::int64_t stepY = static_cast<std::int64_t>(v * static_cast<float>(cy_ - y) / d * 65536.0f) / e;
    const int left = r_.x1, top = r_.y1;
    const float ccx = static_cast<float>(left + cx_), ccy = static_cast<float>(top + cy_);
    // Sampling starts at the pixel's centre, half a pixel in from its corner, in layer
    // coordinates.
    std::int64_t posX = std::int64_t{left + x} * 65536 + 32768, posY = std::int64_t{top + y} * 65536 + 32768;
    // The arc widens linearly from 0 at the clear edge to angle degrees at reach, the larger half
    // side.
    const float arc = mode == kCircular
                          ? static_cast<float>(angle) * (d - clear_) / (static_cast<float>(reach) - clear_)
                          : 0.0f;
    std::uint32_t sums[VQ::ChannelValues::kMax] = {};
    std::uint32_t alphaSum = 0;
    int counted = 0;
    for (int k = 0; k <= e; ++k) {
        int sx, sy;
        if (mode == kCircular) {
            // The samples turn the pixel about the centre from -arc/2 to +arc/2 in e equal steps.
            const float turn = (-arc / 2.0f + static_cast<float>(k) * arc / static_cast<float>(e)) * kDashDegree;
            const float dx = static_cast<float>(x - cx_), dy = static_cast<float>(y - cy_);
            sx = static_cast<int>(ccx + dx * std::cos(turn) - dy * std::sin(turn));
            sy = static_cast<int>(ccy + dx * std::sin(turn) + dy * std::cos(turn));
        } else if (mode == kTwisted) {
            const float dx = static_cast<float>(posX) / 65536.0f - ccx, dy = static_cast<float>(posY) / 65536.0f - ccy;
            // Gives the sample's own angle in degrees, clockwise from straight up in layer rows;
            // sin and cos below turn it back into a point.
            float own = std::atan2(dx, -dy) / kDashDegree;
            if (own < 0) own += 360.0f;
            // Each step moves toward the centre as in the radial case, and turns a further
            // angle·k·twist/reach degrees. twist is 4, 2 or 1 by precision, the inverse of the
            // sample share.
            const float turned =
                (own + static_cast<float>(angle) * static_cast<float>(k * twist) / static_cast<float>(std::max(reach, 1))) *
                kDashDegree;
            const float radius = std::sqrt(dx * dx + dy * dy);
            sx = static_cast<int>(ccx + radius * std::sin(turned));
            sy = static_cast<int>(ccy - radius * std::cos(turned));
            posX += stepX;
            posY += stepY;
        } else {
            // In the radial case the sample is the integer part of the fixed-point position.
            sx = static_cast<int>(posX >> 16);
            sy = static_cast<int>(posY >> 16);
            posX += stepX;
            posY += stepY;
        }
        // Samples are held to the processed area, then skipped if they fall outside the base-area
        // copy.
        const int qx = std::clamp(sx, r_.x1, r_.x2), qy = std::clamp(sy, r_.y1, r_.y2);
        if (!InsideCopy(qx, qy)) continue;
        const int alpha = *SourceAt(-1, qx, qy);
        // Every sample inside the copy adds its alpha, transparent ones included; only samples
        // with alpha add colour.
        alphaSum += static_cast<std::uint32_t>(alpha);
        if (alpha == 0) continue;
        // Points at channel 0; each further channel lies plane_ values on.
        const std::uint16_t* sample = SourceAt(0, qx, qy);
        for (int c = 0; c < channels_; ++c) sums[c] += sample[plane_ * static_cast<std::size_t>(c)];
        ++counted;
    }
    std::uint16_t* at = DoneAt(-1, left + x, top + y);
    // When no sample has alpha, the colour stays as done_ held it. Alpha is the mean over all e+1
    // samples, with skipped samples counted as 0.
    if (counted > 0)
        for (int c = 0; c < channels_; ++c)
            at[plane_ * static_cast<std::size_t>(c + 1)] =
                static_cast<std::uint16_t>(sums[c] / static_cast<std::uint32_t>(counted));
    *at = static_cast<std::uint16_t>(alphaSum / static_cast<std::uint32_t>(e + 1));
}

void ClampDashRecord(std::int32_t* record) {
    // Clamps field 1 (strength) to 1..100, field 2 (clear rate) to 0..100, field 3 (precision) to
    // 0..2 and field 4 (circular flag) to 0..1. Field 5 (angle) goes to 1..90 when circular,
    // otherwise to -45..45.
    record[1] = std::clamp(record[1], 1, 100);
    record[2] = std::clamp(record[2], 0, 100);
    record[3] = std::clamp(record[3], 0, 2);
    record[4] = std::clamp(record[4], 0, 1);
    record[5] = record[4] == 1 ? std::clamp(record[5], 1, 90) : std::clamp(record[5], -45, 45);
}

FilterDashWithData* MakeDashFilter(const std::int32_t* record) {
    // Returns null for a missing record, another filter's id or a failed allocation. Clamping
    // works on a copy, so the caller's record stays unchanged.
    if (!record || record[0] != kDashRecordId) return nullptr;
    auto* filter = new (std::nothrow) FilterDashWithData;
    if (!filter) return nullptr;
    std::int32_t r[kDashRecordFields];
    std::copy(record, record + kDashRecordFields, r);
    ClampDashRecord(r);
    // A non-circular record with angle 0 is radial; any other angle makes it twisted.
    filter->mode = r[4] == 1 ? FilterDash::kCircular : (r[5] != 0 ? FilterDash::kTwisted : FilterDash::kRadial);
    filter->precision = r[3];
    filter->strength = r[1];
    filter->clearRate = r[2];
    filter->angle = r[5];
    return filter;
}
