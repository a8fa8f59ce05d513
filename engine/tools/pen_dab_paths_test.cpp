// Every way the pen form builds a plain dab (upright, pressed, turned whole
// or by halves, turned and pressed) and the tip caches, held to the results
// the form gave when they were written: a change of any pixel shows here.

#include "engine/tools/pen_form.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/layers/testing/tiled_layer_test.h"

namespace VQ {
namespace pen_dab_paths_test {

class Fnv {
public:
    // FNV-1a over the value's eight bytes, low byte first.
    void Add(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            hash ^= (v >> (8 * i)) & 0xFF;
            hash *= 0x100000001B3ull;
        }
    }
    void Add(const CoveragePlane16& plane) {
        // The size is hashed first, so planes with the same samples but a different shape still
        // differ.
        Add(static_cast<std::uint64_t>(plane.width));
        Add(static_cast<std::uint64_t>(plane.height));
        for (int y = 0; y < plane.height; ++y)
            for (int x = 0; x < plane.width; ++x) Add(plane.At(x, y));
    }
    std::uint64_t hash = 0xCBF29CE484222325ull;
};

// A lopsided tip, so that a wrong half or a wrong turn changes the pixels.
void LopsidedTip(Pinsel::FormPen& pen) {
    const int n = pen.tip->width;
    CoveragePlane16 tip(n, n, 0);
    std::uint16_t* d = tip.WritableData();
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (x + 2 * y < 2 * n) d[y * n + x] = static_cast<std::uint16_t>((x * 977 + y * 331) & 0xFFFF);
    tip.modified = 1;
    pen.tip->WriteRectRaw({0, 0}, {0, 0}, n, n, tip, false);
    // The caches are rebuilt from the rewritten tip.
    pen.BuildTipMasks(true);
}

class PenDabPaths : public testing_layers::TiledLayerTest {};

TEST_F(PenDabPaths, DabsAndCachesStayAsBuilt) {
    struct Case {
        float radius;
        bool lopsided;
        std::uint64_t caches;
        std::uint64_t dabs;
    };
    const Case cases[] = {
        {2, false, 0x18ff8730680d0924ull, 0x2f430c7e84c1144aull},
        {3.5f, false, 0xa46fdd333bcdd842ull, 0x4f22480745a4ad6cull},
        {10, true, 0x6bf154309f14971dull, 0x8d8e440056cd880dull},
        {25, false, 0x6bd6620153dbe0b5ull, 0xec7177a18a9f0e2cull},
        {60, true, 0x4a7e64ecb76cc82bull, 0x137397bb5a372e03ull},
    };
    const TmpPoint<float> positions[] = {{40, 40}, {40.3f, 41.75f}, {13.9f, 70.2f}};
    const int pressures[] = {0, 0x1234, 0x8000, 0xC000, 0xFFFF};
    const float angles[] = {0.0f, 0.7f, 0.7f, -2.1f};  // repeated: the kept turn
    for (const Case& c : cases) {
        Pinsel::FormPen pen(c.radius, 25);
        if (c.lopsided) LopsidedTip(pen);
        Fnv caches;
        caches.Add(static_cast<std::uint64_t>(pen.dabExtent));
        caches.Add(pen.sparse);
        for (const auto& s : pen.sparsePixels)
            caches.Add((std::uint64_t(s.x) << 40) | (std::uint64_t(s.y) << 20) | s.value);
        caches.Add(pen.tipCoverage);
        caches.Add(pen.scaled.size());
        // A null scaled entry hashes as a marker, so the places of the gaps also count.
        for (const auto& s : pen.scaled) s ? caches.Add(*s) : caches.Add(0xDEAD);
        caches.Add(static_cast<std::uint64_t>(pen.subPixelSteps));
        for (const auto& s : pen.subPixel) caches.Add(*s);

        Fnv dabs;
        for (const bool bySize : {false, true}) {
            pen.sizeByPressure = bySize ? 1 : 0;
            for (const bool turns : {false, true}) {
                pen.SetRotated(turns);
                for (const TmpPoint<float>& at : positions)
                    for (const int pressure : pressures)
                        for (const float angle : angles)
                            for (int half = 0; half < (turns ? 3 : 1); ++half) {
                                TmpPoint<int> offset;
                                const CoveragePlane16& dab = pen.BuildPlainDab(at, pressure, offset, angle, half);
                                // The offsets are moved by 1000 before the cast so that small
                                // negative offsets hash as positive numbers.
                                dabs.Add(static_cast<std::uint64_t>(offset.x + 1000));
                                dabs.Add(static_cast<std::uint64_t>(offset.y + 1000));
                                dabs.Add(dab);
                            }
            }
        }
        // The expected hashes pin the caches and every dab to their current pixels.
        EXPECT_EQ(caches.hash, c.caches) << c.radius;
        EXPECT_EQ(dabs.hash, c.dabs) << c.radius;
    }
}

}  // namespace pen_dab_paths_test
}  // namespace VQ
