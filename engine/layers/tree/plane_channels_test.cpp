// Rectangle channel reads and writes through plane sets, and the small
// square reads, on the tiled and the multi-plane kinds.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/layers/compose/coverage_plane.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/testing/layer_fixtures.h"
#include "engine/layers/tiles/tiled_bitmap.h"

namespace VQ {
namespace plane_channels_test {

using layer_fixtures::RecordingCache;

// AddCopy shares the source's storage, so ShareCount is 2, and the copy's first write separates
// them. Source sample 3 is (3, 0) because row 0 comes first, so it keeps 9. AddEmpty planes take
// the set's width, have no data and hold the given uniform. Clear empties the set and drops each
// plane's data.
TEST(CoveragePlaneSets, ClearAddEmptyAndCopies) {
    CoveragePlane16Set set;
    set.width = 20;
    set.height = 10;
    CoveragePlane16 source(5, 5, 7);
    source.WritableData()[3] = 9;
    set.AddCopy(source);
    EXPECT_EQ(source.ShareCount(), 2);  // shared until either writes
    set.At(0)->WritableData()[3] = 1;
    EXPECT_EQ(source.At(3, 0), 9);
    // One plane is already in, so the first three calls fill the set to four planes and the last
    // two return null.
    for (int i = 0; i < 5; ++i) set.AddEmpty(3);
    EXPECT_EQ(set.count, 4);            // full: the fifth is refused
    EXPECT_EQ(set.AddEmpty(), nullptr);
    EXPECT_EQ(set.At(3)->width, 20);
    EXPECT_EQ(set.At(3)->data, nullptr);
    EXPECT_EQ(set.At(3)->uniform, 3);
    set.Clear();
    EXPECT_EQ(set.count, 0);
    EXPECT_EQ(set.At(0)->data, nullptr);

    CoveragePlane8Set set8;
    set8.width = 4;
    set8.height = 4;
    CoveragePlane8* p = set8.AddEmpty(255);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->At(3, 3), 255);
    set8.Clear();
    EXPECT_EQ(set8.count, 0);
}

// Every typed test runs once on the 8-bit tiled kind and once on the 16-bit tiled kind.
template <class Layer>
class TiledChannelsTest : public ::testing::Test {};
using Kinds = ::testing::Types<FBitmap8Bit, FBitmap16Bit>;
TYPED_TEST_SUITE(TiledChannelsTest, Kinds);

// The read copies a 30 x 10 rectangle from layer (250, 10) into the buffer at (5, 2). Layer pixel
// (260, 12) therefore lands at (260-250+5, 12-10+2) = (15, 4). The stale count of 3 leaves one
// plane, and the set's width of 40 is kept. 0xABAB reads back whole on both kinds.
TYPED_TEST(TiledChannelsTest, SixteenBitSetsGoThroughTheFirstPlane) {
    TypeParam layer(300, 100, 0);
    layer.SetValueRaw({260, 12}, 0xABAB, false);
    CoveragePlane16Set set;
    set.width = 40;
    set.height = 20;
    set.count = 3;  // a stale set: it becomes one plane
    set.At(0)->WritableData();
    layer.ReadRectChannelsRaw({250, 10}, {5, 2}, 30, 10, set);
    ASSERT_EQ(set.count, 1);
    EXPECT_EQ(set.At(0)->width, 40);
    EXPECT_EQ(set.At(0)->At(15, 4), 0xABAB);
    EXPECT_EQ(set.At(0)->At(16, 4), 0);

    CoveragePlane16Set empty;
    // A set with no planes writes nothing, so the layer stays 0.
    layer.WriteRectChannelsRaw({0, 0}, {0, 0}, 10, 10, empty, false);
    EXPECT_EQ(layer.GetValueRaw({0, 0}), 0);

    CoveragePlane16Set source;
    source.width = source.height = 8;
    source.AddEmpty(0x5A5A);
    // A 4 x 3 write at (254, 60) covers x 254..257 and y 60..62. (258, 62) and (257, 63) are the
    // first pixels just past it.
    layer.WriteRectChannelsRaw({254, 60}, {0, 0}, 4, 3, source, false);
    EXPECT_EQ(layer.GetValueRaw({257, 62}), 0x5A5A);
    EXPECT_EQ(layer.GetValueRaw({258, 62}), 0);
    EXPECT_EQ(layer.GetValueRaw({257, 63}), 0);
}

// Each test starts with a 64 x 64 RGB layer whose plane 1 is moved to (10, 5).
class MultiPlaneChannelsTest : public ::testing::Test {
protected:
    // Plane 1 sits at (10, 5) inside the layer.
    MultiPlaneChannelsTest() : rgb(64, 64, 0, 16, true) { rgb.GetPlane(1)->offset = {10, 5}; }
    FBitmapRGB rgb;
};

// Plane 1's pixel (3, 4) shows at buffer (3+10, 4+5) = (13, 9), and its buffer (3, 4) stays 0. The
// hidden plane 2 still takes its slot, as a dataless plane of uniform 0.
TEST_F(MultiPlaneChannelsTest, ReadsTakeEachPlaneAtItsOffset) {
    rgb.GetPlane(0)->SetValueRaw({3, 4}, 0x1111, false);
    rgb.GetPlane(1)->SetValueRaw({3, 4}, 0x2222, false);
    rgb.GetPlane(2)->SetValueRaw({3, 4}, 0x3333, false);
    rgb.GetPlane(2)->visible = false;

    CoveragePlane16Set set;
    set.width = set.height = 32;
    rgb.ReadRectChannelsRaw({0, 0}, {0, 0}, 32, 32, set);
    ASSERT_EQ(set.count, 3);
    EXPECT_EQ(set.At(0)->At(3, 4), 0x1111);
    EXPECT_EQ(set.At(1)->At(13, 9), 0x2222);
    EXPECT_EQ(set.At(1)->At(3, 4), 0);
    EXPECT_EQ(set.At(2)->data, nullptr);  // hidden: uniform 0
    EXPECT_EQ(set.At(2)->uniform, 0);

    // A read reaching past plane 1's right and bottom edges stops there.
    CoveragePlane8Set set8;
    set8.width = set8.height = 16;
    // Buffer (15, 15) is layer (65, 65), past the 64-pixel layer, so it reads 0.
    rgb.ReadRectChannels8Raw({50, 50}, {0, 0}, 16, 16, set8);
    ASSERT_EQ(set8.count, 3);
    EXPECT_EQ(set8.At(1)->At(15, 15), 0);
    // The 8-bit read keeps the high byte, so 0x2222 becomes 0x22.
    rgb.ReadRectChannels8Raw({10, 5}, {0, 0}, 16, 16, set8);
    EXPECT_EQ(set8.At(1)->At(3, 4), 0x22);
}

// Plane 2 is not editable and stays 0. Plane 1 receives the buffer shifted by its offset, so layer
// (40, 40) is its (30, 35). (62, 40) is layer (72, 45), one column past the buffer, and (29, 35)
// is one column before it. Each cache logs exactly one invalidation for the whole write.
TEST_F(MultiPlaneChannelsTest, WritesGoToVisibleEditablePlanesAndInvalidateOnce) {
    rgb.GetPlane(2)->editable = false;
    RecordingCache layerCache, planeCache;
    rgb.AddCache(&layerCache, false);
    rgb.GetPlane(1)->AddCache(&planeCache, false);

    CoveragePlane16Set set;
    set.width = set.height = 32;
    set.AddEmpty(0x1000);
    set.AddEmpty(0x2000);
    set.AddEmpty(0x3000);
    rgb.WriteRectChannelsRaw({40, 40}, {0, 0}, 32, 32, set, true);
    FBitmap* p0 = rgb.GetPlane(0);
    FBitmap* p1 = rgb.GetPlane(1);
    EXPECT_EQ(p0->GetValueRaw({40, 40}), 0x1000);
    EXPECT_EQ(p0->GetValueRaw({63, 63}), 0x1000);
    EXPECT_EQ(p0->GetValueRaw({39, 40}), 0);
    EXPECT_EQ(p1->GetValueRaw({30, 35}), 0x2000);   // layer (40, 40)
    EXPECT_EQ(p1->GetValueRaw({61, 63}), 0x2000);   // layer (71, 68): the buffer's last column
    EXPECT_EQ(p1->GetValueRaw({62, 40}), 0);
    EXPECT_EQ(p1->GetValueRaw({29, 35}), 0);
    EXPECT_EQ(rgb.GetPlane(2)->GetValueRaw({50, 50}), 0);
    EXPECT_EQ(layerCache.log.size(), 1u);
    EXPECT_EQ(planeCache.log.size(), 1u);
    EXPECT_EQ(p1->parent, &rgb);

    // 8-bit buffers, and a plane whose part is empty does not steal the one
    // invalidation that reaches the layer.
    layerCache.log.clear();
    CoveragePlane8Set set8;
    set8.width = set8.height = 4;
    set8.AddEmpty(0x44);
    set8.AddEmpty(0x55);
    // The square covers layer x 2..5 and plane 1 starts at x 10, so plane 1 gets nothing. Plane
    // 0's 8-bit 0x44 reads back as 0x4444. The layer cache still logs one entry.
    rgb.WriteRectChannels8Raw({2, 2}, {0, 0}, 4, 4, set8, true);  // left of plane 1
    EXPECT_EQ(p0->GetValueRaw({5, 5}), 0x4444);
    EXPECT_EQ(layerCache.log.size(), 1u);
    // The caches are locals and rgb is a fixture member that outlives them, so both are detached
    // here.
    rgb.RemoveCache(&layerCache, false, false);
    p1->RemoveCache(&planeCache, false, false);
}

// Each square holds its plane's samples row by row, with the planes in slot order: 3 planes x 4 =
// 12. For the 2 x 2 at (20, 10), index 3 is (21, 11), so plane 0 and plane 1 (its (11, 6)) show
// there, and plane 2 shows at index 0. Plane 1's (0, 0) is layer (10, 5), outside the square.
TEST_F(MultiPlaneChannelsTest, SquaresPerPlaneInSlotOrder) {
    rgb.GetPlane(0)->SetValueRaw({21, 11}, 0x0101, false);
    rgb.GetPlane(1)->SetValueRaw({11, 6}, 0x0202, false);  // layer (21, 11)
    rgb.GetPlane(1)->SetValueRaw({0, 0}, 0x0303, false);   // layer (10, 5)
    rgb.GetPlane(2)->SetValueRaw({20, 10}, 0x0404, false);
    std::uint16_t two[12];
    rgb.Get2x2Raw({20, 10}, two);
    const std::uint16_t want2[12] = {0, 0, 0, 0x0101, 0, 0, 0, 0x0202, 0x0404, 0, 0, 0};
    EXPECT_EQ(std::vector<std::uint16_t>(two, two + 12), std::vector<std::uint16_t>(want2, want2 + 12));

    // Straddling plane 1's top-left corner: only its inside pixel is read.
    rgb.GetPlane(2)->visible = false;
    std::uint16_t four[48];
    // Plane 1's 16 samples start at 16. Layer (10, 5) is dx 2, dy 1 from (8, 4), hence 16 + 1*4 +
    // 2. The square's pixels left of or above the plane read 0.
    rgb.Get4x4Raw({8, 4}, four);
    EXPECT_EQ(four[16 + 1 * 4 + 2], 0x0303);
    for (int i = 32; i < 48; ++i) EXPECT_EQ(four[i], 0) << i;  // hidden

    // Even with no planes to read, the call overwrites the preset 1 at index 3 with 0.
    FBitmapMLT none(8, 8, 0);
    std::uint16_t one[4] = {1, 1, 1, 1};
    none.Get2x2Raw({0, 0}, one);
    EXPECT_EQ(one[3], 0);
}

}  // namespace plane_channels_test
}  // namespace VQ
