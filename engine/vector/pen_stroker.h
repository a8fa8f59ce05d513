#pragma once
// Stroking vector outlines with a pen of the tool engine. The vector library
// cannot reach the tool engine, so the tool library installs a stroker at
// start-up; until then strokes with a pen draw nothing.

#include <cstdint>

#include "engine/core/geometry.h"

namespace VQ {

class FBitmap;

class PenStroker {
public:
    // The pen form of the tool engine, opaque here.
    class Form;

    virtual ~PenStroker() = default;
    // A pen form of the width and value (the form's third setting is 1).
    virtual Form* MakeForm(float width, std::int32_t value) = 0;
    virtual void DeleteForm(Form* form) = 0;
    // Runs a temporary tool engine bound to the target: a composer painting
    // from the colour source, the form, and one path stroke per polygon.
    virtual void Stroke(FBitmap& target, FBitmap& colourSource, Form& form,
                        const TmpPolyPolygon<float>& polygons) = 0;
};

inline PenStroker*& InstalledPenStroker() {
    static PenStroker* stroker = nullptr;
    return stroker;
}

}  // namespace VQ
