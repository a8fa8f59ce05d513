/*
 * Reads and writes text formatting records. Fat::Write has the kind's WriteBody fill a memory
 * buffer, then writes the id, the payload length, the payload and a trailer. Fat::Read reads the
 * id and length, checks the length against what the archive has left, and dispatches on the id to
 * the kind's archive constructor; it then reads the record's own trailer with ReadRecordEnd. Every
 * kind except the colour kinds also ends its payload in a trailer of its own. The colour kinds
 * share FatColorValue, whose payload ends in a sub-block that may carry a paint.
 */
#include "engine/vector/fstroke_fat.h"

#include <cstring>
#include <memory>

#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/vector/paint_comparison.h"
#include "engine/vector/text_codes.h"

namespace VQ::FStroke {

namespace {

// Opens each trailer and is followed by a byte count of extension data; the tests show a reader
// skipping a nonzero count, and WriteTrailer always writes 0.
constexpr std::int32_t kExtensionMarker = 99999998;
constexpr std::int32_t kBodyBytes = 65536;

// Eight bytes in all: the marker and an empty extension. ReadRecordEnd consumes it on the reading
// side.
void WriteTrailer(ARCBase& archive) {
    archive.WriteInt(kExtensionMarker);
    archive.WriteInt(0);
}

// A count of items of itemBytes each, read from a payload: refused when
// negative or when the items cannot fit in what is left of the payload (the
// int32 count itself already read) or of the archive.
std::int32_t ReadCount(ARCBase& archive, std::int32_t payloadLength, std::int32_t itemBytes) {
    std::int32_t count;
    archive.ReadInt(count);
    if (count < 0) VQGlobal::Throw(ErrBadData);
    // Computed in 64 bits so a huge count cannot overflow. For example, 0x40000000 items of 2
    // bytes give 2^31 bytes, far beyond any payload.
    const std::int64_t bytes = std::int64_t{count} * itemBytes;
    // Example: payloadLength 8 and a count of 3 two-byte items need 6 bytes against 8 - 4 = 4, so
    // the count is refused.
    if (bytes > std::int64_t{payloadLength} - 4) VQGlobal::Throw(ErrBadData);
    const std::int64_t left = archive.Remaining();
    // When Remaining is negative this check is skipped and only the payload bound applies.
    if (left >= 0 && bytes > left) VQGlobal::Throw(ErrBadData);
    return count;
}

// These helpers return the value so that reads can sit in member initializers.
float ReadFloat(ARCBase& archive) {
    float v;
    archive.ReadFloat(v);
    return v;
}

std::uint8_t ReadByte(ARCBase& archive) {
    std::uint8_t v;
    archive.ReadByte(v);
    return v;
}

std::int32_t ReadFatInt(ARCBase& archive) {
    std::int32_t v;
    archive.ReadInt(v);
    return v;
}

}  // namespace

// ---- record frame ------------------------------------------------------------

void Fat::Write(ARCBase& archive) const {
    // The payload goes to a buffer first because its length must be written ahead of it;
    // CopySettingsFrom gives the buffer the target archive's settings.
    BuffArc body(kBodyBytes, kBodyBytes);
    body.CopySettingsFrom(archive);
    WriteBody(body);
    archive.WriteInt(GetType());
    archive.WriteInt(body.Size());
    archive.Write(body.Data(), body.Size());
    // The record trailer follows the payload.
    WriteTrailer(archive);
}

Fat* Fat::Read(ARCBase& archive) {
    const std::int32_t id = ReadFatInt(archive);
    const std::int32_t length = ReadFatInt(archive);
    // The length is checked before dispatch, so skipping an unknown id cannot run past the end; a
    // negative Remaining skips the second check.
    if (length < 0) VQGlobal::Throw(ErrBadData);
    const std::int64_t left = archive.Remaining();
    if (left >= 0 && length > left) VQGlobal::Throw(ErrBadData);

    // Holding the record in a unique_ptr frees it if ReadRecordEnd throws after construction.
    std::unique_ptr<Fat> record;
    switch (id) {
        case FatTypeString: record.reset(new FatString(archive, length)); break;
        case FatTypeFontName: record.reset(new FatFontName(archive, length)); break;
        case FatTypeCharSpace: record.reset(new FatCharSpace(archive, length)); break;
        case FatTypeFontSize: record.reset(new FatFontSize(archive, length)); break;
        case FatTypeColor: record.reset(new FatColor(archive, length)); break;
        case FatTypeOpeque: record.reset(new FatOpeque(archive, length)); break;
        case FatTypeItalic: record.reset(new FatItalic(archive, length)); break;
        case FatTypeLeading: record.reset(new FatLeading(archive, length)); break;
        case FatTypeBold: record.reset(new FatBold(archive, length)); break;
        case FatTypeUnderLine: record.reset(new FatUnderLine(archive, length)); break;
        case FatTypeEdge: record.reset(new FatEdge(archive, length)); break;
        case FatTypeShadow: record.reset(new FatShadow(archive, length)); break;
        case FatTypeEdgeColor: record.reset(new FatEdgeColor(archive, length)); break;
        case FatTypeShadowColor: record.reset(new FatShadowColor(archive, length)); break;
        case FatTypeUnderLineColor: record.reset(new FatUnderLineColor(archive, length)); break;
        case FatTypeFontBody: record.reset(new FatFontBody(archive, length)); break;
        // For an unknown id the payload is skipped by its stored length and the record stays null;
        // the trailer below is still read, so the next record starts in the right place.
        default: archive.Skip(length); break;
    }
    archive.ReadRecordEnd();
    // The caller owns the returned record.
    return record.release();
}

std::int32_t InsertAt(Array<Fat*>& list, std::int32_t index, Fat* record) {
    // Any index outside 0..Count-1 appends. The test shows both Add and Insert answering the index
    // the record went to.
    if (index < 0 || index >= list.Count()) return list.Add(record);
    return list.Insert(index, record);
}

// ---- colour value ------------------------------------------------------------

FatColorValue::FatColorValue(const FatColorValue& plain, PaintValue* paint_)
    : kind(plain.kind), paint(paint_) {
    // Adopts paint_ without copying it. The paint of plain is neither copied nor taken.
    std::memcpy(components, plain.components, sizeof components);
}

FatColorValue::FatColorValue(const FatColorValue& other) : kind(other.kind) {
    std::memcpy(components, other.components, sizeof components);
    // A deep copy: each value owns its paint and deletes it in its destructor.
    if (other.paint) paint = new PaintValue(*other.paint);
}

FatColorValue& FatColorValue::operator=(const FatColorValue& other) {
    if (this == &other) return *this;
    // The copy is made before the old paint is deleted, so a throwing PaintValue copy leaves this
    // value unchanged.
    PaintValue* copy = other.paint ? new PaintValue(*other.paint) : nullptr;
    delete paint;
    paint = copy;
    kind = other.kind;
    std::memcpy(components, other.components, sizeof components);
    return *this;
}

void FatColorValue::Clear() {
    delete paint;
    paint = nullptr;
    kind = KindRGB;
    std::memset(components, 0, sizeof components);
}

bool FatColorValue::SamePlain(const FatColorValue& other) const {
    if (kind != other.kind) return false;
    // Kind RGB compares only components 0 to 2, so (1,2,3,0) equals (1,2,3,99). Any other kind
    // gives 0 and never compares equal, even to an identical value.
    const int significant = kind == KindRGB ? 3 : kind == KindFour ? 4 : 0;
    if (significant == 0) return false;
    for (int i = 0; i < significant; ++i)
        if (components[i] != other.components[i]) return false;
    return true;
}

bool FatColorValue::operator==(const FatColorValue& other) const {
    // When either side has a paint, SamePaint alone decides; kind and components are not compared.
    if (paint || other.paint) return SamePaint(paint, other.paint);
    return SamePlain(other);
}

void FatColorValue::Write(ARCBase& archive) const {
    // The fixed part is the kind and four 16-bit components (12 bytes), then the marker.
    archive.WriteInt(kind);
    for (std::uint16_t c : components) archive.WriteShort(static_cast<std::int16_t>(c));
    archive.WriteInt(kExtensionMarker);
    // The sub-block holds a skip count (0 here), a paint flag byte and the paint. Without a paint
    // it is 5 bytes, making the colour payload 12 + 4 + 4 + 5 = 25. No trailer follows it.
    BuffArc sub(kBodyBytes, kBodyBytes);
    sub.CopySettingsFrom(archive);
    sub.WriteInt(0);
    sub.WriteByte(paint ? 1 : 0);
    if (paint) paint->Write(sub, nullptr);
    archive.WriteInt(sub.Size());
    archive.Write(sub.Data(), sub.Size());
}

void FatColorValue::Read(ARCBase& archive) {
    // Clear drops any earlier paint, so newly read components never sit beside a stale paint.
    Clear();
    kind = ReadFatInt(archive);
    for (std::uint16_t& c : components) {
        std::int16_t v;
        archive.ReadShort(v);
        c = static_cast<std::uint16_t>(v);
    }
    // This marker must match exactly; the plain marker 99999999 is bad data here.
    if (ReadFatInt(archive) != kExtensionMarker) VQGlobal::Throw(ErrBadData);
    const std::int32_t subLength = ReadFatInt(archive);
    // A sub-block length of 0 or less means there is no paint and nothing more to read.
    if (subLength <= 0) return;
    const std::int64_t left = archive.Remaining();
    if (left >= 0 && subLength > left) VQGlobal::Throw(ErrBadData);
    // The skip count names bytes that lie ahead of the paint flag and are passed over; a negative
    // count is bad data.
    const std::int32_t skip = ReadFatInt(archive);
    if (skip < 0) VQGlobal::Throw(ErrBadData);
    archive.Skip(skip);
    if (ReadByte(archive) != 0) paint = new PaintValue(archive, nullptr);
}

// ---- characters --------------------------------------------------------------

FatString::FatString(const std::uint16_t* codes, std::int32_t count) { SetCodes(codes, count); }

FatString::FatString(ARCBase& archive, std::int32_t payloadLength) {
    const std::int32_t count = ReadCount(archive, payloadLength, 2);
    // Stored codes carry no terminator. One is appended after reading, so a stored count of 0
    // still gives Chars a lone 0.
    codes_.Reserve(count + 1);
    for (std::int32_t i = 0; i < count; ++i) {
        std::int16_t v;
        archive.ReadShort(v);
        codes_.Add(static_cast<std::uint16_t>(v));
    }
    codes_.Add(0);
    // This reads the payload trailer; Fat::Read then reads the record trailer.
    archive.ReadRecordEnd();
}

Fat* FatString::Clone() const {
    auto* copy = new FatString();
    // An empty source leaves the copy without characters, so Chars stays null in the clone as
    // well.
    if (!codes_.IsEmpty()) copy->codes_ = codes_;
    return copy;
}

void FatString::WriteBody(ARCBase& archive) const {
    // Writes Length codes without the terminator, which the reader adds back.
    archive.WriteInt(Length());
    for (std::int32_t i = 0; i < Length(); ++i) archive.WriteShort(static_cast<std::int16_t>(codes_[i]));
    WriteTrailer(archive);
}

void FatString::SetCodes(const std::uint16_t* codes, std::int32_t count) {
    codes_.Free();
    // The old characters are freed first. Null or a negative count therefore leaves none, while a
    // count of 0 with non-null codes gives a lone terminator.
    if (codes == nullptr || count < 0) return;
    codes_.Reserve(count + 1);
    for (std::int32_t i = 0; i < count; ++i) codes_.Add(codes[i]);
    codes_.Add(0);
}

void FatString::SetFromMultiByte(const char* text) {
    codes_.Free();
    if (text == nullptr) return;
    const auto* p = reinterpret_cast<const std::uint8_t*>(text);
    // A lead byte right before the terminating zero stands alone: taking the
    // zero as its trail byte would run past the end of the text.
    auto pairs = [](const std::uint8_t* at) { return IsLeadByte(at[0]) && at[1] != 0; };
    std::int32_t count = 0;
    // The counting pass pairs bytes by the same rule as the filling pass, so Reserve matches the
    // final count plus the terminator.
    for (const std::uint8_t* q = p; *q != 0; q += pairs(q) ? 2 : 1) ++count;
    codes_.Reserve(count + 1);
    for (const std::uint8_t* q = p; *q != 0;) {
        if (pairs(q)) {
            // The lead byte becomes the high byte: "\xE0\x40" gives 0xE040.
            codes_.Add(static_cast<std::uint16_t>(q[0] << 8 | q[1]));
            q += 2;
        } else {
            // Bytes are read as unsigned, so 0xA1 gives code 0xA1 with no sign extension.
            codes_.Add(*q++);
        }
    }
    codes_.Add(0);
}

// ---- font name ---------------------------------------------------------------

FatFontName::FatFontName(ARCBase& archive, std::int32_t payloadLength) {
    // A size of 0 or less leaves the name empty. An empty name is written with size 0.
    const std::int32_t size = ReadFatInt(archive);
    if (size > 0) {
        // The size is bounded by L minus the size field and by the bytes left, before any buffer
        // is sized from it.
        if (std::int64_t{size} > std::int64_t{payloadLength} - 4) VQGlobal::Throw(ErrBadData);
        const std::int64_t left = archive.Remaining();
        if (left >= 0 && size > left) VQGlobal::Throw(ErrBadData);
        Array<char> bytes(size, 0);
        // Adds size zero elements so the array holds size bytes for Read to fill.
        for (std::int32_t i = 0; i < size; ++i) bytes.Add(0);
        archive.Read(bytes.Data(), size);
        // The stored size counts the zero; a name stored without one still ends in one here.
        name.Assign(bytes.Data(), static_cast<std::int32_t>(strnlen(bytes.Data(), static_cast<std::size_t>(size))));
    }
    archive.ReadRecordEnd();
}

void FatFontName::WriteBody(ARCBase& archive) const {
    name.Write(archive);
    WriteTrailer(archive);
}

// ---- plain values ------------------------------------------------------------

FatCharSpace::FatCharSpace(ARCBase& archive, std::int32_t) : value(ReadFloat(archive)) { archive.ReadRecordEnd(); }
FatFontSize::FatFontSize(ARCBase& archive, std::int32_t) : value(ReadFloat(archive)) { archive.ReadRecordEnd(); }
FatLeading::FatLeading(ARCBase& archive, std::int32_t) : value(ReadFloat(archive)) { archive.ReadRecordEnd(); }

void FatCharSpace::WriteBody(ARCBase& archive) const {
    archive.WriteFloat(value);
    WriteTrailer(archive);
}
void FatFontSize::WriteBody(ARCBase& archive) const {
    archive.WriteFloat(value);
    WriteTrailer(archive);
}
void FatLeading::WriteBody(ARCBase& archive) const {
    archive.WriteFloat(value);
    WriteTrailer(archive);
}

// A colour payload ends in its sub-block, so no ReadRecordEnd is called here. The edge, shadow and
// underline colour kinds inherit this constructor.
FatColor::FatColor(ARCBase& archive, std::int32_t) { value.Read(archive); }

FatOpeque::FatOpeque(ARCBase& archive, std::int32_t) {
    std::int16_t v;
    archive.ReadShort(v);
    // The stored signed short is cast back, so a value such as 0x8000 round-trips bit for bit.
    value = static_cast<std::uint16_t>(v);
    archive.ReadRecordEnd();
}
void FatOpeque::WriteBody(ARCBase& archive) const {
    archive.WriteShort(static_cast<std::int16_t>(value));
    WriteTrailer(archive);
}

FatItalic::FatItalic(ARCBase& archive, std::int32_t) : value(ReadByte(archive)) { archive.ReadRecordEnd(); }
void FatItalic::WriteBody(ARCBase& archive) const {
    archive.WriteByte(value);
    WriteTrailer(archive);
}

FatFontBody::FatFontBody(ARCBase& archive, std::int32_t) : value(ReadByte(archive)) { archive.ReadRecordEnd(); }
void FatFontBody::WriteBody(ARCBase& archive) const {
    archive.WriteByte(value);
    WriteTrailer(archive);
}

// Member initializers run in declaration order, so the fields are read in the order the class
// declares them. That order must match WriteBody.
FatBold::FatBold(ARCBase& archive, std::int32_t) : on(ReadByte(archive)), strength(ReadFloat(archive)) {
    archive.ReadRecordEnd();
}
void FatBold::WriteBody(ARCBase& archive) const {
    archive.WriteByte(on);
    archive.WriteFloat(strength);
    WriteTrailer(archive);
}

FatUnderLine::FatUnderLine(ARCBase& archive, std::int32_t)
    : on(ReadByte(archive)), thickness(ReadFloat(archive)), second(ReadFatInt(archive)) {
    archive.ReadRecordEnd();
}
void FatUnderLine::WriteBody(ARCBase& archive) const {
    archive.WriteByte(on);
    archive.WriteFloat(thickness);
    archive.WriteInt(second);
    WriteTrailer(archive);
}

FatEdge::FatEdge(ARCBase& archive, std::int32_t) : on(ReadByte(archive)), width(ReadFloat(archive)) {
    archive.ReadRecordEnd();
}
void FatEdge::WriteBody(ARCBase& archive) const {
    archive.WriteByte(on);
    archive.WriteFloat(width);
    WriteTrailer(archive);
}

FatShadow::FatShadow(ARCBase& archive, std::int32_t)
    : on(ReadByte(archive)), first(ReadFloat(archive)), second(ReadFloat(archive)), third(ReadFatInt(archive)) {
    archive.ReadRecordEnd();
}
void FatShadow::WriteBody(ARCBase& archive) const {
    archive.WriteByte(on);
    archive.WriteFloat(first);
    archive.WriteFloat(second);
    archive.WriteInt(third);
    WriteTrailer(archive);
}

}  // namespace VQ::FStroke
