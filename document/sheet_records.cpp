/*
 * Reads and writes sheet records in a fixed order: a float version, a layout kind, a base block of
 * texts and paper fields, then a block for the layout, which is either a list of label areas
 * (LFCDData) or one area repeated on a grid (LFChainData). Each block is written as its byte
 * count, its bytes and then a zero-length trailing block. Reading ignores the stored count, takes
 * the fields in write order and then skips the trailing block, so each Read must mirror its Write
 * field by field. Counts, text sizes and geometry are checked against fixed limits and the bytes
 * left, and a failed check throws the bad-data error. The file also maps a category and part kind
 * to a part name and builds a six-area default sheet.
 */
#include "document/sheet_records.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "document/document_texts.h"
#include "document/units.h"
#include "engine/core/vq_global.h"

namespace {

// Written as the first float of every record. ReadRecord truncates it, so 3.0 reads as version 3,
// whose labels carry shapeIndex and shapeCode2.
constexpr float kRecordVersion = 3.0f;
// Given to each BuffArc that collects a block in memory, so that the block's length can be written
// before its bytes.
constexpr std::int32_t kBlockBytes = 65536;
// Smallest label a free layout can hold (version 1): byte count, empty name,
// shape, six floats and the number, tail.
constexpr std::int64_t kMinLabelBytes = 4 + 4 + 8 * 4 + 4;

// Throws instead of returning, so a check deep inside any read helper abandons the whole record.
// Callers see an exception for these checks, not a null record.
[[noreturn]] void SheetBadData() { VQ::VQGlobal::Throw(VQ::ErrBadData); }

// Returns the value so that fields can be read inside expressions and loops. The value starts at
// zero before the archive read.
std::int32_t ReadSheetInt(VQ::ARCBase& a) {
    std::int32_t v = 0;
    a.ReadInt(v);
    return v;
}

float ReadFloat(VQ::ARCBase& a) {
    float v = 0;
    a.ReadFloat(v);
    return v;
}

// Bytes still to read, or a bound when the archive cannot tell.
std::int64_t BytesLeft(VQ::ARCBase& a) {
    // A negative Remaining() means the size is unknown. The 2^40 bound then lets the size checks
    // pass, which leaves only the fixed caps such as kMaxRecordTextBytes and kMaxSheetLabels in
    // force.
    const std::int64_t left = a.Remaining();
    return left < 0 ? std::int64_t{1} << 40 : left;
}

// Positions and sizes in millimetres that the model and its thumbnails can
// compute with: finite and far inside what an int of pixels holds.
bool SheetMillimetresInRange(float v) { return std::isfinite(v) && std::fabs(v) <= 1e6f; }

}  // namespace

// ---- LFArcData -------------------------------------------------------------

void LFArcData::WriteBlock(VQ::ARCBase& archive, VQ::BuffArc& block) {
    // An empty block is written as a single zero int. The archive.WriteInt(0) after each block has
    // the same form, and SkipTrailingBlock reads it back.
    archive.WriteInt(block.Size());
    if (block.Size() > 0) archive.Write(block.Data(), block.Size());
}

void LFArcData::SkipTrailingBlock(VQ::ARCBase& archive) {
    const std::int32_t n = ReadSheetInt(archive);
    // Refuses negative counts and counts larger than the bytes left. The zero written by every
    // Write skips nothing.
    if (n < 0 || n > BytesLeft(archive)) SheetBadData();
    if (n > 0) archive.Skip(n);
}

// A size below 1 gives empty text and reads no bytes. Larger sizes are checked against the cap and
// the bytes left before anything is allocated. The text ends at the first zero byte, so a stored
// size of 4 holding "AB" and two zeros becomes "AB".
void LFArcData::ReadText(VQ::ARCBase& archive, VQ::String& text) {
    const std::int32_t size = ReadSheetInt(archive);
    if (size < 1) {
        text.Clear();
        return;
    }
    if (size > kMaxRecordTextBytes || size > BytesLeft(archive)) SheetBadData();
    std::unique_ptr<char[]> bytes(new char[static_cast<std::size_t>(size)]);
    archive.Read(bytes.get(), size);
    const void* zero = std::memchr(bytes.get(), 0, static_cast<std::size_t>(size));
    const std::int32_t length =
        zero ? static_cast<std::int32_t>(static_cast<const char*>(zero) - bytes.get()) : size;
    text.Assign(bytes.get(), length);
}

// ---- LabelRect -------------------------------------------------------------

void LabelRect::Write(VQ::ARCBase& archive) const {
    // The fields go into a buffer first so that their length can be written ahead of them. Their
    // order must match Read for version 3.
    VQ::BuffArc block(kBlockBytes, kBlockBytes);
    name.Write(block);
    block.WriteInt(shape);
    for (float f : {x, y, width, height, bleed, hole}) block.WriteFloat(f);
    // All six ints are always written, so a written label always has the version-3 layout, which
    // matches kRecordVersion.
    for (std::int32_t v : {number, partKind, orientation, extra, shapeIndex, shapeCode2}) block.WriteInt(v);
    WriteBlock(archive, block);
    archive.WriteInt(0);
}

bool LabelRect::Read(VQ::ARCBase& archive, int version) {
    ReadSheetInt(archive);  // the label block's length; the fields delimit it
    ReadText(archive, name);
    shape = ReadSheetInt(archive);
    for (float* f : {&x, &y, &width, &height, &bleed, &hole}) *f = ReadFloat(archive);
    number = ReadSheetInt(archive);
    // Version 1 has no partKind, orientation or extra, and its shape 0 becomes kShapeCd. Versions
    // other than 1 to 3 (ReadRecord lets 0 and negatives through) read only the common fields.
    if (version == 1) {
        if (shape == 0) shape = kShapeCd;
    } else if (version == 2 || version == 3) {
        partKind = ReadSheetInt(archive);
        orientation = ReadSheetInt(archive);
        extra = ReadSheetInt(archive);
        if (version == 3) {
            shapeIndex = ReadSheetInt(archive);
            shapeCode2 = ReadSheetInt(archive);
        }
    }
    SkipTrailingBlock(archive);
    // Only the low byte of shape is checked. For example, 256, which the default sheet uses, has
    // low byte 0 and passes.
    return (shape & 0xFF) < 7;
}

// name is not compared, so two areas that differ only in name count as equal. Floats go through
// FloatEqual and ints compare exactly.
bool LabelRect::IsEqual(const LabelRect& o) const {
    return shape == o.shape && FloatEqual(x, o.x) && FloatEqual(y, o.y) && FloatEqual(width, o.width) &&
           FloatEqual(height, o.height) && FloatEqual(bleed, o.bleed) && FloatEqual(hole, o.hole) &&
           number == o.number && partKind == o.partKind && orientation == o.orientation && extra == o.extra &&
           shapeIndex == o.shapeIndex && shapeCode2 == o.shapeCode2;
}

bool LabelRect::HasSaneGeometry() const {
    // Sizes, bleed and hole must be finite, non-negative and at most kMaxLabelMillimetres.
    // Positions may be negative within 1e6.
    auto inRange = [](float v) { return std::isfinite(v) && v >= 0 && v <= kMaxLabelMillimetres; };
    if (!inRange(width) || !inRange(height) || !inRange(bleed) || !inRange(hole)) return false;
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e6f || std::fabs(y) > 1e6f) return false;
    // The tree must have at least one pixel each way.
    return MmToDots180(width + 2 * bleed) >= 1.0f && MmToDots180(height + 2 * bleed) >= 1.0f;
}

// ---- LFBaseData ------------------------------------------------------------

LFBaseData& LFBaseData::operator=(const LFBaseData& o) {
    if (this == &o) return *this;
    // Copies only the base fields. Each Clone copies its own areas or grid fields after this
    // assignment.
    text0 = o.text0;
    company = o.company;
    text2 = o.text2;
    sheetNumber = o.sheetNumber;
    paperName = o.paperName;
    usage = o.usage;
    sectionName = o.sectionName;
    layout = o.layout;
    paperWidth = o.paperWidth;
    paperHeight = o.paperHeight;
    labelCount = o.labelCount;
    category = o.category;
    selection = o.selection;
    placement = o.placement;
    return *this;
}

// The base versions fail or return empty, so WriteRecord on a plain LFBaseData writes the base
// block and then returns false.
bool LFBaseData::Read(VQ::ARCBase&, int) { return false; }
bool LFBaseData::Write(VQ::ARCBase&) { return false; }
bool LFBaseData::IsEqual(const LFBaseData*) const { return false; }
LabelPartInfo LFBaseData::GetLabelPartInfo(std::int32_t) const { return LabelPartInfo(); }

LFBaseData* LFBaseData::Clone() const {
    // Copies base fields only; the derived types override Clone.
    auto* copy = new LFBaseData;
    *copy = *this;
    return copy;
}

void LFBaseData::WriteBaseBlock(VQ::ARCBase& archive) const {
    VQ::BuffArc block(kBlockBytes, kBlockBytes);
    for (const VQ::String* t : {&text0, &company, &text2, &sheetNumber, &paperName, &usage, &sectionName})
        t->Write(block);
    block.WriteInt(layout);
    block.WriteFloat(paperWidth);
    block.WriteFloat(paperHeight);
    for (std::int32_t v : {labelCount, category, selection, placement}) block.WriteInt(v);
    WriteBlock(archive, block);
    archive.WriteInt(0);
}

void LFBaseData::ReadBaseBlock(VQ::ARCBase& archive) {
    ReadSheetInt(archive);  // block length
    for (VQ::String* t : {&text0, &company, &text2, &sheetNumber, &paperName, &usage, &sectionName})
        ReadText(archive, *t);
    layout = ReadSheetInt(archive);
    paperWidth = ReadFloat(archive);
    paperHeight = ReadFloat(archive);
    // Paper sizes must be finite, non-negative and within 1e6 before the model uses them.
    if (!SheetMillimetresInRange(paperWidth) || !SheetMillimetresInRange(paperHeight) || paperWidth < 0 ||
        paperHeight < 0)
        SheetBadData();
    // labelCount is not checked here; ReadRecord compares it with the areas of a free layout.
    labelCount = ReadSheetInt(archive);
    category = ReadSheetInt(archive);
    selection = ReadSheetInt(archive);
    placement = ReadSheetInt(archive);
    SkipTrailingBlock(archive);
}

bool LFBaseData::WriteRecord(VQ::ARCBase& archive) {
    archive.WriteFloat(kRecordVersion);
    archive.WriteInt(layout);
    WriteBaseBlock(archive);
    return Write(archive);
}

// Returns null for a refused version, an unknown kind, a failed derived Read or a mismatched
// layout, and throws on bad data. On success the caller owns the record.
LFBaseData* LFBaseData::ReadRecord(VQ::ARCBase& archive) {
    const float versionFloat = ReadFloat(archive);
    // Truncation as the stored files expect; NaN and huge values are refused
    // before the conversion.
    if (!(versionFloat > -1024.0f && versionFloat < 4.0f)) return nullptr;
    const int version = static_cast<int>(versionFloat);
    std::unique_ptr<LFBaseData> record;
    const std::int32_t kind = ReadSheetInt(archive);
    if (kind == kLayoutFree)
        record = std::make_unique<LFCDData>();
    else if (kind == kLayoutGrid)
        record = std::make_unique<LFChainData>();
    else
        return nullptr;
    record->ReadBaseBlock(archive);
    if (!record->Read(archive, version)) return nullptr;
    // The layout stored in the base block is separate from the kind read just before it.
    // WriteRecord writes both from the same layout field.
    if (record->layout != kind) return nullptr;
    // The model builds one label per area and one print position per label:
    // a free layout whose count disagrees with its areas cannot be set up.
    if (kind == kLayoutFree && record->labelCount != static_cast<LFCDData*>(record.get())->rects.Count())
        SheetBadData();
    return record.release();
}

// A grid has columns times rows positions, each side capped at kMaxGridSide on read. A free layout
// has one position per area, and any other layout has none.
std::int32_t LFBaseData::PositionCount() const {
    if (layout == kLayoutGrid) {
        const auto* grid = static_cast<const LFChainData*>(this);
        return grid->columns * grid->rows;
    }
    if (layout == kLayoutFree) return static_cast<const LFCDData*>(this)->rects.Count();
    return 0;
}

std::int32_t LFBaseData::DesignCount() const {
    // Every position on a grid shares the one design.
    if (layout == kLayoutGrid) return 1;
    if (layout == kLayoutFree) return static_cast<const LFCDData*>(this)->rects.Count();
    return 0;
}

// ---- LFCDData --------------------------------------------------------------

LFCDData::~LFCDData() { DeleteRects(); }

void LFCDData::DeleteRects() { rects.DeleteAll(); }

bool LFCDData::Write(VQ::ARCBase& archive) {
    VQ::BuffArc list(kBlockBytes, kBlockBytes);
    list.WriteInt(rects.Count());
    for (LabelRect* r : rects) r->Write(list);
    WriteBlock(archive, list);
    archive.WriteInt(0);
    return true;
}

bool LFCDData::Read(VQ::ARCBase& archive, int version) {
    // Clears the old areas so that reading again replaces them instead of appending.
    DeleteRects();
    ReadSheetInt(archive);  // list byte count
    const std::int32_t n = ReadSheetInt(archive);
    // Each label takes at least 44 bytes, so, for example, n = 10 needs at least 440 bytes left.
    if (n < 0 || n > kMaxSheetLabels || n * kMinLabelBytes > BytesLeft(archive)) SheetBadData();
    for (std::int32_t i = 0; i < n; ++i) {
        auto rect = std::make_unique<LabelRect>();
        // The unique_ptr frees the area when its read fails or throws. A false return here means
        // the shape's low byte was out of range.
        if (!rect->Read(archive, version)) return false;
        if (!rect->HasSaneGeometry()) SheetBadData();
        rects.Add(rect.release());
    }
    SkipTrailingBlock(archive);
    return true;
}

bool LFCDData::IsEqual(const LFBaseData* other) const {
    // Layout is checked before the static_cast. Areas compare in order, so the same areas listed
    // in another order are unequal.
    if (!other || other->layout != kLayoutFree) return false;
    const auto* o = static_cast<const LFCDData*>(other);
    if (rects.Count() != o->rects.Count()) return false;
    for (std::int32_t i = 0; i < rects.Count(); ++i)
        if (!rects[i]->IsEqual(*o->rects[i])) return false;
    return true;
}

LabelPartInfo LFCDData::GetLabelPartInfo(std::int32_t n) const {
    // An index out of range gives a default LabelPartInfo.
    if (n < 0 || n >= rects.Count()) return LabelPartInfo();
    return MakeLabelPartInfo(category, *rects[n]);
}

LFBaseData* LFCDData::Clone() const {
    auto copy = std::make_unique<LFCDData>();
    // The copy owns new LabelRects, which its destructor deletes through DeleteRects.
    static_cast<LFBaseData&>(*copy) = *this;
    for (const LabelRect* r : rects) copy->rects.Add(new LabelRect(*r));
    return copy.release();
}

const LabelRect* LFCDData::Area(std::int32_t i) const {
    // Returns null when i is out of range.
    return i >= 0 && i < rects.Count() ? rects[i] : nullptr;
}

// ---- LFChainData -----------------------------------------------------------

bool LFChainData::Write(VQ::ARCBase& archive) {
    VQ::BuffArc block(kBlockBytes, kBlockBytes);
    block.WriteFloat(left);
    block.WriteFloat(top);
    block.WriteInt(columns);
    block.WriteInt(rows);
    block.WriteFloat(columnGap);
    block.WriteFloat(rowGap);
    rect.Write(block);
    WriteBlock(archive, block);
    archive.WriteInt(0);
    return true;
}

bool LFChainData::Read(VQ::ARCBase& archive, int version) {
    ReadSheetInt(archive);  // block byte count
    left = ReadFloat(archive);
    top = ReadFloat(archive);
    columns = ReadSheetInt(archive);
    rows = ReadSheetInt(archive);
    columnGap = ReadFloat(archive);
    rowGap = ReadFloat(archive);
    // Zero columns or rows pass, which gives PositionCount 0.
    if (columns < 0 || rows < 0 || columns > kMaxGridSide || rows > kMaxGridSide) SheetBadData();
    for (float v : {left, top, columnGap, rowGap})
        if (!SheetMillimetresInRange(v)) SheetBadData();
    if (!rect.Read(archive, version)) return false;
    if (!rect.HasSaneGeometry()) SheetBadData();
    SkipTrailingBlock(archive);
    return true;
}

bool LFChainData::IsEqual(const LFBaseData* other) const {
    if (!other || other->layout != kLayoutGrid) return false;
    const auto* o = static_cast<const LFChainData*>(other);
    // Columns and rows go through FloatEqual after conversion to float.
    return FloatEqual(left, o->left) && FloatEqual(top, o->top) &&
           FloatEqual(static_cast<float>(columns), static_cast<float>(o->columns)) &&
           FloatEqual(static_cast<float>(rows), static_cast<float>(o->rows)) &&
           FloatEqual(columnGap, o->columnGap) && FloatEqual(rowGap, o->rowGap) && rect.IsEqual(o->rect);
}

LabelPartInfo LFChainData::GetLabelPartInfo(std::int32_t) const { return MakeLabelPartInfo(category, rect); }

LFBaseData* LFChainData::Clone() const {
    auto copy = std::make_unique<LFChainData>();
    static_cast<LFBaseData&>(*copy) = *this;
    copy->left = left;
    copy->top = top;
    copy->columns = columns;
    copy->rows = rows;
    copy->columnGap = columnGap;
    copy->rowGap = rowGap;
    copy->rect = rect;
    return copy.release();
}

// ---- part names and the default sheet --------------------------------------

const char* LabelPartName(std::int32_t category, std::int32_t partKind) {
    using namespace VQ::Texts;
    // Each table is indexed by partKind within its category.
    static const char* const kCd[] = {PartJacketFront, PartJacketBack, PartSeal, PartSpine, PartCdLabel};
    static const char* const kMd[] = {PartJacket, PartMdLabel, PartSpine};
    static const char* const kTape[] = {PartDatSpine, PartDatSpine, PartCassetteSpine, PartCassetteSpine};
    static const char* const kVideo[] = {Part8mmVideo, Part8mmVideoSpine, PartDv,
                                         PartDvSpine,  PartVhs,           PartVhsSpine};
    static const char* const kPlain[] = {PartLabel};
    static const char* const kMemory[] = {PartSmartMedia, PartMemoryStick};
    static const char* const kCutLine[] = {PartWithCutLine, PartWithoutCutLine};
    static const char* const kFaces[] = {PartOneFace, PartTwoFacesLandscapeSide, PartTwoFacesLandscapeTop,
                                         PartTwoFacesPortraitSide};
    static const char* const kDelivery[] = {PartDelivery1, PartDelivery2, PartDelivery3, PartDelivery4,
                                            PartDelivery5, PartDelivery6, PartDelivery7};
    struct Row {
        std::int32_t category;
        const char* const* names;
        std::int32_t count;
    };
    static const Row kRows[] = {{0, kCd, 5},     {1, kMd, 3},      {2, kTape, 4},     {3, kVideo, 6},
                                {4, kPlain, 1},  {5, kMemory, 2},  {18, kCutLine, 2}, {19, kFaces, 4},
                                {23, kDelivery, 7}};
    // An unknown category or an out-of-range partKind gives an empty name. For example, category 1
    // with partKind 3 is past kMd's three names.
    for (const Row& row : kRows)
        if (row.category == category) return partKind >= 0 && partKind < row.count ? row.names[partKind] : "";
    return "";
}

LabelPartInfo MakeLabelPartInfo(std::int32_t category, const LabelRect& label) {
    LabelPartInfo info;
    info.category = category;
    info.orientation = label.orientation;
    info.partKind = label.partKind;
    info.partName.Assign(LabelPartName(category, label.partKind));
    info.extra = label.extra;
    return info;
}

// The caller owns the sheet. It holds six areas on 210 by 297 mm paper: two of shape 256 at 118 mm
// square and four of shape 2, numbered 0 to 5, each with a 2 mm bleed.
LFCDData* MakeDefaultSheet() {
    struct Area {
        std::int32_t shape;
        float x, y, width, height;
    };
    static const Area kAreas[] = {{256, 10, 25, 118, 118}, {256, 10, 154, 118, 118}, {2, 133, 25, 6, 118},
                                  {2, 133, 154, 6, 118},   {2, 145, 25, 55, 118},    {2, 145, 154, 55, 118}};
    auto* sheet = new LFCDData;
    sheet->paperWidth = 210.0f;
    sheet->paperHeight = 297.0f;
    // Matches the six areas, as ReadRecord requires for a free layout when the sheet is read back.
    sheet->labelCount = 6;
    sheet->category = 0;
    for (std::int32_t i = 0; i < 6; ++i) {
        auto* r = new LabelRect;
        r->number = i;
        r->shape = kAreas[i].shape;
        r->x = kAreas[i].x;
        r->y = kAreas[i].y;
        r->width = kAreas[i].width;
        r->height = kAreas[i].height;
        r->bleed = 2.0f;
        sheet->AddRect(r);
    }
    return sheet;
}
