// Label text and figures rendered into layer pixels, beside outside
// references on the same data in the same run.
//
// Text: about 1,000 Japanese characters (24 px IPAexMincho, 25 lines of 40)
// laid out and rasterised into a 1000 x 1000 piece by the engine (the text
// layout with the real host fonts and the bitmap receiver), horizontally,
// vertically and through a 4 x 1 mesh; FreeType loading and rendering the
// same glyphs into bitmaps (FT_Load_Glyph + FT_Render_Glyph), and
// QPainter::drawText of the same lines into a QImage of the same size.
// x_freetype / x_qpainter = our time / the reference's.
//
// Figures: RealizeStrokeView of a label layer with 20 text meshes and 30
// filled and stroked paths, beside cairo filling the same flattened
// polygons of the 30 paths (fill and a 3-pixel stroke) into an ARGB surface
// of the layer's size; the texts have no cairo counterpart there.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_fat.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/fstroke_unit_mesh.h"
#include "engine/vector/mesh_patch.h"
#include "engine/vector/render_stroke_fbitmap.h"
#include "engine/vector/stroke_view.h"
#include "engine/vector/text_layout.h"
#include "engine/vector/vector_codec.h"
#include "platform/cp932.h"
#include "platform/font_face.h"
#include "platform/w_global_env.h"

namespace {

using namespace VQ;
using FPoint = TmpPoint<float>;

// Times the engine's label text layout and figure rendering against FreeType, QPainter and cairo
// doing comparable work in the same process. A lazily built fixture turns the sample into 25 lines
// of 40 code points, kept as UTF-8 lines for Qt and as one CP932 string for the engine and
// FreeType. The reference benchmarks store their per-iteration times in two globals, and the
// engine benchmarks divide by them, so the run order set in main matters. BM_CairoFigures
// overwrites those globals, making cairo the reference for the last benchmark.
const char kSample[] = "春の野に霞たなびきうら悲しこの夕影にうぐいす鳴くも。ラベルの文字を正しく描く、縦書きと横書き。";

// Its constructor initialises the engine globals (host, bitmap maker, vector codec) that every
// engine benchmark needs before it builds layers or text.
struct Fixture {
    WGlobalEnv host;
    std::vector<std::string> linesUtf8;
    std::string cp932;
    Fixture() {
        VQGlobal::Init(&host, 0);
        FBitmap::SetNBitMaker(MakeTiledLayer);
        FStroke::InstallVectorCodec();
        // Decodes kSample from UTF-8 into code points, one per loop step.
        const std::u32string all = [] {
            std::u32string s;
            const std::string u = kSample;
            for (std::size_t i = 0; i < u.size();) {
                unsigned char c = static_cast<unsigned char>(u[i]);
                // Sequence length comes from the lead byte, and the mask keeps its payload bits: a
                // lead of 0xE6 gives n = 3 and mask 0xFF >> 4 = 0x0F, keeping 0x6; a two-byte lead
                // keeps 0x1F.
                int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
                char32_t v = n == 1 ? c : c & (0xFF >> (n + 1));
                // Each continuation byte adds its low six bits.
                for (int k = 1; k < n; ++k) v = (v << 6) | (static_cast<unsigned char>(u[i + k]) & 0x3F);
                s.push_back(v);
                i += static_cast<std::size_t>(n);
            }
            return s;
        }();
        // at runs on across lines, so each line continues where the previous one stopped; the
        // modulo wraps back to the sample's start.
        std::size_t at = 0;
        for (int line = 0; line < 25; ++line) {
            std::string l;
            for (int k = 0; k < 40; ++k, ++at) {
                const char32_t c = all[at % all.size()];
                char buf[4];
                int n = 0;
                // Re-encodes each code point: below 0x800 as two bytes, otherwise three, e.g.
                // 0x4E00 becomes 0xE4, 0xB8, 0x80.
                if (c < 0x800) {
                    buf[n++] = static_cast<char>(0xC0 | (c >> 6));
                } else {
                    buf[n++] = static_cast<char>(0xE0 | (c >> 12));
                    buf[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                }
                buf[n++] = static_cast<char>(0x80 | (c & 0x3F));
                l.append(buf, static_cast<std::size_t>(n));
            }
            linesUtf8.push_back(l);
            // The engine gets every line in one CP932 string, with a carriage return between lines
            // and none after the last, 24 separators in all.
            cp932 += platform::Utf8ToCp932(l);
            if (line < 24) cp932 += "\r";
        }
    }
    // Builds a left-aligned attributed string in the given direction with a font name, a 24 px
    // size and the whole CP932 text; the caller owns the result.
    std::unique_ptr<FStroke::AttrString> Text(std::int32_t direction) const {
        auto t = std::make_unique<FStroke::AttrString>(FStroke::AttrString::AlignLeft, direction);
        t->records.Add(new FStroke::FatFontName(platform::Utf8ToCp932("ＭＳ 明朝").c_str()));
        t->records.Add(new FStroke::FatFontSize(24));
        t->records.Add(new FStroke::FatString(cp932.c_str()));
        return t;
    }
};

// Function-local static, so the fixture and the engine initialisation it does are built on first
// use by whichever benchmark runs first.
Fixture& F() {
    static Fixture f;
    return f;
}

// Mean nanoseconds per iteration of the FreeType and QPainter references; zero means not yet
// measured, and BM_CairoFigures reuses g_qpainter for cairo's time.
double g_freetype = 0;
double g_qpainter = 0;

// Times the whole benchmark loop, ClobberMemory included, and returns the mean per iteration: 50
// iterations in 0.5 s give 1e7 ns.
template <class Body>
double Timed(benchmark::State& state, Body body) {
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        body();
        benchmark::ClobberMemory();
    }
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(state.iterations());
}

// Ratios above 1 mean the engine is slower; a reference still at zero leaves its counter out.
void Report(benchmark::State& state, double ns) {
    if (g_freetype > 0) state.counters["x_freetype"] = ns / g_freetype;
    if (g_qpainter > 0) state.counters["x_qpainter"] = ns / g_qpainter;
}

void BM_FreeTypeGlyphs(benchmark::State& state) {
    Fixture& f = F();
    // Resolves the engine's font face to its file, so FreeType loads the same outlines at 24 px.
    auto font = platform::FontFace::Create(platform::Utf8ToCp932("ＭＳ 明朝"), 24, false, false);
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    FT_New_Face(lib, font->File().c_str(), 0, &face);
    FT_Set_Pixel_Sizes(face, 0, 24);
    std::vector<FT_UInt> glyphs;
    // Glyph indices are looked up once, outside the timed loop; codes below 32 are skipped, so
    // only loading, rendering and copying are timed.
    for (std::uint32_t code : platform::Cp932Codes(f.cp932))
        if (code >= 32) glyphs.push_back(FT_Get_Char_Index(face, platform::Cp932CodeToUnicode(code)));
    // 8-bit coverage canvas that is never cleared; taking the maximum makes repeated passes write
    // the same values.
    std::vector<std::uint8_t> canvas(1000 * 1000);
    g_freetype = Timed(state, [&] {
        // The pen starts at the left edge with the baseline 24 px down.
        int x = 0;
        int y = 24;
        for (FT_UInt g : glyphs) {
            FT_Load_Glyph(face, g, FT_LOAD_DEFAULT);
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
            const FT_Bitmap& b = face->glyph->bitmap;
            // Rows are placed from the baseline via bitmap_top and clipped at the canvas bottom
            // and right; rows above the top are skipped inside.
            for (unsigned r = 0; r < b.rows && y - face->glyph->bitmap_top + static_cast<int>(r) < 1000; ++r)
                for (unsigned c = 0; c < b.width && x + static_cast<int>(c) < 1000; ++c) {
                    const int yy = y - face->glyph->bitmap_top + static_cast<int>(r);
                    if (yy < 0) continue;
                    std::uint8_t& d = canvas[static_cast<std::size_t>(yy) * 1000 + static_cast<std::size_t>(x) + c];
                    // Overlapping glyph pixels keep the larger coverage; the source row is
                    // addressed through pitch.
                    d = std::max(d, b.buffer[r * static_cast<unsigned>(b.pitch) + c]);
                }
            // advance.x is 26.6 fixed point, so shifting by 6 gives whole pixels: 1536 becomes 24.
            x += static_cast<int>(face->glyph->advance.x >> 6);
            // Once the pen passes 940 the next glyph starts a new line, the baseline moving down
            // 30 px.
            if (x > 940) {
                x = 0;
                y += 30;
            }
        }
    });
    state.counters["glyphs"] = static_cast<double>(glyphs.size());
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

void BM_QPainterText(benchmark::State& state) {
    Fixture& f = F();
    // Premultiplied ARGB, filled transparent each iteration so every pass starts from the same
    // image.
    QImage image(1000, 1000, QImage::Format_ARGB32_Premultiplied);
    QFont font("IPAexMincho");
    font.setPixelSize(24);
    std::vector<QString> lines;
    // The QString conversion is done once, outside the timed loop.
    for (const std::string& l : f.linesUtf8) lines.push_back(QString::fromUtf8(l.c_str()));
    g_qpainter = Timed(state, [&] {
        image.fill(Qt::transparent);
        // The painter is created and ended inside the timed body, so its setup counts.
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        // Baselines start at 24 and step 28 px, so the 25th line sits at 24 + 24 x 28 = 696.
        int y = 24;
        for (const QString& l : lines) {
            p.drawText(0, y, l);
            y += 28;
        }
    });
}

// Shared body of the three engine text benchmarks: builds the text once, takes its extent as the
// layout box and, for the mesh case, builds the patches the layout is warped through.
void LayoutInto(std::int32_t direction, bool mesh, benchmark::State& state) {
    Fixture& f = F();
    auto text = f.Text(direction);
    float w = 0;
    float h = 0;
    text->Extent(w, h);
    std::vector<MeshPatch> patches;
    if (mesh) {
        // 4 x 1 patches over the box, the middle ones bowed down a little.
        for (int j = 0; j < 4; ++j) {
            MeshPatch p;
            for (int k = 0; k < 4; ++k)
                for (int m = 0; m < 4; ++m) {
                    const float u = (j + k / 3.0f) / 4.0f;
                    const float v = m / 3.0f;
                    p.points[4 * k + m] = {u * 990.0f, v * 700.0f + 30.0f * std::sin(u * 3.14159f)};
                }
            patches.push_back(p);
        }
    }
    const double ns = Timed(state, [&] {
        // A fresh receiver each iteration with no target bitmap, so its output stays in
        // resultAlpha and nothing carries over between passes.
        RenderStrokeFBitmap r(nullptr, TmpRect<int>(0, 0, 999, 999), false);
        if (mesh) {
            // The grid points into patches, which outlives every iteration; 4 columns by 1 row
            // must match the four patches built above.
            r.meshGrid = patches.data();
            r.meshCols = 4;
            r.meshRows = 1;
        }
        FStroke::LayoutText(r, TmpRect<float>(0, 0, w, h), *text, 0, nullptr, false, true);
        // Keeps the rendered alpha from being treated as unused.
        benchmark::DoNotOptimize(r.resultAlpha.data);
    });
    Report(state, ns);
}

void BM_OurTextHorizontal(benchmark::State& state) { LayoutInto(FStroke::AttrString::DirectionHorizontal, false, state); }
void BM_OurTextVertical(benchmark::State& state) { LayoutInto(4, false, state); }
void BM_OurTextMesh4x1(benchmark::State& state) { LayoutInto(FStroke::AttrString::DirectionHorizontal, true, state); }

// ---- a label's figures ----

struct Label {
    // Owns the bitmap that carries the vector model; polygons receives the flattened paths that
    // cairo draws.
    std::unique_ptr<FBitmap> layer;
    TmpPolyPolygon<float> polygons{64, 64};
};

void AddPath(FStroke::Basis& m, const std::vector<FPoint>& c, FStroke::Attr* attr) {
    std::vector<FStroke::UnitBez*> units;
    auto pt = [&](FPoint at) {
        auto* p = new FStroke::Pt(&m, at);
        m.Insert(p);
        return p;
    };
    FStroke::Pt* first = pt(c[0]);
    FStroke::Pt* from = first;
    for (std::size_t s = 0; s < c.size(); ++s) {
        const FPoint a = c[s];
        const FPoint b = c[(s + 1) % c.size()];
        // Curved sides: handles pulled outwards.
        const FPoint h1{a.x + (b.x - a.x) / 3 + (b.y - a.y) * 0.2f, a.y + (b.y - a.y) / 3 - (b.x - a.x) * 0.2f};
        const FPoint h2{a.x + 2 * (b.x - a.x) / 3 + (b.y - a.y) * 0.2f, a.y + 2 * (b.y - a.y) / 3 - (b.x - a.x) * 0.2f};
        // The last side ends on the first point instead of a new one, so four corners give four
        // units, four corner points and eight handles.
        FStroke::Pt* to = s + 1 == c.size() ? first : pt(b);
        auto* u = new FStroke::UnitBez(from, pt(h1), pt(h2), to, &m);
        m.Insert(u);
        units.push_back(u);
        from = to;
    }
    // Links the units into a ring through pathNext and pathPrev, the last pointing back to the
    // first.
    for (std::size_t s = 0; s < units.size(); ++s) {
        units[s]->pathNext = units[(s + 1) % units.size()];
        units[(s + 1) % units.size()]->pathPrev = units[s];
    }
    // The attribute is inserted once and set only on the first unit.
    m.Insert(attr);
    units[0]->SetAttr(attr, 0);
}

// Builds the content both figure benchmarks render: a 900 x 600 RGB layer with an 8-bit mask and a
// vector model of 30 curved rectangles and 20 text meshes.
std::unique_ptr<Label> MakeLabel() {
    Fixture& f = F();
    auto label = std::make_unique<Label>();
    label->layer = std::make_unique<FBitmapRGB>(900, 600, 0, 8, true);
    label->layer->SetMaskLayer(FBitmap::CreateNBit(900, 600, 0, 8, nullptr), false);
    FStroke::Basis& m = *AttachVectorModel(*label->layer, 0);
    // 30 rectangles of 110 x 80 on a 6 x 5 grid with 145 x 115 pitch; the last, i = 29, spans x
    // 745 to 855 and y 480 to 560, inside the layer.
    for (int i = 0; i < 30; ++i) {
        const float x = 20.0f + (i % 6) * 145.0f;
        const float y = 20.0f + (i / 6) * 115.0f;
        auto* a = new FStroke::AttrColor;
        // The fill's red grows by 2000 per path on a 16-bit scale; every line is black.
        a->SetFill(new FStroke::CatColor(FColor(WRGBColor(static_cast<std::uint16_t>(i * 2000), 0x8000, 0x4000))));
        a->SetLine(new FStroke::CatColor(FColor(WRGBColor(0, 0, 0))));
        // Half widths of 1.5 on each side make a 3 px line, the width cairo strokes with.
        a->firstHalfWidth = a->secondHalfWidth = 1.5f;
        AddPath(m, {{x, y}, {x + 110, y}, {x + 110, y + 80}, {x, y + 80}}, a);
    }
    // The reference fills and strokes the paths' polygons.
    m.FlattenUnitShapes(label->polygons, true, false);
    const std::string word = platform::Utf8ToCp932("春の野に霞");
    // 20 meshes on a 5 x 4 grid with 170 x 140 pitch, each a skewed quad carrying the same word at
    // 24 px, with no font name record.
    for (int i = 0; i < 20; ++i) {
        auto* mesh = new FStroke::UnitMesh(1, 1, &m);
        m.Insert(mesh);
        const float x = 30.0f + (i % 5) * 170.0f;
        const float y = 60.0f + (i / 5) * 140.0f;
        const FPoint at[4] = {{x, y}, {x + 150, y + 10}, {x + 140, y + 50}, {x, y + 40}};
        for (int k = 0; k < 4; ++k) {
            auto* p = new FStroke::Pt(&m, at[k]);
            m.Insert(p);
            // SetPoint returns the point it replaces, which is deleted; the new point is already
            // in the basis.
            delete mesh->SetPoint(k, p, false);
            auto* q = new FStroke::Pt(&m, at[k == 2 ? 2 : k == 3 ? 3 : k]);
            m.Insert(q);
            // Corners 2 and 3 swap places in this node order.
            const int node = k == 0 ? 0 : k == 1 ? 1 : k == 2 ? 3 : 2;
            delete mesh->SetPoint(4 + 5 * node, q, false);
        }
        auto* t = new FStroke::AttrString;
        t->records.Add(new FStroke::FatFontSize(24));
        t->records.Add(new FStroke::FatString(word.c_str()));
        m.Insert(t);
        mesh->SetAttr(t, 0);
    }
    (void)f;
    return label;
}

// Fills and strokes each flattened polygon on an ARGB surface of the layer's size; every polygon
// gets the same fill colour, unlike the engine's per-path colours.
void BM_CairoFigures(benchmark::State& state) {
    auto label = MakeLabel();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 900, 600);
    cairo_t* cr = cairo_create(s);
    const double ns = Timed(state, [&] {
        // CLEAR empties the surface each iteration; OVER is restored for drawing.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        for (const TmpPolygon<float>& p : label->polygons) {
            cairo_new_path(cr);
            for (std::int32_t i = 0; i < p.Count(); ++i)
                (i ? cairo_line_to : cairo_move_to)(cr, p[i].x, p[i].y);
            cairo_close_path(cr);
            cairo_set_source_rgb(cr, 0.5, 0.5, 0.25);
            // fill_preserve keeps the path, so the same outline is then stroked 3 px wide.
            cairo_fill_preserve(cr);
            cairo_set_line_width(cr, 3.0);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_stroke(cr);
        }
        cairo_surface_flush(s);
    });
    state.counters["polygons"] = label->polygons.Count();
    // Clears the FreeType ratio and stores cairo's time where BM_OurRealizeStrokeView reads it,
    // which works because that benchmark is registered, and so runs, after this one.
    g_freetype = 0;
    g_qpainter = ns;  // the reference of the next benchmark
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

void BM_OurRealizeStrokeView(benchmark::State& state) {
    auto label = MakeLabel();
    auto* view = static_cast<LayerStrokeView*>(label->layer->strokeView);
    const double ns = Timed(state, [&] {
        // Every unit is marked dirty each iteration, so RealizeStrokeView redoes the full
        // rendering rather than reusing the last result.
        view->DirtyAllUnits();
        label->layer->RealizeStrokeView();
    });
    // Our time over cairo's: above 1 means the engine is slower.
    if (g_qpainter > 0) state.counters["x_cairo"] = ns / g_qpainter;
}

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform is chosen before QGuiApplication is constructed, so Qt text and
    // painting run without a display; the application object must exist before fonts are used.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Benchmarks run in registration order, so the references come before the engine benchmarks
    // that read their times.
    benchmark::RegisterBenchmark("FreeTypeGlyphs", BM_FreeTypeGlyphs)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("QPainterText", BM_QPainterText)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OurTextHorizontal", BM_OurTextHorizontal)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OurTextVertical", BM_OurTextVertical)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OurTextMesh4x1", BM_OurTextMesh4x1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("CairoFigures", BM_CairoFigures)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("OurRealizeStrokeView", BM_OurRealizeStrokeView)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
