// The painterly filters on small labels through their real engine bases and
// the worker of the filter commands (whose random generator starts afresh
// with every run): values worked by hand from the algorithms, the record
// clamps, repeatability and stopping at a progress step.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "artfilters/filters/filter_oilpicture.h"
#include "artfilters/filters/painterly_common.h"
#include "artfilters/framework/filter_base.h"
#include "artfilters/testing/filter_test_host.h"
#include "engine/core/color_values.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"

namespace painterly_filters_test {

// One pixel: three channels and alpha.
struct Pixel {
    std::uint16_t c[3] = {0, 0, 0};
    std::uint16_t alpha = 0;
    bool operator==(const Pixel&) const = default;
};

using PictureFn = std::function<Pixel(int x, int y)>;

// A colourful opaque picture: every pixel differs from its neighbours.
Pixel Colourful(int x, int y) {
    Pixel p;
    p.c[0] = static_cast<std::uint16_t>(10000 + x * 700 + y * 13);
    p.c[1] = static_cast<std::uint16_t>(12000 + y * 800);
    p.c[2] = static_cast<std::uint16_t>(((x * 7 + y * 3) % 50) * 1200);
    p.alpha = 0xFFFF;
    return p;
}

class PainterlyRun : public VQ::testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        VQ::InstallEngineFilters();
    }
    void TearDown() override {
        SetPainterlySeedClock(nullptr);
        TiledLayerTest::TearDown();
    }
    // A label with one 16-bit RGB layer with alpha drawn by the picture.
    void MakeLabel(int w, int h, const PictureFn& picture) {
        width = w;
        height = h;
        root.reset(VQ::NewRootLayer(w, h));
        VQ::FBitmap* layer = VQ::NewRGBLayer(w, h, true, false, 16);
        VQ::ChannelValues v;
        v.count = 3;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Pixel p = picture(x, y);
                for (int c = 0; c < 3; ++c) v.values[c] = p.c[c];
                layer->SetPixelRaw({x, y}, v, false);
                layer->SetMaskValue({x, y}, p.alpha, false);
            }
        root->AddChild(layer, true);
    }
    // A label with one grey 16-bit layer (one channel, no alpha).
    void MakeGreyLabel(int w, int h) {
        width = w;
        height = h;
        root.reset(VQ::NewRootLayer(w, h));
        VQ::FBitmap* layer = VQ::FBitmap::CreateNBit(w, h, 0, 16, nullptr);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) layer->SetValueRaw({x, y}, static_cast<std::uint16_t>(x * 900 + y * 5), false);
        root->AddChild(layer, true);
    }
    VQ::FBitmap* Layer() { return root->GetChild(0); }
    Pixel At(int x, int y) {
        Pixel p;
        VQ::ChannelValues v;
        Layer()->GetPixelRaw({x, y}, v);
        for (int c = 0; c < 3 && c < v.count; ++c) p.c[c] = v.values[c];
        p.alpha = Layer()->mask ? Layer()->GetMaskValue({x, y}) : 0xFFFF;
        return p;
    }
    std::vector<Pixel> All() {
        std::vector<Pixel> out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) out.push_back(At(x, y));
        return out;
    }
    // Runs the filter on the worker as a command does; answers whether it
    // finished (false when stopped). stopAtStep: ask to stop at that
    // progress message.
    bool Run(VQ::Filter* filter, int stopAtStep = -1) {
        auto host = std::make_shared<artfilters_testing::QueueHost>();
        int steps = 0;
        host->onMessage = [&](int m, std::intptr_t, std::intptr_t) {
            if (m == kFilterMsgProgress && ++steps == stopAtStep) host->SetStop();
        };
        CFilterBase command;
        command.SetHost(host);
        command.Environment().Bind(Layer(), root.get());
        // Every progress step passes the 200 ms gate and reaches the host.
        command.Environment().tickSource = [tick = std::uint32_t{0}]() mutable { return tick += 300; };
        command.StartRun(filter, kFilterRun);
        EXPECT_TRUE(host->PumpUntil([&] { return command.RunState() == 0; }));
        progressSteps = steps;
        const bool kept = command.Environment().KeptUndo() != nullptr;
        if (stopAtStep < 0) {
            // Keep the result: the command would otherwise revert it.
            delete command.Environment().TakeKeptUndo();
        }
        return kept;
    }

    std::unique_ptr<VQ::FBitmapRoot> root;
    int width = 0, height = 0;
    int progressSteps = 0;
};

// ---- oil painting ---------------------------------------------------------------

std::unique_ptr<FilterOilpictureWithData> Oil(int touch) {
    const std::int32_t record[kOilRecordFields] = {kOilRecordId, touch, 0};
    return std::unique_ptr<FilterOilpictureWithData>(MakeOilFilter(record));
}

TEST_F(PainterlyRun, OilLeavesGreyAndTinyAreasAlone) {
    MakeGreyLabel(40, 40);
    std::vector<std::uint16_t> before;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) before.push_back(Layer()->GetValueRaw({x, y}));
    Run(Oil(5).release());
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(Layer()->GetValueRaw({x, y}), before[y * 40 + x]) << x << "," << y;

    // 2 x 2: S = 4 / 9 = 0, no stroke at all.
    MakeLabel(2, 2, Colourful);
    const std::vector<Pixel> small = All();
    auto filter = Oil(5);
    int dabs = 0;
    filter->dabProbe = [&](int, int, int, int) { ++dabs; };
    Run(filter.release());
    EXPECT_EQ(dabs, 0);
    EXPECT_EQ(All(), small);
}

TEST_F(PainterlyRun, OilDabsStayWithinTheirReachAndPaintTheSourceColour) {
    MakeLabel(48, 40, Colourful);
    const std::vector<Pixel> before = All();
    auto filter = Oil(10);  // n = 12: dabs -6..+5 from the chosen point
    ASSERT_EQ(filter->dabs, 12);
    struct Dab {
        int sx, sy, px, py;
    };
    std::vector<Dab> seen;
    filter->dabProbe = [&](int sx, int sy, int px, int py) { seen.push_back({sx, sy, px, py}); };
    Run(filter.release());
    // S = 48 * 40 / 9 = 213 strokes less one, 12 dabs each.
    EXPECT_EQ(seen.size(), 212u * 12u);
    int low = 0, high = 0;
    for (const Dab& d : seen) {
        low = std::min({low, d.px - d.sx, d.py - d.sy});
        high = std::max({high, d.px - d.sx, d.py - d.sy});
    }
    EXPECT_EQ(low, -6);
    EXPECT_EQ(high, 5);
    // The last dab's point inside the picture shows its source's colour.
    for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
        if (it->px < 0 || it->py < 0 || it->px >= 48 || it->py >= 40) continue;
        const Pixel src = before[static_cast<std::size_t>(it->sy * 48 + it->sx)];
        const Pixel got = At(it->px, it->py);
        // A later dab's shape may darken it by the shadow's 2560, no more.
        for (int c = 0; c < 3; ++c) EXPECT_TRUE(got.c[c] == src.c[c] || got.c[c] + 2560 == src.c[c] ||
                                                src.c[c] < 2560) << c;
        break;
    }
    EXPECT_NE(All(), before);
}

TEST_F(PainterlyRun, OilShadowIsDarkerAndTransparentSourcesMakeNoStroke) {
    // Every pixel one colour: the picture takes only it and its shadow.
    MakeLabel(30, 30, [](int, int) { return Pixel{{40000, 2000, 30000}, 0xFFFF}; });
    Run(Oil(3).release());
    int shadows = 0;
    for (const Pixel& p : All()) {
        const bool lit = p == Pixel{{40000, 2000, 30000}, 0xFFFF};
        const bool shadow = p == Pixel{{37440, 0, 27440}, 0xFFFF};
        ASSERT_TRUE(lit || shadow);
        shadows += shadow;
    }
    EXPECT_GT(shadows, 0);

    MakeLabel(30, 30, [](int x, int y) { return Pixel{{static_cast<std::uint16_t>(x * 1000), 5, 7}, static_cast<std::uint16_t>(0 * y)}; });
    auto filter = Oil(5);
    int dabs = 0;
    filter->dabProbe = [&](int, int, int, int) { ++dabs; };
    const std::vector<Pixel> before = All();
    Run(filter.release());
    EXPECT_EQ(dabs, 0);
    EXPECT_EQ(All(), before);
}

TEST_F(PainterlyRun, OilRepeatsRunByRunAndStopsAtAProgressStep) {
    MakeLabel(64, 64, Colourful);
    Run(Oil(5).release());
    const std::vector<Pixel> first = All();
    MakeLabel(64, 64, Colourful);
    Run(Oil(5).release());
    EXPECT_EQ(All(), first);
    // 64 * 64 / 144 = 28 steps, 455 / 16 = 28 of them reported; told to
    // stop at the third, the run ends there.
    EXPECT_EQ(progressSteps, 28);
    MakeLabel(64, 64, Colourful);
    Run(Oil(5).release(), 3);
    EXPECT_EQ(progressSteps, 3);
}

TEST(OilRecord, StoredRecordsAreHeldToTheirRanges) {
    struct Case {
        std::int32_t in[3], out[3];
    };
    const Case cases[] = {{{3167, 0, -1}, {3167, 1, 0}}, {{3167, 99, 7}, {3167, 10, 2}}, {{3167, 5, 1}, {3167, 5, 1}}};
    for (const Case& c : cases) {
        std::int32_t r[3] = {c.in[0], c.in[1], c.in[2]};
        ClampOilRecord(r);
        EXPECT_EQ(std::vector<std::int32_t>(r, r + 3), std::vector<std::int32_t>(c.out, c.out + 3));
        std::unique_ptr<FilterOilpictureWithData> f(MakeOilFilter(c.in));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->dabs, c.out[1] + 2);
    }
    const std::int32_t other[3] = {3168, 5, 0};
    EXPECT_EQ(MakeOilFilter(other), nullptr);
    EXPECT_EQ(MakeOilFilter(nullptr), nullptr);
}

}  // namespace painterly_filters_test
