/*
 * Tests the document operations on a small tree: a 300 × 200 root with one logged vector layer, a
 * group and a patterned 16-bit layer. LoggedVector records the arguments of each vector transform
 * and, when undo is wanted, returns a LoggedUndo whose Undo toggles a counter. Tests can then
 * check both the vector arguments and that the step holds and undoes the vector record. Each test
 * checks sizes, offsets and chosen samples after the operation and again after undoing the step.
 * The failure tests drive cancellation through CancelAfter and allocation failure through
 * FailingHeap, and compare whole-tree checksums.
 */
#include "engine/layers/geometry/document_operations.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/tree/progress.h"
#include "engine/testing/failing_heap.h"

namespace VQ {
namespace {

// A vector layer that remembers its transforms; each undo toggles a count.
struct VectorLog {
    // The arguments of one TransformModel call, as received.
    struct Call {
        float angle, scaleX, scaleY;
        bool hasTranslation;
        TmpPoint<float> translation;
        bool hasRotationPivot, hasScalePivot;
        TmpPoint<float> scalePivot;
        bool wantUndo;
    };
    std::vector<Call> calls;
    // 0 or 1: each Undo call toggles it, so an undo followed by a redo ends at 0.
    int undone = 0;
};

// The raster record a vector transform hands back.
class LoggedUndo : public FBitmap::UndoBase {
public:
    explicit LoggedUndo(VectorLog& log) : log_(log) {}
    void SaveTile(int, int) override {}
    void Undo(bool) override { log_.undone = log_.undone ? 0 : 1; }
    int GetMemorySize() override { return 1; }

private:
    VectorLog& log_;
};

class LoggedVector : public FBitmap::VectorModel {
public:
    explicit LoggedVector(VectorLog& log) : log_(log) {}
    // Clones write to the same log.
    VectorModel* CloneModel() const override { return new LoggedVector(log_); }
    void SetEditable(bool) override {}
    void SetScale(float) override {}
    void UpdateViews() override {}
    void Invalidate() override {}
    void MarkChanged() override {}
    FBitmap::UndoBase* TransformModel(int, float angle, float sx, float sy, const TmpPoint<float>* translation,
                                      float, float, const TmpPoint<float>* rotationPivot, float, float,
                                      const TmpPoint<float>* scalePivot, bool wantUndo, bool, bool, int,
                                      int) override {
        // Keeps whether each optional point was given, plus the values of the translation and the
        // scale pivot; the rotation pivot's value is not kept.
        log_.calls.push_back({angle, sx, sy, translation != nullptr, translation ? *translation : TmpPoint<float>(),
                              rotationPivot != nullptr, scalePivot != nullptr,
                              scalePivot ? *scalePivot : TmpPoint<float>(), wantUndo});
        // Returns a record only when undo is wanted, which DocumentRun asks for only while
        // building a step.
        return wantUndo ? new LoggedUndo(log_) : nullptr;
    }

private:
    VectorLog& log_;
};

// Steps that throw the user's cancel once a number of them have passed.
class CancelAfter : public Progress {
public:
    // steps is the number of ProgressStep calls that pass: with 2, the third throws ErrCancelled.
    explicit CancelAfter(int steps) : left_(steps) {}
    // open counts begun minus ended ranges; 0 after a call means every range was closed, on cancel
    // too.
    void ProgressBegin(int, const char*) override { ++open; }
    void ProgressStep(int) override {
        if (--left_ < 0) VQGlobal::Throw(ErrCancelled);
    }
    void ProgressEnd() override { --open; }
    int open = 0;

private:
    int left_;
};

// Differs for each pixel of the 100 × 40 layer; the largest, Sample(99, 39) = 12969 + 273 + 1 =
// 13243, fits in 16 bits.
std::uint16_t Sample(int x, int y) { return static_cast<std::uint16_t>(x * 131 + y * 7 + 1); }

// A root of 300 x 200 with one vector layer, a group at (5, 6) and a
// 100 x 40 pattern layer at (10, 20) in the root.
class DocumentTest : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        Build();
    }
    // Kept apart from SetUp so the allocation tests can build a fresh tree for each run. group and
    // layer are held as plain pointers; the tree is released only through root.
    void Build() {
        root = std::make_unique<FBitmapRoot>(300, 200);
        root->AddVectorLayer(new LoggedVector(log));
        group = new FBitmapGroup(120, 80, 1);
        group->offset = {5, 6};
        root->AddChild(group, false);
        layer = new FBitmap16Bit(100, 40, 1);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 100; ++x) layer->SetValueRaw({x, y}, Sample(x, y), false);
        layer->offset = {10, 20};
        root->AddChild(layer, false);
    }
    void TearDown() override {
        root.reset();
        TiledLayerTest::TearDown();
    }

    static void ExpectSize(FBitmap* l, int w, int h, TmpPoint<int> at) {
        EXPECT_EQ(l->width, w);
        EXPECT_EQ(l->height, h);
        EXPECT_EQ(l->offset.x, at.x);
        EXPECT_EQ(l->offset.y, at.y);
    }
    // The state Build leaves, with two corner samples of the layer.
    void ExpectUnchanged() {
        ExpectSize(root.get(), 300, 200, {0, 0});
        ExpectSize(group, 120, 80, {5, 6});
        ExpectSize(layer, 100, 40, {10, 20});
        EXPECT_EQ(layer->GetValueRaw({0, 0}), Sample(0, 0));
        EXPECT_EQ(layer->GetValueRaw({99, 39}), Sample(99, 39));
    }

    // Sizes, offsets and every sample of the tree's layers.
    std::vector<std::uint64_t> Checksums() {
        std::vector<std::uint64_t> out;
        for (FBitmap* l : {static_cast<FBitmap*>(root.get()), group, layer}) {
            // Width in the high half and height in the low half of one word; offsets likewise,
            // cast through uint32 so negative offsets pack without sign extension.
            out.push_back((std::uint64_t(l->width) << 32) | std::uint32_t(l->height));
            out.push_back((std::uint64_t(std::uint32_t(l->offset.x)) << 32) | std::uint32_t(l->offset.y));
        }
        // An order-dependent hash of every sample of the pattern layer; the other layers' pixels
        // are not covered.
        std::uint64_t sum = 0;
        for (int y = 0; y < layer->height; ++y)
            for (int x = 0; x < layer->width; ++x) sum = sum * 31 + layer->GetValueRaw({x, y});
        out.push_back(sum);
        return out;
    }

    VectorLog log;
    std::unique_ptr<FBitmapRoot> root;
    FBitmap* group = nullptr;
    FBitmap* layer = nullptr;
};

// Counts the vector records in a step.
int PathRecords(FBitmap::UndoAry* undo) {
    int n = 0;
    for (int i = 0; i < undo->Count(); ++i) n += dynamic_cast<LoggedUndo*>(undo->At(i)) != nullptr;
    return n;
}

// ---- rotation -----------------------------------------------------------------------

TEST_F(DocumentTest, AQuarterTurnMovesLayersWithinTheirParentAndUndoes) {
    std::unique_ptr<FBitmap::UndoAry> undo(RotateDocument(root.get(), 1, true, true, true, nullptr));
    ASSERT_TRUE(undo);
    ExpectSize(root.get(), 200, 300, {0, 0});
    // (200 − 40 − 20, 10) = (140, 10): the layer's new x counts from the bottom of the old
    // 200-high root.
    ExpectSize(layer, 40, 100, {140, 10});
    ExpectSize(group, 80, 120, {200 - 80 - 6, 5});
    // Clockwise: source (x, y) lands at (h - 1 - y, x).
    EXPECT_EQ(layer->GetValueRaw({39, 0}), Sample(0, 0));
    EXPECT_EQ(layer->GetValueRaw({0, 99}), Sample(99, 39));
    ASSERT_EQ(log.calls.size(), 1u);
    // One quarter turn in radians; the translation recentres a 300 × 200 root into 200 × 300.
    EXPECT_FLOAT_EQ(log.calls[0].angle, 1.5707963f);
    EXPECT_FLOAT_EQ(log.calls[0].translation.x, 100.0f - 150.0f);
    EXPECT_FLOAT_EQ(log.calls[0].translation.y, 150.0f - 100.0f);

    undo->Undo(true);
    ExpectUnchanged();
    EXPECT_EQ(log.undone, 1);
    // A second Undo redoes the step, so the layer is turned again.
    undo->Undo(true);
    ExpectSize(layer, 40, 100, {140, 10});
    EXPECT_EQ(layer->GetValueRaw({39, 0}), Sample(0, 0));
}

TEST_F(DocumentTest, AFullTurnOnlyTurnsTheVectorLayers) {
    std::unique_ptr<FBitmap::UndoAry> undo(RotateDocument(root.get(), 4, true, true, true, nullptr));
    ASSERT_TRUE(undo);
    // Four quarter turns leave q = 0, so the step holds only the vector record.
    EXPECT_EQ(undo->Count(), 1);
    EXPECT_EQ(PathRecords(undo.get()), 1);
    ExpectUnchanged();
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_FLOAT_EQ(log.calls[0].angle, 4 * 1.5707963f);
    // Without makeUndo the same call yields null.
    EXPECT_EQ(RotateDocument(root.get(), 4, true, true, false, nullptr), nullptr);
}

TEST_F(DocumentTest, HalfTurnsOfTheLayerAloneLeaveTheChildren) {
    // With children off, the layer is not walked, and a half turn keeps the root's 300 × 200 size.
    std::unique_ptr<FBitmap::UndoAry> undo(RotateDocument(root.get(), 2, false, false, true, nullptr));
    ASSERT_TRUE(undo);
    ExpectSize(layer, 100, 40, {10, 20});
    ExpectSize(root.get(), 300, 200, {0, 0});
}

// ---- flip ----------------------------------------------------------------------------

TEST_F(DocumentTest, FlipMirrorsPixelsAndOffsets) {
    std::unique_ptr<FBitmap::UndoAry> undo(FlipDocument(root.get(), false, true, true, true, true, nullptr));
    ASSERT_TRUE(undo);
    // 300 − 10 − 100 = 190; the group likewise moves to 300 − 5 − 120 = 175.
    ExpectSize(layer, 100, 40, {300 - 10 - 100, 20});
    ExpectSize(group, 120, 80, {300 - 5 - 120, 6});
    EXPECT_EQ(layer->GetValueRaw({99, 0}), Sample(0, 0));
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].scaleX, -1.0f);
    EXPECT_EQ(log.calls[0].scaleY, 1.0f);
    // The vector layers are mirrored by a scale of −1 about the root's centre (150) alone.
    EXPECT_FALSE(log.calls[0].hasTranslation);
    EXPECT_EQ(log.calls[0].scalePivot.x, 150.0f);
    undo->Undo(true);
    ExpectUnchanged();
}

TEST_F(DocumentTest, FlipWithoutDirectionsRecordsOnlyTheVectors) {
    std::unique_ptr<FBitmap::UndoAry> undo(FlipDocument(root.get(), false, false, true, true, true, nullptr));
    ASSERT_TRUE(undo);
    EXPECT_EQ(undo->Count(), 1);
    EXPECT_EQ(PathRecords(undo.get()), 1);
    ExpectUnchanged();
}

// ---- scaling ---------------------------------------------------------------------------

TEST_F(DocumentTest, ScalingTruncatesSizesAndOffsets) {
    // An odd width shows the truncation: 101 × 0.5 = 50.5 becomes 50.
    layer->SetSize(101, 40);  // an odd width
    std::unique_ptr<FBitmap::UndoAry> undo(
        ScaleDocument(root.get(), 0.5f, 0.5f, true, true, true, nullptr, 0, 0, 0));
    ASSERT_TRUE(undo);
    ExpectSize(root.get(), 150, 100, {0, 0});
    // (5, 6) × 0.5 = (2.5, 3), truncated to (2, 3).
    ExpectSize(group, 60, 40, {2, 3});
    ExpectSize(layer, 50, 20, {5, 10});
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_TRUE(log.calls[0].hasScalePivot);
    // The scale is about the origin.
    EXPECT_EQ(log.calls[0].scalePivot.x, 0.0f);
    undo->Undo(true);
    ExpectSize(layer, 101, 40, {10, 20});
    ExpectSize(group, 120, 80, {5, 6});
    EXPECT_EQ(layer->GetValueRaw({7, 9}), Sample(7, 9));
}

TEST_F(DocumentTest, ScalingByOneChangesNoLayer) {
    std::unique_ptr<FBitmap::UndoAry> undo(
        ScaleDocument(root.get(), 1.0f, 1.0f, true, true, true, nullptr, 0, 0, 0));
    ASSERT_TRUE(undo);
    EXPECT_EQ(undo->Count(), 1);
    ExpectUnchanged();
}

// A copy scaled without undo ends as the undoable scale leaves the tree, its
// vector layers asked for no undo; a failure on the way is reported, not
// thrown, and is never taken for success.
TEST_F(DocumentTest, AScaledCopyWithoutUndoMatchesTheUndoableScale) {
    // The undoable scale sets the expected result, and is then undone.
    const std::vector<std::uint64_t> before = Checksums();
    std::unique_ptr<FBitmap::UndoAry> undo(
        ScaleDocument(root.get(), 2.0f, 0.5f, true, true, true, nullptr, 0, 0, 0));
    ASSERT_TRUE(undo);
    const std::vector<std::uint64_t> scaled = Checksums();
    undo->Undo(true);
    ASSERT_EQ(Checksums(), before);
    log.calls.clear();

    ASSERT_TRUE(ScaleDocumentCopy(root.get(), 2.0f, 0.5f));
    EXPECT_EQ(Checksums(), scaled);
    ASSERT_EQ(log.calls.size(), 1u);
    // The copy builds no step, so the vector layer was asked for no undo.
    EXPECT_FALSE(log.calls[0].wantUndo);
    EXPECT_FALSE(ScaleDocumentCopy(nullptr, 2.0f, 0.5f));

    Testing::FailingHeap::GiveUpReserves();
    int failed = 0;
    // passing grows by one each run; a fresh tree is built each time because a failed copy is left
    // half-scaled.
    for (int passing = 0;; ++passing) {
        ASSERT_LT(passing, 100000);
        root.reset();
        Build();
        bool done = false;
        bool reached = false;
        {
            Testing::FailingHeap heap(0, 1, SIZE_MAX, passing);
            done = ScaleDocumentCopy(root.get(), 2.0f, 0.5f);
            reached = heap.FailuresLeft() == 0;
        }
        // A run reported done must match the full scale even if the heap's failure was hit. A done
        // run whose failure was never used made every allocation, and it ends the loop.
        if (done) {
            ASSERT_EQ(Checksums(), scaled) << "reported done after failing at allocation " << passing;
            if (!reached) break;
        } else {
            ++failed;
        }
    }
    // At least four runs must have failed, so failures were in fact injected.
    EXPECT_GT(failed, 3);
}

// ---- canvas ------------------------------------------------------------------------------

TEST_F(DocumentTest, ANewCanvasMovesPixelsIntoLayersOfTheCanvasSize) {
    // With shift (30, −5), the layer's content at (10, 20) lands at (40, 15) in a 400 × 250 layer
    // whose own offset is (0, 0).
    std::unique_ptr<FBitmap::UndoAry> undo(ChangeCanvas(root.get(), 400, 250, {30, -5}, true, true, true, nullptr));
    ASSERT_TRUE(undo);
    ExpectSize(root.get(), 400, 250, {0, 0});
    ExpectSize(group, 400, 250, {5, 6});  // groups keep their offset
    ExpectSize(layer, 400, 250, {0, 0});
    EXPECT_EQ(layer->GetValueRaw({40, 15}), Sample(0, 0));
    // Sample(99, 39) lands at (40 + 99, 15 + 39) = (139, 54); (39, 15), just left of the copy,
    // stays 0.
    EXPECT_EQ(layer->GetValueRaw({139, 54}), Sample(99, 39));
    EXPECT_EQ(layer->GetValueRaw({39, 15}), 0);
    EXPECT_EQ(log.calls[0].translation.x, 30.0f);
    undo->Undo(true);
    ExpectUnchanged();
}

TEST_F(DocumentTest, ANewCanvasCarriesTheMaskAlong) {
    layer->SetMaskLayer(new FBitmap16Bit(100, 40, 1), false);
    layer->mask->SetValueRaw({0, 0}, 0x1234, false);
    layer->mask->SetValueRaw({99, 39}, 0xFFFF, false);
    // Offset (10, 20) plus shift (−20, 70) is (−10, 90). Mask pixel (99, 39) goes to (89, 129),
    // while (0, 0) falls off the canvas and comes back only through undo.
    std::unique_ptr<FBitmap::UndoAry> undo(ChangeCanvas(root.get(), 400, 250, {-20, 70}, true, true, true, nullptr));
    ASSERT_TRUE(undo && layer->mask);
    EXPECT_EQ(layer->mask->width, 400);
    EXPECT_EQ(layer->mask->GetValueRaw({89, 129}), 0xFFFF);
    // This pixel comes from mask pixel (98, 39), which was never set.
    EXPECT_EQ(layer->mask->GetValueRaw({88, 129}), 0);
    EXPECT_EQ(layer->GetValueRaw({89, 129}), Sample(99, 39));
    undo->Undo(true);
    EXPECT_EQ(layer->mask->GetValueRaw({0, 0}), 0x1234);
}

TEST_F(DocumentTest, TheSameCanvasChangesNothingButTheVectors) {
    std::unique_ptr<FBitmap::UndoAry> undo(ChangeCanvas(root.get(), 300, 200, {0, 0}, true, true, true, nullptr));
    ASSERT_TRUE(undo);
    EXPECT_EQ(undo->Count(), 1);
    ExpectUnchanged();
}

TEST_F(DocumentTest, AnActiveChildOnlyMovesByTheShiftAndItsParentsOffset) {
    // Once active, the layer keeps its size and pixels and moves by the shift plus the root's
    // offset: (10 + 30, 20 − 5) = (40, 15).
    root->AddActiveChild(layer, false);
    std::unique_ptr<FBitmap::UndoAry> undo(ChangeCanvas(root.get(), 400, 250, {30, -5}, true, true, true, nullptr));
    ASSERT_TRUE(undo);
    ExpectSize(layer, 100, 40, {40, 15});
    EXPECT_EQ(layer->GetValueRaw({0, 0}), Sample(0, 0));
    undo->Undo(true);
    ExpectSize(layer, 100, 40, {10, 20});
}

// ---- failures ------------------------------------------------------------------------------

TEST_F(DocumentTest, ACancelDuringTheWalkPutsTheTreeBack) {
    using Operation = FBitmap::UndoAry* (*)(FBitmapRoot*, Progress*);
    // Each operation runs on the same tree, which must be unchanged after each cancel.
    const Operation operations[] = {
        [](FBitmapRoot* r, Progress* p) { return RotateDocument(r, 1, true, true, true, p); },
        [](FBitmapRoot* r, Progress* p) { return FlipDocument(r, true, true, true, true, true, p); },
        [](FBitmapRoot* r, Progress* p) { return ScaleDocument(r, 2.0f, 0.5f, true, true, true, p, 0, 0, 0); },
        [](FBitmapRoot* r, Progress* p) { return ChangeCanvas(r, 90, 90, {-3, 4}, true, true, true, p); },
    };
    for (Operation operation : operations) {
        // Two steps pass, and the third throws the cancel during the walk.
        CancelAfter progress(2);
        EXPECT_EQ(operation(root.get(), &progress), nullptr);
        // Every progress range the operation began is closed again.
        EXPECT_EQ(progress.open, 0);
        ExpectUnchanged();
    }
}

// Memory running out at any one allocation of an operation: the operation
// ends without a step (or with the error, before anything changed) and the
// tree is as it was; where it goes on, its step undoes it. (The flip works
// in place, layer by layer, and is not covered.)
TEST_F(DocumentTest, MemoryRunningOutAnywhereLeavesTheTreeAsItWas) {
    using Operation = FBitmap::UndoAry* (*)(FBitmapRoot*);
    const Operation operations[] = {
        [](FBitmapRoot* r) { return RotateDocument(r, 2, true, true, true, nullptr); },
        [](FBitmapRoot* r) { return RotateDocument(r, 1, true, true, true, nullptr); },
        [](FBitmapRoot* r) { return ScaleDocument(r, 2.0f, 0.5f, true, true, true, nullptr, 0, 0, 0); },
        [](FBitmapRoot* r) { return ChangeCanvas(r, 90, 90, {-3, 4}, true, true, true, nullptr); },
    };
    // Without the emergency reserves one failed request is the error.
    Testing::FailingHeap::GiveUpReserves();
    const std::vector<std::uint64_t> before = Checksums();
    for (std::size_t o = 0; o < std::size(operations); ++o) {
        SCOPED_TRACE(o);
        int failed = 0;
        for (int passing = 0;; ++passing) {
            ASSERT_LT(passing, 100000);
            FBitmap::UndoAry* step = nullptr;
            bool reached = false;
            {
                Testing::FailingHeap heap(0, 1, SIZE_MAX, passing);
                try {
                    // An error that escapes the operation is caught too; the checksums below must
                    // still match.
                    step = operations[o](root.get());
                } catch (Err) {
                }
                reached = heap.FailuresLeft() == 0;
            }
            // A step means the operation finished despite the heap. It must have changed the tree,
            // and undoing it must restore the tree exactly.
            if (step) {
                EXPECT_NE(Checksums(), before);
                step->Undo(true);
                delete step;
                ASSERT_EQ(Checksums(), before);
                // A finished run that never used its failure made every allocation, so larger
                // values of passing test nothing new.
                if (!reached) break;
                continue;
            }
            ++failed;
            // A failed run, whether it returned null or threw, leaves the tree as before.
            ASSERT_EQ(Checksums(), before) << "failing after " << passing << " allocations";
        }
        EXPECT_GT(failed, 3);
    }
}

}  // namespace
}  // namespace VQ
