// Gradation colour tables of any length start and end on their own colours.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/color_values.h"
#include "engine/core/paint_value.h"
#include "engine/filters/fbitmap_grad.h"
#include "engine/filters/vector_gradation_painter.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap.h"

namespace VQ {
namespace short_gradation_table_test {

constexpr int kFrom[3] = {10, 20, 30};
constexpr int kTo[3] = {200, 200, 220};

// A table of n colours running straight from kFrom to kTo, through the paint
// value's own writer and reader, as a file carries it.
std::unique_ptr<PaintValue> StoredTable(int n, int kind) {
    std::vector<std::uint8_t> planes(static_cast<std::size_t>(3 * n));
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < n; ++i)
            planes[static_cast<std::size_t>(c * n + i)] =
                static_cast<std::uint8_t>(kFrom[c] + (kTo[c] - kFrom[c]) * i / (n > 1 ? n - 1 : 1));
    const PaintValue written(ColorModeRGB, n, planes.data(), 0.0f, kind, 0, nullptr, 0);
    BuffArc out(1024, 1024);
    written.Write(out, nullptr);
    MemArc in(out.Data(), out.Size());
    return std::make_unique<PaintValue>(in, nullptr);
}

class ShortGradationTable : public ::testing::Test {
protected:
    void SetUp() override { previous_ = FBitmap::SetNBitMaker(MakeTiledLayer); }
    void TearDown() override { FBitmap::SetNBitMaker(previous_); }

private:
    FBitmap::NBitMaker previous_ = nullptr;
};

// The pixel at the start is the first colour and the pixel at the end the
// last, exactly, for tables of 2 to 256 colours and gradations from 8 to 300
// pixels long; between them the colours run the whole way (two colours are
// half mixed half way, not at the end colour already).
TEST_F(ShortGradationTable, StartsAndEndsOnItsOwnColoursWhateverItsLength) {
    for (int n : {2, 3, 16, 255, 256}) {
        for (int length : {8, 40, 300}) {
            for (int kind : {FBitmapGrad::ShapeLinear, FBitmapGrad::ShapeCircle}) {
                SCOPED_TRACE(testing::Message() << n << " colours, " << length << " pixels, kind " << kind);
                const auto paint = StoredTable(n, kind);
                CoveragePlane8 r, g, b;
                // Linear from the left edge to the right; a circle about the
                // left edge's middle, reaching the right edge.
                const float y = kind == FBitmapGrad::ShapeLinear ? 0.0f : 2.0f;
                ASSERT_TRUE(PaintVectorGradation(*paint, length + 1, 5, {0, y}, {float(length), y}, r, g, b));
                const CoveragePlane8* planes[3] = {&r, &g, &b};
                for (int c = 0; c < 3; ++c) {
                    EXPECT_EQ(planes[c]->At(0, 2), kFrom[c]) << "channel " << c;
                    EXPECT_EQ(planes[c]->At(length, 2), kTo[c]) << "channel " << c;
                    EXPECT_NEAR(planes[c]->At(length / 2, 2), (kFrom[c] + kTo[c]) / 2, 3 + 190 / length)
                        << "channel " << c;
                }
                int last = -1;
                for (int x = 0; x <= length; ++x) {
                    ASSERT_GE(r.At(x, 2), last) << x;
                    last = r.At(x, 2);
                }
            }
        }
    }
}

}  // namespace short_gradation_table_test
}  // namespace VQ
