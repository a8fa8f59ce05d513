/*
 * Checks palettes, their nearest-colour maps, their archive forms and the registries and clone map
 * around them. Each test builds its own palette. The archive tests share Sample's palette, write
 * it to a BuffArc and read it back through a MemArc over the same bytes. LayerView stands in as an
 * observer of a colour space: it records every remap and entry change it receives. ThrownCode
 * turns a thrown Err into a value the tests can compare.
 */
#include "engine/core/palette.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/fcolors.h"

namespace VQ {
namespace palette_test {

// Catches only Err, by value, and answers its code; answers 0 when f returns normally.
int ThrownCode(const std::function<void()>& f) {
    try {
        f();
    } catch (Err e) {
        return e;
    }
    return 0;
}

TEST(Palette, EmptyPaletteHasNoNearest) {
    Palette p;
    for (int v : {0, 77, 255}) EXPECT_EQ(p.NearestIndex(v, v, v), -1);
    EXPECT_EQ(p.NearestIndex(10, 200, 30), -1);
    // Unlike NearestIndex, FindNearest answers 0 when no entry is in use.
    EXPECT_EQ(p.FindNearest(1, 2, 3), 0);
}

TEST(Palette, GrayAndInverseMaps) {
    Palette p;
    p.SetEntry(0, PackedRGB(0, 0, 0));
    p.SetEntry(1, PackedRGB(255, 255, 255));
    // (10, 10, 10) is an exact gray, so it goes through the gray map. (200, 210, 220) is not, so
    // it goes through the inverse map.
    EXPECT_EQ(p.NearestIndex(10, 10, 10), 0);
    EXPECT_EQ(p.NearestIndex(200, 210, 220), 1);
    EXPECT_EQ(p.UsedCount(), 2);
    // The first NearestIndex built both maps: 32,768 bytes of inverse map, one per 5-bit cell, and
    // 256 bytes of gray map, on top of the 1416 bytes counted without maps.
    EXPECT_EQ(p.MemorySize(), 1416 + 32768 + 256);
    p.FreeMaps();
    EXPECT_EQ(p.MemorySize(), 1416);
}

TEST(Palette, SameCellGoesToTheLowerIndex) {
    Palette p;
    p.SetEntry(0, PackedRGB(0, 0, 0));
    p.SetEntry(3, PackedRGB(100, 100, 101));
    // 100>>3, 101>>3, 97>>3, 98>>3 and 99>>3 are all 12, so entries 3 and 7 seed cell (12, 12,
    // 12). Growth in slot order lets 3 claim it. The query (99, 100, 96) also falls in cell 12,
    // 12, 12.
    p.SetEntry(7, PackedRGB(97, 98, 99));  // same 5-bit cell as entry 3
    EXPECT_EQ(p.NearestIndex(99, 100, 96), 3);
}

// Random seeds may coincide, so each cell is checked by the distance to the seed it got, not by
// the seed's index. The map is indexed r + 32g + 1024b.
TEST(Palette, InverseMapIsTheNearestSeed) {
    std::mt19937 rng(7);
    std::vector<CellPoint> seeds(40);
    for (CellPoint& s : seeds) s = CellPoint{int(rng() % 32), int(rng() % 32), int(rng() % 32)};
    std::vector<std::int16_t> map(kInverseMapCells);
    FillInverseMap(map.data(), seeds.data(), static_cast<int>(seeds.size()));
    int wrong = 0;
    for (int b = 0; b < 32; ++b)
        for (int g = 0; g < 32; ++g)
            for (int r = 0; r < 32; ++r) {
                int best = 0, bestD = 1 << 30;
                for (int k = 0; k < static_cast<int>(seeds.size()); ++k) {
                    int dr = r - seeds[k].red, dg = g - seeds[k].green, db = b - seeds[k].blue;
                    int d = dr * dr + dg * dg + db * db;
                    if (d < bestD) bestD = d, best = k;
                }
                const CellPoint& got = seeds[static_cast<std::size_t>(map[r + 32 * g + 1024 * b])];
                int dr = r - got.red, dg = g - got.green, db = b - got.blue;
                if (dr * dr + dg * dg + db * db != bestD) ++wrong;
                (void)best;
            }
    EXPECT_EQ(wrong, 0);
}

// Entry 1 is transparent and entry 2 has flag 0, so neither is a candidate. Entries above 3 are
// unused. For white, entry 3 is at 55² + 2·255² = 133,075 and entry 0 at 3·255² = 195,075, so 3
// wins.
TEST(Palette, CandidatesSkipTransparentUnflaggedAndUnused) {
    Palette p;
    p.SetEntry(0, PackedRGB(0, 0, 0));
    p.SetEntry(1, PackedRGB(250, 0, 0));
    p.SetEntry(2, PackedRGB(240, 0, 0));
    p.SetEntry(3, PackedRGB(200, 0, 0));
    p.SetTransparent(1);
    p.SetEntryFlag(2, 0);
    EXPECT_EQ(p.FindNearest(255, 0, 0), 3);
    EXPECT_EQ(p.NearestIndex(250, 0, 0), 3);
    EXPECT_EQ(p.NearestIndex(255, 255, 255), 3);
}

// SetEntry with no colour still marks the entry used, as black. GetEntry then overwrites c.
TEST(Palette, EntriesOutsideTheTableAreIgnored) {
    Palette p;
    p.SetEntry(-1, PackedRGB(1, 1, 1));
    p.SetEntry(256, PackedRGB(1, 1, 1));
    EXPECT_EQ(p.CountUsed(), 0);
    EXPECT_FALSE(p.GetEntry(256));
    EXPECT_FALSE(p.GetEntry(5));
    p.SetEntry(5);
    PackedRGB c(9, 9, 9);
    EXPECT_TRUE(p.GetEntry(5, &c));
    EXPECT_EQ(c.value, 0u);
}

// The flag of unused entry 9 and the transparent index do not count. A further used entry does.
TEST(Palette, EqualityLooksAtUsedEntriesOnly) {
    Palette a, b;
    a.SetEntry(4, PackedRGB(1, 2, 3));
    b.SetEntry(4, PackedRGB(1, 2, 3));
    b.SetEntryFlag(9, 0);
    b.SetTransparent(4);
    EXPECT_EQ(a, b);
    b.SetEntry(5, PackedRGB(0, 0, 0));
    EXPECT_NE(a, b);
}

TEST(Palette, SetEntriesTakesAGivenMap) {
    Palette p;
    const std::uint8_t rgb[] = {0, 0, 0, 255, 0, 0};
    // Every cell holds 0x101, so (1, 2, 3) goes to entry 1 although entry 0 is black.
    std::vector<std::int16_t> map(kInverseMapCells, 0x101);  // low byte 1
    p.SetEntries(2, rgb, map.data(), 32);
    EXPECT_EQ(p.CountUsed(), 2);
    EXPECT_EQ(p.NearestIndex(1, 2, 3), 1) << "the given map is used as it is";
    // Without a map, SetEntries leaves entry 1 unused and the map is built from entry 0 alone.
    p.SetEntries(1, rgb);
    EXPECT_EQ(p.CountUsed(), 1);
    EXPECT_EQ(p.NearestIndex(255, 0, 0), 0);
}

// Keeps every remap and entry change it is told about, and still passes entry changes on to
// FColorsView.
struct LayerView : FColorsView {
    LayerView(FColors* s, FBitmap* layer) : FColorsView(s), layer_(layer) {}
    FBitmap* OwnerLayer() const override { return layer_; }
    void RemapLayerIndex(int from, int to) override { remaps.emplace_back(from, to); }
    void EntryChanged(int i) override {
        entries.push_back(i);
        FColorsView::EntryChanged(i);
    }
    FBitmap* layer_;
    std::vector<std::pair<int, int>> remaps;
    std::vector<int> entries;
};

// Gives distinct non-null layer pointers from n. The tests never dereference them: they only
// compare them.
FBitmap* FakeLayer(int n) { return reinterpret_cast<FBitmap*>(static_cast<std::uintptr_t>(0x1000 * n)); }

TEST(Palette, ChangesReachEveryObserverOfEveryUser) {
    auto* p = new Palette();
    p->SetEntry(0, PackedRGB(0, 0, 0));
    FColors a(ColorModeIndexed, p), b(ColorModeIndexed, p);
    LayerView va(&a, FakeLayer(1)), vb(&b, FakeLayer(2));
    // Builds the maps, so the next line shows that SetEntryNotify drops them.
    ASSERT_GE(p->NearestIndex(1, 2, 3), 0);
    p->SetEntryNotify(12, PackedRGB(1, 2, 3));
    EXPECT_FALSE(p->HasMaps());
    EXPECT_EQ(va.entries, std::vector<int>{12});
    EXPECT_EQ(vb.entries, std::vector<int>{12});
}

TEST(Palette, TransparentChangeRemapsEachLayerOnce) {
    auto* p = new Palette();
    FColors a(ColorModeIndexed, p), b(ColorModeIndexed, p);
    LayerView first(&a, FakeLayer(1)), again(&b, FakeLayer(1)), other(&b, FakeLayer(2));
    LayerView notALayer(&a, nullptr);
    // Sends remaps to every layer; the clears below drop those of first and other. again gets none
    // even here, since layer 1 is already reached through first.
    p->SetTransparent(2);
    first.remaps.clear();
    other.remaps.clear();
    p->SetTransparent(5);
    using Pairs = std::vector<std::pair<int, int>>;
    // Moving transparency from 2 to 5 sends (-1, 2), then (5, -1).
    EXPECT_EQ(first.remaps, (Pairs{{-1, 2}, {5, -1}}));
    EXPECT_TRUE(again.remaps.empty()) << "a layer is remapped through one observer";
    EXPECT_EQ(other.remaps, (Pairs{{-1, 2}, {5, -1}}));
    EXPECT_TRUE(notALayer.remaps.empty());
    EXPECT_EQ(p->Transparent(), 5);

    p->SetTransparent(300);  // outside the table means none
    EXPECT_EQ(p->Transparent(), -1);
    // Only layers 1 and 2 are collected: the duplicate and the null layer are left out.
    EXPECT_EQ(p->CollectLayers().size(), 2u);
}

TEST(Palette, DestroyedPaletteLeavesItsUsersIndexed) {
    auto* p = new Palette();
    FColors a(ColorModeIndexed, p);
    delete p;
    EXPECT_EQ(a.Mode(), ColorModeIndexed);
    EXPECT_EQ(a.GetPalette(), nullptr);
}

// ---- archive forms ----------------------------------------------------------

Palette* Sample() {
    // Marks entries 0, 3, 6, …, 198 as used, entry i taking (i, 255 − i, i/2). Entry 6 loses its
    // flag and index 9 becomes transparent.
    auto* p = new Palette();
    for (int i = 0; i < 200; i += 3) p->SetEntry(i, PackedRGB(i, 255 - i, i / 2));
    p->SetEntryFlag(6, 0);
    p->SetTransparent(9);
    return p;
}

TEST(PaletteArchive, TableAndPaletteFormsRoundTrip) {
    std::unique_ptr<Palette> p(Sample());
    BuffArc out(65536, 65536);
    p->WriteTable(out);
    EXPECT_EQ(out.Size(), Palette::kTableSize + 4);
    p->Write(out);
    EXPECT_EQ(out.Size(), Palette::kTableSize + 4 + Palette::kFormSize);
    // The table starts at byte 0: reserved at 0, transparent at 4, used bits at 8, entries at 40,
    // flags at 1064.
    EXPECT_EQ(out.Data()[4], 9);
    // Used bits go from the high bit down: entries 0, 3 and 6 take bits 7, 4 and 1, which gives
    // 0x92.
    EXPECT_EQ(out.Data()[8], 0x92) << "entries 0 and 3 and 6";
    EXPECT_EQ(out.Data()[40 + 3 * 4], 3);
    EXPECT_EQ(out.Data()[1064 + 6], 0);

    MemArc in(out.Data(), out.Size());
    Palette t, f;
    t.ReadTable(in);
    f.Read(in);
    EXPECT_EQ(in.Remaining(), 0);
    for (Palette* back : {&t, &f}) {
        EXPECT_EQ(*back, *p);
        EXPECT_EQ(back->Transparent(), 9);
        EXPECT_EQ(back->GetTableFields().flags[6], 0);
        // Flags of untouched entries read back as 1.
        EXPECT_EQ(back->GetTableFields().flags[7], 1);
    }
}

TEST(PaletteArchive, TransparentIndexFromStreamStaysInRange) {
    for (std::int32_t stored : {256, 1000, -2, INT32_MIN}) {
        BuffArc out(65536, 65536);
        Palette().WriteTable(out);
        // Overwrites the transparent field at byte 4 with a value outside -1..255.
        std::memcpy(out.Data() + 4, &stored, 4);
        MemArc in(out.Data(), out.Size());
        Palette p;
        p.ReadTable(in);
        EXPECT_EQ(p.Transparent(), -1) << stored;
    }
}

TEST(PaletteArchive, RegistriesWriteOnceAndReadShared) {
    std::unique_ptr<Palette> p(Sample()), q(Sample());
    BuffArc out(65536, 65536);
    PaletteWriteRegistry writer;
    // Tag, position, form and end word: 1 + 4 + 1392 + 4 bytes.
    EXPECT_EQ(writer.ReferenceSize(p.get()), 1 + 4 + Palette::kFormSize + 4);
    writer.Put(out, p.get());
    // q has not been written yet, so its reference costs what p's first one did.
    EXPECT_EQ(out.Size(), writer.ReferenceSize(q.get()));
    // Now a back reference: tag, position and end word, 9 bytes.
    EXPECT_EQ(writer.ReferenceSize(p.get()), 9);
    writer.Put(out, nullptr);
    writer.Put(out, q.get());
    writer.Put(out, p.get());
    writer.Put(out, q.get());
    // The null reference is not registered: only p and q are.
    EXPECT_EQ(writer.Count(), 2);

    MemArc in(out.Data(), out.Size());
    PaletteReadRegistry reader;
    Palette* r0 = reader.Get(in);
    EXPECT_EQ(reader.Get(in), nullptr);
    Palette* r1 = reader.Get(in);
    EXPECT_EQ(reader.Get(in), r0);
    EXPECT_EQ(reader.Get(in), r1);
    EXPECT_NE(r0, r1);
    EXPECT_EQ(*r0, *p);
    EXPECT_EQ(in.Remaining(), 0);
    // Neither was taken by a colour space: the registry frees them (ASan checks).
}

TEST(PaletteArchive, BadReferencesAreRefused) {
    auto ref = [](std::uint8_t tag, std::int32_t n) {
        BuffArc out(65536, 65536);
        out.Write(&tag, 1);
        out.Write(&n, 4);
        std::int32_t end = 0;
        out.Write(&end, 4);
        return std::vector<std::uint8_t>(out.Data(), out.Data() + out.Size());
    };
    // With nothing read yet, every tag 1 position is out of range, 0 included.
    for (auto bytes : {ref(1, 0), ref(1, 1), ref(1, -1), ref(1, 0x7FFFFFFF)}) {
        MemArc in(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        PaletteReadRegistry reader;
        EXPECT_EQ(ThrownCode([&] { reader.Get(in); }), ErrBadData);
    }
    auto unknown = ref(7, 0);  // any other tag: a length follows
    // Keeps only the tag and a zero length; Get still answers null without throwing.
    unknown.resize(5);
    MemArc in(unknown.data(), 5);
    PaletteReadRegistry reader;
    EXPECT_EQ(reader.Get(in), nullptr);
}

TEST(PaletteArchive, CloneMapCopiesEachSourceOnce) {
    std::unique_ptr<Palette> src(Sample());
    PaletteCloneMap clones;
    // A null source maps to null.
    EXPECT_EQ(clones.Get(nullptr), nullptr);
    Palette* copy = clones.Get(src.get());
    EXPECT_NE(copy, src.get());
    EXPECT_EQ(clones.Get(src.get()), copy);
    EXPECT_EQ(*copy, *src);
    EXPECT_EQ(copy->Transparent(), 9);
    FColors user(ColorModeIndexed, copy);  // adopted: outlives the map
    EXPECT_EQ(user.GetPalette(), copy);
}

}  // namespace palette_test
}  // namespace VQ
