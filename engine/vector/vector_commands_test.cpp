// The creation commands driven with synthetic engine events: snapping, size
// modes, Shift constraints, the figures with their undo, and status values.

#include "engine/vector/vector_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/archive.h"
#include "engine/testing/recording_host.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/fstroke_unit_mesh.h"
#include "engine/vector/fstroke_view.h"
#include "engine/vector/gstroke.h"
#include "engine/vector/vector_codec.h"

namespace VQ::FStroke {
namespace vector_commands_test {

using FPoint = TmpPoint<float>;

// Records what the commands ask of the host.
class HostDrafter : public Drafter {
public:
    // Each undo group is owned here, one entry per step, so groups.size() counts undo steps and a
    // test undoes or redoes a step by flipping its entry.
    void PushUndo(Owner, UndoAry* undo) override { groups.emplace_back(undo); }
    void CaptureMouse(Owner) override { log.push_back("capture"); }
    void ReleaseMouse(Owner) override { log.push_back("release"); }
    int ResetInfo() override { return 0; }
    // Logs "info<kind> x,y" with the coordinates cut to integers by Text, so the rectangle test
    // can compare the whole status sequence as strings.
    void PostPointInfo(const Point& p, int kind) override {
        log.push_back("info" + std::to_string(kind) + " " + Text(p));
    }
    // Values use the same format as points, so both kinds of post land in one ordered log.
    void PostValue(int kind, float a, float b) override { log.push_back("info" + std::to_string(kind) + " " + Text({a, b})); }
    // Counts every request; an empty text plays a cancelled dialog, so nothing is added and false
    // is returned.
    bool EditPathText(PathTextEdit& edit) override {
        ++asked;
        // The window may pass on a release while the dialog is up.
        if (whileAsked) std::exchange(whileAsked, std::function<void()>())();
        if (text.empty()) return false;
        edit.texts.push_back(text);
        return true;
    }
    static std::string Text(Point p) {
        return std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
    }
    std::vector<std::unique_ptr<UndoAry>> groups;
    std::vector<std::string> log;
    std::string text;
    int asked = 0;
    std::function<void()> whileAsked;
};

class CommandsTest : public ::testing::Test {
protected:
    // The codec is installed before any layer is written or read, and the global host is set
    // before the commands post to it.
    void SetUp() override {
        InstallVectorCodec();
        VQGlobal::Init(&host, 0);
        host.japaneseFont = true;
        drafter.layer = &layer;
    }
    // The command and layer point at objects of the test, so they are dropped before the global
    // host is reset.
    void TearDown() override {
        drafter.command = nullptr;
        drafter.layer = nullptr;
        VQGlobal::Init(nullptr, 0);
    }
    // Press, drag through the points, release.
    void Drag(Cmd& cmd, FPoint from, std::initializer_list<FPoint> through) {
        drafter.command = &cmd;
        cmd.Cancel(&drafter);
        drafter.ButtonDown(nullptr, from);
        FPoint last = from;
        for (FPoint p : through) drafter.Move(nullptr, last = p);
        drafter.ButtonUp(nullptr, last);
        drafter.command = nullptr;  // commands of the tests are short-lived
    }
    // The layer's Bezier segments in layer order.
    std::vector<UnitBez*> Segments() const {
        std::vector<UnitBez*> out;
        for (Base* b = layer.First(); b; b = layer.After(b))
            if (b->Kind() == KindUnitBez) out.push_back(static_cast<UnitBez*>(b));
        return out;
    }
    // The box around every point object; an empty layer gives the default, invalid rectangle,
    // returned as it is.
    TmpRect<float> Bounds() const {
        TmpRect<float> r;
        for (Base* b = layer.First(); b; b = layer.After(b))
            if (b->IsPt()) {
                TmpRect<float> at;
                at.SetToPoint(static_cast<Pt*>(b)->position);
                r.Union(at);
            }
        return r.IsValid() ? r.Normalized() : r;
    }
    bool AllFinite() const {
        for (Base* b = layer.First(); b; b = layer.After(b))
            if (b->IsPt()) {
                const FPoint p = static_cast<Pt*>(b)->position;
                if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
            }
        return true;
    }
    // The selection is emptied before the objects are deleted so it names none of them; each
    // object is unlinked from the layer before its delete.
    void Clear() {
        drafter.command = nullptr;
        drafter.groups.clear();
        layer.active.RemoveAll();
        while (Base* b = layer.First()) {
            b->Unlink(nullptr);
            delete b;
        }
    }

    Testing::RecordingHost host;
    Basis layer;
    HostDrafter drafter;
};

TEST_F(CommandsTest, SnappingTruncatesTowardZero) {
    drafter.snap = 1;
    drafter.gridX = drafter.gridY = 10;
    const struct {
        float in, out;
    } cases[] = {{14.9f, 10}, {15.0f, 20}, {-14.9f, 0}, {-15.1f, -10}};
    for (const auto& c : cases) EXPECT_EQ(SnapToGrid(drafter, {c.in, c.in}).x, c.out) << c.in;
    EXPECT_EQ(SnapToGrid(drafter, {NAN, 1e30f}).x, 0.0f) << "saturated, never undefined";
    drafter.snap = 0;
    EXPECT_EQ(SnapToGrid(drafter, {14.9f, 0}).x, 14.9f);
}

// The press posts kind 5 and the start, each change posts kind 6 with the pointer and kind 7 with
// the size, end minus start: the move to 50,30 gives 40,20.
TEST_F(CommandsTest, RectangleDragPostsStatusAndIsOneUndoStep) {
    CmdRect rect;
    Drag(rect, {10, 10}, {{50, 30}, {50, 30}, {60, 40}});
    EXPECT_EQ(drafter.log, (std::vector<std::string>{"capture", "info5 10,10", "info6 10,10", "info7 0,0",
                                                     "info6 50,30", "info7 40,20", "info6 60,40", "info7 50,30",
                                                     "release"}))
        << "a move that changes nothing posts nothing";
    // The whole drag is one undo step; the rectangle is four segments, all left selected.
    ASSERT_EQ(drafter.groups.size(), 1u);
    ASSERT_EQ(Segments().size(), 4u);
    const TmpRect<float> b = Bounds();
    EXPECT_EQ(b.x1, 10);
    EXPECT_EQ(b.y2, 40);
    EXPECT_EQ(layer.ActiveObjects().Count(), 4);
    EXPECT_EQ(Segments().back()->pathNext, Segments().front()) << "a closed ring";
    // Flipping the step once takes every created object out; flipping it again puts back the four
    // segments and the 12 other objects.
    drafter.groups[0]->Flip();
    EXPECT_EQ(layer.ObjectCount(), 0);
    drafter.groups[0]->Flip();
    EXPECT_EQ(layer.ObjectCount(), 12 + 4);

    // A click only deselects.
    const std::size_t before = drafter.groups.size();
    // Without a drag nothing is built, but the deselection still pushes an undo step of its own.
    Drag(rect, {70, 70}, {});
    EXPECT_EQ(drafter.groups.size(), before + 1);
    EXPECT_EQ(layer.ObjectCount(), 12 + 4);
    EXPECT_EQ(layer.ActiveObjects().Count(), 0);
}

TEST_F(CommandsTest, SizeModesAndShiftConstraints) {
    // Fixed size takes width and height, 100 each, from the press point: 5 to 105.
    CmdRect fixed;
    fixed.sizeMode = 4;
    Drag(fixed, {5, 5}, {});
    TmpRect<float> b = Bounds();
    EXPECT_EQ(b.x1, 5);
    EXPECT_EQ(b.x2, 105);
    EXPECT_EQ(b.y2, 105);
    Clear();
    // Fixed width on a click gives 100 across, while the height stays that of the zero drag.
    CmdRect wide;
    wide.sizeMode = 2;
    Drag(wide, {0, 0}, {});
    b = Bounds();
    EXPECT_EQ(b.x2 - b.x1, 100);
    EXPECT_EQ(b.y2 - b.y1, 0);
    Clear();

    // Shift is kept by the drafter, so it is held once for every case and released after the loop.
    drafter.KeyDown(nullptr, Drafter::kShiftKeyCode, 0);
    // A line near an axis snaps to it (100,40 to 100,0; 10,100 to 0,100), one near the diagonal
    // goes to 45 degrees at the smaller extent (100,60 to 60,60); a box becomes a square of the
    // smaller extent keeping each sign (-80,30 to -30,30).
    const struct {
        bool line;
        FPoint drag, end;
    } cases[] = {{true, {100, 40}, {100, 0}}, {true, {100, 60}, {60, 60}}, {true, {10, 100}, {0, 100}},
                 {false, {-80, 30}, {-30, 30}}};
    for (const auto& c : cases) {
        CmdLine line;
        CmdRect box;
        // Both commands are built each round and one is driven, so each case starts from a fresh
        // command.
        CmdRect& cmd = c.line ? static_cast<CmdRect&>(line) : box;
        Drag(cmd, {0, 0}, {c.drag});
        EXPECT_EQ(cmd.end.x, c.end.x) << c.drag.x << "," << c.drag.y;
        EXPECT_EQ(cmd.end.y, c.end.y) << c.drag.x << "," << c.drag.y;
        Clear();
    }
    drafter.KeyUp(nullptr, Drafter::kShiftKeyCode);
}

TEST_F(CommandsTest, OvalsPolygonsStarsAndLines) {
    AttrColor templ;
    CmdOval oval(&templ, 0, false);
    // Dragged from bottom right to top left, the oval still comes out as four segments.
    Drag(oval, {100, 100}, {{0, 0}});
    ASSERT_EQ(Segments().size(), 4u);
    EXPECT_NE(Segments().front()->GetAttribute(0), nullptr) << "the template's clone";
    EXPECT_NE(Segments().front()->GetAttribute(0), &templ);
    Clear();

    // Five corners as a star give ten vertices, outer and inner in turn; the 100 box has outer
    // radius 50, so the inner ones lie innerRadius 0.5 times 50, that is 25, from the center
    // 50,50.
    CmdOval star(nullptr, 5, true);
    TmpPolygon<float> v(0, 16);
    star.Vertices({0, 0}, {100, 100}, v);
    ASSERT_EQ(v.Count(), 10);
    EXPECT_NEAR(v[0].x, 50, 1e-4);
    EXPECT_NEAR(v[0].y, 0, 1e-4) << "vertex 0 at the top";
    EXPECT_NEAR(std::hypot(v[1].x - 50, v[1].y - 50), 25, 1e-3) << "inner radius";
    Drag(star, {0, 0}, {{100, 100}});
    EXPECT_EQ(Segments().size(), 10u);
    Clear();

    CmdLine line;
    Drag(line, {0, 0}, {{30, 40}});
    ASSERT_EQ(Segments().size(), 1u);
    EXPECT_EQ(Segments()[0]->pathNext, nullptr) << "an open path";
    Clear();
}

// A polygon dragged straight along one axis: no NaN points, a flat figure.
TEST_F(CommandsTest, DragsAlongOneAxisMakeNoNaN) {
    // Each direction makes a box flat on one axis; the hexagon must still have six segments and
    // every point a finite position.
    for (FPoint d : {FPoint{0, -50}, FPoint{0, 50}, FPoint{-50, 0}, FPoint{50, 0}}) {
        CmdOval polygon(nullptr, 6, false);
        Drag(polygon, {100, 100}, {{100 + d.x, 100 + d.y}});
        EXPECT_TRUE(AllFinite()) << d.x << "," << d.y;
        EXPECT_EQ(Segments().size(), 6u) << d.x << "," << d.y;
        Clear();
        CmdOval star(nullptr, 5, true);
        Drag(star, {100, 100}, {{100 + d.x, 100 + d.y}});
        EXPECT_TRUE(AllFinite());
        Clear();
    }
}

// A rounded rectangle, an oval and a line in one layer; reading the written bytes and writing
// again must give the same bytes, so a read loses or changes nothing that was written.
TEST_F(CommandsTest, CreatedFiguresWriteReadAndWriteTheSameBytes) {
    CmdRect rounded;
    rounded.cornerRadiusX = rounded.cornerRadiusY = 500;  // cut to half the box
    Drag(rounded, {0, 0}, {{80, 40}});
    CmdOval oval;
    Drag(oval, {100, 0}, {{150, 30}});
    CmdLine line;
    Drag(line, {0, 100}, {{50, 120}});
    auto bytes = [](Basis& l) {
        BuffArc arc(1024, 1024);
        arc.SetVersion(kArchiveVersionNewest);
        WriteLayerRecord(arc, &l);
        return std::vector<char>(arc.Data(), arc.Data() + arc.Size());
    };
    const std::vector<char> first = bytes(layer);
    // The reader works on the bytes of the first write; the layer it returns is owned here.
    MemArc in(static_cast<const void*>(first.data()), static_cast<std::int32_t>(first.size()));
    std::unique_ptr<Basis> back(ReadLayerRecord(in));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(bytes(*back), first);
}

// The host's text "AB" becomes a mesh unit in one undo step, and the command is idle again after
// the release.
TEST_F(CommandsTest, TextCommandPlacesTheHostsText) {
    CmdString2 text;
    drafter.text = "AB";
    Drag(text, {40, 40}, {});
    ASSERT_EQ(drafter.groups.size(), 1u);
    UnitMesh* mesh = nullptr;
    for (Base* b = layer.First(); b; b = layer.After(b))
        if (b->Kind() == KindUnitMesh) mesh = static_cast<UnitMesh*>(b);
    ASSERT_NE(mesh, nullptr);
    EXPECT_FALSE(text.IsBusy());
    // Undone, the text leaves an empty layer.
    drafter.groups[0]->Flip();
    EXPECT_EQ(layer.ObjectCount(), 0);
    // Cancelled: only the deselection.
    drafter.text.clear();
    Drag(text, {40, 40}, {});
    EXPECT_EQ(layer.ObjectCount(), 0);

    // A release that comes while the dialog is up, or without a press, asks
    // for no further text.
    drafter.text = "C";
    drafter.asked = 0;
    // The nested release comes while the first release is still asking; asked staying 1 shows it
    // asked for nothing.
    drafter.whileAsked = [&] { text.ButtonUp(nullptr, &drafter, {40, 40}); };
    Drag(text, {40, 40}, {});
    EXPECT_EQ(drafter.asked, 1);
    text.ButtonUp(nullptr, &drafter, {40, 40});
    EXPECT_EQ(drafter.asked, 1);
}

}  // namespace vector_commands_test
}  // namespace VQ::FStroke
