#pragma once
// Multi-colour gradation definitions with their stored record, the presets
// made of them (three 256-entry ramps and an angle, and the paint value that
// texts and figures carry), and the process's preset list read from the
// gradation files.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/vq_string.h"
#include "generators/folder_pair.h"
#include "generators/tool_gradation.h"

namespace VQ {

class ARCBase;
class PaintValue;

// A gradation: renderer kind, angle, second parameter and stops. The folders
// only tell the preset loader where to look; they are not stored.
struct GradDefinition {
    GradDefinition() = default;
    GradDefinition(const GradDefinition& other);
    GradDefinition& operator=(const GradDefinition& other);

    void SetStops(const GradStopArray& newStops);

    // The record: version 1, kind, angle, second parameter, stop count, the
    // stops, an empty trailing block. Read throws the archive's error, and
    // the bad-data error for a negative stop count or one the bytes left
    // cannot hold.
    static std::unique_ptr<GradDefinition> Read(ARCBase& archive);
    void Write(ARCBase& archive) const;

    std::int32_t kind = ToolGradation::KindMultiColor;
    std::int32_t angle = 0;
    std::int32_t param2 = 0;
    GradStopArray stops{0, kArrayGrowStep};
    FolderPair folders;
};

void SetGradationFolders(GradDefinition& definition, const String& programFolder, const String& dataFolder);

// The multi-colour definitions of the user's "GradN.VGR" (data folder), else
// of the installed "GradDefault.VGR" (program folder), in file order; none
// for a missing or damaged file or one of another description. An empty
// folder stands for the program's own.
std::vector<GradDefinition> LoadGradationPresets(const FolderPair& folders);
inline std::vector<GradDefinition> LoadGradationPresets(const GradDefinition& withFolders) {
    return LoadGradationPresets(withFolders.folders);
}

// The magic of a preset record; the two bytes after it are a version the
// reader ignores.
inline constexpr char kPresetMagic[] = "VQGR01";

// A gradation preset: an owned definition (none at first), three 256-entry
// ramps (identity at first) and the angle, 0 to 359 for angles from -360.
class VemoGrad {
public:
    VemoGrad();
    VemoGrad(const VemoGrad& other);
    VemoGrad& operator=(const VemoGrad& other);
    virtual ~VemoGrad();

    // Null drops the definition and keeps the ramps and the angle.
    void SetDefinition(const GradDefinition* definition);
    const GradDefinition* Definition() const { return definition_.get(); }
    // The preset record (magic, 1, 0, the definition, -1, -1) in a paint
    // value of 256 RGB samples from the ramps with the angle; null without
    // a definition. The caller owns it.
    PaintValue* MakePaintValue() const;
    // The preset a paint value carries: an empty one for data under 9
    // bytes, without the magic, or whose definition is cut short or bad.
    static VemoGrad FromPaintValue(const PaintValue& value);
    // The same from the data block alone.
    static VemoGrad FromPresetRecord(const void* data, std::int32_t size);

    std::uint8_t red[256];
    std::uint8_t green[256];
    std::uint8_t blue[256];
    std::int32_t angle = 0;

private:
    std::unique_ptr<GradDefinition> definition_;
};

}  // namespace VQ
