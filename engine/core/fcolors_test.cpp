/*
 * Exercises FColors through its public calls: palette sharing and freeing, mode truncation,
 * equality, observers and their changed-entry sets, cloning, and both archive forms. Archives are
 * written into a BuffArc and read back through a MemArc over the same bytes, so each archive test
 * checks a write and the matching read. The palette registries tie separate writes and reads
 * together so that one palette is stored once and comes back shared. Bad streams are built by hand
 * and must throw ErrBadData without leaving more than four channel colours behind.
 */
#include "engine/core/fcolors.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/color_management.h"
#include "engine/core/palette.h"

namespace VQ {
namespace {

// Records each notification, then forwards to the base so the changed set is still updated.
struct CountingView : FColorsView {
    using FColorsView::FColorsView;
    void AllChanged() override {
        ++all;
        FColorsView::AllChanged();
    }
    void EntryChanged(int i) override {
        entries.push_back(i);
        FColorsView::EntryChanged(i);
    }
    int all = 0;
    std::vector<int> entries;
};

// Returned palette has no user yet; an FColors that takes it frees it with its last user, so
// callers delete it only when no space took it.
Palette* TwoColorPalette() {
    auto* p = new Palette();
    p->SetEntry(0, PackedRGB(0, 0, 0));
    p->SetEntry(1, PackedRGB(255, 255, 255));
    return p;
}

// Copies the bytes written so far, so they can be edited after the archive is gone.
std::vector<std::uint8_t> Bytes(const BuffArc& a) { return {a.Data(), a.Data() + a.Size()}; }

// Gives the Err code thrown by f, or 0 when f returns normally.
int ThrownCode(const std::function<void()>& f) {
    try {
        f();
    } catch (Err e) {
        return e;
    }
    return 0;
}

TEST(FColors, PaletteIsSharedAndFreedWithItsLastUser) {
    Palette* p = TwoColorPalette();
    auto a = std::make_unique<FColors>(ColorModeIndexed, p);
    auto b = std::make_unique<FColors>(ColorModeIndexed, p);
    EXPECT_EQ(p->Users().size(), 2u);

    a->SetMode(ColorModeRGB, p);  // the same palette: nothing changes, whatever the mode
    EXPECT_EQ(a->GetPalette(), p);
    EXPECT_EQ(a->Mode(), ColorModeRGB);

    FColors gray(ColorModeGray, p);  // only indexed spaces take a palette
    EXPECT_EQ(gray.GetPalette(), nullptr);

    a.reset();
    EXPECT_EQ(p->Users().size(), 1u);
    b->SetMode(ColorModeGray, nullptr);  // last user: the palette goes (ASan checks)
    EXPECT_EQ(b->GetPalette(), nullptr);
}

TEST(FColors, ModeKeepsItsLowByte) {
    FColors s(0x102);
    // Only the low byte is kept: 0x102 keeps 2, and 0xFF read back as a signed byte is -1.
    EXPECT_EQ(s.Mode(), 2);
    s.SetMode(0xFF, nullptr);
    EXPECT_EQ(s.Mode(), -1);
}

TEST(FColors, Equality) {
    Palette* p = TwoColorPalette();
    Palette* q = TwoColorPalette();
    FColors a(ColorModeIndexed, p), b(ColorModeIndexed, q), none(ColorModeIndexed);
    EXPECT_EQ(a, b) << "palettes with the same used entries";
    q->SetEntry(1, PackedRGB(1, 2, 3));
    EXPECT_NE(a, b);
    EXPECT_NE(a, none);
    EXPECT_EQ(FColors(ColorModeRGB), FColors(ColorModeRGB));
    EXPECT_NE(FColors(ColorModeRGB), FColors(ColorModeCMYK));

    FColors copy(ColorModeGray);
    // Assignment joins the source's palette, so p now has two users, a and copy.
    copy = a;
    EXPECT_EQ(copy.GetPalette(), p);
    EXPECT_EQ(p->Users().size(), 2u);
}

TEST(FColors, ObserversHearChangesAndOutliveTheSpace) {
    auto space = std::make_unique<FColors>(ColorModeRGB);
    CountingView v(space.get());
    std::uint8_t set[32];
    EXPECT_TRUE(v.TakeChanged(set, false)) << "a new observer starts with all entries changed";
    // Every entry is marked, so the last byte of the set is full.
    EXPECT_EQ(set[31], 0xFF);
    v.ClearAllChanged();
    std::fill(set, set + 32, 0xAA);
    EXPECT_FALSE(v.TakeChanged(set, false));
    EXPECT_EQ(set[0], 0xAA) << "nothing copied when empty unless asked";
    EXPECT_FALSE(v.TakeChanged(set, true));
    EXPECT_EQ(set[0], 0);

    space->SetMode(ColorModeRGB, nullptr);
    EXPECT_EQ(v.all, 0) << "same mode: no notification";
    // Quiet switch: no notification, but the mode is now gray, so the next call is a real change.
    space->SetMode(ColorModeGray, nullptr, false);
    EXPECT_EQ(v.all, 0);
    space->SetMode(ColorModeRGB, nullptr);
    EXPECT_EQ(v.all, 1);

    space->NotifyEntryChanged(9);
    EXPECT_EQ(v.entries, std::vector<int>{9});
    v.ClearAllChanged();
    v.EntryChanged(9);
    EXPECT_TRUE(v.TakeChanged(set, false));
    // Entry 9 lands in byte 1 (9 / 8), bit 9 % 8 = 1 counted from the top, which is 0x40.
    EXPECT_EQ(set[1], 0x40);
    v.ClearEntryChanged(9);
    EXPECT_FALSE(v.IsEntryChanged(9));

    // v joined the space when it was constructed, so this second add is ignored.
    space->AddView(&v);
    EXPECT_EQ(space->Views().size(), 1u) << "no duplicates";
    // Destroying the space detaches its observers.
    space.reset();
    EXPECT_EQ(v.Observed(), nullptr);
}

TEST(FColors, ViewLeavesOnDestruction) {
    FColors space(ColorModeRGB);
    { CountingView v(&space); }
    EXPECT_TRUE(space.Views().empty());
}

TEST(FColors, CloneHasNoPalette) {
    Palette* p = TwoColorPalette();
    FColors indexed(ColorModeIndexed, p);
    indexed.ChannelColors().push_back(FColor(WRGBColor(1, 2, 3)));
    // The name is set so the test can check that the clone keeps the colour but not the name.
    indexed.ChannelColors().back().firstName.Assign("x");
    std::unique_ptr<FColors> clone(indexed.Clone());
    EXPECT_EQ(clone->Mode(), ColorModeIndexed);
    EXPECT_EQ(clone->GetPalette(), nullptr);
    ASSERT_EQ(clone->ChannelColors().size(), 1u);
    EXPECT_EQ(clone->ChannelColors()[0].rgb, WRGBColor(1, 2, 3));
    EXPECT_TRUE(clone->ChannelColors()[0].firstName.IsEmpty());
}

// ---- archive forms ----------------------------------------------------------

TEST(FColorsArchive, OlderFormKeepsOnlyGrayRgbAndCmyk) {
    const int cases[][3] = {
        // mode written, records, mode read back
        {ColorModeGray, 1, ColorModeGray},  {ColorModeRGB, 3, ColorModeRGB},
        {ColorModeCMYK, 4, ColorModeCMYK},  {ColorModeIndexed, 0, ColorModeNone},
        {ColorModeMulti, 0, ColorModeNone}, {ColorModeNamed1, 0, ColorModeNone},
    };
    // Versions 0 and 2 are both below 3, so each writes the older form.
    for (int version : {0, 2}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "version " << version << " mode " << c[0]);
            Palette* p = TwoColorPalette();
            FColors space(c[0], p);
            // Only the indexed case takes the palette; the others must free it themselves.
            if (!space.GetPalette()) delete p;
            BuffArc out(65536, 65536);
            out.SetVersion(version);
            space.Write(out, true, nullptr);
            // A four-byte count, one 48-byte record per channel, and a twelve-byte tail; modes the
            // older form cannot hold write no records and read back as ColorModeNone.
            ASSERT_EQ(out.Size(), 4 + 48 * c[1] + 12);
            EXPECT_EQ(out.Data()[0], c[1]);

            MemArc in(out.Data(), out.Size());
            FColors back(ColorModeRGB);
            back.Read(in, nullptr);
            EXPECT_EQ(back.Mode(), c[2]);
            EXPECT_EQ(back.GetPalette(), nullptr);
            EXPECT_EQ(in.Remaining(), 0);
        }
    }
}

TEST(FColorsArchive, OlderFormRecords) {
    FColors rgb(ColorModeRGB);
    BuffArc out(65536, 65536);
    rgb.Write(out, false, nullptr);
    // Starts past the four-byte count word, at the first record.
    MemArc in(out.Data(), out.Size(), 4);
    FColor red, green, blue;
    red.ReadRecord(in);
    green.ReadRecord(in);
    blue.ReadRecord(in);
    EXPECT_EQ(red.rgb, WRGBColor(65535, 0, 0));
    EXPECT_EQ(blue.rgb, WRGBColor(0, 0, 65535));
    EXPECT_EQ(blue.mode, ColorModeRGB);
    std::int32_t tail[3];
    for (auto& t : tail) in.Read(&t, 4);
    EXPECT_EQ(tail[0], 0);
    EXPECT_EQ(tail[1], -1);
    EXPECT_EQ(tail[2], 1);

    FColors cmyk(ColorModeCMYK);
    BuffArc inks(65536, 65536);
    cmyk.Write(inks, false, nullptr);
    // Skips the count word and the first 48-byte record.
    MemArc in2(inks.Data(), inks.Size(), 4 + 48);
    FColor magenta;
    magenta.ReadRecord(in2);
    std::uint16_t r, g, b;
    // The record carries the RGB form of the ink as well as its CMYK values, computed by the same
    // conversion.
    CmykToRgb(0, 65535, 0, 0, r, g, b);
    EXPECT_EQ(magenta.cmyk, WCMYKColor(0, 65535, 0, 0));
    EXPECT_EQ(magenta.rgb, WRGBColor(r, g, b));
}

TEST(FColorsArchive, CurrentFormLayout) {
    FColors multi(ColorModeMulti);
    multi.ChannelColors().push_back(FColor(WRGBColor(1, 2, 3)));
    multi.ChannelColors().push_back(FColor(static_cast<std::uint16_t>(7)));
    BuffArc out(65536, 65536);
    out.SetVersion(3);
    multi.Write(out, false, nullptr);
    const std::uint8_t head[] = {0, 1, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0,
                                 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 16, 0, 0, 0};
    // A 32-byte head, two 48-byte records and a four-byte end word.
    ASSERT_EQ(out.Size(), 32 + 2 * 48 + 4);
    for (std::size_t i = 0; i < sizeof head; ++i) EXPECT_EQ(out.Data()[i], head[i]) << "byte " << i;

    MemArc in(out.Data(), out.Size());
    FColors back;
    back.Read(in, nullptr);
    EXPECT_EQ(back.Mode(), ColorModeMulti);
    ASSERT_EQ(back.ChannelColors().size(), 2u);
    EXPECT_EQ(back.ChannelColors()[1], FColor(static_cast<std::uint16_t>(7)));
    EXPECT_EQ(in.Remaining(), 0);
}

TEST(FColorsArchive, SharedPaletteWrittenOnceAndReadBackShared) {
    Palette* p = TwoColorPalette();
    FColors a(ColorModeIndexed, p), b(ColorModeIndexed, p), c(ColorModeIndexed, p);
    BuffArc out(65536, 65536);
    out.SetVersion(kArchiveVersionNewest);
    PaletteWriteRegistry writer;
    for (FColors* s : {&a, &b, &c}) s->Write(out, true, &writer);
    EXPECT_EQ(writer.Count(), 1);
    // Each later write is shorter than the first by exactly Palette::kFormSize, the palette body
    // written only once.
    const int first = 16 + 8 + 1 + 4 + Palette::kFormSize + 4 + 8 + 4;
    const int again = 16 + 8 + 1 + 4 + 4 + 8 + 4;
    EXPECT_EQ(out.Size(), first + 2 * again);
    EXPECT_EQ(out.Data()[16 + 4], 2) << "first reference carries the palette";
    EXPECT_EQ(out.Data()[first + 16 + 4], 1) << "later ones refer to position 0";

    MemArc in(out.Data(), out.Size());
    std::vector<std::unique_ptr<FColors>> spaces;
    {
        // The reader is destroyed before the checks, so the shared palette must be owned by its
        // users, not by the registry.
        PaletteReadRegistry reader;
        for (int i = 0; i < 3; ++i) {
            spaces.push_back(std::make_unique<FColors>());
            spaces.back()->Read(in, &reader);
        }
        EXPECT_EQ(reader.Count(), 1);
    }
    Palette* shared = spaces[0]->GetPalette();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(spaces[2]->GetPalette(), shared);
    EXPECT_EQ(*shared, *p);
    EXPECT_EQ(shared->Users().size(), 3u);
}

// Without a writer the palette is left out even when withPalette is true, and the space reads back
// indexed with no palette.
TEST(FColorsArchive, WithoutWriterNoPaletteIsWritten) {
    Palette* p = TwoColorPalette();
    FColors a(ColorModeIndexed, p);
    BuffArc out(65536, 65536);
    out.SetVersion(3);
    a.Write(out, true, nullptr);
    MemArc in(out.Data(), out.Size());
    FColors back;
    back.Read(in, nullptr);
    EXPECT_EQ(back.Mode(), ColorModeIndexed);
    EXPECT_EQ(back.GetPalette(), nullptr);
}

// Bytes of a current-form colour space with the given palette flag and channel count.
std::vector<std::uint8_t> CurrentForm(int paletteFlag, int channels, int growth = 16) {
    // Writes eight header words, up to eight channel records and a zero end word, so that the
    // header can claim more channels than follow.
    BuffArc out(65536, 65536);
    auto put = [&](std::int32_t v) { out.Write(&v, 4); };
    put(0x100);
    put(ColorModeMulti);
    put(0);
    put(8);
    put(paletteFlag);
    put(0);
    put(channels);
    put(growth);
    FColor ink(static_cast<std::uint16_t>(1));
    // At most eight records are written, so the five and huge counts run out of data and -1 writes
    // none.
    for (int i = 0; i < channels && i < 8; ++i) ink.WriteRecord(out);
    put(0);
    return Bytes(out);
}

TEST(FColorsArchive, BadStreamsAreRefused) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"palette flag without a reader", CurrentForm(1, 0)},
        {"five channel colours", CurrentForm(0, 5)},
        {"negative channel count", CurrentForm(0, -1)},
        {"huge channel count", CurrentForm(0, 0x7FFFFFFF)},
    };
    auto truncated = CurrentForm(0, 2);
    truncated.resize(truncated.size() - 10);
    cases.push_back({"truncated", truncated});
    auto badSkip = CurrentForm(0, 0);
    // Overwrites the lowest and highest bytes of the zero end word.
    badSkip[badSkip.size() - 4] = 0xFF;  // end length far past the data
    badSkip[badSkip.size() - 1] = 0x7F;
    cases.push_back({"end block past the data", badSkip});

    for (const Case& c : cases) {
        MemArc in(c.bytes.data(), static_cast<std::int32_t>(c.bytes.size()));
        FColors space;
        // Each stream must be refused with ErrBadData, and a partly read channel list must not
        // exceed four entries.
        EXPECT_EQ(ThrownCode([&] { space.Read(in, nullptr); }), ErrBadData) << c.what;
        EXPECT_LE(space.ChannelColors().size(), 4u) << c.what;
    }
    // Four channels, the most a plane set holds, are fine.
    auto four = CurrentForm(0, 4, 12345);
    MemArc in(four.data(), static_cast<std::int32_t>(four.size()));
    FColors space;
    space.Read(in, nullptr);
    EXPECT_EQ(space.ChannelColors().size(), 4u);
}

TEST(FColorsArchive, InlinePaletteIsRead) {
    // Builds a stream whose palette bytes come from Palette::Write, read without a registry.
    Palette* p = TwoColorPalette();
    BuffArc out(65536, 65536);
    auto put = [&](std::int32_t v) { out.Write(&v, 4); };
    put(0x100);
    put(ColorModeIndexed);
    put(1);
    p->Write(out);
    put(0);  // no extension
    put(0);
    put(16);
    put(0);
    // The stream holds its own copy of the palette, so p is freed before the read.
    delete p;

    MemArc in(out.Data(), out.Size());
    FColors space;
    space.Read(in, nullptr);
    ASSERT_NE(space.GetPalette(), nullptr);
    PackedRGB white;
    EXPECT_TRUE(space.GetPalette()->GetEntry(1, &white));
    EXPECT_EQ(white.value, 0xFFFFFFu);
    EXPECT_EQ(in.Remaining(), 0);
}

}  // namespace
}  // namespace VQ
