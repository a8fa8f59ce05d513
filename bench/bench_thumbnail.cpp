// Thumbnails within 128 x 128 of a large layer: a 2048 x 2048 8-bit layer
// with storage in every tile, made into an RGB thumbnail (composite of each
// source tile, point-sampled reduction by 16, final resize). Beside it, in
// the same run, QImage::scaled with the same nearest filter
// (Qt::FastTransformation) of a 2048 x 2048 grayscale image to 128 x 128.
// x_ref = QImage's median time / ours (above 1: faster than the library).
//
// DocumentThumbnail: the document's thumbnail (RenderTreeThumbnail) of a
// label tree, a 2048 x 2048 group of four 8-bit RGB layers: a shaded
// background, a photo dropped off the tile grid, a frame (a flat colour
// through a ring mask, transparent inside) and shapes (a flat colour through
// a mask of discs with soft edges), to within 128 x 128. Beside it,
// QtScaledFlat scales a 2048 x 2048 RGB32 QImage (the flattened picture) to
// 128 x 128 with Qt::FastTransformation; x_ref as above. These three rows
// count the process's processor time (Qt may scale on its pool threads).
// DocumentThumbnailRoot: the same four layers as a label's own tree holds
// them (a root with a "Data" group of the layers and a "System" group), which
// the document flattens into an 8-bit RGB layer before thumbnailing.
// Both are the first thumbnail of a tree: what the tree keeps between
// thumbnails is dropped (untimed) before each one.
// DocumentThumbnailAfterEdit, DocumentThumbnailRootAfterEdit: a save after a
// small edit: untimed, a 24 x 24 rectangle is filled on one layer (the
// shapes' mask, the photo or the background in turn, at a new place each
// time), then the thumbnail is timed; the tree keeps its reduced picture.
// equal_fresh checks, after the timing, that the last one equals a thumbnail
// made afresh. DocumentThumbnailRootUnchanged: a save with nothing changed.
// QtComposeSmall: a second, like-for-like reference: QPainter drawing the
// four layers' premultiplied images (made untimed) scaled by 1/16 into a
// 128 x 128 image, without smooth scaling: the composite made small, which
// is what the document's thumbnail is. QtScaledFlat and its aim stay.
// PickedReadsBound: the memory bound of the group thumbnail: only the picked
// samples of the four layers' planes and masks read, block by block, summed;
// nothing composited.
#include <benchmark/benchmark.h>

#include "bench/layer_image.h"
#include "bench/paint_rows.h"
#include "bench/run_timed.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/blend/blend_install.h"
#include "engine/blend/reduced_copy.h"
#include "engine/core/color_values.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap.h"
#include "document/label_files.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"

namespace {

constexpr int kSide = 2048;
constexpr int kThumb = 128;
constexpr std::size_t kBytes = std::size_t(kSide) * kSide;

std::unique_ptr<VQ::FBitmap> MakeLayer() {
    VQ::InstallBlendKernels();
    VQ::VQGlobal::SetProcessorFlags(true, true);
    VQ::FBitmap::SetNBitMaker(VQ::MakeTiledLayer);
    std::unique_ptr<VQ::FBitmap> layer(VQ::FBitmap::CreateNBit(kSide, kSide, 0, 8, nullptr));
    std::mt19937 rng(5);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) layer->SetValueRaw({x, y}, static_cast<std::uint16_t>(rng() & 0xFFFF), false);
    return layer;
}

void QtScaled(benchmark::State& state) {
    QImage image(kSide, kSide, QImage::Format_Grayscale8);
    std::mt19937 rng(5);
    for (int y = 0; y < kSide; ++y) {
        std::uint8_t* row = image.scanLine(y);
        for (int x = 0; x < kSide; ++x) row[x] = static_cast<std::uint8_t>(rng());
    }
    RecordMedian("qt", RunTimed(state, kBytes, [&] {
                     QImage small = image.scaled(kThumb, kThumb, Qt::KeepAspectRatio, Qt::FastTransformation);
                     benchmark::DoNotOptimize(small.constBits());
                 }));
}
BENCHMARK(QtScaled)->Unit(benchmark::kMillisecond);

void RenderThumbnail(benchmark::State& state) {
    static std::unique_ptr<VQ::FBitmap> layer = MakeLayer();
    VQ::VQGlobal::SetProcessorFlags(true, true);
    const double ns = RunTimed(state, kBytes, [&] {
        std::unique_ptr<VQ::FBitmap> thumb(layer->RenderThumbnailRGB(kThumb, kThumb, nullptr));
        benchmark::DoNotOptimize(thumb.get());
    });
    state.counters["x_ref"] = MedianOf("qt") / ns;
}
BENCHMARK(RenderThumbnail)->Unit(benchmark::kMillisecond);


// ---- the document thumbnail of a label tree -------------------------------------

std::uint32_t Hash(int x, int y) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

std::uint16_t Clamp16(double v) { return static_cast<std::uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v); }

VQ::FBitmap* FlatRGB(int w, int h, std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    auto* l = new VQ::FBitmapRGB(w, h, 0, 8, true);
    VQ::ChannelValues v;
    v.Add(r), v.Add(g), v.Add(b);
    l->Fill(v, false);
    return l;
}

template <class Fn>
VQ::FBitmap* Mask8(int w, int h, Fn fn) {
    VQ::FBitmap* m = VQ::FBitmap::CreateNBit(w, h, 0, 8, nullptr);
    PaintRows(*m, 1, [&](int x, int y, int) { return fn(x, y); });
    return m;
}

std::unique_ptr<VQ::FBitmap> MakeLabelTree() {
    VQ::InstallBlendKernels();
    VQ::FBitmap::SetNBitMaker(VQ::MakeTiledLayer);
    auto group = std::make_unique<VQ::FBitmapGroup>(kSide, kSide, 0);
    auto* background = new VQ::FBitmapRGB(kSide, kSide, 0, 8, true);
    PaintRows(*background, 3,
              [](int x, int y, int c) { return Clamp16(52000 + 9000 * std::sin((x + 2 * y) / 400.0 + c)); });
    group->AddChild(background, false);
    auto* photo = new VQ::FBitmapRGB(1400, 1000, 0, 8, true);
    PaintRows(*photo, 3, [](int x, int y, int c) {
        const double s = std::sin(x / (97.0 + 9 * c)) * std::cos(y / 131.0) + 0.3 * std::sin((x + y) / 29.0);
        return Clamp16(30000 + 18000 * s + (Hash(x + c, y) & 0xFFF));
    });
    photo->offset = {173, 229};
    group->AddChild(photo, false);
    VQ::FBitmap* frame = FlatRGB(kSide, kSide, 0x2000, 0x4000, 0xA000);
    frame->SetMaskLayer(Mask8(kSide, kSide,
                              [](int x, int y) {
                                  const int d = std::min(std::min(x, y), std::min(kSide - 1 - x, kSide - 1 - y));
                                  return static_cast<std::uint16_t>(d >= 30 && d < 90 ? 0xFFFF : 0);
                              }),
                        false);
    group->AddChild(frame, false);
    VQ::FBitmap* shapes = FlatRGB(1600, 1400, 0xF000, 0x9000, 0x1000);
    shapes->SetMaskLayer(Mask8(1600, 1400,
                               [](int x, int y) {
                                   static const double kDiscs[3][3] = {
                                       {350, 420, 280}, {1000, 630, 360}, {700, 1120, 210}};
                                   double a = 0;
                                   for (const auto& d : kDiscs) {
                                       const double r = std::hypot(x - d[0], y - d[1]);
                                       a = std::max(a, std::clamp((d[2] - r) / 12.0, 0.0, 1.0));
                                   }
                                   return static_cast<std::uint16_t>(a * 65535);
                               }),
                         false);
    shapes->offset = {85, 136};
    group->AddChild(shapes, false);
    return group;
}

void QtScaledFlat(benchmark::State& state) {
    QImage image(kSide, kSide, QImage::Format_RGB32);
    for (int y = 0; y < kSide; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < kSide; ++x) row[x] = 0xFF000000u | (Hash(x, y) & 0xFFFFFFu);
    }
    RecordMedian("qt_flat", RunProcessCpu(state, [] {}, [&] {
                     QImage small = image.scaled(kThumb, kThumb, Qt::KeepAspectRatio, Qt::FastTransformation);
                     benchmark::DoNotOptimize(small.constBits());
                 }));
}
BENCHMARK(QtScaledFlat)->Unit(benchmark::kMillisecond)->UseManualTime();

std::unique_ptr<VQ::FBitmap> MakeLabelRoot() {
    std::unique_ptr<VQ::FBitmap> layers = MakeLabelTree();
    std::unique_ptr<VQ::FBitmapRoot> root(VQ::NewStandardDocument(kSide, kSide));
    VQ::FBitmap* data = root->GetChild(0);
    while (layers->Count() > 0) {
        VQ::FBitmap* layer = (*layers)[0];
        layers->RemoveChild(0, false);
        data->AddChild(layer, false);
    }
    return std::unique_ptr<VQ::FBitmap>(root.release());
}

void DropKept(VQ::FBitmap& tree) { VQ::DropKeptReduction(tree); }
VQ::FBitmap* CountedThumbnail(VQ::FBitmap& tree, VQ::ReducedCopyStats* stats) {
    return VQ::RenderKeptThumbnailRGB(tree, kThumb, kThumb, stats);
}
int KeptTiles(const VQ::ReducedCopyStats& stats) { return stats.keptTiles; }

VQ::FBitmap& GroupTree() {
    static std::unique_ptr<VQ::FBitmap> tree = MakeLabelTree();
    return *tree;
}

VQ::FBitmap& RootTree() {
    static std::unique_ptr<VQ::FBitmap> tree = MakeLabelRoot();
    return *tree;
}

// The four layers composed small by QPainter: each layer's image drawn at
// its place, scaled by 1/16, nearest sample, into a white 128 x 128 picture.
void QtComposeSmall(benchmark::State& state) {
    const std::unique_ptr<VQ::FBitmap> tree = MakeLabelTree();
    VQ::FBitmap& group = *tree;
    struct Placed {
        QImage image;
        QPoint at;
    };
    std::vector<Placed> layers;
    for (int i = 0; i < group.Count(); ++i) {
        VQ::FBitmap& layer = *group[i];
        layers.push_back({LayerImage(layer, QImage::Format_ARGB32_Premultiplied), QPoint(layer.offset.x, layer.offset.y)});
    }
    QImage small(kThumb, kThumb, QImage::Format_ARGB32_Premultiplied);
    RecordMedian("qt_small", RunProcessCpu(state, [] {}, [&] {
                     small.fill(Qt::white);
                     QPainter painter(&small);
                     painter.scale(double(kThumb) / kSide, double(kThumb) / kSide);
                     for (const Placed& l : layers) painter.drawImage(l.at, l.image);
                     painter.end();
                     benchmark::DoNotOptimize(small.constBits());
                 }));
}
BENCHMARK(QtComposeSmall)->Unit(benchmark::kMillisecond)->UseManualTime();

// The memory bound of a thumbnail: a bare pass that only reads the picked
// samples (every 16th of every 16th row, at the places the thumbnail picks)
// of each layer's planes and mask, block by block in the grid's order,
// uniform blocks answered by their value, and sums them. No compositing.
template <class Blk>
std::uint64_t SumPicked(VQ::TiledGrid<Blk>& grid, VQ::TmpPoint<int> offset, int factor) {
    std::uint64_t sum = 0;
    const int first[2] = {((-offset.x) % factor + factor) % factor, ((-offset.y) % factor + factor) % factor};
    for (int by = 0; by * 64 < grid.Height(); ++by) {
        for (int bx = 0; bx * 64 < grid.Width(); ++bx) {
            std::uint16_t value = 0;
            bool kept = false;
            const auto* data = static_cast<const typename Blk::Sample*>(grid.BlockSamplesAt(bx, by, value, kept));
            if (!data) {
                sum += value;
                continue;
            }
            const int x0 = bx * 64, y0 = by * 64;
            const int y1 = std::min(y0 + 64, grid.Height()), x1 = std::min(x0 + 64, grid.Width());
            int y = y0 + ((first[1] - y0) % factor + factor) % factor;
            for (; y < y1; y += factor) {
                const typename Blk::Sample* row = data + (y - y0) * 64;
                for (int x = x0 + ((first[0] - x0) % factor + factor) % factor; x < x1; x += factor) sum += row[x - x0];
            }
        }
    }
    return sum;
}

std::uint64_t SumPickedLayer(VQ::FBitmap& layer, VQ::TmpPoint<int> offset, int factor) {
    std::uint64_t sum = 0;
    const auto one = [&](VQ::FBitmap* plane) {
        if (auto* g8 = dynamic_cast<VQ::FBitmapNBit8*>(plane)) sum += SumPicked(g8->GetGrid(), offset, factor);
    };
    for (int k = 0; k < layer.GetPlaneCount(); ++k) one(layer.GetPlane(k));
    if (layer.mask && layer.mask->visible) one(layer.mask);
    return sum;
}

void PickedReadsBound(benchmark::State& state) {
    VQ::FBitmap& tree = GroupTree();
    const int factor = kSide / kThumb;
    std::uint64_t sum = 0;
    const double ns = RunProcessCpu(state, [] {}, [&] {
        for (int i = 0; i < tree.Count(); ++i) sum += SumPickedLayer(*tree[i], tree[i]->offset, factor);
        benchmark::DoNotOptimize(sum);
    });
    state.counters["x_ref"] = MedianOf("qt_flat") / ns;
    if (MedianOf("qt_small") > 0) state.counters["x_small"] = MedianOf("qt_small") / ns;
}
BENCHMARK(PickedReadsBound)->Unit(benchmark::kMillisecond)->UseManualTime();

// The first thumbnail of a tree: nothing kept from an earlier one.
void ColdThumbnail(benchmark::State& state, VQ::FBitmap& tree) {
    VQ::VQGlobal::SetProcessorFlags(true, true);
    const double ns = RunProcessCpu(state, [&] { DropKept(tree); }, [&] {
        std::unique_ptr<VQ::FBitmap> thumb(RenderTreeThumbnail(tree, kThumb, kThumb));
        benchmark::DoNotOptimize(thumb.get());
    });
    state.counters["x_ref"] = MedianOf("qt_flat") / ns;
}

void DocumentThumbnail(benchmark::State& state) { ColdThumbnail(state, GroupTree()); }
BENCHMARK(DocumentThumbnail)->Unit(benchmark::kMillisecond)->UseManualTime();

void DocumentThumbnailRoot(benchmark::State& state) { ColdThumbnail(state, RootTree()); }
BENCHMARK(DocumentThumbnailRoot)->Unit(benchmark::kMillisecond)->UseManualTime();

// One small edit the way a tool makes it (the tree is told of the area): a
// 24 x 24 rectangle on the shapes' mask, the photo or the background in
// turn, somewhere new each time.
void SmallEdit(VQ::FBitmap& holder, int round) {
    VQ::FBitmap* layers[3] = {holder[3]->mask, holder[1], holder[0]};
    VQ::FBitmap& layer = *layers[round % 3];
    const int x = static_cast<int>(Hash(round, 1) % static_cast<std::uint32_t>(layer.width - 24));
    const int y = static_cast<int>(Hash(round, 2) % static_cast<std::uint32_t>(layer.height - 24));
    VQ::ChannelValues colour;
    for (int k = 0; k < layer.GetChannelCount(); ++k) colour.Add(static_cast<std::uint16_t>(Hash(round, k + 3)));
    for (int row = y; row < y + 24; ++row) layer.FillRow({x, row}, 24, colour, true);
}

// Whether the thumbnail the tree keeps equals one made afresh.
bool EqualsFresh(VQ::FBitmap& tree) {
    std::unique_ptr<VQ::FBitmap> kept(RenderTreeThumbnail(tree, kThumb, kThumb));
    std::unique_ptr<VQ::FBitmap> fresh(tree.IsUnbounded() ? VQ::RenderFlatThumbnailRGB(tree, kThumb, kThumb)
                                                          : tree.RenderThumbnailRGB(kThumb, kThumb, nullptr));
    if (!kept || !fresh || kept->width != fresh->width || kept->height != fresh->height) return false;
    VQ::FBitmap* a[4] = {kept->GetPlane(0), kept->GetPlane(1), kept->GetPlane(2), kept->mask};
    VQ::FBitmap* b[4] = {fresh->GetPlane(0), fresh->GetPlane(1), fresh->GetPlane(2), fresh->mask};
    for (int k = 0; k < 4; ++k)
        for (int y = 0; y < kept->height; ++y)
            for (int x = 0; x < kept->width; ++x)
                if (a[k]->GetValueRaw({x, y}) != b[k]->GetValueRaw({x, y})) return false;
    return true;
}

void EditedThumbnail(benchmark::State& state, VQ::FBitmap& tree, VQ::FBitmap& holder, bool edit) {
    VQ::VQGlobal::SetProcessorFlags(true, true);
    DropKept(tree);
    const std::unique_ptr<VQ::FBitmap> first(RenderTreeThumbnail(tree, kThumb, kThumb));
    int round = 0;
    VQ::ReducedCopyStats stats;
    const double ns = RunProcessCpu(state, [&] { if (edit) SmallEdit(holder, round++); }, [&] {
        std::unique_ptr<VQ::FBitmap> thumb(CountedThumbnail(tree, &stats));
        benchmark::DoNotOptimize(thumb.get());
    });
    state.counters["x_ref"] = MedianOf("qt_flat") / ns;
    if (MedianOf("qt_small") > 0) state.counters["x_small"] = MedianOf("qt_small") / ns;
    const double runs = static_cast<double>(std::max<std::int64_t>(1, LastIterations()));
    state.counters["worked_out"] = (stats.sampledTiles + stats.wholeTiles) / runs;
    state.counters["kept"] = KeptTiles(stats) / runs;
    state.counters["equal_fresh"] = EqualsFresh(tree) ? 1 : 0;
}

void DocumentThumbnailAfterEdit(benchmark::State& state) {
    EditedThumbnail(state, GroupTree(), GroupTree(), true);
}
BENCHMARK(DocumentThumbnailAfterEdit)->Unit(benchmark::kMillisecond)->UseManualTime();

void DocumentThumbnailRootAfterEdit(benchmark::State& state) {
    EditedThumbnail(state, RootTree(), *RootTree().GetChild(0), true);
}
BENCHMARK(DocumentThumbnailRootAfterEdit)->Unit(benchmark::kMillisecond)->UseManualTime();

void DocumentThumbnailRootUnchanged(benchmark::State& state) {
    EditedThumbnail(state, RootTree(), *RootTree().GetChild(0), false);
}
BENCHMARK(DocumentThumbnailRootUnchanged)->Unit(benchmark::kMillisecond)->UseManualTime();


}  // namespace

BENCHMARK_MAIN();
