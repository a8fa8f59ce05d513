/*
 * Implements the four fills and how they are stored and drawn. Save writes the kind and then the
 * subclass's SaveData. Load checks the stored kind before LoadData, while ReadFill reads the kind
 * first and picks the class to build. Plain and two-colour fills draw through engine layers or a
 * painter fill over white paper, a texture draws from a cached thumbnail, and a preset renders
 * into a QImage. The preset class overrides neither SaveData nor LoadData, so only its kind is
 * stored.
 */
#include "palettes/colours/colour_fill.h"

#include <algorithm>
#include <cmath>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/display/display_conversion.h"
#include "engine/filters/fbitmap_grad.h"
#include "engine/filters/gradation_ramp.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/pixels/pix_blk.h"
#include "palettes/records/archive_step.h"
#include "ui/wdc.h"

namespace colour_fill {

// Builds one white 16-bit block on first use and shares it across all three planes. The returned
// reference stays valid for the rest of the program.
const VQ::DCBackground& White() {
    static const VQ::PixBlk16 white(0xFFFF);
    static const VQ::DCBackground paper{&white, &white, &white};
    return paper;
}

// Draws an engine layer with its top-left at (x, y) through a WDC wrapped around the painter, over
// the white background.
void DrawLayer(QPainter& painter, VQ::FBitmap* layer, int x, int y) {
    VQ::WDC dc(painter);
    dc.DrawBitmap({x, y}, layer, White(), true, 0, false, 0, nullptr);
}

// A channel record: count, the values, then 0 and 32; more than four values
// do not fit a fill.
void WriteChannels(VQ::ARCBase& archive, const VQ::ChannelValues& c) {
    // Writes exactly c.count values as signed shorts. ReadChannels casts them back, so 65535 goes
    // out as -1 and comes back as 65535.
    archive.WriteInt(c.count);
    for (int i = 0; i < c.count; ++i) archive.WriteShort(static_cast<std::int16_t>(c.values[i]));
    archive.WriteInt(0);
    archive.WriteInt(32);
}

void ReadChannels(VQ::ARCBase& archive, VQ::ChannelValues& c) {
    std::int32_t count = 0;
    archive.ReadInt(count);
    // A negative count, or one above kMax, throws before any value is read, so values[] is never
    // indexed past its size.
    if (count < 0 || count > VQ::ChannelValues::kMax) VQ::VQGlobal::Throw(VQ::ErrBadData);
    c.count = count;
    for (int i = 0; i < count; ++i) {
        std::int16_t v = 0;
        archive.ReadShort(v);
        c.values[i] = static_cast<std::uint16_t>(v);
    }
    // The two trailing ints, written as 0 and 32, are read and thrown away.
    std::int32_t skipped[2];
    archive.ReadInt(skipped[0]);
    archive.ReadInt(skipped[1]);
}

}  // namespace colour_fill

// ---- base -------------------------------------------------------------------------

bool CColorBase::Save(VQ::ARCBase& archive) const {
    // ArchiveStepSucceeds turns a thrown engine error into false. The kind goes first so that Load
    // and ReadFill can check it or choose a class by it.
    return ArchiveStepSucceeds([&] {
        archive.WriteInt(kind);
        SaveData(archive);
    });
}

bool CColorBase::Load(VQ::ARCBase& archive) {
    return ArchiveStepSucceeds([&] {
        std::int32_t stored = 0;
        archive.ReadInt(stored);
        // A stored kind that differs from this object's kind throws before any fill data is read.
        if (stored != kind) VQ::VQGlobal::Throw(VQ::ErrBadData);
        LoadData(archive);
    });
}

// The base draws nothing, so a kind without an override leaves the rectangle as it was.
void CColorBase::Draw(QPainter&, const QRect&, bool) {}

// Unlike Load, it catches errors itself. A fill whose data fails partway through is dropped and
// null is returned.
std::unique_ptr<CColorBase> CColorBase::ReadFill(VQ::ARCBase& archive) {
    std::int32_t stored = 0;
    try {
        archive.ReadInt(stored);
    } catch (VQ::Err) {
        return nullptr;
    }
    std::unique_ptr<CColorBase> fill;
    switch (stored) {
    case KindSimple: fill = std::make_unique<CColorSimple>(); break;
    case KindGrad: fill = std::make_unique<CColorGrad>(); break;
    case KindTexture: fill = std::make_unique<CColorTexture>(); break;
    case KindPreset: fill = std::make_unique<CColorVemoGrad>(); break;
    // Kinds other than 1, 2, 3 and 6 return null at once, without reading further.
    default: return nullptr;
    }
    try {
        fill->LoadData(archive);
    } catch (VQ::Err) {
        return nullptr;
    }
    return fill;
}

QColor DisplayQColor(std::uint16_t red, std::uint16_t green, std::uint16_t blue) {
    // Keeps only each channel's high byte and packs red low, green in the middle and blue high.
    // For example, red 0xABCD gives 0xAB in the lowest byte. The value then passes through
    // DisplayColor.
    const std::uint32_t bgr = VQ::DisplayColor(static_cast<std::uint32_t>(red >> 8 | (green >> 8) << 8 | (blue >> 8) << 16), -1);
    return VQ::ToQColor(bgr);
}

// ---- plain colour -----------------------------------------------------------------

CColorSimple::CColorSimple(std::uint32_t redGreen, std::uint32_t blueAlpha)
    : CColorBase(KindSimple),
      channels{static_cast<std::uint16_t>(redGreen & 0xFFFF), static_cast<std::uint16_t>(redGreen >> 16),
               static_cast<std::uint16_t>(blueAlpha & 0xFFFF), static_cast<std::uint16_t>(blueAlpha >> 16)} {}

void CColorSimple::Draw(QPainter& painter, const QRect& rect, bool) {
    // channels[3], the alpha, is not used, so the fill is always opaque.
    painter.fillRect(rect, DisplayQColor(channels[0], channels[1], channels[2]));
}

void CColorSimple::SaveData(VQ::ARCBase& archive) const {
    // Writes red, green, blue, alpha in that order as signed shorts. LoadData reads them back in
    // the same order.
    for (std::uint16_t v : channels) archive.WriteShort(static_cast<std::int16_t>(v));
}

void CColorSimple::LoadData(VQ::ARCBase& archive) {
    for (std::uint16_t& v : channels) {
        std::int16_t s = 0;
        archive.ReadShort(s);
        v = static_cast<std::uint16_t>(s);
    }
}

// ---- gradation --------------------------------------------------------------------

std::unique_ptr<VQ::FBitmap> GradFillLayer(const CColorGrad& fill, int w, int h) {
    // A zero or negative size yields null, and CColorGrad::Draw then draws nothing.
    if (w < 1 || h < 1) return nullptr;
    // colourB is passed before colourA. A null ramp makes the whole layer null.
    VQ::FBitmap* ramp = VQ::GradationRamp::Build(fill.colourB, fill.colourA, fill.mirror != 0, fill.bias, fill.ratio,
                                                 fill.bandCount, fill.widthDistribution, fill.colourModel, 512);
    if (!ramp) return nullptr;
    auto layer = std::make_unique<VQ::FBitmapGrad>(w, h, 0);
    layer->Init(nullptr);
    // The ramp becomes plane 0 of a w x h gradation layer.
    layer->SetPlane(0, ramp);
    layer->filtered = false;
    // Uses integer halves, so w = 101 gives cx = 50. quarter is h / 4, used as the ellipse and
    // rectangle extent.
    const float cx = static_cast<float>(w / 2), cy = static_cast<float>(h / 2);
    const float fw = static_cast<float>(w), quarter = static_cast<float>(h / 4);
    // Any shape outside 2..8 is drawn as linear (2), and shape 8 is drawn the same as 6.
    const int shape = fill.shape >= 2 && fill.shape <= 8 ? fill.shape : 2;
    switch (shape) {
    case 3: layer->SetKind(3), layer->SetCircle({cx, cy}, {fw, cy}); break;
    case 4: layer->SetKind(4), layer->SetEllipse({cx, cy}, {fw, quarter}); break;
    case 5: layer->SetKind(5), layer->SetSquare({cx, cy}, static_cast<float>(w / 2)); break;
    case 6:
    case 8: layer->SetKind(6), layer->SetRectangle({cx, cy}, {fw, quarter}); break;
    case 7: layer->SetKind(7), layer->SetConical({cx, cy}, {fw, cy}); break;
    // The linear case runs from the left edge at mid-height to the right edge at mid-height.
    default: layer->SetKind(2), layer->SetLinear({0.0f, cy}, {fw, cy}); break;
    }
    return layer;
}

void CColorGrad::Draw(QPainter& painter, const QRect& rect, bool) {
    // Builds a fresh layer on every call and frees it when the statement ends; nothing is cached.
    if (auto layer = GradFillLayer(*this, rect.width(), rect.height()))
        colour_fill::DrawLayer(painter, layer.get(), rect.left(), rect.top());
}

CColorBase::Rgba16 CColorGrad::GetColor() const {
    // Takes only colourA's first three channels, always opaque, and ignores colourB. Channels
    // colourA does not have stay 0: a count of 1 with value v gives (v, 0, 0, 65535).
    Rgba16 out{0, 0, 0, 65535};
    for (int k = 0; k < 3; ++k)
        if (colourA.count > k) out[static_cast<std::size_t>(k)] = colourA.values[k];
    return out;
}

void CColorGrad::SaveData(VQ::ARCBase& archive) const {
    colour_fill::WriteChannels(archive, colourA);
    colour_fill::WriteChannels(archive, colourB);
    archive.WriteByte(mirror);
    archive.WriteFloat(bias);
    archive.WriteFloat(ratio);
    // After the two channel records come mirror, bias, ratio and then four ints. LoadData reads
    // them in the same order, so the two must change together.
    for (std::int32_t v : {bandCount, widthDistribution, shape, colourModel}) archive.WriteInt(v);
}

void CColorGrad::LoadData(VQ::ARCBase& archive) {
    colour_fill::ReadChannels(archive, colourA);
    colour_fill::ReadChannels(archive, colourB);
    archive.ReadByte(mirror);
    archive.ReadFloat(bias);
    archive.ReadFloat(ratio);
    for (std::int32_t* v : {&bandCount, &widthDistribution, &shape, &colourModel}) archive.ReadInt(*v);
}

// ---- texture ----------------------------------------------------------------------

CColorTexture::CColorTexture() : CColorBase(KindTexture) {}

CColorTexture::~CColorTexture() {
    // The object owns both bitmaps and frees both here.
    delete thumbnail_;
    delete texture_;
}

void CColorTexture::SetTexture(VQ::FBitmap* layer) {
    delete thumbnail_;
    thumbnail_ = nullptr;
    // Passing the current texture again keeps it but still drops the thumbnail. A different layer
    // frees the old one and takes its place.
    if (layer != texture_) delete texture_;
    texture_ = layer;
}

VQ::FBitmap* CColorTexture::Thumbnail() {
    // Returns the cached thumbnail if there is one, or null when there is no texture.
    if (thumbnail_ || !texture_) return thumbnail_;
    const int w = texture_->width, h = texture_->height;
    if (w >= 64 && h >= 32) {
        // s takes the larger of the two ratios: a 640 x 320 texture gives max(0.05, 0.2) = 0.2, so
        // a 128 x 64 thumbnail.
        const double s = std::max(32.0 / w, 64.0 / h);
        thumbnail_ = texture_->Resize(static_cast<int>(w * s), static_cast<int>(h * s), false, 0, nullptr, 0, 0);
    } else {
        // Smaller textures are copied at their own size. The thumbnail is always a separate
        // bitmap, which lets SetTexture free it on its own.
        thumbnail_ = texture_->Duplicate(false);
    }
    return thumbnail_;
}

void CColorTexture::Draw(QPainter& painter, const QRect& rect, bool tile) {
    VQ::FBitmap* thumb = Thumbnail();
    if (!thumb || rect.width() < 1 || rect.height() < 1) return;
    // Without tiling, the thumbnail is stretched to the whole rectangle. The stretched copy is
    // freed on return.
    if (!tile) {
        std::unique_ptr<VQ::FBitmap> fitted(thumb->Resize(rect.width(), rect.height(), false, 0, nullptr, 0, 0));
        if (fitted) colour_fill::DrawLayer(painter, fitted.get(), rect.left(), rect.top());
        return;
    }
    // f is the larger of the width and height ratios, capped at 1. A 128 x 64 thumbnail in a 32 x
    // 32 rectangle gives max(0.25, 0.5) = 0.5, so 64 x 32 tiles.
    const double f = std::min(1.0, std::max(static_cast<double>(rect.width()) / thumb->width,
                                            static_cast<double>(rect.height()) / thumb->height));
    // Each tile side is kept to at least 1, so the tiling loops always step forward.
    const int tw = std::max(1, static_cast<int>(thumb->width * f)), th = std::max(1, static_cast<int>(thumb->height * f));
    std::unique_ptr<VQ::FBitmap> piece(thumb->Resize(tw, th, false, 0, nullptr, 0, 0));
    if (!piece) return;
    for (int x = 0; x < rect.width(); x += tw)
        for (int y = 0; y < rect.height(); y += th)
            colour_fill::DrawLayer(painter, piece.get(), rect.left() + x, rect.top() + y);
}

void CColorTexture::SaveData(VQ::ARCBase& archive) const {
    // A texture fill with no texture throws, which makes Save return false.
    if (!texture_) VQ::VQGlobal::Throw(VQ::ErrBadData);
    texture_->Write(archive, nullptr, nullptr, nullptr);
}

void CColorTexture::LoadData(VQ::ARCBase& archive) {
    // SetTexture(nullptr) frees the old texture and thumbnail first. The freshly read layer is
    // then taken with no thumbnail, so one is made on the next draw.
    SetTexture(nullptr);
    texture_ = VQ::FBitmap::ReadNode(archive, nullptr, nullptr);
}

// ---- preset -----------------------------------------------------------------------

void CColorVemoGrad::Draw(QPainter& painter, const QRect& rect, bool) {
    // A preset without a definition draws nothing.
    if (const VQ::GradDefinition* d = preset.Definition())
        DrawToolGradation(*d, painter, rect.left(), rect.top(), rect.width(), rect.height());
}

QImage ToolGradationImage(const VQ::GradDefinition& definition, int w, int h) {
    // A zero size or a failed allocation returns a null image, which DrawToolGradation skips.
    if (w < 1 || h < 1) return {};
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull()) return {};
    VQ::ToolGradation renderer;
    renderer.Set(definition.stops, definition.kind, definition.angle, definition.param2, w, h);
    // The renderer writes 32-bit pixels using the image's own row stride.
    renderer.RenderXRGB(reinterpret_cast<std::uint32_t*>(image.bits()), image.bytesPerLine());
    return image;
}

void DrawToolGradation(const VQ::GradDefinition& definition, QPainter& painter, int x, int y, int w, int h) {
    const QImage image = ToolGradationImage(definition, w, h);
    if (!image.isNull()) painter.drawImage(x, y, image);
}
