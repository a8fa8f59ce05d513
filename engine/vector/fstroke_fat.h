#pragma once
// Text formatting records: the content of a text attribute read as a stream
// of commands. A run of characters is drawn with every attribute the records
// before it set; a record that sets an attribute holds until the next record
// of its kind.

#include <cstdint>

#include "engine/core/archive.h"
#include "engine/core/array.h"
#include "engine/core/paint_value.h"
#include "engine/core/vq_string.h"

namespace VQ::FStroke {

enum FatType : std::int32_t {
    FatTypeString = 1,
    FatTypeFontName = 2,
    FatTypeCharSpace = 3,
    FatTypeFontSize = 4,
    FatTypeColor = 5,
    FatTypeOpeque = 6,
    FatTypeItalic = 7,
    FatTypeLeading = 8,
    FatTypeBold = 9,
    FatTypeUnderLine = 10,
    FatTypeEdge = 11,
    FatTypeShadow = 12,
    FatTypeEdgeColor = 13,
    FatTypeShadowColor = 14,
    FatTypeUnderLineColor = 15,
    FatTypeFontBody = 16,
};

class Fat {
public:
    Fat() = default;
    Fat(const Fat&) = delete;
    Fat& operator=(const Fat&) = delete;
    virtual ~Fat() = default;

    virtual std::int32_t GetType() const = 0;
    // The whole record: id, payload length, payload, extension marker.
    virtual void Write(ARCBase& archive) const;
    virtual Fat* Clone() const = 0;
    // The kind's payload.
    virtual void WriteBody(ARCBase& archive) const = 0;

    // One stored record, or null for an id this system does not know (its
    // payload is skipped). Bad lengths and markers throw ErrBadData.
    static Fat* Read(ARCBase& archive);
};

// Inserts a record at an index (a negative index, or one past the end,
// appends) and answers the index it went to.
std::int32_t InsertAt(Array<Fat*>& list, std::int32_t index, Fat* record);

// The value of the colour records.
class FatColorValue {
public:
    // Kind 0: red, green and blue count; kind 1: all four components count.
    enum : std::int32_t { KindRGB = 0, KindFour = 1 };

    FatColorValue() = default;
    FatColorValue(std::uint16_t red, std::uint16_t green, std::uint16_t blue)
        : components{red, green, blue, 0} {}
    // Takes over the paint.
    FatColorValue(const FatColorValue& plain, PaintValue* paint);
    FatColorValue(const FatColorValue& other);
    FatColorValue& operator=(const FatColorValue& other);
    ~FatColorValue() { delete paint; }

    // Kind 0, components 0, no paint.
    void Clear();
    // Same kind and the same significant components; other kinds never match.
    bool SamePlain(const FatColorValue& other) const;
    bool operator==(const FatColorValue& other) const;
    bool operator!=(const FatColorValue& other) const { return !(*this == other); }

    // The colour payload: 12 bytes, marker, and the sub-block with the paint.
    void Write(ARCBase& archive) const;
    void Read(ARCBase& archive);

    std::int32_t kind = KindRGB;
    std::uint16_t components[4] = {0, 0, 0, 0};
    PaintValue* paint = nullptr;
};

// ---- record kinds -------------------------------------------------------------
// Archive constructors read the payload; payloadLength is the stored L,
// which bounds every count inside it.

class FatString : public Fat {
public:
    FatString() = default;
    // count codes, without a terminating 0.
    FatString(const std::uint16_t* codes, std::int32_t count);
    // A zero-terminated multi-byte text (or null).
    explicit FatString(const char* text) { SetFromMultiByte(text); }
    FatString(ARCBase& archive, std::int32_t payloadLength);

    std::int32_t GetType() const override { return FatTypeString; }
    Fat* Clone() const override;
    void WriteBody(ARCBase& archive) const override;

    // Frees the old characters; null leaves the record without any.
    void SetFromMultiByte(const char* text);
    // Null when the record has no characters; else ends with 0.
    const std::uint16_t* Chars() const { return codes_.IsEmpty() ? nullptr : codes_.Data(); }
    // Characters without the terminating 0.
    std::int32_t Length() const { return codes_.IsEmpty() ? 0 : codes_.Count() - 1; }

private:
    void SetCodes(const std::uint16_t* codes, std::int32_t count);

    Array<std::uint16_t> codes_;
};

class FatFontName : public Fat {
public:
    FatFontName() = default;
    explicit FatFontName(const char* face) : name(face) {}
    FatFontName(ARCBase& archive, std::int32_t payloadLength);

    std::int32_t GetType() const override { return FatTypeFontName; }
    Fat* Clone() const override { return new FatFontName(name.Data()); }
    void WriteBody(ARCBase& archive) const override;

    String name;
};

// One 32-bit float in pixels.
class FatCharSpace : public Fat {
public:
    explicit FatCharSpace(float v = 0.0f) : value(v) {}
    FatCharSpace(ARCBase& archive, std::int32_t payloadLength);
    std::int32_t GetType() const override { return FatTypeCharSpace; }
    Fat* Clone() const override { return new FatCharSpace(value); }
    void WriteBody(ARCBase& archive) const override;
    float value;
};

class FatFontSize : public Fat {
public:
    explicit FatFontSize(float v = 0.0f) : value(v) {}
    FatFontSize(ARCBase& archive, std::int32_t payloadLength);
    std::int32_t GetType() const override { return FatTypeFontSize; }
    Fat* Clone() const override { return new FatFontSize(value); }
    void WriteBody(ARCBase& archive) const override;
    float value;
};

class FatLeading : public Fat {
public:
    explicit FatLeading(float v = 0.0f) : value(v) {}
    FatLeading(ARCBase& archive, std::int32_t payloadLength);
    std::int32_t GetType() const override { return FatTypeLeading; }
    Fat* Clone() const override { return new FatLeading(value); }
    void WriteBody(ARCBase& archive) const override;
    float value;
};

class FatColor : public Fat {
public:
    FatColor() = default;
    explicit FatColor(const FatColorValue& v) : value(v) {}
    // Takes over the paint.
    FatColor(const FatColorValue& plain, PaintValue* paint) : value(plain, paint) {}
    FatColor(ARCBase& archive, std::int32_t payloadLength);

    std::int32_t GetType() const override { return FatTypeColor; }
    Fat* Clone() const override { return new FatColor(value); }
    void WriteBody(ARCBase& archive) const override { value.Write(archive); }

    FatColorValue value;
};

class FatEdgeColor : public FatColor {
public:
    using FatColor::FatColor;
    std::int32_t GetType() const override { return FatTypeEdgeColor; }
    Fat* Clone() const override { return new FatEdgeColor(value); }
};

class FatShadowColor : public FatColor {
public:
    using FatColor::FatColor;
    std::int32_t GetType() const override { return FatTypeShadowColor; }
    Fat* Clone() const override { return new FatShadowColor(value); }
};

class FatUnderLineColor : public FatColor {
public:
    using FatColor::FatColor;
    std::int32_t GetType() const override { return FatTypeUnderLineColor; }
    Fat* Clone() const override { return new FatUnderLineColor(value); }
};

class FatOpeque : public Fat {
public:
    explicit FatOpeque(std::uint16_t v = 0xFFFF) : value(v) {}
    FatOpeque(ARCBase& archive, std::int32_t payloadLength);
    std::int32_t GetType() const override { return FatTypeOpeque; }
    Fat* Clone() const override { return new FatOpeque(value); }
    void WriteBody(ARCBase& archive) const override;
    std::uint16_t value;
};

class FatItalic : public Fat {
public:
    explicit FatItalic(std::uint8_t v = 0) : value(v) {}
    FatItalic(ARCBase& archive, std::int32_t payloadLength);
    std::int32_t GetType() const override { return FatTypeItalic; }
    Fat* Clone() const override { return new FatItalic(value); }
    void WriteBody(ARCBase& archive) const override;
    std::uint8_t value;
};

class FatFontBody : public Fat {
public:
    explicit FatFontBody(std::uint8_t v = 1) : value(v) {}
    FatFontBody(ARCBase& archive, std::int32_t payloadLength);
    std::int32_t GetType() const override { return FatTypeFontBody; }
    Fat* Clone() const override { return new FatFontBody(value); }
    void WriteBody(ARCBase& archive) const override;
    std::uint8_t value;
};

// Strength is a fraction of the font size.
class FatBold : public Fat {
public:
    explicit FatBold(std::uint8_t on_ = 0, float strength_ = 0.0f) : on(on_), strength(strength_) {}
    FatBold(ARCBase& archive, std::int32_t payloadLength);
    std::int32_t GetType() const override { return FatTypeBold; }
    Fat* Clone() const override { return new FatBold(on, strength); }
    void WriteBody(ARCBase& archive) const override;
    std::uint8_t on;
    float strength;
};

class FatUnderLine : public Fat {
public:
    explicit FatUnderLine(std::uint8_t on_ = 0, float thickness_ = 0.0f, std::int32_t second_ = 0)
        : on(on_), thickness(thickness_), second(second_) {}
    FatUnderLine(ARCBase& archive, std::int32_t payloadLength);
    std::int32_t GetType() const override { return FatTypeUnderLine; }
    Fat* Clone() const override { return new FatUnderLine(on, thickness, second); }
    void WriteBody(ARCBase& archive) const override;
    std::uint8_t on;
    float thickness;  // pixels
    std::int32_t second;  // handed to rendering
};

class FatEdge : public Fat {
public:
    explicit FatEdge(std::uint8_t on_ = 0, float width_ = 0.0f) : on(on_), width(width_) {}
    FatEdge(ARCBase& archive, std::int32_t payloadLength);
    std::int32_t GetType() const override { return FatTypeEdge; }
    Fat* Clone() const override { return new FatEdge(on, width); }
    void WriteBody(ARCBase& archive) const override;
    std::uint8_t on;
    float width;  // pixels
};

// Offsets are fractions of the font size.
class FatShadow : public Fat {
public:
    explicit FatShadow(std::uint8_t on_ = 0, float first_ = 0.0f, float second_ = 0.0f, std::int32_t third_ = 0)
        : on(on_), first(first_), second(second_), third(third_) {}
    FatShadow(ARCBase& archive, std::int32_t payloadLength);
    std::int32_t GetType() const override { return FatTypeShadow; }
    Fat* Clone() const override { return new FatShadow(on, first, second, third); }
    void WriteBody(ARCBase& archive) const override;
    std::uint8_t on;
    float first;  // horizontal
    float second;  // vertical
    std::int32_t third;  // handed to rendering
};

}  // namespace VQ::FStroke
