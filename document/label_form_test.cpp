// The outline table: loading from the shape files, the outline pictures with
// their cache, turn and mirror codes, and the vector outlines of labels.
#include "document/label_form.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "document/label_outline_shapes.h"
#include "document/label_vector_model.h"
#include "document/sheet_records.h"
#include "document/testing/document_test_env.h"
#include "engine/vector/pen_stroker.h"

namespace {

// The constructor reads the table only once, so tests write shape files under ProgramDir() before
// building a CLabelForm.
class LabelFormTest : public document_testing::DocumentTest {
protected:
    // kShapeOther carries no disc bit, so MakeShape2 refuses these areas and only shapeIndex and
    // the code choose the outline.
    LabelRect Area(int shapeIndex, int code) {
        LabelRect r;
        r.shape = kShapeOther;
        r.shapeIndex = shapeIndex;
        r.shapeCode2 = code;
        return r;
    }
    // The pictures are grey, so channel 0 gives a pixel's level.
    static std::uint16_t Red(VQ::FBitmap* layer, int x, int y) {
        VQ::ChannelValues v;
        layer->GetPixel({x, y}, v);
        return v.values[0];
    }
};

// No files are written, so the first load fails and the table is empty. Each method then returns
// null before using its other arguments.
TEST_F(LabelFormTest, MissingFilesGiveAnEmptyTableAndNullAnswers) {
    CLabelForm form;
    EXPECT_EQ(form.Count(), 0);
    LabelRect r = Area(0, 1);
    CLabelForm::OutlineRequest request{&r, 40, 40, 0, 0, 40, 40, true, 0};
    EXPECT_EQ(form.GetOutline(request), nullptr);
    EXPECT_EQ(form.MakeShape(&r, 100, 100, 5, 5, 90, 90), nullptr);
    EXPECT_EQ(form.MakeShape2(&r, 0, 0, 10, 10), nullptr);
}

TEST_F(LabelFormTest, LoadingStopsAtTheFirstMissingFile) {
    document_testing::WriteOutlineFiles(ProgramDir());
    EXPECT_EQ(CLabelForm().Count(), kOutlineShapeCount);
    // With file 3 gone, loading stops there, leaving entries 0 to 2 even though later files still
    // exist.
    std::filesystem::remove(ProgramDir() / "env" / "LabelFormat3.INI");
    CLabelForm form;
    ASSERT_EQ(form.Count(), 3);
    EXPECT_EQ(form.Entry(2)->width, kOutlineBox);
    EXPECT_NE(form.Entry(2)->shape->First(), nullptr);
}

// The shipped files are what the generator writes today.
TEST_F(LabelFormTest, ShippedOutlineFilesAreCurrent) {
    // The generated files must match the copies under ../resources/Env byte for byte; that path is
    // relative to the test's working directory.
    document_testing::WriteOutlineFiles(ProgramDir());
    for (int n = 0; n < kOutlineShapeCount; ++n) {
        const std::string name = "LabelFormat" + std::to_string(n) + ".INI";
        EXPECT_EQ(document_testing::ReadAll(ProgramDir() / "env" / name),
                  document_testing::ReadAll(std::filesystem::path("../resources/Env") / name))
            << name << ": run make_label_outlines resources/Env";
    }
    EXPECT_FALSE(std::filesystem::exists("../resources/Env/LabelFormat31.INI"));
}

TEST_F(LabelFormTest, OutlinePicturesAreCachedAndDuplicated) {
    document_testing::WriteOutlineFiles(ProgramDir());
    CLabelForm form;
    LabelRect r = Area(2, 1);  // ellipse
    // The low 16 bits of 0xC0C0C0 are 0xC0C0, the level expected inside.
    CLabelForm::OutlineRequest request{&r, 64, 48, 0, 0, 64, 48, true, 0xC0C0C0};
    std::unique_ptr<VQ::FBitmap> first(form.GetOutline(request));
    std::unique_ptr<VQ::FBitmap> second(form.GetOutline(request));
    ASSERT_TRUE(first && second);
    // The first call returns the freshly drawn layer and the second a duplicate of the cached one,
    // so the pointers differ.
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->width, 64);
    EXPECT_EQ(first->height, 48);
    EXPECT_EQ(Red(first.get(), 32, 24), 0xC0C0);  // filled with the low 16 bits
    EXPECT_EQ(Red(first.get(), 0, 0), 0xFFFF);    // outside the ellipse
    EXPECT_EQ(Red(second.get(), 32, 24), 0xC0C0);
    EXPECT_NE(form.Entry(2)->filled.bitmap, nullptr);
    // Zero-sized and very narrow requests.
    request.outWidth = 0;
    EXPECT_EQ(form.GetOutline(request), nullptr);
    // With outWidth and extentWidth both 1, the horizontal scale is (1 - 1) / …, which is zero.
    // The shape collapses, yet a layer is still returned.
    request.outWidth = 1;
    request.extentWidth = 1;
    std::unique_ptr<VQ::FBitmap> narrow(form.GetOutline(request));
    EXPECT_TRUE(narrow);
}

// Outline pictures are stroked with the tool library's pen (width 0.5,
// value 25) once it is installed; until then thin bands mark the edge.
TEST_F(LabelFormTest, OutlinesStrokeWithThePenOrThinBands) {
    document_testing::WriteOutlineFiles(ProgramDir());
    LabelRect r = Area(1, 1);  // rectangle
    CLabelForm::OutlineRequest request{&r, 40, 30, 0, 0, 40, 30, false, 0x2020};
    {
        // This form draws with no pen installed, so the fallback bands mark the edge.
        CLabelForm form;
        std::unique_ptr<VQ::FBitmap> bands(form.GetOutline(request));
        ASSERT_TRUE(bands);
        EXPECT_EQ(Red(bands.get(), 20, 15), 0xFFFF) << "inside stays white";
        int marked = 0;
        // Both rows 0 and 1 are checked because a 0.5-wide band along the top edge may land on
        // either.
        for (int x = 0; x < 40; ++x)
            if (Red(bands.get(), x, 0) < 0xFFFF || Red(bands.get(), x, 1) < 0xFFFF) ++marked;
        EXPECT_GT(marked, 30) << "the top edge is drawn";
    }
    // Probe records what the stroke passes to the pen, hands itself back as the form and draws
    // nothing.
    struct Probe : VQ::PenStroker {
        Form* MakeForm(float w, std::int32_t v) override {
            width = w;
            value = v;
            return reinterpret_cast<Form*>(this);
        }
        void DeleteForm(Form*) override {}
        void Stroke(VQ::FBitmap&, VQ::FBitmap& colour, Form&, const VQ::TmpPolyPolygon<float>& polygons) override {
            paths = polygons.Count();
            VQ::ChannelValues v;
            colour.GetPixel({0, 0}, v);
            red = v.values[0];
        }
        float width = 0;
        std::int32_t value = 0;
        int paths = 0;
        std::uint16_t red = 0;
    } pen;
    VQ::PenStroker* saved = VQ::InstalledPenStroker();
    VQ::InstalledPenStroker() = &pen;
    CLabelForm form;
    std::unique_ptr<VQ::FBitmap> stroked(form.GetOutline(request));
    // The pen is restored straight after the call, so a failing assertion below cannot leave the
    // stack-local probe installed for later tests.
    VQ::InstalledPenStroker() = saved;
    ASSERT_TRUE(stroked);
    EXPECT_EQ(pen.width, 0.5f);
    EXPECT_EQ(pen.value, 25);
    // The rectangle flattens to one path, and the colour layer handed to the pen carries the
    // request's value.
    EXPECT_EQ(pen.paths, 1);
    EXPECT_EQ(pen.red, 0x2020);
    // Since the probe draws nothing, a white top edge shows that the bands were not used.
    EXPECT_EQ(Red(stroked.get(), 20, 0), 0xFFFF) << "the pen drew, not the bands";
}

TEST_F(LabelFormTest, TurnAndMirrorCodes) {
    document_testing::WriteOutlineFiles(ProgramDir());
    CLabelForm form;
    // Outline 23 has its cut corner at the top right.
    LabelRect upright = Area(23, 1), mirrored = Area(23, -1), turned = Area(23, 2);
    CLabelForm::OutlineRequest request{&upright, 60, 40, 0, 0, 60, 40, true, 0x8080};
    std::unique_ptr<VQ::FBitmap> a(form.GetOutline(request));
    request.rect = &mirrored;
    std::unique_ptr<VQ::FBitmap> b(form.GetOutline(request));
    request.rect = &turned;
    std::unique_ptr<VQ::FBitmap> c(form.GetOutline(request));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(Red(a.get(), 58, 1), 0xFFFF);  // cut corner top right
    EXPECT_EQ(Red(a.get(), 45, 35), 0x8080);
    // Mirroring flips top to bottom, so the cut corner moves to the bottom right and the filled
    // body reaches the top rows.
    EXPECT_EQ(Red(b.get(), 58, 38), 0xFFFF);  // mirrored: now bottom right
    EXPECT_EQ(Red(b.get(), 45, 4), 0x8080);
    // The turned picture is drawn at 40x60 and rotated back to the asked 60x40.
    EXPECT_EQ(c->width, 60);  // a quarter turn keeps the asked size
    EXPECT_EQ(c->height, 40);
}

TEST_F(LabelFormTest, ShapesForLabels) {
    document_testing::WriteOutlineFiles(ProgramDir());
    CLabelForm form;
    LabelRect r = Area(0, 1);
    // Outline 0 at unchanged size and origin needs no shape.
    EXPECT_EQ(form.MakeShape(&r, 100, 80, 0, 0, 100, 80), nullptr);  // nothing to change
    // An 80x70 target at (10,5) spans 10..90 and 5..75, less the 0.01 margin, hence the looser
    // tolerance on the far edges.
    std::unique_ptr<VQ::FStroke::Basis> shape(form.MakeShape(&r, 100, 80, 10, 5, 80, 70));
    ASSERT_TRUE(shape);
    VQ::TmpPolyPolygon<float> paths(4, 4);
    shape->FlattenUnitShapes(paths, true, true);
    VQ::TmpRect<float> bounds;
    paths.GetBounds(bounds);
    EXPECT_NEAR(bounds.x1, 10, 0.01);
    EXPECT_NEAR(bounds.y1, 5, 0.01);
    EXPECT_NEAR(bounds.x2, 90, 0.02);
    EXPECT_NEAR(bounds.y2, 75, 0.02);
    // The disc hole: outline 2 at exactly the asked size.
    LabelRect disc = Area(0, 1);
    disc.shape = kShapeCd;
    // MakeShape2 scales exactly, so a 20-wide hole placed at 40 spans 40..60.
    std::unique_ptr<VQ::FStroke::Basis> hole(form.MakeShape2(&disc, 40, 40, 20, 20));
    ASSERT_TRUE(hole);
    VQ::TmpPolyPolygon<float> holePaths(4, 4);
    hole->FlattenUnitShapes(holePaths, true, true);
    holePaths.GetBounds(bounds);
    EXPECT_NEAR(bounds.x1, 40, 0.01);
    EXPECT_NEAR(bounds.x2, 60, 0.01);
    // r keeps kShapeOther, which has no disc bit.
    EXPECT_EQ(form.MakeShape2(&r, 0, 0, 20, 20), nullptr);  // no disc bit
}

}  // namespace
