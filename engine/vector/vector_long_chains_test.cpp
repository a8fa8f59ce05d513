// Layers whose objects reach each other in very long chains (a path of
// 100,000 segments through shared points, each segment linked to the next)
// and pictures nested as deep as a paste may bring: pasting, clearing,
// cutting, undoing and redoing them must not run the stack out. The walks
// run on a thread with a small stack, so that a walk that recursed once per
// link would fail here and not only on larger data.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/archive.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/testing/recording_host.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_bitmap.h"
#include "engine/vector/fstroke_drafter.h"
#include "engine/vector/fstroke_edit_undo.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/vector_codec.h"

namespace vector_long_chains_test {
namespace {

using namespace VQ;
using namespace VQ::FStroke;
using FPoint = TmpPoint<float>;

constexpr int kChainLinks = 100000;
// The records around a layer in a tree (its root's and its own): a pasted
// picture may nest the rest of the readers' depth.
constexpr int kPasteNesting = kMaxLayerRecordDepth - 2;
// Enough for the walks that are bounded by the readers' nesting; far too
// little for one frame per link of the chains.
constexpr std::size_t kSmallStack = std::size_t{2} << 20;

// Runs the body on a thread of its own with the given stack; a failure
// inside is reported here.
void RunWithStack(std::size_t bytes, const std::function<void()>& body) {
    struct Call {
        const std::function<void()>* body;
        std::exception_ptr error;
    } call{&body, nullptr};
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
    pthread_t thread;
    const int started = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            auto* c = static_cast<Call*>(p);
            try {
                (*c->body)();
            } catch (...) {
                c->error = std::current_exception();
            }
            return nullptr;
        },
        &call);
    pthread_attr_destroy(&attr);
    ASSERT_EQ(started, 0);
    pthread_join(thread, nullptr);
    if (call.error) std::rethrow_exception(call.error);
}

// A picture that is a group in a group ... levels records deep.
FBitmap* NestedGroups(int levels) {
    auto* top = new FBitmapGroup(8, 8, 0);
    FBitmap* at = top;
    for (int i = 1; i < levels; ++i) {
        auto* g = new FBitmapGroup(8, 8, 0);
        at->AddChild(g, false);
        at = g;
    }
    return top;
}

Pt* NewPt(Basis& layer, FPoint at) {
    auto* p = new Pt(&layer, at);
    layer.Insert(p);
    return p;
}

// One open path of `links` straight segments, each using the end point of
// the one before and linked to the next, and one segment showing a picture
// nested pictureLevels deep (none for 0).
std::unique_ptr<Basis> ChainLayer(int links, int pictureLevels) {
    auto layer = std::make_unique<Basis>(nullptr, -1);
    Pt* from = NewPt(*layer, {0, 0});
    UnitBez* before = nullptr;
    for (int i = 0; i < links; ++i) {
        Pt* to = NewPt(*layer, {static_cast<float>(i % 1000 + 1), static_cast<float>(i / 1000)});
        auto* unit = new UnitBez(from, from, to, to, layer.get());
        layer->Insert(unit);
        if (before) {
            before->InsertInPathAfter(unit);
            before->SetLinked(unit);
        }
        before = unit;
        from = to;
    }
    if (pictureLevels > 0) {
        auto* picture = new Bitmap(NestedGroups(pictureLevels));
        layer->Insert(picture);
        auto* shows = new AttrBitmap(picture);
        layer->Insert(shows);
        auto* frame = new UnitBez(NewPt(*layer, {0, 200}), NewPt(*layer, {4, 200}), NewPt(*layer, {8, 200}),
                                  NewPt(*layer, {8, 208}), layer.get());
        layer->Insert(frame);
        frame->SetAttr(shows, 0);
    }
    return layer;
}

std::vector<std::uint8_t> Written(Basis& layer) {
    BuffArc arc(1 << 24, 1 << 24);
    arc.SetVersion(kArchiveVersionNewest);
    WriteLayerRecord(arc, &layer);
    return std::vector<std::uint8_t>(arc.Data(), arc.Data() + arc.Size());
}

Basis* Read(const std::vector<std::uint8_t>& bytes) {
    MemArc arc(static_cast<const void*>(bytes.data()), static_cast<std::int32_t>(bytes.size()));
    return ReadLayerRecord(arc);
}

class ClipHost : public Testing::RecordingHost {
public:
    Basis* PasteStroke(WindowHandle, bool) override { return bytes.empty() ? nullptr : Read(bytes); }
    std::vector<std::uint8_t> bytes;
};

class RecordingDrafter : public Drafter {
public:
    void PushUndo(Owner, UndoAry* undo) override { groups.emplace_back(undo); }
    std::vector<std::unique_ptr<UndoAry>> groups;
};

int Units(const Basis& layer) {
    int n = 0;
    for (Base* b = layer.First(); b; b = layer.After(b)) n += b->IsUnit();
    return n;
}

// A few units along the chain, the picture's among them, and one point
// between two segments.
void SelectAlongTheChain(Basis& layer) {
    delete layer.DeactivateAll(false);
    BaseList picked(0, kArrayGrowStep);
    int k = 0;
    Base* shared = nullptr;
    for (Base* b = layer.First(); b; b = layer.After(b)) {
        if (!b->IsUnit()) continue;
        if (k == 0 || k == kChainLinks / 2 || k == kChainLinks - 1 || k == kChainLinks) picked.Add(b);
        if (k == kChainLinks / 4) shared = static_cast<Unit*>(b)->GetPoint(3);
        ++k;
    }
    if (shared) picked.Add(shared);
    delete layer.ActivateList(picked, false);
}

// Cut and undo; then Clear, undo and redo: the layer ends without what
// was cleared.
void CutAndClearWithUndo(Basis& layer, RecordingDrafter& drafter, int units) {
    drafter.layer = &layer;
    int window = 0;
    SelectAlongTheChain(layer);
    drafter.Cut(nullptr, &window, true);
    const int left = Units(layer);
    EXPECT_LT(left, units);
    EXPECT_FALSE(drafter.copyList.IsEmpty());
    ASSERT_FALSE(drafter.groups.empty());
    drafter.groups.back()->Flip();
    EXPECT_EQ(Units(layer), units);

    SelectAlongTheChain(layer);
    drafter.Clear(nullptr, true);
    EXPECT_EQ(Units(layer), left);
    UndoAry& clear = *drafter.groups.back();
    clear.Flip();
    EXPECT_EQ(Units(layer), units);
    clear.Flip();
    EXPECT_EQ(Units(layer), left);
    drafter.layer = nullptr;
}

class LongChains : public ::testing::Test {
protected:
    void SetUp() override {
        InstallVectorCodec();
        VQGlobal::Init(&host, 0);
    }
    void TearDown() override { VQGlobal::Init(nullptr, 0); }
    // Edit > paste of the clip (written bytes, as another instance puts them
    // on the clipboard) into the drafter's layer.
    void Paste(std::vector<std::uint8_t> clip, RecordingDrafter& drafter) {
        host.bytes = std::move(clip);
        host.clipboardStroke = true;
        const FPoint at{10, 10};
        drafter.Paste(nullptr, &at, nullptr, nullptr, true);
    }
    ClipHost host;
};

TEST_F(LongChains, PastedClearedCutUndoneAndRedoneOnASmallStack) {
    RunWithStack(kSmallStack, [&] {
        const int units = kChainLinks + 1;
        // The chain pasted whole as a clip from another instance; the paste
        // undone and redone.
        Basis layer(nullptr, -1);
        RecordingDrafter drafter;
        drafter.layer = &layer;
        Paste(Written(*ChainLayer(kChainLinks, kPasteNesting)), drafter);
        ASSERT_EQ(Units(layer), units);
        ASSERT_EQ(drafter.groups.size(), 1u);
        drafter.groups[0]->Flip();
        EXPECT_EQ(Units(layer), 0);
        drafter.groups[0]->Flip();
        EXPECT_EQ(Units(layer), units);

        // The layer now holding the chain: parts of it cut and cleared, the
        // picture among them; the cut copies render as a clip.
        CutAndClearWithUndo(layer, drafter, units);
        drafter.layer = &layer;
        drafter.RenderClipboardFormat(1, nullptr);
        drafter.layer = nullptr;
        drafter.groups.clear();
    });
}

TEST_F(LongChains, APastedPictureNestsNoDeeperThanALayerInATreeCanHoldIt) {
    for (const int levels : {kPasteNesting, kPasteNesting + 1}) {
        Basis layer(nullptr, -1);
        RecordingDrafter drafter;
        drafter.layer = &layer;
        Paste(Written(*ChainLayer(1, levels)), drafter);
        EXPECT_EQ(Units(layer), levels == kPasteNesting ? 2 : 0) << levels;
        drafter.layer = nullptr;
    }
    // Read outside a paste, the deeper clip is within the reader's limit.
    std::unique_ptr<Basis> read(Read(host.bytes));
    EXPECT_TRUE(read);
}

TEST_F(LongChains, ALinkToAnObjectThatIsGoneNamesNothing) {
    // A mesh unit that a converting paste removes, linked from a segment it
    // keeps: the segment's link must not outlive the mesh.
    Basis source(nullptr, -1);
    Pt* p[4];
    for (int i = 0; i < 4; ++i) p[i] = NewPt(source, {static_cast<float>(i), 0});
    auto* segment = new UnitBez(p[0], p[1], p[2], p[3], &source);
    source.Insert(segment);
    delete source.InsertString({5, 5}, "x", nullptr, nullptr, false, false);
    Base* mesh = nullptr;
    for (Base* b = source.First(); b; b = source.After(b))
        if (b->Kind() == KindUnitMesh) mesh = b;
    ASSERT_TRUE(mesh);
    segment->SetLinked(mesh);

    Basis layer(nullptr, 0);  // keeps segments, removes meshes
    RecordingDrafter drafter;
    drafter.layer = &layer;
    Paste(Written(source), drafter);
    ASSERT_EQ(Units(layer), 1);
    auto* pasted = static_cast<Unit*>(layer.ActiveObjects()[0]);
    EXPECT_EQ(pasted->Linked(), nullptr);
    pasted->MarkDirty();
    drafter.layer = nullptr;

    // Taken out of the layer, the linked object is written as none; deleted,
    // it is no longer named at all.
    UndoAry* removal = RemoveObject(&source, mesh, true, true);
    EXPECT_EQ(segment->Linked(), mesh);
    std::unique_ptr<Basis> back(Read(Written(source)));
    ASSERT_TRUE(back);
    for (Base* b = back->First(); b; b = back->After(b)) {
        if (b->IsUnit()) {
            EXPECT_EQ(static_cast<Unit*>(b)->Linked(), nullptr);
        }
    }
    delete removal;
    EXPECT_EQ(segment->Linked(), nullptr);
    segment->MarkDirty();
}

TEST_F(LongChains, AnInsertedPictureCarriesNoLayersOfItsOwn) {
    // A picture whose pixels carry a vector layer (itself holding pictures)
    // is inserted flattened: inserting cannot nest layers deeper than a
    // reader takes.
    FBitmapRGB picture(20, 10, 0, 8, true);
    picture.vectorModel = ChainLayer(1, 1).release();
    Basis layer(nullptr, -1);
    delete layer.InsertBitmap({10, 10}, &picture, false, false);
    FBitmap* inserted = nullptr;
    for (Base* b = layer.First(); b; b = layer.After(b))
        if (b->IsBitmap()) inserted = static_cast<Bitmap*>(b)->Picture();
    ASSERT_TRUE(inserted);
    EXPECT_EQ(inserted->vectorModel, nullptr);
    EXPECT_EQ(inserted->width, 20);
}

}  // namespace
}  // namespace vector_long_chains_test
