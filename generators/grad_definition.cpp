/*
 * Reads and writes the gradation definition record and loads multi-colour presets from the
 * gradation files. It also samples definitions into byte ramps and BGR rows, and wraps a
 * definition in the preset record a paint value carries. VemoGrad::SetDefinition copies a
 * definition and fills the ramps through MakeRamp. MakePaintValue writes the magic, the version
 * bytes and the definition record, and FromPresetRecord reads them back, so FromPaintValue on
 * MakePaintValue's value returns the same definition and angle.
 */
#include "generators/grad_definition.h"

#include <cstring>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/core/paint_value.h"
#include "engine/core/vq_global.h"
#include "generators/gradation_file.h"

namespace VQ {

namespace grad_definition {

// One stored stop is a 32-bit position and four 16-bit values, 4 + 4 * 2 = 12 bytes; Read uses
// this to bound the stop count.
constexpr std::int32_t kStopBytes = 12;
// Six magic bytes and two version bytes come before the definition in a preset record.
constexpr std::int32_t kPresetHeaderBytes = 8;

std::string BaseFolder(const String& base) {
    // An empty folder falls back to the executable's folder. A backslash is added unless the path
    // already ends in either slash, so a file name can be joined directly.
    std::string folder = base.IsEmpty() ? GetExecutableFolder() : std::string(base.Text());
    if (folder.empty() || (folder.back() != '\\' && folder.back() != '/')) folder += '\\';
    return folder;
}

}  // namespace grad_definition

// ---- stops ------------------------------------------------------------------------

void GradStop::Read(ARCBase& archive) {
    // The on-disk order is position, reserved, red, green, blue. Each short is read signed and
    // cast back, so a stored 0xFFFF comes back as 65535.
    std::int16_t v = 0;
    archive.ReadInt(position);
    archive.ReadShort(v);
    reserved = static_cast<std::uint16_t>(v);
    archive.ReadShort(v);
    red = static_cast<std::uint16_t>(v);
    archive.ReadShort(v);
    green = static_cast<std::uint16_t>(v);
    archive.ReadShort(v);
    blue = static_cast<std::uint16_t>(v);
}

void GradStop::Write(ARCBase& archive) const {
    archive.WriteInt(position);
    // Written in the same order Read uses; the casts keep the bit pattern, so values above 32767
    // go out as negative shorts and read back unchanged.
    for (std::uint16_t v : {reserved, red, green, blue}) archive.WriteShort(static_cast<std::int16_t>(v));
}

// Two arrays are equal only with the same count and every stop equal in order, the reserved field
// included.
bool GradStopArray::Equals(const GradStopArray& other) const {
    if (Count() != other.Count()) return false;
    for (std::int32_t i = 0; i < Count(); ++i)
        if (!((*this)[i] == other[i])) return false;
    return true;
}

// ---- definition -------------------------------------------------------------------

GradDefinition::GradDefinition(const GradDefinition& other)
    : kind(other.kind), angle(other.angle), param2(other.param2), folders(other.folders) {
    CopyStops(stops, other.stops);
}

GradDefinition& GradDefinition::operator=(const GradDefinition& other) {
    kind = other.kind;
    angle = other.angle;
    param2 = other.param2;
    folders = other.folders;
    CopyStops(stops, other.stops);
    return *this;
}

void GradDefinition::SetStops(const GradStopArray& newStops) { CopyStops(stops, newStops); }

// Reads the five header ints, then the stops, then skips the trailing block. The version is read
// but not checked, and an archive error from a short read propagates to the caller.
std::unique_ptr<GradDefinition> GradDefinition::Read(ARCBase& archive) {
    auto definition = std::make_unique<GradDefinition>();
    std::int32_t version = 0, count = 0;
    archive.ReadInt(version);
    archive.ReadInt(definition->kind);
    archive.ReadInt(definition->angle);
    archive.ReadInt(definition->param2);
    archive.ReadInt(count);
    // Checked before anything is allocated: a count the bytes left cannot hold is bad data.
    const std::int64_t left = archive.Remaining();
    // The product is taken in 64 bits, so a count of 0x7FFFFFFF (about 25.8e9 bytes) cannot
    // overflow. For example, a count of 2 with 16 bytes left needs 24 bytes and throws. A negative
    // Remaining skips the byte test and leaves only the sign check.
    if (count < 0 || (left >= 0 && std::int64_t{count} * grad_definition::kStopBytes > left))
        VQGlobal::Throw(ErrBadData);
    definition->stops.Reserve(count);
    for (std::int32_t i = 0; i < count; ++i) {
        GradStop stop;
        stop.Read(archive);
        definition->stops.Add(stop);
    }
    // The trailing block is skipped so that the archive ends up past the whole record; Write
    // always writes it as a 0 length.
    archive.SkipBlock();
    return definition;
}

void GradDefinition::Write(ARCBase& archive) const {
    // Writes version 1, kind, angle, param2 and the stop count, then 12 bytes per stop and a 0
    // block length: 24 + 12n bytes in all, so 60 for three stops.
    for (std::int32_t v : {1, kind, angle, param2, stops.Count()}) archive.WriteInt(v);
    for (const GradStop& s : stops) s.Write(archive);
    archive.WriteInt(0);
}

void SetGradationFolders(GradDefinition& definition, const String& programFolder, const String& dataFolder) {
    definition.folders.programFolder = programFolder;
    definition.folders.userFolder = dataFolder;
}

std::vector<GradDefinition> LoadGradationPresets(const FolderPair& folders) {
    using grad_definition::BaseFolder;
    const std::string user = BaseFolder(folders.userFolder) + "Env\\GradN.VGR";
    // Any status other than NotFound picks the user's file, so a user file that exists but fails
    // to read gives no presets rather than the installed ones.
    const bool userFile = GradationFileStatus(user) != platform::ReadStatus::NotFound;
    const std::string path = userFile ? user : BaseFolder(folders.programFolder) + "Env\\GradDefault.VGR";
    std::vector<GradDefinition> presets;
    GradationFileData file;
    // A failed read, or a file with a different description, gives an empty list.
    if (!ReadGradationFile(path, file) || file.description != GradationFileDescription()) return presets;
    GradationRecord record;
    for (const auto& values : file.sections) {
        // A section is skipped when it does not form a record, or when its editor type and
        // sub-kind do not map to the multi-colour code. The rest keep file order, with param1 as
        // the angle.
        if (!RecordFromValues(values, record) ||
            GradationKindCode(record.editorType, record.subKind) != ToolGradation::KindMultiColor)
            continue;
        GradDefinition definition;
        definition.kind = ToolGradation::KindMultiColor;
        definition.angle = record.param1;
        definition.param2 = record.param2;
        definition.SetStops(record.stops);
        presets.push_back(definition);
    }
    return presets;
}

// ---- ramps ------------------------------------------------------------------------

std::int32_t ToolGradation::MakeRamp(const GradDefinition& definition, std::uint8_t ramp[768]) {
    ToolGradation renderer;
    // The renderer is set to a 256 x 1 strip at angle 0 with param2 0, so column i becomes ramp
    // entry i whatever the definition's angle.
    renderer.Set(definition.stops, definition.kind, 0, 0, 256, 1);
    for (int i = 0; i < 256; ++i) {
        const GradColor16 c = renderer.ColorAt(i, 0);
        // Each channel keeps the high byte of its 16-bit value, so 0x1234 gives 0x12; the ramp
        // buffer holds red, then green, then blue.
        ramp[i] = static_cast<std::uint8_t>(c.red >> 8);
        ramp[256 + i] = static_cast<std::uint8_t>(c.green >> 8);
        ramp[512 + i] = static_cast<std::uint8_t>(c.blue >> 8);
    }
    // The angle is returned unnormalized; SetDefinition brings it into range.
    return definition.angle;
}

std::vector<std::uint8_t> ToolGradation::RenderBGR(const GradDefinition& definition, int w, int h) {
    if (w < 1 || h < 1) return {};
    ToolGradation renderer;
    renderer.Set(definition.stops, definition.kind, definition.angle, definition.param2, w, h);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    renderer.RenderXRGB(pixels.data(), static_cast<std::ptrdiff_t>(w) * 4);
    // Each row is padded to a multiple of 4 bytes: 13 pixels take 39 bytes and a 40-byte stride.
    // The pad bytes stay zero from the vector's value-initialization.
    const std::size_t stride = (static_cast<std::size_t>(w) * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(h));
    const std::uint32_t* in = pixels.data();
    for (int r = 0; r < h; ++r) {
        std::uint8_t* p = rows.data() + stride * static_cast<std::size_t>(r);
        for (int c = 0; c < w; ++c, p += 3, ++in) {
            // XRGB keeps blue in the low byte, so the pixel bytes come out blue, green, red.
            p[0] = static_cast<std::uint8_t>(*in);
            p[1] = static_cast<std::uint8_t>(*in >> 8);
            p[2] = static_cast<std::uint8_t>(*in >> 16);
        }
    }
    return rows;
}

// ---- presets ----------------------------------------------------------------------

VemoGrad::VemoGrad() {
    // Identity ramps: entry i holds i in every channel until a definition is set.
    for (int i = 0; i < 256; ++i) red[i] = green[i] = blue[i] = static_cast<std::uint8_t>(i);
}

// The arrays start uninitialized here, and the assignment overwrites all three of them and the
// angle.
VemoGrad::VemoGrad(const VemoGrad& other) { *this = other; }

VemoGrad& VemoGrad::operator=(const VemoGrad& other) {
    if (this == &other) return *this;
    std::memcpy(red, other.red, sizeof red);
    std::memcpy(green, other.green, sizeof green);
    std::memcpy(blue, other.blue, sizeof blue);
    angle = other.angle;
    // The definition is copied deeply, so each preset owns its own.
    definition_ = other.definition_ ? std::make_unique<GradDefinition>(*other.definition_) : nullptr;
    return *this;
}

VemoGrad::~VemoGrad() = default;

void VemoGrad::SetDefinition(const GradDefinition* definition) {
    definition_.reset();
    if (!definition) return;
    // The copy keeps kind, angle, param2 and the stops, but not the folders.
    auto copy = std::make_unique<GradDefinition>();
    copy->kind = definition->kind;
    copy->angle = definition->angle;
    copy->param2 = definition->param2;
    for (const GradStop& s : definition->stops) copy->stops.Add(s);
    std::uint8_t ramp[768];
    angle = ToolGradation::MakeRamp(*copy, ramp);
    std::memcpy(red, ramp, 256);
    std::memcpy(green, ramp + 256, 256);
    std::memcpy(blue, ramp + 512, 256);
    // Adding 360 once maps -360..-1 into 0..359, so -30 becomes 330, while -400 stays -40.
    if (angle < 0) angle += 360;
    definition_ = std::move(copy);
}

PaintValue* VemoGrad::MakePaintValue() const {
    if (!definition_) return nullptr;
    BuffArc archive(65536, 65536);
    // Writes the six magic bytes, then the two version bytes 1 and 0, which FromPresetRecord does
    // not read.
    archive.Write(kPresetMagic, 6);
    archive.WriteByte(1);
    archive.WriteByte(0);
    definition_->Write(archive);
    // Two -1 words close the record; the reader stops after the definition and does not need them.
    archive.WriteInt(-1);
    archive.WriteInt(-1);
    std::uint8_t samples[768];
    std::memcpy(samples, red, 256);
    std::memcpy(samples + 256, green, 256);
    std::memcpy(samples + 512, blue, 256);
    // The sample table is the three ramps in red, green and blue blocks of 256, and the angle goes
    // in as a float. The caller deletes the result.
    return new PaintValue(2, 256, samples, static_cast<float>(angle), 2, 0, archive.Data(), archive.Size());
}

VemoGrad VemoGrad::FromPresetRecord(const void* data, std::int32_t size) {
    VemoGrad preset;
    // More than 8 bytes are required, so exactly 8 bytes of magic and version is refused; only the
    // first six bytes are compared with the magic.
    if (!data || size <= grad_definition::kPresetHeaderBytes || std::memcmp(data, kPresetMagic, 6) != 0)
        return preset;
    try {
        // Reading starts after the 8-byte header.
        MemArc archive(data, size, grad_definition::kPresetHeaderBytes);
        const std::unique_ptr<GradDefinition> definition = GradDefinition::Read(archive);
        preset.SetDefinition(definition.get());
    } catch (Err) {
        // A record cut short or with bad counts is no preset.
    }
    return preset;
}

VemoGrad VemoGrad::FromPaintValue(const PaintValue& value) {
    int size = 0;
    const char* data = value.GetData(&size);
    // The paint value's data block is the preset record that MakePaintValue stored.
    return FromPresetRecord(data, size);
}

}  // namespace VQ
