#pragma once
// Sheet-definition records: the paper of a commercial label sheet and where
// each label lies on it. A free layout (LFCDData) lists its label areas; a
// grid layout (LFChainData) repeats one area in columns and rows.
//
// Archive form (little-endian, 4-byte fields): float version 3.0, int32
// layout, int32 block length, the block (seven texts, seven int32 fields),
// int32 tail 0, then the layout part. A text is an int32 size counting its
// NUL and the bytes; size 0 is a text without storage.

#include <cstdint>

#include "engine/core/archive.h"
#include "engine/core/array.h"
#include "engine/core/vq_string.h"

// Reading refuses what the model could not build from: label trees are made
// at MmToDots180(size + 2 x bleed) pixels, so areas are bounded in millimetres.
inline constexpr std::int32_t kMaxRecordTextBytes = 64 * 1024;
inline constexpr std::int32_t kMaxSheetLabels = 1024;
inline constexpr std::int32_t kMaxGridSide = 1000;
inline constexpr float kMaxLabelMillimetres = 2000.0f;

inline constexpr std::int32_t kShapeNone = 0x8000;
inline constexpr std::int32_t kShapeRect = 1;
inline constexpr std::int32_t kShapeRoundRect = 2;
inline constexpr std::int32_t kShapeOval = 3;
inline constexpr std::int32_t kShapeBarrel = 4;
inline constexpr std::int32_t kShapeOther = 6;
inline constexpr std::int32_t kShapeCdBit = 0x100;
inline constexpr std::int32_t kShapeCd = 256;
inline constexpr std::int32_t kCategoryNone = 0x8000;
inline constexpr std::int32_t kLayoutNone = 0x8000;
inline constexpr std::int32_t kLayoutFree = 0;
inline constexpr std::int32_t kLayoutGrid = 1;

// Writing of length-prefixed blocks, reading of texts and skipping of the
// record tails.
class LFArcData {
public:
    // An int32 byte count, then the bytes of the memory archive.
    static void WriteBlock(VQ::ARCBase& archive, VQ::BuffArc& block);
    // An int32 count of further bytes, which are skipped; a negative count
    // or one beyond the data is ErrBadData.
    static void SkipTrailingBlock(VQ::ARCBase& archive);
    // A text as written by VQ::String::Write; sizes beyond the bytes left or
    // kMaxRecordTextBytes are ErrBadData, a size below 1 gives an empty text.
    // The text ends at its first zero byte.
    static void ReadText(VQ::ARCBase& archive, VQ::String& text);
};

// Floats compared with the tolerance of the catalogue's millimetres.
class LFCmpFloatData {
public:
    static constexpr float kTolerance = 0.001f;
    static bool FloatEqual(float a, float b) { return !(a - b >= kTolerance || b - a >= kTolerance); }
};

struct LabelPartInfo {
    std::int32_t category = kCategoryNone;
    std::int32_t orientation = 1;
    std::int32_t partKind = kCategoryNone;
    VQ::String partName;
    std::int32_t extra = 0;
};

class LabelRect : public LFArcData, public LFCmpFloatData {
public:
    // Label block, its length first and its tail after it.
    void Write(VQ::ARCBase& archive) const;
    // The label as a reader of that record version reads it; false when the
    // shape code is not one of the known shapes.
    bool Read(VQ::ARCBase& archive, int version);
    // Shape, six floats within the tolerance, six int32 fields; not the name.
    bool IsEqual(const LabelRect& other) const;
    // Finite, non-negative sizes whose label tree stays within bounds.
    bool HasSaneGeometry() const;

    VQ::String name;
    std::int32_t shape = kShapeNone;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    float bleed = 0;
    float hole = 0;
    std::int32_t number = 0;
    std::int32_t partKind = 0;
    std::int32_t orientation = 0;
    std::int32_t extra = 0;
    std::int32_t shapeIndex = 0;
    std::int32_t shapeCode2 = 1;
};

class LFBaseData : public LFArcData, public LFCmpFloatData {
public:
    LFBaseData() = default;
    LFBaseData(const LFBaseData&) = delete;
    virtual ~LFBaseData() = default;
    // The seven texts and the seven int32 fields; not the layout part.
    LFBaseData& operator=(const LFBaseData& other);

    virtual bool Read(VQ::ARCBase& archive, int version);
    virtual bool Write(VQ::ARCBase& archive);
    virtual bool IsEqual(const LFBaseData* other) const;
    virtual LabelPartInfo GetLabelPartInfo(std::int32_t n) const;
    // A deep copy: base fields and the layout part.
    virtual LFBaseData* Clone() const;

    // One whole record: a new LFCDData or LFChainData, or null for a version
    // above 3, an unknown layout or an unknown shape. Short or bad data
    // (text sizes, counts, a free layout whose labelCount differs from its
    // areas, sizes no label tree can have) throws ErrBadData.
    static LFBaseData* ReadRecord(VQ::ARCBase& archive);
    // The whole record in its version-3 form.
    bool WriteRecord(VQ::ARCBase& archive);

    // Label positions of the placed record: a free layout's labels, a grid's
    // columns x rows.
    std::int32_t PositionCount() const;
    // Labels that carry their own design: a free layout's labels, 1 for a grid.
    std::int32_t DesignCount() const;
    // The area of design i, or null.
    virtual const LabelRect* Area(std::int32_t i) const { (void)i; return nullptr; }

    VQ::String text0;
    VQ::String company;
    VQ::String text2;
    VQ::String sheetNumber;
    VQ::String paperName;
    VQ::String usage;
    VQ::String sectionName;
    std::int32_t layout = kLayoutNone;
    float paperWidth = 0;
    float paperHeight = 0;
    std::int32_t labelCount = 0;
    std::int32_t category = kCategoryNone;
    std::int32_t selection = 1;
    std::int32_t placement = 0;

protected:
    void ReadBaseBlock(VQ::ARCBase& archive);
    void WriteBaseBlock(VQ::ARCBase& archive) const;
};

class LFCDData : public LFBaseData {
public:
    LFCDData() { layout = kLayoutFree; }
    // The areas are owned: copies go through Clone, base fields through
    // LFBaseData::operator=.
    LFCDData& operator=(const LFCDData&) = delete;
    ~LFCDData() override;

    bool Read(VQ::ARCBase& archive, int version) override;
    bool Write(VQ::ARCBase& archive) override;
    bool IsEqual(const LFBaseData* other) const override;
    LabelPartInfo GetLabelPartInfo(std::int32_t n) const override;
    LFBaseData* Clone() const override;
    const LabelRect* Area(std::int32_t i) const override;

    // Takes ownership.
    void AddRect(LabelRect* rect) { rects.Add(rect); }
    void DeleteRects();

    VQ::Array<LabelRect*> rects{0, 16};
};

class LFChainData : public LFBaseData {
public:
    LFChainData() { layout = kLayoutGrid; }

    bool Read(VQ::ARCBase& archive, int version) override;
    bool Write(VQ::ARCBase& archive) override;
    bool IsEqual(const LFBaseData* other) const override;
    LabelPartInfo GetLabelPartInfo(std::int32_t n) const override;
    LFBaseData* Clone() const override;
    const LabelRect* Area(std::int32_t i) const override { return i == 0 ? &rect : nullptr; }

    float left = 0;
    float top = 0;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    float columnGap = 0;
    float rowGap = 0;
    LabelRect rect;
};

// The name of a label part by sheet category and part kind ("" for none), CP932.
const char* LabelPartName(std::int32_t category, std::int32_t partKind);
LabelPartInfo MakeLabelPartInfo(std::int32_t category, const LabelRect& label);

// The A4 sheet of two CD labels, two spines and two inlays that stands in
// when no sheet-definition file is found.
LFCDData* MakeDefaultSheet();
