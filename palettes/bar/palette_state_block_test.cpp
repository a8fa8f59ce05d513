// Block 133's fixed part, PaletteStateBlock: each field at its offset, the
// block written and read back unchanged, too short a block refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/archive.h"
#include "palettes/bar/palette_state.h"

namespace palette_state_block_test {

std::int32_t At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::int32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

TEST(PaletteStateBlock, FieldsAtTheirOffsetsAndBackAgain) {
    PaletteStateBlock block;
    block.lastChoices = {1, 2, 3, 4, 5, static_cast<std::int32_t>(0x80000002u)};
    block.colours[0] = {11, 12, 13};
    block.colours[164] = {21, 22, 23};
    block.selectedSoftBrush = 7;
    block.brushSizes[0] = 31;
    block.brushFlatness[0] = 32;
    block.brushAngles[0] = 33;
    block.brushFormValues[0] = 34;
    block.brushHardness[9] = 35;
    block.selectedLine = 8;
    block.lineWidths[9] = 41;
    VQ::BuffArc archive(4096, 4096);
    block.Write(archive);
    ASSERT_EQ(archive.Size(), PaletteStateBlock::kBytes);
    const std::vector<std::uint8_t> bytes(archive.Data(), archive.Data() + archive.Size());
    struct Field {
        std::size_t offset;
        std::int32_t value;
    } const fields[] = {{0, 1},     {4, 1},     {24, static_cast<std::int32_t>(0x80000002u)},
                        {28, 11},   {36, 13},   {28 + 164 * 12 + 8, 23},
                        {2008, 7},  {2012, 31}, {2052, 32},
                        {2092, 33}, {2132, 34}, {2172 + 36, 35},
                        {2212, 8},  {2216 + 36, 41}};
    for (const Field& f : fields) EXPECT_EQ(At(bytes, f.offset), f.value) << f.offset;

    PaletteStateBlock back;
    ASSERT_TRUE(back.Read(bytes.data(), static_cast<std::int32_t>(bytes.size())));
    EXPECT_EQ(back.lastChoices, block.lastChoices);
    EXPECT_EQ(back.colours, block.colours);
    EXPECT_EQ(back.brushHardness, block.brushHardness);
    EXPECT_EQ(back.lineWidths, block.lineWidths);
    EXPECT_EQ(back.selectedLine, 8);
    PaletteStateBlock untouched;
    EXPECT_FALSE(untouched.Read(bytes.data(), PaletteStateBlock::kBytes - 1));
    EXPECT_EQ(untouched.selectedLine, 0);
}

}  // namespace palette_state_block_test
