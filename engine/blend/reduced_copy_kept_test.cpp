// The thumbnail a group tree keeps between saves must be the one a fresh
// thumbnail gives at that moment, sample for sample, whatever was edited in
// between (pixels, masks, visibility, opacity, blend mode, order, layers
// added, removed or moved, a field written without telling the tree, other
// composites taking the change bits, change maps made afresh), and must leave
// the compositor's change maps as the fresh one leaves them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/blend/reduced_copy.h"
#include "engine/blend/testing/reduced_copy_compare.h"
#include "engine/core/color_values.h"
#include "engine/core/vq_global.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/change_map.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace reduced_copy_kept_test {

constexpr int kW = 301, kH = 263;

std::uint16_t Noise(std::uint32_t seed, int x, int y) {
    std::uint32_t h = (static_cast<std::uint32_t>(x) * 73856093u) ^ (static_cast<std::uint32_t>(y) * 19349663u) ^
                      (seed * 83492791u);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return static_cast<std::uint16_t>(h ^ (h >> 15));
}

FBitmap* Rgb(int w, int h, int bits, std::uint32_t seed, bool noise) {
    auto* l = new FBitmapRGB(w, h, 0, bits, true);
    std::vector<std::uint16_t> rows[3];
    const std::uint16_t* ptr[3];
    for (int k = 0; k < 3; ++k) {
        rows[k].resize(std::size_t(w));
        ptr[k] = rows[k].data();
    }
    for (int y = 0; y < h; ++y) {
        for (int k = 0; k < 3; ++k)
            for (int x = 0; x < w; ++x)
                rows[k][std::size_t(x)] = noise ? Noise(seed + k, x, y)
                                                : static_cast<std::uint16_t>(seed * 40503u + k * 9000 + x * 60);
        l->PutRowRaw({0, y}, w, ptr, false);
    }
    return l;
}

// A soft disc: mixed tiles at its edge, full and empty ones elsewhere.
FBitmap* Disc(FBitmap* layer) {
    FBitmap* m = FBitmap::CreateNBit(layer->width, layer->height, 0, 8, nullptr);
    for (int y = 0; y < layer->height; ++y)
        for (int x = 0; x < layer->width; ++x) {
            const double r = std::hypot(x - layer->width * 0.5, y - layer->height * 0.45);
            m->SetValueRaw({x, y}, static_cast<std::uint16_t>(std::clamp((layer->width * 0.4 - r) / 7.0, 0.0, 1.0) * 65535),
                           false);
        }
    layer->SetMaskLayer(m, false);
    return layer;
}

FBitmap* At(FBitmap* layer, int x, int y) {
    layer->offset = TmpPoint<int>(x, y);
    return layer;
}

// The layers a label holds: a background, a photo off the grid, a masked
// frame and a nested group on the grid holding a masked layer.
void AddLayers(FBitmap& holder, std::uint32_t seed) {
    holder.AddChild(Rgb(kW, kH, 8, seed, false), false);
    holder.AddChild(At(Rgb(170, 140, 8, seed + 1, true), 37, 51), false);
    holder.AddChild(Disc(Rgb(kW, kH, 8, seed + 2, false)), false);
    auto* nested = new FBitmapGroup(200, 180, 0);
    nested->offset = TmpPoint<int>(64, 64);
    nested->AddChild(At(Disc(Rgb(150, 120, 16, seed + 3, true)), 20, 30), false);
    holder.AddChild(nested, false);
}

std::unique_ptr<FBitmap> MakeGroup() {
    auto g = std::make_unique<FBitmapGroup>(kW, kH, 0);
    AddLayers(*g, 40);
    return g;
}

std::unique_ptr<FBitmap> MakeLabel() {
    auto root = std::make_unique<FBitmapRoot>(kW, kH);
    auto* data = new FBitmapGroup(kW, kH, 1);
    AddLayers(*data, 90);
    root->AddChild(data, false);
    auto* system = new FBitmapGroup(kW, kH, 1);
    auto* select = new FBitmapGroup(kW, kH, 1);
    select->visible = false;
    system->AddChild(select, false);
    root->AddChild(system, false);
    return root;
}

// The group the edits work in: the label's "Data" group, or the group itself.
FBitmap& Holder(FBitmap& tree) { return tree.IsUnbounded() ? *tree[0] : tree; }

// The layers with pixels of their own under the holder, nested ones too.
std::vector<FBitmap*> Leaves(FBitmap& holder) {
    std::vector<FBitmap*> out;
    for (FBitmap* child : holder) {
        if (!child) continue;
        if (child->IsGroup())
            for (FBitmap* inner : *child) out.push_back(inner);
        else
            out.push_back(child);
    }
    return out;
}

struct Edit {
    int kind = 0;
    int a = 0, b = 0, c = 0, d = 0;
    std::uint16_t v = 0;
};

// Applies one edit the way the program's commands make it (telling the
// tree), except kind 9, a field written behind the tree's back.
void Apply(FBitmap& tree, const Edit& e) {
    FBitmap& holder = Holder(tree);
    std::vector<FBitmap*> leaves = Leaves(holder);
    FBitmap& leaf = *leaves[std::size_t(e.a) % leaves.size()];
    switch (e.kind) {
        case 0:  // a filled rectangle
        case 10: {  // the same, then drawn on the screen, which takes the change bits
            ChannelValues colour;
            for (int k = 0; k < leaf.GetChannelCount(); ++k) colour.Add(static_cast<std::uint16_t>(e.v + k * 7000));
            for (int y = e.c % leaf.height; y < std::min(leaf.height, e.c % leaf.height + 9); ++y)
                leaf.FillRow({e.b % leaf.width, y}, std::min(13, leaf.width - e.b % leaf.width), colour, true);
            for (int ty = 0; e.kind == 10 && ty * 64 < tree.height; ++ty)
                for (int tx = 0; tx * 64 < tree.width; ++tx) {
                    PixBlk16Planes planes;
                    PixBlk16 alpha(0);
                    tree.CompositeTile(planes, alpha, {64 * tx, 64 * ty}, true);
                }
            break;
        }
        case 1: {  // a dab on a mask
            FBitmap* masked = leaf.mask ? &leaf : leaves[2];
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 7; ++x)
                    masked->SetMaskValue({(e.b + x) % masked->width, (e.c + y) % masked->height}, e.v, true);
            break;
        }
        case 2: leaf.SetVisibleEx(!leaf.visible, true); break;
        case 3: leaf.SetOpacity(e.v | 1, true); break;
        case 4: leaf.SetBlendMode(leaf.blendType == 1 ? 2 : 1, nullptr); break;
        case 5: {  // a layer moved up or down
            const int from = e.b % holder.Count(), to = e.c % holder.Count();
            FBitmap* child = holder[from];
            holder.RemoveChild(from, false);
            holder.InsertChild(to, child, false);
            break;
        }
        case 6: holder.AddChild(At(Disc(Rgb(90, 80, 8, e.v, true)), e.b % 250, e.c % 200), false); break;
        case 7: {
            if (holder.Count() < 3) break;
            const int i = e.b % holder.Count();
            FBitmap* child = holder[i];
            holder.RemoveChild(i, false);
            delete child;
            break;
        }
        case 8: leaf.SetOffset(TmpPoint<int>(e.b % 90 - 20, e.c % 90 - 20), true); break;
        case 9: leaf.opacity = static_cast<std::uint16_t>(e.v | 0x8000); break;
        case 11:  // other zooms push the full-size change maps out
            for (FBitmap* child : holder)
                if (child && child->parentChangeMap)
                    for (const float s : {0.5f, 0.25f, 2.0f, 4.0f}) child->parentChangeMap->Get(s);
            break;
        default: break;  // saved again unchanged
    }
}

// The change bits the compositor keeps for the children, tile by tile,
// down through nested groups.
void ExpectSameChangeMaps(FBitmap& a, FBitmap& b, const std::string& what) {
    ASSERT_EQ(a.Count(), b.Count()) << what;
    for (int i = 0; i < a.Count(); ++i) {
        FBitmap::CacheFBitmapForDepot* ma = a[i]->parentChangeMap;
        FBitmap::CacheFBitmapForDepot* mb = b[i]->parentChangeMap;
        ASSERT_EQ(ma == nullptr, mb == nullptr) << what << " child " << i;
        if (ma) {
            for (int ty = 0; ty * 64 < a.height; ++ty)
                for (int tx = 0; tx * 64 < a.width; ++tx)
                    ASSERT_EQ(ma->TestTile(1.0f, {tx, ty}), mb->TestTile(1.0f, {tx, ty}))
                        << what << " child " << i << " tile " << tx << "," << ty;
        }
        if (a[i]->IsGroup()) ExpectSameChangeMaps(*a[i], *b[i], what + " in child " + std::to_string(i));
    }
}

class KeptReductionTest : public testing_layers::TiledLayerTest {};

FBitmap* Fresh(FBitmap& tree, int side) {
    return tree.IsUnbounded() ? RenderFlatThumbnailRGB(tree, side, side, true)
                              : tree.RenderThumbnailRGB(side, side, nullptr);
}

// Twin trees take the same edits; after each, one is thumbnailed through what
// it keeps and the other afresh, at two sizes in turn (two kept requests).
TEST_F(KeptReductionTest, KeptThumbnailsEqualFreshOnesAfterEdits) {
    struct Case {
        const char* what;
        std::unique_ptr<FBitmap> (*make)();
        bool packed;
    };
    const Case cases[] = {
        {"label root packed", MakeLabel, true},
        {"label root scalar", MakeLabel, false},
        {"group packed", MakeGroup, true},
    };
    for (const Case& c : cases) {
        VQGlobal::SetProcessorFlags(c.packed, c.packed);
        const std::unique_ptr<FBitmap> kept = c.make(), fresh = c.make();
        std::mt19937 rng(7);
        ReducedCopyStats stats;
        int editsOfKind[12] = {};
        for (int step = 0; step < 90; ++step) {
            Edit e;
            e.kind = step < 2 ? 12 : static_cast<int>(rng() % 13);
            e.a = static_cast<int>(rng() % 16);
            e.b = static_cast<int>(rng() % 300);
            e.c = static_cast<int>(rng() % 300);
            e.v = static_cast<std::uint16_t>(rng());
            Apply(*kept, e);
            Apply(*fresh, e);
            if (e.kind < 12) ++editsOfKind[e.kind];
            const int side = step % 3 == 2 ? 40 : 64;
            const std::string what = std::string(c.what) + " step " + std::to_string(step) + " edit " +
                                     std::to_string(e.kind) + " side " + std::to_string(side);
            const int before = stats.keptTiles;
            std::unique_ptr<FBitmap> a(RenderKeptThumbnailRGB(*kept, side, side, &stats));
            std::unique_ptr<FBitmap> b(Fresh(*fresh, side));
            testing::ExpectSameReducedCopy(a.get(), b.get(), what);
            ExpectSameChangeMaps(*kept, *fresh, what);
            if (step == 1) {
                EXPECT_GT(stats.keptTiles, before) << what << ": a second save unchanged keeps its tiles";
            }
            if (::testing::Test::HasFailure()) return;
        }
        EXPECT_GT(stats.keptTiles, 0) << c.what;
        for (int k = 0; k < 12; ++k) EXPECT_GT(editsOfKind[k], 0) << c.what << " edit kind " << k;
        // Dropped, the next thumbnail works everything out again.
        DropKeptReduction(*kept);
        const int before = stats.keptTiles;
        std::unique_ptr<FBitmap> a(RenderKeptThumbnailRGB(*kept, 64, 64, &stats));
        EXPECT_EQ(stats.keptTiles, before) << c.what;
    }
}

// The cells kept for a tile are not trusted past a notice that reaches the
// tree: an edit in one tile is seen there, and only there is the pick made.
TEST_F(KeptReductionTest, AnEditIsWorkedOutOnlyWhereItLies) {
    const std::unique_ptr<FBitmap> tree = MakeLabel();
    std::unique_ptr<FBitmap> first(RenderKeptThumbnailRGB(*tree, 64, 64));
    FBitmap& frame = *Holder(*tree)[2];
    ChannelValues red;
    red.Add(0xFFFF), red.Add(0), red.Add(0);
    for (int y = 36; y < 47; ++y) frame.FillRow({196, y}, 11, red, true);
    ReducedCopyStats stats;
    std::unique_ptr<FBitmap> second(RenderKeptThumbnailRGB(*tree, 64, 64, &stats));
    EXPECT_EQ(stats.sampledTiles + stats.wholeTiles, 1);
    // Factor 4: the rectangle holds picked pixels; the copy shows them.
    int changed = 0;
    for (int y = 0; y < second->height; ++y)
        for (int x = 0; x < second->width; ++x)
            changed += first->GetPlane(0)->GetValueRaw({x, y}) != second->GetPlane(0)->GetValueRaw({x, y});
    EXPECT_GT(changed, 0);
    std::unique_ptr<FBitmap> fresh(RenderFlatThumbnailRGB(*tree, 64, 64, true));
    testing::ExpectSameReducedCopy(second.get(), fresh.get(), "after the edit");
}

// What a tree keeps is bounded: a request above a 256 x 256 reduced picture
// is worked out afresh every time, and still equals the fresh road.
TEST_F(KeptReductionTest, LargeRequestsAreNotKept) {
    auto group = std::make_unique<FBitmapGroup>(620, 600, 0);
    group->AddChild(Rgb(620, 600, 8, 5, false), false);
    group->AddChild(reduced_copy_kept_test::At(Disc(Rgb(300, 280, 8, 6, true)), 70, 90), false);
    ReducedCopyStats stats;
    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<FBitmap> a(RenderKeptThumbnailRGB(*group, 300, 300, &stats));
        std::unique_ptr<FBitmap> b(group->RenderThumbnailRGB(300, 300, nullptr));
        testing::ExpectSameReducedCopy(a.get(), b.get(), "round " + std::to_string(round));
    }
    EXPECT_EQ(stats.keptTiles, 0);
    EXPECT_GT(stats.sampledTiles, 0);
}

}  // namespace reduced_copy_kept_test
}  // namespace VQ
