// Draws the program's own materials into a folder laid out like the program
// folder: background pictures (Back\Photo, Back\Texture, Back\Tile), frames
// (Frame\), stamps (Stamp\), label templates (Template\genre\part\theme\),
// the default gradations of the three gradation editors (Env\GradDefault.VGR)
// and the two- and four-colour editors' starting lists (Env\Grad2*.VGR,
// Env\Grad4.VGR), the crayon's grain tip (Env\BrushDef.INI) and the mosaic's
// pattern files (Env\Polygon.moz, Env\Grad.moz). Everything is
// procedural and written by the program's own writers, so it reads back with
// its readers. The template kinds follow the sheet catalogue in the second
// folder's "Sheet\".
// Usage: make_materials OUTPUT_FOLDER SHEET_CATALOGUE_PARENT
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "artfilters/filters/mozaic_pattern.h"
#include "document/label_files.h"
#include "document/label_info.h"
#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "document/safe_save.h"
#include "engine/blend/blend_install.h"
#include "engine/blend/vqf_stream_install.h"
#include "engine/core/color_values.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/attribute_summary.h"
#include "engine/vector/char_style.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/vector_codec.h"
#include "files/template_category.h"
#include "files/template_dialogs.h"
#include "generators/gradation_file.h"
#include "generators/gradation_record.h"
#include "generators/tool_gradation.h"
#include "platform/atomic_file.h"
#include "platform/jpeg_coding.h"
#include "platform/w_global_env.h"
#include "platform/win_path.h"
#include "sheets/sheet_catalogue.h"
#include "tools/materials/materials_texts.h"

namespace {

using namespace VQ::Texts;

std::string gRoot;  // system path of the output folder, with a trailing backslash
int gFailures = 0;

std::string Folder(const std::string& relative) {
    const std::string folder = gRoot + relative + "\\";
    if (!platform::CreateFolders(folder)) {
        std::fprintf(stderr, "make_materials: cannot create %s\n", folder.c_str());
        ++gFailures;
    }
    return folder;
}

// Copies a picture into an engine layer, a row at a time; with a mask,
// alpha becomes the mask.
void CopyInto(VQ::FBitmap* layer, const QImage& image, bool withMask) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int w = argb.width();
    std::vector<std::uint16_t> r(w), g(w), b(w), a(w);
    VQ::Array<const std::uint16_t*> rows{0, 4};
    rows.Add(r.data());
    rows.Add(g.data());
    rows.Add(b.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            r[x] = static_cast<std::uint16_t>(qRed(row[x]) * 257);
            g[x] = static_cast<std::uint16_t>(qGreen(row[x]) * 257);
            b[x] = static_cast<std::uint16_t>(qBlue(row[x]) * 257);
            a[x] = static_cast<std::uint16_t>(qAlpha(row[x]) * 257);
        }
        layer->PutRow({0, y}, w, rows, false);
        if (withMask) layer->PutMaskRow({0, y}, w, a.data(), false);
    }
}

// An engine picture file (".vqf") of one layer; transparent parts when the
// picture has alpha.
// fixedMask: the mask is not the user's to edit, which is what lets the
// frame dialog recolour the layer with the chosen frame colour.
void WritePicture(const std::string& path, const QImage& image, bool fixedMask = false) {
    const bool mask = image.hasAlphaChannel();
    std::unique_ptr<VQ::FBitmapRoot> root(VQ::NewRootLayer(image.width(), image.height()));
    VQ::FBitmap* layer = VQ::NewRGBLayer(image.width(), image.height(), mask, false, 8);
    CopyInto(layer, image, mask);
    if (fixedMask && layer->mask) {
        layer->mask->editable = false;
    }
    root->AddChild(layer, true);
    const SaveResult saved = WriteFileSafely(path, [&](VQ::ARCBase& archive) {
        SaveTreeVqf(*root, archive, nullptr, nullptr, 0, 0, 2, -1, nullptr);
    });
    if (saved != SaveResult::Ok) {
        std::fprintf(stderr, "make_materials: cannot write %s\n", path.c_str());
        ++gFailures;
    }
}

QImage Canvas(int w, int h, bool alpha) {
    QImage image(w, h, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    image.fill(alpha ? Qt::transparent : Qt::white);
    return image;
}

QImage Gradient(int w, int h, std::initializer_list<std::pair<double, QColor>> stops, bool diagonal) {
    QImage image = Canvas(w, h, false);
    QPainter p(&image);
    QLinearGradient g(0, 0, diagonal ? w : 0, h);
    for (const auto& [at, colour] : stops) g.setColorAt(at, colour);
    p.fillRect(image.rect(), g);
    return image;
}

// Paper: a base colour with fine grain and a few fibres, seeded so that the
// build always makes the same bytes.
QImage Paper(int w, int h, QColor base, int grain, int fibres, unsigned seed) {
    QImage image = Canvas(w, h, false);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-grain, grain);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int n = noise(random);
            row[x] = qRgb(std::clamp(base.red() + n, 0, 255), std::clamp(base.green() + n, 0, 255),
                          std::clamp(base.blue() + n, 0, 255));
        }
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    std::uniform_real_distribution<double> atX(0, w), atY(0, h), turn(0, 6.2832), length(6, 24);
    for (int i = 0; i < fibres; ++i) {
        const double x = atX(random), y = atY(random), a = turn(random), l = length(random);
        p.setPen(QPen(base.darker(125), 0.7));
        p.drawLine(QPointF(x, y), QPointF(x + l * std::cos(a), y + l * std::sin(a)));
    }
    return image;
}

QImage Tile(int kind) {
    const int s = 32;
    QImage image = Canvas(s, s, false);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (kind == 0) {  // check
        image.fill(QColor(255, 250, 240));
        p.fillRect(0, 0, s / 2, s / 2, QColor(230, 120, 120));
        p.fillRect(s / 2, s / 2, s / 2, s / 2, QColor(230, 120, 120));
    } else if (kind == 1) {  // dots
        image.fill(QColor(120, 170, 230));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(s / 4.0, s / 4.0), 4, 4);
        p.drawEllipse(QPointF(3 * s / 4.0, 3 * s / 4.0), 4, 4);
    } else {  // stripes
        image.fill(QColor(250, 245, 210));
        p.fillRect(0, 0, s / 2, s, QColor(140, 200, 150));
    }
    return image;
}

// A frame: opaque border, transparent middle, its lines as thick as the
// shorter side asks. Kind 3 is the ring pair of a disc label.
QImage FrameAt(int kind, QColor colour, int w, int h) {
    QImage image = Canvas(w, h, true);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double u = std::min(w, h) / 320.0;  // one unit of the 320-pixel drawing
    if (kind == 0) {
        p.setPen(QPen(colour, 10 * u));
        p.drawRoundedRect(QRectF(10 * u, 10 * u, w - 20 * u, h - 20 * u), 24 * u, 24 * u);
    } else if (kind == 1) {
        p.setPen(QPen(colour, 8 * u));
        p.drawRect(QRectF(8 * u, 8 * u, w - 16 * u, h - 16 * u));
        p.setPen(QPen(colour, 3 * u));
        p.drawRect(QRectF(22 * u, 22 * u, w - 44 * u, h - 44 * u));
    } else if (kind == 2) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        // An even count of gaps, so that a dot sits in the middle of each side.
        const double r = 7 * u, m = 12 * u;
        const auto gaps = [r](double length) {
            return std::max(2, 2 * static_cast<int>(std::lround(length / (5.2 * r))));
        };
        const int across = gaps(w - 2 * m), down = gaps(h - 2 * m);
        for (int i = 0; i <= across; ++i) {
            const double x = m + i * (w - 2 * m) / across;
            for (const double y : {m, h - m}) p.drawEllipse(QPointF(x, y), r, r);
        }
        for (int i = 1; i < down; ++i) {
            const double y = m + i * (h - 2 * m) / down;
            for (const double x : {m, w - m}) p.drawEllipse(QPointF(x, y), r, r);
        }
    } else {
        p.setPen(QPen(colour, 8 * u));
        p.drawEllipse(QRectF(14 * u, 14 * u, w - 28 * u, h - 28 * u));
        p.setPen(QPen(colour, 3 * u));
        p.drawEllipse(QPointF(w / 2.0, h / 2.0), w * 0.2, h * 0.2);
    }
    return image;
}

QImage Frame(int kind, QColor colour) { return FrameAt(kind, colour, 320, 320); }

QImage Stamp(int kind) {
    const int s = 128;
    QImage image = Canvas(s, s, true);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 3));
    QPainterPath path;
    if (kind == 0) {  // star
        for (int i = 0; i < 10; ++i) {
            const double a = -M_PI / 2 + i * M_PI / 5, r = i % 2 ? 24 : 58;
            const QPointF pt(64 + r * std::cos(a), 68 + r * std::sin(a));
            i ? path.lineTo(pt) : path.moveTo(pt);
        }
        path.closeSubpath();
        p.setBrush(QColor(250, 200, 40));
    } else if (kind == 1) {  // heart
        path.moveTo(64, 112);
        path.cubicTo(10, 76, 4, 40, 30, 24);
        path.cubicTo(48, 14, 60, 26, 64, 40);
        path.cubicTo(68, 26, 80, 14, 98, 24);
        path.cubicTo(124, 40, 118, 76, 64, 112);
        p.setBrush(QColor(230, 70, 100));
    } else if (kind == 2) {  // eighth note
        path.addEllipse(QRectF(22, 82, 40, 28));
        path.addRect(QRectF(54, 20, 8, 76));
        path.moveTo(62, 20);
        path.cubicTo(90, 30, 104, 50, 92, 76);
        path.cubicTo(96, 56, 84, 44, 62, 40);
        path.closeSubpath();
        p.setBrush(QColor(50, 70, 160));
    } else {  // arrow
        path.moveTo(10, 48);
        path.lineTo(70, 48);
        path.lineTo(70, 20);
        path.lineTo(118, 64);
        path.lineTo(70, 108);
        path.lineTo(70, 80);
        path.lineTo(10, 80);
        path.closeSubpath();
        p.setBrush(QColor(60, 170, 90));
    }
    p.drawPath(path.simplified());
    return image;
}

// ---- templates ---------------------------------------------------------------------
//
// One kind folder for every label part the shipped sheet catalogue names in
// a genre (Template\genre\part\theme\colour.vla), each design drawn at the
// proportions of the first label of that part, its long side kTemplateSide
// pixels: the dialogs scale a design to the label anyway.

constexpr int kTemplateSide = 400;

// A label text of the design: a unit of the text layer named by its field
// key; main texts get twice the room of the others.
struct FieldSpec {
    const char* key;
    const char* text;  // CP932
    bool main;
};

// A unit placed on the label.
struct PlacedText {
    FieldSpec field;
    float x, y;     // centre, in label pixels
    float size;     // character size, in label pixels
    bool vertical;  // written top to bottom
};

struct Layout {
    std::vector<PlacedText> texts;
    float stampX = 0, stampY = 0;
    int stampSide = 0;
};

// The length of a CP932 text in character sizes: two-byte characters one,
// single bytes about half (one when written vertically).
float TextUnits(const char* text, bool vertical) {
    float units = 0;
    for (const auto* b = reinterpret_cast<const unsigned char*>(text); *b; ++b) {
        const bool lead = (*b >= 0x81 && *b <= 0x9F) || (*b >= 0xE0 && *b <= 0xFC);
        if (lead && b[1]) {
            ++b;
            units += 1.0f;
        } else {
            units += vertical ? 1.0f : 0.56f;
        }
    }
    return std::max(units, 1.0f);
}

// The size that fits a text into a box: at most the given size, and no
// longer than the room along the line.
float FitSize(const FieldSpec& f, float largest, float room, bool vertical) {
    return std::max(4.0f, std::min(largest, room / TextUnits(f.text, vertical)));
}

// Lines of text between from and to, each line's share of the room by its
// weight: stacked from top to bottom (fractions of the height) centred on
// across x, or upright columns from right to left (fractions of the width)
// centred on across y. room is the line length, a fraction of the other side.
void Lines(Layout& layout, const std::vector<FieldSpec>& fields, float w, float h, bool upright, float across,
           float from, float to, float room) {
    float weights = 0;
    for (const FieldSpec& f : fields) weights += f.main ? 2.0f : 1.0f;
    const float extent = upright ? w : h;
    const float band = (to - from) * extent / weights;
    float at = (upright ? to : from) * extent;
    for (const FieldSpec& f : fields) {
        const float share = band * (f.main ? 2.0f : 1.0f);
        const float middle = upright ? at - share / 2 : at + share / 2;
        const float size = FitSize(f, share * 0.62f, room * (upright ? h : w), upright);
        if (upright) layout.texts.push_back({f, middle, across * h, size, true});
        else layout.texts.push_back({f, across * w, middle, size, false});
        at += upright ? -share : share;
    }
}

// Where the stamp and the texts go, by the label's proportions: a disc
// label around its hole, strips along their length, other labels with the
// texts stacked under or beside the stamp. upright writes the texts
// vertically in columns.
Layout LayOut(int w, int h, bool disc, bool upright, const std::vector<FieldSpec>& fields) {
    Layout layout;
    const float ratio = static_cast<float>(w) / h;
    const auto sideOf = [](float v) { return std::max(8, static_cast<int>(v)); };
    if (disc) {
        // The title above the hole, the rest below it.
        layout.stampX = w * 0.5f;
        layout.stampY = h * 0.13f;
        layout.stampSide = sideOf(h * 0.1f);
        const std::vector<FieldSpec> top(fields.begin(), fields.begin() + 1);
        const std::vector<FieldSpec> rest(fields.begin() + 1, fields.end());
        Lines(layout, top, w, h, false, 0.5f, 0.19f, 0.31f, 0.6f);
        Lines(layout, rest, w, h, false, 0.5f, 0.71f, 0.9f, 0.5f);
    } else if (ratio >= 2.6f) {
        // A landscape strip: the stamp at the left, the main text and one
        // other beside it.
        layout.stampX = h * 0.5f;
        layout.stampY = h * 0.5f;
        layout.stampSide = sideOf(h * 0.6f);
        const float x0 = h * 1.0f, x1 = w - h * 0.25f;
        const FieldSpec& main = fields.front();
        layout.texts.push_back({main, x0 + (x1 - x0) * 0.32f, h * 0.5f, FitSize(main, h * 0.5f, (x1 - x0) * 0.6f, false),
                                false});
        if (fields.size() > 1) {
            const FieldSpec& other = fields[1];
            layout.texts.push_back(
                {other, x0 + (x1 - x0) * 0.8f, h * 0.5f, FitSize(other, h * 0.3f, (x1 - x0) * 0.36f, false), false});
        }
    } else if (ratio <= 1 / 2.5f) {
        // A portrait strip (a spine): the stamp at the top, the texts
        // written down its length.
        layout.stampX = w * 0.5f;
        layout.stampY = w * 0.5f;
        layout.stampSide = sideOf(w * 0.6f);
        const FieldSpec& main = fields.front();
        layout.texts.push_back({main, w * 0.5f, h * 0.45f, FitSize(main, w * 0.6f, h * 0.5f, true), true});
        if (fields.size() > 1) {
            const FieldSpec& other = fields[1];
            layout.texts.push_back({other, w * 0.5f, h * 0.84f, FitSize(other, w * 0.45f, h * 0.24f, true), true});
        }
    } else if (upright) {
        layout.stampX = w * 0.2f;
        layout.stampY = h * 0.15f;
        layout.stampSide = sideOf(std::min(w, h) * 0.18f);
        Lines(layout, fields, w, h, true, 0.56f, 0.12f, 0.9f, 0.66f);
    } else if (ratio > 1.15f) {
        // Landscape: the stamp at the top right, the texts left of it.
        layout.stampX = w * 0.86f;
        layout.stampY = h * 0.24f;
        layout.stampSide = sideOf(h * 0.2f);
        Lines(layout, fields, w, h, false, 0.46f, 0.14f, 0.9f, 0.7f);
    } else {
        // Square or portrait: the stamp at the top, the texts under it.
        layout.stampX = w * 0.5f;
        layout.stampY = h * 0.14f;
        layout.stampSide = sideOf(std::min(w, h) * 0.16f);
        Lines(layout, fields, w, h, false, 0.5f, 0.22f, 0.84f, 0.8f);
    }
    return layout;
}

// A text unit in the text layer named by its field key, made as the text
// tool makes one, centred on its point.
void AddText(VQ::FStroke::Basis& layer, const PlacedText& text) {
    VQ::FStroke::AttributeSummary summary;
    summary.style.setMask = CharStyle::MaskAll;
    summary.style.size = text.size;
    summary.horizontalAlign = 1;
    summary.verticalAlign = 1;
    summary.direction = text.vertical ? 3 : 0;
    delete layer.InsertString({text.x, text.y}, text.field.text, &summary, text.field.key, false, false);
}

// A stamp as a picture object in the figure layer, centred on the point.
void AddStamp(VQ::FStroke::Basis& layer, int kind, float x, float y, int side) {
    const QImage image = Stamp(kind).scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    std::unique_ptr<VQ::FBitmap> picture(VQ::NewRGBLayer(side, side, true, false, 8));
    CopyInto(picture.get(), image, true);
    delete layer.InsertBitmap({x, y}, picture.get(), false, false);
}

// A label part of the shipped catalogue: the folders and the label's size.
struct TemplateKind {
    int category;
    std::string genre, part;  // CP932 folder names
    int labelWidth, labelHeight;  // the label's tree, engine pixels
    bool disc;                    // a disc label with its hole
};

// The kinds of every genre, in catalogue order; a genre no shipped sheet
// uses gets the one folder its own name gives, so that a user sheet of that
// category finds designs.
std::vector<TemplateKind> ShippedKinds(const std::string& programFolder) {
    SheetCatalogue catalogue;
    catalogue.SetFolders(programFolder, programFolder);
    std::vector<TemplateKind> kinds;
    for (int category = 0; category < 24; ++category) {
        const std::string genre = TemplateCategoryFolder(category).Text();
        if (genre.empty()) continue;
        VQ::Array<LFBaseData*> sheets{0, 16};
        if (catalogue.ReadCatalogue(sheets, category, SheetCategoryWords[category]) != 0) {
            std::fprintf(stderr, "make_materials: the sheet catalogue of category %d does not read\n", category);
            ++gFailures;
        }
        const std::size_t first = kinds.size();
        for (LFBaseData* sheet : sheets) {
            for (int i = 0; i < sheet->DesignCount(); ++i) {
                const LabelRect* area = sheet->Area(i);
                const std::string part = file_select::PartFolderName(sheet, i, genre);
                if (!area || part.empty()) continue;
                bool known = false;
                for (std::size_t k = first; k < kinds.size(); ++k) known = known || kinds[k].part == part;
                if (!known)
                    kinds.push_back({category, genre, part, LabelTreeWidth(*area), LabelTreeHeight(*area),
                                     (area->shape & kShapeCdBit) != 0});
            }
            delete sheet;
        }
        // A business-card size for a genre without sheets.
        if (kinds.size() == first) kinds.push_back({category, genre, genre.substr(2), 644, 390, false});
    }
    return kinds;
}

// The texts a genre's designs show, in their order on the label (the first
// one by the stamp on strips and spines).
std::vector<FieldSpec> GenreFields(int category) {
    switch (category) {
        case 7: return {{"-artist2", MatSealName, true}, {"-title1", MatSealGroup, false}};
        case 8: return {{"-title1", MatPhotoTitle, true}, {"-content1", MatPhotoDate, false}};
        case 9: return {{"-title1", MatBottleTitle, true}, {"-content1", MatBottleNote, false}};
        case 10: return {{"-title1", MatGardenTitle, true}, {"-content1", MatGardenNote, false}};
        case 11: return {{"-title1", MatStorageTitle, true}, {"-content1", MatStorageNote, false}};
        case 12: return {{"-title1", MatSpineTitle, true}, {"-content1", MatSpineNote, false}};
        case 13: return {{"-title1", MatIndexTitle, true}, {"-content1", MatIndexNote, false}};
        case 14: return {{"-title1", MatPrice, true}, {"-content1", MatPriceNote, false}};
        case 15: return {{"-title1", MatManageTitle, true}, {"-content1", MatManageNote, false}};
        // Business cards come from the user's own details (system fields).
        case 16:
            return {{"-company", MatCompany, true}, {"-charge", MatName, true}, {"-tel", MatTel, false},
                    {"-mail", MatMail, false}};
        case 17:
        case 23:
            return {{"-artist1", MatCardAddress, false}, {"-artist2", MatAddressName, true},
                    {"-title1", MatCardGroup, false}};
        case 18: return {{"-title1", MatTicketTitle, true}, {"-content1", MatTicketNote, false}};
        case 19: return {{"-title1", MatGreetingTitle, true}, {"-content1", MatGreetingNote, false}};
        default: return {{"-title1", MatTitle, true}, {"-artist1", MatArtist, false}, {"-date", MatDate, false}};
    }
}

// The nine label texts a design carries: samples of the genre's kind (disc
// or card), with the texts its units show.
CLabelInfoData SampleTexts(int category, const std::vector<FieldSpec>& fields) {
    CLabelInfoData texts;
    const bool card = category > 5;
    const char* const disc[9] = {MatTitle,     MatSubtitle, MatArtist,   MatGuest,   MatCopyright,
                                 MatVersion,   MatDate,     MatTrackList, MatMemo};
    const char* const cards[9] = {MatCardGroup, MatCardPost, MatCardAddress, MatCardName, MatCardTel,
                                  MatMail,      MatCardUrl,  MatMemo,        MatNote2};
    CLabelInfoData keys;
    keys.SetFieldKeys();
    for (int k = 0; k < kLabelTextCount; ++k) {
        const char* text = card ? cards[k] : disc[k];
        for (const FieldSpec& f : fields)
            if (std::string(f.key) == keys.Text(k).Text()) text = f.text;
        texts.Text(k).Assign(text);
    }
    return texts;
}

// A theme: its folder, the one design's name and how it looks.
struct Theme {
    const char* folder;
    const char* name;
    int frameKind;  // FrameAt; a disc label takes the rings
    QColor frameColour;
    int stamp;
    bool upright;  // texts written vertically
    std::function<QImage(int w, int h)> background;
};

std::vector<Theme> ThemesOf(int category) {
    const Theme simple{MatThemeSimple, MatBlue, 0, QColor(40, 80, 160), 0, false, [](int w, int h) {
                           return Paper(w, h, QColor(246, 244, 238), 5, 30, 5);
                       }};
    const Theme colourful{MatThemeColour, MatOrange, 2, QColor(240, 120, 60), 1, false, [](int w, int h) {
                              return Gradient(w, h,
                                              {{0, QColor(255, 220, 240)}, {0.5, QColor(230, 230, 255)},
                                               {1, QColor(220, 255, 240)}},
                                              true);
                          }};
    const Theme natural{MatThemeNatural, MatGreen, 1, QColor(60, 120, 70), 2, false, [](int w, int h) {
                            return Paper(w, h, QColor(226, 240, 215), 6, 80, 4);
                        }};
    // Index labels: one theme writes its texts top to bottom.
    const Theme upright{MatThemeUpright, MatPink, 1, QColor(200, 90, 130), 3, true, [](int w, int h) {
                            return Paper(w, h, QColor(252, 238, 242), 5, 40, 6);
                        }};
    if (category == 13) return {simple, upright};
    if (category <= 5) return {simple, colourful, natural};
    return {simple, colourful};
}

void WriteTemplate(const std::string& path, const TemplateKind& kind, const Theme& theme) {
    const float scale = static_cast<float>(kTemplateSide) / std::max(kind.labelWidth, kind.labelHeight);
    const int w = std::max(8, static_cast<int>(std::lround(kind.labelWidth * scale)));
    const int h = std::max(8, static_cast<int>(std::lround(kind.labelHeight * scale)));
    std::unique_ptr<VQ::FBitmapRoot> tree(MakeEmptyLabelTree(w, h));
    CopyInto(tree->GetChild(0), theme.background(w, h), false);
    CopyInto(tree->GetChild(1), FrameAt(kind.disc ? 3 : theme.frameKind, theme.frameColour, w, h), true);
    VQ::FStroke::Basis* figures = VectorContent(tree->GetChild(2));
    VQ::FStroke::Basis* words = VectorContent(tree->GetChild(3));
    if (!figures || !words) {
        ++gFailures;
        return;
    }
    const std::vector<FieldSpec> fields = GenreFields(kind.category);
    const Layout layout = LayOut(w, h, kind.disc, theme.upright, fields);
    AddStamp(*figures, theme.stamp, layout.stampX, layout.stampY, layout.stampSide);
    for (const PlacedText& text : layout.texts) AddText(*words, text);
    CLabelInfoData texts = SampleTexts(kind.category, fields);
    if (WriteTemplateFile(path, tree.get(), &texts, nullptr, true) != 1) {
        std::fprintf(stderr, "make_materials: cannot write %s\n", path.c_str());
        ++gFailures;
    }
}

std::string Vqf(const char* name) { return std::string(name) + ".vqf"; }
std::string Vla(const char* name) { return std::string(name) + ".vla"; }

void MakeBackgrounds() {
    const std::string sky = Folder(std::string("Back\\Photo\\") + MatPhotoSky);
    WritePicture(sky + Vqf(MatSky), Gradient(240, 240, {{0, QColor(40, 110, 200)}, {1, QColor(200, 230, 250)}}, false));
    WritePicture(sky + Vqf(MatSunset),
                 Gradient(240, 240, {{0, QColor(60, 40, 120)}, {0.5, QColor(240, 110, 60)}, {1, QColor(255, 220, 120)}},
                          false));
    WritePicture(sky + Vqf(MatDawn), Gradient(240, 240, {{0, QColor(250, 190, 200)}, {1, QColor(180, 210, 250)}}, false));
    const std::string soft = Folder(std::string("Back\\Photo\\") + MatPhotoSoft);
    WritePicture(soft + Vqf(MatPastel),
                 Gradient(240, 240, {{0, QColor(255, 220, 240)}, {0.5, QColor(230, 230, 255)}, {1, QColor(220, 255, 240)}},
                          true));
    WritePicture(soft + Vqf(MatMint), Gradient(240, 240, {{0, QColor(200, 245, 225)}, {1, QColor(250, 255, 250)}}, true));

    const std::string paper = Folder(std::string("Back\\Texture\\") + MatTexturePaper);
    WritePicture(paper + Vqf(MatWhitePaper), Paper(160, 160, QColor(246, 244, 238), 6, 40, 1));
    WritePicture(paper + Vqf(MatKraft), Paper(160, 160, QColor(190, 150, 105), 10, 60, 2));
    WritePicture(paper + Vqf(MatRecycled), Paper(160, 160, QColor(225, 222, 210), 12, 120, 3));

    const std::string tile = Folder(std::string("Back\\Tile\\") + MatTileSimple);
    WritePicture(tile + Vqf(MatCheck), Tile(0));
    WritePicture(tile + Vqf(MatDots), Tile(1));
    WritePicture(tile + Vqf(MatStripes), Tile(2));
}

void MakeFrames() {
    const std::string frames = Folder(std::string("Frame\\") + MatFrameSimple);
    WritePicture(frames + Vqf(MatLineFrame), Frame(0, QColor(40, 80, 160)), true);
    WritePicture(frames + Vqf(MatDoubleFrame), Frame(1, QColor(120, 60, 40)), true);
    WritePicture(frames + Vqf(MatDotFrame), Frame(2, QColor(220, 90, 120)), true);
}

void MakeStamps() {
    const std::string stamps = Folder(std::string("Stamp\\") + MatStampMarks);
    const char* names[] = {MatStar, MatHeart, MatNote, MatArrow};
    for (int i = 0; i < 4; ++i) WritePicture(stamps + Vqf(names[i]), Stamp(i));
}

void MakeTemplates(const std::string& programFolder) {
    for (const TemplateKind& kind : ShippedKinds(programFolder)) {
        const std::string part = "Template\\" + kind.genre + "\\" + kind.part + "\\";
        for (const Theme& theme : ThemesOf(kind.category)) WriteTemplate(Folder(part + theme.folder) + Vla(theme.name), kind, theme);
    }
}

// ---- the two- and four-colour editors' lists ----

struct Rgb8 {
    int r, g, b;
};

VQ::GradStop Stop8(Rgb8 c) {
    return VQ::MakeGradStop(static_cast<std::uint16_t>(c.r * 257), static_cast<std::uint16_t>(c.g * 257),
                            static_cast<std::uint16_t>(c.b * 257));
}

VQ::GradationRecord ListRecord(std::int32_t editorType, std::int32_t subKind, std::int32_t param1,
                               std::int32_t param2, std::initializer_list<Rgb8> colours) {
    VQ::GradationRecord record;
    record.editorType = editorType;
    record.subKind = subKind;
    record.param1 = param1;
    record.param2 = param2;
    record.inUse = 1;
    VQ::GradStopArray stops;
    for (Rgb8 c : colours) stops.Add(Stop8(c));
    VQ::CopyStops(record.stops, stops);
    return record;
}

// Colour pairs of the two-colour lists: dark or strong first, light second.
constexpr Rgb8 kPairs[][2] = {
    {{0, 0, 0}, {255, 255, 255}},       {{20, 40, 120}, {170, 210, 255}},  {{150, 20, 40}, {255, 210, 120}},
    {{0, 90, 60}, {210, 250, 200}},     {{80, 30, 120}, {255, 190, 230}},  {{255, 120, 0}, {255, 250, 200}},
    {{0, 110, 160}, {255, 255, 255}},   {{120, 70, 30}, {245, 225, 180}},  {{200, 0, 90}, {255, 240, 250}},
    {{30, 30, 60}, {120, 200, 255}},    {{60, 130, 20}, {255, 255, 120}},  {{90, 90, 90}, {230, 230, 230}},
    {{255, 60, 60}, {60, 60, 255}},     {{0, 160, 150}, {255, 200, 60}},
};
constexpr int kPairCount = static_cast<int>(sizeof kPairs / sizeof kPairs[0]);

// Each kind's parameters vary down the list, within the editor's ranges:
// spiral turn angle (-3600..3600); reversed spiral turns (-10..10) and
// reversals (1..5); circle angle (-180..180) and length (5..100); sine
// waves (1..20) and ratio (1..100).
std::pair<std::int32_t, std::int32_t> TwoColourParameters(int kind, int i) {
    switch (kind) {
        case 0: return {(i % 2 ? -1 : 1) * 360 * (1 + i % 4), 1};
        case 1: return {(i % 2 ? -1 : 1) * (1 + i % 5), 1 + i % 5};
        case 2: return {-180 + (i * 45) % 360, 10 + (i * 15) % 90};
        default: return {1 + (i * 3) % 20, 5 + (i * 13) % 95};
    }
}

VQ::GradationRecordArray TwoColourList(int kind) {
    VQ::GradationRecordArray list;
    for (int i = 0; i < kPairCount; ++i) {
        const auto [p1, p2] = TwoColourParameters(kind, i);
        list.Add(ListRecord(VQ::GradationRecord::kTwoColour, kind, p1, p2, {kPairs[i][0], kPairs[i][1]}));
    }
    return list;
}

// Four corners (top left, top right, bottom left, bottom right) and the
// colour model they are blended in: 0 RGB ... 5 noise.
VQ::GradationRecordArray FourColourList() {
    const struct {
        int model;
        Rgb8 corners[4];
    } kCorners[] = {
        {0, {{255, 0, 0}, {255, 255, 0}, {0, 0, 255}, {255, 255, 255}}},
        {0, {{0, 0, 0}, {255, 255, 255}, {255, 255, 255}, {0, 0, 0}}},
        {1, {{255, 80, 80}, {80, 255, 80}, {80, 80, 255}, {255, 255, 80}}},
        {2, {{255, 0, 0}, {0, 255, 255}, {0, 255, 0}, {255, 0, 255}}},
        {3, {{40, 60, 140}, {240, 110, 60}, {255, 220, 120}, {120, 40, 100}}},
        {4, {{0, 120, 80}, {200, 250, 200}, {20, 40, 120}, {170, 210, 255}}},
        {5, {{250, 240, 220}, {200, 170, 130}, {230, 210, 180}, {160, 120, 80}}},
        {0, {{255, 220, 240}, {230, 230, 255}, {220, 255, 240}, {255, 255, 220}}},
        {1, {{255, 120, 0}, {255, 0, 120}, {120, 0, 255}, {0, 120, 255}}},
        {3, {{20, 20, 40}, {60, 60, 140}, {60, 60, 140}, {200, 200, 255}}},
        {5, {{90, 90, 90}, {160, 160, 160}, {130, 130, 130}, {210, 210, 210}}},
        {2, {{0, 90, 60}, {255, 250, 200}, {255, 250, 200}, {150, 20, 40}}},
        {4, {{255, 60, 60}, {255, 200, 60}, {60, 60, 255}, {60, 200, 255}}},
        {0, {{120, 70, 30}, {245, 225, 180}, {60, 30, 10}, {200, 160, 110}}},
    };
    VQ::GradationRecordArray list;
    for (const auto& c : kCorners)
        list.Add(ListRecord(VQ::GradationRecord::kFourColour, c.model, 0, 0,
                            {c.corners[0], c.corners[1], c.corners[2], c.corners[3]}));
    return list;
}

void WriteGradationList(const std::string& env, const char* name, const VQ::GradationRecordArray& list,
                        bool systemFlags) {
    const auto real = platform::ToRealPath(env + name);
    if (!real || !platform::WriteFileAtomically(*real, VQ::WriteGradationFile(list, systemFlags))) {
        std::fprintf(stderr, "make_materials: cannot write %s\n", name);
        ++gFailures;
    }
}

// The lists a user of the two- and four-colour editors starts with: each
// editor copies its own into the data folder at its first opening.
void MakeGradationLists() {
    const std::string env = Folder("Env");
    static const char* const names[4] = {"Grad2Eddy.VGR", "Grad2Nega.VGR", "Grad2Circle.VGR", "Grad2Sin.VGR"};
    for (int kind = 0; kind < 4; ++kind) WriteGradationList(env, names[kind], TwoColourList(kind), true);
    WriteGradationList(env, "Grad4.VGR", FourColourList(), false);
}

// "初期値に戻す" of the two- and four-colour editors reads their defaults from
// "GradDefault.VGR": the same entries as the lists they start with.
void AddTwoAndFourColourDefaults(VQ::GradationRecordArray& list) {
    for (int kind = 0; kind < 4; ++kind)
        for (const VQ::GradationRecord& r : TwoColourList(kind)) list.Add(r);
    for (const VQ::GradationRecord& r : FourColourList()) list.Add(r);
}

// The palette shows 48 multi-colour presets: after the hand-made ones, hue
// circles of three and four stops at spread angles, each from its own hue.
void AddGeneratedMultiColour(VQ::GradationRecordArray& list) {
    constexpr int kGenerated = 42;
    for (int i = 0; i < kGenerated; ++i) {
        VQ::GradationRecord record;
        record.editorType = VQ::GradationRecord::kMultiColour;
        record.subKind = 0;
        record.param1 = (i * 37) % 359 - 179;
        record.param2 = 0;
        record.inUse = 1;
        const float hue = static_cast<float>(i) * 360.0f / kGenerated;
        const int count = i % 3 == 0 ? 4 : 3;
        VQ::GradStopArray stops;
        for (int k = 0; k < count; ++k) {
            const float saturation = k % 2 == 0 ? 90.0f : 45.0f;
            const float value = k == count - 1 ? 70.0f : 100.0f;
            const VQ::GradColor16 c = VQ::HsvToRgb16(hue + 50.0f * static_cast<float>(k), saturation, value);
            VQ::GradStop stop = VQ::MakeGradStop(c.red, c.green, c.blue);
            stop.position = k * 1000 / (count - 1);
            stops.Add(stop);
        }
        VQ::CopyStops(record.stops, stops);
        list.Add(record);
    }
}

// A few multi-colour gradations: editor type 2, the angle, then the stops.
void MakeGradations() {
    struct Stop {
        int r, g, b, at;
    };
    const struct {
        int angle;
        std::initializer_list<Stop> stops;
    } kGradations[] = {
        {0, {{255, 0, 0, 0}, {255, 255, 0, 200}, {0, 200, 0, 400}, {0, 200, 255, 600}, {0, 0, 255, 800}, {160, 0, 200, 1000}}},
        {90, {{40, 60, 140, 0}, {240, 110, 60, 600}, {255, 220, 120, 1000}}},
        {45, {{255, 220, 240, 0}, {230, 230, 255, 500}, {220, 255, 240, 1000}}},
        {0, {{0, 0, 0, 0}, {255, 255, 255, 500}, {0, 0, 0, 1000}}},
        {135, {{20, 90, 60, 0}, {120, 200, 120, 500}, {250, 250, 200, 1000}}},
        {90, {{180, 120, 40, 0}, {255, 240, 180, 300}, {200, 150, 60, 700}, {255, 250, 220, 1000}}},
    };
    VQ::GradationRecordArray list;
    for (const auto& g : kGradations) {
        VQ::GradationRecord record;
        record.editorType = VQ::GradationRecord::kMultiColour;
        record.subKind = 0;
        record.param1 = g.angle;
        record.param2 = 0;
        record.inUse = 1;
        VQ::GradStopArray stops;
        for (const Stop& s : g.stops) {
            VQ::GradStop stop = VQ::MakeGradStop(static_cast<std::uint16_t>(s.r * 257),
                                                 static_cast<std::uint16_t>(s.g * 257),
                                                 static_cast<std::uint16_t>(s.b * 257));
            stop.position = s.at;
            stops.Add(stop);
        }
        VQ::CopyStops(record.stops, stops);
        list.Add(record);
    }
    AddGeneratedMultiColour(list);
    AddTwoAndFourColourDefaults(list);
    const std::string env = Folder("Env");
    const auto real = platform::ToRealPath(env + "GradDefault.VGR");
    if (!real || !platform::WriteFileAtomically(*real, VQ::WriteGradationFile(list, false))) {
        std::fprintf(stderr, "make_materials: cannot write GradDefault.VGR\n");
        ++gFailures;
    }
}

// The crayon's second brush tip (Env\BrushDef.INI): a paper grain of
// light flecks and dark pits, from a fixed seed so every build ships the same.
void MakeBrushTip() {
    constexpr int kSide = 64;
    QImage grain = Canvas(kSide, kSide, false);
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> level(0, 255);
    std::vector<int> noise(kSide * kSide);
    for (int& v : noise) v = level(random);
    // A small box blur over the wrapped noise gives the flecks a size.
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) sum += noise[((y + dy + kSide) % kSide) * kSide + (x + dx + kSide) % kSide];
            const int v = std::clamp((sum / 9 - 128) * 3 + 150, 0, 255);
            grain.setPixel(x, y, qRgb(v, v, v));
        }
    WritePicture(Folder("Env") + "BrushDef.INI", grain);
}

// The mosaic's pattern files (Env\Polygon.moz, Env\Grad.moz): cell
// divisions from simple tilings and from seeded point sets (nearest seed,
// wrapped so the tiles join), and for the gradations a brightness offset
// that falls from each region's seed outwards. Fixed seeds: every build
// ships the same patterns.
MozPattern SeededDivision(int side, int points, std::uint32_t seed, bool gradation, int strength) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> at(0, side - 1);
    std::vector<std::pair<int, int>> seeds;
    for (int i = 0; i < points; ++i) seeds.push_back({at(random), at(random)});
    MozPattern p;
    p.width = p.height = p.stepX = p.stepY = side;
    p.regions.assign(static_cast<std::size_t>(side) * side, 1);
    p.offsets.assign(p.regions.size(), 0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            int best = 0, bestD = 1 << 30;
            for (int i = 0; i < points; ++i) {
                int dx = std::abs(x - seeds[i].first), dy = std::abs(y - seeds[i].second);
                dx = std::min(dx, side - dx);
                dy = std::min(dy, side - dy);
                if (dx * dx + dy * dy < bestD) bestD = dx * dx + dy * dy, best = i;
            }
            const std::size_t k = static_cast<std::size_t>(y) * side + x;
            p.regions[k] = static_cast<std::uint8_t>(1 + best % 49);
            if (gradation)
                p.offsets[k] = static_cast<std::int8_t>(std::clamp(strength - static_cast<int>(std::sqrt(bestD) * 2 * strength / side * 2), -128, 127));
        }
    return p;
}

// Simple tilings: 0 bricks, 1 triangles, 2 quarters, 3 rings, 4 stripes,
// 5 a checker, 6 overlapping diamonds (steps of half the pattern; the
// filter paints them over two rows above the band).
MozPattern Tiling(int kind, int side) {
    MozPattern p;
    p.width = p.height = p.stepX = p.stepY = side;
    p.regions.assign(static_cast<std::size_t>(side) * side, 1);
    p.offsets.assign(p.regions.size(), 0);
    const int h = side / 2;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            int r = 1;
            switch (kind) {
            case 0: r = y < h ? 1 : (x < h ? 2 : 3); break;
            case 1: r = x + y < side ? 1 : 2; break;
            case 2: r = 1 + (y < h ? 0 : 2) + (x < h ? 0 : 1); break;
            case 3: r = 1 + std::min(4, static_cast<int>(std::hypot(x - h + 0.5, y - h + 0.5)) / std::max(1, side / 8)); break;
            case 4: r = 1 + y * 4 / side; break;
            case 5: r = ((x < h) != (y < h)) ? 2 : 1; break;
            default: r = std::abs(x - h + 1) + std::abs(y - h + 1) <= h ? 1 : 0; break;
            }
            p.regions[static_cast<std::size_t>(y) * side + x] = static_cast<std::uint8_t>(r);
        }
    if (kind == 6) p.stepX = p.stepY = h;
    return p;
}

void WriteMozaicFile(const std::string& env, const char* name, const std::vector<MozPattern>& patterns, bool gradation) {
    const auto real = platform::ToRealPath(env + name);
    const std::vector<std::uint8_t> bytes = MozPatternFile(patterns, gradation);
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!real || !platform::WriteFileAtomically(*real, view)) {
        std::fprintf(stderr, "make_materials: cannot write %s\n", name);
        ++gFailures;
    }
}

void MakeMozaicPatterns() {
    const std::string env = Folder("Env");
    // 26 polygon patterns: the tilings first (pattern 7 the diamonds), then
    // seeded divisions of 3 to 22 panes.
    std::vector<MozPattern> polygons;
    for (int kind = 0; kind < 6; ++kind) polygons.push_back(Tiling(kind, 16));
    polygons.push_back(Tiling(6, 16));
    for (int i = 0; polygons.size() < 26; ++i)
        polygons.push_back(SeededDivision(i % 2 ? 24 : 32, 3 + i, 5700u + static_cast<std::uint32_t>(i), false, 0));
    WriteMozaicFile(env, "Polygon.moz", polygons, false);
    // 43 gradation patterns: seeded divisions with offsets of rising strength.
    std::vector<MozPattern> gradations;
    for (int i = 0; i < 43; ++i)
        gradations.push_back(SeededDivision(16 + 8 * (i % 3), 1 + i % 12, 4300u + static_cast<std::uint32_t>(i), true,
                                            24 + (i * 7) % 80));
    WriteMozaicFile(env, "Grad.moz", gradations, true);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_materials OUTPUT_FOLDER SHEET_CATALOGUE_PARENT\n");
        return 2;
    }
    // Pictures are drawn with QPainter; no window system is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The platform's host: the template texts are measured with its fonts.
    static VQ::WGlobalEnv host;
    VQ::VQGlobal::Init(&host, VQ::VQGlobal::kInitMMX | VQ::VQGlobal::kInitSSE | VQ::VQGlobal::kInitReserves);
    VQ::InstallBlendKernels();
    VQ::InstallLayerRecordReaders();
    VQ::FStroke::InstallVectorCodec();
    VQ::InstallVqfStreamCodec();
    InstallLabelVectorModelCodec();
    VQ::InstallJpegSerializerCodec();
    gRoot = platform::ToSystemPath(argv[1]);
    if (!platform::EndsWithSeparator(gRoot)) gRoot += '\\';
    MakeBackgrounds();
    MakeFrames();
    MakeStamps();
    std::string catalogueParent = platform::ToSystemPath(argv[2]);
    if (!platform::EndsWithSeparator(catalogueParent)) catalogueParent += '\\';
    MakeTemplates(catalogueParent);
    MakeGradations();
    MakeGradationLists();
    MakeBrushTip();
    MakeMozaicPatterns();
    return gFailures == 0 ? 0 : 1;
}
