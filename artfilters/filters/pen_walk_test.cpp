// Pen drawing's bands against a plain drawing of the same strokes: each
// band's tones read from the source pixel by pixel, its draws taken one by
// one, each stroke walked one pixel at a time. The filter's tones laid
// along the strokes, slid from band to band, its painting at once on one
// thread, from stroke lists with the probe or over the threads, all paint
// the same bytes and leave the generator where the plain drawing does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "artfilters/filters/filter_gpen.h"
#include "artfilters/filters/painterly_common.h"
#include "engine/core/color_values.h"
#include "engine/core/geometry.h"
#include "engine/core/msvc_runtime.h"
#include "engine/core/parallel_pieces.h"

namespace pen_walk_test {

constexpr std::uint32_t kSeed = 4242;
constexpr int kSteps[4][2] = {{1, 1}, {-1, 1}, {0, 1}, {1, 0}};

// A source sample of any column and row, margins included: dark and light
// patches with grain, and a very dark corner that makes dots.
std::uint16_t Source(int channel, int x, int row) {
    const int patch = ((x + 4096) / 23 + (row + 4096) / 17) % 4;
    const int grain = ((x * 131 + row * 71 + channel * 29) ^ (x * row)) & 0x1FFF;
    if (x < 5 && row < 12) return static_cast<std::uint16_t>(grain / 8);
    return static_cast<std::uint16_t>(std::min(65535, patch * 19000 + grain + channel * 500));
}

// A band's three planes: rows -size .. 2 size - 1, columns -size .. W + size - 1.
struct Band {
    Band(int w, int size)
        : size(size), stride(w + 2 * size), samples(3, std::vector<std::uint16_t>(std::size_t{3} * stride * size)) {}
    std::uint16_t* Origin(int c) {
        return samples[static_cast<std::size_t>(c)].data() + static_cast<std::ptrdiff_t>(size) * stride + size;
    }
    std::uint16_t& At(int c, int x, int y) { return Origin(c)[static_cast<std::ptrdiff_t>(y) * stride + x]; }
    int size, stride;
    std::vector<std::vector<std::uint16_t>> samples;
};

struct Setting {
    int type, amount, size, direction, width, height;
};

Band SourceBand(const Setting& s, int band) {
    Band in(s.width, s.size);
    for (int c = 0; c < 3; ++c)
        for (int y = -s.size; y < 2 * s.size; ++y)
            for (int x = -s.size; x < s.width + s.size; ++x) in.At(c, x, y) = Source(c, x, band * s.size + y);
    return in;
}

// What the destination holds before the strokes: a pattern, so that a
// pixel no stroke reaches shows it was left alone.
Band Ground(const Setting& s) {
    Band out(s.width, s.size);
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t i = 0; i < out.samples[c].size(); ++i) out.samples[c][i] = static_cast<std::uint16_t>(i * 37 + c * 1000);
    return out;
}

int Bands(const Setting& s) { return (s.height + s.size - 1) / s.size; }

// The filter's bands as the band executor hands them over.
std::vector<Band> Filtered(const Setting& s, int threads, bool probe, bool wide, std::uint32_t* state) {
    VQ::SetParallelThreads(threads);
    VQ::SetSplitAtAnySize(true);
    SetGPenWideWalk(wide);
    const std::int32_t record[kGPenRecordFields] = {kGPenRecordId, s.type, s.amount, s.size, s.direction};
    std::unique_ptr<FilterGPenWithData> f(MakeGPenFilter(record));
    if (probe) f->paintProbe = [](bool, int, int, int, int) {};
    std::int32_t top, bottom, left, right, rowStep, merge;
    f->GetMargins(&top, &bottom, &left, &right, &rowStep, &merge);
    const VQ::TmpRect<int> area(0, 0, s.width - 1, s.height - 1);
    std::vector<Band> bands;
    for (int b = 0; b < Bands(s); ++b) {
        Band in = SourceBand(s, b);
        Band out = Ground(s);
        std::uint16_t* inputs[3] = {in.Origin(0), in.Origin(1), in.Origin(2)};
        std::uint16_t* outputs[3] = {out.Origin(0), out.Origin(1), out.Origin(2)};
        EXPECT_TRUE(f->ProcessBand(nullptr, &area, in.stride, s.width, nullptr, nullptr, 3, inputs, nullptr, outputs,
                                   nullptr, nullptr));
        bands.push_back(std::move(out));
    }
    *state = VQ::MsRandState();
    VQ::SetParallelThreads(0);
    VQ::SetSplitAtAnySize(false);
    SetGPenWideWalk(true);
    return bands;
}

// The plain drawing.
std::vector<Band> Drawn(const Setting& s, std::uint32_t* state) {
    VQ::MsSrand(kSeed);
    const float k = 2.02f - 0.02f * static_cast<float>(s.amount);
    const int size = s.size, w = s.width, dx = kSteps[s.direction][0], dy = kSteps[s.direction][1];
    std::vector<Band> bands;
    for (int b = 0; b < Bands(s); ++b) {
        Band in = SourceBand(s, b);
        Band out = Ground(s);
        const auto tone = [&](int x, int y) {
            x = std::clamp(x, -size, w + size - 1);
            y = std::clamp(y, -size, 2 * size - 1);
            const int mean = (in.At(0, x, y) + in.At(1, x, y) + in.At(2, x, y)) / 3;
            const int bright = VQ::TruncToInt(k * static_cast<float>(mean));
            return bright <= 32768 ? VQ::TruncToInt(bright * 0.6666666666666666) : VQ::TruncToInt(bright * 1.5);
        };
        const auto stroke = [&](int x, int y, int length, bool dark, std::uint16_t r, std::uint16_t g, std::uint16_t bl) {
            if (dark && b * size + y < 0) return;
            const int t = tone(x, y);
            for (int i = 0; i < length; ++i) {
                const int px = x + i * dx, py = y + i * dy;
                if (i > 0 && (dark ? tone(px, py) > t : tone(px, py) < t)) break;
                if (px < 0 || px >= w || b * size + py < 0 || b * size + py >= s.height) continue;
                out.At(0, px, py) = r;
                out.At(1, px, py) = g;
                out.At(2, px, py) = bl;
            }
        };
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < w; ++x)
                if (tone(x, y) < 2048) {
                    const bool colour = s.type == 1;
                    stroke(x, y, 2, true, colour ? in.At(0, x, y) : 0, colour ? in.At(1, x, y) : 0, colour ? in.At(2, x, y) : 0);
                }
        for (int n = 0; n < std::max(size / 4, 1) * w; ++n) {
            const int y = VQ::MsRand() % (2 * size) - size;
            const int x = VQ::MsRand() % w;
            const int t = tone(x, y);
            const bool colour = s.type == 1;
            if (t < 2 * VQ::MsRand()) {
                stroke(x, y, size, true, colour ? in.At(0, x, y) : 0, colour ? in.At(1, x, y) : 0, colour ? in.At(2, x, y) : 0);
                continue;
            }
            std::uint16_t rgb[3] = {0xFFFF, 0xFFFF, 0xFFFF};
            if (colour) {
                const int pick = VQ::MsRand() % 3;
                if (pick < 2) {
                    VQ::ColorHSV hsv = VQ::ColorHSV::FromRGB(in.At(0, x, y), in.At(1, x, y), in.At(2, x, y));
                    const float keep = pick == 0 ? 0.5f : 0.25f;
                    hsv.saturation = std::clamp(hsv.saturation * keep, 0.0f, 100.0f);
                    hsv.value = std::clamp(hsv.value + (100.0f - hsv.value) * (1.0f - keep), 0.0f, 100.0f);
                    PainterlyHsvToRgb(hsv.hue, hsv.saturation, hsv.value, rgb);
                }
            }
            stroke(x, y, size, false, rgb[0], rgb[1], rgb[2]);
        }
        bands.push_back(std::move(out));
    }
    *state = VQ::MsRandState();
    return bands;
}

class PenWalk : public ::testing::Test {
protected:
    void SetUp() override { SetPainterlySeedClock([] { return kSeed; }); }
    void TearDown() override {
        VQ::SetParallelThreads(0);
        VQ::SetSplitAtAnySize(false);
        SetGPenWideWalk(true);
        SetPainterlySeedClock(nullptr);
    }
    // Every band of every road equals the plain drawing's.
    static void Check(const Setting& s) {
        std::uint32_t plainState = 0;
        const std::vector<Band> plain = Drawn(s, &plainState);
        struct Road {
            const char* name;
            int threads;
            bool probe, wide;
        };
        const Road roads[] = {{"one thread", 1, false, true},
                              {"one thread, plain walk", 1, false, false},
                              {"stroke lists", 1, true, true},
                              {"four threads", 4, false, true}};
        for (const Road& road : roads) {
            std::uint32_t state = 0;
            const std::vector<Band> bands = Filtered(s, road.threads, road.probe, road.wide, &state);
            const auto where = [&] {
                return ::testing::Message() << road.name << ", type " << s.type << " amount " << s.amount << " size "
                                            << s.size << " direction " << s.direction << " " << s.width << " x " << s.height;
            };
            EXPECT_EQ(state, plainState) << where();
            ASSERT_EQ(bands.size(), plain.size());
            for (std::size_t b = 0; b < bands.size(); ++b) {
                bool same = true;
                for (int c = 0; c < 3 && same; ++c) same = bands[b].samples[c] == plain[b].samples[c];
                EXPECT_TRUE(same) << where() << ", band " << b;
                if (!same) break;
            }
        }
    }
};

TEST_F(PenWalk, EveryDirectionAndSizePaintsAsThePlainWalk) {
    // Narrow pictures (W below size), strokes of 2 and 3 pixels, long ones,
    // and enough bands to use up the tones' slack more than once.
    std::vector<Setting> settings;
    for (int direction = 0; direction < 4; ++direction) {
        settings.push_back({0, 50, 2, direction, 41, 37});
        settings.push_back({0, 70, 3, direction, 29, 61});
        settings.push_back({0, 50, 9, direction, 5, 130});
        settings.push_back({direction % 2, 40, 12, direction, 90, 200});
        settings.push_back({0, 50, 200, direction, 23, direction == 1 ? 1650 : 450});
    }
    settings.push_back({1, 50, 7, 1, 60, 100});
    settings.push_back({0, 100, 6, 0, 50, 70});  // dots everywhere
    settings.push_back({0, 1, 6, 2, 50, 70});     // almost only light strokes
    for (const Setting& s : settings) Check(s);
}

TEST_F(PenWalk, WideBandsOverTheThreadsPaintAsThePlainWalk) {
    // Wide enough that the tones, the draws and the painting split.
    for (int direction = 0; direction < 4; ++direction) Check({0, 50, 40, direction, 1400, 130});
    Check({1, 60, 40, 1, 1400, 130});
}

TEST(PenWalkLength, SixteenAtOnceAnswerAsOneAtATime) {
    if (!GPenWideWalk()) GTEST_SKIP() << "no AVX2 here";
    std::mt19937 random(7);
    std::vector<std::uint16_t> tones(256 + 32);
    for (int round = 0; round < 3000; ++round) {
        // Runs of equal tones, tones either side of the threshold and at
        // the ends of the range.
        const int spread = round % 3 == 0 ? 3 : 65536;
        const int base = static_cast<int>(random() % 65536);
        for (auto& t : tones)
            t = static_cast<std::uint16_t>(std::clamp(base + static_cast<int>(random() % spread) - spread / 2, 0, 65535));
        if (round % 7 == 0) std::fill(tones.begin(), tones.begin() + static_cast<int>(random() % 200), tones[0]);
        const int threshold = round % 11 == 0 ? (round % 2 ? 0 : 65535) : tones[0];
        const int length = 1 + static_cast<int>(random() % 200);
        for (const bool dark : {true, false})
            ASSERT_EQ(GPenStayLength(tones.data(), length, threshold, dark, true),
                      GPenStayLength(tones.data(), length, threshold, dark, false))
                << "round " << round << " length " << length << " dark " << dark;
    }
}

}  // namespace pen_walk_test
