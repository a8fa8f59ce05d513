/*
 * Checks the block codec against exact bytes and behaviour. Worked examples pin the streams of
 * small 8-bit regions, round trips cover both depths, several versions and split levels, and
 * further cases fix which leaf method the encoder picks, where it splits and the edges of the
 * delta and planar code ranges. The decoder is checked for old streams it still accepts, for the
 * streams in kMalformedStreams, which must throw ErrBadData, and for region sizes it refuses.
 * Encode8 and Encode16 check the MaxStreamBytes bound; Decode8 and Decode16 fail unless the stream
 * is consumed exactly.
 */
#include "engine/pixels/block_codec.h"
#include "engine/pixels/malformed_block_streams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/err.h"

namespace VQ {
namespace block_codec_test {

using Bytes = std::vector<std::uint8_t>;
using Samples8 = std::vector<std::uint8_t>;
using Samples16 = std::vector<std::uint16_t>;

Bytes Encode8(int w, int h, const Samples8& s, int version, int maxLevel) {
    Bytes out(static_cast<std::size_t>(MaxStreamBytes8(w * h)));
    const int n = EncodeBlock8(w, h, s.data(), 0, maxLevel, version, out.data());
    // Checks that the stream stays within the header's bound before the buffer is cut to its
    // length.
    EXPECT_LE(n, MaxStreamBytes8(w * h));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

Bytes Encode16(int w, int h, const Samples16& s, int version, int maxLevel) {
    Bytes out(static_cast<std::size_t>(MaxStreamBytes16(w * h)));
    const int n = EncodeBlock16(w, h, s.data(), 0, maxLevel, version, out.data());
    EXPECT_LE(n, MaxStreamBytes16(w * h));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Decodes a whole stream and demands that it is consumed exactly.
Samples8 Decode8(int w, int h, const Bytes& stream) {
    Samples8 s(static_cast<std::size_t>(w * h), 0xCD);
    MemArc arc(stream.data(), static_cast<std::int32_t>(stream.size()));
    DecodeBlock8(w, h, s.data(), arc);
    EXPECT_EQ(arc.Remaining(), 0);
    return s;
}

Samples16 Decode16(int w, int h, const Bytes& stream) {
    Samples16 s(static_cast<std::size_t>(w * h), 0xCDCD);
    MemArc arc(stream.data(), static_cast<std::int32_t>(stream.size()));
    DecodeBlock16(w, h, s.data(), arc);
    EXPECT_EQ(arc.Remaining(), 0);
    return s;
}

Bytes Hex(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i < text.size(); i += 3)
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

// 8 x 8 region of four uniform quadrants.
Samples8 Quadrants8(std::uint8_t tl, std::uint8_t tr, std::uint8_t bl, std::uint8_t br) {
    Samples8 s(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) s[y * 8 + x] = y < 4 ? (x < 4 ? tl : tr) : (x < 4 ? bl : br);
    return s;
}

// ------------------------------------------------------------ worked examples

struct Example {
    const char* name;
    int w, h;
    Samples8 samples;
    int version, maxLevel;
    const char* stream;
};

TEST(BlockCodec, WorkedExamplesEncodeToTheirBytesAndBack) {
    // In "plain mask" a two-byte length 3 precedes mask 0x90, bits 1001 0000 most significant
    // first: new values start at samples 0 and 3, the 5 and the 9. The split example is flag 01
    // and four uniform leaves 0, 200, 100, 50 in top-left, top-right, bottom-left, bottom-right
    // order.
    const Example examples[] = {
        {"delta width 3", 4, 2, {5, 5, 5, 9, 9, 9, 9, 9}, 2, 0, "00 01 03 05 DB BF 0D"},
        {"plain mask", 4, 2, {5, 5, 5, 9, 9, 9, 9, 9}, 3, 0, "00 02 03 00 90 05 09"},
        {"planar with an escape", 4, 4, {0, 3, 6, 9, 4, 7, 10, 13, 8, 11, 14, 17, 12, 15, 18, 240},
         3, 0, "00 03 0B 00 00 00 04 00 AA BA BB 77 77 77 77 0F F0"},
        {"split into uniform quadrants", 8, 8, Quadrants8(0, 200, 100, 50), 2, 1,
         "01 00 7F 00 00 7F C8 00 7F 64 00 7F 32"},
        {"uniform 8-bit", 5, 3, Samples8(15, 0xA7), 2, 3, "00 7F A7"},
        {"single sample", 1, 1, {9}, 3, 0, "00 7F 09"},
    };
    for (const Example& e : examples) {
        SCOPED_TRACE(e.name);
        const Bytes stream = Encode8(e.w, e.h, e.samples, e.version, e.maxLevel);
        EXPECT_EQ(stream, Hex(e.stream));
        EXPECT_EQ(Decode8(e.w, e.h, stream), e.samples);
    }
}

TEST(BlockCodec, SplitRegionWithoutSplitLevelsBecomesAMaskStream) {
    // The same region with maxLevel 0 cannot split and becomes a mask leaf of 28 bytes instead of
    // the split's 13.
    const Bytes stream = Encode8(8, 8, Quadrants8(0, 200, 100, 50), 2, 0);
    EXPECT_EQ(stream.size(), 28u);
    EXPECT_EQ(stream[0], 0);
    EXPECT_EQ(stream[1], 2);
}

TEST(BlockCodec, UniformSixteenBitStreamIsValueLowByteFirst) {
    const Samples16 s(4096, 0x1234);
    // 0x1234 is written low byte first as 34 12; the region size does not change a uniform stream.
    EXPECT_EQ(Encode16(64, 64, s, 3, 0), Hex("00 7F 34 12"));
    EXPECT_EQ(Decode16(64, 64, Hex("00 7F 34 12")), s);
}

// ---------------------------------------------------------------- round trips

// Regions that push the encoder to each of its methods.
Samples16 Pattern(const std::string& kind, int w, int h, std::mt19937& rng) {
    // Draws through std distributions, whose output may differ between standard libraries; these
    // tests check round trips, not hashes.
    Samples16 s(static_cast<std::size_t>(w * h));
    std::uniform_int_distribution<int> any(0, 0xFFFF), small(-3, 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int v = 0;
            if (kind == "noise") v = any(rng);
            else if (kind == "gradient") v = 300 * x + 700 * y;
            else if (kind == "photo") v = 20000 + 200 * x - 90 * y + 37 * small(rng) + (x * y % 7) * 11;
            else if (kind == "spots") v = (x * 7 + y * 13) % 97 == 0 ? any(rng) : 0x4000;
            else if (kind == "quadrants") v = (x < w / 2 ? 0x1000 : 0x9000) + (y < h / 2 ? 0 : 0x2000);
            else if (kind == "bands") v = y % 8 < 4 ? 0x0101 * (y + 1) : 0xFFFF;
            else if (kind == "edges") v = (x > y ? 0xF000 : 0x0800) + small(rng);
            s[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint16_t>(v);
        }
    }
    return s;
}

Samples8 HighBytes(const Samples16& s) {
    Samples8 out(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) out[i] = static_cast<std::uint8_t>(s[i] >> 8);
    return out;
}

TEST(BlockCodec, EveryRegionRoundTripsAtBothDepthsVersionsAndSplitLevels) {
    const char* kinds[] = {"noise", "gradient", "photo", "spots", "quadrants", "bands", "edges"};
    const int sizes[][2] = {{64, 64}, {32, 32}, {8, 8}, {7, 5}, {1, 9}, {9, 1}, {2, 2}, {16, 4}};
    std::mt19937 rng(7);
    for (const char* kind : kinds) {
        for (const auto& size : sizes) {
            const int w = size[0], h = size[1];
            const Samples16 s16 = Pattern(kind, w, h, rng);
            const Samples8 s8 = HighBytes(s16);
            // 0 and 2 take the delta family, 3 and 99999 the planar one.
            for (int version : {0, 2, 3, 99999}) {
                for (int maxLevel : {0, 1, 3}) {
                    SCOPED_TRACE(std::string(kind) + " " + std::to_string(w) + "x" +
                                 std::to_string(h) + " v" + std::to_string(version) + " level " +
                                 std::to_string(maxLevel));
                    EXPECT_EQ(Decode8(w, h, Encode8(w, h, s8, version, maxLevel)), s8);
                    EXPECT_EQ(Decode16(w, h, Encode16(w, h, s16, version, maxLevel)), s16);
                }
            }
        }
    }
}

// The leaf method of an unsplit stream.
struct MethodCase {
    const char* kind;
    int version;
    int method8, method16;
};

TEST(BlockCodec, EachMethodIsChosenWhereItIsSmallestAndDecodes) {
    // At version 2 the mask method is 2 and the coded one 1; at version 3 they are 4 and 3.
    const MethodCase cases[] = {
        {"noise", 2, 0, 0},     {"noise", 3, 0, 0},        {"gradient", 2, 1, 1},
        {"gradient", 3, 3, 3},  {"spots", 2, 2, 2},        {"spots", 3, 4, 4},
        {"bands", 3, 4, 4},     {"photo", 3, 3, 3},
    };
    std::mt19937 rng(3);
    for (const MethodCase& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " v" + std::to_string(c.version));
        const Samples16 s16 = Pattern(c.kind, 64, 64, rng);
        const Samples8 s8 = HighBytes(s16);
        const Bytes e8 = Encode8(64, 64, s8, c.version, 0);
        const Bytes e16 = Encode16(64, 64, s16, c.version, 0);
        EXPECT_EQ(e8[0], 0);
        EXPECT_EQ(e8[1], c.method8);
        EXPECT_EQ(e16[1], c.method16);
        EXPECT_EQ(Decode8(64, 64, e8), s8);
        EXPECT_EQ(Decode16(64, 64, e16), s16);
    }
}

TEST(BlockCodec, SplitsOnlyEvenRegionsWithinTheAllowedLevels) {
    std::mt19937 rng(5);
    const Samples16 s16 = Pattern("quadrants", 64, 64, rng);
    const Samples8 s8 = HighBytes(s16);
    // Four flat quadrants beat every leaf.
    EXPECT_EQ(Encode8(64, 64, s8, 2, 1), Hex("01 00 7F 10 00 7F 90 00 7F 30 00 7F B0"));
    EXPECT_EQ(Encode16(64, 64, s16, 3, 1)[0], 1);
    EXPECT_EQ(Encode8(64, 64, s8, 2, 0)[0], 0);
    const Samples8 odd(7 * 8, 1);
    Samples8 oddSpots = odd;
    oddSpots[0] = 200;
    // 7 is odd, so even with maxLevel 3 the region stays one leaf despite its single differing
    // sample.
    EXPECT_EQ(Encode8(7, 8, oddSpots, 2, 3)[0], 0);
}

TEST(BlockCodec, EncoderNeverNestsSplitsBeyondTheDecoderLimit) {
    // A checkerboard of 8 x 8 cells keeps splitting for as long as allowed.
    Samples8 s(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) s[y * 64 + x] = ((x / 8 + y / 8) % 2) ? 250 : 3;
    // maxLevel 9 is capped at kMaxSplitLevels: three split flags lead to the first 8 x 8 cell,
    // which is uniform and ends there.
    const Bytes stream = Encode8(64, 64, s, 2, 9);
    EXPECT_EQ(Hex("01 01 01"), Bytes(stream.begin(), stream.begin() + 3));
    EXPECT_EQ(Decode8(64, 64, stream), s);
}

TEST(BlockCodec, PlanarResidualAtTheLowEdgeEscapes) {
    // Every interior residual is -4: width 3 codes only [-3, 3], so it must
    // escape all 49 of them and width 4 (32 code bytes) wins.
    Samples8 s(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) s[static_cast<std::size_t>(y * 8 + x)] = static_cast<std::uint8_t>(255 - 4 * x * y);
    const Bytes stream = Encode8(8, 8, s, 3, 0);
    ASSERT_EQ(stream[1], 3);
    EXPECT_EQ(stream[6], 4);
    // 6 header bytes (flag, method, four-byte length), the width byte and first sample, and 63
    // residuals of 4 bits, 252 bits rounded up to 32 bytes.
    EXPECT_EQ(stream.size(), 6u + 2 + 32);
    EXPECT_EQ(Decode8(8, 8, stream), s);
}

TEST(BlockCodec, DeltaRangeReachesPlusHalfAndNoFurther) {
    // Differences +64 / -63 fit width 7; +65 / -64 leave no delta candidate.
    for (int step : {64, 65}) {
        Samples8 s(16);
        for (int i = 0; i < 16; ++i)
            s[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i % 2 ? step + i / 2 : i / 2);
        const Bytes stream = Encode8(16, 1, s, 2, 0);
        EXPECT_EQ(stream[1], step == 64 ? 1 : 0) << step;
        EXPECT_EQ(Decode8(16, 1, stream), s);
    }
}

// ---------------------------------------------------------- decoder leniency

TEST(BlockCodec, DecoderAcceptsWhatOldStreamsMayHold) {
    // Any non-zero split flag splits.
    EXPECT_EQ(Decode8(8, 8, Hex("80 00 7F 00 00 7F C8 00 7F 64 00 7F 32")),
              Quadrants8(0, 200, 100, 50));
    // A clear first mask bit repeats 0.
    EXPECT_EQ(Decode8(4, 2, Hex("00 02 02 00 10 09")), (Samples8{0, 0, 0, 9, 9, 9, 9, 9}));
    // Planar width 1 codes only zero residuals.
    EXPECT_EQ(Decode8(3, 1, Hex("00 03 04 00 00 00 01 05 01 09")), (Samples8{5, 9, 9}));
    // Spare bytes at the end of a payload are skipped, not decoded.
    EXPECT_EQ(Decode8(4, 2, Hex("00 02 05 00 90 05 09 EE EE")), (Samples8{5, 5, 5, 9, 9, 9, 9, 9}));
}

// ----------------------------------------------------------- malformed streams

TEST(BlockCodec, MalformedStreamsAreRefusedAsBadData) {
    for (const block_codec_testdata::BadStream& c : block_codec_testdata::kMalformedStreams) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = *c.bytes ? Hex(c.bytes) : Bytes{};
        MemArc arc(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        Samples16 dst(static_cast<std::size_t>(c.w * c.h));
        try {
            // The 16-bit buffer has room for either depth; the 8-bit decode writes into its bytes.
            if (c.depth == 8) DecodeBlock8(c.w, c.h, reinterpret_cast<std::uint8_t*>(dst.data()), arc);
            else DecodeBlock16(c.w, c.h, dst.data(), arc);
            ADD_FAILURE() << "accepted";
        } catch (Err e) {
            EXPECT_EQ(e, ErrBadData);
        }
    }
}

TEST(BlockCodec, RegionSizesOutsideOneBlockAreRefused) {
    const Bytes bytes = Hex("00 7F 00");
    std::uint8_t dst[4];
    // Zero and negative sides, 65 x 64 = 4160 samples above kMaxCodecSamples, and sides whose
    // product does not fit an int; dst holds 4 bytes, so none of these may be decoded into it.
    for (auto [w, h] : {std::pair{0, 4}, {4, -1}, {65, 64}, {1 << 20, 1 << 20}}) {
        MemArc arc(bytes.data(), 3);
        EXPECT_THROW(DecodeBlock8(w, h, dst, arc), Err) << w << "x" << h;
    }
}

}  // namespace block_codec_test
}  // namespace VQ
