/*
 * Checks the key hash arithmetic, face matching without regard to case, and eviction order under
 * the byte budget. The contour lists have a chosen point count, and each point is charged 8.
 */
#include "platform/glyph_cache.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// One polygon of n points along the x axis, so storing it charges 8 * n.
VQ::TmpPolyPolygon<float> Points(int n) {
    VQ::TmpPolyPolygon<float> list;
    VQ::TmpPolygon<float> poly;
    for (int i = 0; i < n; ++i) poly.Add(VQ::TmpPoint<float>(static_cast<float>(i), 0));
    list.Add(poly);
    return list;
}

TEST(GlyphCache, KeyHashSumsSignedFaceBytesAndSizes) {
    // 'A' (65) + 0x82 (-126) + (300 >> 8) + 3 + 300 + 1 + 1 = 245.
    const GlyphKey k = GlyphKey::Make("A\x82", 300, true, 1, 3);
    EXPECT_EQ(k.hash, 245);
    EXPECT_EQ(GlyphCache::BucketOf(k, 0x8140), (245 + 0x81 + 0x8140) & 0xFF);
}

TEST(GlyphCache, FacesMatchWithoutRegardToCase) {
    GlyphCache cache;
    const GlyphKey lower = GlyphKey::Make("arial", 40, false, 0, 3);
    GlyphCache::Entry* e = cache.Insert(lower, 'A', 20.0f, 100);
    const GlyphKey upper = GlyphKey::Make("ARIAL", 40, false, 0, 3);
    EXPECT_EQ(upper.hash, lower.hash);
    EXPECT_EQ(cache.Find(upper, 'A'), e);
    GlyphKey other = upper;
    other.step = 4;
    // A different step changes both a compared field and the hash, so the lookup misses.
    EXPECT_EQ(cache.Find(other, 'A'), nullptr);
    EXPECT_EQ(cache.Find(lower, 'B'), nullptr);
}

TEST(GlyphCache, OversizedGlyphIsEvictedByTheNextInsertion) {
    GlyphCache cache;
    const GlyphKey k = GlyphKey::Make("f", 10, false, 0, 3);
    GlyphCache::Entry* big = cache.Insert(k, 1, 0, 0);
    cache.StoreContours(*big, Points(40000));
    EXPECT_EQ(cache.TotalCharge(), 320000);
    EXPECT_EQ(cache.Find(k, 1), big);  // above the budget until the next insertion
    cache.Insert(k, 2, 0, 0);
    EXPECT_EQ(cache.Find(k, 1), nullptr);
    // The entry for code 2 carries no charge, so evicting the oldest leaves zero.
    EXPECT_EQ(cache.TotalCharge(), 0);
    EXPECT_EQ(cache.Count(), 1);
}

TEST(GlyphCache, EvictsTheLeastRecentlyUsedFirst) {
    GlyphCache cache;
    const GlyphKey k = GlyphKey::Make("f", 10, false, 0, 3);
    // Three entries of 120000 each. The total reaches 360000 only after the last Insert, so
    // nothing is evicted while filling.
    for (std::uint32_t code = 1; code <= 3; ++code) cache.StoreContours(*cache.Insert(k, code, 0, 0), Points(15000));
    cache.Find(k, 1);              // 2 is now the oldest
    cache.Insert(k, 4, 0, 0);      // 360,000 > budget: 2 goes, 240,000 remain
    EXPECT_EQ(cache.Find(k, 2), nullptr);
    EXPECT_NE(cache.Find(k, 1), nullptr);
    EXPECT_NE(cache.Find(k, 3), nullptr);
    EXPECT_EQ(cache.TotalCharge(), 240000);
}

}  // namespace
}  // namespace platform
