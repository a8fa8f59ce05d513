#pragma once
// A vector layer of a document as the layer tree sees it. The vector
// subsystem completes it; the root owns the document's vector layers and
// sets their display scale through the layer's vector-model interface.

#include "engine/core/geometry.h"
#include "engine/layers/fbitmap.h"

namespace VQ::FStroke {

// The undo of one vector edit. Undo toggles: the same call redoes.
class UndoAry {
public:
    virtual ~UndoAry() = default;
    virtual void Undo() = 0;
    virtual int GetMemorySize() = 0;
    // Whether this array can take other in.
    virtual bool CanMerge(UndoAry* /*other*/) { return false; }
    // Takes other's records in and deletes other.
    virtual void Merge(UndoAry* other) { delete other; }
};

class Basis : public FBitmap::VectorModel {
public:
    ~Basis() override = default;
    virtual Basis* Clone() const = 0;

    // Moves the layer's paths (or only the selected ones) by one affine map:
    // a scale about scalePivot, a turn by angle (radians) about rotationPivot
    // and a translation; a null point leaves that part out. The anchor pairs
    // place the pivots within the object bounds when used. Returns the undo
    // (the caller's) or null when nothing changed; the plain layer moves
    // nothing.
    virtual UndoAry* Transform(int /*selectionOnly*/, float /*angle*/, float /*scaleX*/, float /*scaleY*/,
                               const TmpPoint<float>* /*translation*/, float /*rotationU*/, float /*rotationV*/,
                               const TmpPoint<float>* /*rotationPivot*/, float /*scaleU*/, float /*scaleV*/,
                               const TmpPoint<float>* /*scalePivot*/, bool /*wantUndo*/, bool /*withAttributes*/,
                               bool /*refitUnits*/, int /*keepPictureShape*/, int /*attributeFlag*/) {
        return nullptr;
    }
};

}  // namespace VQ::FStroke
