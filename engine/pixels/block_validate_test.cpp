// ValidateBlock8 / ValidateBlock16 must refuse exactly the streams the
// decoder refuses, and leave the archive where the decoder leaves it, and
// the record checks exactly the records the blocks' readers refuse: they
// are what a file's open checks its kept blocks with, the decoder what draws
// them later.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/pixels/block_codec.h"
#include "engine/pixels/block_record.h"
#include "engine/pixels/malformed_block_streams.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace block_validate_test {

using Bytes = std::vector<std::uint8_t>;

struct Outcome {
    bool refused = false;
    int error = 0;
    std::int64_t position = -1;
    bool operator==(const Outcome&) const = default;
};

// One reading of the stream: decoded or validated, through a memory archive
// (read in place) or a buffer archive (read call by call).
Outcome Read(const Bytes& bytes, int w, int h, int depth, bool validate, bool inPlace) {
    MemArc memory(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    BuffArc buffer(64, 1024);
    if (!inPlace) {
        buffer.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        buffer.SetPos(0);
    }
    ARCBase& arc = inPlace ? static_cast<ARCBase&>(memory) : static_cast<ARCBase&>(buffer);
    const bool inBlock = w >= 1 && h >= 1 && w <= kMaxCodecSamples && h <= kMaxCodecSamples;
    std::vector<std::uint16_t> samples(inBlock ? static_cast<std::size_t>(w * h) : 1);
    Outcome out;
    try {
        if (depth == 8) {
            if (validate) ValidateBlock8(w, h, arc);
            else DecodeBlock8(w, h, reinterpret_cast<std::uint8_t*>(samples.data()), arc);
        } else {
            if (validate) ValidateBlock16(w, h, arc);
            else DecodeBlock16(w, h, samples.data(), arc);
        }
    } catch (Err e) {
        out.refused = true;
        out.error = e;
    }
    out.position = arc.GetPos();
    return out;
}

// Validation agrees with decoding on both sources; answers whether the
// decoder refused.
bool ExpectAgree(const Bytes& bytes, int w, int h, int depth, const std::string& what) {
    bool refused = false;
    for (bool inPlace : {true, false}) {
        const Outcome decoded = Read(bytes, w, h, depth, false, inPlace);
        const Outcome validated = Read(bytes, w, h, depth, true, inPlace);
        EXPECT_EQ(validated.refused, decoded.refused) << what << (inPlace ? " in place" : " by calls");
        EXPECT_EQ(validated.error, decoded.error) << what;
        if (!decoded.refused) EXPECT_EQ(validated.position, decoded.position) << what;
        refused = decoded.refused;
    }
    return refused;
}

Bytes Hex(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 3)
        out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

struct HandStream {
    const char* name;
    int w, h, depth;
    const char* bytes;
};

// The decoder's own refusals (and a few streams it accepts leniently), each
// also cut at every byte.
TEST(BlockValidate, HandWrittenStreamsAgreeWithTheDecoder) {
    // Streams the decoder takes, some of them leniently.
    const HandStream lenient[] = {
        {"planar escape value present", 4, 4, 8, "00 03 0B 00 00 00 04 00 AA BA BB 77 77 77 77 0F F0"},
        {"any non-zero split flag splits", 8, 8, 8, "80 00 7F 00 00 7F C8 00 7F 64 00 7F 32"},
        {"clear first mask bit", 4, 2, 8, "00 02 02 00 10 09"},
        {"planar width 1", 3, 1, 8, "00 03 04 00 00 00 01 05 01 09"},
        {"spare payload bytes", 4, 2, 8, "00 02 05 00 90 05 09 EE EE"},
    };
    std::vector<HandStream> cases(std::begin(lenient), std::end(lenient));
    for (const block_codec_testdata::BadStream& c : block_codec_testdata::kMalformedStreams)
        cases.push_back({c.name, c.w, c.h, c.depth, c.bytes});
    for (const HandStream& c : cases) {
        const Bytes bytes = Hex(c.bytes);
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut)
            ExpectAgree(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)), c.w, c.h, c.depth,
                        std::string(c.name) + " cut at " + std::to_string(cut));
    }
    // Regions outside one block are refused by both alike.
    for (auto [w, h] : {std::pair{0, 4}, {4, -1}, {65, 64}, {1 << 20, 1 << 20}})
        EXPECT_TRUE(ExpectAgree(Hex("00 7F 00 00"), w, h, 8, "region " + std::to_string(w) + "x" + std::to_string(h)));
}

// Regions that push the encoder to each of its codings.
std::vector<std::uint16_t> Pattern(const std::string& kind, int w, int h, std::mt19937& rng) {
    std::vector<std::uint16_t> s(static_cast<std::size_t>(w * h));
    std::uniform_int_distribution<int> any(0, 0xFFFF), small(-3, 3), grain(-400, 400);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int v = 0;
            if (kind == "noise") v = any(rng);
            else if (kind == "flat") v = 0x5A5A;
            else if (kind == "gradient") v = 300 * x + 700 * y;
            else if (kind == "photo") v = 20000 + 200 * x - 90 * y + 37 * small(rng) + (x * y % 7) * 11;
            else if (kind == "grain") v = 30000 + 150 * x + 90 * y + ((x * 31 + y * 17) % 23 == 0 ? grain(rng) * 20 : 0);
            else if (kind == "spots") v = (x * 7 + y * 13) % 97 == 0 ? any(rng) : 0x4000;
            else if (kind == "quadrants") v = (x < w / 2 ? 0x1000 : 0x9000) + (y < h / 2 ? 0 : 0x2000);
            else if (kind == "bands") v = y % 8 < 4 ? 0x0101 * (y + 1) : 0xFFFF;
            else if (kind == "checks") v = ((x / 8 + y / 8) % 2) ? 0xFA00 + small(rng) : 0x0300 + x;
            s[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint16_t>(std::clamp(v, 0, 0xFFFF));
        }
    }
    return s;
}

// The coding a stream starts with: its leaf method, or "split".
std::string Coding(const Bytes& stream) {
    if (stream[0] != 0) return "split";
    return "method " + std::to_string(stream[1]);
}

// Encoded blocks of every coding at both depths, each cut and with single
// bytes changed at many places (all places near the head, where most
// decisions lie).
TEST(BlockValidate, DamagedEncodedBlocksAreRefusedExactlyWhereTheDecoderRefuses) {
    const char* kinds[] = {"noise", "flat", "gradient", "photo", "grain", "spots", "quadrants", "bands", "checks"};
    const int sizes[][2] = {{64, 64}, {32, 32}, {16, 8}, {7, 5}};
    std::mt19937 rng(105);
    std::set<std::string> seen[2];
    int refused = 0, accepted = 0;
    for (const char* kind : kinds) {
        for (const auto& size : sizes) {
            const int w = size[0], h = size[1];
            const std::vector<std::uint16_t> s16 = Pattern(kind, w, h, rng);
            std::vector<std::uint8_t> s8(s16.size());
            for (std::size_t i = 0; i < s16.size(); ++i) s8[i] = static_cast<std::uint8_t>(s16[i] >> 8);
            for (int version : {2, 3}) {
                for (int maxLevel : {0, 3}) {
                    for (int depth : {8, 16}) {
                        Bytes stream(static_cast<std::size_t>(MaxStreamBytes16(w * h)));
                        const int length = depth == 8
                            ? EncodeBlock8(w, h, s8.data(), 0, maxLevel, version, stream.data())
                            : EncodeBlock16(w, h, s16.data(), 0, maxLevel, version, stream.data());
                        stream.resize(static_cast<std::size_t>(length));
                        seen[depth / 16].insert(Coding(stream));
                        const std::string what = std::string(kind) + " " + std::to_string(w) + "x" +
                                                 std::to_string(h) + " v" + std::to_string(version) + " level " +
                                                 std::to_string(maxLevel) + " " + std::to_string(depth) + "-bit " +
                                                 Coding(stream);
                        EXPECT_FALSE(ExpectAgree(stream, w, h, depth, what));
                        // Places: every one of the first 48, then 48 spread
                        // over the rest.
                        std::vector<int> places;
                        for (int p = 0; p < std::min(length, 48); ++p) places.push_back(p);
                        for (int k = 0; k < 48 && length > 48; ++k) places.push_back(48 + (length - 48) * k / 48);
                        for (int p : places) {
                            const bool r = ExpectAgree(Bytes(stream.begin(), stream.begin() + p), w, h, depth,
                                                       what + " cut at " + std::to_string(p));
                            r ? ++refused : ++accepted;
                            for (std::uint8_t flip : {std::uint8_t{0xFF}, std::uint8_t{0x01}, std::uint8_t{0x80},
                                                      static_cast<std::uint8_t>(rng() | 1)}) {
                                Bytes changed = stream;
                                changed[static_cast<std::size_t>(p)] ^= flip;
                                const bool c = ExpectAgree(changed, w, h, depth,
                                                           what + " byte " + std::to_string(p) + " ^ " +
                                                               std::to_string(flip));
                                c ? ++refused : ++accepted;
                            }
                            if (::testing::Test::HasFailure()) return;
                        }
                    }
                }
            }
        }
    }
    // Every coding was met at both depths, and the damage made both
    // refusals and accepted streams.
    const std::set<std::string> all = {"method 0", "method 1", "method 2", "method 3", "method 4", "method 127", "split"};
    EXPECT_EQ(seen[0], all);
    EXPECT_EQ(seen[1], all);
    EXPECT_GT(refused, 1000);
    EXPECT_GT(accepted, 1000);
}

// One reading of a whole record: the block's own reader or the record check.
Outcome ReadRecord(const Bytes& bytes, int depth, bool check) {
    MemArc arc(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    Outcome out;
    try {
        if (depth == 8) {
            PixBlk8 block;
            check ? CheckBlockRecord8(arc) : block.Read(arc);
        } else {
            PixBlk16 block;
            check ? CheckBlockRecord16(arc) : block.Read(arc);
        }
    } catch (Err e) {
        out.refused = true;
        out.error = e;
    }
    out.position = arc.GetPos();
    return out;
}

template <class Blk>
Bytes Written(const Blk& source) {
    Blk block(source);
    BuffArc arc(64, 1024);
    block.Write(arc, 3);
    return Bytes(arc.Data(), arc.Data() + arc.Size());
}

// Records as the blocks write them (uniform, coded, a 16-bit block of high
// bytes) and a raw one, cut and changed at every place of the head and many
// of the body: the check refuses what the blocks' readers refuse, with the
// same code, and ends where they end.
TEST(BlockValidate, DamagedRecordsAreRefusedExactlyWhereTheBlocksRefuse) {
    std::mt19937 rng(7);
    const std::vector<std::uint16_t> photo = Pattern("photo", 64, 64, rng);
    PixBlk16 photo16(0), high16(0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const std::uint16_t v = photo[static_cast<std::size_t>(y * 64 + x)];
            photo16.SetPixel(x, y, v);
            high16.SetPixel(x, y, static_cast<std::uint16_t>((v >> 8) * 257));
        }
    const PixBlk8 photo8(photo16);
    Bytes raw8 = {0, 0, 1, 8, 1, 0, 0, 0};
    for (int i = 0; i < PixBlk8::kBytes; ++i) raw8.push_back(static_cast<std::uint8_t>(rng()));
    const struct {
        const char* name;
        int depth;
        Bytes record;
    } cases[] = {
        {"uniform 8", 8, Written(PixBlk8(0x40))},   {"coded 8", 8, Written(photo8)},
        {"raw 8", 8, raw8},                         {"uniform 16", 16, Written(PixBlk16(0x1234))},
        {"coded 16", 16, Written(photo16)},         {"high bytes 16", 16, Written(high16)},
    };
    for (const auto& c : cases) {
        const auto agree = [&](const Bytes& bytes, const std::string& what) {
            const Outcome read = ReadRecord(bytes, c.depth, false);
            const Outcome checked = ReadRecord(bytes, c.depth, true);
            EXPECT_EQ(checked.refused, read.refused) << c.name << what;
            EXPECT_EQ(checked.error, read.error) << c.name << what;
            if (!read.refused) EXPECT_EQ(checked.position, read.position) << c.name << what;
        };
        agree(c.record, "");
        const int length = static_cast<int>(c.record.size());
        std::vector<int> places;
        for (int p = 0; p < std::min(length, 24); ++p) places.push_back(p);
        for (int k = 0; k < 24 && length > 24; ++k) places.push_back(24 + (length - 24) * k / 24);
        for (int p : places) {
            agree(Bytes(c.record.begin(), c.record.begin() + p), " cut at " + std::to_string(p));
            for (std::uint8_t flip : {std::uint8_t{0xFF}, std::uint8_t{0x01}, std::uint8_t{0x12}}) {
                Bytes changed = c.record;
                changed[static_cast<std::size_t>(p)] ^= flip;
                agree(changed, " byte " + std::to_string(p) + " ^ " + std::to_string(flip));
            }
        }
    }
}

}  // namespace block_validate_test
}  // namespace VQ
