/*
 * Converts the path-text dialog's settings to and from a fixed 216-byte record, and turns
 * character styles into text attribute records. Restore and Store read and write fields at fixed
 * byte offsets with memcpy in the machine's byte order, so the two must keep the same layout;
 * Restore also brings each value into the dialog's range. BuildPathText walks the characters once.
 * It groups consecutive characters of equal style into string records and adds only the style
 * records that change between runs. RestylePathTexts works on clones of the caller's texts and
 * puts the clones in the array, so the originals are neither changed nor freed here.
 */
#include "dialogs/path_text_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_fat.h"
#include "platform/cp932.h"

namespace dialogs {

namespace {

// The face name takes bytes 149 to 212 of the record: up to 63 name bytes followed by at least one
// zero byte, which Store gets from its initial memset.
constexpr std::size_t kFaceOffset = 149;
constexpr std::size_t kFaceBytes = 64;

// Reads a T from any byte offset; memcpy avoids unaligned access, and the value is in the
// machine's own byte order.
template <class T>
T Get(const std::uint8_t* data, std::size_t at) {
    T v;
    std::memcpy(&v, data + at, sizeof v);
    return v;
}

// The counterpart of Get, writing at any byte offset in the same byte order.
template <class T>
void Put(std::uint8_t* data, std::size_t at, T v) {
    std::memcpy(data + at, &v, sizeof v);
}

// Non-finite values such as NaN take the fallback, because std::clamp would return a NaN
// unchanged; e.g. a NaN size gives 30 and 900 gives 500.
float Within(float v, float low, float high, float fallback) {
    if (!std::isfinite(v)) return fallback;
    return std::clamp(v, low, high);
}

// The face name, never cutting a double-byte character.
std::string FaceBytes(const char* face) {
    // A null pointer is treated as an empty name.
    const std::string_view name(face ? face : "");
    std::size_t taken = 0;
    // Advances one whole character at a time, using the code page 932 length at that position, and
    // stops before a character that would pass 63 bytes; e.g. with 62 bytes taken and a two-byte
    // character next, the name is cut at 62.
    while (taken < name.size()) {
        const std::size_t n = platform::Cp932CharLength(name, taken);
        if (taken + n > kFaceBytes - 1) break;
        taken += n;
    }
    return std::string(name.substr(0, taken));
}

// Case-insensitive; a string without data counts as empty, so two empty names are the same face.
bool SameFace(const VQ::String& a, const VQ::String& b) {
    return platform::EqualNoCase(a.Data() ? a.Data() : "", b.Data() ? b.Data() : "");
}

// Only red, green and blue go into the record; the fourth colour component is dropped.
VQ::FStroke::FatColor* PlainColor(const CharStyle& s) {
    return new VQ::FStroke::FatColor(VQ::FStroke::FatColorValue(s.textColor.red, s.textColor.green, s.textColor.blue));
}

// The style of c with m's code: runs end where the styles differ, not the codes.
bool SameStyle(const CharStyle& m, const CharStyle& c) {
    // Copying c and giving it m's code lets Equals compare every style field while ignoring which
    // character each one is.
    CharStyle probe = c;
    probe.code = m.code;
    return m.Equals(probe);
}

}  // namespace

// Fails without touching any field when the pointer is null or the size is not exactly 216.
// Parsing fills a freshly reset style, so fields not read here, such as the measured height and
// width that Store writes at 40 and 44, keep their reset values.
bool PathTextSettings::Restore(const std::uint8_t* data, std::int32_t size) {
    if (!data || size != kRecordSize) return false;
    CharStyle s;
    s.Reset();
    s.opacity = Get<std::uint16_t>(data, 2);
    s.textColor = {Get<std::uint16_t>(data, 4), Get<std::uint16_t>(data, 6), Get<std::uint16_t>(data, 8),
                   Get<std::uint16_t>(data, 10)};
    // Any nonzero byte counts as on and is normalised to 1.
    s.italic = data[16] != 0 ? 1 : 0;
    s.size = Within(Get<float>(data, 32), 1.0f, 500.0f, 30.0f);
    s.spacing = Within(Get<float>(data, 36), -500.0f, 500.0f, 0.0f);
    s.leading = Within(Get<float>(data, 48), -10000.0f, 10000.0f, 0.0f);
    s.fontBody = data[52];
    s.boldOn = data[53];
    s.boldStrength = Within(Get<float>(data, 56), -100.0f, 100.0f, 0.0f);
    s.underlineOn = data[60];
    s.underlineThickness = Within(Get<float>(data, 64), -100.0f, 100.0f, 0.0f);
    s.underlineSecond = Get<std::int32_t>(data, 68);
    s.edgeOn = data[72];
    s.edgeWidth = Within(Get<float>(data, 76), -100.0f, 100.0f, 0.0f);
    s.shadowOn = data[80];
    s.shadowFirst = Within(Get<float>(data, 84), -100.0f, 100.0f, 0.0f);
    s.shadowSecond = Within(Get<float>(data, 88), -100.0f, 100.0f, 0.0f);
    s.shadowThird = Get<std::int32_t>(data, 92);
    s.edgeColor = {Get<std::uint16_t>(data, 96), Get<std::uint16_t>(data, 98), Get<std::uint16_t>(data, 100),
                   Get<std::uint16_t>(data, 102)};
    s.shadowColor = {Get<std::uint16_t>(data, 104), Get<std::uint16_t>(data, 106), Get<std::uint16_t>(data, 108),
                     Get<std::uint16_t>(data, 110)};
    s.underlineColor = {Get<std::uint16_t>(data, 112), Get<std::uint16_t>(data, 114), Get<std::uint16_t>(data, 116),
                        Get<std::uint16_t>(data, 118)};
    s.setMask = Get<std::int32_t>(data, 132);
    // The stored name may lack its end: 63 bytes at most.
    const char* face = reinterpret_cast<const char*>(data + kFaceOffset);
    // strnlen stops at 63 bytes, so a name area with no zero byte is not read past; FaceBytes then
    // drops a trailing double-byte character that would not fit whole.
    const std::size_t length = strnlen(face, kFaceBytes - 1);
    s.fontName.Assign(FaceBytes(std::string(face, length).c_str()).c_str());
    style = std::move(s);
    // Only the low 24 bits are kept, so e.g. 0xFF123456 restores as 0x123456.
    backColor = Get<std::uint32_t>(data, 136) & 0xFFFFFF;
    realDisplay = data[140] != 0 ? 1 : 0;
    // Clamped to the four alignments: 1 << 30 becomes 3 and a negative value becomes 0.
    alignment = std::clamp(Get<std::int32_t>(data, 144), 0, 3);
    vertical = data[148] != 0 ? 1 : 0;
    return true;
}

// Refuses a null buffer or a size other than 216 without writing. Zero-filling first leaves the
// unused gaps and the name's terminator as zeros.
bool PathTextSettings::Store(std::uint8_t* buffer, std::int32_t size) const {
    if (!buffer || size != kRecordSize) return false;
    std::memset(buffer, 0, kRecordSize);
    const CharStyle& s = style;
    Put<std::uint16_t>(buffer, 0, 0);
    Put<std::uint16_t>(buffer, 2, s.opacity);
    // The four colours share one layout: red, green, blue and fourth component as consecutive
    // 16-bit values in an 8-byte block, e.g. the text colour at 4 to 11 and the edge colour at 96
    // to 103.
    const ColorW16* colours[4] = {&s.textColor, &s.edgeColor, &s.shadowColor, &s.underlineColor};
    const std::size_t colourAt[4] = {4, 96, 104, 112};
    for (int i = 0; i < 4; ++i) {
        Put<std::uint16_t>(buffer, colourAt[i], colours[i]->red);
        Put<std::uint16_t>(buffer, colourAt[i] + 2, colours[i]->green);
        Put<std::uint16_t>(buffer, colourAt[i] + 4, colours[i]->blue);
        Put<std::uint16_t>(buffer, colourAt[i] + 6, colours[i]->fourth);
    }
    buffer[16] = s.italic;
    Put<float>(buffer, 32, s.size);
    Put<float>(buffer, 36, s.spacing);
    // The measured sizes are written, but Restore does not read them back.
    Put<std::int32_t>(buffer, 40, s.measuredHeight);
    Put<std::int32_t>(buffer, 44, s.measuredWidth);
    Put<float>(buffer, 48, s.leading);
    buffer[52] = s.fontBody;
    buffer[53] = s.boldOn;
    Put<float>(buffer, 56, s.boldStrength);
    buffer[60] = s.underlineOn;
    Put<float>(buffer, 64, s.underlineThickness);
    Put<std::int32_t>(buffer, 68, s.underlineSecond);
    buffer[72] = s.edgeOn;
    Put<float>(buffer, 76, s.edgeWidth);
    buffer[80] = s.shadowOn;
    Put<float>(buffer, 84, s.shadowFirst);
    Put<float>(buffer, 88, s.shadowSecond);
    Put<std::int32_t>(buffer, 92, s.shadowThird);
    Put<std::int32_t>(buffer, 132, s.setMask);
    Put<std::uint32_t>(buffer, 136, backColor);
    buffer[140] = realDisplay;
    Put<std::int32_t>(buffer, 144, alignment);
    buffer[148] = vertical;
    // At most 63 bytes are copied, so byte 212 keeps its zero and the name is always terminated.
    const std::string face = FaceBytes(s.fontName.Data());
    std::memcpy(buffer + kFaceOffset, face.data(), face.size());
    return true;
}

// Rounds to the nearest percent by adding 32768, about half of 65535, before dividing: 32768 gives
// 3309568 / 65535 = 50, and 65535 gives 100.
std::int32_t OpacityPercent(std::uint16_t opacity) { return (std::int32_t{opacity} * 100 + 32768) / 65535; }

// Out-of-range percentages are clamped first, and adding 50 rounds to nearest: 50 gives (3276750 +
// 50) / 100 = 32768, and 100 gives 65535.
std::uint16_t OpacityFromPercent(std::int32_t percent) {
    const std::int32_t p = std::clamp(percent, 0, 100);
    return static_cast<std::uint16_t>((p * 65535 + 50) / 100);
}

VQ::FStroke::AttrString* BuildPathText(const VQ::Array<CharStyle>& chars, std::int32_t alignment,
                                       std::int32_t direction) {
    using namespace VQ::FStroke;
    // With no characters the text keeps its alignment and direction but has no records.
    auto* text = new AttrString(alignment, direction);
    if (chars.IsEmpty()) return text;
    // m is the style in force, starting as the first character's; the six records below set every
    // kind this function writes, so later changes need only the differences.
    CharStyle m = chars[0];
    text->records.Add(new FatFontName(m.fontName.Data()));
    text->records.Add(new FatFontSize(m.size));
    text->records.Add(new FatCharSpace(m.spacing));
    text->records.Add(new FatItalic(m.italic));
    text->records.Add(PlainColor(m));
    text->records.Add(new FatOpeque(m.opacity));
    // The first character opens the first run; each run becomes one string record.
    std::vector<std::uint16_t> run{m.code};
    // Adds the pending characters as one string record; an empty run is skipped, so no zero-length
    // string is added.
    const auto flush = [&] {
        if (run.empty()) return;
        text->records.Add(new FatString(run.data(), static_cast<std::int32_t>(run.size())));
        run.clear();
    };
    for (std::int32_t i = 1; i < chars.Count(); ++i) {
        const CharStyle& c = chars[i];
        // A style change closes the current run before the change records, so each string record
        // follows the styles it is drawn in. E.g. a, italic b, plain c gives string a, italic 1,
        // string b, italic 0, string c.
        if (!SameStyle(m, c)) {
            flush();
            if (!SameFace(c.fontName, m.fontName)) text->records.Add(new FatFontName(c.fontName.Data()));
            if (c.size != m.size) text->records.Add(new FatFontSize(c.size));
            if (c.spacing != m.spacing) text->records.Add(new FatCharSpace(c.spacing));
            if (c.italic != m.italic) text->records.Add(new FatItalic(c.italic));
            if (c.textColor != m.textColor) text->records.Add(PlainColor(c));
            if (c.opacity != m.opacity) text->records.Add(new FatOpeque(c.opacity));
            // m becomes c, so the next comparison is against the style now in force, not the first
            // character's.
            m = c;
        }
        run.push_back(c.code);
    }
    // The last run is never flushed inside the loop.
    flush();
    return text;
}

void RestylePathTexts(VQ::Array<VQ::FStroke::AttrString*>& texts, const CharStyle& style,
                      std::optional<std::int32_t> alignment, std::optional<std::int32_t> direction) {
    using namespace VQ::FStroke;
    // Only the kinds whose mask bit is set are touched; with no bits set, the copies differ only
    // in the alignment and direction given.
    const std::int32_t mask = style.setMask;
    // One set of records is built here, cloned into each text, and deleted at the end.
    std::vector<Fat*> fresh;
    if (mask & CharStyle::MaskFontName) fresh.push_back(new FatFontName(style.fontName.Data()));
    if (mask & CharStyle::MaskSize) fresh.push_back(new FatFontSize(style.size));
    if (mask & CharStyle::MaskSpacing) fresh.push_back(new FatCharSpace(style.spacing));
    if (mask & CharStyle::MaskItalic) fresh.push_back(new FatItalic(style.italic));
    if (mask & CharStyle::MaskColor) fresh.push_back(PlainColor(style));
    if (mask & CharStyle::MaskOpacity) fresh.push_back(new FatOpeque(style.opacity));
    // True for a record kind that the mask replaces; any other kind, string records included,
    // stays.
    const auto replaced = [&](std::int32_t type) {
        switch (type) {
            case FatTypeFontName: return (mask & CharStyle::MaskFontName) != 0;
            case FatTypeCharSpace: return (mask & CharStyle::MaskSpacing) != 0;
            case FatTypeFontSize: return (mask & CharStyle::MaskSize) != 0;
            case FatTypeColor: return (mask & CharStyle::MaskColor) != 0;
            case FatTypeOpeque: return (mask & CharStyle::MaskOpacity) != 0;
            case FatTypeItalic: return (mask & CharStyle::MaskItalic) != 0;
            default: return false;
        }
    };
    // Null entries are skipped and stay null.
    for (std::int32_t i = 0; i < texts.Count(); ++i) {
        if (!texts[i]) continue;
        // The caller's text is cloned and its pointer in the array is overwritten, not freed, so
        // the original stays the caller's.
        AttrString* copy = texts[i]->Clone();
        if (alignment) copy->alignment = *alignment;
        if (direction) copy->direction = *direction;
        // Walking backwards keeps the indexes of records not yet visited valid after each
        // RemoveAt.
        for (std::int32_t k = copy->records.Count() - 1; k >= 0; --k) {
            Fat* record = copy->records[k];
            if (record && replaced(record->GetType())) {
                copy->records.RemoveAt(k);
                delete record;
            }
        }
        // Each clone goes to index 0, so the new records end up in reverse order: with font name
        // and colour set, the text starts with colour, then font name.
        for (const Fat* record : fresh) InsertAt(copy->records, 0, record->Clone());
        texts[i] = copy;
    }
    // These records were never placed in a text, so they are freed here.
    for (Fat* record : fresh) delete record;
}

}  // namespace dialogs
