#include "artfilters/filters/filter_gpen.h"

#include <algorithm>
#include <new>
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
}

int FilterGPen::Tone(int x, int y) const {
    // Strokes stay within the margins; anything further reads the nearest.
    x = std::clamp(x, -size, W_ + size - 1);
    y = std::clamp(y, -size, 2 * size - 1);
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * stride_ + x;
    const int mean = (input_[0][at] + input_[1][at] + input_[2][at]) / 3;
    const int b = VQ::TruncToInt(k * static_cast<float>(mean));
    return b <= 32768 ? VQ::TruncToInt(b * 0.6666666666666666) : VQ::TruncToInt(b * 1.5);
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
    if (type == 1) {
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(std::clamp(y, -size, 2 * size - 1)) * stride_ +
                                  std::clamp(x, -size, W_ + size - 1);
        dataOfColor = ColorWRGB(input_[0][at], input_[1][at], input_[2][at]);
    } else {
        dataOfColor = ColorWRGB(0, 0, 0);
    }
    Stroke(true, x, y, length);
}

void FilterGPen::LightStroke(int x, int y, int length) {
    dataOfColor = ColorWRGB(0xFFFF, 0xFFFF, 0xFFFF);
    if (type == 1) {
        const int pick = VQ::MsRand() % 3;
        if (pick < 2) {
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(std::clamp(y, -size, 2 * size - 1)) * stride_ +
                                      std::clamp(x, -size, W_ + size - 1);
            VQ::ColorHSV hsv = VQ::ColorHSV::FromRGB(input_[0][at], input_[1][at], input_[2][at]);
            // Paler and lighter: half or a quarter of the saturation, the
            // value half or three quarters of the way to 100.
            const float keep = pick == 0 ? 0.5f : 0.25f;
            hsv.saturation = std::clamp(hsv.saturation * keep, 0.0f, 100.0f);
            hsv.value = std::clamp(hsv.value + (100.0f - hsv.value) * (1.0f - keep), 0.0f, 100.0f);
            std::uint16_t rgb[3];
            PainterlyHsvToRgb(hsv.hue, hsv.saturation, hsv.value, rgb);
            dataOfColor = ColorWRGB(rgb[0], rgb[1], rgb[2]);
        }
    }
    Stroke(false, x, y, length);
}

namespace {

// A stroke as the band's draws made it: its start, length, kind, the tone
// it keeps to and its colour.
struct GPenStroke {
    int x, y, length;
    bool dark;
    int threshold;
    ColorWRGB colour;
};

}  // namespace

bool FilterGPen::ProcessBand(VQ::Pinsel*, const VQ::TmpRect<int>* area, int stride, int width,
                             const VQ::TmpPoint<int>*, std::uint16_t*, int channelCount, std::uint16_t** input,
                             std::uint16_t*, std::uint16_t** output, std::uint16_t*, std::uint8_t*) {
    if (channelCount != 3 || width < 1 || !input || !output || !area || size < 1) return true;
    W_ = width;
    H_ = area->Height();
    stride_ = stride;
    input_ = input;
    output_ = output;
    const auto colourAt = [&](int x, int y) {
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(std::clamp(y, -size, 2 * size - 1)) * stride_ +
                                  std::clamp(x, -size, W_ + size - 1);
        return ColorWRGB(input_[0][at], input_[1][at], input_[2][at]);
    };
    // The tones of every place a stroke can read (rows -size .. 2 size - 1,
    // columns -size .. W + size - 1; Tone clamps to these), once.
    // A tone depends on the mean of the three samples alone: a table of the
    // means, made once per run.
    if (toneOfMean_.empty()) {
        toneOfMean_.resize(65536);
        for (int mean = 0; mean < 65536; ++mean) {
            const int b = VQ::TruncToInt(k * static_cast<float>(mean));
            toneOfMean_[static_cast<std::size_t>(mean)] =
                b <= 32768 ? VQ::TruncToInt(b * 0.6666666666666666) : VQ::TruncToInt(b * 1.5);
        }
    }
    const int planeWidth = W_ + 2 * size;
    std::vector<int> tones(static_cast<std::size_t>(planeWidth) * 3 * size);
    for (int y = -size; y < 2 * size; ++y) {
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(y) * stride_;
        const std::uint16_t* r = input_[0] + row;
        const std::uint16_t* g = input_[1] + row;
        const std::uint16_t* b = input_[2] + row;
        int* out = tones.data() + static_cast<std::size_t>(y + size) * planeWidth + size;
        for (int x = -size; x < W_ + size; ++x) out[x] = toneOfMean_[static_cast<std::size_t>((r[x] + g[x] + b[x]) / 3)];
    }
    const auto toneAt = [&](int x, int y) {
        x = std::clamp(x, -size, W_ + size - 1);
        y = std::clamp(y, -size, 2 * size - 1);
        return tones[static_cast<std::size_t>(y + size) * planeWidth + (x + size)];
    };
    // The strokes in order: where they start, their kind and colour depend
    // on the picture and the draws alone, never on what earlier strokes
    // painted, so the draws are made first and the painting follows.
    std::vector<GPenStroke> strokes;
    const auto dark = [&](int x, int y, int length) {
        if (bandCounter * size + y < 0) return;
        strokes.push_back({x, y, length, true, threshold, type == 1 ? colourAt(x, y) : ColorWRGB(0, 0, 0)});
    };
    // Dots on the very dark pixels.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < W_; ++x) {
            threshold = toneAt(x, y);
            if (threshold < kGPenDotTone) dark(x, y, 2);
        }
    // Hatching.
    const int rounds = std::max(size / 4, 1);
    for (int round = 0; round < rounds; ++round)
        for (int i = 0; i < W_; ++i) {
            const int y = VQ::MsRand() % (2 * size) - size;
            const int x = VQ::MsRand() % W_;
            threshold = toneAt(x, y);
            if (threshold < 2 * VQ::MsRand()) {
                dark(x, y, size);
                continue;
            }
            ColorWRGB colour(0xFFFF, 0xFFFF, 0xFFFF);
            if (type == 1) {
                const int pick = VQ::MsRand() % 3;
                if (pick < 2) {
                    const ColorWRGB at = colourAt(x, y);
                    VQ::ColorHSV hsv = VQ::ColorHSV::FromRGB(at.red, at.green, at.blue);
                    // Paler and lighter: half or a quarter of the saturation,
                    // the value half or three quarters of the way to 100.
                    const float keep = pick == 0 ? 0.5f : 0.25f;
                    hsv.saturation = std::clamp(hsv.saturation * keep, 0.0f, 100.0f);
                    hsv.value = std::clamp(hsv.value + (100.0f - hsv.value) * (1.0f - keep), 0.0f, 100.0f);
                    std::uint16_t rgb[3];
                    PainterlyHsvToRgb(hsv.hue, hsv.saturation, hsv.value, rgb);
                    colour = ColorWRGB(rgb[0], rgb[1], rgb[2]);
                }
            }
            strokes.push_back({x, y, size, false, threshold, colour});
        }
    if (!strokes.empty()) dataOfColor = strokes.back().colour;

    // The painting, in columns: each piece takes every stroke in order and
    // paints only its own columns, so the last stroke over a pixel wins as
    // in one pass.
    const int dx = kGPenSteps[direction][0], dy = kGPenSteps[direction][1];
    const int rowBase = bandCounter * size;
    const auto paintColumns = [&](int c0, int c1) {
        for (const GPenStroke& s : strokes) {
            const int xEnd = s.x + (s.length - 1) * dx;
            if (std::max(s.x, xEnd) < c0 || std::min(s.x, xEnd) >= c1) continue;
            for (int i = 0; i < s.length; ++i) {
                const int px = s.x + i * dx, py = s.y + i * dy;
                if (i > 0) {
                    const int tone = toneAt(px, py);
                    // Dark strokes keep to pixels at least as dark, light
                    // ones to pixels at least as light.
                    if (s.dark ? tone > s.threshold : tone < s.threshold) break;
                }
                const int row = rowBase + py;
                if (px < c0 || px >= c1 || px < 0 || px >= W_ || row < 0 || row >= H_) continue;
                const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(py) * stride_ + px;
                output_[0][at] = s.colour.red;
                output_[1][at] = s.colour.green;
                output_[2][at] = s.colour.blue;
                if (paintProbe) paintProbe(s.dark, s.x, rowBase + s.y, px, row);
            }
        }
    };
    // Small bands are not worth the threads; the probe sees one pass.
    const std::int64_t work = std::int64_t{W_} * size * size;
    const int pieces = paintProbe || work < (1 << 18) ? 1 : std::min(VQ::ParallelThreads() * 2, std::max(1, W_ / 64));
    if (pieces == 1) {
        paintColumns(0, W_);
    } else {
        VQ::ParallelPieces(pieces, [&](int p) {
            paintColumns(static_cast<int>(std::int64_t{W_} * p / pieces), static_cast<int>(std::int64_t{W_} * (p + 1) / pieces));
        });
    }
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
