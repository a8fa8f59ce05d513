/*
 * Tests how AttrColor stroke attributes and their CatColor and CatGradation paint sources are
 * read, written, cloned, transformed and merged. Byte records are built by hand with the record
 * helpers, read through a memory archive, and checked field by field or against the thrown error
 * code. A round trip writes a record and reads it straight back. The helpers at the top build a
 * common object header, a colour body with chosen line and fill source records, and a source
 * record around a payload, so each test changes only the bytes it is about.
 */
#include "engine/vector/fstroke_attr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/vector/testing/record_bytes.h"

namespace VQ::FStroke {
namespace fstroke_attr_test {

using namespace testing_vector;

constexpr float kPi = 3.14159265358979f;

// The common part of an object record with no name, links or lists.
Bytes CommonPart() {
    Bytes b;
    // Zero name length, -1 for both path links, zero-length holder and referrer lists, then the
    // closing marker.
    PutInts(b, {0, 0, -1, -1, 0, 0, kMarkerNone});
    return b;
}

std::unique_ptr<AttrColor> ReadColorAttr(const Bytes& b) {
    // The archive spans exactly the given bytes, so a short buffer makes the read run out rather
    // than read past the end; the owner is null.
    MemArc arc(static_cast<const void*>(b.data()), static_cast<std::int32_t>(b.size()));
    return std::make_unique<AttrColor>(arc, nullptr);
}

std::unique_ptr<AttrColor> RoundTrip(AttrColor& a) {
    return ReadColorAttr(Written([&](ARCBase& arc) { a.WriteRecord(arc); }));
}

// Returns the Err code the read throws, or 0 when it succeeds; the attribute that was read is
// thrown away.
int ErrOf(const Bytes& b) {
    try {
        ReadColorAttr(b);
    } catch (Err e) {
        return e;
    }
    return 0;
}

CatColor* Rgb(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    // The caller owns the result; SetLine and SetFill take it over, other callers wrap it in a
    // unique_ptr.
    return new CatColor(FColor(WRGBColor(r, g, b)));
}

CatGradation* Gradation(float angle) {
    // Six sample bytes for a two-entry RGB table. The round-trip test reads the angle back as
    // param and the 1 as kind.
    const std::uint8_t samples[6] = {0, 255, 10, 20, 30, 40};
    return new CatGradation(PaintValue(ColorModeRGB, 2, samples, angle, 1, 0, nullptr, 0));
}

// Assumes c is a CatGradation whose paint is not null.
float AngleOf(const Cat* c) { return static_cast<const CatGradation*>(c)->paint->param; }

// An AttrColor body with no extension data, widths 1 and 2, and the given
// paint source records in place of line and fill.
Bytes ColorBody(const Bytes& lineRecord, const Bytes& fillRecord) {
    Bytes b = CommonPart();
    // The extension sub-block with no data (marker, size 8, two zero sizes), then widths, two
    // one-byte values, opacity 0.5 and an int.
    PutInts(b, {kMarkerExtension, 8, 0, 0});
    PutFloat(b, 1.0f);
    PutFloat(b, 2.0f);
    b.push_back(1);
    b.push_back(0);
    PutFloat(b, 0.5f);
    PutInt(b, 0);
    // Each source starts with a presence flag: 1 followed by its record, or 0 with nothing after
    // it when the record bytes are empty.
    PutInt(b, lineRecord.empty() ? 0 : 1);
    PutBytes(b, lineRecord);
    PutInt(b, fillRecord.empty() ? 0 : 1);
    PutBytes(b, fillRecord);
    PutInt(b, 0);
    return b;
}

Bytes CatRecord(std::int32_t type, const Bytes& payload) {
    Bytes b;
    // Type, a zero int and the payload length, then the payload and a trailing zero int.
    PutInts(b, {type, 0, static_cast<std::int32_t>(payload.size())});
    PutBytes(b, payload);
    PutInt(b, 0);
    return b;
}

Bytes ColorPayload() {
    CatColor c;
    // The body of a default CatColor, used as a valid colour payload.
    return Written([&](ARCBase& a) { c.WriteBody(a); });
}

Bytes GradationPayload() {
    std::unique_ptr<CatGradation> g(Gradation(30));
    return Written([&](ARCBase& a) { g->WriteBody(a); });
}

// Write starts with the extension sub-block, so with no data its four ints sit at offsets 0 to 12.
TEST(AttributeBlock, EmptyExtensionDataIsAnEightByteSubBlock) {
    AttrColor a;
    const Bytes b = Written([&](ARCBase& arc) { a.Write(arc); });
    EXPECT_EQ(IntAt(b, 0), kMarkerExtension);
    EXPECT_EQ(IntAt(b, 4), 8);
    EXPECT_EQ(IntAt(b, 8), 0);
    EXPECT_EQ(IntAt(b, 12), 0);
    EXPECT_EQ(RoundTrip(a)->ExtensionSize(), 0);
}

TEST(AttributeBlock, ExtensionDataSurvivesWriteReadAndClone) {
    AttrColor a;
    const char data[5] = {1, 2, 3, 4, 5};
    a.SetExtensionData(data, 5);
    // Both the written-and-read copy and the clone must hold the same five bytes, at an address
    // aligned to 32.
    for (const std::unique_ptr<AttrColor>& copy : {RoundTrip(a), std::unique_ptr<AttrColor>(a.Clone())}) {
        ASSERT_EQ(copy->ExtensionSize(), 5);
        EXPECT_EQ(std::memcmp(copy->ExtensionData(), data, 5), 0);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(copy->ExtensionData()) % 32, 0u);
    }
    // A length of zero clears the data that was there before.
    a.SetExtensionData(data, 0);
    EXPECT_EQ(a.ExtensionSize(), 0);
}

TEST(AttributeBlock, BadBlocksThrowBadData) {
    Bytes wrongMarker = CommonPart();
    PutInts(wrongMarker, {kMarkerNone, 0});
    Bytes negativeSize = CommonPart();
    PutInts(negativeSize, {kMarkerExtension, 8, -5, 0});
    Bytes hugeSize = CommonPart();
    // hugeSize puts the oversized value in the third int and hugeExtension in the fourth; each is
    // far beyond the bytes that follow.
    PutInts(hugeSize, {kMarkerExtension, 8, 0x7FFFFFF0, 0});
    Bytes hugeExtension = CommonPart();
    PutInts(hugeExtension, {kMarkerExtension, 8, 0, 0x7FFFFFF0});
    Bytes negativePayload = ColorBody({}, {});
    // Removes the two absent-source flags and the closing int (12 bytes), then adds a line source
    // of type 1 with payload length -4, its trailing int, a fill flag of 0 and the closing int.
    negativePayload.erase(negativePayload.end() - 12, negativePayload.end());
    PutInts(negativePayload, {1, 1, 0, -4, 0, 0, 0});
    for (const Bytes& b : {wrongMarker, negativeSize, hugeSize, hugeExtension, negativePayload})
        EXPECT_EQ(ErrOf(b), ErrBadData);

    const Bytes whole = ColorBody(CatRecord(1, ColorPayload()), CatRecord(2, GradationPayload()));
    ASSERT_EQ(ErrOf(whole), 0);
    // Every strict prefix of a valid record, from empty to one byte short, must fail with
    // ErrBadData rather than succeed.
    for (std::size_t n = 0; n < whole.size(); ++n)
        EXPECT_EQ(ErrOf(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n))), ErrBadData) << n;
}

// Type 17 (0x11) reads as type 1 and 18 as type 2. Type 3 is skipped over its payload length and
// leaves no source, as does type 0 with no payload.
TEST(PaintSourceRecord, OnlyTheLowFourBitsOfTheTypeCountAndOtherTypesAreSkipped) {
    struct Case {
        std::int32_t type;
        Bytes payload;
        std::int32_t expected;  // 0: no source
    };
    const Case cases[] = {
        {17, ColorPayload(), CatTypeColor},
        {18, GradationPayload(), CatTypeGradation},
        {3, Bytes(20, 0xAB), 0},
        {0, {}, 0},
    };
    for (const Case& c : cases) {
        auto a = ReadColorAttr(ColorBody(CatRecord(c.type, c.payload), CatRecord(1, ColorPayload())));
        EXPECT_EQ(a->line ? a->line->GetType() : 0, c.expected) << c.type;
        // The field after the source is still read in step.
        ASSERT_NE(a->fill, nullptr) << c.type;
        EXPECT_EQ(a->fill->GetType(), CatTypeColor);
        EXPECT_EQ(a->firstHalfWidth, 1.0f);
        EXPECT_EQ(a->opacity, 0.5f);
        // A read attribute always has every change bit set, whatever the stored record holds.
        EXPECT_EQ(a->changeMask, AttrColor::MaskAll);
    }
}

TEST(PaintSourceRecord, APayloadTooShortForItsKindIsBadData) {
    // 47 zero bytes are too short for a colour payload, and five bytes are too short for a
    // gradation payload.
    EXPECT_EQ(ErrOf(ColorBody(CatRecord(1, Bytes(47, 0)), {})), ErrBadData);
    EXPECT_EQ(ErrOf(ColorBody(CatRecord(2, {0, 0, 0, 0, 1}), {})), ErrBadData);
}

// rgb, mode, value and all five cmyk parts survive the round trip, but firstName comes back empty.
TEST(PaintSources, AColourKeepsItsValuesButNotItsNames) {
    FColor c(WRGBColor(1, 2, 3, 4));
    c.mode = ColorModeNamed1;
    c.value = 7;
    c.cmyk = WCMYKColor(10, 20, 30, 40, 50);
    c.firstName.Assign("Red");
    AttrColor a;
    a.SetLine(new CatColor(c));
    auto back = RoundTrip(a);
    const auto* read = dynamic_cast<const CatColor*>(back->line);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->rgb.red, 1);
    EXPECT_EQ(read->rgb.opacity, 4);
    EXPECT_EQ(read->mode, ColorModeNamed1);
    EXPECT_EQ(read->value, 7);
    EXPECT_EQ(read->cmyk.black, 40);
    EXPECT_EQ(read->cmyk.fifth, 50);
    EXPECT_EQ(read->firstName.Size(), 0);
}

TEST(PaintSources, EqualityAndCloning) {
    std::unique_ptr<Cat> red(Rgb(0xFFFF, 0, 0));
    std::unique_ptr<Cat> otherRed(Rgb(0xFFFF, 0, 0));
    std::unique_ptr<Cat> blue(Rgb(0, 0, 0xFFFF));
    std::unique_ptr<Cat> g30(Gradation(30));
    std::unique_ptr<Cat> g40(Gradation(40));
    std::unique_ptr<Cat> empty(new CatGradation);
    // Equals compares the kind in both directions, the colour, the gradation angle and whether a
    // paint exists; two gradations without paint are equal.
    EXPECT_TRUE(red->Equals(otherRed.get()));
    EXPECT_FALSE(red->Equals(blue.get()));
    EXPECT_FALSE(red->Equals(g30.get()));
    EXPECT_FALSE(g30->Equals(red.get()));
    EXPECT_FALSE(g30->Equals(g40.get()));
    EXPECT_FALSE(g30->Equals(empty.get()));
    EXPECT_TRUE(empty->Equals(std::unique_ptr<Cat>(new CatGradation).get()));
    EXPECT_TRUE(SameCat(nullptr, nullptr));
    EXPECT_FALSE(SameCat(red.get(), nullptr));

    // A clone is independent: turning it by 90 degrees leaves the original at 30.
    std::unique_ptr<Cat> copy(g30->Clone());
    EXPECT_TRUE(copy->Equals(g30.get()));
    static_cast<CatGradation*>(copy.get())->Rotate(kPi / 2);
    EXPECT_EQ(AngleOf(g30.get()), 30.0f);
    EXPECT_TRUE(std::unique_ptr<Cat>(red->Clone())->Equals(red.get()));
}

TEST(PaintSources, AGradationRoundTripsWithItsPaintValue) {
    AttrColor a;
    a.SetFill(Gradation(123));
    // An empty gradation still reads back as a source, but its paint stays null.
    a.SetLine(new CatGradation);
    auto back = RoundTrip(a);
    ASSERT_NE(back->fill, nullptr);
    ASSERT_EQ(back->fill->GetType(), CatTypeGradation);
    const PaintValue& read = *static_cast<CatGradation*>(back->fill)->paint;
    EXPECT_EQ(read.param, 123.0f);
    EXPECT_EQ(read.kind, 1);
    // A read table is a table of its own: equal in content, not the same object.
    EXPECT_TRUE(read.Table()->SameContent(*static_cast<CatGradation*>(a.fill)->paint->Table()));
    ASSERT_NE(back->line, nullptr);
    EXPECT_EQ(static_cast<CatGradation*>(back->line)->paint, nullptr);
}

// Rotate takes radians and leaves the angle in degrees within [0, 360). For example, 350 plus 90
// is 440, which wraps to 80; 10 minus 90 is -80, which becomes 280.
TEST(PaintSources, RotationWrapsIntoOneTurnAndNeverLoopsOnWildAngles) {
    struct Case {
        float start;
        float radians;
        float expected;
    };
    const Case cases[] = {
        {350, kPi / 2, 80}, {10, -kPi / 2, 280}, {0, 4 * kPi, 0}, {1e30f, 0, std::fmod(1e30f, 360.0f)},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CatGradation> g(Gradation(c.start));
        g->Rotate(c.radians);
        EXPECT_NEAR(AngleOf(g.get()), c.expected, 1e-3) << c.start;
        EXPECT_GE(AngleOf(g.get()), 0.0f);
        EXPECT_LT(AngleOf(g.get()), 360.0f);
    }
    // An infinite angle stays infinite, and the call returns instead of looping. A gradation with
    // no paint can be rotated without failing.
    std::unique_ptr<CatGradation> endless(Gradation(INFINITY));
    endless->Rotate(1.0f);
    EXPECT_TRUE(std::isinf(AngleOf(endless.get())));
    CatGradation none;
    none.Rotate(1.0f);
}

// CloneTransformed returns null when the result would not change: for a scaleY of -1 alone, and
// for a turn with no gradation to turn.
TEST(ColorAttribute, CloneTransformedScalesWidthsAndTurnsGradations) {
    AttrColor a;
    a.firstHalfWidth = 4;
    a.secondHalfWidth = 6;
    a.SetLine(Rgb(1, 2, 3));
    AttrTransform t;
    t.scaleY = -1;
    EXPECT_EQ(a.CloneTransformed(t), nullptr);
    t.angle = 1.0f;
    EXPECT_EQ(a.CloneTransformed(t), nullptr) << "a turn changes nothing without a gradation";

    // With scaleX 2 and scaleY 0.5, both half widths come out halved: 4 becomes 2 and 6 becomes 3.
    t = {};
    t.scaleX = 2;
    t.scaleY = 0.5f;
    std::unique_ptr<Attr> scaled(a.CloneTransformed(t));
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(static_cast<AttrColor*>(scaled.get())->firstHalfWidth, 2.0f);
    EXPECT_EQ(static_cast<AttrColor*>(scaled.get())->secondHalfWidth, 3.0f);

    // A quarter turn moves the fill gradation from 350 to 80. The colour line is copied unchanged,
    // the widths stay the same, and the source attribute keeps 350.
    a.SetFill(Gradation(350));
    t = {};
    t.angle = kPi / 2;
    std::unique_ptr<Attr> turned(a.CloneTransformed(t));
    ASSERT_NE(turned, nullptr);
    auto* c = static_cast<AttrColor*>(turned.get());
    EXPECT_NEAR(AngleOf(c->fill), 80.0f, 1e-3);
    EXPECT_TRUE(c->line->Equals(a.line));
    EXPECT_EQ(c->firstHalfWidth, 4.0f);
    EXPECT_EQ(AngleOf(a.fill), 350.0f);
}

TEST(ColorAttribute, CopyMaskedWithRecolour) {
    AttrColor target;
    target.SetLine(Rgb(1, 1, 1));
    target.SetFill(Rgb(2, 2, 2));
    target.opacity = 0.25f;

    AttrColor red;
    red.SetLine(Rgb(0xFFFF, 0, 0));
    red.changeMask = AttrColor::MaskLine | AttrColor::MaskOpacity;
    red.opacity = 0.75f;
    // With recolour on, red's line colour lands in both the target's line and its fill, and
    // opacity follows because the mask selects it.
    target.CopyMasked(red, true);
    EXPECT_TRUE(target.line->Equals(red.line));
    EXPECT_TRUE(target.fill->Equals(red.line));
    EXPECT_EQ(target.opacity, 0.75f);

    AttrColor lineOnly;
    lineOnly.SetLine(Rgb(3, 3, 3));
    AttrColor none;
    none.changeMask = AttrColor::MaskLine;
    lineOnly.CopyMasked(red, true);
    EXPECT_EQ(lineOnly.fill, nullptr) << "a missing source stays missing";
    // A source whose mask selects the line but that has no sources clears both of the target's
    // sources when recolouring.
    target.CopyMasked(none, true);
    EXPECT_EQ(target.line, nullptr);
    EXPECT_EQ(target.fill, nullptr);
}

// Without recolour a field is taken only when the tool's mask selects it: firstStroke stays 0 and
// the target keeps its fill.
TEST(ColorAttribute, CopyMaskedTakesOnlyFieldsBothMasksSelect) {
    AttrColor target;
    target.SetFill(Rgb(2, 2, 2));
    AttrColor tool;
    tool.SetLine(Rgb(9, 9, 9));
    tool.firstHalfWidth = 5;
    tool.secondHalfWidth = 6;
    tool.firstStroke = 1;
    tool.changeMask = AttrColor::MaskLine | AttrColor::MaskFirstWidth | AttrColor::MaskSecondWidth;
    target.CopyMasked(tool, false);
    EXPECT_TRUE(target.line->Equals(tool.line));
    ASSERT_NE(target.fill, nullptr);
    EXPECT_EQ(target.firstHalfWidth, 5.0f);
    EXPECT_EQ(target.secondHalfWidth, 6.0f);
    EXPECT_EQ(target.firstStroke, 0);

    // Widths follow only when the target itself takes a line.
    AttrColor fillOnly;
    fillOnly.changeMask = AttrColor::MaskFill | AttrColor::MaskFirstWidth;
    fillOnly.CopyMasked(tool, false);
    EXPECT_EQ(fillOnly.firstHalfWidth, 0.0f);
}

// The equal line survives. The different fill, first width and opacity lose their bits, while the
// equal second width and both flags keep theirs; 0x7F masks off any higher bits.
TEST(ColorAttribute, IntersectMaskClearsWhatDiffers) {
    AttrColor summary;
    summary.SetLine(Rgb(1, 1, 1));
    summary.SetFill(Rgb(2, 2, 2));
    summary.firstHalfWidth = 1;
    AttrColor other;
    other.SetLine(Rgb(1, 1, 1));
    other.SetFill(Rgb(5, 5, 5));
    other.firstHalfWidth = 2;
    other.opacity = 0.5f;
    summary.IntersectMask(other, false);
    EXPECT_EQ(summary.changeMask & 0x7F,
              AttrColor::MaskLine | AttrColor::MaskSecondWidth | AttrColor::MaskFirstFlag | AttrColor::MaskSecondFlag);

    // With recolour a fill stands for the colour on both sides.
    AttrColor filled;
    filled.SetFill(Rgb(7, 7, 7));
    AttrColor outlined;
    outlined.SetLine(Rgb(7, 7, 7));
    // The fill moves over to the line, so line against line is compared and matches, while the
    // fill bit is cleared.
    filled.IntersectMask(outlined, true);
    EXPECT_EQ(filled.fill, nullptr);
    ASSERT_NE(filled.line, nullptr);
    EXPECT_EQ(filled.changeMask & (AttrColor::MaskLine | AttrColor::MaskFill), AttrColor::MaskLine);
    AttrColor green;
    green.SetFill(Rgb(0, 9, 0));
    // A different colour then clears the line bit as well.
    filled.IntersectMask(green, true);
    EXPECT_EQ(filled.changeMask & AttrColor::MaskLine, 0);
}

// The outline points span x from -4 to 30 and y from 5 to 20. With half widths 1 and 2 and a line
// present, each side grows by 7; an empty outline gives an invalid rect.
TEST(ColorAttribute, BoundsOverGrowsByTheStrokeOnlyWithALine) {
    OutlinePolygons outline(0, 16);
    TmpPolygon<float> p(0, 16);
    p.Add({10, 20});
    p.Add({30, 5});
    outline.Add(p);
    TmpPolygon<float> q(0, 16);
    q.Add({-4, 8});
    outline.Add(q);

    AttrColor a;
    a.firstHalfWidth = 1;
    a.secondHalfWidth = 2;
    a.SetFill(Rgb(1, 1, 1));
    EXPECT_EQ(a.BoundsOver(outline), TmpRect<float>(-4, 5, 30, 20));
    a.SetLine(Rgb(1, 1, 1));
    EXPECT_EQ(a.BoundsOver(outline), TmpRect<float>(-11, -2, 37, 27));
    EXPECT_FALSE(a.BoundsOver(OutlinePolygons(0, 16)).IsValid());
}

}  // namespace fstroke_attr_test
}  // namespace VQ::FStroke
