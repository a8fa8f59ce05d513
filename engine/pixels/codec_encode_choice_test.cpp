// The encoder's choice against a search that builds every candidate stream
// in full (every method, every planar width, every split) and keeps the one
// the codec's pricing rules pick. The encoder prices candidates without
// writing them, so both must give the same bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/vq_global.h"
#include "engine/pixels/block_codec.h"

namespace codec_encode_choice_test {

using namespace VQ;
using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------- reference

constexpr std::uint8_t kLeaf = 0, kSplit = 1, kRaw = 0, kDelta = 1, kMask = 2, kPlanar = 3, kTwoLevel = 4,
                       kUniform = 127;

void Put(Bytes& out, unsigned v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Codes of b bits from bit 0 on, padded to whole bytes (S = 1) or whole
// little-endian words (S = 2).
Bytes Pack(const std::vector<unsigned>& codes, int b, int S) {
    Bytes out;
    std::uint64_t acc = 0;
    int fill = 0;
    for (unsigned c : codes) {
        acc |= std::uint64_t{c} << fill;
        for (fill += b; fill >= 8; fill -= 8, acc >>= 8) out.push_back(static_cast<std::uint8_t>(acc));
    }
    if (fill > 0) out.push_back(static_cast<std::uint8_t>(acc));
    if (S == 2 && out.size() % 2) out.push_back(0);
    return out;
}

// The change mask (sample 0 and every sample that differs from the one
// before, high bit first) and then the samples at its set bits.
Bytes MaskPayload(const std::vector<unsigned>& s, int S, int* maskBytes = nullptr) {
    const int n = static_cast<int>(s.size());
    Bytes mask(static_cast<std::size_t>((n + 7) / 8), 0), values;
    for (int i = 0; i < n; ++i)
        if (i == 0 || s[i] != s[i - 1]) {
            mask[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
            Put(values, s[i], S);
        }
    if (maskBytes) *maskBytes = static_cast<int>(mask.size());
    mask.insert(mask.end(), values.begin(), values.end());
    return mask;
}

// Positions of the codes of a region in the order both families code them.
std::vector<int> CodingOrder(int w, int h, bool planar) {
    std::vector<int> order;
    if (planar) {
        for (int x = 1; x < w; ++x) order.push_back(x);
        for (int y = 1; y < h; ++y) order.push_back(y * w);
        for (int y = 1; y < h; ++y)
            for (int x = 1; x < w; ++x) order.push_back(y * w + x);
    } else {
        for (int i = 1; i < w * h; ++i) order.push_back(i);
    }
    return order;
}

struct Candidate {
    Bytes stream;
    long price;  // what the codec compares; the lower method wins a tie
};

// The leaf streams of every method the version offers, each built whole.
std::vector<Candidate> Leaves(int w, int h, const std::vector<unsigned>& s, int S, int version) {
    const int n = w * h;
    const int widest = S == 1 ? 7 : 15;
    std::vector<Candidate> leaves;
    Bytes raw = {kLeaf, kRaw};
    for (unsigned v : s) Put(raw, v, S);
    leaves.push_back({raw, static_cast<long>(raw.size())});

    if (version < 3) {
        // Delta: differences from the left neighbour, a row's first sample
        // from the one above; the narrowest width that holds them all. Its
        // price leaves out the first sample.
        std::vector<int> d;
        for (int i : CodingOrder(w, h, false)) d.push_back(static_cast<int>(s[i]) - static_cast<int>(i % w ? s[i - 1] : s[i - w]));
        for (int b = 1; b <= widest; ++b) {
            const int half = 1 << (b - 1);
            if (!std::all_of(d.begin(), d.end(), [&](int v) { return v >= 1 - half && v <= half; })) continue;
            std::vector<unsigned> codes;
            for (int v : d) codes.push_back(static_cast<unsigned>(v + half - 1));
            Bytes delta = {kLeaf, kDelta, static_cast<std::uint8_t>(b)};
            Put(delta, s[0], S);
            const Bytes packed = Pack(codes, b, S);
            delta.insert(delta.end(), packed.begin(), packed.end());
            leaves.push_back({delta, static_cast<long>(delta.size()) - S});
            break;
        }
    }

    // Mask: priced as the plain form; in version 3 and above the mask coded
    // by itself takes its place when that is no larger.
    int c = 0;
    Bytes payload = MaskPayload(s, S, &c);
    const long maskPrice = static_cast<long>(payload.size()) + 4;
    std::uint8_t method = kMask;
    if (version >= 3) {
        const Bytes coded = MaskPayload(std::vector<unsigned>(payload.begin(), payload.begin() + c), 1);
        if (coded.size() + (payload.size() - static_cast<std::size_t>(c)) + 2 <= payload.size()) {
            Bytes two;
            Put(two, static_cast<unsigned>(coded.size()), 2);
            two.insert(two.end(), coded.begin(), coded.end());
            two.insert(two.end(), payload.begin() + c, payload.end());
            payload = two;
            method = kTwoLevel;
        }
    }
    Bytes mask = {kLeaf, method};
    Put(mask, static_cast<unsigned>(payload.size()), 2);
    mask.insert(mask.end(), payload.begin(), payload.end());
    leaves.push_back({mask, maskPrice});

    if (version >= 3) {
        // Planar: residuals from left + up - up-left inside, the edges as the
        // delta family; every width built, the smallest kept (the wider of
        // two of one size). A residual a width cannot hold is an escape
        // code and its sample follows the codes.
        const std::vector<int> order = CodingOrder(w, h, true);
        auto at = [&](int x, int y) { return static_cast<int>(s[y * w + x]); };
        std::vector<int> r;
        for (int i : order) {
            const int x = i % w, y = i / w;
            r.push_back(y == 0 ? at(x, 0) - at(x - 1, 0)
                        : x == 0 ? at(0, y) - at(0, y - 1)
                                 : at(x, y) - at(x - 1, y) - at(x, y - 1) + at(x - 1, y - 1));
        }
        Bytes best;
        for (int b = widest; b >= 2; --b) {
            const int half = 1 << (b - 1);
            std::vector<unsigned> codes;
            Bytes escaped;
            for (std::size_t k = 0; k < r.size(); ++k) {
                const bool fits = r[k] > -half && r[k] < half;
                codes.push_back(fits ? static_cast<unsigned>(r[k] + half - 1) : (1u << b) - 1);
                if (!fits) Put(escaped, s[order[k]], S);
            }
            Bytes body = {static_cast<std::uint8_t>(b)};
            Put(body, s[0], S);
            const Bytes packed = Pack(codes, b, S);
            body.insert(body.end(), packed.begin(), packed.end());
            body.insert(body.end(), escaped.begin(), escaped.end());
            if (static_cast<int>(body.size()) - 1 - S >= 2 * n * S) continue;
            if (best.empty() || body.size() < best.size()) best = body;
        }
        if (!best.empty()) {
            Bytes planar = {kLeaf, kPlanar};
            Put(planar, static_cast<unsigned>(best.size()), 4);
            planar.insert(planar.end(), best.begin(), best.end());
            leaves.push_back({planar, static_cast<long>(planar.size())});
        }
    }
    return leaves;
}

// The stream the codec writes, found by building everything: a uniform
// region is one value; otherwise the cheapest leaf, unless the four
// quadrants' streams together come to no more than that leaf's price less
// two.
Bytes Search(int w, int h, const std::vector<unsigned>& s, int S, int level, int maxLevel, int version) {
    if (std::all_of(s.begin(), s.end(), [&](unsigned v) { return v == s[0]; })) {
        Bytes uniform = {kLeaf, kUniform};
        Put(uniform, s[0], S);
        return uniform;
    }
    const std::vector<Candidate> leaves = Leaves(w, h, s, S, version);
    const Candidate* best = &leaves[0];
    for (const Candidate& c : leaves)
        if (c.price < best->price) best = &c;
    if (level + 1 <= std::min(maxLevel, kMaxSplitLevels) && w % 2 == 0 && h % 2 == 0) {
        Bytes split = {kSplit};
        for (int q = 0; q < 4; ++q) {
            std::vector<unsigned> part;
            for (int y = 0; y < h / 2; ++y)
                for (int x = 0; x < w / 2; ++x) part.push_back(s[(y + (q >> 1) * h / 2) * w + x + (q & 1) * w / 2]);
            const Bytes sub = Search(w / 2, h / 2, part, S, level + 1, maxLevel, version);
            split.insert(split.end(), sub.begin(), sub.end());
        }
        if (static_cast<long>(split.size()) - 1 <= best->price - 2) return split;
    }
    return best->stream;
}

// ---------------------------------------------------------------- fixtures

// 64 x 64 samples up to top (255 or 65535) of one kind.
std::vector<unsigned> Block(const std::string& kind, unsigned top, std::uint32_t seed) {
    std::mt19937 rng(seed);
    auto random = [&](unsigned lo, unsigned hi) { return std::uniform_int_distribution<unsigned>(lo, hi)(rng); };
    std::vector<unsigned> s(64 * 64);
    const unsigned base = random(0, top);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            unsigned& v = s[y * 64 + x];
            if (kind == "flat") v = base;
            else if (kind == "transparent") v = 0;
            else if (kind == "gradient") v = static_cast<unsigned>((x * 3 + y * 5) * static_cast<unsigned long>(top) / 512) % (top + 1);
            else if (kind == "noisy") v = random(0, top);
            else if (kind == "marks") v = random(0, 299) ? base : random(0, top);
            else if (kind == "grain") v = std::clamp<long>(static_cast<long>(top / 2) + x * static_cast<long>(top) / 256 + static_cast<long>(random(0, top / 64)), 0, top);
            else if (kind == "escapes") v = random(0, 49) ? (x + y) % 4 : (random(0, 1) ? top : 0);
            else if (kind == "mixed") {
                // A flat, a gradient, a noisy and a sparse quadrant.
                const int q = (y / 32) * 2 + x / 32;
                v = q == 0 ? base : q == 1 ? (x + 2 * y) % (top + 1) : q == 2 ? random(0, top) : (random(0, 30) ? 7 : random(0, top));
            } else if (kind == "cells") {
                // 8 x 8 cells alternately flat and noisy: splits win deep.
                v = ((x / 8 + y / 8) % 2) ? random(0, top) : base;
            }
        }
    return s;
}

const char* const kKinds[] = {"flat", "transparent", "gradient", "noisy", "grain", "escapes", "mixed", "cells", "marks"};

Bytes Encoded(const std::vector<unsigned>& s, int S, int w, int h, int maxLevel, int version) {
    Bytes out(static_cast<std::size_t>(MaxStreamBytes16(w * h)));
    int length = 0;
    if (S == 1) {
        const std::vector<std::uint8_t> s8(s.begin(), s.end());
        length = EncodeBlock8(w, h, s8.data(), 0, maxLevel, version, out.data());
    } else {
        const std::vector<std::uint16_t> s16(s.begin(), s.end());
        length = EncodeBlock16(w, h, s16.data(), 0, maxLevel, version, out.data());
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::vector<unsigned> Decoded(const Bytes& stream, int S, int w, int h) {
    MemArc arc(stream.data(), static_cast<int>(stream.size()));
    std::vector<unsigned> s;
    if (S == 1) {
        std::vector<std::uint8_t> d(static_cast<std::size_t>(w * h));
        DecodeBlock8(w, h, d.data(), arc);
        s.assign(d.begin(), d.end());
    } else {
        std::vector<std::uint16_t> d(static_cast<std::size_t>(w * h));
        DecodeBlock16(w, h, d.data(), arc);
        s.assign(d.begin(), d.end());
    }
    return s;
}

TEST(CodecEncodeChoice, WritesTheStreamThatBuildingEveryCandidateChooses) {
    // The top-level forms the table reaches: split, or the leaf's method.
    std::vector<int> reached;
    // Puts back the processor flags the test changes.
    struct Restore {
        bool mmx = VQGlobal::UseMMX(), sse = VQGlobal::UseSSE();
        ~Restore() { VQGlobal::SetProcessorFlags(mmx, sse); }
    } restore;
    // With the vector forms (where the processor has them) and without.
    for (bool vector : {false, true})
    for (const char* kind : kKinds)
        for (int S : {1, 2})
            for (std::uint32_t seed : {3u}) {
                VQGlobal::SetProcessorFlags(vector, vector);
                const std::vector<unsigned> s = Block(kind, S == 1 ? 255 : 65535, seed);
                // Whole blocks at every split depth, and a 32 x 32 quarter.
                for (int version : {2, 3})
                    for (int maxLevel : {0, 1, 3}) {
                        const std::string what = std::string(kind) + (vector ? " vector" : "") + " S" + std::to_string(S) + " v" +
                                                 std::to_string(version) + " max " + std::to_string(maxLevel) +
                                                 " seed " + std::to_string(seed);
                        const Bytes got = Encoded(s, S, 64, 64, maxLevel, version);
                        ASSERT_EQ(got, Search(64, 64, s, S, 0, maxLevel, version)) << what;
                        ASSERT_EQ(Decoded(got, S, 64, 64), s) << what;
                        reached.push_back(got[0] == kSplit ? -1 : got[1]);
                        const std::vector<unsigned> quarter(s.begin(), s.begin() + 32 * 32);
                        ASSERT_EQ(Encoded(quarter, S, 32, 32, maxLevel, version),
                                  Search(32, 32, quarter, S, 0, maxLevel, version))
                            << what << " quarter";
                    }
            }
    for (int form : {-1, int{kRaw}, int{kDelta}, int{kMask}, int{kPlanar}, int{kTwoLevel}, int{kUniform}})
        EXPECT_NE(std::find(reached.begin(), reached.end(), form), reached.end()) << form;
}

// An 8 x 8 region whose planar residuals are `r` (in coding order) from a
// first sample of 100.
std::vector<unsigned> FromResiduals(const std::vector<int>& r) {
    std::vector<int> s(64, 0);
    s[0] = 100;
    const std::vector<int> order = CodingOrder(8, 8, true);
    for (std::size_t k = 0; k < order.size(); ++k) {
        const int i = order[k], x = i % 8, y = i / 8;
        const int predicted = y == 0 ? s[i - 1] : x == 0 ? s[i - 8] : s[i - 1] + s[i - 8] - s[i - 9];
        s[i] = predicted + r[k];
    }
    return std::vector<unsigned>(s.begin(), s.end());
}

// Eight codes of 63 fill one byte of 8-bit codes, sixteen one 16-bit word:
// eight (8-bit) or four (16-bit) residuals of 2 make widths 2 and 3 cost
// the same, and the wider is written.
TEST(CodecEncodeChoice, PlanarWidthsOfOneSizeGoToTheWider) {
    for (int S : {1, 2}) {
        std::vector<int> r(63, 0);
        for (int k = 0; k < (S == 1 ? 8 : 4); ++k) r[static_cast<std::size_t>(20 + 5 * k)] = 2;
        const std::vector<unsigned> s = FromResiduals(r);
        const Bytes got = Encoded(s, S, 8, 8, 0, 3);
        ASSERT_EQ(got, Search(8, 8, s, S, 0, 0, 3)) << S;
        ASSERT_EQ(got[1], kPlanar) << S;
        EXPECT_EQ(got[6], 3) << S;
    }
}

}  // namespace codec_encode_choice_test
