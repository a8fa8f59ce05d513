// The pen form: tips, caches, spacing, dither, the parameter block and its
// mending, textures and grain, straight strokes and path stroking.

#include "engine/tools/pen_form.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/core/archive.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/compositions.h"
#include "engine/tools/pen_stroker_install.h"
#include "engine/tools/testing/host_engine.h"
#include "engine/vector/pen_stroker.h"

namespace VQ {
namespace {

using testing_tools::HostEngine;

class PenForm : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        layer = FBitmap::CreateNBit(128, 128, 0, 16, nullptr);
        root.AddChild(layer, false);
        engine.target = engine.guideLayer = layer;
        Fill(*layer, 0);
        PenFormDetail::ResetOpacityDither();
    }

    FBitmapRoot root{128, 128};
    FBitmap* layer = nullptr;
    HostEngine engine;
};

// Records where dabs were asked for.
class CountingPen : public Pinsel::FormPen {
public:
    using FormPen::FormPen;
    void BuildDabLayer(TmpRect<float>& rect, Owner owner, Pinsel* engine, const TmpPoint<float>& position,
                       FBitmap*& layer, std::uint16_t& po, int pressure, int index, float angle, int half) override {
        positions.push_back(position);
        FormPen::BuildDabLayer(rect, owner, engine, position, layer, po, pressure, index, angle, half);
    }
    std::vector<TmpPoint<float>> positions;
};

TEST_F(PenForm, TipMasksAndCaches) {
    {
        Pinsel::FormPen pen(0.5f, 25);
        ASSERT_EQ(pen.tipCoverage.width, 1);
        EXPECT_EQ(pen.tipCoverage.At(0, 0), 0xFFFF);
    }
    {
        Pinsel::FormPen pen(1.0f, 25);
        ASSERT_EQ(pen.tipCoverage.width, 2);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(pen.tipCoverage.At(k & 1, k >> 1), 19195);
    }
    {
        Pinsel::FormPen pen(2.5f, 25);  // fractional: 5 x 5, full at the centre, 0 in the corners
        ASSERT_EQ(pen.tipCoverage.width, 5);
        EXPECT_EQ(pen.tipCoverage.At(2, 2), 0xFFFF);
        EXPECT_EQ(pen.tipCoverage.At(0, 0), 0);
    }
    struct Case {
        float radius;
        int j;
    } cases[] = {{5, 15}, {18.5f, 3}, {20, 3}, {25, 0}};
    for (const Case& c : cases) {
        Pinsel::FormPen pen(c.radius, 25);
        EXPECT_EQ(pen.subPixelSteps, c.j) << c.radius;
        EXPECT_EQ(pen.subPixel.size(), static_cast<std::size_t>(c.j * c.j)) << c.radius;
        if (c.j) {
            EXPECT_EQ(pen.subPixel[0]->width, pen.tipCoverage.width + 1);
            EXPECT_EQ(pen.subPixel[0]->height, pen.tipCoverage.height + 1);
        }
    }
    Pinsel::FormPen large(100, 25);
    std::vector<int> cached;
    for (std::size_t i = 0; i < large.scaled.size(); ++i) {
        if (large.scaled[i]) {
            cached.push_back(20 * static_cast<int>(i + 1));
            EXPECT_EQ(large.scaled[i]->width, 20 * static_cast<int>(i + 1));
        }
    }
    EXPECT_EQ(cached, (std::vector<int>{20, 40, 60, 100, 180}));
    EXPECT_EQ(large.scaled.size(), 9u);
    EXPECT_FALSE(large.sparse);
    Pinsel::FormPen small(1.0f, 25);
    EXPECT_TRUE(small.sparse);
    EXPECT_EQ(small.sparsePixels.size(), 4u);
}

TEST_F(PenForm, SpacingRadiusAndPressure) {
    Pinsel::FormPen pen(10, 25);
    EXPECT_FLOAT_EQ(pen.GetSpacing(0xFFFF), 5.0f);
    Pinsel::FormPen tiny(1, 25);
    EXPECT_FLOAT_EQ(tiny.GetSpacing(0xFFFF), 1.0f);
    pen.sizeByPressure = 1;
    EXPECT_NEAR(pen.GetSpacing(0x8000), 2.5f, 0.01f);
    pen.opacityByPressure = 1;
    EXPECT_NEAR(pen.GetSpacing(0x8000), 2.5f * 0.75f, 0.01f);
    float r = 0;
    ASSERT_TRUE(pen.GetRadius(r, 0x8000));
    EXPECT_NEAR(r, 5.0f, 0.01f);

    // Size following pressure: a pressure of 0 gives an empty dab, half
    // pressure a dab about half as wide.
    pen.opacityByPressure = 0;
    TmpPoint<int> offset;
    const CoveragePlane16& empty = pen.BuildPlainDab({20, 20}, 0, offset, 0, 0);
    EXPECT_EQ(empty.width, 1);
    EXPECT_EQ(empty.At(0, 0), 0);
    const CoveragePlane16& halfDab = pen.BuildPlainDab({20, 20}, 0x8000, offset, 0, 0);
    EXPECT_NEAR(halfDab.width, 11, 1);
}

TEST_F(PenForm, SubPixelPlacementPicksThePhase) {
    Pinsel::FormPen pen(5, 25);  // j = 15
    TmpPoint<int> offset;
    CoveragePlane16& whole = pen.BuildPlainDab({20.0f, 30.0f}, 0xFFFF, offset, 0, 0);
    EXPECT_EQ(offset, TmpPoint<int>(-5, -5));
    EXPECT_EQ(whole.data, pen.subPixel[0]->data);  // shares the cache, no copy
    CoveragePlane16& shifted = pen.BuildPlainDab({20.5f, 30.25f}, 0xFFFF, offset, 0, 0);
    EXPECT_EQ(shifted.data, pen.subPixel[7 + 3 * 15]->data);
}

// The coverage's centre of mass in label pixels, for a dab at the position.
TmpPoint<float> DabCentroid(const CoveragePlane16& dab, const TmpPoint<float>& position, TmpPoint<int> offset,
                            double* mass = nullptr) {
    double sum = 0, sx = 0, sy = 0;
    for (int y = 0; y < dab.height; ++y)
        for (int x = 0; x < dab.width; ++x) {
            const double v = dab.At(x, y);
            sum += v;
            sx += v * (std::floor(position.x) + offset.x + x + 0.5);
            sy += v * (std::floor(position.y) + offset.y + y + 0.5);
        }
    if (mass) *mass = sum;
    if (sum == 0) return position;
    return {static_cast<float>(sx / sum), static_cast<float>(sy / sum)};
}

TEST_F(PenForm, TurnedDabsKeepTheTipsOrientationAtEverySize) {
    // A tip with its only lump up and to the right of its centre: a few
    // pixels (splatted one by one) and a larger lump (the turned tip).
    struct Case {
        float radius;
        int lumpX, lumpY, lumpSize;
        bool sparse;
    };
    for (const Case c : {Case{2, 3, 0, 1, true}, Case{10, 13, 1, 6, false}}) {
        Pinsel::FormPen pen(c.radius, 25);
        const int n = pen.tip->width;
        CoveragePlane16 lump(n, n, 0);
        lump.FillRect(TmpRect<int>(c.lumpX, c.lumpY, c.lumpX + c.lumpSize - 1, c.lumpY + c.lumpSize - 1), 0xFFFF);
        pen.tip->WriteRectRaw({0, 0}, {0, 0}, n, n, lump, false);
        pen.BuildTipMasks(false);
        ASSERT_EQ(pen.sparse != 0, c.sparse) << c.radius;
        pen.SetRotated(true);
        const TmpPoint<float> at{40, 40};
        TmpPoint<int> offset;
        double mass = 0;
        const TmpPoint<float> upright = DabCentroid(pen.BuildPlainDab(at, 0xFFFF, offset, 0, 0), at, offset, &mass);
        EXPECT_GT(upright.x, at.x) << c.radius;
        EXPECT_LT(upright.y, at.y) << c.radius;
        EXPECT_NEAR(mass, 65535.0 * c.lumpSize * c.lumpSize, 65535.0 * c.lumpSize * c.lumpSize * 0.02);
        // A quarter turn takes the lump to the lower right, for both kinds.
        const TmpPoint<float> turned =
            DabCentroid(pen.BuildPlainDab(at, 0xFFFF, offset, std::numbers::pi_v<float> / 2, 0), at, offset);
        EXPECT_GT(turned.x, at.x) << c.radius;
        EXPECT_GT(turned.y, at.y) << c.radius;
    }

    // Half dabs of a small tip: half 1 keeps the rows from the middle down,
    // half 2 those above it (and the middle row), at angle 0.
    Pinsel::FormPen small(2, 25);
    ASSERT_TRUE(small.sparse);
    small.SetRotated(true);
    TmpPoint<int> offset;
    double whole = 0, lower = 0, upper = 0;
    const TmpPoint<float> at{40, 40};
    const TmpPoint<float> centre = DabCentroid(small.BuildPlainDab(at, 0xFFFF, offset, 0, 0), at, offset, &whole);
    const TmpPoint<float> low = DabCentroid(small.BuildPlainDab(at, 0xFFFF, offset, 0, 1), at, offset, &lower);
    const TmpPoint<float> high = DabCentroid(small.BuildPlainDab(at, 0xFFFF, offset, 0, 2), at, offset, &upper);
    EXPECT_GT(low.y, centre.y);
    EXPECT_LT(high.y, centre.y);
    EXPECT_GT(lower + upper, whole);  // the middle row is in both
    EXPECT_LT(lower, whole);
}

TEST_F(PenForm, OpacityDither) {
    Pinsel::FormPen pen(0.5f, 25);
    pen.params.opacity = 0x3000;
    std::vector<int> seen;
    for (int k = 0; k < 4; ++k) {
        TmpRect<float> rect;
        const CoveragePlane16* cov = nullptr;
        TmpPoint<int> offset;
        std::uint16_t po = 0;
        pen.BuildDab(rect, nullptr, &engine, {3, 3}, cov, offset, po, 0xFFFF, k, 0, 0);
        seen.push_back(cov->At(0, 0));
    }
    const int expected[] = {0x3000, 0x30C8, 0x3000, 0x2F38};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(seen[k], expected[k], 1) << k;

    PenFormDetail::ResetOpacityDither();
    pen.params.opacity = 100;  // below 256: raised to 256
    TmpRect<float> rect;
    const CoveragePlane16* cov = nullptr;
    TmpPoint<int> offset;
    std::uint16_t po = 0;
    pen.BuildDab(rect, nullptr, &engine, {3, 3}, cov, offset, po, 0xFFFF, 0, 0, 0);
    EXPECT_NEAR(cov->At(0, 0), 256, 1);
    // The cached tip is untouched by the opacity.
    EXPECT_EQ(pen.tipCoverage.At(0, 0), 0xFFFF);
}

TEST_F(PenForm, ParameterBlockRoundTripAndMending) {
    Pinsel::FormPen pen(4, 30);
    pen.params.opacity = 0x1234;
    BuffArc arc(64, 64);
    pen.SaveParams(arc);
    ASSERT_EQ(arc.Size(), 12);
    Pinsel::FormPen other(9, 10);
    arc.SetPos(0);
    other.LoadParams(arc);
    EXPECT_EQ(other.params.radius, 4.0f);
    EXPECT_EQ(other.params.spacing, 30);
    EXPECT_EQ(other.params.opacity, 0x1234);
    EXPECT_EQ(other.tipCoverage.width, 8);

    struct Case {
        float radius;
        std::int32_t spacing;
        float wantRadius;
        std::int32_t wantSpacing;
    } cases[] = {
        {0.0f, 10, 0.5f, 10},
        {-7.0f, -5, 0.5f, 0},
        {1e9f, 1 << 30, PenFormDetail::kMaxRadius, PenFormDetail::kMaxSpacing},
        {std::numeric_limits<float>::quiet_NaN(), 10, 3.0f, 10},
    };
    for (const Case& c : cases) {
        Pinsel::FormPen bad(3, 25);
        Pinsel::FormPen::Params block{c.radius, c.spacing, 0, 0xFFFF};
        BuffArc in(16, 16);
        in.Write(&block, sizeof(block));
        in.SetPos(0);
        bad.LoadParams(in);
        EXPECT_EQ(bad.params.radius, c.wantRadius) << c.radius;
        EXPECT_EQ(bad.params.spacing, c.wantSpacing) << c.radius;
        EXPECT_EQ(bad.tipCoverage.width, std::max(1, static_cast<int>(2 * c.wantRadius))) << c.radius;
    }
}

TEST_F(PenForm, AlignedRandomTexturesAndGrain) {
    Pinsel::FormPen pen(4, 25);
    // No multiplier: the plain dab itself.
    TmpPoint<int> offset;
    CoveragePlane16& plain = pen.BuildDabCoverage({20, 20}, 0xFFFF, offset, 0, 0);
    EXPECT_EQ(&plain, &PenFormDetail::DabBuffer());

    // A 4 x 4 texture with a distinct value per pixel repeats across the canvas.
    std::unique_ptr<FBitmap> tex(FBitmap::CreateNBit(4, 4, 0, 16, nullptr));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) tex->SetValueRaw({x, y}, static_cast<std::uint16_t>(0x1000 * (1 + x + 4 * y)), false);
    pen.SetTexture(tex.get());
    ASSERT_EQ(pen.textureCoverage.width, 4);
    std::vector<std::uint16_t> a, b;
    {
        const CoveragePlane16& d = pen.BuildDabCoverage({20, 20}, 0xFFFF, offset, 0, 0);
        for (int k = 0; k < d.width * d.height; ++k) a.push_back(d.At(k % d.width, k / d.width));
    }
    {
        const CoveragePlane16& d = pen.BuildDabCoverage({24, 28}, 0xFFFF, offset, 0, 0);
        for (int k = 0; k < d.width * d.height; ++k) b.push_back(d.At(k % d.width, k / d.width));
    }
    EXPECT_EQ(a, b);
    {
        const CoveragePlane16& d = pen.BuildDabCoverage({21, 20}, 0xFFFF, offset, 0, 0);
        std::vector<std::uint16_t> c;
        for (int k = 0; k < d.width * d.height; ++k) c.push_back(d.At(k % d.width, k / d.width));
        EXPECT_NE(a, c);
    }
    pen.SetTexture(nullptr);
    EXPECT_EQ(&pen.BuildDabCoverage({20, 20}, 0xFFFF, offset, 0, 0), &PenFormDetail::DabBuffer());

    // A random texture multiplies every dab; a uniform one scales it.
    std::unique_ptr<FBitmap> half(FBitmap::CreateNBit(8, 8, 0, 16, nullptr));
    Fill(*half, 0x8000);
    pen.SetRandomTexture(half.get());
    {
        const CoveragePlane16& d = pen.BuildDabCoverage({20, 20}, 0xFFFF, offset, 0, 0);
        EXPECT_NEAR(d.At(4, 4), pen.subPixel[0]->At(4, 4) / 2, 2);
    }
    pen.SetRandomTexture(nullptr);

    // Grain: (radius + 2) x 3 square of table values, applied per dab.
    pen.grain = 1;
    ASSERT_EQ(pen.grainBuffers.size(), 1u);
    EXPECT_EQ(pen.grainBuffers[0]->width, 18);
    EXPECT_FALSE(pen.IsPreviewFinal(&engine));
    const CoveragePlane16& grained = pen.BuildDabCoverage({20, 20}, 0xFFFF, offset, 0, 0);
    EXPECT_NE(&grained, &PenFormDetail::DabBuffer());
    EXPECT_LE(grained.At(4, 4), pen.subPixel[0]->At(4, 4));
    for (int v : PenFormDetail::ThreadGrainTables().first) ASSERT_LE(v, 1023);
}

TEST_F(PenForm, StraightStrokeMask) {
    Pinsel::FormPen pen(3, 50);
    TmpRect<float> result;
    FBitmap* raw = nullptr;
    pen.ApplyRect(result, &engine, {10, 10}, {10, 10}, raw);
    std::unique_ptr<FBitmap> mask(raw);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->width, 14);
    EXPECT_EQ(mask->offset, TmpPoint<int>(7, 7));
    EXPECT_GT(At(*mask, 3, 3), 0x8000);  // the one dab at the point

    raw = nullptr;
    pen.ApplyRect(result, &engine, {10, 10}, {40, 10}, raw);
    mask.reset(raw);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->width, 44);
    // An unbroken line; the last dab lies short of p1 (one step before it).
    for (int x = 3; x <= 30; ++x) EXPECT_GT(At(*mask, x, 3), 0x4000) << x;
    EXPECT_EQ(result, TmpRect<float>(7, 7, 43, 13));
}

TEST_F(PenForm, StrokePathPlacesDabsAlongPolygons) {
    Pinsel::ComposeBitmap paint;
    FBitmapSimpleColor grey(static_cast<std::uint16_t>(0x8000));
    paint.colourSource = &grey;
    engine.composition = &paint;

    CountingPen pen(5, 100);  // spacing 10
    TmpPolygon<float> line(128, 16);
    for (int i = 0; i <= 100; ++i) line.Add({10.0f + i, 50.0f});
    ASSERT_TRUE(paint.Begin(&root, &engine));
    TmpRect<float> changed = Pinsel::StrokePath(&root, &engine, line, &paint, &pen);
    paint.End(&root, &engine);
    ASSERT_TRUE(changed.IsValid());
    // The probe dab, the first point, nine on the way, the last point.
    ASSERT_EQ(pen.positions.size(), 12u);
    EXPECT_EQ(pen.positions[1].x, 10.0f);
    for (int k = 1; k <= 9; ++k) EXPECT_EQ(pen.positions[1 + k].x, 10.0f + 10 * k) << k;
    EXPECT_EQ(pen.positions[11].x, 110.0f);
    EXPECT_GT(At(*layer, 60, 50), 0x6000);  // a cone dab's centre, times the grey
    EXPECT_LE(At(*layer, 60, 50), 0x8000);
    EXPECT_EQ(At(*layer, 60, 70), 0);

    // The same line as two points: the start and twice the end.
    pen.positions.clear();
    TmpPolygon<float> ends(2, 16);
    ends.Add({10, 50});
    ends.Add({110, 50});
    Pinsel::StrokePath(&root, &engine, ends, &paint, &pen);
    ASSERT_EQ(pen.positions.size(), 4u);
    EXPECT_EQ(pen.positions[2].x, 110.0f);

    // A closed square still stops at its last drawn point.
    pen.positions.clear();
    TmpPolygon<float> square(8, 16);
    for (TmpPoint<float> p : {TmpPoint<float>{20, 20}, {60, 20}, {60, 60}, {20, 60}}) square.Add(p);
    square.flag = 1;
    Pinsel::StrokePath(&root, &engine, square, &paint, &pen);
    EXPECT_EQ(pen.positions.back(), TmpPoint<float>(20, 60));

    // A form that is not a pen form draws nothing.
    Pinsel::FormRect rect;
    EXPECT_FALSE(Pinsel::StrokePath(&root, &engine, line, &paint, &rect).IsValid());
}

TEST_F(PenForm, OnePointPathStampsOneDabUnlessSpacingIsFine) {
    Pinsel::ComposeBitmap paint;
    FBitmapSimpleColor black(static_cast<std::uint16_t>(0xFFFF));
    paint.colourSource = &black;
    engine.composition = &paint;
    TmpPolygon<float> point(1, 16);
    point.Add({40, 40});
    // Spacing 10: one dab on the point (after the probe dab). Spacing 0.5:
    // the first point and the last, both on it.
    struct Case {
        std::int32_t spacing;
        std::size_t dabs;
    };
    std::uint16_t edge[2] = {};
    const Case cases[] = {{100, 1}, {5, 2}};
    for (int c = 0; c < 2; ++c) {
        Fill(*layer, 0);
        CountingPen pen(5, cases[c].spacing);
        ASSERT_TRUE(paint.Begin(&root, &engine));
        Pinsel::StrokePath(&root, &engine, point, &paint, &pen);
        paint.End(&root, &engine);
        ASSERT_EQ(pen.positions.size(), 1 + cases[c].dabs) << c;
        for (std::size_t k = 1; k < pen.positions.size(); ++k) EXPECT_EQ(pen.positions[k], TmpPoint<float>(40, 40));
        edge[c] = At(*layer, 43, 40);
    }
    // The soft rim of a single dab is not painted over a second time.
    EXPECT_GT(edge[0], 0);
    EXPECT_LT(edge[0], edge[1]);
}

TEST_F(PenForm, ThinPathFillsAnOutline) {
    Pinsel::ComposeBitmap paint;
    FBitmapSimpleColor grey(static_cast<std::uint16_t>(0xFFFF));
    paint.colourSource = &grey;
    engine.composition = &paint;
    Pinsel::FormPen pen(1.0f, 25);
    TmpPolygon<float> line(2, 16);
    line.Add({10, 20});
    line.Add({60, 20});
    ASSERT_TRUE(paint.Begin(&root, &engine));
    const TmpRect<float> changed = Pinsel::StrokePath(&root, &engine, line, &paint, &pen);
    paint.End(&root, &engine);
    ASSERT_TRUE(changed.IsValid());
    EXPECT_GT(At(*layer, 30, 20), 0x8000);  // the band 19.5 .. 21.5
    EXPECT_EQ(At(*layer, 30, 24), 0);
}

TEST_F(PenForm, InstalledStrokerPaintsIntoARasterLayer) {
    PenStroker* previous = InstalledPenStroker();
    InstallToolPenStroker();
    PenStroker* stroker = InstalledPenStroker();
    ASSERT_NE(stroker, nullptr);
    PenStroker::Form* form = stroker->MakeForm(3, 25);
    FBitmapSimpleColor grey(static_cast<std::uint16_t>(0xFFFF));
    TmpPolyPolygon<float> polygons(2, 16);
    TmpPolygon<float> line(128, 16);
    for (int x = 10; x <= 90; ++x) line.Add({static_cast<float>(x), 80.0f});  // flattened finely, as the caller does
    polygons.Add(line);
    stroker->Stroke(*layer, grey, *form, polygons);
    stroker->DeleteForm(form);
    InstalledPenStroker() = previous;
    EXPECT_GT(At(*layer, 50, 80), 0x8000);
    EXPECT_EQ(At(*layer, 50, 90), 0);
}

TEST_F(PenForm, SoftTipReplacesTheCone) {
    CWFormPen pen(3, 25);
    pen.BuildDab(5, 100, 100, 0);  // hard: no sub-pixel coverages
    EXPECT_EQ(pen.tipCoverage.width, 10);
    EXPECT_EQ(pen.params.radius, 5.0f);
    EXPECT_EQ(pen.subPixelSteps, 0);
    EXPECT_EQ(pen.tipCoverage.At(5, 5), 0xFFFF);
    pen.BuildDab(2.25f, 50, 100, 0);  // soft: sub-pixel coverages
    EXPECT_EQ(pen.params.radius, 2.25f);
    EXPECT_GT(pen.subPixelSteps, 0);
    pen.BuildDab(1e9f, 50, 100, 0);  // kept within the largest radius
    EXPECT_EQ(pen.params.radius, PenFormDetail::kMaxRadius);
}

}  // namespace
}  // namespace VQ
