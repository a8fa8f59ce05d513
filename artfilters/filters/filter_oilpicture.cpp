#include "artfilters/filters/filter_oilpicture.h"

#include <algorithm>
#include <new>

#include "artfilters/artfilters_texts.h"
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

bool FilterOilpicture::ProcessChips(VQ::Pinsel* engine, const VQ::TmpRect<int>& area, int, int,
                                    VQ::TmpPoint<int> origin, VQ::ChipCursor, int channelCount,
                                    VQ::ChipCursor* sources, VQ::ChipCursor sourceMask,
                                    VQ::ChipCursor* destinations, VQ::ChipCursor destinationMask, int) {
    // Only colour layers of three channels are painted.
    if (channelCount != 3 || dabs < 1) return true;
    const int P = area.Width(), Q = area.Height();
    const std::int64_t pixels = std::int64_t{P} * Q;
    const std::int64_t strokes = pixels / 9;
    PainterlyProgress progress(*this, engine, static_cast<int>(std::min<std::int64_t>(pixels / 144, INT32_MAX)));

    const auto put = [&](int x, int y, const std::uint16_t* colour, std::uint16_t alpha) {
        if (x < 0 || y < 0 || x >= P || y >= Q) return;
        for (int c = 0; c < 3; ++c) {
            destinations[c].MoveTo(origin.x + x, origin.y + y);
            destinations[c].SetSample(colour[c], c, true);
        }
        destinationMask.MoveTo(origin.x + x, origin.y + y);
        destinationMask.SetAlpha(alpha, true);
    };

    for (std::int64_t stroke = 1; stroke < strokes; ++stroke) {
        const int y = VQ::MsRand() % Q;
        const int x = VQ::MsRand() % P;
        sourceMask.MoveTo(origin.x + x, origin.y + y);
        const std::uint16_t alpha = sourceMask.GetAlpha(true);
        if (alpha != 0) {
            std::uint16_t colour[3], shadow[3];
            for (int c = 0; c < 3; ++c) {
                sources[c].MoveTo(origin.x + x, origin.y + y);
                colour[c] = sources[c].GetSample(c, true);
                shadow[c] = static_cast<std::uint16_t>(std::max(colour[c] - kOilShadowDrop, 0));
            }
            for (int i = 0; i < dabs; ++i) {
                const int dy = VQ::MsRand() % dabs - dabs / 2;
                const int dx = VQ::MsRand() % dabs - dabs / 2;
                const int px = x + dx, py = y + dy;
                if (dabProbe) dabProbe(x, y, px, py);
                put(px, py, colour, alpha);
                const OilShape& shape = kOilShapes[VQ::MsRand() & 3];
                for (int k = 0; k < shape.count; ++k) put(px + shape.lit[k][0], py + shape.lit[k][1], colour, alpha);
                for (int k = 0; k < shape.count; ++k)
                    put(px + shape.shadow[k][0], py + shape.shadow[k][1], shadow, alpha);
            }
        }
        if (stroke % 16 == 0) progress.Step();
    }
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
    const int touch = std::clamp(record[1], kOilTouchMin, kOilTouchMax);
    return new (std::nothrow) FilterOilpictureWithData(touch + 2, std::clamp(record[2], 0, 2));
}
