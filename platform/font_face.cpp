#include "platform/font_face.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <hb-ft.h>
#include <hb.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/cp932.h"
#include "platform/glyph_outline.h"

namespace platform {

namespace {

// The program's own fontconfig file (the face aliases of label files),
// beside the executable wherever it was built or installed.
std::string FindConfigurationFile() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path beside = exe.parent_path() / "fontconfig" / "marrowby-fonts.conf";
        if (std::filesystem::exists(beside, ec)) return beside.string();
    }
    return {};
}

// Set once the font library has started fontconfig.
std::atomic<bool> gFontconfigStarted{false};

// Fontconfig is shared with Qt, and shutting it down while anything still
// holds its caches aborts the program. Qt's font objects of static lifetime
// come into being after the program has started and hold those caches until
// their destructors run; so the shutdown is registered while the program
// starts, before any of them exist, and runs after all of them are gone.
// Releasing fontconfig at all keeps leak checking quiet.
const bool kFontconfigShutdownRegistered = [] {
    std::atexit([] {
        if (gFontconfigStarted.load()) FcFini();
    });
    return true;
}();

// FreeType and fontconfig state shared by every face. The FreeType library
// lives to the very end, because host objects of static lifetime may still
// release their faces after every other static is gone.
struct Library {
    FT_Library ft = nullptr;
    std::string configuration;
    Library() {
        FcInit();
        gFontconfigStarted = true;
        configuration = FindConfigurationFile();
        if (!configuration.empty() &&
            !FcConfigParseAndLoad(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(configuration.c_str()),
                                  FcTrue))
            configuration.clear();
        if (FT_Init_FreeType(&ft) != 0) ft = nullptr;
    }
};

Library& Lib() {
    static Library* lib = new Library();
    return *lib;
}

// A 26.6 FreeType coordinate as 16.16 fixed point.
std::int32_t Fixed(FT_Pos v) { return static_cast<std::int32_t>(v * 1024); }

// Native records of one FreeType contour: the start is an on-curve point;
// runs of on-curve points make line records, off-curve runs quadratic (or
// cubic) records ending on the next on-curve point; the closing line is
// implicit, a closing curve ends at the start.
void WriteContour(const FT_Outline& o, int first, int last, NativeOutlineWriter& w) {
    const int n = last - first + 1;
    if (n < 2) return;
    auto tag = [&](int i) { return FT_CURVE_TAG(o.tags[first + (i % n)]); };
    auto pt = [&](int i) { return o.points[first + (i % n)]; };
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (tag(i) == FT_CURVE_TAG_ON) {
            start = i;
            break;
        }
    FT_Vector startPoint;
    if (start < 0) {  // all off-curve: start between the last and the first
        start = 0;
        startPoint = {(pt(n - 1).x + pt(0).x) / 2, (pt(n - 1).y + pt(0).y) / 2};
    } else {
        startPoint = pt(start);
    }
    const bool startOn = tag(start) == FT_CURVE_TAG_ON;
    w.BeginContour(Fixed(startPoint.x), Fixed(startPoint.y));
    std::vector<std::int32_t> run;
    int runType = 0;
    auto flush = [&] {
        if (!run.empty()) w.AddCurve(static_cast<std::uint16_t>(runType), run);
        run.clear();
        runType = 0;
    };
    auto push = [&](FT_Vector v) {
        run.push_back(Fixed(v.x));
        run.push_back(Fixed(v.y));
    };
    const int from = startOn ? start + 1 : start;
    const int end = start + n;  // the start point again, closing the contour
    for (int i = from; i <= end; ++i) {
        const bool closing = i == end;
        const int t = closing ? FT_CURVE_TAG_ON : tag(i);
        const FT_Vector v = closing ? startPoint : pt(i);
        if (t == FT_CURVE_TAG_ON) {
            if (runType == kOutlineQSpline || runType == kOutlineCSpline) {
                push(v);
                flush();
            } else if (!closing) {
                runType = kOutlineLine;
                push(v);
            }
        } else {
            const int want = t == FT_CURVE_TAG_CONIC ? kOutlineQSpline : kOutlineCSpline;
            if (runType != want) flush();
            runType = want;
            push(v);
        }
    }
    flush();
    w.EndContour();
}

char32_t DecodeOneUtf8(const std::string& s) {
    const std::size_t len = Utf8CharLength(s, 0);
    if (len == 0 || len != s.size()) return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    switch (len) {
        case 1: return b(0);
        case 2: return ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
        case 3: return ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
        default: return ((b(0) & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) | (b(3) & 0x3Fu);
    }
}

struct Match {
    std::string file;
    int index = 0;
    bool japanese = false;
};

// language: a language the font must cover ahead of the family's weak
// substitutes (null for none).
bool FindFont(std::string_view faceCp932, bool italic, bool bold, const char* language, Match& out) {
    Lib();
    FcPattern* pattern = FcPatternCreate();
    const std::string family = Cp932ToUtf8(faceCp932);
    if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    if (language) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return false;
    FcChar8* file = nullptr;
    bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
    if (ok) {
        out.file = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(match, FC_INDEX, 0, &out.index);
        FcLangSet* langs = nullptr;
        out.japanese = FcPatternGetLangSet(match, FC_LANG, 0, &langs) == FcResultMatch && langs &&
                       FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
    }
    FcPatternDestroy(match);
    return ok;
}

}  // namespace

struct FontFace::Impl {
    FT_Face face = nullptr;
    // Vertical text: glyphs take their vertical forms (the font's 'vert' and
    // 'vrt2' substitutions) and come turned as GDI turns an at-sign face.
    bool vertical = false;
    hb_font_t* shaper = nullptr;
    ~Impl() {
        if (shaper) hb_font_destroy(shaper);
        if (face) FT_Done_Face(face);
    }
    FT_UInt Index(std::uint32_t code) {
        const char32_t u = Cp932CodeToUnicode(code);
        if (u == 0 && code != 0) return 0;
        const FT_UInt index = FT_Get_Char_Index(face, u);
        if (index == 0 || !vertical) return index;
        if (!shaper) shaper = hb_ft_font_create_referenced(face);
        hb_buffer_t* buffer = hb_buffer_create();
        const std::uint32_t text[1] = {static_cast<std::uint32_t>(u)};
        hb_buffer_add_utf32(buffer, text, 1, 0, 1);
        hb_buffer_set_direction(buffer, HB_DIRECTION_TTB);
        hb_buffer_set_script(buffer, HB_SCRIPT_HAN);
        hb_buffer_set_language(buffer, hb_language_from_string("ja", -1));
        const hb_feature_t features[2] = {{HB_TAG('v', 'e', 'r', 't'), 1, 0, static_cast<unsigned>(-1)},
                                          {HB_TAG('v', 'r', 't', '2'), 1, 0, static_cast<unsigned>(-1)}};
        hb_shape(shaper, buffer, features, 2);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        const FT_UInt substituted = count == 1 && info[0].codepoint != 0 ? info[0].codepoint : index;
        hb_buffer_destroy(buffer);
        return substituted;
    }
    // Loads the glyph of a code; false when the font has none.
    bool Load(std::uint32_t code, FT_Int32 flags) {
        const FT_UInt index = Index(code);
        if (index == 0) return false;
        return FT_Load_Glyph(face, index, flags) == 0;
    }
};

FontFace::~FontFace() = default;

std::unique_ptr<FontFace> FontFace::Create(std::string_view faceCp932, std::int32_t height, bool italic,
                                           bool bold) {
    // "@face" is the face's vertical form: the same font, vertical glyphs.
    const bool vertical = !faceCp932.empty() && faceCp932[0] == '@';
    if (vertical) faceCp932.remove_prefix(1);
    Match m;
    if (!FindFont(faceCp932, italic, bold, nullptr, m) || !Lib().ft) return nullptr;
    // The face answers whether it is Japanese by the font its name gives;
    // it draws with that font too, unless the name is neither installed nor
    // bound by an alias and resolved to a font without Japanese: a document
    // written elsewhere still shows its kanji, drawn from a Japanese font.
    const bool japanese = m.japanese;
    if (!japanese && !FontFamilyExists(faceCp932)) {
        Match drawing;
        if (FindFont(faceCp932, italic, bold, "ja", drawing) && drawing.japanese) m = drawing;
    }
    auto impl = std::make_unique<Impl>();
    impl->vertical = vertical;
    if (FT_New_Face(Lib().ft, m.file.c_str(), m.index, &impl->face) != 0) {
        impl->face = nullptr;
        return nullptr;
    }
    FT_Face f = impl->face;
    FT_Select_Charmap(f, FT_ENCODING_UNICODE);
    const double upem = f->units_per_EM > 0 ? f->units_per_EM : 1000;
    double asc = f->ascender, desc = -static_cast<double>(f->descender);
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2))) {
        if (os2->usWinAscent + os2->usWinDescent > 0) {
            asc = os2->usWinAscent;
            desc = os2->usWinDescent;
        }
    }
    if (asc + desc <= 0) {
        asc = upem * 0.88;
        desc = upem * 0.12;
    }
    // Cell height: the em scaled so that ascent + descent fill it.
    const std::int64_t h = height == 0 ? 16 : std::llabs(std::int64_t{height});
    const double em = std::min<double>(height < 0 ? h : h * upem / (asc + desc), 4096.0);
    if (FT_Set_Char_Size(f, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72) != 0) return nullptr;
    if (italic && !(f->style_flags & FT_STYLE_FLAG_ITALIC)) {
        FT_Matrix shear{0x10000, 0x3700, 0, 0x10000};  // about 12 degrees, as a synthesised italic
        FT_Set_Transform(f, &shear, nullptr);
    }
    std::unique_ptr<FontFace> font(new FontFace());
    font->metrics_.ascent = static_cast<std::int32_t>(std::lround(asc * em / upem));
    font->metrics_.descent = static_cast<std::int32_t>(std::lround(desc * em / upem));
    font->metrics_.height = font->metrics_.ascent + font->metrics_.descent;
    font->japanese_ = japanese;
    font->file_ = m.file;
    font->impl_ = std::move(impl);
    return font;
}

bool FontFace::GetGlyphImage(std::uint32_t code, GlyphImage& out) {
    FT_Face f = impl_->face;
    if (!impl_->Load(code, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO)) return false;
    if (FT_Render_Glyph(f->glyph, FT_RENDER_MODE_MONO) != 0) return false;
    const FT_Bitmap& bm = f->glyph->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO && bm.rows > 0) return false;
    out.width = static_cast<std::int32_t>(bm.width);
    out.height = static_cast<std::int32_t>(bm.rows);
    out.stride = ((out.width + 31) >> 5) << 2;
    out.originX = f->glyph->bitmap_left;
    out.originY = f->glyph->bitmap_top;
    out.advance = static_cast<std::int32_t>((f->glyph->advance.x + 32) >> 6);
    out.bits.assign(static_cast<std::size_t>(out.stride) * out.height, 0);
    const std::size_t rowBytes = (bm.width + 7) / 8;
    for (std::int32_t y = 0; y < out.height; ++y) {
        const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
        std::memcpy(out.bits.data() + static_cast<std::size_t>(y) * out.stride, src, rowBytes);
    }
    return true;
}

bool FontFace::GetNativeOutline(std::uint32_t code, std::vector<std::uint8_t>& out, float& advance) {
    FT_Face f = impl_->face;
    if (!impl_->Load(code, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING)) return false;
    if (f->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
    FT_Outline& o = f->glyph->outline;
    float step = static_cast<float>((f->glyph->advance.x + 32) >> 6);
    if (impl_->vertical) {
        // Turned a quarter turn as an at-sign face comes from GDI: the upright
        // glyph of the column cell, (x, y) -> (ascent - y, x - descent); the
        // layout turns it back. The advance is the cell height.
        const FT_Matrix turn{0, -0x10000, 0x10000, 0};
        FT_Outline_Transform(&o, &turn);
        FT_Outline_Translate(&o, static_cast<FT_Pos>(metrics_.ascent) * 64, -static_cast<FT_Pos>(metrics_.descent) * 64);
        step = static_cast<float>(metrics_.height);
    }
    NativeOutlineWriter w;
    int first = 0;
    for (int c = 0; c < o.n_contours; ++c) {
        WriteContour(o, first, o.contours[c], w);
        first = o.contours[c] + 1;
    }
    out = w.Bytes();
    advance = step;
    return true;
}

void FontFace::MeasureText(std::string_view cp932, std::int32_t& width, std::int32_t& height) {
    width = 0;
    for (std::uint32_t code : Cp932Codes(cp932)) {
        if (impl_->Load(code, FT_LOAD_DEFAULT)) width += static_cast<std::int32_t>((impl_->face->glyph->advance.x + 32) >> 6);
    }
    height = metrics_.height;
}

std::uint32_t FontFace::GlyphIndex(std::uint32_t code) { return impl_->Index(code); }

std::string FontConfigurationFile() { return Lib().configuration; }

bool FontFamilyExists(std::string_view faceCp932) {
    Lib();
    const std::string family = Cp932ToUtf8(faceCp932);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    const bool found = set && set->nfont > 0;
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

char32_t Cp932CodeToUnicode(std::uint32_t code) {
    if (code > 0xFFFF) return 0;
    std::string bytes;
    if (code > 0xFF) bytes.push_back(static_cast<char>(code >> 8));
    bytes.push_back(static_cast<char>(code & 0xFF));
    const auto utf8 = Cp932ToUtf8Strict(bytes);
    if (!utf8) return 0;
    return DecodeOneUtf8(*utf8);
}

void EmboldenRows(std::uint8_t* bits, std::int64_t rows, std::int32_t stride) {
    for (std::int64_t y = 0; y < rows; ++y) {
        std::uint8_t carry = 0;
        std::uint8_t* row = bits + y * stride;
        for (std::int32_t i = 0; i < stride; ++i) {
            const std::uint8_t b = row[i];
            row[i] = static_cast<std::uint8_t>(b | (b >> 1) | (carry << 7));
            carry = b & 1;
        }
    }
}

std::vector<std::uint32_t> Cp932Codes(std::string_view cp932) {
    std::vector<std::uint32_t> codes;
    for (std::size_t i = 0; i < cp932.size();) {
        const std::size_t n = Cp932CharLength(cp932, i);
        std::uint32_t code = static_cast<unsigned char>(cp932[i]);
        if (n == 2) code = (code << 8) | static_cast<unsigned char>(cp932[i + 1]);
        codes.push_back(code);
        i += n;
    }
    return codes;
}

}  // namespace platform
