#pragma once
// The light blend of the lens flare and the cross light: a light of a
// colour and a strength screened onto the destination, taking the light's
// colour and alpha where the destination is transparent.
#include <cstdint>

#include "engine/filters/filter_direct.h"

struct LightColor {
    std::uint16_t c[3];
};

// One colour channel: destination sample d with alpha da, light value l with
// the light's alpha la and strength t.
std::uint16_t LightBlendChannel(std::uint16_t d, std::uint16_t da, std::uint16_t l, std::uint16_t la, float t);
// The destination alpha after the light.
std::uint16_t LightBlendAlpha(std::uint16_t da, std::uint16_t la);
// The light's alpha for a strength.
std::uint16_t LightAlpha(float t);
// Plots the light at the absolute point p on the filter's destination;
// points outside its area are skipped.
void PlotLight(VQ::FilterCommonFunction& filter, VQ::TmpPoint<int> p, const LightColor& light, float t);
