// The art filters split over the machine's threads: every filter's result
// on a label of several tiles is the one it gave before the split (frozen
// digests), the same on one thread and on four, and a run told to stop at
// its first progress step stops there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "artfilters/filters/cell_filter_test_support.h"
#include "artfilters/filters/filter_dash.h"
#include "artfilters/filters/filter_emboss.h"
#include "artfilters/filters/filter_glass.h"
#include "artfilters/filters/filter_gpen.h"
#include "artfilters/filters/filter_kaleidoscope.h"
#include "artfilters/filters/filter_motion_blur.h"
#include "artfilters/filters/filter_mozaic.h"
#include "artfilters/filters/filter_oilpicture.h"
#include "artfilters/filters/filter_spread.h"
#include "artfilters/filters/painterly_common.h"
#include "engine/core/parallel_pieces.h"
#include "engine/filters/point_filters.h"

namespace filter_threads_test {

using namespace cell_filter_test_support;

// One filter setting under test. The name appears in failure messages, and the later tests look
// cases up by it. make builds a new filter on each call, so every run gets its own instance.
// frozen is checked only by the first test.
struct Case {
    const char* name;
    std::function<VQ::Filter*()> make;
    std::uint64_t frozen;  // the digest before the split
};

// Glass measures from the content (the picture fades out on the right):
// its digests are those of the run over the content.
constexpr std::uint64_t kGlassFrozen[kGlassKinds] = {0x31049270c343f672ull, 0x48635355cb320aa9ull, 0x9159f181c7da4376ull, 0x536135d619d8d76aull, 0x7e288f47082bf634ull, 0xb50e01ec57dde0ecull, 0x57f2b67d80015a38ull, 0x698ec2cd903d8ef4ull, 0xb372ce3c462f4583ull};
// Indexed by mosaic kind, one digest per kind, matching the kinds the loop in Cases builds.
constexpr std::uint64_t kMosaicFrozen[kMozaicKinds] = {0xa66617d776dfd731ull, 0xad3ceace07a1fb24ull, 0xf681a7717ef93bfbull, 0xd3db75384afe97a5ull, 0x73ba44a49c085721ull, 0xac84d88971eefa8ull, 0xac84d88971eefa8ull};

// Each factory captures its parameters by value, so the returned list can be run any number of
// times. Names must differ, since the lookup by name takes the first match.
std::vector<Case> Cases() {
    std::vector<Case> cases;
    const auto oil = [](int touch) {
        return [touch]() -> VQ::Filter* {
            // The record is the id, the touch value and a zero third field.
            const std::int32_t r[kOilRecordFields] = {kOilRecordId, touch, 0};
            return MakeOilFilter(r);
        };
    };
    cases.push_back({"oil 1", oil(1), 0x161b12a3cbdf438aull});
    cases.push_back({"oil 5", oil(5), 0xa5480a57491be8d7ull});
    cases.push_back({"oil 10", oil(10), 0x3a44aad4fa7521fdull});
    for (int kind = 0; kind < kGlassKinds; ++kind) {
        // Static, so the name pointers outlive the loop. It is indexed by kind and holds nine
        // entries, so it has to grow with kGlassKinds.
        static const char* names[] = {"glass 0", "glass 1", "glass 2", "glass 3", "glass 4",
                                      "glass 5", "glass 6", "glass 7", "glass 8"};
        cases.push_back({names[kind], [kind]() -> VQ::Filter* {
                             // Only the id is given; every other field starts at zero until
                             // SetGlassKindDefaults fills the fields for that kind.
                             std::int32_t r[kGlassRecordFields] = {kGlassRecordId};
                             SetGlassKindDefaults(r, kind);
                             return MakeGlassFilter(r);
                         },
                         kGlassFrozen[kind]});
    }
    const auto motion = [](int strength, int angle) {
        return [strength, angle]() -> VQ::Filter* {
            const std::int32_t r[kMotionBlurRecordFields] = {kMotionBlurRecordId, strength, angle};
            return MakeMotionBlurFilter(r);
        };
    };
    cases.push_back({"motion 13 0", motion(13, 0), 0xf2e0717a32cdafbdull});
    cases.push_back({"motion 40 45", motion(40, 45), 0x6f9270d180c1a638ull});
    cases.push_back({"motion 100 300", motion(100, 300), 0x7b3345e193eba13full});
    const auto zoom = [](int strength, int clear, int precision, int kind, int angle) {
        return [=]() -> VQ::Filter* {
            const std::int32_t r[kDashRecordFields] = {kDashRecordId, strength, clear, precision, kind, angle};
            return MakeDashFilter(r);
        };
    };
    cases.push_back({"zoom radial", zoom(50, 50, 1, 0, 0), 0xbec7b93d84a9ac89ull});
    cases.push_back({"zoom circular", zoom(80, 20, 2, 1, 30), 0xb43784dbf9e1496aull});
    cases.push_back({"zoom twisted", zoom(30, 40, 0, 0, -20), 0xe67d0bec0dac27ebull});
    const auto pen = [](int type, int amount, int size, int direction) {
        return [=]() -> VQ::Filter* {
            const std::int32_t r[kGPenRecordFields] = {kGPenRecordId, type, amount, size, direction};
            return MakeGPenFilter(r);
        };
    };
    cases.push_back({"pen 0 50 50 1", pen(0, 50, 50, 1), 0x7c8af85aff921897ull});
    cases.push_back({"pen 1 80 20 3", pen(1, 80, 20, 3), 0x530a422051dfc10dull});
    cases.push_back({"kaleidoscope", []() -> VQ::Filter* {
                         // An all-zero record; SetKaleidoDefaults writes every field the filter
                         // reads, the id included.
                         std::int32_t r[kKaleidoRecordFields] = {};
                         SetKaleidoDefaults(r);
                         return MakeKaleidoscopeFilter(r);
                     },
                     0xaab012292bd6ff94ull});
    for (int kind = 0; kind < kMozaicKinds; ++kind) {
        static const char* names[] = {"mosaic 0", "mosaic 1", "mosaic 2", "mosaic 3", "mosaic 4", "mosaic 5", "mosaic 6"};
        cases.push_back({names[kind], [kind]() -> VQ::Filter* {
                             // The same numbers for every kind except the kind itself and the last
                             // field, which alternates 0, 1, 0, … with the kind.
                             const std::int32_t r[kMozaicRecordFields] = {kMozaicRecordId, kind, 7, 17, 0, kind % 2};
                             return MakeMozaicFilter(r, "Z:\\none\\");
                         },
                         kMosaicFrozen[kind]});
    }
    cases.push_back({"mosaic squares 120", []() -> VQ::Filter* {
                         // Kinds 0 and 1 again, with much larger second and third values than the
                         // loop uses.
                         const std::int32_t r[kMozaicRecordFields] = {kMozaicRecordId, 0, 120, 100, 0, 1};
                         return MakeMozaicFilter(r, "Z:\\none\\");
                     },
                     0x255a12e9c368d1f9ull});
    cases.push_back({"mosaic triangles 120", []() -> VQ::Filter* {
                         const std::int32_t r[kMozaicRecordFields] = {kMozaicRecordId, 1, 120, 100, 0, 0};
                         return MakeMozaicFilter(r, "Z:\\none\\");
                     },
                     0xef81aa5ffc09071aull});
    // The shared default record is passed as it is, with no copy.
    cases.push_back({"tiling 75 0", []() -> VQ::Filter* { return MakeSpreadFilter(kSpreadDefaults); }, 0x663228c2b9cec69aull});
    cases.push_back({"emboss", []() -> VQ::Filter* {
                         const std::int32_t r[kEmbossRecordFields] = {kEmbossRecordId, 3};
                         return MakeEmbossFilter(r);
                     },
                     0x933baffc0b549c8eull});
    return cases;
}

// A byte-wise hash over every sample of every pixel in order: each 16-bit value feeds in its low
// byte, then its high byte, each xored into h and then multiplied. A change in any channel, or a
// different pixel order, almost surely changes the result.
std::uint64_t Digest(const std::vector<Pixel>& pixels) {
    std::uint64_t h = 1469598103934665603ull;
    for (const Pixel& p : pixels)
        for (std::uint16_t v : p)
            for (int b = 0; b < 2; ++b) {
                h ^= (v >> (8 * b)) & 0xFF;
                h *= 1099511628211ull;
            }
    return h;
}

// Several tiles each way, not a multiple of the tile, a transparent corner
// and a soft edge of alpha.
Pixel Picture(int x, int y) {
    Pixel p = Photo(x, y);
    // A pattern that wraps modulo 65536, so channel 0 differs between neighbouring pixels in a way
    // a splitting mistake would show.
    p[0] = static_cast<std::uint16_t>((x * 977 + y * 131) ^ (x * y * 7));
    // Alpha falls by 4000 per column after x = 150. Column 151 gets 61535, column 166 gets 1535,
    // and columns 167 to 172 are fully transparent.
    if (x > 150) p[3] = static_cast<std::uint16_t>(std::max(0, 65535 - (x - 150) * 4000));
    return p;
}

class FilterThreads : public CellFilterRun {
protected:
    void SetUp() override {
        CellFilterRun::SetUp();
        // A fixed seed, so filters that seed their random strokes from the clock give the same
        // pixels on every run, which the frozen digests need.
        SetPainterlySeedClock([] { return 12345u; });
    }
    void TearDown() override {
        // Undoes every global switch these tests change, so later tests start from the same
        // settings.
        VQ::SetParallelThreads(0);
        VQ::SetSplitAtAnySize(false);
        SetPainterlySeedClock(nullptr);
        CellFilterRun::TearDown();
    }
    std::uint64_t RunOn(int threads, const Case& c) {
        VQ::SetParallelThreads(threads);
        // Forces the split even on this small label, so the split path is the one tested.
        VQ::SetSplitAtAnySize(true);
        // A new label for each call, so the one-thread and four-thread runs start from identical
        // pixels.
        MakeLabel(173, 141, Picture);
        EXPECT_TRUE(Run(c.make())) << c.name;
        return Digest(Pixels());
    }
};

TEST_F(FilterThreads, OneThreadAndFourGiveTheFrozenResult) {
    for (const Case& c : Cases()) {
        // Comparing the two thread counts shows the split does not change the result. Comparing
        // with frozen shows the result did not drift.
        const std::uint64_t one = RunOn(1, c);
        const std::uint64_t four = RunOn(4, c);
        EXPECT_EQ(one, four) << c.name;
        // The actual digest is printed in hex, so it can be set against the table.
        EXPECT_EQ(one, c.frozen) << c.name << ": 0x" << std::hex << one;
    }
}

// Told to stop at its first progress step, a split run on four threads
// leaves the label's last rows as they were; run through, it changes them.
TEST_F(FilterThreads, AStopOnFourThreadsEndsAtTheFirstStep) {
    VQ::SetParallelThreads(4);
    VQ::SetSplitAtAnySize(true);
    for (const Case& c : Cases()) {
        const std::string name = c.name;
        // Only these cases are checked for stopping; every other case is skipped.
        static const std::vector<std::string> split = {"oil 5",         "glass 5",
                                                       "kaleidoscope",  "pen 0 50 50 1",
                                                       "tiling 75 0",   "zoom radial",
                                                       "mosaic squares 120", "mosaic triangles 120"};
        if (std::find(split.begin(), split.end(), name) == split.end()) continue;
        // Copies rows 120 to 140 of the 173-pixel-wide label, 21 × 173 = 3633 pixels.
        const auto lastRows = [&] {
            std::vector<Pixel> rows;
            for (int y = 120; y < 141; ++y)
                for (int x = 0; x < 173; ++x) rows.push_back(At(x, y));
            return rows;
        };
        MakeLabel(173, 141, Picture);
        // The snapshot is taken from the new label before the filter touches it.
        const std::vector<Pixel> before = lastRows();
        Run(c.make(), true);
        EXPECT_EQ(lastRows(), before) << name;
        // The label is rebuilt, so the full run starts from the same pixels the snapshot came
        // from.
        MakeLabel(173, 141, Picture);
        Run(c.make());
        // Without this check, a filter that never changes those rows would pass the stop check
        // without proving anything.
        EXPECT_NE(lastRows(), before) << name;
    }
}

// The oil painting stroke by stroke as its description goes, on plain
// pixels, from the fresh worker's generator (state 1): the split run paints
// exactly this.
std::vector<Pixel> OilByHand(const std::vector<Pixel>& in, int P, int Q, int touch) {
    // Per shape, the offsets painted in the stroke's own colour. Shape 1 uses all five rows; the
    // other shapes use only the first three, and their last two rows stay zero and are never read.
    static constexpr int kLit[4][5][2] = {{{0, -1}, {-1, -1}, {-1, 0}},
                                          {{0, -2}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}},
                                          {{-1, 0}, {0, -1}, {1, -1}},
                                          {{-1, -1}, {0, -1}, {1, 0}}};
    // In every shape, the same set of offsets as the lit table, reflected through the stroke
    // centre.
    static constexpr int kShadow[4][5][2] = {{{0, 1}, {1, 1}, {1, 0}},
                                             {{0, 2}, {0, 1}, {1, 1}, {1, 0}, {1, -1}},
                                             {{-1, 1}, {0, 1}, {1, 0}},
                                             {{-1, 0}, {0, 1}, {1, 1}}};
    std::uint32_t state = 1;
    // Each call advances state = state × 214013 + 2531011 modulo 2^32 and returns bits 16 to 30, a
    // value in 0..32767.
    const auto rand = [&state] {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    };
    std::vector<Pixel> out = in;
    // With touch 5, n = 7 dabs per stroke, each placed rand() % 7 − 3 away, so -3..3 on each axis.
    const int n = touch + 2;
    // Dabs that reach past the label are clipped, pixel by pixel.
    const auto put = [&](int x, int y, const Pixel& p) {
        if (x >= 0 && y >= 0 && x < P && y < Q) out[static_cast<std::size_t>(y) * P + x] = p;
    };
    // For 173 × 141 = 24393 pixels this gives 2710; the loop starts at 1, so it paints 2709
    // strokes.
    const std::int64_t strokes = std::int64_t{P} * Q / 9;
    for (std::int64_t s = 1; s < strokes; ++s) {
        // The draw order must match the filter's exactly: y before x, then dy, dx and shape for
        // each dab. One draw out of order shifts every later stroke.
        const int y = rand() % Q;
        const int x = rand() % P;
        // Colours are read from the input, not from out, so a stroke never picks up paint from an
        // earlier stroke.
        const Pixel lit = in[static_cast<std::size_t>(y) * P + x];
        // A transparent pick skips its dabs and uses only two draws, so the generator moves
        // differently there.
        if (lit[3] == 0) continue;
        Pixel dark = lit;
        // Each colour channel drops by 2560, floored at zero, and alpha stays as picked. For
        // example 30000 becomes 27440 and 1000 becomes 0.
        for (int c = 0; c < 3; ++c) dark[c] = static_cast<std::uint16_t>(std::max(lit[c] - 2560, 0));
        for (int d = 0; d < n; ++d) {
            const int dy = rand() % n - n / 2;
            const int dx = rand() % n - n / 2;
            const int px = x + dx, py = y + dy;
            // The centre and the lit side are painted first and the shadow last. A later dab
            // overwrites anything earlier where they overlap.
            put(px, py, lit);
            const int shape = rand() & 3;
            const int count = shape == 1 ? 5 : 3;
            for (int k = 0; k < count; ++k) put(px + kLit[shape][k][0], py + kLit[shape][k][1], lit);
            for (int k = 0; k < count; ++k) put(px + kShadow[shape][k][0], py + kShadow[shape][k][1], dark);
        }
    }
    return out;
}

TEST_F(FilterThreads, OilPaintsStrokeByStrokeAsDescribed) {
    // Three threads as well as one, so an uneven number of workers is tested too.
    for (int touch : {1, 5, 10}) {
        for (int threads : {1, 3}) {
            VQ::SetParallelThreads(threads);
            VQ::SetSplitAtAnySize(true);
            // Its content reaches every edge: the area is the whole layer.
            MakeLabel(173, 141, [](int x, int y) {
                Pixel p = Picture(x, y);
                // Every fifth column, starting at x = 3, is made fully transparent, so the
                // skipped-pick branch of the hand-made painting runs often.
                p[3] = x % 5 == 3 ? 0 : Photo(x, y)[3];
                return p;
            });
            // The expected image is computed from the label before the filter runs on it.
            const std::vector<Pixel> expected = OilByHand(Pixels(), 173, 141, touch);
            const std::int32_t r[kOilRecordFields] = {kOilRecordId, touch, 0};
            ASSERT_TRUE(Run(MakeOilFilter(r)));
            EXPECT_EQ(Pixels(), expected) << touch << " on " << threads;
        }
    }
}

// On a layer of 8 bits the pools hold 8-bit samples: the split run reads
// and writes them pixel by pixel and paints what the one pass painted.
TEST_F(FilterThreads, SplitRunsOnAnEightBitLayer) {
    const std::int32_t oil[kOilRecordFields] = {kOilRecordId, 5, 0};
    std::int32_t glass[kGlassRecordFields] = {kGlassRecordId};
    SetGlassKindDefaults(glass, 3);
    // Captureless lambdas turn into plain function pointers, so one array can hold both factories
    // together with their records.
    const std::pair<VQ::Filter* (*)(const std::int32_t*), const std::int32_t*> runs[] = {
        {[](const std::int32_t* r) -> VQ::Filter* { return MakeOilFilter(r); }, oil},
        {[](const std::int32_t* r) -> VQ::Filter* { return MakeGlassFilter(r); }, glass},
    };
    const std::uint64_t frozen[] = {0xac79a3b4c434bb41ull, 0x7ee50963b99f294bull};
    for (int i = 0; i < 2; ++i) {
        std::uint64_t digests[2];
        for (int threads : {1, 4}) {
            VQ::SetParallelThreads(threads);
            VQ::SetSplitAtAnySize(true);
            MakeLabel(173, 141, Photo, 8);
            ASSERT_TRUE(Run(runs[i].first(runs[i].second)));
            // Slot 0 holds the one-thread digest and slot 1 the four-thread digest.
            digests[threads == 4] = Digest(Pixels());
        }
        EXPECT_EQ(digests[0], digests[1]) << i;
        EXPECT_EQ(digests[0], frozen[i]) << i << ": 0x" << std::hex << digests[0];
    }
}


// Without the tests' switch each filter's floor decides. On a label of
// 173 x 141 pixels only the filters whose every pixel is long work split
// over two threads; the others keep the whole run, its undo coding too, on
// the calling thread. A label of 560 x 540 pixels on eight threads is over
// every floor but the emboss's, whose light taps pay from a larger run.
TEST_F(FilterThreads, ARunSplitsOnlyWhereItsSizePaysForTheThreads) {
    // Whether a run should split on the small label with two threads and on the large label with
    // eight.
    struct Expect {
        const char* name;
        bool smallSplits, largeSplits;
    };
    const Expect expected[] = {{"oil 5", false, true},        {"glass 0", false, true},
                               {"motion 13 0", true, true},   {"zoom radial", false, true},
                               {"kaleidoscope", true, true},  {"tiling 75 0", false, true},
                               {"emboss", false, false},      {"negative", false, true}};
    std::vector<Case> cases = Cases();
    // Its frozen digest is 0 because only the split count is checked for it here.
    cases.push_back({"negative", []() -> VQ::Filter* { return new VQ::FilterNega; }, 0});
    for (const Expect& e : expected) {
        // Compared as std::string, since comparing the C-string pointers would not match names
        // kept in other arrays.
        const auto c = std::find_if(cases.begin(), cases.end(), [&](const Case& k) { return k.name == std::string(e.name); });
        ASSERT_NE(c, cases.end()) << e.name;
        for (const auto& [w, h, threads, splits] :
             {std::tuple{173, 141, 2, e.smallSplits}, std::tuple{560, 540, 8, e.largeSplits}}) {
            // Only the thread count is set. The split switch stays at the reset TearDown left, so
            // each filter's own floor decides.
            VQ::SetParallelThreads(threads);
            MakeLabel(w, h, Photo);
            // Any rise in the counter during the run means the run was split.
            const std::int64_t before = VQ::SplitRunsStarted();
            EXPECT_TRUE(Run(c->make())) << e.name;
            EXPECT_EQ(VQ::SplitRunsStarted() > before, splits) << e.name << " on " << w << " x " << h << ", "
                                                                << threads << " threads";
        }
    }
}

}  // namespace filter_threads_test
