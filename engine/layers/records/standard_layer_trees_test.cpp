/*
 * Checks the builders against the real tiled layer kinds, since the fixture installs the tiled
 * N-bit maker and the blend kernels. The tests cover the standard document's shape, names,
 * visibility and root links; the picture document's kind, plane count and mask for both RGB and
 * CMYK; and whether plane layers get a mask and companion only when asked.
 */
#include "engine/layers/records/standard_layer_trees.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/testing/tiled_layer_test.h"

namespace VQ {
namespace {

using StandardLayerTreesTest = testing_layers::TiledLayerTest;

bool NameIs(FBitmap* layer, const char* name) {
    // A null layer never matches. A name with no data compares as the empty string, so an unnamed
    // layer matches "".
    return layer && std::strcmp(layer->name.Data() ? layer->name.Data() : "", name) == 0;
}

TEST_F(StandardLayerTreesTest, StandardDocumentHasDataSystemAndHiddenSelect) {
    std::unique_ptr<FBitmapRoot> root(NewStandardDocument(10, 20));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->width, 10);
    EXPECT_EQ(root->height, 20);
    ASSERT_EQ(root->GetChildCount(), 2);
    FBitmap* data = root->GetChild(0);
    FBitmap* system = root->GetChild(1);
    EXPECT_TRUE(NameIs(data, "Data"));
    EXPECT_TRUE(NameIs(system, "System"));
    EXPECT_EQ(data->GetChildCount(), 0);
    ASSERT_EQ(system->GetChildCount(), 1);
    FBitmap* select = system->GetChild(0);
    EXPECT_TRUE(NameIs(select, "Select"));
    EXPECT_FALSE(select->visible);
    EXPECT_TRUE(system->visible);
    // Select sits two levels below the root, yet its root pointer is the document root.
    EXPECT_EQ(select->root, root.get());
}

TEST_F(StandardLayerTreesTest, PictureDocumentPutsAnUnnamedPictureInData) {
    for (bool cmyk : {false, true}) {
        std::unique_ptr<FBitmapRoot> root(NewPictureDocument(70, 30, true, 8, cmyk));
        ASSERT_TRUE(root);
        FBitmap* data = root->GetChild(0);
        ASSERT_EQ(data->GetChildCount(), 1);
        FBitmap* picture = data->GetChild(0);
        // The expected kind comes from a throwaway 1x1 layer of each type, so the test follows
        // whatever GetKind reports rather than a hard-coded constant.
        EXPECT_EQ(picture->GetKind(), cmyk ? FBitmapCMYK(1, 1, 1, 8, false).GetKind()
                                           : FBitmapRGB(1, 1, 1, 8, false).GetKind());
        EXPECT_EQ(picture->GetPlaneCount(), cmyk ? 4 : 3);
        EXPECT_TRUE(NameIs(picture, ""));
        EXPECT_EQ(picture->width, 70);
        ASSERT_TRUE(picture->mask);
        // withMask was true, so a mask exists and reads 0, while the companion was not requested
        // and stays null.
        EXPECT_EQ(picture->mask->GetValue({5, 5}), 0);
        EXPECT_EQ(picture->companion, nullptr);
    }
}

TEST_F(StandardLayerTreesTest, PlaneLayersTakeMaskAndCompanionOnRequest) {
    std::unique_ptr<FBitmapRGB> plain(NewRGBLayer(8, 8, false, false, 16));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->mask, nullptr);
    EXPECT_EQ(plain->companion, nullptr);
    // Both flags are set, so the companion reads 0xFFFF and the mask reads 0 at any sample, here
    // (3,3).
    std::unique_ptr<FBitmapCMYK> both(NewCMYKLayer(8, 8, true, true, 8));
    ASSERT_TRUE(both);
    ASSERT_TRUE(both->companion);
    EXPECT_EQ(both->companion->GetValue({3, 3}), 0xFFFF);
    ASSERT_TRUE(both->mask);
    EXPECT_EQ(both->mask->GetValue({3, 3}), 0);
    std::unique_ptr<FBitmapGroup> group(NewGroupLayer(5, 6));
    ASSERT_TRUE(group);
    // The flags value 1 is the one NewGroupLayer passes to the constructor.
    EXPECT_EQ(group->flags, 1);
}

}  // namespace
}  // namespace VQ
