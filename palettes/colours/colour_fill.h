#pragma once
// The fills the swatches and sample grids show: a plain colour, a two-colour
// gradation, a texture or a gradation preset. Each draws itself into a
// rectangle, answers a representative colour and stores itself.
#include <array>
#include <cstdint>
#include <memory>

#include <QPainter>
#include <QRect>

#include "engine/core/color_values.h"
#include "generators/grad_definition.h"

namespace VQ {
class ARCBase;
class FBitmap;
}  // namespace VQ

class CColorBase {
public:
    enum Kind : std::int32_t { KindSimple = 1, KindGrad = 2, KindTexture = 3, KindPreset = 6 };
    using Rgba16 = std::array<std::uint16_t, 4>;

    explicit CColorBase(std::int32_t kind) : kind(kind) {}
    virtual ~CColorBase() = default;
    CColorBase(const CColorBase&) = delete;
    CColorBase& operator=(const CColorBase&) = delete;

    // The kind, then the kind's own bytes; false on an engine error (what
    // was read stays).
    bool Save(VQ::ARCBase& archive) const;
    bool Load(VQ::ARCBase& archive);
    std::int32_t GetKind() const { return kind; }
    virtual void Draw(QPainter& painter, const QRect& rect, bool tile);
    // Opaque black unless the fill has a colour of its own.
    virtual Rgba16 GetColor() const { return {0, 0, 0, 65535}; }
    virtual VQ::VemoGrad* GetPreset() { return nullptr; }

    // A fill of a stored kind, read from the archive; null for an unknown
    // kind or a failed read.
    static std::unique_ptr<CColorBase> ReadFill(VQ::ARCBase& archive);

protected:
    virtual void SaveData(VQ::ARCBase&) const {}
    virtual void LoadData(VQ::ARCBase&) {}

    std::int32_t kind;
};

class CColorSimple : public CColorBase {
public:
    // red | green << 16, blue | alpha << 16.
    CColorSimple(std::uint32_t redGreen = 0, std::uint32_t blueAlpha = 0xFFFF0000u);
    void Draw(QPainter& painter, const QRect& rect, bool tile) override;
    Rgba16 GetColor() const override { return channels; }

    Rgba16 channels;

protected:
    void SaveData(VQ::ARCBase& archive) const override;
    void LoadData(VQ::ARCBase& archive) override;
};

class CColorGrad : public CColorBase {
public:
    CColorGrad() : CColorBase(KindGrad) {}
    void Draw(QPainter& painter, const QRect& rect, bool tile) override;
    Rgba16 GetColor() const override;

    VQ::ChannelValues colourA, colourB;
    std::uint8_t mirror = 0;
    float bias = 0.5f;
    float ratio = 0.75f;
    std::int32_t bandCount = 1;
    std::int32_t widthDistribution = 0;
    std::int32_t shape = 2;
    std::int32_t colourModel = 0;

protected:
    void SaveData(VQ::ARCBase& archive) const override;
    void LoadData(VQ::ARCBase& archive) override;
};

class CColorTexture : public CColorBase {
public:
    CColorTexture();
    ~CColorTexture() override;
    void Draw(QPainter& painter, const QRect& rect, bool tile) override;
    // Takes the layer; the thumbnail is made again on the next drawing.
    void SetTexture(VQ::FBitmap* layer);
    VQ::FBitmap* Texture() const { return texture_; }
    // Made once: textures of at least 64 x 32 scaled by max(32 / w, 64 / h),
    // smaller ones duplicated.
    VQ::FBitmap* Thumbnail();

protected:
    void SaveData(VQ::ARCBase& archive) const override;
    void LoadData(VQ::ARCBase& archive) override;

private:
    VQ::FBitmap* texture_ = nullptr;
    VQ::FBitmap* thumbnail_ = nullptr;
};

class CColorVemoGrad : public CColorBase {
public:
    CColorVemoGrad() : CColorBase(KindPreset) {}
    void Draw(QPainter& painter, const QRect& rect, bool tile) override;
    VQ::VemoGrad* GetPreset() override { return &preset; }

    VQ::VemoGrad preset;
};

// A gradation definition painted into a rectangle, pixel for pixel as the
// renderer's colour answers.
void DrawToolGradation(const VQ::GradDefinition& definition, QPainter& painter, int x, int y, int w, int h);
QImage ToolGradationImage(const VQ::GradDefinition& definition, int w, int h);
// A colour as the screen shows it: high bytes through the display correction.
QColor DisplayQColor(std::uint16_t red, std::uint16_t green, std::uint16_t blue);
// The gradation layer of a two-colour fill over w x h with its shape (any
// shape outside 2..8 is linear), or null when the colours do not match.
std::unique_ptr<VQ::FBitmap> GradFillLayer(const CColorGrad& fill, int w, int h);
