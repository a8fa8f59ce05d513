/*
 * Holds the 3D text tool's three settings records and converts them to and from parameter-file
 * text. WriteText3DParamFile writes one header and one section of twenty numbered keys.
 * ReadText3DParamFile checks each listed section with SectionValues and fills a local record with
 * TakeSection, then copies that record into the caller's. Two forms are read, chosen by the
 * header's Description: the current one with twenty keys, and an older one with the first fifteen,
 * which leaves the light elevation, intensity and colour at their defaults. Records share texture
 * pixels by pointer through CopyFrom, so only the owning record should be passed to FreeTexture.
 */
#include "dialogs/text3d_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "dialogs/text3d_texts.h"
#include "generators/profile_sections.h"
#include "platform/c_number.h"
#include "platform/cp932.h"
#include "platform/ini_file.h"

namespace VQ {

Tool3DStringData Current3DStringData;
Tool3DStringData Previewed3DStringData;
Tool3DStringData Saved3DStringData;

namespace text3d_settings {

// Type digits of the twenty keys: the older form has the first fifteen.
constexpr std::string_view kCheck = "22000000100200010000";
// The current form writes and requires this many keys; kOldKeys is the prefix the older form must
// carry.
constexpr int kKeys = 20;
constexpr int kOldKeys = 15;

// Builds names such as Key0003 or Section0012 with four zero-padded digits; an index of 12345
// would give five digits.
std::string Numbered(const char* word, int index) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s%04d", word, index);
    return buffer;
}

// Every line ends in CR LF, including the last one.
void Line(std::string& out, std::string_view key, std::string_view value) {
    out.append(key).append("=").append(value).append("\r\n");
}

// atol on the first 63 characters, kept in 32 bits.
std::int32_t Long(const std::string& v) {
    // A value outside 32 bits becomes INT32_MIN or INT32_MAX rather than wrapping, so the
    // dialog-range clamps that follow still see its sign and size.
    const std::int64_t n = platform::ParseIntPrefix(std::string_view(v).substr(0, 63));
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
}

double Real(const std::string& v, double fallback) {
    const double d = platform::ParseDoublePrefix(std::string_view(v).substr(0, 63));
    // Infinity or NaN falls back, so the light angles stay finite; finite values are not limited
    // here, so an angle of 720 stays 720.
    return std::isfinite(d) ? d : fallback;
}

// For example, -5 gives 0 and 99999 gives 65535.
std::uint16_t Word(const std::string& v) { return static_cast<std::uint16_t>(std::clamp(Long(v), 0, 65535)); }

// The text cut to the dialog's limit without splitting a character.
std::string CutText(const std::string& text) {
    // Texts of up to 80 bytes are returned unchanged.
    if (text.size() <= kText3DMaxTextBytes) return text;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t n = platform::Cp932CharLength(text, at);
        // Stops before the first character that would end past the limit. With 60 single bytes
        // followed by double-byte characters, ten pairs reach 80 and the eleventh would reach 82,
        // so 80 bytes are kept.
        if (at + n > kText3DMaxTextBytes) break;
        at += n;
    }
    return text.substr(0, at);
}

// The section's values, checked as the parameter-file reader checks them and
// then against the 3D text keys; false for anything else.
bool SectionValues(const ProfileKeys& keys, bool current, std::vector<std::string>& values) {
    const std::string* keyNum = FindProfileKey(keys, "KEYNUM");
    const std::string* check = FindProfileKey(keys, "CHECK");
    if (!keyNum || !check) return false;
    // An unparsable KEYNUM becomes -1 and is refused on the next line.
    const int n = platform::ParseProfileInt(*keyNum, -1);
    // KEYNUM may not exceed the number of keys in the section, and CHECK must hold one type digit
    // per key. For example, KeyNum=99999999 fails here.
    if (n < 0 || static_cast<std::size_t>(n) > keys.size() || check->size() != static_cast<std::size_t>(n)) return false;
    const int wanted = current ? kKeys : kOldKeys;
    // The current form needs at least twenty keys whose first twenty digits are exactly kCheck;
    // the older form needs fifteen. Digits beyond that prefix may be any of 0, 1 or 2.
    if (n < wanted || check->substr(0, wanted) != kCheck.substr(0, wanted)) return false;
    if (check->find_first_not_of("012") != std::string::npos) return false;
    values.clear();
    // Every declared key must exist even when its value is unused. Only the first wanted values
    // are kept, so TakeSection receives exactly 20 or 15 entries.
    for (int k = 0; k < n; ++k) {
        const std::string* v = FindProfileKey(keys, Numbered("Key", k));
        if (!v) return false;
        if (k < wanted) values.push_back(*v);
    }
    return true;
}

// Expects values as SectionValues leaves them: at least 15 entries, and 20 when current. Numbers
// are clamped to the dialog's ranges, except lightAngle. For the older form the light fields are
// not touched, so whatever the record already holds remains.
void TakeSection(const std::vector<std::string>& v, bool current, Tool3DStringData& d) {
    d.text = CutText(v[0]);
    d.fontName = v[1];
    d.italic = Long(v[2]) != 0 ? 1 : 0;
    d.size = std::clamp(Long(v[3]), 1, 100);
    d.turn = std::clamp(Long(v[4]), -45, 45);
    d.tilt = std::clamp(Long(v[5]), -45, 45);
    d.thickness = std::clamp(Long(v[6]), 1, 100);
    d.mapping = std::clamp(Long(v[7]), 1, 20);
    d.lightAngle = Real(v[8], -45.0);
    d.tile = Long(v[9]) != 0 ? 1 : 0;
    // Anything but a picture is the plain colour: the dialog has no third surface.
    d.surfaceMode = Long(v[10]) == 0 ? 0 : 1;
    d.textureFile = v[11];
    for (int c = 0; c < 3; ++c) d.surfaceColor[c] = Word(v[12 + c]);
    if (!current) return;
    const double e = Real(v[15], 45.0);
    // Elevation at or below 0 becomes 0, and elevation above 89 becomes 89. For example, 90 gives
    // 89 and -3 gives 0.
    d.lightElevation = e > 0 ? std::min(e, 89.0) : 0.0;
    d.lightIntensity = std::clamp(Long(v[16]), 1, 100);
    for (int c = 0; c < 3; ++c) d.lightColor[c] = Word(v[17 + c]);
}

}  // namespace text3d_settings

using namespace text3d_settings;

// The text and font come from Texts; every other field takes its in-class initializer.
Tool3DStringData::Tool3DStringData() : text(Texts::T3DDefaultText), fontName(Texts::T3DDefaultFont) {}

Tool3DStringData::~Tool3DStringData() = default;

// Copies the texture pointer, not the pixels, so afterwards both records refer to one buffer.
void Tool3DStringData::CopyFrom(const Tool3DStringData& s) {
    text = s.text;
    fontName = s.fontName;
    italic = s.italic;
    size = s.size;
    turn = s.turn;
    tilt = s.tilt;
    thickness = s.thickness;
    mapping = s.mapping;
    lightAngle = s.lightAngle;
    lightElevation = s.lightElevation;
    lightIntensity = s.lightIntensity;
    std::copy_n(s.lightColor, 3, lightColor);
    tile = s.tile;
    showDocumentSize = s.showDocumentSize;
    surfaceMode = s.surfaceMode;
    textureFile = s.textureFile;
    std::copy_n(s.surfaceColor, 3, surfaceColor);
    texturePixels = s.texturePixels;
    textureWidth = s.textureWidth;
    textureHeight = s.textureHeight;
}

// showDocumentSize and the texturePixels pointer are left out, but textureWidth and textureHeight
// count, and lightAngle and lightElevation must match exactly as doubles.
bool Tool3DStringData::IsSameAs(const Tool3DStringData& o) const {
    return text == o.text && fontName == o.fontName && italic == o.italic && size == o.size && turn == o.turn &&
           tilt == o.tilt && thickness == o.thickness && mapping == o.mapping && lightAngle == o.lightAngle &&
           lightElevation == o.lightElevation && lightIntensity == o.lightIntensity &&
           std::equal(lightColor, lightColor + 3, o.lightColor) && tile == o.tile && surfaceMode == o.surfaceMode &&
           textureFile == o.textureFile && std::equal(surfaceColor, surfaceColor + 3, o.surfaceColor) &&
           textureWidth == o.textureWidth && textureHeight == o.textureHeight;
}

// Copies from a default-built record every field except text, surfaceMode, textureFile,
// surfaceColor and the texture fields, which keep their current values.
void Tool3DStringData::ResetToDefaults() {
    const Tool3DStringData d;
    fontName = d.fontName;
    italic = d.italic;
    size = d.size;
    turn = d.turn;
    tilt = d.tilt;
    thickness = d.thickness;
    mapping = d.mapping;
    lightAngle = d.lightAngle;
    lightElevation = d.lightElevation;
    lightIntensity = d.lightIntensity;
    std::copy_n(d.lightColor, 3, lightColor);
    tile = d.tile;
    showDocumentSize = d.showDocumentSize;
}

// Call this only on the record whose buffer came from new[]. Records that borrowed the pointer
// through CopyFrom still hold it afterwards.
void FreeTexture(Tool3DStringData& data) {
    delete[] data.texturePixels;
    data.texturePixels = nullptr;
    data.textureWidth = data.textureHeight = 0;
}

// Always writes the current form. showDocumentSize and the texture pixels are not stored.
std::string WriteText3DParamFile(const Tool3DStringData& d) {
    std::string out = "[Header]\r\n";
    Line(out, "Description", Texts::T3DFileDescription);
    Line(out, "SecNum", "1");
    out.append("[Section0000]\r\n");
    Line(out, "KeyNum", std::to_string(kKeys));
    Line(out, "Check", kCheck);
    // The array index is the key number, and TakeSection reads by the same indexes, so the order
    // here and there must match.
    const std::string values[kKeys] = {
        d.text, d.fontName, std::to_string(d.italic), std::to_string(d.size), std::to_string(d.turn),
        std::to_string(d.tilt), std::to_string(d.thickness), std::to_string(d.mapping),
        platform::FormatGeneral(d.lightAngle, 15), std::to_string(d.tile), std::to_string(d.surfaceMode), d.textureFile,
        std::to_string(d.surfaceColor[0]), std::to_string(d.surfaceColor[1]), std::to_string(d.surfaceColor[2]),
        platform::FormatGeneral(d.lightElevation, 15), std::to_string(d.lightIntensity),
        std::to_string(d.lightColor[0]), std::to_string(d.lightColor[1]), std::to_string(d.lightColor[2])};
    for (int k = 0; k < kKeys; ++k) Line(out, Numbered("Key", k), values[k]);
    return out;
}

Text3DFileStatus ReadText3DParamFile(std::string_view text, Tool3DStringData& out) {
    // Oversized texts are refused before any parsing.
    if (text.size() > platform::IniFile::kMaxFileBytes) return Text3DFileStatus::Unreadable;
    const ProfileSections sections = ReadProfileSections(text);
    auto header = sections.find("HEADER");
    if (header == sections.end()) return Text3DFileStatus::Unreadable;
    const std::string* secNum = FindProfileKey(header->second, "SECNUM");
    if (!secNum) return Text3DFileStatus::Unreadable;
    const int count = platform::ParseProfileInt(*secNum, -1);
    // SecNum may not exceed the number of parsed sections, which bounds the loop below. SecNum=0
    // passes, and out then receives just the defaults.
    if (count < 0 || static_cast<std::size_t>(count) > sections.size()) return Text3DFileStatus::Unreadable;
    const std::string* description = FindProfileKey(header->second, "DESCRIPTION");
    // A missing Description, or one matching neither form, counts as another tool's file and gives
    // OtherData rather than Unreadable.
    const bool current = description && *description == Texts::T3DFileDescription;
    if (!current && !(description && *description == Texts::T3DFileDescriptionOld)) return Text3DFileStatus::OtherData;
    // Sections go into a local record so that out stays untouched on any failure; each later
    // section overwrites what the earlier ones set.
    Tool3DStringData loaded;
    std::vector<std::string> values;
    for (int s = 0; s < count; ++s) {
        auto section = sections.find(ProfileName(Numbered("Section", s)));
        if (section == sections.end() || !SectionValues(section->second, current, values))
            return Text3DFileStatus::Unreadable;
        TakeSection(values, current, loaded);
    }
    // Whatever pointer out held is replaced without being freed. The frame is switched off and the
    // texture is left empty with zero size.
    out.CopyFrom(loaded);
    out.showDocumentSize = 0;
    out.texturePixels = nullptr;
    out.textureWidth = out.textureHeight = 0;
    return Text3DFileStatus::Ok;
}

void TakeOverLoadedSettings(Tool3DStringData& current, const Tool3DStringData& loaded) {
    // Frees first because CopyFrom overwrites the pointer. The loaded texture is not taken, so
    // current ends with no pixels and zero size.
    FreeTexture(current);
    current.CopyFrom(loaded);
    current.showDocumentSize = 0;
    current.texturePixels = nullptr;
    current.textureWidth = current.textureHeight = 0;
}

}  // namespace VQ
