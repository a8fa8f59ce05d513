/*
 * Tests for UnitBez covering point referrers with undo and redo, reversing, cloning and swapping
 * settings, the record format, hit testing and outlines, guide drawing, and fitting to text. The
 * UnitBezTest fixture builds points, segments and attributes inside one Basis layer, inserting
 * each one as it is made. FitTest adds a MeasurerScope, so FitToText measures TestText attributes
 * by reading back the metrics each one was built with. The record tests assemble raw bytes by hand
 * and read them with no layer, checking byte offsets, defaults and ErrBadData on truncated or
 * inconsistent lengths.
 */
#include "engine/vector/fstroke_unit_bez.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/err.h"
#include "engine/vector/bezier_guide_maker.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/testing/record_bytes.h"
#include "engine/vector/text_fit_metrics.h"
#include "engine/vector/vector_geometry.h"

namespace VQ::FStroke {
namespace fstroke_unit_bez_test {

using namespace testing_vector;
using FPoint = TmpPoint<float>;

// A text attribute stand-in: what the measurer reports.
class TestText : public Attr {
public:
    TestText(float length, std::int32_t alignment, std::int32_t direction) : metrics{length, alignment, direction} {}
    std::int32_t Kind() const override { return KindAttrString; }
    bool IsText() const override { return true; }
    TextFitMetrics metrics;
};

// Uses a static_cast, so it may only be reached for TestText attributes. FitToText calls the
// measurer only after the attribute reports KindAttrString, which TestText does.
bool MeasureTestText(Attr& text, TextFitMetrics& out) {
    out = static_cast<TestText&>(text).metrics;
    return true;
}

class MeasurerScope {
public:
    // Saves the installed measurer and puts it back on destruction, so a test that installs
    // MeasureTestText leaves no measurer behind for other tests. Copying is deleted so the restore
    // runs exactly once.
    MeasurerScope() : saved_(InstalledTextFitMeasurer()) { InstalledTextFitMeasurer() = MeasureTestText; }
    ~MeasurerScope() { InstalledTextFitMeasurer() = saved_; }
    MeasurerScope(const MeasurerScope&) = delete;
    MeasurerScope& operator=(const MeasurerScope&) = delete;

private:
    TextFitMeasurer saved_;
};

// A layer that owns the points, segments and attributes the tests build.
class UnitBezTest : public ::testing::Test {
protected:
    // The point goes into the layer, which holds it for the test's lifetime; tests never delete
    // points themselves.
    Pt* NewPt(FPoint at) {
        auto* p = new Pt(&layer, at);
        layer.Insert(p);
        return p;
    }
    UnitBez* NewSegment(FPoint a, FPoint b, FPoint c, FPoint d) {
        return NewSegmentOver(NewPt(a), NewPt(b), NewPt(c), NewPt(d));
    }
    UnitBez* NewSegmentOver(Pt* a, Pt* b, Pt* c, Pt* d) {
        auto* u = new UnitBez(a, b, c, d, &layer);
        layer.Insert(u);
        return u;
    }
    // Both control points sit exactly on their anchors, so IsStraight holds and FitToText can take
    // the lone-segment branch.
    UnitBez* NewLine(FPoint a, FPoint d) { return NewSegment(a, a, d, d); }
    // Straight segments through the corners, sharing anchors; closed joins the ends.
    std::vector<UnitBez*> NewStraightPath(const std::vector<FPoint>& corners, bool closed) {
        std::vector<Pt*> anchors;
        for (FPoint c : corners) anchors.push_back(NewPt(c));
        // A closed path reuses the first anchor Pt, so the last segment ends on the very point the
        // first begins on, not on a copy.
        if (closed) anchors.push_back(anchors.front());
        std::vector<UnitBez*> units;
        for (std::size_t i = 0; i + 1 < anchors.size(); ++i) {
            const FPoint a = anchors[i]->position;
            const FPoint d = anchors[i + 1]->position;
            // Controls at thirds of the chord draw a straight segment, yet IsStraight is false
            // because they are off the anchors.
            units.push_back(NewSegmentOver(anchors[i], NewPt(a + Scaled(d - a, 1.0f / 3)),
                                           NewPt(a + Scaled(d - a, 2.0f / 3)), anchors[i + 1]));
            if (i > 0) units[i - 1]->InsertInPathAfter(units[i]);
        }
        if (closed) {
            // The closing link gives the head a pathPrev, so FitToText never lays out a closed
            // path as a whole.
            units.back()->pathNext = units.front();
            units.front()->pathPrev = units.back();
        }
        return units;
    }
    template <class A>
    A* NewAttr(A* a) {
        layer.Insert(a);
        return a;
    }
    AttrColor* NewColor(bool line, bool fill, float w1 = 0, float w2 = 0) {
        auto* a = NewAttr(new AttrColor);
        if (line) a->SetLine(new CatColor);
        if (fill) a->SetFill(new CatColor);
        a->firstHalfWidth = w1;
        a->secondHalfWidth = w2;
        return a;
    }
    // Reads the stored position field directly rather than going through GetPosition.
    static FPoint At(const UnitBez* u, int i) { return u->points[i]->position; }

    Basis layer;
};

// ---- points, state and records ----

TEST_F(UnitBezTest, PointsKnowTheirSegmentAndSetPointUndoesAndRedoes) {
    UnitBez* u = NewSegment({0, 0}, {1, 0}, {2, 0}, {3, 0});
    Pt* old = u->points[1];
    // Index 0 means the new segment is the point's first referrer.
    EXPECT_EQ(old->referrers->Find(u), 0);
    Pt* fresh = NewPt({9, 9});
    u->GetBounds();
    std::unique_ptr<Undo> undo(u->SetPoint(1, fresh, true));
    ASSERT_TRUE(undo);
    EXPECT_EQ(u->GetPoint(1), fresh);
    EXPECT_EQ(old->ReferrerCount(), 0);
    EXPECT_GE(fresh->referrers->Find(u), 0);
    EXPECT_TRUE(u->IsDirty());
    // The first Flip undoes the replacement and the second redoes it; the referrer lists follow
    // each swap.
    undo->Flip();
    EXPECT_EQ(u->GetPoint(1), old);
    EXPECT_EQ(fresh->ReferrerCount(), 0);
    undo->Flip();
    EXPECT_EQ(u->GetPoint(1), fresh);
    // Index 4 is past the four points, so no record is made and nothing changes.
    EXPECT_EQ(u->SetPoint(4, fresh, true), nullptr);
    EXPECT_EQ(u->GetPoint(-1), nullptr);

    // A point held twice stays referred to until both places let it go.
    delete u->SetPoint(2, fresh, false);
    delete u->SetPoint(1, old, false);
    // Fresh now sits only in slot 2 after slot 1 went back to old, so it remains referred to,
    // still at referrer index 0.
    EXPECT_EQ(fresh->referrers->Find(u), 0);
}

TEST_F(UnitBezTest, ReverseTwiceRestoresCloneKeepsSettingsAndSwapStateExchangesThem) {
    UnitBez* u = NewSegment({0, 0}, {1, 1}, {2, 2}, {3, 3});
    Pt* before[4] = {u->points[0], u->points[1], u->points[2], u->points[3]};
    u->Reverse();
    EXPECT_EQ(u->points[0], before[3]);
    EXPECT_EQ(u->points[1], before[2]);
    u->Reverse();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(u->points[i], before[i]);

    // Every setting gets a value different from its default, so the clone check below shows that
    // each one was copied.
    u->reserved1 = 0;
    u->arcLayout = 1;
    u->fitLayout = 3;
    u->flags = 5;
    std::unique_ptr<UnitBez> copy(static_cast<UnitBez*>(u->Clone()));
    EXPECT_EQ(copy->owner, nullptr);
    EXPECT_EQ(copy->GetPoint(0), nullptr);
    EXPECT_EQ(copy->reserved1, 0);
    EXPECT_EQ(copy->reserved2, 1);
    EXPECT_EQ(copy->arcLayout, 1);
    EXPECT_EQ(copy->fitLayout, 3);
    EXPECT_EQ(copy->flags, 5);

    // A segment with default settings: reserved1 1, reserved2 1, arcLayout 0, fitLayout 1.
    UnitBez plain(nullptr, nullptr, nullptr, nullptr, nullptr);
    u->SwapState(&plain);
    EXPECT_EQ(u->fitLayout, 1);
    EXPECT_EQ(u->arcLayout, 0);
    EXPECT_EQ(plain.fitLayout, 3);
    EXPECT_EQ(plain.reserved1, 0);
}

// ---- the record ----

std::unique_ptr<Basis> ReadBack(Basis& layer) {
    // The layer is written and the buffer rewound to 0 before it is read back into a fresh Basis.
    BuffArc arc(4096, 4096);
    layer.WriteRecord(arc);
    arc.SetPos(0);
    return std::make_unique<Basis>(arc, nullptr);
}

const UnitBez* FirstSegment(const Basis& layer) {
    for (Base* b = layer.First(); b; b = layer.After(b))
        if (b->Kind() == KindUnitBez) return static_cast<const UnitBez*>(b);
    return nullptr;
}

TEST_F(UnitBezTest, ALayerWithSegmentsReadsBackWithPointsFlagsAndPaths) {
    std::vector<UnitBez*> path = NewStraightPath({{0, 0}, {30, 0}, {30, 30}}, false);
    path[0]->fitLayout = 3;
    path[0]->arcLayout = 1;
    path[0]->reserved2 = 0;
    path[0]->SetAttr(NewColor(true, false), 0);

    const std::unique_ptr<Basis> copy = ReadBack(layer);
    const UnitBez* u = FirstSegment(*copy);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->fitLayout, 3);
    EXPECT_EQ(u->arcLayout, 1);
    EXPECT_EQ(u->reserved1, 1);
    EXPECT_EQ(u->reserved2, 0);
    // Point 3 of the first segment is the shared anchor at (30, 0).
    EXPECT_EQ(u->points[3]->position, FPoint(30, 0));
    EXPECT_GE(u->points[0]->referrers->Find(const_cast<UnitBez*>(u)), 0);
    ASSERT_NE(u->pathNext, nullptr);
    const auto* second = static_cast<const UnitBez*>(Base::FromChain(u->pathNext));
    EXPECT_EQ(second->points[0], u->points[3]);  // the shared anchor stays one point
    EXPECT_EQ(u->GetAttribute(0)->Kind(), KindAttrColor);
}

// The segment body after the unit part, as written: four ids, two bytes, the layout block.
Bytes SegmentRecord(const Bytes& body) {
    Bytes b;
    PutInts(b, {0, 0, -1, -1, 0, 0, kMarkerNone});  // common part
    PutInts(b, {-1, -1, 0});                          // unit part without slot block
    PutBytes(b, body);
    return b;
}

std::unique_ptr<UnitBez> ReadSegment(const Bytes& b) {
    MemArc arc(static_cast<const void*>(b.data()), static_cast<std::int32_t>(b.size()));
    return std::make_unique<UnitBez>(arc, nullptr);
}

// Returns the Err code thrown while reading, or 0 when the record reads without throwing.
int ErrOf(const Bytes& b) {
    try {
        ReadSegment(b);
    } catch (Err e) {
        return e;
    }
    return 0;
}

TEST(UnitBezRecord, BodyBytesFlagsAndDefaults) {
    UnitBez u(nullptr, nullptr, nullptr, nullptr, nullptr);
    u.fitLayout = 0xF6;
    const Bytes written = Written([&](ARCBase& arc) { u.Write(arc); });
    // The body is the last 32 bytes: four ids, two bytes, an int length, then a layout block of
    // that length.
    const std::size_t body = written.size() - 32;
    // A missing point is written with id -1.
    EXPECT_EQ(IntAt(written, body), -1);
    EXPECT_EQ(written[body + 16], 1);
    // The block length 10 covers the two layout bytes and two ints that follow it.
    EXPECT_EQ(IntAt(written, body + 18), 10);
    // Offset 23 is the fitLayout byte, after arcLayout at 22.
    EXPECT_EQ(written[body + 23], 0xF6);

    Bytes flags;
    PutInts(flags, {1, 2, 3, 4});
    flags.insert(flags.end(), {0xFF, 0xFE});
    PutInt(flags, 10);
    flags.insert(flags.end(), {0x03, 0xF6});
    // The second int, 3, is the length of the three bytes placed after it.
    PutInts(flags, {77, 3});
    flags.insert(flags.end(), {1, 2, 3});
    const auto read = ReadSegment(SegmentRecord(flags));
    // Reserved and arc bytes are read down to their lowest bit (0xFF gives 1, 0xFE gives 0, 0x03
    // gives 1). fitLayout keeps all eight bits.
    EXPECT_EQ(read->reserved1, 1);
    EXPECT_EQ(read->reserved2, 0);
    EXPECT_EQ(read->arcLayout, 1);
    EXPECT_EQ(read->fitLayout, 0xF6);  // kept whole
    // Ids stay as read until ResolveIds turns them into points.
    EXPECT_EQ(read->StoredPointId(2), 3);

    // A block length of zero or below reads as no layout block, and the layout fields keep their
    // defaults.
    for (std::int32_t e : {0, -5}) {
        Bytes old;
        PutInts(old, {1, 2, 3, 4});
        old.insert(old.end(), {1, 1});
        PutInt(old, e);
        const auto r = ReadSegment(SegmentRecord(old));
        EXPECT_EQ(r->arcLayout, 0) << e;
        EXPECT_EQ(r->fitLayout, 1) << e;
    }
}

TEST(UnitBezRecord, ShortBodiesAndBadExtensionLengthsThrowBadData) {
    Bytes good;
    PutInts(good, {1, 2, 3, 4});
    good.insert(good.end(), {1, 1});
    PutInt(good, 10);
    good.insert(good.end(), {0, 1});
    PutInts(good, {0, 0});
    const Bytes full = SegmentRecord(good);
    const std::size_t bodyStart = full.size() - good.size();
    // Every cut inside the body, from its first byte up to one byte short of the end, must fail
    // with ErrBadData.
    for (std::size_t n = bodyStart; n < full.size(); ++n)
        EXPECT_EQ(ErrOf(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n))), ErrBadData) << n;

    // Replaces the last int, the length of the bytes after it, with a negative value, one far past
    // the data, and 1 where no bytes remain. Each one must throw.
    for (std::int32_t extension : {-1, 0x7FFFFFFF, 1}) {
        Bytes bad(full.begin(), full.end() - 4);
        PutInt(bad, extension);
        EXPECT_EQ(ErrOf(bad), ErrBadData) << extension;
    }
}

TEST(UnitBezRecord, StoredIdsOfOtherKindsOrOutsideTheLayerGiveNoPoint) {
    Basis layer;
    auto* attribute = new AttrColor;
    layer.Insert(attribute);
    Bytes body;
    // Id 0 maps to an attribute, 7 lies outside the one-entry table, and -1 means no point. None
    // of them may resolve to a point.
    PutInts(body, {0, 7, -1, 0});
    body.insert(body.end(), {1, 1});
    PutInt(body, 0);
    const auto u = ReadSegment(SegmentRecord(body));
    IdTable table(1);
    table.At(0) = attribute;
    u->ResolveIds(table);
    table.At(0) = nullptr;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(u->GetPoint(i), nullptr) << i;
    // Missing points: nothing to flatten or hit, no crash.
    TmpPolygon<float> line;
    u->Flatten(line);
    EXPECT_TRUE(line.IsEmpty());
    EXPECT_FALSE(u->HitOutline({0, 0}, 100));
    EXPECT_FALSE(u->IntersectsRect({-100, -100, 100, 100}));
    FPoint out[4];
    EXPECT_FALSE(u->GetControlPoints(out, nullptr));
}

// ---- geometry and hits ----

TEST_F(UnitBezTest, FlattenStartsAndEndsOnTheAnchorsAndRectanglesMeetItsVertices) {
    UnitBez* u = NewSegment({0, 0}, {0, 40}, {40, 40}, {40, 0});
    TmpPolygon<float> line;
    u->Flatten(line);
    ASSERT_GT(line.Count(), 3);
    EXPECT_EQ(line[0], FPoint(0, 0));
    EXPECT_EQ(line[line.Count() - 1], FPoint(40, 0));
    // The cubic at t = 0.5 gives x = (0 + 0 + 120 + 40) / 8 = 20 and y = (0 + 120 + 120 + 0) / 8 =
    // 30.
    EXPECT_EQ(line[line.Count() / 2], FPoint(20, 30));  // the midpoint of the curve
    for (std::int32_t i = 1; i < line.Count(); ++i) {
        // Neighbouring vertices are at most one unit apart on each axis.
        EXPECT_LE(std::fabs(line[i].x - line[i - 1].x), 1.0f);
        EXPECT_LE(std::fabs(line[i].y - line[i - 1].y), 1.0f);
    }

    EXPECT_TRUE(u->IntersectsRect({25, 35, 15, 30}));  // corners unordered, holds (20, 30)
    // This rectangle lies inside the control hull but misses every vertex of the curve, so the
    // test uses the flattened curve, not the hull.
    EXPECT_FALSE(u->IntersectsRect({10, 10, 30, 20}));  // inside the hull, off the curve
    TmpRect<float> invalid(-100, -100, 100, 100);
    invalid.SetValid(false);
    EXPECT_FALSE(u->IntersectsRect(invalid));

    FPoint p[4];
    const TmpRect<float> touching(40, 40, 50, 50);
    const TmpRect<float> apart(41, 0, 50, 10);
    // The box of the four points ends at (40, 40), so a rectangle touching only that corner still
    // meets it.
    EXPECT_TRUE(u->GetControlPoints(p, &touching));
    EXPECT_FALSE(u->GetControlPoints(p, &apart));
    // The output array is filled even when the rectangle test fails.
    EXPECT_EQ(p[1], FPoint(0, 40));
}

TEST_F(UnitBezTest, HitOutlineTestsVerticesWithinTheToleranceWidenedByTheLine) {
    UnitBez* u = NewLine({0, 0}, {100, 0});
    // (102, 2) is 2 away on each axis but about 2.83 away in a straight line, so the tolerance is
    // tested per axis.
    EXPECT_TRUE(u->HitOutline({102, 2}, 2));  // exact distance in both axes
    EXPECT_FALSE(u->HitOutline({102.5f, 0}, 2));
    EXPECT_FALSE(u->HitOutline({50, 8}, 2));
    // With only a fill paint, the half widths are ignored.
    u->SetAttr(NewColor(false, true, 4, 6), 0);
    EXPECT_FALSE(u->HitOutline({50, 8}, 2));  // widths count only with a line paint
    u->SetAttr(NewColor(true, false, 4, 6), 0);
    // With a line paint and half widths 4 and 6, the reach at this point grows from 2 to 8, and
    // 8.5 falls outside.
    EXPECT_TRUE(u->HitOutline({50, 8}, 2));
    EXPECT_FALSE(u->HitOutline({50, 8.5f}, 2));
}

TEST_F(UnitBezTest, HitFillNeedsAFillPaintAndTestsTheWholeClosedPath) {
    std::vector<UnitBez*> square = NewStraightPath({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true);
    // With no attribute there is no fill paint, so nothing hits.
    EXPECT_FALSE(square[2]->HitFill({50, 50}));
    square[0]->SetAttr(NewColor(true, false), 0);
    EXPECT_FALSE(square[0]->HitFill({50, 50}));
    AttrColor* fill = NewColor(false, true);
    square[0]->SetAttr(fill, 0);
    square[2]->SetAttr(fill, 0);
    EXPECT_TRUE(square[2]->HitFill({50, 50}));
    EXPECT_FALSE(square[2]->HitFill({150, 50}));
}

// Two segments give 1 + 3 × 2 = 7 outline points. The result is the slot-0 attribute met along the
// path, here open[1]'s.
TEST_F(UnitBezTest, OutlineOfAPathAndAttributesOfEveryUnit) {
    std::vector<UnitBez*> open = NewStraightPath({{0, 0}, {30, 0}, {30, 30}}, false);
    AttrColor* second = NewColor(true, false);
    open[1]->SetAttr(second, 0);
    TmpPolyPolygon<float> paths(2, 2);
    EXPECT_EQ(open[1]->GetOutline(paths, 0, true), second);
    ASSERT_EQ(paths.Count(), 1);
    EXPECT_EQ(paths[0].Count(), 7);
    EXPECT_EQ(paths[0].flag, 0);
    // Building the whole-path outline marks each segment it visits, including the head.
    EXPECT_EQ(open[0]->drawnMark, 1);
    TmpPolyPolygon<float> one(2, 2);
    // One segment gives 4 points, and open[0] has no attribute, so null is returned.
    EXPECT_EQ(open[0]->GetOutline(one, 0, false), nullptr);
    EXPECT_EQ(one[0].Count(), 4);

    std::vector<UnitBez*> ring = NewStraightPath({{0, 0}, {10, 0}, {10, 10}}, true);
    AttrColor* first = NewColor(false, true);
    ring[0]->SetAttr(first, 0);
    ring[2]->SetAttr(second, 1);
    TmpPolyPolygon<float> closed(2, 2);
    EXPECT_EQ(ring[1]->GetOutline(closed, 0, true), first);  // a ring starts where it is asked
    EXPECT_EQ(closed[0].flag, 1);
    // Three closed segments give 1 + 3 × 3 = 10 points, and flag 1 marks the outline closed.
    EXPECT_EQ(closed[0].Count(), 10);
    BaseList list(0, 4);
    list.Add(second);
    // Second is already listed and ring[2] holds it again, so only first is added: the count is 2.
    ring[1]->CollectAttributes(list);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_GE(list.Find(first), 0);
}

// Gives a shape only for four points and layer 1, so a single shape shows that DrawGuide passed
// the control points and the layer it was asked for.
GStroke* CountingGuide(const TmpPolygon<float>& points, int which) {
    return points.Count() == 4 && which == 1 ? new GStroke : nullptr;
}

TEST_F(UnitBezTest, DrawGuideMakesOneBezierShapeThroughTheInstalledMaker) {
    UnitBez* u = NewLine({0, 0}, {5, 5});
    Array<GStroke*> shapes(0, 4);
    const BezierGuideMaker saved = InstalledBezierGuideMaker();
    // With no maker installed, DrawGuide adds nothing.
    InstalledBezierGuideMaker() = nullptr;
    u->DrawGuide(shapes, 1);
    EXPECT_TRUE(shapes.IsEmpty());
    InstalledBezierGuideMaker() = CountingGuide;
    u->DrawGuide(shapes, 1);
    // Restored before the ASSERT below, so a failed check cannot leave the counting maker
    // installed for other tests.
    InstalledBezierGuideMaker() = saved;
    ASSERT_EQ(shapes.Count(), 1);
    // The test deletes the shape the maker created.
    delete shapes[0];
}

// ---- fitting to the text ----

class FitTest : public UnitBezTest {
protected:
    TestText* Text(float length, std::int32_t alignment = 0, std::int32_t direction = 0) {
        return NewAttr(new TestText(length, alignment, direction));
    }
    // Installed for every FitTest and removed when the fixture is destroyed.
    MeasurerScope measurer;
};

TEST_F(FitTest, ALoneStraightSegmentGrowsToItsTextButNeverShrinks) {
    struct Case {
        const char* what;
        FPoint end;
        float length;
        std::int32_t alignment;
        std::int32_t direction;
        FPoint want;
    };
    // The chord to (30, 40) is 50 long. A text of 80 scales it by 1.6 to (48, 64). A text of 30 is
    // shorter than the chord, so the end stays. Justified text keeps the end. A zero-length chord
    // falls back to the x axis, or to the y axis for the vertical direction 4.
    const Case cases[] = {
        {"longer text", {30, 40}, 80, 0, 0, {48, 64}},
        {"shorter text", {30, 40}, 30, 0, 0, {30, 40}},
        {"justified text", {30, 40}, 80, 3, 0, {30, 40}},
        {"zero length, horizontal", {0, 0}, 40, 0, 0, {40, 0}},
        {"zero length, vertical", {0, 0}, 40, 1, 4, {0, 40}},
    };
    for (const Case& c : cases) {
        UnitBez* u = NewLine({0, 0}, c.end);
        u->SetAttr(Text(c.length, c.alignment, c.direction), 0);
        std::unique_ptr<Undo> undo(u->FitToText(true, 0, false, 0, 0));
        // A record is returned even when nothing moves, because states are saved whenever undo is
        // wanted for layer 0.
        ASSERT_TRUE(undo) << c.what;
        EXPECT_EQ(At(u, 3), c.want) << c.what;
        EXPECT_EQ(At(u, 2), c.want) << c.what;
        undo->Flip();
        EXPECT_EQ(At(u, 3), c.end) << c.what;
    }

    // Control point 1 is off its anchor by the smallest float step. IsStraight is therefore false,
    // and with fitLayout 1 nothing else applies.
    UnitBez* bent = NewSegment({0, 0}, {0, std::nextafter(0.0f, 1.0f)}, {50, 0}, {50, 0});
    bent->SetAttr(Text(80), 0);
    EXPECT_EQ(bent->FitToText(true, 0, false, 0, 0), nullptr);
    EXPECT_EQ(At(bent, 3), FPoint(50, 0));

    UnitBez* noText = NewLine({0, 0}, {5, 0});
    // A colour attribute is not KindAttrString, so nothing is measured.
    noText->SetAttr(NewColor(true, true), 0);
    EXPECT_EQ(noText->FitToText(true, 0, false, 0, 0), nullptr);
}

TEST_F(FitTest, AStraightPathIsLaidOutInEqualThirdsOfTheTextLength) {
    std::vector<UnitBez*> path = NewStraightPath({{0, 0}, {20, 0}, {25, 0}, {60, 0}}, false);
    path[0]->fitLayout = 3;
    path[0]->SetAttr(Text(90), 0);
    std::unique_ptr<Undo> undo(path[0]->FitToText(true, 0, false, 0, 0));
    ASSERT_TRUE(undo);
    for (int k = 1; k <= 9; ++k)
        EXPECT_EQ(At(path[static_cast<std::size_t>((k - 1) / 3)], (k - 1) % 3 + 1), FPoint(10.0f * k, 0)) << k;
    undo->Flip();
    EXPECT_EQ(At(path[2], 3), FPoint(60, 0));
    EXPECT_EQ(At(path[1], 0), FPoint(20, 0));
}

TEST_F(FitTest, PathsThatAreBentOrNotAskedForStayUnchanged) {
    // The inner anchor is 0.002 off the line through the ends, above the 0.001 allowed, so the
    // path counts as bent.
    std::vector<UnitBez*> bent = NewStraightPath({{0, 0}, {20, 0.002f}, {60, 0}}, false);
    bent[0]->fitLayout = 3;
    bent[0]->SetAttr(Text(90), 0);
    EXPECT_EQ(bent[0]->FitToText(true, 0, false, 0, 0), nullptr);
    EXPECT_EQ(At(bent[1], 3), FPoint(60, 0));

    std::vector<UnitBez*> plain = NewStraightPath({{0, 0}, {20, 0}, {60, 0}}, false);
    plain[0]->SetAttr(Text(90), 0);  // fitLayout 1: only lone segments
    EXPECT_EQ(plain[0]->FitToText(true, 0, false, 0, 0), nullptr);
    EXPECT_EQ(At(plain[1], 3), FPoint(60, 0));

    std::vector<UnitBez*> arc = NewStraightPath({{0, 0}, {20, 0}, {60, 0}}, false);
    arc[0]->fitLayout = 3;
    arc[0]->arcLayout = 1;
    arc[0]->SetAttr(Text(90), 0);
    EXPECT_EQ(arc[0]->FitToText(true, 0, false, 0, 0), nullptr);  // the layer has no centre
    EXPECT_EQ(At(arc[1], 3), FPoint(60, 0));
}

TEST_F(FitTest, ACircleLayoutSpansTheTextAndCollapsesTheRest) {
    layer.hasCentre = 1;
    layer.centre = {0, 0};
    // A straight path of four segments whose half-way point is (0, -100).
    std::vector<UnitBez*> path = NewStraightPath({{-80, -100}, {-40, -100}, {0, -100}, {40, -100}, {80, -100}}, false);
    path[0]->fitLayout = 3;
    path[0]->arcLayout = 1;
    const float r = 100;
    // q = 4 × 100π / (2π × 100) = 2, so quarters 0 and 1 carry the text. Quarter 2 is cut at
    // fraction 0 and collapses to the end point (100, 0).
    path[0]->SetAttr(Text(3.141592653589f * r), 0);  // half the circle
    std::unique_ptr<Undo> undo(path[0]->FitToText(true, 0, false, 0, 0));
    ASSERT_TRUE(undo);
    auto near = [](FPoint a, FPoint b) { return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f; };
    // Centred on the top: from the left through the top to the right (y down).
    EXPECT_TRUE(near(At(path[0], 0), {-100, 0})) << At(path[0], 0).x << "," << At(path[0], 0).y;
    EXPECT_TRUE(near(At(path[0], 3), {0, -100}));
    EXPECT_TRUE(near(At(path[1], 3), {100, 0}));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(near(At(path[2], i), {100, 0})) << i;
        EXPECT_TRUE(near(At(path[3], i), {100, 0})) << i;
    }
    const float k = r * 0.5522847f;
    // The handle (r, k) turned by −π lands at (-100, -k).
    EXPECT_TRUE(near(At(path[0], 1), {-100, -k}));
    undo->Flip();
    EXPECT_EQ(At(path[3], 3), FPoint(80, -100));
    EXPECT_EQ(At(path[0], 0), FPoint(-80, -100));
}

}  // namespace fstroke_unit_bez_test
}  // namespace VQ::FStroke
