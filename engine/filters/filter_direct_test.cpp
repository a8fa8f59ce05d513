// Chip pools, the chip cursor, and direct and whole-image execution.

#include "engine/filters/filter_direct.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "engine/filters/compose_filter.h"
#include "engine/filters/filter_dot.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/undo/undo_records.h"
#include "engine/tools/testing/host_engine.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"

namespace VQ {
namespace filter_direct_test {

using testing_tools::HostEngine;

class ChipTest : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        InstallEngineFilters();
    }
    static std::unique_ptr<FBitmap> Layer(int w, int h, int bits) {
        return std::unique_ptr<FBitmap>(FBitmap::CreateNBit(w, h, 0, bits, nullptr));
    }
};

TEST_F(ChipTest, RoundRobinEvictionAndReloads) {
    auto layer = Layer(192, 128, 16);  // 3 x 2 tiles
    for (int t = 0; t < 6; ++t) layer->SetValueRaw({(t % 3) * 64 + 1, (t / 3) * 64 + 1}, static_cast<std::uint16_t>(t + 1), false);
    ChipMotherSrc pool(4, layer.get(), false, false);
    EXPECT_EQ(pool.tileColumns, 3);
    EXPECT_EQ(pool.dataSize, 2 * 8192);
    for (int t = 0; t < 4; ++t) pool.Get(t % 3, t / 3, 0);
    EXPECT_EQ(pool.loadsFirst, 4);
    // The fifth tile takes the first slot: tile 0 leaves, tile 1 stays.
    pool.Get(1, 1, 0);
    EXPECT_EQ(pool.Peek(0, 0), nullptr);
    EXPECT_NE(pool.Peek(1, 0), nullptr);
    // Tile 0 comes back as a reload, into the second slot.
    Chip* again = pool.Get(0, 0, 0);
    EXPECT_EQ(pool.loadsAgain, 1);
    EXPECT_EQ(pool.Peek(1, 0), nullptr);
    ChipCursor c;
    c.Init(&pool, {1, 1}, 0);
    EXPECT_EQ(c.GetSample(0, true), 1);
    EXPECT_EQ(again->data.size(), 2u * 8192u);
    // Sizes of the pools by depth.
    auto bits1 = Layer(64, 64, 1), bits8 = Layer(64, 64, 8);
    EXPECT_EQ(PoolChipCount(bits1.get()), 4800);
    EXPECT_EQ(PoolChipCount(bits8.get()), 600);
    EXPECT_EQ(PoolChipCount(layer.get()), 300);
}

TEST_F(ChipTest, CursorRevalidatesAfterAnEvictionAndCrossesBorders) {
    auto layer = Layer(256, 128, 16);
    layer->SetValueRaw({5, 5}, 0x1234, false);
    layer->SetValueRaw({200, 5}, 0x5678, false);
    ChipMotherDst pool(2, layer.get(), layer.get(), false, false);
    ChipCursor a;
    a.Init(&pool, {5, 5}, 0);
    EXPECT_EQ(a.GetSample(0, true), 0x1234);
    a.SetSample(0x4321, 0, true);
    // Two other tiles push a's tile out; a's next read fetches it again,
    // with what was written back.
    ChipCursor b;
    b.Init(&pool, {100, 5}, 0);
    b.GetSample(0, true);
    b.MoveTo(150, 70);
    b.GetSample(0, true);
    EXPECT_EQ(pool.Peek(0, 0), nullptr);
    EXPECT_EQ(a.GetSample(0, false), 0x4321);
    // From (10, 10) to (200, 5): three borders, three generations.
    ChipCursor m;
    m.Init(&pool, {10, 10}, 0);
    const std::uint32_t before = ChipMother::Generation();
    m.MoveTo(200, 5);
    EXPECT_EQ(ChipMother::Generation() - before, 3u);
    EXPECT_EQ(m.GetSample(0, true), 0x5678);
    // Outside the layer: zeros, and writes there reach nothing.
    ChipCursor out;
    out.Init(&pool, {-1, 0}, 0);
    EXPECT_EQ(out.GetSample(0, true), 0);
    out.SetSample(0xFFFF, 0, true);
    pool.FlushAll();
    EXPECT_EQ(layer->GetValueRaw({0, 0}), 0);
    EXPECT_EQ(layer->GetValueRaw({5, 5}), 0x4321);
}

TEST_F(ChipTest, SampleDepthsAndTwoByTwo) {
    auto bits1 = Layer(128, 64, 1);
    ChipMotherDst one(4, bits1.get(), bits1.get(), false, false);
    ChipCursor c;
    c.Init(&one, {3, 3}, 0);
    c.SetSample(0x7FFF, 0, true);
    EXPECT_EQ(c.GetSample(0, true), 0);
    c.SetSample(0x8000, 0, true);
    EXPECT_EQ(c.GetSample(0, true), 0xFFFF);
    EXPECT_EQ(*c.SampleAddress(), 0xFFFF);

    auto bits8 = Layer(128, 64, 8);
    ChipMotherDst eight(4, bits8.get(), bits8.get(), false, false);
    ChipCursor e;
    e.Init(&eight, {63, 10}, 0);
    e.SetSample(0x12FF, 0, true);
    EXPECT_EQ(e.GetSample(0, true), 0x1212);
    EXPECT_EQ(*e.SampleAddress(), 0x1212);
    e.NextPixel();
    e.SetSample(0x3400, 0, true);
    e.PrevPixel();
    // Across the tile border: the stepping path, ending where it began.
    std::uint16_t four[4];
    e.Get2x2(four, 0, true);
    EXPECT_EQ(four[0], 0x1212);
    EXPECT_EQ(four[1], 0x3434);
    EXPECT_EQ(e.x, 63);
    EXPECT_EQ(e.y, 10);
    EXPECT_EQ(e.tx, 63);
}

// A whole-image filter that sets every pixel of the area to a value and
// declares the first tile row done half way.
class Painter : public FilterCommonFunction {
public:
    bool SkipsTransparent() override { return false; }
    bool VetoDirect() override { return veto; }
    bool ProcessWhole(Pinsel* engine, const TmpRect<int>& a, const TmpRect<int>&) override {
        const TmpRect<int> r = a.Normalized();
        ChannelValues v;
        v.SetSingle(value);
        for (int y = r.y1; y <= r.y2; ++y) {
            for (int x = r.x1; x <= r.x2; ++x) WritePixel({x, y}, v);
            if (y == r.y1 + 63 && probe) {
                // The hook merges the done tiles now; the rest waits.
                ProgressStep(engine, 1);
                seenDuring = probe->GetValueRaw({r.x1 + 1, r.y1 + 1});
                seenBelow = probe->GetValueRaw({r.x1 + 1, r.y1 + 70});
            }
            if (cancelAt == y) VQGlobal::Throw(ErrCancelled);
        }
        maskCursor.MoveTo(r.x1 + 10, r.y1 + 10);
        maskSeen = maskCursor.GetAlpha(true);
        // Outside the area nothing is written.
        WritePixel({r.x2 + 5, r.y1}, v);
        std::uint16_t four[4];
        Sample2x2({r.x2, r.y1}, four, sourceCursor, 0);
        rightEdge[0] = four[1];
        rightEdge[1] = four[3];
        return true;
    }
    std::uint16_t value = 0x9000;
    bool veto = true;
    FBitmap* probe = nullptr;
    int cancelAt = -1;
    std::uint16_t seenDuring = 0, seenBelow = 0;
    std::uint16_t rightEdge[2] = {1, 1};
    std::uint16_t maskSeen = 0;
};

class DirectTest : public ChipTest {
protected:
    void SetUp() override {
        ChipTest::SetUp();
        layer = FBitmap::CreateNBit(256, 256, 0, 16, nullptr);
        root.AddChild(layer, false);
        engine.target = engine.guideLayer = layer;
        Fill(*layer, 0x1000);
    }
    static std::unique_ptr<FBitmap> Square(int x, int y, int w, int h) {
        std::unique_ptr<FBitmap> mask(FBitmap::CreateNBit(w, h, 0, 16, nullptr));
        mask->Invert(false);
        mask->SetOffset({x, y}, false);
        return mask;
    }
    void Compose(Filter& f, FBitmap* mask) {
        ComposeFilter c(&f);
        engine.composition = &c;
        ASSERT_TRUE(c.Begin(&root, &engine));
        c.Apply(&root, &engine, mask, nullptr);
        c.End(&root, &engine);
        engine.composition = nullptr;
    }
    FBitmapRoot root{256, 256};
    FBitmap* layer = nullptr;
    HostEngine engine;
};

TEST_F(DirectTest, FinalFlushWritesOnlyTheAreaAndUndoCoversIt) {
    Painter p;
    auto mask = Square(10, 10, 150, 150);
    Compose(p, mask.get());
    EXPECT_EQ(At(*layer, 20, 20), 0x9000);
    EXPECT_EQ(At(*layer, 159, 159), 0x9000);
    EXPECT_EQ(At(*layer, 5, 5), 0x1000);
    EXPECT_EQ(At(*layer, 165, 10), 0x1000);  // written outside the area: nothing
    EXPECT_EQ(p.rightEdge[0], 0);
    EXPECT_EQ(p.rightEdge[1], 0);
    ASSERT_EQ(engine.groups.size(), 1u);
    engine.groups.back()->Undo(true);
    for (int y = 0; y < 256; y += 11)
        for (int x = 0; x < 256; x += 7) ASSERT_EQ(At(*layer, x, y), 0x1000) << x << "," << y;
}

// Its tick moves 600 ms at every read, so every progress step runs the hook.
class RunningClock : public HostEngine {
public:
    std::uint32_t GetTick() override { return tick += 600; }
};

TEST_F(DirectTest, DoneTilesAppearWhileTheFilterRuns) {
    RunningClock clock;
    clock.target = clock.guideLayer = layer;
    Painter p;
    p.probe = layer;
    p.value = 0x9000;
    auto mask = Square(0, 0, 128, 128);
    ComposeFilter c(&p);
    clock.composition = &c;
    ASSERT_TRUE(c.Begin(&root, &clock));
    c.Apply(&root, &clock, mask.get(), nullptr);
    c.End(&root, &clock);
    clock.composition = nullptr;
    // Done tiles of the first row were merged by the hook; the second row
    // only at the final flush.
    EXPECT_EQ(p.seenDuring, 0x9000);
    EXPECT_EQ(p.seenBelow, 0x1000);
    EXPECT_EQ(At(*layer, 1, 70), 0x9000);
    ASSERT_EQ(clock.groups.size(), 1u);
    clock.groups.back()->Undo(true);
    EXPECT_EQ(At(*layer, 1, 1), 0x1000);
    EXPECT_EQ(At(*layer, 1, 70), 0x1000);
}

TEST_F(DirectTest, SelectionWithAnOffsetAndExecutionModes) {
    // The layer sits at (32, 0) in its root: the selection is read there.
    layer->SetOffset({32, 0}, false);
    root.EnsureMask(0);
    FillRect(*root.GetPlane(0), 32, 0, 95, 63, 0xFFFF);  // layer pixels 0..63
    Painter p;
    auto full = Square(0, 0, 256, 256);
    Compose(p, full.get());
    EXPECT_EQ(p.maskSeen, 0xFFFF);  // the filter's own view of the selection
    EXPECT_EQ(At(*layer, 10, 10), 0x9000);
    EXPECT_EQ(At(*layer, 70, 10), 0x1000);
    layer->SetOffset({0, 0}, false);

    // Every tile fits the pools: the serial undo may be used, unless vetoed.
    Painter small;
    EXPECT_EQ(small.ExecutionMode(&engine), 0);
    small.veto = false;
    EXPECT_EQ(small.ExecutionMode(&engine), 1);
    std::unique_ptr<FBitmap> big(FBitmap::CreateNBit(2000, 2000, 0, 16, nullptr));
    engine.target = big.get();
    EXPECT_EQ(small.ExecutionMode(&engine), 0);
    engine.target = layer;
}

TEST_F(DirectTest, CancelMergesWhatWasWrittenAndUndoCoversIt) {
    Painter p;
    p.cancelAt = 100;
    p.veto = false;  // the serial undo this time
    auto mask = Square(0, 0, 256, 256);
    Compose(p, mask.get());
    EXPECT_EQ(At(*layer, 5, 50), 0x9000);
    EXPECT_EQ(At(*layer, 5, 99), 0x9000);
    ASSERT_EQ(engine.groups.size(), 1u);
    engine.groups.back()->Undo(true);
    EXPECT_EQ(At(*layer, 5, 50), 0x1000);
    EXPECT_EQ(At(*layer, 5, 99), 0x1000);
}

// Bilinear samples on an 8 x 8 RGB layer with alpha: red = 1000 x, green =
// 1000 y, opaque but for a transparent 2 x 2 block at (4, 4).
class Sampler : public FilterCommonFunction {
public:
    bool SkipsTransparent() override { return false; }
    bool ProcessWhole(Pinsel*, const TmpRect<int>&, const TmpRect<int>&) override {
        for (const TmpPoint<float>& p : probes) {
            ChannelValues v;
            v.Fill(3, 0x1234);
            const std::uint16_t alpha = SampleBilinear(p, v);
            results.push_back({alpha, v.values[0], v.values[1]});
        }
        return true;
    }
    std::vector<TmpPoint<float>> probes;
    std::vector<std::array<int, 3>> results;  // alpha, red, green
};

TEST_F(ChipTest, SampleBilinearWeighsFourNeighboursIn14Bits) {
    std::unique_ptr<FBitmapRoot> root(NewRootLayer(8, 8));
    FBitmap* layer = NewRGBLayer(8, 8, true, false, 16);
    ChannelValues v;
    v.count = 3;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            v.values[0] = static_cast<std::uint16_t>(1000 * x);
            v.values[1] = static_cast<std::uint16_t>(1000 * y);
            v.values[2] = 7;
            layer->SetPixelRaw({x, y}, v, false);
            layer->SetMaskValue({x, y}, (x == 4 || x == 5) && (y == 4 || y == 5) ? 0 : 0xFFFF, false);
        }
    root->AddChild(layer, true);
    HostEngine engine;
    engine.target = engine.guideLayer = layer;
    Sampler s;
    s.probes = {{2.5f, 3.25f}, {6.5f, 2.0f}, {7.9f, 2.0f}, {1.0f, 9.0f}, {-3.0f, -1.0f}, {4.5f, 4.5f}, {3.5f, 4.0f}};
    ComposeFilter c(&s);
    engine.composition = &c;
    ASSERT_TRUE(c.Begin(root.get(), &engine));
    std::unique_ptr<FBitmap> mask(FBitmap::CreateNBit(8, 8, 0, 16, nullptr));
    mask->Invert(false);
    c.Apply(root.get(), &engine, mask.get(), nullptr);
    c.End(root.get(), &engine);
    engine.composition = nullptr;
    ASSERT_EQ(s.results.size(), s.probes.size());
    const std::array<int, 3> expected[] = {
        {0xFFFF, 2500, 3250},  // weights 6144, 6144, 2048, 2048
        {0xFFFF, 6000, 2000},  // the last column is replaced by column 6
        {0xFFFF, 6000, 2000},  // beyond the right edge: column 6
        {0xFFFF, 1000, 6000},  // below the bottom: row 6
        {0xFFFF, 0, 0},        // before the corner: (0, 0)
        {0, 0x1234, 0x1234},   // all four transparent: values untouched
        {32767, 3500, 4000},   // half transparent: the colour is not weighted
    };
    for (std::size_t i = 0; i < s.results.size(); ++i)
        EXPECT_EQ(s.results[i], expected[i]) << s.probes[i].x << "," << s.probes[i].y;
}

}  // namespace filter_direct_test
}  // namespace VQ
