/*
 * Stores colours, fill definitions and tone definitions through an archive, and turns a colour
 * record's definition into engine layers. A StoredColour carries a form, RGB, three HSV floats and
 * CMYK. Two-colour fills add shape fields and a texture tail, and the texture layer itself is
 * written only for texture-type definitions. DataColorParaBase keeps one definition and builds
 * from it flat back, draw and second layers, a gradation ramp, a scaled texture or a preset copy,
 * with Rebuild choosing by type. The tagged readers and writers put a type int before a definition
 * or a record.
 */
#include "palettes/records/colour_data.h"

#include <algorithm>
#include <cmath>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/filters/fbitmap_grad.h"
#include "engine/filters/gradation_ramp.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_texture.h"
#include "palettes/records/archive_step.h"

namespace {

// Clamps to the 16-bit channel range: -5 gives 0 and 70000 gives 65535.
std::uint16_t ColourChannel(std::int32_t v) { return static_cast<std::uint16_t>(std::clamp(v, 0, 65535)); }

// A flat-colour layer of the colour: CMYK for the CMYK form, else RGB.
std::unique_ptr<VQ::FBitmapSimpleColor> FlatColourLayer(const StoredColour& c) {
    auto layer = std::make_unique<VQ::FBitmapSimpleColor>(c.ToRGB());
    // The CMYK colour is set after the RGB layer is made, with each channel clamped the same way.
    if (c.form == 2)
        layer->SetColorCMYK(VQ::WCMYKColor(ColourChannel(c.c), ColourChannel(c.m), ColourChannel(c.y),
                                           ColourChannel(c.k)));
    return layer;
}

VQ::FBitmap* DuplicateLayer(VQ::FBitmap* layer) {
    // A null layer gives null; otherwise a copy with default options.
    return layer ? layer->CreateCopy(VQ::FBitmap::CopyOptions{}, nullptr) : nullptr;
}

// The texture flag and the layer node; only texture definitions with a
// texture carry one.
void WriteColourTexture(VQ::ARCBase& archive, std::int32_t type, VQ::FBitmap* texture) {
    // Any other type, or a missing texture, writes flag 0 alone, and the reader then answers null.
    const bool with = type == DataColorParaBase::TypeTexture && texture;
    archive.WriteByte(with ? 1 : 0);
    if (with) texture->Write(archive, nullptr, nullptr, nullptr);
}

VQ::FBitmap* ReadColourTexture(VQ::ARCBase& archive) {
    std::uint8_t flag = 0;
    archive.ReadByte(flag);
    // Any flag other than 1 reads no node.
    return flag == 1 ? VQ::FBitmap::ReadNode(archive, nullptr, nullptr) : nullptr;
}

}  // namespace

StoredColour StoredColour::Rgb(int red, int green, int blue) {
    StoredColour c;
    c.r = red;
    c.g = green;
    c.b = blue;
    return c;
}

VQ::WRGBColor StoredColour::ToRGB() const { return VQ::WRGBColor(ColourChannel(r), ColourChannel(g), ColourChannel(b)); }

void StoredColour::Write(VQ::ARCBase& archive) const {
    // Four ints, three floats, four ints; Read follows exactly the same order.
    for (std::int32_t v : {form, r, g, b}) archive.WriteInt(v);
    for (float f : {h, s, v}) archive.WriteFloat(f);
    for (std::int32_t v : {c, m, y, k}) archive.WriteInt(v);
}

void StoredColour::Read(VQ::ARCBase& archive) {
    for (std::int32_t* v : {&form, &r, &g, &b}) archive.ReadInt(*v);
    for (float* f : {&h, &s, &v}) archive.ReadFloat(*f);
    for (std::int32_t* v : {&c, &m, &y, &k}) archive.ReadInt(*v);
}

// ---- shared fill fields -------------------------------------------------------------

TwoColourFill::~TwoColourFill() { delete texture; }

void TwoColourFill::WriteShape(VQ::ARCBase& archive) const {
    // WriteShape and ReadShape must keep the same field order: two bytes, two floats, four ints.
    archive.WriteByte(reverse);
    archive.WriteByte(mirror);
    archive.WriteFloat(bias);
    archive.WriteFloat(bandRatio);
    for (std::int32_t v : {bandCount, widthDistribution, shapeKind, interpolation}) archive.WriteInt(v);
}

void TwoColourFill::ReadShape(VQ::ARCBase& archive) {
    archive.ReadByte(reverse);
    archive.ReadByte(mirror);
    archive.ReadFloat(bias);
    archive.ReadFloat(bandRatio);
    for (std::int32_t* v : {&bandCount, &widthDistribution, &shapeKind, &interpolation}) archive.ReadInt(*v);
}

void TwoColourFill::WriteTextureTail(VQ::ARCBase& archive, bool textureType) const {
    archive.WriteFloat(textureScale);
    WriteColourTexture(archive, textureType ? DataColorParaBase::TypeTexture : 0, texture);
    // ReadTextureTail does not read this 0; the definition Loads consume it through SkipBlock.
    archive.WriteInt(0);
}

void TwoColourFill::ReadTextureTail(VQ::ARCBase& archive) {
    archive.ReadFloat(textureScale);
    delete texture;
    // The old texture is freed and the pointer cleared before reading, so a throwing read leaves
    // null rather than a freed pointer.
    texture = nullptr;
    texture = ReadColourTexture(archive);
}

void TwoColourFill::CopyShapeFrom(const TwoColourFill& o) {
    // Copies the colours, the shape and the scale but not the texture; CopyFrom handles the
    // texture itself.
    draw = o.draw;
    second = o.second;
    reverse = o.reverse;
    mirror = o.mirror;
    bias = o.bias;
    bandRatio = o.bandRatio;
    bandCount = o.bandCount;
    widthDistribution = o.widthDistribution;
    shapeKind = o.shapeKind;
    interpolation = o.interpolation;
    textureScale = o.textureScale;
}

// ---- definition -------------------------------------------------------------------

DataColorParaBase::ColorParaBase::~ColorParaBase() { delete preset; }

bool DataColorParaBase::ColorParaBase::Save(VQ::ARCBase& archive) const {
    return ArchiveStepSucceeds([&] {
        archive.WriteInt(type);
        draw.Write(archive);
        second.Write(archive);
        back.Write(archive);
        WriteShape(archive);
        archive.WriteInt(opacity);
        WriteTextureTail(archive, type == TypeTexture);
    });
}

bool DataColorParaBase::ColorParaBase::Load(VQ::ARCBase& archive) {
    return ArchiveStepSucceeds([&] {
        std::int32_t t = 0;
        archive.ReadInt(t);
        // Types outside 1-5 come from elsewhere.
        if (t < TypeColour || t > TypePreset) VQ::VQGlobal::Throw(VQ::ErrBadData);
        // The type is stored only after the range check passes.
        type = t;
        draw.Read(archive);
        second.Read(archive);
        back.Read(archive);
        ReadShape(archive);
        archive.ReadInt(opacity);
        ReadTextureTail(archive);
        delete preset;
        // A preset definition gets a fresh default VemoGrad, because the stored form carries no
        // preset data.
        preset = type == TypePreset ? new VemoGrad() : nullptr;
        archive.SkipBlock();
    });
}

void DataColorParaBase::ColorParaBase::CopyFrom(const ColorParaBase& o) {
    // Without this, a self-copy would delete its own texture before duplicating it.
    if (&o == this) return;
    type = o.type;
    CopyShapeFrom(o);
    back = o.back;
    opacity = o.opacity;
    delete texture;
    // Only a texture type keeps a duplicated texture and only a preset type a copied preset; other
    // types drop both.
    texture = type == TypeTexture ? DuplicateLayer(o.texture) : nullptr;
    delete preset;
    preset = type == TypePreset && o.preset ? new VemoGrad(*o.preset) : nullptr;
}

// ---- record -----------------------------------------------------------------------

DataColorParaBase::DataColorParaBase(std::int32_t type) {
    def_.type = type;
    // Back and colour layers are built for every type. An engine error leaves all three layers
    // null instead of escaping the constructor.
    try {
        BuildBackLayer();
        BuildColorLayers();
    } catch (VQ::Err) {
        drawLayer_.reset();
        secondLayer_.reset();
        backLayer_.reset();
    }
}

DataColorParaBase::~DataColorParaBase() = default;

bool DataColorParaBase::SetFrom(const ColorParaBase& definition) {
    // Always answers true; the copy itself cannot fail.
    def_.CopyFrom(definition);
    return true;
}

bool DataColorParaBase::CopyTo(ColorParaBase& definition) const {
    definition.CopyFrom(def_);
    return true;
}

void DataColorParaBase::SetGradation(const StoredColour& draw, const StoredColour& second, std::uint8_t mirror,
                                     float bias, float bandRatio, std::int32_t bandCount,
                                     std::int32_t widthDistribution, std::int32_t shapeKind,
                                     std::int32_t interpolation, std::uint8_t reverse) {
    def_.draw = draw;
    def_.second = second;
    def_.mirror = mirror;
    def_.bias = bias;
    def_.bandRatio = bandRatio;
    def_.bandCount = bandCount;
    def_.widthDistribution = widthDistribution;
    def_.shapeKind = shapeKind;
    def_.interpolation = interpolation;
    def_.reverse = reverse;
}

VQ::FBitmap* DataColorParaBase::GetGradationLayer() const { return gradation_.get(); }
VQ::FBitmap* DataColorParaBase::GetTextureLayer() const { return textureSource_.get(); }
VQ::FBitmap* DataColorParaBase::GetDrawLayer() const { return drawLayer_.get(); }
VQ::FBitmap* DataColorParaBase::GetSecondLayer() const { return secondLayer_.get(); }
VQ::FBitmap* DataColorParaBase::GetBackLayer() const { return backLayer_.get(); }

void DataColorParaBase::SetTexture(VQ::FBitmap* layer, float scale) {
    def_.textureScale = scale;
    // The record takes ownership of the layer and deletes the previous one unless it is the same
    // layer. Passing null clears the texture, and the texture source is rebuilt either way.
    if (layer != def_.texture) {
        delete def_.texture;
        def_.texture = layer;
    }
    BuildTexture();
}

VQ::FBitmap* DataColorParaBase::GetColorSource() const {
    switch (def_.type) {
    // A preset or any other type has no colour source and answers null.
    case TypeColour: return drawLayer_.get();
    case TypeGradation: return gradation_.get();
    case TypeTexture: return textureSource_.get();
    default: return nullptr;
    }
}

bool DataColorParaBase::Rebuild() {
    try {
        // The back layer is rebuilt first for every type. An engine error answers false, and an
        // unknown type answers true.
        BuildBackLayer();
        switch (def_.type) {
        case TypeColour: return BuildColorLayers();
        case TypeGradation: return BuildGradation();
        case TypeTexture: return BuildTexture();
        case TypePreset: return BuildPreset();
        default: return true;
        }
    } catch (VQ::Err) {
        return false;
    }
}

bool DataColorParaBase::BuildBackLayer() {
    backLayer_ = FlatColourLayer(def_.back);
    // The erase source points into backLayer_, so it is re-pointed each time that layer is
    // replaced.
    erase_.eraseSource = backLayer_.get();
    return true;
}

bool DataColorParaBase::BuildColorLayers() {
    drawLayer_ = FlatColourLayer(def_.draw);
    secondLayer_ = FlatColourLayer(def_.second);
    return true;
}

bool DataColorParaBase::BuildGradation() {
    gradation_.reset();
    // Without reverse the ramp runs from the second colour to the draw colour; reverse swaps them.
    const StoredColour& a = def_.reverse ? def_.draw : def_.second;
    const StoredColour& b = def_.reverse ? def_.second : def_.draw;
    VQ::ChannelValues first, second;
    first.SetRGB(a.ToRGB());
    second.SetRGB(b.ToRGB());
    VQ::FBitmap* ramp = VQ::GradationRamp::Build(first, second, def_.mirror != 0, def_.bias, def_.bandRatio,
                                                 def_.bandCount, def_.widthDistribution, def_.interpolation, 512);
    // The old gradation was already dropped, so a failed ramp leaves no gradation at all.
    if (!ramp) return false;
    auto layer = std::make_unique<VQ::FBitmapGrad>();
    layer->Init(nullptr);
    layer->SetPlane(0, ramp);
    layer->SetKind(def_.shapeKind);
    gradation_ = std::move(layer);
    return true;
}

bool DataColorParaBase::BuildTexture() {
    // The old source is dropped first; with no texture the source stays null and the answer is
    // true.
    textureSource_.reset();
    VQ::FBitmap* texture = def_.texture;
    if (!texture) return true;
    // Each side at least one pixel, however small the scale.
    const double scale = std::isfinite(def_.textureScale) ? def_.textureScale : 1.0;
    const auto side = [&](int n) {
        // Example: width 100 at scale 0.004 truncates to 0 and is raised to 1, and scale 200 gives
        // 20000, held to 16384. A NaN scale counts as 1, giving 100.
        const double v = std::trunc(n * scale);
        return static_cast<int>(std::clamp(v, 1.0, 16384.0));
    };
    VQ::FBitmap* resized = texture->Resize(side(texture->width), side(texture->height), false, 0, nullptr, 0, 0);
    if (!resized) return false;
    auto source = std::make_unique<VQ::FBitmapTexture>();
    source->SetPlane(0, resized);
    textureSource_ = std::move(source);
    return true;
}

bool DataColorParaBase::BuildPreset() {
    // A copy of the definition's preset, or null when it has none.
    presetSource_ = def_.preset ? std::make_unique<VemoGrad>(*def_.preset) : nullptr;
    return true;
}

// ---- tone -------------------------------------------------------------------------

bool DataToneParaBase::ToneParaBase::Save(VQ::ARCBase& archive) const {
    return ArchiveStepSucceeds([&] {
        // A tone stores type, a flag byte, two colours, the shape and the texture tail, with no
        // back colour or opacity.
        archive.WriteInt(type);
        archive.WriteByte(flag);
        draw.Write(archive);
        second.Write(archive);
        WriteShape(archive);
        WriteTextureTail(archive, type == DataColorParaBase::TypeTexture);
    });
}

bool DataToneParaBase::ToneParaBase::Load(VQ::ARCBase& archive) {
    return ArchiveStepSucceeds([&] {
        // Unlike a colour definition, a tone accepts any type value.
        archive.ReadInt(type);
        archive.ReadByte(flag);
        draw.Read(archive);
        second.Read(archive);
        ReadShape(archive);
        ReadTextureTail(archive);
        archive.SkipBlock();
    });
}

// ---- tagged forms -----------------------------------------------------------------

std::unique_ptr<DataColorParaBase::ColorParaBase> ReadColorDefinition(VQ::ARCBase& archive) {
    std::int32_t tag = 0;
    // The leading tag is read and dropped; the definition's own Load reads the type again and
    // checks its range.
    if (!ArchiveStepSucceeds([&] { archive.ReadInt(tag); })) return nullptr;
    auto definition = std::make_unique<DataColorParaBase::ColorParaBase>();
    if (!definition->Load(archive)) return nullptr;
    return definition;
}

bool WriteColorDefinition(const DataColorParaBase::ColorParaBase& definition, VQ::ARCBase& archive) {
    // The type goes out twice, once as the tag and once inside Save, matching ReadColorDefinition.
    if (!ArchiveStepSucceeds([&] { archive.WriteInt(definition.type); })) return false;
    return definition.Save(archive);
}

std::unique_ptr<DataColorParaBase> CreateColorRecord(std::int32_t type) {
    if (type < DataColorParaBase::TypeColour || type > DataColorParaBase::TypePreset) return nullptr;
    return std::make_unique<DataColorParaBase>(type);
}

std::unique_ptr<DataColorParaBase> ReadColorRecord(VQ::ARCBase& archive) {
    std::int32_t type = 0;
    if (!ArchiveStepSucceeds([&] { archive.ReadInt(type); })) return nullptr;
    // Types outside the range give null, so an unknown type reads nothing further.
    auto record = CreateColorRecord(type);
    if (!record || !record->Load(archive)) return nullptr;
    return record;
}

bool WriteColorRecord(const DataColorParaBase& record, VQ::ARCBase& archive) {
    // The type comes first so that ReadColorRecord can create the matching record before loading
    // it.
    if (!ArchiveStepSucceeds([&] { archive.WriteInt(record.GetType()); })) return false;
    return record.Save(archive);
}
