/*
 * Checks ClipRowToArea against a table of runs around the area x 10-19, y 20-29, including runs
 * whose int sums would overflow, and checks ReadChannelRow with a cursor whose samples encode
 * their own position.
 */
#include "engine/filters/whole_image_rows.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace VQ {
namespace {

// One run and its expected answer; start, clipped length and skipped are compared only when the
// run overlaps.
struct ClipCase {
    const char* name;
    TmpPoint<int> position;
    int length;
    bool overlaps;
    int x, clippedLength, skipped;
};

TEST(WholeImageRows, ClipRowToArea) {
    const TmpRect<int> area(10, 20, 19, 29);
    // "start far left" ends at INT_MIN + INT_MAX - 1 = -2, before the left edge at 10, and "run
    // past the int range" starts past the right edge at 19.
    const ClipCase cases[] = {
        {"inside", {12, 20}, 5, true, 12, 5, 0},
        {"past the right", {15, 29}, 10, true, 15, 5, 0},
        {"left of the area", {5, 25}, 10, true, 10, 5, 5},
        {"over both edges", {0, 25}, 40, true, 10, 10, 10},
        {"above", {12, 19}, 5, false, 12, 5, 0},
        {"below", {12, 30}, 5, false, 12, 5, 0},
        {"ends before left", {0, 25}, 10, false, 0, 10, 0},
        {"starts after right", {20, 25}, 3, false, 20, 3, 0},
        {"empty run", {12, 25}, 0, false, 12, 0, 0},
        {"run past the int range", {INT_MAX - 1, 25}, INT_MAX, false, INT_MAX - 1, INT_MAX, 0},
        {"start far left", {INT_MIN, 25}, INT_MAX, false, INT_MIN, INT_MAX, 0},
    };
    for (const ClipCase& c : cases) {
        TmpPoint<int> p = c.position;
        // Starting skipped at -1 shows whether the call writes it.
        int length = c.length, skipped = -1;
        EXPECT_EQ(ClipRowToArea(area, p, length, skipped), c.overlaps) << c.name;
        if (!c.overlaps) continue;
        EXPECT_EQ(p.x, c.x) << c.name;
        EXPECT_EQ(length, c.clippedLength) << c.name;
        EXPECT_EQ(skipped, c.skipped) << c.name;
    }
}

// Samples are x + 100 y (+1000 for channel 1; alpha is 7).
class FakeCursor {
public:
    int X() const { return x_; }
    int Y() const { return y_; }
    void MoveX(int dx) {
        x_ += dx;
        ++moves;
    }
    void MoveY(int dy) {
        y_ += dy;
        ++moves;
    }
    // Channel 1 at (10, 21) reads 10 + 2100 + 1000 = 3110.
    std::uint16_t Read(int channel) const {
        if (channel < 0) return 7;
        return static_cast<std::uint16_t>(x_ + 100 * y_ + 1000 * channel);
    }
    int moves = 0;

private:
    int x_ = 0;
    int y_ = 0;
};

TEST(WholeImageRows, ReadChannelRowFillsTheSkippedStartWithFull) {
    const TmpRect<int> area(10, 20, 19, 29);
    FakeCursor cursor;
    std::vector<std::uint16_t> row(10, 1);
    // The run 5-14 on row 21 clips to 10-14 with 5 skipped, so row[5] to row[9] hold x 10 to 14
    // and the first five read 0xFFFF.
    ASSERT_TRUE(ReadChannelRow(area, {5, 21}, 10, row.data(), cursor, 1));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(row[i], 0xFFFF);
    for (int i = 5; i < 10; ++i) EXPECT_EQ(row[i], 1000 + (5 + i) + 2100);

    std::vector<std::uint16_t> alpha(4, 1);
    // The run 18-21 clips to 18-19, so two alpha samples of 7 are followed by two entries left at
    // 0xFFFF.
    ASSERT_TRUE(ReadChannelRow(area, {18, 22}, 4, alpha.data(), cursor, -1));
    EXPECT_EQ(alpha, (std::vector<std::uint16_t>{7, 7, 0xFFFF, 0xFFFF}));

    std::vector<std::uint16_t> outside(3, 1);
    // Row 40 is below the area, so the call fails and leaves the buffer unchanged.
    EXPECT_FALSE(ReadChannelRow(area, {12, 40}, 3, outside.data(), cursor, 0));
    EXPECT_EQ(outside, (std::vector<std::uint16_t>(3, 1)));
}

}  // namespace
}  // namespace VQ
