#pragma once
// A vector layer of a document as the layer tree sees it. The vector
// subsystem completes it; the root owns the document's vector layers and
// sets their display scale through the layer's vector-model interface.

#include "engine/layers/fbitmap.h"

namespace VQ::FStroke {

class Basis : public FBitmap::VectorModel {
public:
    ~Basis() override = default;
    virtual Basis* Clone() const = 0;
};

}  // namespace VQ::FStroke
