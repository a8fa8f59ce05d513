#pragma once
// The art filters' parameter records as their dialogs store them: fields in
// order, little-endian, no padding. The dialogs keep a record as its stored
// 32-bit words (the dialog-settings store reads and writes those bytes);
// these are the same bytes read as fields.
#include <cstdint>
#include <cstring>
#include <type_traits>

struct FilterEmbossParams {
    std::int32_t id;
    std::int32_t direction;  // 0 up, then clockwise in 45 degree steps
};

struct FilterOilpictureParams {
    std::int32_t id;
    std::int32_t touch;
    std::int32_t reserved;
};

struct FilterWindParams {
    std::int32_t id;
    std::int32_t strength;
    std::int32_t direction;  // 0 left, 1 up, 2 right, 3 down
};

struct FilterThornParams {
    std::int32_t id;
    std::int32_t size;
    std::int32_t strength;
    std::int32_t direction;  // 0 outwards, 1 inwards, 2 random
};

struct FilterWrinklesParams {
    std::int32_t id;
    std::int32_t strength;
    std::int32_t level;
    std::int32_t type;
    std::int32_t smooth;
};

struct FilterMozaicParams {
    std::int32_t id;
    std::int32_t kind;
    std::int32_t size1;
    std::int32_t size2;
    std::int32_t rotate;
    std::int32_t shift;
};

struct FilterLensFlareParams {
    std::int32_t id;
    std::int32_t colorKind;
    std::int32_t brightness;
    std::int32_t shape;
    float x1, y1;  // the light source, per cent of the area
    float x2, y2;  // the second point
    float size;    // the glow, per cent of the larger side
};

struct FilterCrossLightParams {
    std::int32_t id;
    std::int32_t size;
    std::int32_t variation;
    std::int32_t brightness;
    std::int32_t rayPattern;
    std::int32_t colorMode;
    std::int32_t thresholdLow;
    std::int32_t thresholdHigh;
    std::uint16_t color1[4];  // red, green, blue, alpha
    std::uint16_t color2[4];
};

struct FilterPileupParams {
    std::int32_t id;
    std::int32_t type;
    std::int32_t size;
    std::int32_t scatter;
    std::uint16_t groundColor[4];  // red, green, blue, alpha
};

// A record's stored words read as its fields, and back.
template <class Params>
Params ParamsOfRecord(const std::int32_t* record) {
    static_assert(std::is_trivially_copyable_v<Params> && sizeof(Params) % 4 == 0);
    Params p;
    std::memcpy(&p, record, sizeof p);
    return p;
}

template <class Params>
void RecordOfParams(const Params& p, std::int32_t* record) {
    static_assert(std::is_trivially_copyable_v<Params> && sizeof(Params) % 4 == 0);
    std::memcpy(record, &p, sizeof p);
}
