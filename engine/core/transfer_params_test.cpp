/*
 * Tests TransferParams: the constructor's defaults, that ForTile returns a fixed-point copy
 * without touching the original, the blend-type path tests, and the 44-byte serial form, including
 * that Read rejects malformed records and leaves the receiver unchanged.
 */
#include "engine/core/transfer_params.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "engine/core/archive.h"
#include "engine/core/err.h"

namespace {

TEST(TransferParams, ConstructorFillsTheElevenFields) {
    const TransferParams t(2, -1, 0, 0, 640, 480);
    EXPECT_EQ(t.blendType, 2);
    EXPECT_EQ(t.moduleIndex, -1);
    EXPECT_EQ(t.moduleParam1, 0);
    EXPECT_EQ(t.moduleParam2, 0);
    EXPECT_EQ(t.tileOriginX, 0);
    EXPECT_EQ(t.tileOriginY, 0);
    EXPECT_EQ(t.tileWidth, 64);
    EXPECT_EQ(t.tileHeight, 64);
    EXPECT_EQ(t.layerWidth, 640);
    EXPECT_EQ(t.layerHeight, 480);
    EXPECT_EQ(t.scale, 1.0f);
    // Default arguments give blend type 1 and module -1, with zero sizes.
    EXPECT_EQ(TransferParams(), TransferParams(1, -1, 0, 0, 0, 0));
}

TEST(TransferParams, PerTileCopyLeavesTheCallersRecordAlone) {
    const TransferParams caller(4, -1, 0, 0, 0, 0);
    const TransferParams first = caller.ForTile(128, -64, 300, 200);
    EXPECT_EQ(first.tileOriginX, 128 << 16);
    // -64 shifted as unsigned gives 0xFFC00000, which reads back as -(64 << 16) = -4194304.
    EXPECT_EQ(first.tileOriginY, -(64 << 16));
    EXPECT_EQ(first.layerWidth, 300);
    EXPECT_EQ(first.layerHeight, 200);
    EXPECT_EQ(first.blendType, 4);
    EXPECT_EQ(caller, TransferParams(4, -1, 0, 0, 0, 0));
    // A second composition from equal arguments sees the same tile record.
    EXPECT_EQ(TransferParams(4, -1, 0, 0, 0, 0).ForTile(128, -64, 300, 200), first);
    // Positions beyond 32767 wrap like the 32-bit shift instead of overflowing.
    EXPECT_EQ(caller.ForTile(0x10000, 0, 0, 0).tileOriginX, 0);
}

TEST(TransferParams, PathChoiceByBlendType) {
    EXPECT_TRUE(TransferParams(1).IsPerChannelType());
    EXPECT_TRUE(TransferParams(1023).IsPerChannelType());
    // The erase and replace codes are negative, so they count as per-channel.
    EXPECT_TRUE(TransferParams(-2).IsPerChannelType());
    EXPECT_FALSE(TransferParams(1024).IsPerChannelType());
    EXPECT_FALSE(TransferParams(4096).IsPerChannelType());
    EXPECT_TRUE(TransferParams(4096).UsesModule());
}

TEST(TransferParams, SerialFormRoundTripsAndDropsTheSettingsAddress) {
    int settings = 7;
    // The settings address is real here, so the test shows that it is dropped rather than written.
    TransferParams t(4096, 3, reinterpret_cast<std::intptr_t>(&settings), sizeof settings, 90, 80);
    t = t.ForTile(64, 192, 90, 80);
    t.scale = 0.5f;
    VQ::BuffArc out(64, 64);
    t.Write(out);
    ASSERT_EQ(out.Size(), TransferParams::kSerialBytes);
    // These are the first two words, little-endian: 4096 = 0x1000 gives 00 10 00 00, and module
    // index 3 gives 03 00 00 00.
    const std::uint8_t head[8] = {0x00, 0x10, 0, 0, 3, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out.Data(), head, 8), 0);

    VQ::MemArc in(static_cast<const void*>(out.Data()), out.Size());
    TransferParams back;
    back.Read(in);
    TransferParams expected = t;
    // Read zeroes the module parameters, so only those differ from the written record.
    expected.moduleParam1 = 0;
    expected.moduleParam2 = 0;
    EXPECT_EQ(back, expected);
}

TEST(TransferParams, ReadRejectsRecordsNoComposerBuilds) {
    struct Case {
        const char* what;
        int word;
        std::int32_t value;
    };
    const Case cases[] = {
        {"module index below -1", 1, -2},        {"settings address", 2, 0x1000},
        {"settings size", 3, 16},                {"tile width", 6, 32},
        {"tile height", 7, 0},                   {"negative width", 8, -1},
        {"negative height", 9, -5},
    };
    for (const Case& c : cases) {
        VQ::BuffArc out(64, 64);
        TransferParams(2, -1, 0, 0, 10, 10).Write(out);
        // Overwrites one 4-byte word of an otherwise valid record, chosen by its index.
        std::memcpy(out.Data() + 4 * c.word, &c.value, 4);
        VQ::MemArc in(static_cast<const void*>(out.Data()), out.Size());
        // Blend type 7 differs from what the record holds, so any field assigned before the throw
        // would show.
        TransferParams r(7);
        try {
            r.Read(in);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (VQ::Err e) {
            EXPECT_EQ(e, VQ::ErrBadData) << c.what;
        }
        EXPECT_EQ(r, TransferParams(7)) << c.what;
    }
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()}) {
        VQ::BuffArc out(64, 64);
        TransferParams(1).Write(out);
        // Byte 40 is the eleventh word, the scale.
        std::memcpy(out.Data() + 40, &bad, 4);
        VQ::MemArc in(static_cast<const void*>(out.Data()), out.Size());
        TransferParams r;
        EXPECT_THROW(r.Read(in), VQ::Err) << bad;
    }
    // A short record is bad data too.
    VQ::BuffArc out(64, 64);
    TransferParams(1).Write(out);
    // One byte short, so the scale cannot be read whole.
    VQ::MemArc in(static_cast<const void*>(out.Data()), out.Size() - 1);
    TransferParams r;
    EXPECT_THROW(r.Read(in), VQ::Err);
}

}  // namespace
