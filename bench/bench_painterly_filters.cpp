// The painterly filters on an 851 x 851 16-bit RGB layer with alpha (a CD
// label), photo-like, each beside its reference on the same data in the
// same run, and beside its engine base's identity run (the executor
// reading and writing back the layer with no work of its own), the floor
// the ratios are taken above:
// - oil painting, touch 5, against a plain loop making the same dabs on
//   flat 16-bit planes;
// - wrinkles at levels 6 and 9 against QPainter on Format_RGBA64 filling the
//   same triangles with the picture as a texture brush;
// - thorn of sizes 8 and 32 against QPainter filling four anti-aliased
//   triangles per cell;
// - torn paper of each type against QPainter drawing as many pieces and
//   shadows;
// - carpet of size 32 and pen drawing at its defaults against QPainter
//   drawing as many strokes as 1-pixel lines;
// - a fractal preview of 400 x 400 at 1,000 iterations (its passes of 8, 4,
//   2 and 1-pixel blocks) against a plain double-precision escape loop over
//   the same points.
// Counters: ms (one run), x_ref = reference time / ours (1 = as fast; below
// 1 slower), x_ref_above_floor = reference / (ours - identity run).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <cmath>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "artfilters/filters/filter_carpet.h"
#include "artfilters/filters/filter_gpen.h"
#include "artfilters/filters/filter_oilpicture.h"
#include "artfilters/filters/filter_pileup.h"
#include "artfilters/filters/filter_thorn.h"
#include "artfilters/filters/filter_wrinkles.h"
#include "artfilters/filters/painterly_common.h"
#include "artfilters/framework/filter_base.h"
#include "bench/filter_bench.h"
#include "bench/flat_samples.h"
#include "engine/blend/blend_install.h"
#include "engine/core/color_values.h"
#include "engine/core/msvc_runtime.h"
#include "engine/filters/compose_filter.h"
#include "engine/filters/filter_direct.h"
#include "engine/filters/filter_dot.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "generators/fractal_param.h"
#include "generators/fractal_preview.h"

namespace {

using namespace filter_bench;

// Named timing maps from filter_bench. The floor and reference benchmarks store into them with
// Keep, and Ratios reads them. Each entry has to be filled before the filter benchmark that names
// it runs.
auto& gRefNs = RefNs();
auto& gFloorNs = FloorNs();

// Smooth gradients with soft blobs and fine grain: photo-like.
std::uint16_t PhotoSample(int x, int y, int c) {
    // Example: x=0, y=0, c=0 gives fx=fy=0, blob=0, v=0.45, grain=0, so the sample is 27000. The
    // clamp keeps blob peaks and grain inside 16 bits.
    const double fx = x / double(kSide), fy = y / double(kSide);
    const double blob = std::sin(fx * 7.0 + c) * std::cos(fy * 5.0 - c) * 0.35;
    const double v = 0.45 + 0.3 * (c == 0 ? fx : c == 1 ? fy : 1.0 - fx) + blob;
    // Grain is 0 to 96*24 = 2304 added on the 0 to 65535 scale.
    const int grain = ((x * 73 + y * 151 + c * 29) % 97) * 24;
    return static_cast<std::uint16_t>(std::clamp(v * 60000.0 + grain, 0.0, 65535.0));
}

Label& TheLabel() {
    // Built once from PhotoSample. Every Compose runs on this same label.
    static Label label = MakeLabel(PhotoSample);
    return label;
}

std::vector<std::uint16_t>& Flat() {
    // The same samples laid out as flat planes, for the plain oil loop.
    static std::vector<std::uint16_t> flat = FlatPlanes(kSide, PhotoSample);
    return flat;
}

QImage& Picture64() {
    // The same samples as an opaque RGBA64 image, built once for the QPainter references.
    static QImage image = [] {
        QImage i(kSide, kSide, QImage::Format_RGBA64);
        for (int y = 0; y < kSide; ++y) {
            auto* row = reinterpret_cast<QRgba64*>(i.scanLine(y));
            for (int x = 0; x < kSide; ++x)
                row[x] = QRgba64::fromRgba64(PhotoSample(x, y, 0), PhotoSample(x, y, 1), PhotoSample(x, y, 2), 0xFFFF);
        }
        return i;
    }();
    return image;
}

// One run through the tool engine's composition on this thread, its random
// generator started afresh as on a new worker.
void Compose(VQ::Filter* filter) {
    // Reseeding before each run makes the filter's random choices repeat from run to run. The
    // plain references reseed the same way.
    VQ::MsSrand(1);
    filter_bench::Compose(TheLabel(), filter);
}

// ---- identity runs of the engine bases -----------------------------------------------

class IdentityDirect : public VQ::FilterDirect {
public:
    bool VetoDirect() override { return false; }
    // An identity pass: it reads and writes back one sample in each 64 x 64 step over the
    // inclusive area, then marks those tiles. It measures the executor's read and write-back cost
    // with no work of its own.
    bool ProcessChips(VQ::Pinsel*, const VQ::TmpRect<int>& area, int, int, VQ::TmpPoint<int>, VQ::ChipCursor, int,
                      VQ::ChipCursor*, VQ::ChipCursor, VQ::ChipCursor* destinations, VQ::ChipCursor, int) override {
        // Touches every tile once, so that each is written back.
        for (int y = area.y1; y <= area.y2; y += 64)
            for (int x = area.x1; x <= area.x2; x += 64) {
                destinations[0].MoveTo(x, y);
                destinations[0].SetSample(destinations[0].GetSample(0, true), 0, true);
            }
        MarkTilesIn(area, true);
        return true;
    }
};

class IdentityWhole : public VQ::FilterCommonFunction {
public:
    bool VetoDirect() override { return false; }
    // Same as IdentityDirect, but through the whole-area entry on the normalized rectangle.
    bool ProcessWhole(VQ::Pinsel*, const VQ::TmpRect<int>& a, const VQ::TmpRect<int>&) override {
        const VQ::TmpRect<int> r = a.Normalized();
        VQ::ChipCursor c = destinationCursor;
        for (int y = r.y1; y <= r.y2; y += 64)
            for (int x = r.x1; x <= r.x2; x += 64) {
                c.MoveTo(x, y);
                c.SetSample(c.GetSample(0, true), 0, true);
            }
        MarkTilesIn(r, true);
        return true;
    }
};

class IdentityBand : public VQ::FilterBuff {
public:
    // Margins, row step and the whole-area flag are set per instance, so one class can stand in as
    // the floor for several band filters.
    IdentityBand(int top, int bottom, int side, int rowStep, bool whole) : t_(top), b_(bottom), s_(side), step_(rowStep) {
        wholeArea = whole ? 1 : 0;
    }
    void GetMargins(std::int32_t* t, std::int32_t* b, std::int32_t* l, std::int32_t* r, std::int32_t* step,
                    std::int32_t* kind) override {
        *t = t_;
        *b = b_;
        *l = *r = s_;
        *step = step_;
        *kind = 1;
    }
    bool ProcessBand(VQ::Pinsel*, const VQ::TmpRect<int>*, int, int, const VQ::TmpPoint<int>* position,
                     std::uint16_t*, int, std::uint16_t**, std::uint16_t*, std::uint16_t**, std::uint16_t*,
                     std::uint8_t*) override {
        // Band pass with no pixel work. In whole-area mode it marks done a kSide square placed at
        // the position relative to bandOrigin. Otherwise it only returns true.
        if (wholeArea && position)
            MarkDone({position->x - bandOrigin.x, position->y - bandOrigin.y, position->x - bandOrigin.x + kSide - 1,
                      position->y - bandOrigin.y + kSide - 1});
        return true;
    }

private:
    int t_, b_, s_, step_;
};

// Each floor composes a fresh identity filter and stores its time under the floor name that Ratios
// is later given.
void BM_Floor_Direct(benchmark::State& state) { Keep(gFloorNs, "direct", Measure(state, [] { Compose(new IdentityDirect); })); }
void BM_Floor_Whole(benchmark::State& state) { Keep(gFloorNs, "whole", Measure(state, [] { Compose(new IdentityWhole); })); }
void BM_Floor_WholeBand(benchmark::State& state) {
    // Margins 1,1,1, step 1, whole area: used as the floor for wrinkles.
    Keep(gFloorNs, "whole_band", Measure(state, [] { Compose(new IdentityBand(1, 1, 1, 1, true)); }));
}
void BM_Floor_PenBands(benchmark::State& state) {
    // Margins 50/100/50, step 50: used as the floor for pen drawing.
    Keep(gFloorNs, "pen_bands", Measure(state, [] { Compose(new IdentityBand(50, 100, 50, 50, false)); }));
}
void BM_Floor_PileupBands(benchmark::State& state) {
    // Margins 48/48/0, step 24: used as the floor for torn paper.
    Keep(gFloorNs, "pileup_bands", Measure(state, [] { Compose(new IdentityBand(48, 48, 0, 24, false)); }));
}

// ---- oil painting --------------------------------------------------------------------

void BM_Ref_OilPlainLoop(benchmark::State& state) {
    // Reference dab loop on flat planes. It makes plane/9 - 1 = 80,465 dabs on 851 x 851, each of
    // 7 jittered 2 x 2 colour quads with three shadow pixels below and to the right.
    const std::vector<std::uint16_t>& src = Flat();
    std::vector<std::uint16_t> dst(src.size());
    const std::int64_t plane = std::int64_t{kSide} * kSide;
    const int n = 7;
    Keep(gRefNs, "oil", Measure(state, [&] {
        std::copy(src.begin(), src.end(), dst.begin());
        VQ::MsSrand(1);
        const auto put = [&](int x, int y, const std::uint16_t* colour) {
            // Clips every write to the image, so dabs near the edges lose pixels instead of
            // wrapping.
            if (x < 0 || y < 0 || x >= kSide || y >= kSide) return;
            for (int c = 0; c < 3; ++c) dst[static_cast<std::size_t>(c * plane + std::int64_t{y} * kSide + x)] = colour[c];
        };
        for (std::int64_t s = 1; s < plane / 9; ++s) {
            const int y = VQ::MsRand() % kSide, x = VQ::MsRand() % kSide;
            std::uint16_t colour[3], shadow[3];
            for (int c = 0; c < 3; ++c) {
                colour[c] = src[static_cast<std::size_t>(c * plane + std::int64_t{y} * kSide + x)];
                // Shadow is the colour minus 2560, floored at 0.
                shadow[c] = static_cast<std::uint16_t>(std::max(colour[c] - 2560, 0));
            }
            for (int i = 0; i < n; ++i) {
                // With n = 7, both offsets fall in -3..3.
                const int dy = VQ::MsRand() % n - n / 2, dx = VQ::MsRand() % n - n / 2;
                put(x + dx, y + dy, colour);
                (void)(VQ::MsRand() & 3);
                put(x + dx, y + dy - 1, colour);
                put(x + dx - 1, y + dy - 1, colour);
                put(x + dx - 1, y + dy, colour);
                put(x + dx, y + dy + 1, shadow);
                put(x + dx + 1, y + dy + 1, shadow);
                put(x + dx + 1, y + dy, shadow);
            }
        }
        benchmark::DoNotOptimize(dst.data());
    }));
}

void BM_Oil(benchmark::State& state) {
    // Touch 5, per the record's second field.
    const std::int32_t record[kOilRecordFields] = {kOilRecordId, 5, 0};
    const double ns = Measure(state, [&] { Compose(MakeOilFilter(record)); });
    Ratios(state, "oil", "direct", ns);
}

// ---- wrinkles --------------------------------------------------------------------------

// The projected triangles of a wrinkles run: screen points and texture points.
struct ScreenTriangle {
    QPointF screen[3];
    QPointF texture[3];
};

// Collects the projected triangles of one wrinkles run per level and caches them. A probe hook
// records screen and texture points, then the run's undo is applied and dropped so the shared
// label is back as it was. A std::map keeps list's address stable for the capture. A level that
// yields no triangles is recomputed on every call.
std::vector<ScreenTriangle>& WrinkleTriangles(int level) {
    static std::map<int, std::vector<ScreenTriangle>> cache;
    auto& list = cache[level];
    if (!list.empty()) return list;
    const std::int32_t record[kWrinklesRecordFields] = {kWrinklesRecordId, 30, level, 1, 0};
    FilterWrinklesWithData* filter = MakeWrinklesFilter(record);
    filter->triangleProbe = [&list](const WrinklesVertex& e, const WrinklesVertex& f, const WrinklesVertex& g) {
        ScreenTriangle t;
        const WrinklesVertex* v[3] = {&e, &f, &g};
        for (int i = 0; i < 3; ++i) {
            std::int32_t sx = 0, sy = 0;
            WrinklesProject(*v[i], kSide, kSide, sx, sy);
            t.screen[i] = QPointF(sx, sy);
            t.texture[i] = QPointF(v[i]->u, v[i]->v);
        }
        list.push_back(t);
    };
    Compose(filter);
    if (LastUndo()) LastUndo()->Undo(true);
    LastUndo().reset();
    return list;
}

void BM_Ref_WrinklesQPainter(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    const std::vector<ScreenTriangle>& triangles = WrinkleTriangles(level);
    // For each cached triangle, the picture brush is mapped from texture points to screen points
    // by quadToQuad with the third point repeated. If no map is found, the brush is left
    // untransformed.
    QImage target(kSide, kSide, QImage::Format_RGBA64);
    const QBrush texture(Picture64());
    Keep(gRefNs, "wrinkles" + std::to_string(level), Measure(state, [&] {
        target.fill(Qt::transparent);
        QPainter p(&target);
        p.setPen(Qt::NoPen);
        for (const ScreenTriangle& t : triangles) {
            QTransform map;
            const QPolygonF from{t.texture[0], t.texture[1], t.texture[2]};
            const QPolygonF to{t.screen[0], t.screen[1], t.screen[2]};
            QBrush brush = texture;
            if (QTransform::quadToQuad(QPolygonF{from[0], from[1], from[2], from[2]},
                                       QPolygonF{to[0], to[1], to[2], to[2]}, map))
                brush.setTransform(map);
            p.setBrush(brush);
            p.drawPolygon(to);
        }
    }));
}

void BM_Wrinkles(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    const std::int32_t record[kWrinklesRecordFields] = {kWrinklesRecordId, 30, level, 1, 0};
    const double ns = Measure(state, [&] { Compose(MakeWrinklesFilter(record)); });
    Ratios(state, "wrinkles" + std::to_string(level), "whole_band", ns);
}

// ---- thorn -----------------------------------------------------------------------------

void BM_Ref_ThornQPainter(benchmark::State& state) {
    const int s = static_cast<int>(state.range(0));
    // Cell layout from the filter's own grid helper, so both sides cover the same cells.
    const ThornGrid g = ThornGridFor(kSide, kSide, s);
    QImage target = Picture64().copy();
    Keep(gRefNs, "thorn" + std::to_string(s), Measure(state, [&] {
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int j = 0; j < g.ny; ++j)
            for (int i = 0; i < g.nx; ++i) {
                const double x = g.ox + i * s, y = g.oy + j * s;
                // Tip of each cell's pyramid: the cell centre pushed 15% further from the image
                // centre. s/2 is integer division.
                const QPointF tip(x + s / 2 + 0.15 * (x + s / 2 - kSide / 2), y + s / 2 + 0.15 * (y + s / 2 - kSide / 2));
                const QPointF corners[4] = {{x, y}, {x + s, y}, {x + s, y + s - 1}, {x, y + s - 1}};
                // Added to 30000 these give 43107, 23447, 16893 and 36553, all inside 0..65535, so
                // the clamp leaves them unchanged.
                const int shades[4] = {13107, -6553, -13107, 6553};
                for (int f = 0; f < 4; ++f) {
                    const int v = std::clamp(30000 + shades[f], 0, 65535);
                    p.setBrush(QColor(QRgba64::fromRgba64(v, v, v, 0xFFFF)));
                    const QPointF face[3] = {tip, corners[f], corners[(f + 1) % 4]};
                    p.drawPolygon(face, 3);
                }
            }
    }));
}

void BM_Thorn(benchmark::State& state) {
    const int s = static_cast<int>(state.range(0));
    const std::int32_t record[kThornRecordFields] = {kThornRecordId, s, 15, 0};
    const double ns = Measure(state, [&] { Compose(MakeThornFilter(record)); });
    Ratios(state, "thorn" + std::to_string(s), "direct", ns);
}

// ---- torn paper ------------------------------------------------------------------------

void BM_Ref_PileupQPainter(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    // Piece size 24, the same as the record's. bands = (851 + 23) / 24 = 36.
    const int S = 24;
    const PileupRowLayout layout = PileupRowLayoutFor(kSide, S, false);
    const int bands = (kSide + S - 1) / S;
    QImage target(kSide, kSide, QImage::Format_RGBA64);
    Keep(gRefNs, "pileup" + std::to_string(type), Measure(state, [&] {
        target.fill(Qt::white);
        QPainter p(&target);
        p.setPen(Qt::NoPen);
        VQ::MsSrand(1);
        for (int b = 0; b < bands; ++b)
            for (int row = 0; row < 2; ++row)
                for (int q = 0; q < layout.n; ++q) {
                    // Jitter of 0 to 2S - 1 around each grid slot, shifted back by S.
                    const double x = VQ::MsRand() % (2 * S) + q * layout.d - S;
                    const double y = b * S + VQ::MsRand() % (2 * S) + row * layout.d - S;
                    const QRectF piece(x - S / 2, y - S / 2, S, S);
                    const QRectF shade = piece.translated(S / 2, S / 2);
                    // Each piece is preceded by its half-transparent shadow, offset by S/2 down
                    // and right.
                    for (const auto& [rect, colour] : {std::pair{shade, QColor(0, 0, 0, 128)},
                                                       std::pair{piece, QColor(200, 120, 90)}}) {
                        p.setBrush(colour);
                        if (type == 0) {
                            // Only type 0 turns on antialiasing. Types 1 and 2 never set it, so
                            // they draw aliased.
                            p.setRenderHint(QPainter::Antialiasing, true);
                            p.drawEllipse(rect);
                        } else if (type == 1) {
                            p.drawRect(rect);
                        } else {
                            const QPointF t[3] = {rect.topLeft(), rect.topRight(), rect.bottomLeft()};
                            p.drawPolygon(t, 3);
                        }
                    }
                }
    }));
}

void BM_Pileup(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    std::int32_t record[kPileupRecordFields] = {kPileupRecordId, type, 24, 0, 0, 0};
    // White ground, matching the white fill of the reference target.
    SetPileupGround(record, {0xFFFF, 0xFFFF, 0xFFFF});
    const double ns = Measure(state, [&] { Compose(MakePileupFilter(record)); });
    Ratios(state, "pileup" + std::to_string(type), "pileup_bands", ns);
}

// ---- carpet and pen drawing: strokes as 1-pixel lines --------------------------------------

void LinesReference(benchmark::State& state, const std::string& name, std::int64_t strokes, int length) {
    // Random diagonal strokes of the given length on a copy of the picture. The red channel is
    // x*77, at most 850*77 = 65450, so it fits in 16 bits.
    QImage target = Picture64().copy();
    Keep(gRefNs, name, Measure(state, [&] {
        QPainter p(&target);
        VQ::MsSrand(1);
        for (std::int64_t i = 0; i < strokes; ++i) {
            const int x = VQ::MsRand() % kSide, y = VQ::MsRand() % kSide;
            p.setPen(QColor(QRgba64::fromRgba64(static_cast<std::uint16_t>(x * 77), 30000, 20000, 0xFFFF)));
            p.drawLine(x - length / 2, y - length / 2, x + length / 2, y + length / 2);
        }
    }));
}

void BM_Ref_CarpetLines(benchmark::State& state) {
    // One stroke a row for every 32 / 2.5 pixels, about the size long.
    LinesReference(state, "carpet", std::int64_t{kSide} * (kSide * 5 / 2 / 32), 32);
}

void BM_Carpet(benchmark::State& state) {
    const std::int32_t record[kCarpetRecordFields] = {kCarpetRecordId, 32, 50};
    const double ns = Measure(state, [&] { Compose(MakeCarpetFilter(record)); });
    Ratios(state, "carpet", "whole", ns);
}

void BM_Ref_PenLines(benchmark::State& state) {
    // Size 50: 50 / 4 rounds of W strokes a band.
    LinesReference(state, "pen", std::int64_t{(kSide + 49) / 50} * 12 * kSide, 50);
}

void BM_GPen(benchmark::State& state) {
    const std::int32_t record[kGPenRecordFields] = {kGPenRecordId, 0, 50, 50, 1};
    const double ns = Measure(state, [&] { Compose(MakeGPenFilter(record)); });
    Ratios(state, "pen", "pen_bands", ns);
}

// ---- the fractal's preview pass ------------------------------------------------------------

void BM_Ref_FractalEscapeLoop(benchmark::State& state) {
    constexpr int kPreview = 400, kIterations = 1000;
    Keep(gRefNs, "fractal", Measure(state, [&] {
        std::int64_t sum = 0;
        // The passes of the preview: blocks of 8, 4, 2 and 1 pixels.
        for (int d = 8; d >= 1; d /= 2)
        for (int py = 0; py < kPreview; py += d)
            for (int px = 0; px < kPreview; px += d) {
                // Maps the 400-pixel preview onto real -2.2..0.8 and imaginary -1.5..1.5.
                const double cx = -2.2 + 3.0 * px / kPreview, cy = -1.5 + 3.0 * py / kPreview;
                double x = 0, y = 0;
                // Starting at 1, a point that never escapes ends with i = 1001.
                int i = 1;
                for (; i <= kIterations; ++i) {
                    const double nx = x * x - y * y + cx;
                    y = 2 * x * y + cy;
                    x = nx;
                    if (x * x + y * y > 4.0) break;
                }
                sum += i;
            }
        benchmark::DoNotOptimize(sum);
    }));
}

void BM_FractalPreviewPass(benchmark::State& state) {
    const double ns = Measure(state, [] {
        VQ::FractalSettings s;
        s.maxIterations = 1000;
        VQ::FractalPreview p(s);
        // No-op timer hooks, so nothing is scheduled; RenderToEnd does the passes inside the timed
        // body.
        p.startTimer = [] {};
        p.stopTimer = [] {};
        p.renderer.SetColors({65535, 0, 0}, {0, 0, 65535});
        p.SetUp(400);
        p.RenderToEnd();
        benchmark::DoNotOptimize(p.Picture().data());
    });
    // An empty floor name: no identity run is measured for the fractal.
    Ratios(state, "fractal", "", ns);
}

}  // namespace

// Floors first, then each reference just before its filter, so the maps Ratios reads are already
// filled.
BENCHMARK(BM_Floor_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_Whole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_WholeBand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_PenBands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_PileupBands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ref_OilPlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Oil)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ref_WrinklesQPainter)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wrinkles)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ref_ThornQPainter)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Thorn)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ref_PileupQPainter)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pileup)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ref_CarpetLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Carpet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ref_PenLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GPen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ref_FractalEscapeLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FractalPreviewPass)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
