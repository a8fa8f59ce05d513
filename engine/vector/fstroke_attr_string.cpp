/*
 * Implements the text attribute: an ordered list of style and character-run records, where each
 * style record changes the running style for the runs that follow it. It reads and writes the
 * archive form: header ints, the record list, then a tail block holding a data block and an
 * alternate text. It also copies and transforms the list, expands it to one style per character,
 * and rewrites it from a single style. Measurement goes through the global font service to give
 * widths, extents and bounds, and Extent caches the result of UpdateSize in sizeValid until
 * sizeDirty is set again.
 */
#include "engine/vector/fstroke_attr_string.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "engine/core/bezier.h"
#include "engine/core/core_texts.h"
#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/text_codes.h"
#include "engine/vector/vector_geometry.h"

namespace VQ::FStroke {

// The font used when Japanese text sits in a font without Japanese characters.
const char* const kJapaneseFallbackFont = Texts::FontMsPMincho;

namespace {

// Initial and growth sizes of the memory archives that build the tail block.
constexpr std::int32_t kMemoryArcBytes = 65536;
// The size assumed before any size record, and the height Measure reports when there is none.
constexpr float kMeasureStartSize = 100.0f;
// Degrees per radian.
constexpr float kRadiansToDegrees = 57.29579f;
// The smallest stored record: id, length and end marker.
constexpr std::int64_t kSmallestRecordBytes = 12;

// A stored length or count of itemBytes-sized items: refused when negative
// or larger than what is left to read.
void RequireStored(ARCBase& archive, std::int32_t n, std::int64_t itemBytes) {
    // A negative Remaining means the archive cannot tell; only the sign of n is checked then. For
    // example, n = 10 with 12-byte items and 100 bytes left needs 120 bytes and is refused.
    const std::int64_t left = archive.Remaining();
    // The product is taken in 64 bits, so a large count cannot overflow.
    if (n < 0 || (left >= 0 && std::int64_t{n} * itemBytes > left)) VQGlobal::Throw(ErrBadData);
}

std::int32_t ReadInt(ARCBase& archive) {
    std::int32_t v = 0;
    archive.ReadInt(v);
    return v;
}

void WriteBlock(ARCBase& archive, const BuffArc& block) {
    archive.WriteInt(block.Size());
    archive.Write(block.Data(), block.Size());
}

// Characters of a run up to the first 0.
template <class F>
void ForEachCode(const FatString& run, F&& f) {
    // Stops at the run's length or at the first 0 code, whichever comes first; a run with no
    // characters calls nothing.
    const std::uint16_t* codes = run.Chars();
    if (!codes) return;
    for (std::int32_t i = 0; i < run.Length() && codes[i] != 0; ++i) f(codes[i]);
}

bool IsJapaneseByte(std::uint8_t b) {
    // Lead bytes of double-byte characters, and one-byte kana and punctuation.
    return IsLeadByte(b) || (b >= 0xA1 && b <= 0xDF);
}

bool HasJapanese(const char* text) {
    // Any single matching byte is enough to return true.
    for (const char* p = text; p && *p; ++p)
        if (IsJapaneseByte(static_cast<std::uint8_t>(*p))) return true;
    return false;
}

ColorW16 FullColor(const FatColorValue& v) {
    // Alpha is always full.
    return ColorW16{v.components[0], v.components[1], v.components[2], 0xFFFF};
}

// Applies one colour record to a colour and its paint: a kind-0 value sets
// the colour, a paint replaces the paint; the rest stays.
void ApplyColor(const FatColorValue& v, ColorW16& color, PaintValue*& paint) {
    // Only an RGB value changes the colour. The paint is copied before the old one is deleted, so
    // a failed copy leaves the old paint in place.
    if (v.kind == FatColorValue::KindRGB) color = FullColor(v);
    if (v.paint) {
        PaintValue* copy = new PaintValue(*v.paint);
        delete paint;
        paint = copy;
    }
}

PaintValue* CopyPaint(const PaintValue* p) { return p ? new PaintValue(*p) : nullptr; }

FatColorValue PlainOf(const ColorW16& c) { return FatColorValue(c.red, c.green, c.blue); }

// The style mask bit of each record id (0 for the character run and unknown ids).
std::int32_t MaskOfRecord(std::int32_t id) {
    // RewriteStyleRecords uses this to find the records a new style replaces. Each colour record
    // shares its bit with the switch record of its feature.
    switch (id) {
        case FatTypeFontName: return CharStyle::MaskFontName;
        case FatTypeCharSpace: return CharStyle::MaskSpacing;
        case FatTypeFontSize: return CharStyle::MaskSize;
        case FatTypeColor: return CharStyle::MaskColor;
        case FatTypeOpeque: return CharStyle::MaskOpacity;
        case FatTypeItalic: return CharStyle::MaskItalic;
        case FatTypeLeading: return CharStyle::MaskLeading;
        case FatTypeBold: return CharStyle::MaskBold;
        case FatTypeUnderLine:
        case FatTypeUnderLineColor: return CharStyle::MaskUnderline;
        case FatTypeEdge:
        case FatTypeEdgeColor: return CharStyle::MaskEdge;
        case FatTypeShadow:
        case FatTypeShadowColor: return CharStyle::MaskShadow;
        case FatTypeFontBody: return CharStyle::MaskFontBody;
        default: return 0;
    }
}

// A float size as the font service's integer height; out-of-range values
// would be undefined to convert.
std::int32_t FontHeight(float size) {
    // NaN fails both comparisons and also gives 0.
    if (!(size > -2.0e9f && size < 2.0e9f)) return 0;
    return static_cast<std::int32_t>(size);
}

// An angle in degrees brought into [0, 360); a value that is not finite is left.
float WrapDegrees(float a) {
    if (!std::isfinite(a)) return a;
    // For example, -30 gives 330 and 725 gives 5. The second check catches a tiny negative value
    // that rounds to 360.0f when 360 is added.
    a = std::fmod(a, 360.0f);
    if (a < 0.0f) a += 360.0f;
    if (a >= 360.0f) a -= 360.0f;
    return a;
}

using FPoint = TmpPoint<float>;

float Distance(FPoint a, FPoint b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The point reached from `from`, going on in the direction from `back` to
// `from` by `distance`; false when the direction is null.
bool Continue(FPoint back, FPoint from, float distance, FPoint& out) {
    // For example, back (0,0), from (10,0) and a distance of 5 give (15,0).
    const float len = Distance(back, from);
    if (!(len > 0.0f)) return false;
    out = FPoint(from.x + (from.x - back.x) / len * distance, from.y + (from.y - back.y) / len * distance);
    return true;
}

void AddPoint(TmpRect<float>& r, FPoint p) {
    if (!r.IsValid()) {
        // An invalid rectangle becomes the point itself.
        r.SetToPoint(p);
        return;
    }
    r.x1 = std::min(r.x1, p.x);
    r.y1 = std::min(r.y1, p.y);
    r.x2 = std::max(r.x2, p.x);
    r.y2 = std::max(r.y2, p.y);
}

}  // namespace

// ---- construction, archive form ---------------------------------------------

AttrString::AttrString(std::int32_t alignment_, std::int32_t direction_)
    : alignment(alignment_), direction(direction_) {}

AttrString::AttrString(ARCBase& archive, Basis* owner) : Attr(archive, owner) {
    // A throwing constructor runs no destructor: free what was read.
    try {
        ReadBody(archive);
    } catch (...) {
        FreeRecords();
        throw;
    }
}

AttrString::~AttrString() { FreeRecords(); }

void AttrString::FreeRecords() {
    // The lists own their records; each list is emptied after its deletes, so no freed pointer
    // remains.
    for (Fat* r : records) delete r;
    records.RemoveAll();
    for (Fat* r : secondRecords) delete r;
    secondRecords.RemoveAll();
}

void AttrString::ReadBody(ARCBase& archive) {
    // The header ints are read in the order Write writes them.
    changeMask = ReadInt(archive);
    alignment = ReadInt(archive);
    direction = ReadInt(archive);
    further1 = ReadInt(archive);
    further2 = ReadInt(archive);
    const std::int32_t marker = ReadInt(archive);
    // An extension is skipped, kMarkerNone means there is none, and any other marker is refused.
    if (marker == kMarkerExtension) {
        const std::int32_t n = ReadInt(archive);
        RequireStored(archive, n, 1);
        archive.Skip(n);
    } else if (marker != kMarkerNone) {
        VQGlobal::Throw(ErrBadData);
    }
    const std::int32_t count = ReadInt(archive);
    // Every record takes at least 12 bytes, so with 120 bytes left a count above 10 is refused
    // before anything is reserved.
    RequireStored(archive, count, kSmallestRecordBytes);
    records.Reserve(count);
    for (std::int32_t i = 0; i < count; ++i) {
        // Null results from Fat::Read are dropped. The unique_ptr frees the record if Add throws.
        std::unique_ptr<Fat> record(Fat::Read(archive));
        if (record) {
            records.Add(record.get());
            record.release();
        }
    }
    if (ReadInt(archive) != kMarkerExtension) VQGlobal::Throw(ErrBadData);
    const std::int32_t tailLength = ReadInt(archive);
    RequireStored(archive, tailLength, 1);
    // A tail of length 0 holds neither a data block nor an alternate text; both keep their current
    // values.
    if (tailLength == 0) return;
    const std::int32_t size = ReadInt(archive);
    RequireStored(archive, size, 1);
    dataBlock.Allocate(size);
    if (size > 0) archive.Read(dataBlock.Data(), size);
    const std::int32_t innerLength = ReadInt(archive);
    RequireStored(archive, innerLength, 1);
    // An inner block of length 0 leaves the alternate text unread.
    if (innerLength == 0) return;
    alternateText_.Read(archive);
    const std::int32_t extension = ReadInt(archive);
    RequireStored(archive, extension, 1);
    archive.Skip(extension);
}

void AttrString::Write(ARCBase& archive) {
    Attr::Write(archive);
    archive.WriteInt(changeMask);
    archive.WriteInt(alignment);
    archive.WriteInt(direction);
    archive.WriteInt(further1);
    archive.WriteInt(further2);
    archive.WriteInt(kMarkerExtension);
    // The empty header extension that ReadBody skips.
    archive.WriteInt(0);
    archive.WriteInt(records.Count());
    for (const Fat* r : records) r->Write(archive);
    archive.WriteInt(kMarkerExtension);

    // The inner block holds the alternate text and an empty extension. The tail holds the data
    // block's size and bytes, followed by the inner block with its length. Both are built in
    // memory so their lengths can be written ahead of them.
    BuffArc inner(kMemoryArcBytes, kMemoryArcBytes);
    inner.CopySettingsFrom(archive);
    // An empty alternate text is stored as size 0, whatever its buffer.
    if (alternateText_.IsEmpty()) inner.WriteInt(0);
    else alternateText_.Write(inner);
    inner.WriteInt(0);

    BuffArc tail(kMemoryArcBytes, kMemoryArcBytes);
    tail.CopySettingsFrom(archive);
    tail.WriteInt(dataBlock.Count());
    if (dataBlock.Count() > 0) tail.Write(dataBlock.Data(), dataBlock.Count());
    WriteBlock(tail, inner);
    // The archive gets the tail as one length-prefixed block, matching tailLength in ReadBody.
    WriteBlock(archive, tail);
}

Base* ReadAttrString(ARCBase& archive, Basis* owner) { return new AttrString(archive, owner); }

// ---- copies --------------------------------------------------------------------

AttrString* AttrString::Clone() const {
    // Records are deep-copied. If a clone or Add throws, the copy's destructor frees the records
    // it already holds.
    auto copy = std::make_unique<AttrString>(alignment, direction);
    copy->further1 = further1;
    copy->further2 = further2;
    copy->records.Reserve(records.Count());
    for (const Fat* r : records) {
        std::unique_ptr<Fat> c(r->Clone());
        copy->records.Add(c.get());
        c.release();
    }
    copy->alternateText_ = alternateText_;
    copy->dataBlock = dataBlock;
    return copy.release();
}

// A copy of this text with the other text's records added after its own; null when the other
// attribute is not text.
Attr* AttrString::CloneMerged(const Attr& other) const {
    const auto* text = dynamic_cast<const AttrString*>(&other);
    if (!text) return nullptr;
    std::unique_ptr<AttrString> copy(Clone());
    for (const Fat* r : text->records) {
        std::unique_ptr<Fat> c(r->Clone());
        copy->records.Add(c.get());
        c.release();
    }
    return copy.release();
}

Attr* AttrString::CloneTransformed(const AttrTransform& t) const {
    const float sx = std::fabs(t.scaleX);
    const float sy = std::fabs(t.scaleY);
    // No copy is made when both scales are 1 (a mirror counts as 1 through fabs) and there is no
    // turn.
    if (sx == 1.0f && sy == 1.0f && t.angle == 0.0f) return nullptr;
    AttrString* copy = Clone();
    // Sizes follow the smaller scale. Scales of 2 and 3 double the font size, spacing, leading,
    // underline thickness and edge width.
    const float m = std::min(sx, sy);
    for (Fat* r : copy->records) {
        switch (r->GetType()) {
            case FatTypeCharSpace: static_cast<FatCharSpace*>(r)->value *= m; break;
            case FatTypeFontSize: static_cast<FatFontSize*>(r)->value *= m; break;
            case FatTypeLeading: static_cast<FatLeading*>(r)->value *= m; break;
            case FatTypeUnderLine: static_cast<FatUnderLine*>(r)->thickness *= m; break;
            case FatTypeEdge: static_cast<FatEdge*>(r)->width *= m; break;
            case FatTypeColor:
            case FatTypeEdgeColor:
            case FatTypeShadowColor:
            case FatTypeUnderLineColor:
                // Colour records only turn their paint's angle, which is kept in [0, 360).
                if (PaintValue* p = static_cast<FatColor*>(r)->value.paint)
                    p->param = WrapDegrees(p->param + t.angle * kRadiansToDegrees);
                break;
            default: break;
        }
    }
    return copy;
}

void AttrString::SetAlternateText(const char* text) {
    // Null or an empty string clears the text, and the owner, if any, is invalidated.
    if (text && *text) alternateText_.Assign(text);
    else alternateText_.Clear();
    if (owner) owner->Invalidate(true);
}

// ---- characters and styles -------------------------------------------------------

void AttrString::ExpandToChars(Array<CharStyle>& styles) const {
    // Walks the records with a running style. Each character of a run gets a full copy of that
    // style, with every set bit on.
    styles.RemoveAll();
    CharStyle current;
    current.Reset();
    for (const Fat* r : records) {
        switch (r->GetType()) {
            case FatTypeString:
                ForEachCode(*static_cast<const FatString*>(r), [&](std::uint16_t code) {
                    CharStyle one;
                    one.CopyMasked(current, CharStyle::MaskAll);
                    one.code = code;
                    one.setMask = CharStyle::MaskAll;
                    styles.Add(one);
                });
                break;
            case FatTypeFontName: {
                const auto* f = static_cast<const FatFontName*>(r);
                // A name with no data clears the font name.
                if (f->name.Data()) current.fontName = f->name;
                else current.fontName.Clear();
                break;
            }
            case FatTypeCharSpace: current.spacing = static_cast<const FatCharSpace*>(r)->value; break;
            case FatTypeFontSize: current.size = static_cast<const FatFontSize*>(r)->value; break;
            case FatTypeOpeque: current.opacity = static_cast<const FatOpeque*>(r)->value; break;
            case FatTypeItalic: current.italic = static_cast<const FatItalic*>(r)->value; break;
            case FatTypeLeading: current.leading = static_cast<const FatLeading*>(r)->value; break;
            case FatTypeBold: {
                const auto* b = static_cast<const FatBold*>(r);
                current.boldOn = b->on ? 1 : 0;
                current.boldStrength = b->strength;
                break;
            }
            case FatTypeUnderLine: {
                const auto* u = static_cast<const FatUnderLine*>(r);
                current.underlineOn = u->on;
                current.underlineThickness = u->thickness;
                current.underlineSecond = u->second;
                break;
            }
            case FatTypeEdge: {
                const auto* e = static_cast<const FatEdge*>(r);
                current.edgeOn = e->on;
                current.edgeWidth = e->width;
                break;
            }
            case FatTypeShadow: {
                const auto* s = static_cast<const FatShadow*>(r);
                current.shadowOn = s->on;
                current.shadowFirst = s->first;
                current.shadowSecond = s->second;
                current.shadowThird = s->third;
                break;
            }
            case FatTypeFontBody: current.fontBody = static_cast<const FatFontBody*>(r)->value ? 1 : 0; break;
            case FatTypeColor:
                // Colour records change the colour only for RGB values, and the paint only when
                // one is given.
                ApplyColor(static_cast<const FatColor*>(r)->value, current.textColor, current.textPaint);
                break;
            case FatTypeEdgeColor:
                ApplyColor(static_cast<const FatColor*>(r)->value, current.edgeColor, current.edgePaint);
                break;
            case FatTypeShadowColor:
                ApplyColor(static_cast<const FatColor*>(r)->value, current.shadowColor, current.shadowPaint);
                break;
            case FatTypeUnderLineColor:
                ApplyColor(static_cast<const FatColor*>(r)->value, current.underlineColor, current.underlinePaint);
                break;
            default: break;
        }
    }
}

void AttrString::GetText(String& out) const {
    std::string bytes;
    bytes.reserve(256);
    for (const Fat* r : records) {
        if (r->GetType() != FatTypeString) continue;
        ForEachCode(*static_cast<const FatString*>(r), [&](std::uint16_t code) {
            // A code above 255 becomes its high byte and then its low byte: 0x82A0 gives 0x82,
            // 0xA0, while 0x41 gives one byte.
            if (code > 255) bytes.push_back(static_cast<char>(code / 256));
            bytes.push_back(static_cast<char>(code % 256));
        });
    }
    out.Assign(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

namespace {

// Japanese text in a font without Japanese characters (the style's font, or
// else one the text names) takes the fallback font; true when it did.
bool FontForJapanese(const AttrString& text, const CharStyle& style, const String& content, std::int32_t& mask,
                     String& fontName) {
    // Text with no Japanese byte never changes font.
    if (!HasJapanese(content.Data())) return false;
    Array<const char*> candidates;
    // The candidates are the style's font when the style sets one, and otherwise every font-name
    // record in the text. With no candidates the result is false.
    if (mask & CharStyle::MaskFontName) {
        candidates.Add(style.fontName.Text());
    } else {
        for (const Fat* r : text.records)
            if (r->GetType() == FatTypeFontName) candidates.Add(static_cast<const FatFontName*>(r)->name.Text());
    }
    for (const char* name : candidates) {
        // The first candidate without Japanese characters brings in the fallback font.
        if (VQGlobal::IsJapaneseFont(name)) continue;
        fontName.Assign(kJapaneseFallbackFont);
        mask |= CharStyle::MaskFontName;
        return true;
    }
    return false;
}

// The records of the style's set parts, in the order they are put in front.
void MakeStyleRecords(const CharStyle& style, std::int32_t mask, const String& fontName, Array<Fat*>& fresh) {
    auto add = [&](Fat* f) {
        // The unique_ptr frees the record if Add throws.
        std::unique_ptr<Fat> held(f);
        fresh.Add(f);
        held.release();
    };
    if (mask & CharStyle::MaskFontName) add(new FatFontName(fontName.Data()));
    if (mask & CharStyle::MaskSize) add(new FatFontSize(style.size));
    if (mask & CharStyle::MaskSpacing) add(new FatCharSpace(style.spacing));
    if (mask & CharStyle::MaskItalic) add(new FatItalic(style.italic));
    if (mask & CharStyle::MaskColor) add(new FatColor(PlainOf(style.textColor), CopyPaint(style.textPaint)));
    if (mask & CharStyle::MaskOpacity) add(new FatOpeque(style.opacity));
    if (mask & CharStyle::MaskLeading) add(new FatLeading(style.leading));
    if (mask & CharStyle::MaskFontBody) add(new FatFontBody(style.fontBody));
    if (mask & CharStyle::MaskBold) add(new FatBold(style.boldOn, style.boldStrength));
    if (mask & CharStyle::MaskUnderline) {
        add(new FatUnderLine(style.underlineOn, style.underlineThickness, style.underlineSecond));
        // The colour record is added only when its feature is on; the same holds for edge and
        // shadow below.
        if (style.underlineOn)
            add(new FatUnderLineColor(PlainOf(style.underlineColor), CopyPaint(style.underlinePaint)));
    }
    if (mask & CharStyle::MaskEdge) {
        add(new FatEdge(style.edgeOn, style.edgeWidth));
        if (style.edgeOn) add(new FatEdgeColor(PlainOf(style.edgeColor), CopyPaint(style.edgePaint)));
    }
    if (mask & CharStyle::MaskShadow) {
        add(new FatShadow(style.shadowOn, style.shadowFirst, style.shadowSecond, style.shadowThird));
        if (style.shadowOn) add(new FatShadowColor(PlainOf(style.shadowColor), CopyPaint(style.shadowPaint)));
    }
}

// Drops the records the new ones replace (with a new text, also every text
// run and all after the first), puts the new ones in front and the run last.
// Nothing here fails: the list takes every record.
void RewriteStyleRecords(Array<Fat*>& list, Array<Fat*>& fresh, std::unique_ptr<FatString> run, std::int32_t mask,
                         bool newText) {
    bool cut = false;
    for (std::int32_t i = 0; i < list.Count();) {
        const std::int32_t id = list[i]->GetType();
        // With a new text, the first run and every record after it are removed.
        if (newText && id == FatTypeString) cut = true;
        if (cut || (MaskOfRecord(id) & mask)) {
            delete list[i];
            list.RemoveAt(i);
        } else {
            ++i;
        }
    }
    for (std::int32_t k = 0; k < fresh.Count(); ++k) {
        // Each record goes to the front, so the list starts with fresh in reverse order. The first
        // record put into an empty list goes in at index -1 instead of 0.
        InsertAt(list, list.IsEmpty() ? -1 : 0, fresh[k]);
        // Nulled so the owner in ListFromStyle does not delete records the list now holds.
        fresh[k] = nullptr;
    }
    fresh.RemoveAll();
    if (run) {
        list.Add(run.get());
        run.release();
    }
}

}  // namespace

void ListFromStyle(AttrString& text, const CharStyle& style, const char* newText, bool fontCheck,
                   bool* fontReplaced) {
    String content;
    if (newText) content.Assign(newText);
    else text.GetText(content);

    std::int32_t mask = style.setMask;
    String fontName = style.fontName;
    if (fontReplaced) *fontReplaced = false;
    if (fontCheck && FontForJapanese(text, style, content, mask, fontName) && fontReplaced) *fontReplaced = true;

    Array<Fat*> fresh(16, 16);
    // Frees the fresh records if anything throws before the rewrite; after RewriteStyleRecords,
    // fresh is empty and it deletes nothing.
    struct Owner {
        Array<Fat*>& list;
        ~Owner() {
            for (Fat* f : list) delete f;
        }
    } owner{fresh};
    MakeStyleRecords(style, mask, fontName, fresh);
    // The new run is made before the list is touched, so a failed allocation leaves the list as it
    // was.
    std::unique_ptr<FatString> run(newText ? new FatString(content.Data()) : nullptr);
    // Everything that can fail is made: now the list is rewritten.
    RewriteStyleRecords(text.records, fresh, std::move(run), mask, newText != nullptr);
}

// ---- measuring ----------------------------------------------------------------------

std::int32_t AttrString::Measure(float* width, float* height, float* advanceTotal) const {
    // Walks the records with a running font, size, italic and spacing, and selects the font again
    // before a run only when one of these changed. Returns the number of characters measured.
    String face(kDefaultCharStyleFont);
    float size = kMeasureStartSize;
    float spacing = 0.0f;
    bool italic = false;
    bool reselect = true;
    bool sized = false;
    float largest = 0.0f;
    float widthTotal = 0.0f;
    float advances = 0.0f;
    float lastSpacing = 0.0f;
    std::int32_t count = 0;
    for (const Fat* r : records) {
        switch (r->GetType()) {
            case FatTypeFontName: {
                const String& name = static_cast<const FatFontName*>(r)->name;
                if (!(name == face)) {
                    face = name;
                    reselect = true;
                }
                break;
            }
            case FatTypeCharSpace: spacing = static_cast<const FatCharSpace*>(r)->value; break;
            case FatTypeFontSize: {
                const float v = static_cast<const FatFontSize*>(r)->value;
                if (v != size) reselect = true;
                size = v;
                // The height is the largest size set; the first size record replaces the starting
                // value.
                largest = sized ? std::max(largest, v) : v;
                sized = true;
                break;
            }
            case FatTypeItalic: {
                const bool v = static_cast<const FatItalic*>(r)->value != 0;
                if (v != italic) reselect = true;
                italic = v;
                break;
            }
            case FatTypeString: {
                if (reselect) {
                    // Vertical text asks for the font name with a leading "@".
                    const std::string selected = (IsVertical() ? std::string("@") : std::string()) + face.Text();
                    VQGlobal::SelectFont(selected.c_str(), FontHeight(size), italic, 3, false);
                    reselect = false;
                }
                ForEachCode(*static_cast<const FatString*>(r), [&](std::uint16_t code) {
                    float advance = 0.0f;
                    VQGlobal::GetGlyphOutline(code, nullptr, &advance, false);
                    float s = spacing;
                    // Unless the text is justified, negative spacing is limited to 80% of the
                    // advance: spacing -10 with an advance of 10 gives -8.
                    if (alignment != AlignJustified && spacing < 0.0f) s = -std::min(-spacing, 0.8f * advance);
                    widthTotal += s + advance;
                    advances += advance;
                    lastSpacing = s;
                    ++count;
                });
                break;
            }
            default: break;
        }
    }
    // The spacing after the last character is not counted. Two characters with an advance of 10
    // and spacing of 2 give 24 - 2 = 22.
    if (width) *width = widthTotal - lastSpacing;
    if (height) *height = sized ? largest : kMeasureStartSize;
    if (advanceTotal) *advanceTotal = advances;
    return count;
}

void RenderStrokeForCalcDimension::BeginLine(RenderContext /*context*/, std::int32_t /*line*/, const TmpRect<float>& /*box*/, float length,
                                             float /*largestSize*/, float largestLeading, float largestAscent,
                                             float largestDescent) {
    // Keeps the longest line, and adds each line's largest leading plus its largest ascent.
    largestLength = std::max(largestLength, length);
    total += largestLeading + largestAscent;
    lastLeading = largestLeading;
    lastDescent = largestDescent;
}

bool AttrString::UpdateSize() {
    RenderStrokeForCalcDimension receiver;
    // An installed layout feeds the receiver line by line; otherwise Measure's width and height
    // are fed to it as a single line.
    if (TextSizeLayout layout = InstalledTextSizeLayout()) {
        layout(*this, receiver);
    } else {
        float w = 0.0f;
        float h = 0.0f;
        Measure(&w, &h, nullptr);
        receiver.BeginLine(0, TmpRect<float>(), w, h, 0.0f, h, 0.0f);
    }
    float w = receiver.largestLength;
    // Total height less the last line's leading plus its descent. Two lines with leading 5 and
    // ascent 20 each and a last descent of 4 give 50 - 5 + 4 = 49.
    float h = receiver.total - receiver.lastLeading + receiver.lastDescent;
    if (IsVertical()) std::swap(w, h);
    extentWidth = w;
    extentHeight = h;
    return true;
}

bool AttrString::Extent(float& width, float& height) {
    // The size is computed once and reused until sizeDirty is set again.
    if (sizeDirty) {
        sizeValid = UpdateSize() ? 1 : 0;
        sizeDirty = 0;
    }
    if (!sizeValid) return false;
    width = extentWidth;
    height = extentHeight;
    return true;
}

bool MeasureTextForFit(Attr& text, TextFitMetrics& out) {
    // False for any attribute that is not text.
    if (text.Kind() != KindAttrString) return false;
    auto& t = static_cast<AttrString&>(text);
    float width = 0.0f;
    t.Measure(&width, nullptr, nullptr);
    out.length = width;
    out.alignment = t.alignment;
    out.direction = t.direction;
    return true;
}

// ---- bounds ---------------------------------------------------------------------------

TmpRect<float> AttrString::BoundsOver(const OutlinePolygons& outline) const {
    TmpRect<float> bounds;
    // An empty outline gives invalid bounds; otherwise only the first polygon is flattened.
    if (outline.IsEmpty()) return bounds;
    TmpPolygon<float> flat(64, 64);
    FlattenBezierPath(outline[0], flat, 1.0f, 16, true);
    flat.GetBounds(bounds);
    if (!bounds.IsValid()) return bounds;

    float textWidth = 0.0f;
    float textHeight = 0.0f;
    Measure(&textWidth, &textHeight, nullptr);
    const std::int32_t n = flat.Count();
    // Text longer than the path overhangs its ends: all of the overhang at the end when
    // left-aligned, half at each end when centred, and all at the start otherwise. A 100-long path
    // with 130-wide centred text reaches 15 beyond each end.
    if (alignment != AlignJustified && n > 2) {
        float length = 0.0f;
        for (std::int32_t i = 1; i < n; ++i) length += Distance(flat[i - 1], flat[i]);
        // Flag bit 1 marks a closed polygon, which adds the closing segment to the length.
        if (flat.flag & 1) length += Distance(flat[n - 1], flat[0]);
        if (textWidth > length) {
            const float over = textWidth - length;
            const float endShare = alignment == AlignLeft ? 1.0f : alignment == AlignCentre ? 0.5f : 0.0f;
            const float startShare = 1.0f - endShare;
            FPoint p;
            // A null end segment gives no direction to continue in.
            if (Continue(flat[n - 2], flat[n - 1], over * endShare, p)) AddPoint(bounds, p);
            if (Continue(flat[1], flat[0], over * startShare, p)) AddPoint(bounds, p);
        }
    }
    // A margin of 1.5 times the text height on every side.
    const float grow = 1.5f * textHeight;
    InflateRect(bounds, grow, grow, false);
    return bounds;
}

TmpRect<float> AttrString::AdjustBounds(const TmpRect<float>& rect) const {
    // Walks the records with the running effects. At each run it works out how far the effects
    // reach before and after, keeps the extremes over all runs, and grows the rectangle by them
    // plus 1.
    float size = kMeasureStartSize;
    bool italic = false;
    float bold = 0.0f;
    float underline = 0.0f;
    float edge = 0.0f;
    float shadowX = 0.0f;
    float shadowY = 0.0f;
    float minL = 0.0f;
    float minT = 0.0f;
    float maxR = 0.0f;
    float maxB = 0.0f;
    for (const Fat* r : records) {
        switch (r->GetType()) {
            case FatTypeFontSize: size = static_cast<const FatFontSize*>(r)->value; break;
            case FatTypeItalic: italic = static_cast<const FatItalic*>(r)->value != 0; break;
            case FatTypeBold: {
                const auto* b = static_cast<const FatBold*>(r);
                bold = b->on ? b->strength : 0.0f;
                break;
            }
            case FatTypeUnderLine: {
                const auto* u = static_cast<const FatUnderLine*>(r);
                underline = u->on ? u->thickness : 0.0f;
                break;
            }
            case FatTypeEdge: {
                const auto* e = static_cast<const FatEdge*>(r);
                edge = e->on ? e->width : 0.0f;
                break;
            }
            case FatTypeShadow: {
                const auto* s = static_cast<const FatShadow*>(r);
                shadowX = s->on ? s->first : 0.0f;
                shadowY = s->on ? s->second : 0.0f;
                break;
            }
            case FatTypeString: {
                const float i = italic ? size / 2.0f : 0.0f;
                const float b = bold * size + 1.0f;
                const float e = edge + 1.0f;
                const float h = std::max(shadowX, shadowY) * size + 1.0f;
                // For example, size 10 in italic with bold 0.1, edge 2, no shadow and no underline
                // gives i = 5, b = 2, e = 3, h = 1, so lead = -9 and trail = 11.
                const float lead = std::min(-i - e - h, -underline);
                const float trail = std::max(i + b + e + h, underline);
                minL = std::min(minL, lead);
                minT = std::min(minT, lead);
                maxR = std::max(maxR, trail);
                maxB = std::max(maxB, trail);
                break;
            }
            default: break;
        }
    }
    TmpRect<float> out = rect;
    out.Set(rect.x1 + minL - 1.0f, rect.y1 + minT - 1.0f, rect.x2 + maxR + 1.0f, rect.y2 + maxB + 1.0f);
    return out;
}

}  // namespace VQ::FStroke
