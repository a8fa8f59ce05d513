#pragma once
// The tools' colour: a stored definition (simple colour, gradation, texture
// or gradation preset, with an opacity) and the engine colour sources built
// from it; the tone definition of the palette; and the tagged stored forms
// the colour lists and the tool settings use.
#include <cstdint>
#include <memory>

#include "engine/core/color_values.h"
#include "engine/tools/compositions.h"
#include "generators/grad_definition.h"

namespace VQ {
class ARCBase;
class FBitmap;
class FBitmapSimpleColor;
class FBitmapGrad;
class FBitmapTexture;
}  // namespace VQ

// The colour of the colour dialogs as stored: form (0 or 3 RGB, 1 HSV,
// 2 CMYK), r, g, b (0-65535), h (degrees), s, v (percent), c, m, y, k;
// forms not computed hold -1. 44 bytes.
struct StoredColour {
    std::int32_t form = 0;
    std::int32_t r = 0, g = 0, b = 0;
    float h = -1.0f, s = -1.0f, v = -1.0f;
    std::int32_t c = -1, m = -1, y = -1, k = -1;

    static StoredColour Rgb(int red, int green, int blue);
    VQ::WRGBColor ToRGB() const;
    void Write(VQ::ARCBase& archive) const;
    void Read(VQ::ARCBase& archive);
    bool operator==(const StoredColour&) const = default;
};

// What the colour and the tone definitions share: the two colours, the
// two-colour gradation's shape and an owned texture with its scale, with
// the stored pieces both forms write in the same bytes.
struct TwoColourFill {
    TwoColourFill() = default;
    ~TwoColourFill();
    TwoColourFill(const TwoColourFill&) = delete;
    TwoColourFill& operator=(const TwoColourFill&) = delete;

    // reverse, mirror, bias, band ratio, band count, width distribution,
    // shape kind, interpolation.
    void WriteShape(VQ::ARCBase& archive) const;
    void ReadShape(VQ::ARCBase& archive);
    // The texture scale, the texture (only a texture-type fill carries its
    // layer) and the empty skip block that ends both forms.
    void WriteTextureTail(VQ::ARCBase& archive, bool textureType) const;
    void ReadTextureTail(VQ::ARCBase& archive);
    void CopyShapeFrom(const TwoColourFill& other);

    StoredColour draw = StoredColour::Rgb(0, 0, 0);
    StoredColour second = StoredColour::Rgb(65535, 65535, 65535);
    std::uint8_t reverse = 0;
    std::uint8_t mirror = 0;
    float bias = 0.5f;
    float bandRatio = 0.75f;
    std::int32_t bandCount = 1;
    std::int32_t widthDistribution = 0;
    std::int32_t shapeKind = 2;
    std::int32_t interpolation = 0;
    VQ::FBitmap* texture = nullptr;  // owned
    float textureScale = 1.0f;
};

// A gradation preset; its definition is not stored with the colour, so a
// stored one comes back without a definition.
using VQ::VemoGrad;

class DataColorParaBase {
public:
    enum Type : std::int32_t { TypeColour = 1, TypeGradation = 2, TypeTexture = 3, TypeReserved = 4, TypePreset = 5 };

    struct ColorParaBase : TwoColourFill {
        ColorParaBase() = default;
        ~ColorParaBase();
        ColorParaBase(const ColorParaBase&) = delete;
        ColorParaBase& operator=(const ColorParaBase&) = delete;
        bool Save(VQ::ARCBase& archive) const;
        // Reads the stored form; false on an error (what was read stays).
        bool Load(VQ::ARCBase& archive);
        // Copies another definition (texture and preset duplicated).
        void CopyFrom(const ColorParaBase& other);

        std::int32_t type = TypeColour;
        StoredColour back = StoredColour::Rgb(65535, 65535, 65535);
        std::int32_t opacity = 65535;
        VemoGrad* preset = nullptr;  // owned
    };

    explicit DataColorParaBase(std::int32_t type = TypeColour);
    virtual ~DataColorParaBase();
    DataColorParaBase(const DataColorParaBase&) = delete;
    DataColorParaBase& operator=(const DataColorParaBase&) = delete;

    bool Save(VQ::ARCBase& archive) const { return def_.Save(archive); }
    bool Load(VQ::ARCBase& archive) { return def_.Load(archive); }
    bool SetFrom(const ColorParaBase& definition);
    bool CopyTo(ColorParaBase& definition) const;
    const ColorParaBase& Definition() const { return def_; }
    std::int32_t GetType() const { return def_.type; }
    void SetType(std::int32_t type) { def_.type = type; }

    StoredColour GetDrawColor() const { return def_.draw; }
    void SetDrawColor(const StoredColour& c) { def_.draw = c; }
    StoredColour GetSecondColor() const { return def_.second; }
    void SetSecondColor(const StoredColour& c) { def_.second = c; }
    StoredColour GetBackColor() const { return def_.back; }
    void SetBackColor(const StoredColour& c) { def_.back = c; }
    void SetGradation(const StoredColour& draw, const StoredColour& second, std::uint8_t mirror, float bias,
                      float bandRatio, std::int32_t bandCount, std::int32_t widthDistribution, std::int32_t shapeKind,
                      std::int32_t interpolation, std::uint8_t reverse);
    VQ::FBitmap* GetGradationLayer() const;
    VQ::FBitmap* GetTextureLayer() const;
    VQ::FBitmap* GetTexture() const { return def_.texture; }
    // Takes the layer as the definition's texture and rebuilds the source.
    void SetTexture(VQ::FBitmap* layer, float scale);
    float GetTextureScale() const { return def_.textureScale; }
    void SetTextureScale(float scale) { def_.textureScale = scale; }
    VemoGrad* GetPreset() const { return presetSource_.get(); }

    VQ::WRGBColor GetDrawRGB() const { return def_.draw.ToRGB(); }
    VQ::WRGBColor GetSecondRGB() const { return def_.second.ToRGB(); }
    VQ::WRGBColor GetBackRGB() const { return def_.back.ToRGB(); }
    VQ::FBitmap* GetDrawLayer() const;
    VQ::FBitmap* GetSecondLayer() const;
    VQ::FBitmap* GetBackLayer() const;
    VQ::Pinsel::ComposeErase* GetEraseComposition() { return &erase_; }
    // What the painting tools paint with: the drawing colour, the
    // gradation or the texture by type; null otherwise.
    VQ::FBitmap* GetColorSource() const;
    VQ::FBitmap* GetBackgroundSource() const { return GetBackLayer(); }
    std::int32_t GetOpacity() const { return def_.opacity; }
    void SetOpacity(std::int32_t v) { def_.opacity = v; }

    // Rebuilds the background layer and the sources of the type.
    bool Rebuild();
    bool BuildColorLayers();
    bool BuildGradation();
    bool BuildTexture();
    bool BuildPreset();
    bool BuildBackLayer();

private:
    ColorParaBase def_;
    std::unique_ptr<VQ::FBitmapSimpleColor> drawLayer_, secondLayer_, backLayer_;
    std::unique_ptr<VQ::FBitmapGrad> gradation_;
    std::unique_ptr<VQ::FBitmapTexture> textureSource_;
    std::unique_ptr<VemoGrad> presetSource_;
    VQ::Pinsel::ComposeErase erase_;
};

// The tone definition of the palette: a gradation or a texture.
struct DataToneParaBase {
    struct ToneParaBase : TwoColourFill {
        ToneParaBase() = default;
        ToneParaBase(const ToneParaBase&) = delete;
        ToneParaBase& operator=(const ToneParaBase&) = delete;
        bool Save(VQ::ARCBase& archive) const;
        bool Load(VQ::ARCBase& archive);

        std::int32_t type = 2;
        std::uint8_t flag = 0;
    };
};

// The tagged forms: an int32 type, then the definition's (or record's) form.
std::unique_ptr<DataColorParaBase::ColorParaBase> ReadColorDefinition(VQ::ARCBase& archive);
bool WriteColorDefinition(const DataColorParaBase::ColorParaBase& definition, VQ::ARCBase& archive);
std::unique_ptr<DataColorParaBase> CreateColorRecord(std::int32_t type);
std::unique_ptr<DataColorParaBase> ReadColorRecord(VQ::ARCBase& archive);
bool WriteColorRecord(const DataColorParaBase& record, VQ::ARCBase& archive);
