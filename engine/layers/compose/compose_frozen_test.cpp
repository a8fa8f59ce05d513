// Freezes what the subtree compositor, the layer-into-layer compose and the
// index remap produce over many random trees (masks at offset 0, blend types,
// opacities, filters, caches, clips, selection masks), so that restructuring
// any of them can be proven to change nothing. On a mismatch, print the
// per-trial hashes of the old and the new code and compare them to find the
// first trial that differs.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/blend/blend_record.h"
#include "engine/core/color_values.h"
#include "engine/core/transfer_params.h"
#include "engine/core/vq_global.h"
#include "engine/layers/testing/sample_layer.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_index.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace {

using testing_layers::SampleLayer;

// A 64-bit FNV-1a style hash: each 32-bit value is fed as four bytes, low byte first, xor then
// multiply.
struct Hash {
    std::uint64_t h = 1469598103934665603ull;
    void Add(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) h = (h ^ ((v >> (8 * i)) & 0xFFu)) * 1099511628211ull;
    }
    // Samples are read through GetPixel, so a uniform block and a stored block with the same
    // samples hash alike.
    void Add(const PixBlk16& b) {
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) Add(b.GetPixel(x, y));
    }
    // Hashes width, height, then every pixel's channel values row by row, with the channel count
    // given per pixel.
    void AddLayer(FBitmap& l) {
        Add(static_cast<std::uint32_t>(l.width));
        Add(static_cast<std::uint32_t>(l.height));
        ChannelValues v;
        for (int y = 0; y < l.height; ++y)
            for (int x = 0; x < l.width; ++x) {
                l.GetPixelRaw({x, y}, v);
                for (int c = 0; c < v.count; ++c) Add(v.values[c]);
            }
    }
};

// A gray filter layer that turns over the colour below it where it covers.
class InvertFilter : public SampleLayer {
public:
    // Filled full, so the filter covers its whole rectangle.
    InvertFilter(int w, int h) : SampleLayer(w, h) { FillRect(0, 0, w - 1, h - 1, 0xFFFF); }
    bool IsFilterLayer() override { return true; }
    void ApplyOnCompose(PixBlk16Planes& planes, PixBlk16&, const PixBlk16& mask, TmpPoint<int>,
                        const FColors&) override {
        // Inverts whole planes whenever any coverage reaches the tile. The alpha, point and colour
        // space arguments are unused.
        if (mask.IsEmpty()) return;
        for (int i = 0; i < planes.count; ++i) planes.plane[i].Invert();
    }
};

class ComposeFrozenTest : public testing_layers::TiledLayerTest {
protected:
    // The packed and SSE kernels give other low bits: freeze one choice.
    void SetUp() override {
        TiledLayerTest::SetUp();
        // The processor flags are saved here and restored in TearDown so other tests keep their
        // own settings.
        mmx_ = VQGlobal::UseMMX();
        sse_ = VQGlobal::UseSSE();
        VQGlobal::SetProcessorFlags(true, true);
    }
    void TearDown() override {
        VQGlobal::SetProcessorFlags(mmx_, sse_);
        TiledLayerTest::TearDown();
    }
    bool mmx_ = false;
    bool sse_ = false;
    // The frozen hashes hang on the order of the draws: never two draws in
    // one call's arguments, whose order each compiler picks as it likes.
    std::mt19937 rng{20240611u};

    // Returns 0 to n − 1 by modulo, so n must be positive. Range is inclusive: Range(20, 150)
    // gives 20 to 150.
    int Pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
    int Range(int lo, int hi) { return lo + Pick(hi - lo + 1); }
    // One draw in six gives 0 and one in six gives full, so empty and full cases come up often.
    // The rest take the low 16 bits of a fresh draw.
    std::uint16_t Sample() {
        switch (Pick(6)) {
        case 0: return 0;
        case 1: return 0xFFFF;
        default: return static_cast<std::uint16_t>(rng());
        }
    }
    // A sample is drawn for every channel even past the fourth. Add drops those values, but the
    // draws still advance the generator.
    ChannelValues Values(int channels) {
        ChannelValues v;
        for (int c = 0; c < channels; ++c) v.Add(Sample());
        return v;
    }

    // Uniform ground, a few flat rectangles and some single pixels.
    void Paint(FBitmap& l) {
        // Paints a ground fill, 0 to 3 rectangles and 0 to 29 single pixels.
        const int channels = l.GetChannelCount();
        l.Fill(Values(channels), false);
        for (int r = Pick(4); r > 0; --r) {
            // Init-declarators in one declaration run in order, so x1 is drawn before y1. x2 is
            // drawn after x1, so x2 is never less than x1.
            const int x1 = Range(0, l.width - 1), y1 = Range(0, l.height - 1);
            const int x2 = Range(x1, l.width - 1), y2 = Range(y1, l.height - 1);
            const ChannelValues v = Values(channels);
            for (int y = y1; y <= y2; ++y) l.FillRowRaw({x1, y}, x2 - x1 + 1, v, false);
        }
        for (int n = Pick(30); n > 0; --n) {
            const ChannelValues v = Values(channels);
            const int x = Range(0, l.width - 1), y = Range(0, l.height - 1);
            l.SetPixelRaw({x, y}, v, false);
        }
    }
    // The draws here come in a different order from Paint: value first, then y2 before x2. The
    // frozen hashes depend on this exact order.
    void PaintSample(SampleLayer& l) {
        l.FillRect(0, 0, l.width - 1, l.height - 1, Sample());
        for (int r = Pick(4); r > 0; --r) {
            const int x1 = Range(0, l.width - 1), y1 = Range(0, l.height - 1);
            const std::uint16_t v = Sample();
            const int y2 = Range(y1, l.height - 1);
            const int x2 = Range(x1, l.width - 1);
            l.FillRect(x1, y1, x2, y2, v);
        }
        for (int n = Pick(30); n > 0; --n) {
            const std::uint16_t v = Sample();
            const int y = Range(0, l.height - 1);
            const int x = Range(0, l.width - 1);
            l.Set(x, y, v);
        }
    }

    int BlendType() {
        // Copy appears four times, so it is picked in 4 of 12 draws.
        static constexpr int kTypes[] = {kBlendCopy,       kBlendCopy,       kBlendCopy,         kBlendCopy,
                                         kBlendMultiply,   kBlendScreen,     kBlendDarken,       kBlendDifference,
                                         kBlendNone,       kBlendColor,      kBlendMultiplyScreenMix,
                                         kBlendCappedAdd};
        return kTypes[Pick(static_cast<int>(std::size(kTypes)))];
    }

    // One draw in five gives an RGB layer of 8 or 16 bits, one gives an 8-bit CreateNBit layer,
    // and three give a sample layer. Sample layers are painted by PaintSample, the others by
    // Paint.
    FBitmap* ColourLayer(int w, int h) {
        FBitmap* l;
        switch (Pick(5)) {
        case 0: l = new FBitmapRGB(w, h, 0, Pick(2) ? 8 : 16, true); break;
        case 1: l = FBitmap::CreateNBit(w, h, 0, 8, nullptr); break;
        default: {
            auto* s = new SampleLayer(w, h);
            PaintSample(*s);
            return s;
        }
        }
        Paint(*l);
        return l;
    }

    void Decorate(FBitmap& l) {
        // Offsets run from -40 to 80 in each axis. Braced initializer lists evaluate left to
        // right, so the two draws in {Range, Range} keep a fixed order.
        l.blendType = BlendType();
        l.offset = {Range(-40, 80), Range(-40, 80)};
        // One layer in four gets a new opacity; one in five of those gets 0. One layer in ten is
        // hidden. One in three gets a mask of its own size.
        if (Pick(4) == 0) l.opacity = Pick(5) == 0 ? 0 : Sample();
        l.visible = Pick(10) != 0;
        if (Pick(3) == 0) {
            auto* m = new SampleLayer(l.width, l.height);
            PaintSample(*m);
            l.SetMaskLayer(m, false);
        }
    }

    // A group of a few children, some of them groups or filters.
    FBitmap* Group(int depth) {
        // The height is drawn into gh first so that it precedes the width in the draw order.
        const int gh = Range(60, 160);
        auto* g = new FBitmapGroup(Range(60, 200), gh, 0);
        // Each group gets 1 to 6 children. A kind of 0 at depth 2 falls through to a colour layer,
        // so groups nest at most three levels deep.
        for (int n = Range(1, 6); n > 0; --n) {
            FBitmap* child;
            const int kind = Pick(10);
            if (kind == 0 && depth < 2) {
                child = Group(depth + 1);
            } else if (kind == 1) {
                const int h = Range(20, 120);
                child = new InvertFilter(Range(20, 120), h);
            } else {
                const int h = Range(20, 150);
                child = ColourLayer(Range(20, 150), h);
            }
            Decorate(*child);
            g->AddChild(child, false);
        }
        // The top group is never decorated; only its opacity may change, in one trial in four.
        if (Pick(4) == 0) g->opacity = Sample();
        return g;
    }

    // The plane count and alpha are always hashed. The planes are hashed only where the alpha is
    // not empty, so colour under zero alpha does not affect the result.
    void HashTile(Hash& hash, FBitmap& layer, TmpPoint<int> p, bool store) {
        PixBlk16Planes planes;
        PixBlk16 alpha(0);
        layer.CompositeTile(planes, alpha, p, store);
        hash.Add(static_cast<std::uint32_t>(planes.count));
        hash.Add(alpha);
        if (alpha.IsEmpty()) return;
        for (int i = 0; i < planes.count; ++i) hash.Add(planes.plane[i]);
    }
};

TEST_F(ComposeFrozenTest, SubtreeCompositesOfRandomTrees) {
    Hash all;
    for (int trial = 0; trial < 120; ++trial) {
        Hash hash;
        std::unique_ptr<FBitmap> g(Group(0));
        // Tile counts round up: a width of 130 gives 3 columns. The loops from -1 to cols add a
        // ring of tiles outside the group.
        const int cols = (g->width + 63) / 64, rows = (g->height + 63) / 64;
        // Three passes store results. Between passes, one child pixel changes, so anything stored
        // over that child must be refreshed.
        for (int pass = 0; pass < 3; ++pass) {
            for (int ty = -1; ty <= rows; ++ty)
                for (int tx = -1; tx <= cols; ++tx) HashTile(hash, *g, {tx * 64, ty * 64}, true);
            // A change to one child: the cached runs over it must give way.
            FBitmap* child = (*g)[Pick(g->Count())];
            if (child && child->width > 0 && !child->IsGroup()) {
                const std::uint16_t v = Sample();
                const int x = Range(0, child->width - 1), y = Range(0, child->height - 1);
                child->SetValue({x, y}, v, true);
            }
        }
        // Six more tiles are composited at points that are not tile-aligned, without storing.
        for (int n = 0; n < 6; ++n) HashTile(hash, *g, {Range(-70, g->width), Range(-70, g->height)}, false);
        // Each trial's hash is folded into the total as two 32-bit halves.
        all.Add(static_cast<std::uint32_t>(hash.h));
        all.Add(static_cast<std::uint32_t>(hash.h >> 32));
    }
    // Any change in the draws or in what the composites produce changes this value.
    EXPECT_EQ(all.h, 5934462110359537152ull);
}

TEST_F(ComposeFrozenTest, LayerIntoLayerComposes) {
    // Normal is listed twice, so it is picked twice as often as each other type.
    static constexpr int kTypes[] = {TransferParams::kBlendNormal, TransferParams::kBlendNormal,
                                     TransferParams::kBlendErase,  TransferParams::kBlendReplace,
                                     kBlendMultiply,               kBlendDarken,
                                     kBlendColor};
    Hash all;
    for (int trial = 0; trial < 300; ++trial) {
        Hash hash;
        const int w = Range(30, 170), h = Range(30, 150);
        // One destination in three is 8-bit RGB; the rest come from CreateNBit with 8 or 16 bits.
        std::unique_ptr<FBitmap> dest(Pick(3) == 0 ? static_cast<FBitmap*>(new FBitmapRGB(w, h, 0, 8, true))
                                                   : FBitmap::CreateNBit(w, h, 0, Pick(2) ? 8 : 16, nullptr));
        Paint(*dest);
        // Half of the destinations get a mask, reset with a random fill at 1, 8 or 16 bits and
        // then painted if present.
        if (Pick(2)) {
            static constexpr int kBits[] = {1, 8, 16};
            const int bits = kBits[Pick(3)];
            dest->ResetMask(Sample(), bits);
            if (dest->mask) Paint(*dest->mask);
        }
        std::unique_ptr<FBitmap> source;
        if (Pick(3) == 0) {
            // A group source starts at depth 1, so it nests less deeply than the top groups.
            source.reset(Group(1));
        } else {
            const int sh = Range(20, 150);
            source.reset(ColourLayer(Range(20, 150), sh));
        }
        source->offset = {Range(-40, 80), Range(-40, 80)};
        if (Pick(4) == 0) source->opacity = Sample();

        // owned keeps the masks alive through Compose; the masks array holds only raw pointers to
        // them.
        std::vector<std::unique_ptr<SampleLayer>> owned;
        Array<FBitmap*> masks;
        for (int n = Pick(3); n > 0; --n) {
            const int mh = Range(20, 200);
            auto m = std::make_unique<SampleLayer>(Range(20, 200), mh);
            PaintSample(*m);
            m->offset = {Range(-30, 60), Range(-30, 60)};
            m->visible = Pick(6) != 0;
            masks.Add(m.get());
            owned.push_back(std::move(m));
        }
        // The corners are drawn in the fixed order y2, x2, y1, x1. x1 or y1 may exceed x2 or y2,
        // so the clip can be inverted.
        const int cy2 = Range(0, 200), cx2 = Range(0, 200), cy1 = Range(-20, 100), cx1 = Range(-20, 100);
        const TmpRect<int> clipRect(cx1, cy1, cx2, cy2);
        const int sy = Range(-30, 30), sx = Range(-30, 30);
        const TmpPoint<int> shift(sx, sy);
        const int type = kTypes[Pick(static_cast<int>(std::size(kTypes)))];
        // third chooses whether the destination's mask is used; shifted and clipped each apply in
        // one trial in three.
        const bool shifted = Pick(3) == 0, clipped = Pick(3) == 0, third = Pick(3) != 0;
        dest->Compose(TransferParams(type), source.get(), masks, third, true, 0, clipped ? &clipRect : nullptr,
                      shifted ? &shift : nullptr);
        hash.AddLayer(*dest);
        // The destination's mask is hashed after its pixels when it exists.
        if (dest->mask) hash.AddLayer(*dest->mask);
        all.Add(static_cast<std::uint32_t>(hash.h));
        all.Add(static_cast<std::uint32_t>(hash.h >> 32));
    }
    EXPECT_EQ(all.h, 8532601260504537012ull);
}

TEST_F(ComposeFrozenTest, IndexRemaps) {
    Hash all;
    for (int trial = 0; trial < 100; ++trial) {
        Hash hash;
        const int lh = Range(20, 280);
        FBitmapIndex layer(Range(20, 300), lh, 0);
        ChannelValues ground;
        // Values are multiples of 257 from 0 to 1799, eight in all.
        ground.Add(static_cast<std::uint16_t>(Pick(8) * 257));
        layer.Fill(ground, false);
        for (int r = Pick(5); r > 0; --r) {
            ChannelValues v;
            v.Add(static_cast<std::uint16_t>(Pick(8) * 257));
            const int x1 = Range(0, layer.width - 1), y1 = Range(0, layer.height - 1);
            const int x2 = Range(x1, layer.width - 1), y2 = Range(y1, layer.height - 1);
            for (int y = y1; y <= y2; ++y) layer.FillRowRaw({x1, y}, x2 - x1 + 1, v, false);
        }
        for (int n = Pick(40); n > 0; --n) {
            const auto v = static_cast<std::uint16_t>(Pick(8) * 257);
            const int x = Range(0, layer.width - 1), y = Range(0, layer.height - 1);
            layer.SetValueRaw({x, y}, v, false);
        }
        if (Pick(2)) {
            // The mask is reset to full or 0 at 8 bits, and then random samples are written into
            // it.
            layer.ResetMask(Pick(2) ? 0xFFFF : 0, 8);
            for (int n = Pick(40); n > 0; --n) {
                const std::uint16_t v = Sample();
                const int x = Range(0, layer.width - 1), y = Range(0, layer.height - 1);
                layer.mask->SetValueRaw({x, y}, v, false);
            }
        }
        for (int step = 0; step < 4; ++step) {
            // to is drawn before the first argument, so the pair comes in a fixed order.
            const int to = Range(-1, 7);
            layer.RemapIndex(Range(-1, 7), to);
            hash.AddLayer(layer);
            // Whether a mask exists is hashed, so losing or gaining a mask changes the result.
            hash.Add(layer.mask ? 1u : 0u);
            if (layer.mask) hash.AddLayer(*layer.mask);
        }
        all.Add(static_cast<std::uint32_t>(hash.h));
        all.Add(static_cast<std::uint32_t>(hash.h >> 32));
    }
    EXPECT_EQ(all.h, 2819113109398538290ull);
}

}  // namespace
}  // namespace VQ
