/*
 * Kaleidoscope filter. A first pass keeps the whole picture, and later passes fill each output
 * row. Every pixel is mapped to a source point folded into one wedge-shaped sector, and the kept
 * picture is sampled bilinearly there. Record helpers read, default and clamp the four-field
 * record, whose angle is a float held in an int field. MakeKaleidoscopeFilter derives the sector
 * width and rotation from it. SetSize and the kept picture must exist before SourcePoint or Sample
 * run, and output rows are made in chunks under a lock.
 */
#include "artfilters/filters/filter_kaleidoscope.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "artfilters/artfilters_texts.h"
#include "artfilters/filters/alpha_bilinear.h"
#include "engine/core/err.h"
#include "engine/core/parallel_pieces.h"
#include "engine/core/vq_global.h"

// The angle is a float kept bit for bit in the int32 field 2. memcpy reads it without
// reinterpreting the pointer.
float KaleidoAngle(const std::int32_t* record) {
    float angle;
    std::memcpy(&angle, &record[2], sizeof angle);
    return angle;
}

void SetKaleidoAngle(std::int32_t* record, float angle) { std::memcpy(&record[2], &angle, sizeof angle); }

void SetKaleidoDefaults(std::int32_t* record) {
    record[0] = kKaleidoRecordId;
    record[1] = 4;
    SetKaleidoAngle(record, 0.0f);
    record[3] = 0;
}

// Keeps divisions in 1..10, since MakeKaleidoscopeFilter uses it as a shift. Any reflection value
// other than 1 becomes 0, and a non-finite angle or one larger than 100000 in size is reset to 0.
void ClampKaleidoRecord(std::int32_t* record) {
    record[1] = std::clamp(record[1], 1, 10);
    record[3] = record[3] == 1 ? 1 : 0;
    const float angle = KaleidoAngle(record);
    if (!std::isfinite(angle) || std::fabs(angle) > 100000.0f) SetKaleidoAngle(record, 0.0f);
}

namespace {
// Factor between degrees and radians. SourcePoint divides atan2's result by it to get degrees and
// multiplies degrees by it before sin and cos.
constexpr double kKaleidoRadians = 0.01745329277777778;
}  // namespace

FilterKaleidoscopeWithData::FilterKaleidoscopeWithData() : FilterKaleidoscope(VQ::Texts::FilterNameKaleidoscope) {}

// The picture buffer is this filter's own.
FilterKaleidoscopeWithData::~FilterKaleidoscopeWithData() = default;

// Non-finite or huge angles give 0. Other angles are truncated toward zero to whole degrees, and a
// negative one is moved up by 360, e.g. -30.7 gives -30 and then 330.
int FilterKaleidoscopeWithData::RotationOf(float angle) {
    if (!std::isfinite(angle) || std::fabs(angle) > 100000.0f) return 0;
    int r = static_cast<int>(angle);
    if (r < 0) r += 360;
    if (r < 0) r += 360;
    if (r >= 360) r = -360;
    return r;
}

// Output rows read from the whole kept picture rather than from the band's neighbourhood, so the
// band asks for no margins.
void FilterKaleidoscopeWithData::GetMargins(std::int32_t* top, std::int32_t* bottom, std::int32_t* left,
                                            std::int32_t* right, std::int32_t* rowStep, std::int32_t* kind) {
    *top = *bottom = *left = *right = 0;
    *rowStep = 1;
    *kind = 1;
}

// A and B are the half-width and half-height around the centre, e.g. a width of 101 gives A = 50.
// A single column or row would give 0, which is set to 1 so the ratios in SourcePoint never divide
// by zero.
void FilterKaleidoscopeWithData::SetSize(int w, int h) {
    W = w;
    H = h;
    A = static_cast<float>(W - 1) * 0.5f;
    B = static_cast<float>(H - 1) * 0.5f;
    if (A == 0) A = 1;
    if (B == 0) B = 1;
}

// The pixel is taken relative to the centre with v pointing up, and the shorter axis is stretched
// so both axes reach R. theta is measured clockwise from up, in degrees. Even sectors keep their
// offset m and odd sectors mirror it. For example, with a sector of 22.5 and theta 30, k is 1 and
// m is 7.5, so r is 15 and the point reads along 15 degrees plus the rotation at the same
// distance. The stretch is then undone.
void FilterKaleidoscopeWithData::SourcePoint(int x, int y, float* px, float* py) const {
    const float du = static_cast<float>(x) - A, dv = B - static_cast<float>(y);
    float u = du, v = dv;
    if (A > B) v = v * A / B;
    else u = u * B / A;
    const float R = std::max(A, B);
    // Points outside the diamond through the edge midpoints fold to (R - |v|, R - |u|). With a
    // single division, only points below the centre and under the diamond's lower edges fold, and
    // their v turns negative.
    if (reflection) {
        if (divisions == 1 && B < static_cast<float>(y)) {
            if (dv < std::fabs(du) * B / A - B) {
                const float nu = R - std::fabs(v), nv = std::fabs(u) - R;
                u = nu, v = nv;
            }
        } else if (std::fabs(dv) > B - std::fabs(du) * B / A) {
            const float nu = R - std::fabs(v), nv = R - std::fabs(u);
            u = nu, v = nv;
        }
    }
    float theta = static_cast<float>(std::atan2(double(u), double(v)) / kKaleidoRadians);
    if (theta < 0) theta += 360.0f;
    const int k = static_cast<int>(theta / sector);
    const float m = std::fmod(theta, sector);
    const float r = (k % 2 == 0) ? m : sector - m;
    const float rho = std::sqrt(u * u + v * v);
    const double phi = (r + static_cast<float>(rotation)) * kKaleidoRadians;
    float su = static_cast<float>(rho * std::sin(phi)), sv = static_cast<float>(rho * std::cos(phi));
    if (A > B) sv = sv * B / A;
    else su = su * A / B;
    *px = A + su;
    *py = B - sv;
}

// Mirrors once across the near edges, e.g. with W = 100, px = -3 reads 3 and px = 102 reads 97. It
// then clamps whatever is still outside and blends the four neighbours, k values each, at the
// fractional offsets.
void FilterKaleidoscopeWithData::Sample(float px, float py, std::uint16_t* out) const {
    const int k = channels_ + 1;
    px = std::fabs(px);
    if (px >= static_cast<float>(W)) px = static_cast<float>(W) - (px - static_cast<float>(W)) - 1;
    py = std::fabs(py);
    if (py >= static_cast<float>(H)) py = static_cast<float>(H) - (py - static_cast<float>(H)) - 1;
    // A point still outside after one mirror is clamped.
    px = std::clamp(px, 0.0f, static_cast<float>(W - 1));
    py = std::clamp(py, 0.0f, static_cast<float>(H - 1));
    const int ix = static_cast<int>(px), iy = static_cast<int>(py);
    // On the last column or row, the right or lower neighbour is the pixel itself.
    const int x1 = std::min(ix + 1, W - 1), y1 = std::min(iy + 1, H - 1);
    const auto at = [&](int x, int y) { return picture_.data() + (static_cast<std::size_t>(y) * W + x) * k; };
    const std::uint16_t* n[4] = {at(ix, iy), at(x1, iy), at(ix, y1), at(x1, y1)};
    AlphaBilinear(n, px - static_cast<float>(ix), py - static_cast<float>(iy), k, out);
}

bool FilterKaleidoscopeWithData::ProcessBand(VQ::Pinsel*, const VQ::TmpRect<int>* area, int, int width,
                                             const VQ::TmpPoint<int>* position, std::uint16_t*, int channelCount,
                                             std::uint16_t** input, std::uint16_t* inputAlpha,
                                             std::uint16_t** output, std::uint16_t* outputAlpha, std::uint8_t*) {
    // Missing buffers, an empty band or an unsupported channel count leave the output untouched
    // but still report success.
    if (!area || !position || !input || !output || !inputAlpha || !outputAlpha || width < 1) return true;
    if (channelCount < 1 || channelCount > kMaxChannels) return true;
    const VQ::TmpRect<int> a = area->Normalized();
    const int row = position->y - a.y1;
    const int k = channelCount + 1;
    // First pass: each row is copied into picture_. Row 0 sizes everything and allocates, and a
    // failed allocation raises the engine's out-of-memory error.
    if (passIndex == 0) {
        if (row == 0) {
            // Places the cached chunk before row 0, so the first later row always builds a fresh
            // chunk.
            chunkFirst_ = -kKaleidoChunkRows;
            SetSize(a.x2 - a.x1 + 1, a.y2 - a.y1 + 1);
            channels_ = channelCount;
            try {
                picture_.assign(static_cast<std::size_t>(W) * H * k, 0);
            } catch (const std::bad_alloc&) {
                VQ::VQGlobal::Throw(VQ::ErrNoMemory);
            }
        }
        KeepPictureRow(picture_.data(), W, H, k, row, width, input, inputAlpha, channelCount);
        return true;
    }
    // Nothing is written without a kept picture, for a channel count other than the kept one, or
    // for a row outside the picture.
    if (picture_.empty() || channelCount != channels_ || row < 0 || row >= H) return true;
    // The rows of a chunk are made together on the machine's threads, each
    // from the kept picture alone; the bands then take them one by one.
    std::lock_guard lock(chunkLock_);
    // A row outside the cached chunk starts a new chunk at that row, with kKaleidoChunkRows rows
    // or fewer at the bottom. chunk_ keeps its full size either way.
    if (row < chunkFirst_ || row >= chunkFirst_ + kKaleidoChunkRows) {
        chunkFirst_ = row;
        const int rows = std::min(kKaleidoChunkRows, H - row);
        chunk_.resize(static_cast<std::size_t>(kKaleidoChunkRows) * W * k);
        // Each piece writes only its own row of chunk_ and reads just the kept picture and fields
        // that stay fixed meanwhile.
        VQ::ParallelPieces(rows, [this, k](int i) {
            std::uint16_t* out = chunk_.data() + static_cast<std::size_t>(i) * W * k;
            for (int x = 0; x < W; ++x) {
                float px, py;
                SourcePoint(x, chunkFirst_ + i, &px, &py);
                Sample(px, py, out + static_cast<std::size_t>(x) * k);
            }
        });
    }
    const std::uint16_t* sample = chunk_.data() + static_cast<std::size_t>(row - chunkFirst_) * W * k;
    // Each sample holds alpha first and then the channels. At most W columns are copied.
    for (int x = 0; x < std::min(width, W); ++x, sample += k) {
        outputAlpha[x] = sample[0];
        for (int c = 0; c < channelCount; ++c) output[c][x] = sample[1 + c];
    }
    return true;
}

// Returns null for a missing record, another id or a failed allocation. d divisions give 2^d
// sectors, e.g. 4 gives 16 sectors of 22.5 degrees.
FilterKaleidoscopeWithData* MakeKaleidoscopeFilter(const std::int32_t* record) {
    if (!record || record[0] != kKaleidoRecordId) return nullptr;
    auto* filter = new (std::nothrow) FilterKaleidoscopeWithData;
    if (!filter) return nullptr;
    filter->reflection = record[3] == 1 ? 1 : 0;
    filter->divisions = std::clamp(record[1], 1, 10);
    filter->rotation = FilterKaleidoscopeWithData::RotationOf(KaleidoAngle(record));
    filter->sector = 360.0f / static_cast<float>(1 << filter->divisions);
    return filter;
}
