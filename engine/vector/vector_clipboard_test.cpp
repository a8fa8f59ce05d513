/*
 * Drives Drafter's copy, cut, clear and paste against a recording host whose clipboard holds the
 * vector format as real layer-record bytes, so a paste from another instance goes through
 * WriteLayerRecord and ReadLayerRecord. RecordingDrafter keeps every pushed undo group so a test
 * can flip it and count what the layer holds. SetUp installs the codec and the host before any
 * layer is used.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/archive.h"
#include "engine/testing/recording_host.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_drafter.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/vector_codec.h"

namespace VQ::FStroke {
namespace {

using FPoint = TmpPoint<float>;

// A clipboard holding the vector format as the layer-record bytes.
class ClipHost : public Testing::RecordingHost {
public:
    // Keeps the recorded call, then writes the layer at the newest archive version and marks the
    // clipboard as holding strokes, which CanPaste checks first.
    void RenderStrokeFormat(Basis* layer, std::uint32_t format) override {
        RecordingHost::RenderStrokeFormat(layer, format);
        BuffArc arc(1024, 1024);
        arc.SetVersion(kArchiveVersionNewest);
        WriteLayerRecord(arc, layer);
        bytes.assign(arc.Data(), arc.Data() + arc.Size());
        clipboardStroke = true;
    }
    Basis* PasteStroke(WindowHandle window, bool force) override {
        RecordingHost::PasteStroke(window, force);
        // Paste asks with force false, so while the clipboard is marked as its own nothing is read
        // and the drafter falls back to its copy list.
        if (bytes.empty() || (ownClipboard && !force)) return nullptr;
        MemArc arc(static_cast<const void*>(bytes.data()), static_cast<std::int32_t>(bytes.size()));
        return ReadLayerRecord(arc);
    }
    std::vector<std::uint8_t> bytes;
};

class RecordingDrafter : public Drafter {
public:
    void PushUndo(Owner, UndoAry* undo) override { groups.emplace_back(undo); }
    std::vector<std::unique_ptr<UndoAry>> groups;
};

class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallVectorCodec();
        VQGlobal::Init(&host, 0);
        drafter.layer = &layer;
    }
    void TearDown() override {
        drafter.groups.clear();
        VQGlobal::Init(nullptr, 0);
    }
    Pt* NewPt(Basis& l, FPoint at) {
        auto* p = new Pt(&l, at);
        l.Insert(p);
        return p;
    }
    // Four points 3 apart on x, then the unit: five objects per call, spanning 9 along x.
    UnitBez* NewBez(Basis& l, FPoint from) {
        auto* u = new UnitBez(NewPt(l, from), NewPt(l, from + FPoint{3, 0}), NewPt(l, from + FPoint{6, 0}),
                              NewPt(l, from + FPoint{9, 0}), &l);
        l.Insert(u);
        return u;
    }
    static int Units(const Basis& l) {
        int n = 0;
        for (Base* b = l.First(); b; b = l.After(b)) n += b->IsUnit();
        return n;
    }

    ClipHost host;
    Basis layer{nullptr, -1};
    RecordingDrafter drafter;
    int window = 0;
};

TEST_F(ClipboardTest, CopyThenPasteFromTheOwnCopyListAndUndo) {
    UnitBez* unit = NewBez(layer, {0, 0});
    delete layer.SetActive(unit, false, false);
    drafter.Copy(&window);
    EXPECT_EQ(host.CallsOf("CopyStroke").size(), 1u);
    EXPECT_TRUE(host.CallsOf("SetClipboardText").empty());  // no text among the copies
    EXPECT_FALSE(drafter.copyList.IsEmpty());

    // An own clipboard makes PasteStroke return null, so this paste comes from the copy list,
    // whose mode -1 matches the layer.
    host.clipboardStroke = true;
    host.ownClipboard = true;
    ASSERT_TRUE(drafter.CanPaste());
    const FPoint at{100, 100};
    const TmpRect<float> visible(50, 50, 150, 150);
    drafter.Paste(nullptr, &at, &window, &visible, true);
    EXPECT_EQ(Units(layer), 2);
    ASSERT_EQ(drafter.groups.size(), 1u);
    // The copy lay outside the visible area: it is centred on the point.
    auto* pasted = static_cast<UnitBez*>(layer.ActiveObjects()[0]);
    ASSERT_NE(pasted, unit);
    // Copied points span x 0..9 at y 0: mid (4.5, 0), half box x 2.25..6.75, which misses 50..150,
    // so every point moves by (100-4.5, 100-0) and the first lands at (95.5, 100).
    EXPECT_EQ(pasted->GetPoint(0)->GetPosition(0), (FPoint{95.5f, 100}));

    // One group holds the deselect, the insertions and the selection, so one Flip removes the copy
    // with its four points, leaving the original five objects.
    drafter.groups[0]->Flip();
    EXPECT_EQ(Units(layer), 1);
    EXPECT_EQ(layer.ObjectCount(), 5);
    drafter.groups[0]->Flip();
    EXPECT_EQ(Units(layer), 2);

    // A copy list from a layer of another mode does not paste.
    layer.mode = 3;
    EXPECT_FALSE(drafter.CanPaste());
}

TEST_F(ClipboardTest, PasteFromAnotherInstanceAndRefuseDamagedData) {
    UnitBez* unit = NewBez(layer, {0, 0});
    delete layer.SetActive(unit, false, false);
    drafter.Copy(&window);
    drafter.RenderClipboardFormat(7, &window);
    ASSERT_FALSE(host.bytes.empty());
    const std::vector<std::uint8_t> good = host.bytes;

    Basis other(nullptr, -1);
    RecordingDrafter second;
    second.layer = &other;
    host.ownClipboard = false;
    ASSERT_TRUE(second.CanPaste());
    second.Paste(nullptr, nullptr, &window, nullptr, true);
    EXPECT_EQ(Units(other), 1);
    EXPECT_EQ(other.ObjectCount(), 5);
    EXPECT_EQ(second.groups.size(), 1u);

    // Damaged bytes: nothing came, no undo group, the layer unchanged.
    for (std::size_t cut : {good.size() / 2, std::size_t{3}}) {
        host.bytes.assign(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        second.Paste(nullptr, nullptr, &window, nullptr, true);
        EXPECT_EQ(other.ObjectCount(), 5);
        EXPECT_EQ(second.groups.size(), 1u);
    }

    // Into a text layer, Bezier units do not survive: nothing is inserted.
    host.bytes = good;
    other.mode = 3;
    const std::int32_t before = other.ObjectCount();
    second.Paste(nullptr, nullptr, &window, nullptr, true);
    EXPECT_EQ(other.ObjectCount(), before);
    second.groups.clear();
}

TEST_F(ClipboardTest, ClearDeletesTheSelectionWithItsPointsAndUndoes) {
    UnitBez* unit = NewBez(layer, {0, 0});
    NewBez(layer, {20, 0});
    // The unit and one of its points selected: removing the unit takes the
    // point with it before the walk reaches it.
    delete layer.SetActive(unit, false, false);
    delete layer.SetActive(unit->GetPoint(3), false, false);
    drafter.Clear(nullptr, true);
    // The second figure, a unit with its four points, is all that remains; undoing restores both
    // figures, ten objects.
    EXPECT_EQ(Units(layer), 1);
    EXPECT_EQ(layer.ObjectCount(), 5);
    ASSERT_EQ(drafter.groups.size(), 1u);
    drafter.groups[0]->Flip();
    EXPECT_EQ(Units(layer), 2);
    EXPECT_EQ(layer.ObjectCount(), 10);

    // Without undo the removed objects are freed once the walk is done.
    drafter.groups.clear();
    // Without undo the records go to Clear's local array, freed when it returns; the unit and its
    // points leave the layer and no group is pushed.
    Basis fresh(nullptr, -1);
    drafter.layer = &fresh;
    UnitBez* a = NewBez(fresh, {0, 0});
    delete fresh.SetActive(a, false, false);
    delete fresh.SetActive(a->GetPoint(0), false, false);
    drafter.Clear(nullptr, false);
    EXPECT_EQ(fresh.ObjectCount(), 0);
    EXPECT_TRUE(drafter.groups.empty());
    drafter.layer = &layer;
}

TEST_F(ClipboardTest, OneTextAlsoGoesOutAsPlainTextTwoDoNot) {
    UnitBez* a = NewBez(layer, {0, 0});
    UnitBez* b = NewBez(layer, {20, 0});
    auto* first = new AttrString;
    first->SetAlternateText("abc");
    layer.Insert(first);
    a->SetAttr(first, 0);
    auto* second = new AttrString;
    layer.Insert(second);
    b->SetAttr(second, 0);

    // Copying a alone also copies its attribute, the only text, so its alternate text goes out as
    // plain text.
    delete layer.SetActive(a, false, false);
    drafter.Copy(&window);
    ASSERT_EQ(host.CallsOf("SetClipboardText").size(), 1u);
    EXPECT_EQ(host.CallsOf("SetClipboardText")[0].text, "abc");

    // Now a and b are both selected: two texts in the copy list, so Copy sends strokes again but
    // no plain text.
    delete layer.SetActive(b, false, false);
    drafter.Copy(&window);
    EXPECT_EQ(host.CallsOf("SetClipboardText").size(), 1u);
    EXPECT_EQ(host.CallsOf("CopyStroke").size(), 2u);
}

}  // namespace
}  // namespace VQ::FStroke
