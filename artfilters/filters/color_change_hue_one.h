#pragma once
// Single hue: the target layer as a monotone of one hue, with offsets for
// saturation and lightness (the engine's hue filter in its single-hue mode),
// and the display colours of the dialog's hue and result bars.
#include <cstdint>

#include "engine/filters/point_filters.h"

// The record (16 bytes, no id): hue -180..180, lightness and saturation
// -100..100, preview 0 or 1.
struct HueOneRecord {
    std::int32_t hue = 0;
    std::int32_t lightness = 0;
    std::int32_t saturation = 0;
    std::int32_t preview = 0;
};
static_assert(sizeof(HueOneRecord) == 16);

// A record restored from disk, into the dialog's ranges.
void ClampHueOneRecord(HueOneRecord& record);
// The engine filter (single-hue mode) of a record; null for null.
VQ::FilterHLS* MakeHueOneFilter(const HueOneRecord* record);

// An 8-bit display colour (0xRRGGBB) of hue h in degrees, saturation s and
// lightness l in percent.
std::uint32_t HlsDisplayColour(int h, int s, int l);
// Stripe k (0..179) of the hue bar; stripe i (0..199) of the result bar.
std::uint32_t HueBarColour(int k);
std::uint32_t ResultBarColour(const HueOneRecord& record, int i);
