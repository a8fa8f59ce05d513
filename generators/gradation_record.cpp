/*
 * Implements the gradation record: construction with four white stops, copy assignment that
 * replaces the stop list through CopyStops, field-by-field equality that leaves out the in-use
 * flag, the editors' stop factory, and the mapping from editor type and sub-kind to a drawing kind
 * code.
 */
#include "generators/gradation_record.h"

#include <utility>

namespace VQ {

// Stops start empty with the engine's grow step and then receive four white stops, which readers
// such as RecordFromValues clear before adding their own.
GradationRecord::GradationRecord(std::int32_t newTag) : tag(newTag), stops(0, kArrayGrowStep) {
    for (int i = 0; i < 4; ++i) stops.Add(MakeGradStop(65535, 65535, 65535));
}

GradationRecord& GradationRecord::operator=(const GradationRecord& other) {
    if (this == &other) return *this;
    tag = other.tag;
    editorType = other.editorType;
    subKind = other.subKind;
    param1 = other.param1;
    param2 = other.param2;
    previewStep = other.previewStep;
    CopyStops(stops, other.stops);
    inUse = other.inUse;
    return *this;
}

void CopyStops(GradStopArray& dst, const GradStopArray& src) {
    // Needed because clearing dst when it is src would empty the source before it is read.
    if (&dst == &src) return;
    dst.RemoveAll();
    dst.Reserve(src.Count());
    for (const GradStop& s : src) dst.Add(s);
}

bool GradationRecord::operator==(const GradationRecord& other) const {
    if (tag != other.tag || editorType != other.editorType || subKind != other.subKind ||
        param1 != other.param1 || param2 != other.param2 || previewStep != other.previewStep ||
        stops.Count() != other.stops.Count())
        return false;
    // Both stop counts matched above, so indexing other.stops stays in range.
    for (std::int32_t i = 0; i < stops.Count(); ++i) {
        const GradStop& a = stops[i];
        const GradStop& b = other.stops[i];
        if (a.red != b.red || a.green != b.green || a.blue != b.blue || a.reserved != b.reserved ||
            a.position != b.position)
            return false;
    }
    return true;
}

GradStop MakeGradStop(std::uint16_t red, std::uint16_t green, std::uint16_t blue) {
    GradStop stop;
    stop.red = red;
    stop.green = green;
    stop.blue = blue;
    stop.position = 0;
    stop.reserved = kGradStopFourth;
    return stop;
}

void SwapStops(GradStop& a, GradStop& b) { std::swap(a, b); }

// A two-colour record with sub-kind 2 gives 8; the multi-colour type ignores its sub-kind.
std::int32_t GradationKindCode(std::int32_t editorType, std::int32_t subKind) {
    switch (editorType) {
        case GradationRecord::kFourColour: return subKind;
        case GradationRecord::kTwoColour: return subKind + 6;
        case GradationRecord::kMultiColour: return 10;
        default: return 0;
    }
}

}  // namespace VQ
