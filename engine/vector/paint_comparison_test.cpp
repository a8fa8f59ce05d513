/*
 * Checks that paint values of the same content compare equal even when each holds its own colour
 * table object. A gradation is written and read back so that its table is a new object, and it
 * must then equal the original in both directions. It must stop doing so once a single sample or a
 * compared field changes. The same rule is checked for the three holders of a paint value, and
 * SamePaint is checked on null inputs.
 */
#include "engine/vector/paint_comparison.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/core/archive.h"
#include "engine/core/fcolors.h"
#include "engine/vector/char_style.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_fat.h"
#include "engine/vector/testing/record_bytes.h"

namespace VQ::FStroke {
namespace paint_comparison_test {

using testing_vector::Bytes;
using testing_vector::Written;

// A three-colour RGB ramp with a data block, as a gradation carries it.
PaintValue Ramp() {
    // Nine samples for three colours of three channels each.
    const std::uint8_t samples[9] = {0, 128, 255, 10, 20, 30, 200, 100, 0};
    const char data[5] = {'g', 'r', 'a', 'd', 0};
    return PaintValue(ColorModeRGB, 3, samples, 45.0f, 1, 7, data, 5);
}

// A gradation written as a paint source record and read back.
std::unique_ptr<Cat> ReadBack(const Cat& written) {
    // Serialises through the shared byte recorder, then parses a new Cat from those bytes; the
    // unique_ptr takes ownership of the result.
    const Bytes b = Written([&](ARCBase& arc) { written.Write(arc); });
    MemArc arc(static_cast<const void*>(b.data()), static_cast<std::int32_t>(b.size()));
    return std::unique_ptr<Cat>(Cat::Read(arc));
}

// Assumes the Cat is a CatGradation; a Cat of any other kind would make the cast invalid.
PaintValue& PaintOf(Cat& c) { return *static_cast<CatGradation&>(c).paint; }

TEST(PaintComparison, AGradationReadBackEqualsTheOneWrittenUntilAnEntryChanges) {
    const CatGradation written(Ramp());
    std::unique_ptr<Cat> read = ReadBack(written);
    ASSERT_NE(read, nullptr);
    ASSERT_NE(PaintOf(*read).Table(), written.paint->Table());  // a table object of its own
    // Compared in both directions because the flags of the left-hand value decide the comparison.
    EXPECT_TRUE(read->Equals(&written));
    EXPECT_TRUE(written.Equals(read.get()));

    // One colour of the last channel plane differs.
    PaintOf(*read).Table()->Samples()[8] = 1;
    EXPECT_FALSE(read->Equals(&written));
    EXPECT_FALSE(written.Equals(read.get()));
}

TEST(PaintComparison, TheFlagsStillChooseWhatTakesPart) {
    const CatGradation written(Ramp());
    std::unique_ptr<Cat> read = ReadBack(written);
    ASSERT_NE(read, nullptr);
    PaintOf(*read).extra = 99;  // not compared by default
    EXPECT_TRUE(read->Equals(&written));
    // param takes part in the comparison, so a change of one unit is enough to break equality.
    PaintOf(*read).param = 46.0f;
    EXPECT_FALSE(read->Equals(&written));
}

// The text colours and the character styles compare paint values the same way.
TEST(PaintComparison, EveryHolderOfAPaintValueComparesByContent) {
    struct Case {
        const char* name;
        std::function<bool(const PaintValue&, const PaintValue&)> same;
    };
    const Case cases[] = {
        {"gradation source",
         [](const PaintValue& a, const PaintValue& b) {
             const CatGradation x(a), y(b);
             return x.Equals(&y);
         }},
        {"text colour",
         [](const PaintValue& a, const PaintValue& b) {
             return FatColorValue(FatColorValue(), new PaintValue(a)) ==
                    FatColorValue(FatColorValue(), new PaintValue(b));
         }},
        {"character style",
         [](const PaintValue& a, const PaintValue& b) { return CharStyle::SameColor(&a, &b, {}, {}); }},
    };
    const PaintValue original = Ramp();
    const Bytes b = Written([&](ARCBase& arc) { original.Write(arc, nullptr); });
    MemArc arc(static_cast<const void*>(b.data()), static_cast<std::int32_t>(b.size()));
    // Reads a bare paint value rather than a whole record, so this table is also a separate
    // object.
    PaintValue read(arc, nullptr);
    ASSERT_NE(read.Table(), original.Table());
    for (const Case& c : cases) {
        // Both orders are checked because SamePaint follows the first value's flags.
        EXPECT_TRUE(c.same(original, read)) << c.name;
        EXPECT_TRUE(c.same(read, original)) << c.name;
    }
    read.Table()->Samples()[0] = 1;
    // One changed sample must make every holder report the values as different.
    for (const Case& c : cases) EXPECT_FALSE(c.same(original, read)) << c.name;
    // One absent value never matches, and two absent values always do.
    EXPECT_FALSE(SamePaint(&original, nullptr));
    EXPECT_TRUE(SamePaint(nullptr, nullptr));
}

}  // namespace paint_comparison_test
}  // namespace VQ::FStroke
