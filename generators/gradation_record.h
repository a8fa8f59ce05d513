#pragma once
// One gradation of the two-, four- and multi-colour editors, the lists they
// keep, and the kind code that tells ToolGradation what to draw.
#include <cstdint>

#include "engine/core/array.h"
#include "generators/tool_gradation.h"

namespace VQ {

inline constexpr std::int32_t kGradationTag = 3380;
inline constexpr std::uint16_t kGradStopFourth = 0xFFFF;

struct GradationRecord {
    enum EditorType : std::int32_t { kFourColour = 0, kTwoColour = 1, kMultiColour = 2 };

    // The empty record: four white stops, not in use.
    explicit GradationRecord(std::int32_t tag = kGradationTag);
    GradationRecord(const GradationRecord&) = default;
    // Takes the other's stops even when it has none (an engine array's own
    // assignment keeps its elements when given an empty one).
    GradationRecord& operator=(const GradationRecord& other);

    // Everything but the in-use flag; decides whether a preview is drawn again.
    bool operator==(const GradationRecord& other) const;

    std::int32_t tag;
    std::int32_t editorType = kFourColour;
    std::int32_t subKind = 0;
    std::int32_t param1 = 0;
    std::int32_t param2 = 0;
    std::int32_t previewStep = 1;  // 1 every pixel, 4 one colour per 4 x 4 block
    GradStopArray stops;
    std::int32_t inUse = 0;
};

using GradationRecordArray = Array<GradationRecord>;

// dst becomes a copy of src, empty or not.
void CopyStops(GradStopArray& dst, const GradStopArray& src);
// A stop of the editors' own making: fourth value 0xFFFF, position 0.
GradStop MakeGradStop(std::uint16_t red, std::uint16_t green, std::uint16_t blue);
void SwapStops(GradStop& a, GradStop& b);
// Editor type 0 gives the sub-kind, 1 sub-kind + 6, 2 gives 10, anything else 0.
std::int32_t GradationKindCode(std::int32_t editorType, std::int32_t subKind);

}  // namespace VQ
