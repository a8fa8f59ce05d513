#pragma once
// Status values that the engine posts to its host (colour under the pointer,
// position, sizes, angles, lengths). Each value knows its kind and label; the
// engine keeps a few slots and a new value replaces the one of its own slot.
// Labels are CP932, from engine/tools/tool_texts.def.

#include <cstdint>

#include "engine/layers/tree/fbitmap.h"
#include "engine/tools/pinsel.h"
#include "engine/tools/tool_texts.h"

namespace VQ {

enum InfoKind : std::int32_t {
    InfoKindEmpty = -1,
    InfoKindRGB = 1,
    InfoKindCMYK = 2,
    InfoKindGray = 3,
    InfoKindPoint = 4,
    InfoKindPoint1 = 5,
    InfoKindPoint2 = 6,
    InfoKindDist = 7,
    InfoKindSize = 8,
    InfoKindSizeSrc = 9,
    InfoKindSizeDst = 10,
    InfoKindRate = 11,
    InfoKindDegree = 12,
    InfoKindMove = 13,
    InfoKindLength = 14,
    InfoKindR = 15,
    InfoKindIndexColor = 16,
};

class Pinsel::Info {
public:
    Info() = default;
    Info(const Info&) = delete;
    Info& operator=(const Info&) = delete;
    virtual ~Info() = default;
    virtual int GetKind() const = 0;
    // Whether a value of the given kind takes this value's slot.
    virtual bool IsSameSlot(int kind) const { return kind == GetKind(); }
    // Null for a value that shows nothing.
    virtual const char* GetLabel() const { return nullptr; }

    std::uint8_t changed = 1;
};

// Fills a slot; any kind may take its place.
class Pinsel::InfoEmpty : public Pinsel::Info {
public:
    int GetKind() const override { return InfoKindEmpty; }
    bool IsSameSlot(int) const override { return true; }
};

// The colour readings share one slot, so a new reading of any mode replaces
// the last one.
class Pinsel::InfoColor : public Pinsel::Info {
public:
    bool IsSameSlot(int kind) const override {
        return kind == InfoKindRGB || kind == InfoKindCMYK || kind == InfoKindGray || kind == InfoKindIndexColor;
    }
};

class Pinsel::InfoRGB : public Pinsel::InfoColor {
public:
    InfoRGB(std::uint16_t r, std::uint16_t g, std::uint16_t b) : red(r), green(g), blue(b) {}
    int GetKind() const override { return InfoKindRGB; }
    const char* GetLabel() const override { return Texts::InfoLabelRGB; }
    std::uint16_t red, green, blue;
    std::uint16_t opacity = 0xFFFF;
};

class Pinsel::InfoCMYK : public Pinsel::InfoColor {
public:
    InfoCMYK(std::uint16_t c, std::uint16_t m, std::uint16_t y, std::uint16_t k)
        : cyan(c), magenta(m), yellow(y), black(k) {}
    int GetKind() const override { return InfoKindCMYK; }
    const char* GetLabel() const override { return Texts::InfoLabelCMYK; }
    std::uint16_t cyan, magenta, yellow, black;
    std::uint16_t fifth = 0xFFFF;
};

class Pinsel::InfoGray : public Pinsel::InfoColor {
public:
    explicit InfoGray(std::uint16_t g) : gray(g) {}
    int GetKind() const override { return InfoKindGray; }
    const char* GetLabel() const override { return Texts::InfoLabelGray; }
    std::uint16_t gray;
};

// A palette index and the layer it was read from. The layer is held through
// a reference that clears itself when the layer goes, since the host may
// read the value long after it was posted.
class Pinsel::InfoIndexColor : public Pinsel::InfoColor {
public:
    InfoIndexColor(std::int32_t i, FBitmap* from) : index(i), layer(from) {}
    int GetKind() const override { return InfoKindIndexColor; }
    const char* GetLabel() const override { return Texts::InfoLabelIndexColor; }
    FBitmap* Layer() const { return layer.Get(); }
    std::int32_t index;
    RefBitmap layer;
};

// The float values: one or two numbers under a kind and a label.
template <int Kind>
class Pinsel::InfoPair : public Pinsel::Info {
public:
    InfoPair(float a, float b) : first(a), second(b) {}
    int GetKind() const override { return Kind; }
    const char* GetLabel() const override;
    float first;
    float second;
};

template <int Kind>
class Pinsel::InfoSingle : public Pinsel::Info {
public:
    explicit InfoSingle(float v) : value(v) {}
    int GetKind() const override { return Kind; }
    const char* GetLabel() const override;
    float value;
};

template <>
inline const char* Pinsel::InfoPair<InfoKindPoint>::GetLabel() const { return Texts::InfoLabelPoint; }
template <>
inline const char* Pinsel::InfoPair<InfoKindPoint1>::GetLabel() const { return Texts::InfoLabelPoint1; }
template <>
inline const char* Pinsel::InfoPair<InfoKindPoint2>::GetLabel() const { return Texts::InfoLabelPoint2; }
template <>
inline const char* Pinsel::InfoPair<InfoKindDist>::GetLabel() const { return Texts::InfoLabelDist; }
template <>
inline const char* Pinsel::InfoPair<InfoKindSize>::GetLabel() const { return Texts::InfoLabelSize; }
template <>
inline const char* Pinsel::InfoPair<InfoKindSizeSrc>::GetLabel() const { return Texts::InfoLabelSizeSrc; }
template <>
inline const char* Pinsel::InfoPair<InfoKindSizeDst>::GetLabel() const { return Texts::InfoLabelSizeDst; }
template <>
inline const char* Pinsel::InfoPair<InfoKindRate>::GetLabel() const { return Texts::InfoLabelRate; }
template <>
inline const char* Pinsel::InfoPair<InfoKindMove>::GetLabel() const { return Texts::InfoLabelMove; }
template <>
inline const char* Pinsel::InfoSingle<InfoKindDegree>::GetLabel() const { return Texts::InfoLabelDegree; }
template <>
inline const char* Pinsel::InfoSingle<InfoKindLength>::GetLabel() const { return Texts::InfoLabelLength; }
template <>
inline const char* Pinsel::InfoSingle<InfoKindR>::GetLabel() const { return Texts::InfoLabelR; }

// Points (x, y) and sizes (width, height) read their pair under those names.
class Pinsel::InfoPoint : public Pinsel::InfoPair<InfoKindPoint> {
public:
    using InfoPair::InfoPair;
    float X() const { return first; }
    float Y() const { return second; }
};
class Pinsel::InfoPoint1 : public Pinsel::InfoPair<InfoKindPoint1> {
public:
    using InfoPair::InfoPair;
};
class Pinsel::InfoPoint2 : public Pinsel::InfoPair<InfoKindPoint2> {
public:
    using InfoPair::InfoPair;
};
class Pinsel::InfoDist : public Pinsel::InfoPair<InfoKindDist> {
public:
    using InfoPair::InfoPair;
};
class Pinsel::InfoSize : public Pinsel::InfoPair<InfoKindSize> {
public:
    using InfoPair::InfoPair;
    float Width() const { return first; }
    float Height() const { return second; }
};
class Pinsel::InfoSizeSrc : public Pinsel::InfoPair<InfoKindSizeSrc> {
public:
    using InfoPair::InfoPair;
};
class Pinsel::InfoSizeDst : public Pinsel::InfoPair<InfoKindSizeDst> {
public:
    using InfoPair::InfoPair;
};
class Pinsel::InfoRate : public Pinsel::InfoPair<InfoKindRate> {
public:
    using InfoPair::InfoPair;
};
class Pinsel::InfoMove : public Pinsel::InfoPair<InfoKindMove> {
public:
    using InfoPair::InfoPair;
};
class Pinsel::InfoDegree : public Pinsel::InfoSingle<InfoKindDegree> {
public:
    using InfoSingle::InfoSingle;
};
class Pinsel::InfoLength : public Pinsel::InfoSingle<InfoKindLength> {
public:
    using InfoSingle::InfoSingle;
};
class Pinsel::InfoR : public Pinsel::InfoSingle<InfoKindR> {
public:
    using InfoSingle::InfoSingle;
};

}  // namespace VQ
