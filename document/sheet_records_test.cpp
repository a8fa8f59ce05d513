// Sheet-definition records: the archive form both ways, the reader's version
// rules and refusals, the comparison tolerance, part names and the default sheet.
#include "document/sheet_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>

#include "document/document_texts.h"
#include "document/testing/document_test_env.h"

namespace sheet_records_test {

using document_testing::Bytes;

// Writes the whole record into a memory archive and returns its bytes. A false WriteRecord counts
// as a test failure, but the bytes are still returned.
Bytes Written(LFBaseData& record) {
    VQ::BuffArc arc(1024, 1024);
    EXPECT_TRUE(record.WriteRecord(arc));
    return Bytes(arc.Data(), arc.Data() + arc.Size());
}

// ReadRecord returns null for a refused version, layout or shape, and the unique_ptr then holds
// null. Damaged data throws straight past this helper.
std::unique_ptr<LFBaseData> ReadBack(const Bytes& bytes) {
    VQ::MemArc arc(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return std::unique_ptr<LFBaseData>(LFBaseData::ReadRecord(arc));
}

// Appends v low byte first, as the archive form is little-endian. The unsigned cast keeps the
// shift defined for negative values, so -2 becomes FE FF FF FF.
void PutInt(Bytes& b, std::int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}
// The float's bit pattern goes in as an int32, so the reader sees exactly the IEEE bytes of the
// value.
void PutFloat(Bytes& b, float f) {
    std::int32_t v;
    std::memcpy(&v, &f, 4);
    PutInt(b, v);
}

// Every field differs from its default (orientation 0x2900, shapeCode2 -2), so a round trip that
// drops or swaps a field fails IsEqual or a field check.
LabelRect SampleRect(std::int32_t shape) {
    LabelRect r;
    r.name.Assign("L1");
    r.shape = shape;
    r.x = 10.5f;
    r.y = 20.25f;
    r.width = 50;
    r.height = 30;
    r.bleed = 2;
    r.hole = 41;
    r.number = 3;
    r.partKind = 4;
    r.orientation = 0x2900;
    r.extra = 7;
    r.shapeIndex = 5;
    r.shapeCode2 = -2;
    return r;
}

// labelCount is set to the number of areas added, because the reader throws when the two disagree.
// The first area is a CD label, the rest are rounded rectangles, and each number is its index.
std::unique_ptr<LFCDData> FreeSheet(int labels) {
    auto sheet = std::make_unique<LFCDData>();
    sheet->company.Assign("ACME");
    sheet->sheetNumber.Assign("NO-1");
    sheet->paperWidth = 210;
    sheet->paperHeight = 297;
    sheet->category = 0;
    sheet->labelCount = labels;
    for (int i = 0; i < labels; ++i) {
        auto* r = new LabelRect(SampleRect(i == 0 ? kShapeCd : kShapeRoundRect));
        r->number = i;
        sheet->AddRect(r);
    }
    return sheet;
}

// 4 columns by 10 rows gives PositionCount 40 and DesignCount 1. rowGap 0 lets a test move it just
// past the tolerance.
std::unique_ptr<LFChainData> GridSheet() {
    auto grid = std::make_unique<LFChainData>();
    grid->category = 4;
    grid->left = 8;
    grid->top = 12.5f;
    grid->columns = 4;
    grid->rows = 10;
    grid->columnGap = 2.5f;
    grid->rowGap = 0;
    grid->rect = SampleRect(kShapeRect);
    return grid;
}

// The version-1 and version-2 forms of a one-label free layout, built by hand.
Bytes OldFreeRecord(float version, std::int32_t shape) {
    Bytes b;
    PutFloat(b, version);
    // Layout word 0, a free layout.
    PutInt(b, 0);
    Bytes block;
    for (int i = 0; i < 7; ++i) PutInt(block, 0);  // texts without storage
    // The seven base words follow the texts; an all-zero word also reads as 0.0f.
    for (std::int32_t v : {0, 0, 0, 1, 0, 1, 0}) PutInt(block, v);
    // The block's byte count comes first, so the reader knows where the block ends.
    PutInt(b, static_cast<std::int32_t>(block.size()));
    b.insert(b.end(), block.begin(), block.end());
    // SkipTrailingBlock reads this 0 as no further bytes to skip.
    PutInt(b, 0);  // tail
    Bytes label;
    PutInt(label, 0);  // name
    PutInt(label, shape);
    // x, y, 40 x 40 mm, bleed 1 and hole 15 stay within the geometry bounds the reader checks.
    for (float f : {1.0f, 2.0f, 40.0f, 40.0f, 1.0f, 15.0f}) PutFloat(label, f);
    PutInt(label, 9);  // number
    // Only version 2 writes the three part words (1, 2, 3), which the version-2 test reads back as
    // extra 3.
    if (version >= 2) {
        PutInt(label, 1);
        PutInt(label, 2);
        PutInt(label, 3);
    }
    // The layout part holds the area count, then each label's byte count, block and tail.
    Bytes list;
    PutInt(list, 1);
    PutInt(list, static_cast<std::int32_t>(label.size()));
    list.insert(list.end(), label.begin(), label.end());
    PutInt(list, 0);
    // The layout part is itself prefixed with its byte count and followed by the record tail.
    PutInt(b, static_cast<std::int32_t>(list.size()));
    b.insert(b.end(), list.begin(), list.end());
    PutInt(b, 0);
    return b;
}

TEST(SheetRecords, FreeLayoutWrittenInItsByteForm) {
    auto sheet = FreeSheet(1);
    const Bytes b = Written(*sheet);
    float version;
    std::memcpy(&version, b.data(), 4);
    EXPECT_EQ(version, 3.0f);
    // This is the low byte of the layout word at offset 4; 0 means a free layout.
    EXPECT_EQ(b[4], 0);  // layout
    // Base block: seven texts ("ACME" and "NO-1" stored, the others without
    // storage) and seven words.
    const std::int32_t blockLength = b[8] | b[9] << 8;
    // Five empty texts take one size word each, "ACME" and "NO-1" take 4 + 5 each, and seven words
    // follow: 20 + 18 + 28 = 66.
    EXPECT_EQ(blockLength, 5 * 4 + 2 * (4 + 5) + 7 * 4);
    // The block starts at offset 12, after the version, layout and length words, and its 4-byte
    // tail follows it.
    const std::size_t tail = 12 + static_cast<std::size_t>(blockLength);
    EXPECT_EQ(Bytes(b.begin() + static_cast<long>(tail), b.begin() + static_cast<long>(tail) + 4), Bytes(4, 0));
    // Layout part: list length, count 1, label length, label block, label tail, record tail.
    const std::size_t list = tail + 4;
    // The name size word, "L1" with its NUL, then 13 words (the shape, six floats and six int32
    // fields): 59 bytes.
    const std::int32_t labelBlock = 4 + 3 + 13 * 4;  // "L1" with its NUL
    // The count word, the label length word, 59 bytes of label and the label tail make 71, which
    // fits in the low byte checked here.
    EXPECT_EQ(b[list], 4 + 4 + labelBlock + 4);
    EXPECT_EQ(b[list + 4], 1);
    EXPECT_EQ(b[list + 8], labelBlock);
    EXPECT_EQ(b.size(), list + 4 + 4 + 4 + labelBlock + 4 + 4);
}

TEST(SheetRecords, FreeAndGridRoundTrip) {
    auto sheet = FreeSheet(3);
    auto back = ReadBack(Written(*sheet));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->layout, kLayoutFree);
    EXPECT_TRUE(sheet->IsEqual(back.get()));
    EXPECT_EQ(back->company, "ACME");
    // A text read with size 0 has no storage, just as it had before writing.
    EXPECT_TRUE(back->text0.Data() == nullptr);  // a text without storage stays one
    EXPECT_EQ(static_cast<LFCDData*>(back.get())->rects[0]->name, "L1");
    EXPECT_EQ(static_cast<LFCDData*>(back.get())->rects[1]->shapeCode2, -2);

    auto grid = GridSheet();
    auto gridBack = ReadBack(Written(*grid));
    ASSERT_TRUE(gridBack);
    ASSERT_EQ(gridBack->layout, kLayoutGrid);
    EXPECT_TRUE(grid->IsEqual(gridBack.get()));
    EXPECT_EQ(gridBack->PositionCount(), 40);
    EXPECT_EQ(gridBack->DesignCount(), 1);
    // Stores both records' bytes under the sheet_record seed set.
    document_testing::WriteSeed("sheet_record", "free", Written(*sheet));
    document_testing::WriteSeed("sheet_record", "grid", Written(*grid));
}

TEST(SheetRecords, OlderVersionsReadTheirOwnFields) {
    // Version 1: no part fields, and shape 0 is a CD label.
    auto v1 = ReadBack(OldFreeRecord(1.0f, 0));
    ASSERT_TRUE(v1);
    const LabelRect* r1 = v1->Area(0);
    // In version 1, shape 0 is read as kShapeCd. partKind keeps 0 and shapeCode2 keeps 1, because
    // version 1 has no such fields.
    EXPECT_EQ(r1->shape, kShapeCd);
    EXPECT_EQ(r1->partKind, 0);
    EXPECT_EQ(r1->shapeCode2, 1);
    // Version 2: part kind, orientation, extra; no outline fields.
    auto v2 = ReadBack(OldFreeRecord(2.0f, 0));
    ASSERT_TRUE(v2);
    // From version 2 on, shape 0 stays 0. The third part word gives extra 3, and the outline field
    // shapeIndex keeps its default.
    EXPECT_EQ(v2->Area(0)->shape, 0);
    EXPECT_EQ(v2->Area(0)->extra, 3);
    EXPECT_EQ(v2->Area(0)->shapeIndex, 0);
    document_testing::WriteSeed("sheet_record", "version1", OldFreeRecord(1.0f, 0));
}

TEST(SheetRecords, GridInEveryVersion) {
    auto grid = GridSheet();
    const Bytes v3 = Written(*grid);
    // The label block ends with part kind, orientation, extra, outline index
    // and turn code, followed by the label tail and the record tail.
    struct Case {
        float version;
        std::size_t dropped;  // bytes of the label block that version lacks
    } cases[] = {{1.0f, 20}, {2.0f, 8}, {3.0f, 0}};
    for (const Case& c : cases) {
        // Keeps the version-3 bytes up to the last `dropped` bytes before the final 8 (label tail
        // and record tail), then appends those 8. The length words before them are left as
        // written.
        Bytes b(v3.begin(), v3.end() - 8 - static_cast<long>(c.dropped));
        b.insert(b.end(), v3.end() - 8, v3.end());
        // Overwrites the leading float with the version under test.
        std::memcpy(b.data(), &c.version, 4);
        auto back = ReadBack(b);
        ASSERT_TRUE(back) << c.version;
        const LabelRect& r = static_cast<LFChainData*>(back.get())->rect;
        EXPECT_EQ(back->PositionCount(), 40);
        EXPECT_EQ(r.width, 50.0f);
        // extra is 7 from version 2 on and keeps 0 in version 1. shapeCode2 is only read in
        // version 3 and is otherwise 1.
        EXPECT_EQ(r.extra, c.version >= 2 ? 7 : 0) << c.version;
        EXPECT_EQ(r.shapeCode2, c.version >= 3 ? -2 : 1) << c.version;
    }
}

TEST(SheetRecords, VersionLimits) {
    auto sheet = FreeSheet(1);
    Bytes b = Written(*sheet);
    struct Case {
        float version;
        bool read;
    } cases[] = {{3.9f, true}, {3.0f, true}, {4.0f, false}, {100.0f, false}, {-1e30f, false}};
    for (const Case& c : cases) {
        std::memcpy(b.data(), &c.version, 4);
        EXPECT_EQ(ReadBack(b) != nullptr, c.read) << c.version;
    }
    const std::uint32_t nan = 0x7FC00000;
    std::memcpy(b.data(), &nan, 4);
    // A NaN version is refused as well.
    EXPECT_EQ(ReadBack(b), nullptr);
}

TEST(SheetRecords, BadShapeAndLayoutAreRefused) {
    auto sheet = FreeSheet(2);
    // 0x107 carries the CD bit with an unknown shape, so ReadRecord returns null rather than
    // throwing.
    static_cast<LFCDData*>(sheet.get())->rects[1]->shape = 0x107;
    EXPECT_EQ(ReadBack(Written(*sheet)), nullptr);
    auto ok = FreeSheet(1);
    Bytes b = Written(*ok);
    // Layout 2 is neither free nor grid, so the record is refused with null.
    b[4] = 2;  // layout word
    EXPECT_EQ(ReadBack(b), nullptr);
}

TEST(SheetRecords, DamagedRecordsThrowBadData) {
    // Passes only if ReadRecord throws ErrBadData. Any return, even null, is a failure; the delete
    // releases whatever was returned.
    auto expectBad = [](const Bytes& b, const char* what) {
        VQ::MemArc arc(b.data(), static_cast<std::int32_t>(b.size()));
        try {
            delete LFBaseData::ReadRecord(arc);
            ADD_FAILURE() << what;
        } catch (VQ::Err e) {
            EXPECT_EQ(e, VQ::ErrBadData) << what;
        }
    };
    // A free layout whose label count disagrees with its areas.
    auto sheet = FreeSheet(2);
    // Three declared labels against two areas.
    sheet->labelCount = 3;
    expectBad(Written(*sheet), "label count");
    // A label area no label tree can be made for.
    auto huge = FreeSheet(1);
    // 1e9 mm lies far beyond kMaxLabelMillimetres.
    huge->rects[0]->width = 1e9f;
    expectBad(Written(*huge), "huge label");
    auto empty = FreeSheet(1);
    // Width 0 with bleed 0 leaves size + 2 x bleed at 0 across, so no label tree can be made.
    empty->rects[0]->width = 0;
    empty->rects[0]->bleed = 0;
    expectBad(Written(*empty), "empty label");
    // A grid's placement and the paper: NaN, infinite or beyond any paper.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct FloatCase {
        const char* what;
        // Member pointers let one loop damage either a grid field or a base field; exactly one of
        // them is set per case.
        float LFChainData::*field;
        float LFBaseData::*base;
        float value;
    } floats[] = {
        {"left NaN", &LFChainData::left, nullptr, nan},
        {"top infinite", &LFChainData::top, nullptr, -inf},
        {"column gap NaN", &LFChainData::columnGap, nullptr, nan},
        {"row gap huge", &LFChainData::rowGap, nullptr, 1e30f},
        {"paper width NaN", nullptr, &LFBaseData::paperWidth, nan},
        {"paper height negative", nullptr, &LFBaseData::paperHeight, -1},
    };
    for (const FloatCase& c : floats) {
        auto grid = GridSheet();
        if (c.field) (*grid).*c.field = c.value;
        else (*grid).*c.base = c.value;
        expectBad(Written(*grid), c.what);
    }
    // A text size beyond the bytes.
    Bytes b = Written(*FreeSheet(1));
    b[12 + 4 * 1 + 0] = 0xFF;  // company size low byte -> far beyond the data
    // With the low byte at 0xFF and the high byte at 0x10, the company size becomes 0x100000FF,
    // far beyond both the data and kMaxRecordTextBytes.
    b[12 + 4 * 1 + 3] = 0x10;
    expectBad(b, "text size");
    // A huge label count.
    auto one = FreeSheet(1);
    Bytes c = Written(*one);
    // Works back from the end past the record tail, label tail, label block (59), label length and
    // count words, landing on the area count word (list + 4 in the byte-form test).
    const std::size_t listCount = c.size() - (4 + 4 + 4 + 4 + 3 + 13 * 4 + 4) - 4 + 4;
    c[listCount] = 0xFF;
    c[listCount + 1] = 0xFF;
    c[listCount + 2] = 0xFF;
    // The count becomes 0x7FFFFFFF, far above kMaxSheetLabels.
    c[listCount + 3] = 0x7F;
    expectBad(c, "label count word");
    // Every shortened form.
    for (std::size_t n = 0; n < b.size(); n += 7) expectBad(Bytes(b.begin(), b.begin() + static_cast<long>(n)), "short");
}

TEST(SheetRecords, IsEqualTolerance) {
    auto a = FreeSheet(2);
    auto b = FreeSheet(2);
    b->rects[1]->name.Assign("other name");
    // The label name is not part of IsEqual.
    EXPECT_TRUE(a->IsEqual(b.get()));
    b->rects[1]->x += 0.0005f;
    EXPECT_TRUE(a->IsEqual(b.get()));
    b->rects[1]->x = a->rects[1]->x + 0.0011f;
    EXPECT_FALSE(a->IsEqual(b.get()));
    a->rects[0]->hole = 0;
    // FloatEqual counts a difference of kTolerance or more as unequal, so exactly 0.001 differs.
    b->rects[0]->hole = 0.001f;  // exactly the tolerance: different
    b->rects[1]->x = a->rects[1]->x;
    EXPECT_FALSE(a->IsEqual(b.get()));
    b->rects[0]->hole = 0.00099f;
    EXPECT_TRUE(a->IsEqual(b.get()));
    b->rects[1]->x = a->rects[1]->x;
    // The int32 fields are compared exactly.
    b->rects[1]->shapeIndex = 9;
    EXPECT_FALSE(a->IsEqual(b.get()));
    auto c = FreeSheet(3);
    // A different number of areas makes the records unequal.
    EXPECT_FALSE(a->IsEqual(c.get()));
    auto g1 = GridSheet();
    auto g2 = GridSheet();
    EXPECT_TRUE(g1->IsEqual(g2.get()));
    g2->rowGap = 0.002f;
    EXPECT_FALSE(g1->IsEqual(g2.get()));
    // A grid never equals a free layout.
    EXPECT_FALSE(g1->IsEqual(a.get()));
}

TEST(SheetRecords, PartNames) {
    using namespace VQ::Texts;
    auto sheet = FreeSheet(6);
    sheet->rects[4]->partKind = 4;
    EXPECT_STREQ(sheet->GetLabelPartInfo(4).partName.Text(), PartCdLabel);
    // Index 9 is past the six labels, so the default LabelPartInfo comes back.
    const LabelPartInfo none = sheet->GetLabelPartInfo(9);
    EXPECT_EQ(none.category, kCategoryNone);
    EXPECT_EQ(none.partKind, 0x8000);
    EXPECT_EQ(none.orientation, 1);
    EXPECT_STREQ(LabelPartName(2, 1), PartDatSpine);
    EXPECT_STREQ(LabelPartName(23, 6), PartDelivery7);
    // There is no name for part kind 7 in category 23.
    EXPECT_STREQ(LabelPartName(23, 7), "");
    EXPECT_STREQ(LabelPartName(6, 0), "");
    auto grid = GridSheet();
    grid->rect.partKind = 0;
    // A grid answers for any index from its one area: the sheet's category, the area's part kind
    // and orientation.
    const LabelPartInfo g = grid->GetLabelPartInfo(9);
    EXPECT_EQ(g.category, 4);
    EXPECT_STREQ(g.partName.Text(), PartLabel);
    EXPECT_EQ(g.orientation, 0x2900);
}

TEST(SheetRecords, DefaultSheetAndCopies) {
    std::unique_ptr<LFCDData> sheet(MakeDefaultSheet());
    EXPECT_EQ(sheet->labelCount, 6);
    ASSERT_EQ(sheet->rects.Count(), 6);
    EXPECT_EQ(sheet->paperWidth, 210.0f);
    EXPECT_EQ(sheet->rects[0]->shape, kShapeCd);
    EXPECT_EQ(sheet->rects[3]->y, 154.0f);
    EXPECT_EQ(sheet->rects[5]->width, 55.0f);
    EXPECT_EQ(sheet->rects[2]->bleed, 2.0f);
    std::unique_ptr<LFBaseData> copy(sheet->Clone());
    EXPECT_TRUE(copy->IsEqual(sheet.get()));
    // Clone copies the areas, so the copy's area pointers differ from the source's.
    EXPECT_NE(copy->Area(0), sheet->Area(0));
    // Assignment takes the base fields only.
    LFCDData other;
    // Base assignment copies labelCount but no areas, so the two now disagree.
    static_cast<LFBaseData&>(other) = *sheet;
    EXPECT_EQ(other.labelCount, 6);
    EXPECT_EQ(other.rects.Count(), 0);
}

}  // namespace sheet_records_test
