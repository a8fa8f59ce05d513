/*
 * Checks the base layer node: constructor defaults, the neutral results of base virtual
 * operations, and listener registration and event dispatch up the parent chain. Further tests
 * cover references that forget deleted or removed layers, tree linking (root pointers, planes,
 * active children), bounds, attribute setters that notify only on change, N-bit creation, guides
 * and caches. The fixtures TestLayer, TestRoot, RecordingListener and RecordingCache come from
 * layer_fixtures. Tests that change the global N-bit maker restore it before returning.
 */
#include "engine/layers/tree/fbitmap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/layers/tree/change_map.h"
#include "engine/layers/testing/layer_fixtures.h"

namespace VQ {
namespace {

using namespace VQ::layer_fixtures;


// A default-constructed layer is unbounded with width 0; the sized layer shows the defaults for
// blend type, opacity, flags, ink and color-space view.
TEST(LayerNode, ConstructorsAndDefaults) {
    TestLayer unbounded;
    TestLayer bounded(100, 50);
    EXPECT_TRUE(unbounded.IsUnbounded());
    EXPECT_EQ(unbounded.width, 0);
    EXPECT_FALSE(bounded.IsUnbounded());
    EXPECT_EQ(bounded.blendType, 1);
    EXPECT_EQ(bounded.opacity, 0xFFFF);
    EXPECT_TRUE(bounded.visible && bounded.editable);
    EXPECT_EQ(bounded.ink.mode, ColorModeGray);
    EXPECT_EQ(bounded.ink.value, 0xFFFF);
    EXPECT_EQ(bounded.ink.rgb.red, 0xFFFF);
    ASSERT_NE(bounded.colorSpaceView, nullptr);
    EXPECT_EQ(bounded.colorSpaceView->OwnerLayer(), &bounded);
    EXPECT_EQ(bounded.GetColorSpace().Mode(), ColorModeGray);
    EXPECT_FALSE(bounded.colorSpaceDirty);
}

TEST(LayerNode, BaseDefaultsOfTheVirtualOperations) {
    TestLayer layer(64, 64, LayerKindRGB);
    // The base operations refuse exchange even with the same layer, report no planes, and return
    // mixed fill and zero data size. CreateCopy keeps the kind and size.
    EXPECT_FALSE(layer.IsExchangeable(&layer));
    EXPECT_FALSE(layer.IsMLT() || layer.IsIndex() || layer.IsReservedKind() || layer.HasPixelStore());
    EXPECT_EQ(layer.GetMaxPlanes(), 0);
    EXPECT_EQ(layer.AddPlane(), 0);
    EXPECT_EQ(layer.GetAreaFillState({0, 0}, 0), kFillMixed);
    EXPECT_EQ(layer.GetDataSize(), 0);
    std::uint16_t four[4] = {1, 2, 3, 4};
    // The output is preset to nonzero values so that a base call leaving it untouched would fail.
    layer.Get2x2Raw({0, 0}, four);
    EXPECT_EQ(four[0] | four[1] | four[2] | four[3], 0);
    std::unique_ptr<FBitmap> copy(layer.CreateCopy(FBitmap::CopyOptions(), nullptr));
    EXPECT_EQ(copy->GetKind(), LayerKindRGB);
    EXPECT_EQ(copy->width, 64);
}

TEST(LayerNode, UniformAlphaFollowsTheMaskOrTheDefault) {
    TestLayer tiled(64, 64);
    TestLayer group(64, 64, LayerKindGroup);
    // `a` starts at 1 to show that each true result overwrote it.
    std::uint16_t a = 1;
    EXPECT_TRUE(tiled.GetUniformAlpha(a));
    EXPECT_EQ(a, 0xFFFF);
    EXPECT_TRUE(group.GetUniformAlpha(a));
    EXPECT_EQ(a, 0);
    auto* mask = new TestLayer(64, 64);
    mask->fill = kFillMixed;
    tiled.SetMaskLayer(mask, false);
    // With a mask attached, the mask's fill decides: mixed gives false, and a uniform value such
    // as 0x1234 is reported as the layer's alpha.
    EXPECT_FALSE(tiled.GetUniformAlpha(a));
    mask->fill = 0x1234;
    EXPECT_TRUE(tiled.GetUniformAlpha(a));
    EXPECT_EQ(a, 0x1234);
}

TEST(LayerNode, PixelBitsDescendsThroughFirstNonNullPlane) {
    TestLayer multi(8, 8, LayerKindMLT);
    multi.planes = {nullptr, new TestLayer(8, 8, LayerKind1Bit)};
    // The MLT layer skips the null plane 0 and reports the depth of the 1-bit plane.
    EXPECT_EQ(multi.GetPixelBits(-1), 1);
    TestLayer group(8, 8, LayerKindGroup);
    EXPECT_EQ(group.GetPixelBits(-1), -1);
    TestLayer eight(8, 8, LayerKind8Bit);
    EXPECT_EQ(eight.GetPixelBits(0), 8);
}

TEST(LayerNode, MemoryEstimateOfAnEmptyLayer) {
    TestLayer layer(10, 10);
    // An empty 10 by 10 layer estimates 520. Passing true adds the 1 by 1 child's own 520, giving
    // 1040; false leaves children out.
    EXPECT_EQ(layer.GetMemorySize(true), 520);
    layer.AddChild(new TestLayer(1, 1), false);
    EXPECT_EQ(layer.GetMemorySize(false), 520);
    EXPECT_EQ(layer.GetMemorySize(true), 1040);
}

TEST(LayerListeners, RegistrationAndDispatchUpTheChain) {
    TestLayer parent(10, 10, LayerKindGroup);
    auto* child = new TestLayer(5, 5);
    parent.AddChild(child, false);
    RecordingListener onParent, onChild;
    // AddListener returns the new index, or -1 for a listener that is already registered.
    EXPECT_EQ(parent.AddListener(&onParent), 0);
    EXPECT_EQ(parent.AddListener(&onParent), -1);
    child->AddListener(&onChild);
    // The name change on the child reaches its own listener and also the parent's listener, with
    // the child as the event's source.
    child->SetName("a");
    ASSERT_EQ(onChild.events.size(), 1u);
    ASSERT_EQ(onParent.events.size(), 1u);
    EXPECT_EQ(onParent.events[0], (Event{LayerEventName, child, nullptr, 0}));
    // A listener registered only on the child is not found on the parent, so removal there returns
    // -1.
    EXPECT_EQ(parent.RemoveListener(&onChild), -1);
    child->RemoveListener(&onChild);
    parent.RemoveListener(&onParent);
}

TEST(LayerListeners, EveryRegisteredListenerHearsEvenWhenOneLeaves) {
    TestLayer layer(10, 10);
    RecordingListener first, second;
    first.layer = &layer;
    // `first` unregisters itself while handling the opacity event; `second` must still receive
    // that same event.
    first.removeSelfOn = LayerEventOpacity;
    layer.AddListener(&first);
    layer.AddListener(&second);
    layer.SetOpacity(5, true);
    EXPECT_EQ(first.events.size(), 1u);
    EXPECT_EQ(second.events.size(), 1u);
    EXPECT_EQ(layer.FindListener(&first), -1);
    layer.RemoveListener(&second);
}

TEST(LayerListeners, DestructionSendsDeletedThenLayerGone) {
    RecordingListener listener;
    auto* layer = new TestLayer(10, 10);
    layer->AddListener(&listener);
    delete layer;
    ASSERT_EQ(listener.events.size(), 1u);
    EXPECT_EQ(listener.events[0].code, LayerEventDeleted);
    // Deleting the layer sends one Deleted event and then a single gone notice.
    EXPECT_EQ(listener.gone, 1);
}

TEST(RefBitmapTest, ForgetsTheLayerOnDeletionOrRemoval) {
    auto* layer = new TestLayer(10, 10);
    RefBitmap a(layer), b(layer);
    delete layer;
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_EQ(b.Get(), nullptr);

    TestLayer parent(10, 10, LayerKindGroup);
    auto* child = new TestLayer(5, 5);
    parent.AddChild(child, false);
    RefBitmap c(child), d(child);
    // Removing with true clears both references and leaves the child with no listeners; the child
    // is detached, so the test deletes it.
    parent.RemoveChild(0, true);
    EXPECT_EQ(c.Get(), nullptr);
    EXPECT_EQ(d.Get(), nullptr);
    EXPECT_EQ(child->listeners.Count(), 0);
    delete child;
}

TEST(LayerTree, ChildEventsAndIndexes) {
    TestLayer parent(100, 100, LayerKindGroup);
    RecordingListener listener;
    parent.AddListener(&listener);
    auto* a = new TestLayer(10, 10);
    auto* b = new TestLayer(10, 10);
    auto* c = new TestLayer(10, 10);
    // InsertChild(-1) appends at index 1 and InsertChild(0) puts c first, so the final order is c,
    // a, b.
    EXPECT_EQ(parent.AddChild(a, true), 0);
    EXPECT_EQ(parent.InsertChild(-1, b, true), 1);
    EXPECT_EQ(parent.InsertChild(0, c, true), 0);
    EXPECT_EQ(parent[0], c);
    EXPECT_EQ(parent[2], b);
    // Each change sends the parent's event first and then the child's own. The insert event
    // carries the requested index, -1 for b.
    const std::vector<Event> expected = {
        {LayerEventChildAdded, &parent, a, 0},   {LayerEventAddedToParent, a, nullptr, 0},
        {LayerEventChildInserted, &parent, b, -1}, {LayerEventInsertedIntoParent, b, nullptr, 0},
        {LayerEventChildInserted, &parent, c, 0},  {LayerEventInsertedIntoParent, c, nullptr, 0},
    };
    EXPECT_EQ(listener.events, expected);

    listener.events.clear();
    parent.RemoveChild(1, true);
    // After c was inserted at the front, a sits at index 1, which is the index the three removal
    // events report.
    const std::vector<Event> removal = {
        {LayerEventChildRemoving, &parent, a, 1},
        {LayerEventRemovedFromParent, a, nullptr, 0},
        {LayerEventChildRemoved, &parent, a, 1},
    };
    EXPECT_EQ(listener.events, removal);
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(parent.Count(), 2);
    EXPECT_EQ(parent[1], b);
    delete a;
    parent.RemoveListener(&listener);
}

TEST(LayerTree, RootAndActiveChildrenFollowLinking) {
    TestRoot root(100, 100);
    auto* group = new TestLayer(50, 50, LayerKindGroup);
    auto* leaf = new TestLayer(10, 10);
    auto* leafMask = new TestLayer(10, 10);
    leaf->SetMaskLayer(leafMask, false);
    leaf->isActiveChild = true;
    group->AddChild(leaf, false);
    EXPECT_EQ(leaf->root, nullptr);
    // Attaching the group to the root links the root into the whole subtree, including the leaf's
    // mask, and registers the flagged leaf among the root's active children.
    root.AddChild(group, false);
    EXPECT_EQ(leaf->root, &root);
    EXPECT_EQ(leafMask->root, &root);
    EXPECT_TRUE(leaf->FindInActiveChildren());

    root.RemoveChild(0, false);
    EXPECT_EQ(leaf->root, nullptr);
    // Detaching removes the leaf from the root's active list, and re-attaching registers it again.
    EXPECT_TRUE(root.active.empty());
    EXPECT_TRUE(leaf->isActiveChild);  // survives, so moving keeps it active
    root.AddChild(group, false);
    EXPECT_TRUE(leaf->FindInActiveChildren());
}

TEST(LayerTree, PlanesLoseTheirParentWhileTheLayerIsDetached) {
    TestLayer parent(10, 10, LayerKindGroup);
    auto* multi = new TestLayer(10, 10, LayerKindMLT);
    multi->planes = {nullptr};
    auto* plane = new TestLayer(10, 10, LayerKind8Bit);
    multi->ReplacePlane(0, plane, false);
    EXPECT_TRUE(plane->isPlane);
    int index = -1;
    EXPECT_TRUE(plane->IsPlaneOfParent(&index));
    EXPECT_EQ(index, 0);
    parent.AddChild(multi, false);
    parent.RemoveChild(0, false);
    // While the MLT layer is detached its plane has no parent; re-attaching restores the plane's
    // parent to the MLT layer.
    EXPECT_EQ(plane->parent, nullptr);
    parent.AddChild(multi, false);
    EXPECT_EQ(plane->parent, multi);
}

TEST(LayerTree, UnboundedBounds) {
    TestLayer group;
    TmpRect<int> r;
    group.GetBounds(r);
    // An unbounded group with no children has invalid bounds.
    EXPECT_FALSE(r.IsValid());
    auto* empty = new TestLayer;
    empty->offset = {7, 9};
    group.AddChild(empty, false);
    group.GetBounds(r);
    // Even a sizeless child adds its offset as a single point.
    EXPECT_EQ(r, TmpRect<int>(7, 9, 7, 9));
    auto* child = new TestLayer(10, 10);
    group.AddChild(child, false);
    child->SetOffset({20, 30}, true);
    group.GetBounds(r);
    // The 10 by 10 child at {20, 30} extends the bounds to 29, 39 inclusive; once it is hidden, it
    // no longer counts.
    EXPECT_EQ(r, TmpRect<int>(7, 9, 29, 39));
    child->SetVisible(false);
    group.GetBounds(r);
    EXPECT_EQ(r, TmpRect<int>(7, 9, 7, 9));
}

TEST(LayerAttributes, SettersSendEventsOnlyOnChange) {
    TestLayer layer(10, 10);
    RecordingListener listener;
    layer.AddListener(&listener);
    // Only four calls change state: "LAYER" matches the name apart from case, the layer is already
    // editable and opaque, and the first SetSize keeps the size.
    layer.SetName("Layer");
    layer.SetName("LAYER");  // same name in other case
    layer.SetEditable(true);
    layer.SetEditable(false);
    layer.SetVisible(false);
    layer.SetOpacity(0xFFFF, true);
    layer.SetSize(10, 10);
    layer.SetSize(20, 10);
    std::vector<int> codes;
    for (const Event& e : listener.events) codes.push_back(e.code);
    EXPECT_EQ(codes, (std::vector<int>{LayerEventName, LayerEventEditable, LayerEventVisible, LayerEventSize}));
    layer.RemoveListener(&listener);
}

TEST(LayerAttributes, UnknownBlendModuleKeepsNameAndBlendsNormally) {
    TestLayer layer(10, 10);
    layer.SetBlendMode(4096, "Glow");
    EXPECT_EQ(layer.blendType, 4096);
    EXPECT_STREQ(layer.blendModuleName.Text(), "Glow");
    // The hash is the byte sum of the name's characters, truncated to uint8.
    EXPECT_EQ(layer.blendModuleHash, static_cast<std::uint8_t>('G' + 'l' + 'o' + 'w'));
    EXPECT_EQ(layer.FindOwnBlendModule(), -1);
}

TEST(LayerAttributes, ScaleReachesTheSubtree) {
    TestLayer parent(10, 10, LayerKindGroup);
    auto* child = new TestLayer(5, 5);
    auto* childMask = new TestLayer(5, 5);
    child->SetMaskLayer(childMask, false);
    parent.AddChild(child, false);
    // The scale reaches the child and its mask, and a child added later takes the parent's scale.
    parent.SetScale(180);
    EXPECT_EQ(child->scale, 180.0f);
    EXPECT_EQ(childMask->scale, 180.0f);
    auto* late = new TestLayer(5, 5);
    parent.AddChild(late, false);
    EXPECT_EQ(late->scale, 180.0f);
}

TEST(LayerMaking, CreateNBitDepths) {
    // `made` is static so that the lambda needs no capture and can convert to the NBitMaker
    // function pointer.
    static std::vector<int> made;
    const FBitmap::NBitMaker previous = FBitmap::SetNBitMaker([](int w, int h, std::uint8_t, int bits) -> FBitmap* {
        made.push_back(bits);
        return new TestLayer(w, h, bits == 1 ? LayerKind1Bit : bits == 8 ? LayerKind8Bit : LayerKind16Bit);
    });
    // Depth 4 yields nullptr without calling the maker. Depth 0 takes 16 from a 16-bit template
    // and 8 from a group template, and 1 is passed through, giving 16, 8, 1.
    EXPECT_EQ(FBitmap::CreateNBit(4, 4, 0, 4, nullptr), nullptr);
    TestLayer like16(1, 1, LayerKind16Bit);
    TestLayer likeGroup(1, 1, LayerKindGroup);
    delete FBitmap::CreateNBit(4, 4, 0, 0, &like16);
    delete FBitmap::CreateNBit(4, 4, 0, 0, &likeGroup);
    delete FBitmap::CreateNBit(4, 4, 0, 1, nullptr);
    EXPECT_EQ(made, (std::vector<int>{16, 8, 1}));

    TestLayer layer(30, 20);
    // ResetMask(0xFFFF, 8) builds a mask at the layer's size, parented to the layer. ResetMask(0,
    // 3) leaves no mask.
    layer.ResetMask(0xFFFF, 8);
    ASSERT_NE(layer.mask, nullptr);
    EXPECT_EQ(layer.mask->width, 30);
    EXPECT_EQ(layer.mask->parent, &layer);
    layer.ResetMask(0, 3);
    EXPECT_EQ(layer.mask, nullptr);
    FBitmap::SetNBitMaker(previous);
}

TEST(LayerGuides, RowsOwnTheirGuides) {
    struct TestGuide : FBitmap::Guide {
        FBitmap::Guide* Clone() const override { return new TestGuide; }
    };
    TestLayer layer(10, 10);
    FBitmap::GuideRow list;
    auto* g = new TestGuide;
    g->geometry[2] = 42;
    list.Add(g);
    // AddGuides takes the guides and empties the list, freeing its storage too. It creates row 2,
    // and rows below it exist but are empty.
    layer.AddGuides(list, 2, true);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
    ASSERT_NE(layer.GetGuideRow(2), nullptr);
    EXPECT_EQ(layer.GetGuideRow(0)->Count(), 0);
    // Copying a row clones each guide, keeping its geometry. The clones belong to the copy, so the
    // test deletes them.
    FBitmap::GuideRow copy(*layer.GetGuideRow(2));
    EXPECT_EQ(copy[0]->geometry[2], 42);
    EXPECT_NE(copy[0], g);
    for (auto* c : copy) delete c;
    // ClearGuides returns the number of guides removed, and 0 for a row that does not exist.
    EXPECT_EQ(layer.ClearGuides(2, true), 1);
    EXPECT_EQ(layer.ClearGuides(9, true), 0);
}

TEST(LayerCaches, AttachAndDetach) {
    TestLayer layer(10, 10);
    RecordingListener listener;
    layer.AddListener(&listener);
    auto* cache = new RecordingCache;
    // Like listeners, a cache added twice returns -1 the second time. Only the successful add and
    // remove send events, so two events arrive.
    EXPECT_EQ(layer.AddCache(cache, true), 0);
    EXPECT_EQ(layer.AddCache(cache, true), -1);
    EXPECT_TRUE(layer.RemoveCache(cache, true, true));
    EXPECT_FALSE(layer.RemoveCache(cache, false, true));
    ASSERT_EQ(listener.events.size(), 2u);
    EXPECT_EQ(listener.events[0].code, LayerEventCacheAdded);
    EXPECT_EQ(listener.events[1].code, LayerEventCacheRemoved);
    layer.RemoveListener(&listener);
}

}  // namespace
}  // namespace VQ
