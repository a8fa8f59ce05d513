// Every byte the block codec writes and every sample it decodes is part of
// saved files: these tests hash a fixed corpus of encoder outputs, decoded
// regions and records, and of hand-built streams the encoder never writes,
// against values recorded once. A change of any hash means files written
// before and after the change differ.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/pixels/block_codec.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Samples16 = std::vector<std::uint16_t>;

// Own generator and hash, so that the corpus does not depend on the standard
// library's distributions.
struct SplitMix {
    // The whole generator state; the seed given at each use (2024, 77, 9) fixes that test's
    // corpus.
    std::uint64_t state;
    std::uint32_t Next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        // Keeps bits 16 to 47 of the mixed 64-bit value.
        return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 16);
    }
    // Below takes the value modulo n, so n must be positive; Between is inclusive at both ends,
    // e.g. Between(-3, 3) is -3 plus Below(7).
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
    int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
};

struct Hash {
    std::uint64_t h = 0xCBF29CE484222325u;
    // Each byte is xored in and then multiplied, so both the byte and its position change the
    // result.
    void Byte(std::uint8_t b) { h = (h ^ b) * 0x100000001B3u; }
    void Int(std::int64_t v) {
        // The eight bytes of v, least significant first.
        for (int i = 0; i < 8; ++i) Byte(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void Bytes(const std::uint8_t* p, std::size_t n) {
        // The length goes first, so the same bytes split differently between calls hash
        // differently.
        Int(static_cast<std::int64_t>(n));
        for (std::size_t i = 0; i < n; ++i) Byte(p[i]);
    }
    template <class T>
    void Samples(const std::vector<T>& s) {
        Int(static_cast<std::int64_t>(s.size()));
        for (T v : s) {
            Byte(static_cast<std::uint8_t>(v));
            // 16-bit samples are hashed low byte then high byte, 8-bit samples as one byte.
            if (sizeof(T) == 2) Byte(static_cast<std::uint8_t>(v >> 8));
        }
    }
};

// Regions on the 16-bit scale; 8-bit regions take the high bytes. The kinds
// reach every method, every delta and planar width of both depths, escapes,
// wrap-around and the split.
const char* const kKinds[] = {
    "noise",     "walk1",      "walk2",      "walk5",      "walk9",     "walk17",
    "walk25",    "walk33",     "walk45",     "walk65",     "walk129",   "fine1",
    "fine2",     "fine5",      "fine9",      "fine17",     "fine33",    "fine65",
    "fine129",   "fine257",    "fine600",    "fine1200",   "fine2500",  "fine5000",
    "fine9000",  "fine17000",  "gradient",   "steep",      "photo",     "spots",
    "quadrants", "bands",      "edges",      "mark",       "wrap",      "equalbytes",
    "uniform",   "sparse_escapes"};

Samples16 Pattern(const std::string& kind, int w, int h, SplitMix& rng) {
    Samples16 s(static_cast<std::size_t>(w * h));
    // One walk runs through the whole region in row order, starting mid-scale and never reset per
    // row.
    int walk = 0x8000;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int v = 0;
            if (kind == "noise") {
                v = static_cast<int>(rng.Next() & 0xFFFF);
            } else if (kind.rfind("walk", 0) == 0) {
                // Random walks whose steps span the given amplitude on the
                // 8-bit scale of the high bytes (walk) or on the 16-bit scale
                // (fine).
                const int a = std::stoi(kind.substr(4));
                // Multiplying by 257 moves the high byte by the step, e.g. a step of 3 adds 771.
                walk += rng.Between(-a, a) * 257;
                v = walk;
            } else if (kind.rfind("fine", 0) == 0) {
                const int a = std::stoi(kind.substr(4));
                walk += rng.Between(-a, a);
                v = walk;
            } else if (kind == "gradient") {
                v = 300 * x + 700 * y;
            } else if (kind == "steep") {
                v = 2100 * x + 9000 * y;
            } else if (kind == "photo") {
                // The last term adds a jump of 9000 beyond the diagonal x + y = w.
                v = 20000 + 200 * x - 90 * y + 37 * rng.Between(-3, 3) + (x * y % 7) * 11 +
                    (x + y > w ? 9000 : 0);
            } else if (kind == "spots") {
                // Only positions where 7x + 13y is a multiple of 97 get random values, (0, 0)
                // among them; all others are 0x4000.
                v = (x * 7 + y * 13) % 97 == 0 ? static_cast<int>(rng.Next() & 0xFFFF) : 0x4000;
            } else if (kind == "quadrants") {
                v = (x < w / 2 ? 0x1000 : 0x9000) + (y < h / 2 ? 0 : 0x2000);
            } else if (kind == "bands") {
                v = y % 8 < 4 ? 0x0101 * (y + 1) : 0xFFFF;
            } else if (kind == "edges") {
                v = (x > y ? 0xF000 : 0x0800) + rng.Between(-3, 3);
            } else if (kind == "mark") {
                // A 6 x 3 rectangle at x 20..25, y 30..32; only regions at least 21 wide and 31
                // tall hold any of it.
                v = (x >= 20 && x < 26 && y >= 30 && y < 33) ? 4000 : 52000;
            } else if (kind == "wrap") {
                // A checkerboard alternating 0 and 65535.
                v = (x + y) % 2 ? 0xFFFF : 0;
            } else if (kind == "equalbytes") {
                // 257 times a byte gives a sample whose high and low bytes are equal.
                v = 257 * ((x * 3 + y * 5 + rng.Below(3)) & 0xFF);
            } else if (kind == "uniform") {
                v = 0x3456;
            } else if (kind == "sparse_escapes") {
                // About one sample in 40 gets an offset of up to 30000 either way; rng is drawn a
                // second time only then.
                v = 0x4000 + 64 * x + 32 * y + (rng.Below(40) == 0 ? rng.Between(-30000, 30000) : 0);
            }
            // The int is cut to 16 bits here, so walks and offsets leaving 0..65535 wrap around.
            s[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint16_t>(v);
        }
    }
    return s;
}

std::vector<std::uint8_t> HighBytes(const Samples16& s) {
    std::vector<std::uint8_t> out(s.size());
    // Each 8-bit sample is the high byte of its 16-bit one, so 0x1234 becomes 0x12.
    for (std::size_t i = 0; i < s.size(); ++i) out[i] = static_cast<std::uint8_t>(s[i] >> 8);
    return out;
}

// Full blocks, quarters, smaller squares, single rows and columns, odd sizes and a single sample.
constexpr int kSizes[][2] = {{64, 64}, {32, 32}, {16, 16}, {8, 8}, {64, 1}, {1, 64}, {7, 5},
                             {1, 9},   {9, 1},   {2, 2},   {16, 4}, {4, 16}, {1, 1}, {3, 2}};

// The leaf method and, for delta and planar leaves, the width of a stream.
int LeafKey(const Bytes& stream) {
    // A split stream starts with a non-zero flag and maps to -1; a leaf starts with 0 and has its
    // method at byte 1.
    if (stream[0] != 0) return -1;
    const int method = stream[1];
    // Delta leaves hold their width right after the method byte, with no length field.
    if (method == 1) return 100 + stream[2];
    // Planar leaves have a four-byte length at bytes 2 to 5, so the width is byte 6.
    if (method == 3) return 300 + stream[6];
    return method;
}

TEST(BlockCodecStability, EncodedStreamsAndDecodedRegionsMatchTheirRecordedHashes) {
    Hash streams8, streams16, decoded;
    std::set<int> keys8, keys16;
    // One generator feeds the whole corpus: each region depends on all drawn before it, so adding
    // a kind or size, or reordering the loops, changes later regions and every hash.
    SplitMix rng{2024};
    for (const char* kind : kKinds) {
        for (const auto& size : kSizes) {
            const int w = size[0], h = size[1], n = w * h;
            const Samples16 s16 = Pattern(kind, w, h, rng);
            const std::vector<std::uint8_t> s8 = HighBytes(s16);
            // Version -1 and 99999 and maxLevel 4, above kMaxSplitLevels, lie outside the stated
            // ranges and must still encode and decode.
            for (int version : {-1, 0, 2, 3, 99999}) {
                for (int maxLevel : {0, 1, 2, 3, 4}) {
                    SCOPED_TRACE(std::string(kind) + " " + std::to_string(w) + "x" +
                                 std::to_string(h) + " v" + std::to_string(version) + " level " +
                                 std::to_string(maxLevel));
                    // Sized to the header's bound, then cut to the returned length.
                    Bytes out8(static_cast<std::size_t>(MaxStreamBytes8(n)));
                    out8.resize(static_cast<std::size_t>(
                        EncodeBlock8(w, h, s8.data(), 0, maxLevel, version, out8.data())));
                    Bytes out16(static_cast<std::size_t>(MaxStreamBytes16(n)));
                    out16.resize(static_cast<std::size_t>(
                        EncodeBlock16(w, h, s16.data(), 0, maxLevel, version, out16.data())));
                    streams8.Bytes(out8.data(), out8.size());
                    streams16.Bytes(out16.data(), out16.size());
                    keys8.insert(LeafKey(out8));
                    keys16.insert(LeafKey(out16));

                    // Filled with 0xCD so that a sample the decoder leaves unwritten does not pass
                    // as a zero.
                    std::vector<std::uint8_t> back8(static_cast<std::size_t>(n), 0xCD);
                    MemArc arc8(out8.data(), static_cast<std::int32_t>(out8.size()));
                    DecodeBlock8(w, h, back8.data(), arc8);
                    // A Remaining() of 0 shows the decoder read exactly the stream's bytes, no
                    // fewer and no more.
                    EXPECT_EQ(arc8.Remaining(), 0);
                    EXPECT_EQ(back8, s8);
                    Samples16 back16(static_cast<std::size_t>(n), 0xCDCD);
                    MemArc arc16(out16.data(), static_cast<std::int32_t>(out16.size()));
                    DecodeBlock16(w, h, back16.data(), arc16);
                    EXPECT_EQ(arc16.Remaining(), 0);
                    EXPECT_EQ(back16, s16);
                    decoded.Samples(back8);
                    decoded.Samples(back16);
                }
            }
        }
    }
    // The corpus reaches every leaf method, every delta width and every
    // planar width the encoder writes, and the split.
    for (int key : {-1, 0, 2, 4, 127, 101, 102, 103, 104, 105, 106, 107, 302, 303, 304, 305, 306,
                    307}) {
        // -1 is the split, 0, 2, 4 and 127 the uncoded methods, 101 to 107 delta widths 1 to 7 and
        // 302 to 307 planar widths 2 to 7; planar width 1 is left out because the encoder does not
        // write it.
        EXPECT_TRUE(keys8.count(key)) << "8-bit " << key;
        EXPECT_TRUE(keys16.count(key)) << "16-bit " << key;
    }
    // Only 16-bit streams reach delta and planar widths 8 to 15.
    for (int key = 108; key <= 115; ++key) EXPECT_TRUE(keys16.count(key)) << "16-bit " << key;
    for (int key = 308; key <= 315; ++key) EXPECT_TRUE(keys16.count(key)) << "16-bit " << key;

    // Recorded values; a mismatch means a change in encoded bytes, decoded samples or the corpus
    // itself.
    EXPECT_EQ(streams8.h, 13644492630176287110u);
    EXPECT_EQ(streams16.h, 12637317124466579028u);
    EXPECT_EQ(decoded.h, 11271600391658280173u);
}

// Leaves built from random bytes: codes, masks and escapes that the encoder
// would not choose (planar width 1, wrap-around sums, clear first mask bits,
// spare payload bytes), decoded and hashed.
Bytes RandomLeaf(int method, int b, int w, int h, int s, SplitMix& rng) {
    // Masks hold one bit per sample rounded up to bytes, e.g. 7 x 5 = 35 samples need 5 bytes.
    const int n = w * h;
    const int maskBytes = (n + 7) / 8;
    auto codeBytes = [&](int count) {
        // Bytes for count codes of b bits: whole bytes at 8-bit depth, whole 16-bit words at
        // 16-bit depth; 7 codes of 3 bits are 21 bits, so 3 bytes for s 1 and 4 for s 2.
        return s == 1 ? (count * b + 7) / 8 : 2 * ((count * b + 15) / 16);
    };
    Bytes payload;
    auto random = [&](int count) {
        for (int i = 0; i < count; ++i) payload.push_back(static_cast<std::uint8_t>(rng.Next()));
    };
    // Masks lean towards runs, as real ones do.
    auto mask = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const int pick = rng.Below(4);
            // A quarter of mask bytes are all clear, a quarter all set and the rest random.
            payload.push_back(pick == 0 ? 0 : pick == 1 ? 0xFF : static_cast<std::uint8_t>(rng.Next()));
        }
    };
    // Each leaf starts with the zero split flag and its method byte; a length field, where the
    // method has one, goes right after these and before the payload.
    Bytes stream = {0, static_cast<std::uint8_t>(method)};
    auto put = [&](std::int64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) stream.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    switch (method) {
        case 0:
            random(n * s);
            break;
        case 1:
            // Width byte, a first sample of s bytes, then n - 1 codes.
            stream.push_back(static_cast<std::uint8_t>(b));
            random(s + codeBytes(n - 1));
            break;
        case 2:
            mask(maskBytes);
            random(n * s);
            // Samples for all n follow the mask whatever it calls for, so the payload may hold
            // spare bytes under its two-byte length.
            put(static_cast<std::int64_t>(payload.size()), 2);
            break;
        case 3:
            // Planar payload: width byte, a first sample, the codes, then room for n - 1 escaped
            // samples, all under a four-byte length.
            payload.push_back(static_cast<std::uint8_t>(b));
            random(s);
            // Codes with many escapes and long runs of the zero residual.
            for (int i = 0, bits = codeBytes(n - 1) * 8; i < bits; i += 8) {
                const int pick = rng.Below(3);
                payload.push_back(pick == 0 ? 0xFF : static_cast<std::uint8_t>(rng.Next()));
            }
            random((n - 1) * s);
            put(static_cast<std::int64_t>(payload.size()), 4);
            break;
        case 4: {
            const int c = maskBytes;
            // q counts the mask bytes pushed next, (c + 7) / 8 of the first level plus c of the
            // second, written as two bytes; c = 5 gives q = 6.
            const int q = (c + 7) / 8 + c;
            payload.push_back(static_cast<std::uint8_t>(q));
            payload.push_back(static_cast<std::uint8_t>(q >> 8));
            mask((c + 7) / 8);
            mask(c);
            random(n * s);
            put(static_cast<std::int64_t>(payload.size()), 2);
            break;
        }
        default:
            // Method 127 and any other value carry a single sample.
            random(s);
            break;
    }
    stream.insert(stream.end(), payload.begin(), payload.end());
    return stream;
}

TEST(BlockCodecStability, DecodedHandBuiltStreamsMatchTheirRecordedHash) {
    Hash decoded;
    SplitMix rng{77};
    int leaves = 0;
    for (int s : {1, 2}) {
        // Widths 1 to 7 at 8 bits and 1 to 15 at 16 bits.
        const int maxWidth = s == 1 ? 7 : 15;
        for (const auto& size : kSizes) {
            const int w = size[0], h = size[1], n = w * h;
            for (int method : {0, 1, 2, 3, 4, 127}) {
                const bool coded = method == 1 || method == 3;
                // The coded methods 1 and 3 run once per width; the others once with b = 0.
                for (int b = coded ? 1 : 0; b <= (coded ? maxWidth : 0); ++b) {
                    for (int round = 0; round < 2; ++round) {
                        const Bytes stream = RandomLeaf(method, b, w, h, s, rng);
                        // One leaf per archive, so Remaining() at the end checks each leaf's
                        // length on its own.
                        MemArc arc(stream.data(), static_cast<std::int32_t>(stream.size()));
                        SCOPED_TRACE(std::to_string(s) + " " + std::to_string(w) + "x" +
                                     std::to_string(h) + " method " + std::to_string(method) +
                                     " width " + std::to_string(b));
                        if (s == 1) {
                            std::vector<std::uint8_t> out(static_cast<std::size_t>(n), 0xCD);
                            DecodeBlock8(w, h, out.data(), arc);
                            decoded.Samples(out);
                        } else {
                            Samples16 out(static_cast<std::size_t>(n), 0xCDCD);
                            DecodeBlock16(w, h, out.data(), arc);
                            decoded.Samples(out);
                        }
                        EXPECT_EQ(arc.Remaining(), 0);
                        // 14 sizes, 2 rounds and 18 method-width pairs at 8 bits or 34 at 16 bits
                        // give 504 + 952 = 1456 leaves.
                        ++leaves;
                    }
                }
            }
        }
    }
    // Split streams of random leaves down to 8 x 8, with any non-zero flag.
    for (int s : {1, 2}) {
        for (int round = 0; round < 20; ++round) {
            Bytes stream;
            // The lambda takes itself as a parameter to recurse. level < 3 keeps nesting within
            // kMaxSplitLevels, from 64 down to 8; above that, two regions in three split.
            auto region = [&](auto& self, int side, int level) -> void {
                if (level < 3 && rng.Below(3) != 0) {
                    // Any flag from 1 to 255 must be taken as a split.
                    stream.push_back(static_cast<std::uint8_t>(rng.Between(1, 255)));
                    for (int q = 0; q < 4; ++q) self(self, side / 2, level + 1);
                    return;
                }
                const int methods[] = {0, 1, 2, 3, 4, 127};
                const int method = methods[rng.Below(6)];
                const int b = method == 1 || method == 3 ? rng.Between(1, s == 1 ? 7 : 15) : 0;
                const Bytes leaf = RandomLeaf(method, b, side, side, s, rng);
                stream.insert(stream.end(), leaf.begin(), leaf.end());
            };
            region(region, 64, 0);
            MemArc arc(stream.data(), static_cast<std::int32_t>(stream.size()));
            if (s == 1) {
                std::vector<std::uint8_t> out(4096, 0xCD);
                DecodeBlock8(64, 64, out.data(), arc);
                decoded.Samples(out);
            } else {
                Samples16 out(4096, 0xCDCD);
                DecodeBlock16(64, 64, out.data(), arc);
                decoded.Samples(out);
            }
            EXPECT_EQ(arc.Remaining(), 0);
        }
    }
    EXPECT_GT(leaves, 1000);
    EXPECT_EQ(decoded.h, 17659428131634693065u);
}

// Whole block records, 16-bit ones through their high bytes included, and
// quarter records, written at every version and split depth.
TEST(BlockCodecStability, BlockAndQuarterRecordsMatchTheirRecordedHash) {
    Hash records;
    SplitMix rng{9};
    // Only 64 x 64 blocks, from a generator seeded apart from the other tests.
    for (const char* kind : {"photo", "walk5", "walk65", "fine600", "spots", "quadrants",
                             "equalbytes", "uniform", "noise", "mark"}) {
        const Samples16 s16 = Pattern(kind, 64, 64, rng);
        const std::vector<std::uint8_t> s8 = HighBytes(s16);
        for (int version : {0, 2, 3, 99999}) {
            for (int splitDepth : {-1, 0, 1, 2}) {
                PixBlk8 b8;
                std::copy(s8.begin(), s8.end(), b8.WritableData(false));
                PixBlk16 b16;
                std::copy(s16.begin(), s16.end(), b16.WritableData(false));
                BuffArc arc(1024, 1024);
                arc.SetVersion(version);
                // Six records share one archive, the 8-bit block, the 16-bit block and four
                // quarters, and are read back in that order.
                b8.Write(arc, splitDepth);
                b16.Write(arc, splitDepth);
                for (int q = 0; q < 4; ++q)
                    WriteQuarterRecord8(arc, s8.data(), 0x1234, q & 1, q >> 1, splitDepth);
                records.Bytes(arc.Data(), static_cast<std::size_t>(arc.Size()));

                MemArc in(arc.Data(), arc.Size());
                PixBlk8 r8;
                r8.Read(in);
                PixBlk16 r16;
                r16.Read(in);
                std::uint8_t buffer8[4096];
                std::uint16_t buffer16[4096];
                const std::uint8_t* p8 = r8.Pixels(buffer8);
                const std::uint16_t* p16 = r16.Pixels(buffer16);
                EXPECT_TRUE(std::equal(s8.begin(), s8.end(), p8));
                EXPECT_TRUE(std::equal(s16.begin(), s16.end(), p16));
                for (int q = 0; q < 4; ++q) {
                    std::uint16_t uniform = 0;
                    const QuarterPixels8 quarter = ReadQuarterRecord8(in, uniform);
                    // Each quarter was written from non-null samples, so its read must yield
                    // samples rather than a uniform value.
                    ASSERT_TRUE(quarter);
                    // Quarter q starts at row 32 * (q >> 1) and column 32 * (q & 1) of the 64-wide
                    // block; q = 3 starts at index 32 * 64 + 32 = 2080.
                    for (int y = 0; y < 32; ++y)
                        for (int x = 0; x < 32; ++x)
                            ASSERT_EQ(quarter[y * 32 + x], s8[(32 * (q >> 1) + y) * 64 + 32 * (q & 1) + x]);
                }
                // All six records are consumed with nothing left over.
                EXPECT_EQ(in.Remaining(), 0);
            }
        }
    }
    EXPECT_EQ(records.h, 5763954291607668501u);
}

}  // namespace
}  // namespace VQ
