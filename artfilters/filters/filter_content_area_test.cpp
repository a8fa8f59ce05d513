// Lens flare, cross light and glass measure their positions from the
// layer's content, as every filter does that keeps the base's answer: on a
// label whose picture is framed by transparent margins each paints the
// picture exactly as on a label of the picture alone, and the margins stay
// as they were. Pen drawing takes RGB layers only.
#include <gtest/gtest.h>

#include <functional>

#include "artfilters/filters/cell_filter_test_support.h"
#include "artfilters/filters/filter_cross_light.h"
#include "artfilters/filters/filter_glass.h"
#include "artfilters/filters/filter_gpen.h"
#include "artfilters/filters/filter_lens_flare.h"

namespace filter_content_area_test {

using namespace cell_filter_test_support;

class ContentArea : public CellFilterRun {};

// The picture, 70 x 50, bright in its middle (where cross light finds its
// points), opaque.
Pixel Content(int x, int y) {
    const bool bright = (x - 35) * (x - 35) + (y - 25) * (y - 25) < 40;
    const auto v = static_cast<std::uint16_t>(bright ? 65535 : 9000 + 400 * x + 300 * y);
    return {v, static_cast<std::uint16_t>(bright ? 65535 : 20000 + 200 * y), static_cast<std::uint16_t>(bright ? 65535 : 30000),
            0xFFFF};
}

TEST_F(ContentArea, FiltersMeasureFromTheContentNotTheLayer) {
    struct Case {
        const char* name;
        std::function<VQ::Filter*()> make;
    };
    const Case cases[] = {
        {"lens flare", [] { return static_cast<VQ::Filter*>(MakeLensFlareFilter(kLensFlareDefaults)); }},
        {"cross light", [] { return static_cast<VQ::Filter*>(MakeCrossLightFilter(kCrossDefaults)); }},
        {"glass blocks", [] {
             std::int32_t r[kGlassRecordFields] = {kGlassRecordId};
             SetGlassKindDefaults(r, 0);
             r[2] = 20;  // cells of 20, measured from the corner
             return static_cast<VQ::Filter*>(MakeGlassFilter(r));
         }},
    };
    const int left = 23, top = 17;  // the margins left and above
    for (const Case& c : cases) {
        MakeLabel(70, 50, Content);
        ASSERT_TRUE(Run(c.make())) << c.name;
        const std::vector<Pixel> alone = Pixels();
        MakeLabel(70 + left + 31, 50 + top + 9, [&](int x, int y) -> Pixel {
            if (x < left || y < top || x >= left + 70 || y >= top + 50) return {1234, 2345, 3456, 0};
            return Content(x - left, y - top);
        });
        ASSERT_TRUE(Run(c.make())) << c.name;
        int differ = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 70; ++x) differ += At(x + left, y + top) != alone[static_cast<std::size_t>(y) * 70 + x];
        EXPECT_EQ(differ, 0) << c.name;
        EXPECT_EQ(At(3, 3), (Pixel{1234, 2345, 3456, 0})) << c.name;
        EXPECT_EQ(At(left + 80, top + 55), (Pixel{1234, 2345, 3456, 0})) << c.name;
    }
}

TEST(ContentAreaKinds, PenDrawingTakesRgbLayersOnly) {
    FilterGPen pen(0, 50, 50, 1);
    EXPECT_EQ(pen.SupportedColorModes(), 4u);
}

}  // namespace filter_content_area_test
