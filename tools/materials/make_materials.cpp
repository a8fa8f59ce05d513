// Draws the program's own materials into a folder laid out like the program
// folder: background pictures (Back\Photo, Back\Texture, Back\Tile), frames
// (Frame\), stamps (Stamp\), label templates (Template\genre\part\theme\),
// the default gradations of the three gradation editors (Env\GradDefault.VGR)
// and the two- and four-colour editors' starting lists (Env\Grad2*.VGR,
// Env\Grad4.VGR) and the crayon's grain tip (Env\BrushDef.INI).
// Everything is procedural and written by the program's own writers, so it
// reads back with its readers. Usage: make_materials OUTPUT_FOLDER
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

#include "dialogs/gradation_file.h"
#include "dialogs/gradation_record.h"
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
#include "platform/atomic_file.h"
#include "platform/jpeg_coding.h"
#include "platform/w_global_env.h"
#include "platform/win_path.h"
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

VQ::ChannelValues Rgb(QRgb c) {
    VQ::ChannelValues v;
    v.Add(static_cast<std::uint16_t>(qRed(c) * 257));
    v.Add(static_cast<std::uint16_t>(qGreen(c) * 257));
    v.Add(static_cast<std::uint16_t>(qBlue(c) * 257));
    return v;
}

// Copies a picture into an engine layer; with a mask, alpha becomes the mask.
void CopyInto(VQ::FBitmap* layer, const QImage& image, bool withMask) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            layer->SetPixel({x, y}, Rgb(row[x]), false);
            if (withMask) layer->SetMaskValue({x, y}, static_cast<std::uint16_t>(qAlpha(row[x]) * 257), false);
        }
    }
}

// An engine picture file (".vqf") of one layer; transparent parts when the
// picture has alpha.
void WritePicture(const std::string& path, const QImage& image) {
    const bool mask = image.hasAlphaChannel();
    std::unique_ptr<VQ::FBitmapRoot> root(VQ::NewRootLayer(image.width(), image.height()));
    VQ::FBitmap* layer = VQ::NewRGBLayer(image.width(), image.height(), mask, false, 8);
    CopyInto(layer, image, mask);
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
QImage Paper(int size, QColor base, int grain, int fibres, unsigned seed) {
    QImage image = Canvas(size, size, false);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-grain, grain);
    for (int y = 0; y < size; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            const int n = noise(random);
            row[x] = qRgb(std::clamp(base.red() + n, 0, 255), std::clamp(base.green() + n, 0, 255),
                          std::clamp(base.blue() + n, 0, 255));
        }
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    std::uniform_real_distribution<double> at(0, size), turn(0, 6.2832), length(6, 24);
    for (int i = 0; i < fibres; ++i) {
        const double x = at(random), y = at(random), a = turn(random), l = length(random);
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

// A frame: opaque border, transparent middle.
QImage Frame(int kind, QColor colour) {
    const int s = 320;
    QImage image = Canvas(s, s, true);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (kind == 0) {
        p.setPen(QPen(colour, 10));
        p.drawRoundedRect(QRectF(10, 10, s - 20, s - 20), 24, 24);
    } else if (kind == 1) {
        p.setPen(QPen(colour, 8));
        p.drawRect(QRectF(8, 8, s - 16, s - 16));
        p.setPen(QPen(colour, 3));
        p.drawRect(QRectF(22, 22, s - 44, s - 44));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        for (int i = 0; i <= 16; ++i) {
            const double t = 12 + i * (s - 24) / 16.0;
            for (const QPointF c : {QPointF(t, 12), QPointF(t, s - 12), QPointF(12, t), QPointF(s - 12, t)})
                p.drawEllipse(c, 7, 7);
        }
    }
    return image;
}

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

struct Placeholder {
    const char* key;   // field key, replaced by the label's texts
    const char* text;  // the template's own text, CP932
    float x, y;        // start of the text line, in label pixels
};

// A text unit in the text layer named by its field key, made as the text
// tool makes one, centred on its point.
void AddText(VQ::FStroke::Basis& layer, const Placeholder& field, float size) {
    VQ::FStroke::AttributeSummary summary;
    summary.style.setMask = CharStyle::MaskAll;
    summary.style.size = size;
    summary.horizontalAlign = 1;
    summary.verticalAlign = 1;
    delete layer.InsertString({field.x, field.y}, field.text, &summary, field.key, false, false);
}

// A stamp as a picture object in the figure layer, centred on the point.
void AddStamp(VQ::FStroke::Basis& layer, int kind, float x, float y, int side) {
    const QImage image = Stamp(kind).scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    std::unique_ptr<VQ::FBitmap> picture(VQ::NewRGBLayer(side, side, true, false, 8));
    CopyInto(picture.get(), image, true);
    delete layer.InsertBitmap({x, y}, picture.get(), false, false);
}

void WriteTemplate(const std::string& path, int stamp, const QImage& background, const QImage& frame,
                   std::initializer_list<Placeholder> fields, const CLabelInfoData& texts) {
    const int w = background.width(), h = background.height();
    std::unique_ptr<VQ::FBitmapRoot> tree(MakeEmptyLabelTree(w, h));
    CopyInto(tree->GetChild(0), background, false);
    if (!frame.isNull()) CopyInto(tree->GetChild(1), frame.scaled(w, h), true);
    VQ::FStroke::Basis* figures = VectorContent(tree->GetChild(2));
    VQ::FStroke::Basis* words = VectorContent(tree->GetChild(3));
    if (!figures || !words) {
        ++gFailures;
        return;
    }
    // On a square (disc) label above the title, on a card at the right.
    if (w == h) AddStamp(*figures, stamp, w * 0.5f, h * 0.15f, h / 8);
    else AddStamp(*figures, stamp, w * 0.86f, h * 0.25f, h / 5);
    bool first = true;
    for (const Placeholder& f : fields) {
        AddText(*words, f, first ? h * 0.11f : h * 0.06f);
        first = false;
    }
    CLabelInfoData own = texts;
    if (WriteTemplateFile(path, tree.get(), &own, nullptr, true) != 1) {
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
    WritePicture(paper + Vqf(MatWhitePaper), Paper(160, QColor(246, 244, 238), 6, 40, 1));
    WritePicture(paper + Vqf(MatKraft), Paper(160, QColor(190, 150, 105), 10, 60, 2));
    WritePicture(paper + Vqf(MatRecycled), Paper(160, QColor(225, 222, 210), 12, 120, 3));

    const std::string tile = Folder(std::string("Back\\Tile\\") + MatTileSimple);
    WritePicture(tile + Vqf(MatCheck), Tile(0));
    WritePicture(tile + Vqf(MatDots), Tile(1));
    WritePicture(tile + Vqf(MatStripes), Tile(2));
}

void MakeFrames() {
    const std::string frames = Folder(std::string("Frame\\") + MatFrameSimple);
    WritePicture(frames + Vqf(MatLineFrame), Frame(0, QColor(40, 80, 160)));
    WritePicture(frames + Vqf(MatDoubleFrame), Frame(1, QColor(120, 60, 40)));
    WritePicture(frames + Vqf(MatDotFrame), Frame(2, QColor(220, 90, 120)));
}

void MakeStamps() {
    const std::string stamps = Folder(std::string("Stamp\\") + MatStampMarks);
    const char* names[] = {MatStar, MatHeart, MatNote, MatArrow};
    for (int i = 0; i < 4; ++i) WritePicture(stamps + Vqf(names[i]), Stamp(i));
}

void MakeTemplates() {
    CLabelInfoData disc;
    disc.title1.Assign(MatTitle);
    disc.artist1.Assign(MatArtist);
    disc.date.Assign(MatDate);
    const std::string cdGenre = std::string("Template\\") + TemplateCategoryFolder(0).Text() + "\\";
    // The disc label itself and the jacket front, the parts a disc sheet has most.
    const int cdPart = 4, jacketPart = 0;
    const std::string cd = cdGenre + LabelPartName(0, cdPart) + "\\";
    const int s = 360;
    const std::string cdSimple = Folder(cd + MatThemeSimple);
    WriteTemplate(cdSimple + Vla(MatBlue), 2,
                  Gradient(s, s, {{0, QColor(40, 110, 200)}, {1, QColor(200, 230, 250)}}, false), QImage(),
                  {{"-title1", MatTitle, s * 0.5f, s * 0.32f}, {"-artist1", MatArtist, s * 0.5f, s * 0.62f},
                   {"-date", MatDate, s * 0.5f, s * 0.72f}},
                  disc);
    const std::string cdColour = Folder(cd + MatThemeColour);
    WriteTemplate(cdColour + Vla(MatOrange), 0,
                  Gradient(s, s, {{0, QColor(255, 220, 120)}, {0.5, QColor(240, 110, 60)}, {1, QColor(160, 40, 90)}},
                           true),
                  Frame(2, QColor(255, 255, 255)),
                  {{"-title1", MatTitle, s * 0.5f, s * 0.32f}, {"-artist1", MatArtist, s * 0.5f, s * 0.62f}}, disc);
    const std::string jacket = Folder(cdGenre + LabelPartName(0, jacketPart) + "\\" + MatThemeSimple);
    WriteTemplate(jacket + Vla(MatGreen), 1, Paper(s, QColor(220, 240, 215), 6, 80, 4), Frame(1, QColor(60, 120, 70)),
                  {{"-title1", MatTitle, s * 0.5f, s * 0.32f}, {"-artist1", MatArtist, s * 0.5f, s * 0.62f}}, disc);

    // Business cards: 91 x 55 mm, landscape; their texts come from the user's own details.
    const std::string cardGenre = TemplateCategoryFolder(16).Text();
    const std::string card = std::string("Template\\") + cardGenre + "\\" + cardGenre.substr(2) + "\\";
    const int cw = 364, ch = 220;
    CLabelInfoData none;
    const std::initializer_list<Placeholder> cardFields = {{"-company", MatCompany, cw * 0.5f, ch * 0.25f},
                                                           {"-charge", MatName, cw * 0.5f, ch * 0.45f},
                                                           {"-tel", MatTel, cw * 0.5f, ch * 0.66f},
                                                           {"-mail", MatMail, cw * 0.5f, ch * 0.79f}};
    const std::string cardSimple = Folder(card + MatThemeSimple);
    WriteTemplate(cardSimple + Vla(MatBlue), 3, Paper(cw, QColor(246, 244, 238), 5, 30, 5).copy(0, 0, cw, ch),
                  Frame(0, QColor(40, 80, 160)), cardFields, none);
    const std::string cardColour = Folder(card + MatThemeColour);
    WriteTemplate(cardColour + Vla(MatGreen), 0,
                  Gradient(cw, ch, {{0, QColor(200, 245, 225)}, {1, QColor(250, 255, 250)}}, true), QImage(), cardFields,
                  none);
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_materials OUTPUT_FOLDER\n");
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
    MakeTemplates();
    MakeGradations();
    MakeGradationLists();
    MakeBrushTip();
    return gFailures == 0 ? 0 : 1;
}
