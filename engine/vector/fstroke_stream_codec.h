#pragma once
// The serial form of a vector layer as the clipboard carries it. The vector
// code installs the codec; while none is installed, vector layers do not
// travel through the clipboard.

#include "engine/vector/fstroke_basis.h"

namespace VQ {
class ARCBase;
}

namespace VQ::FStroke {

class StreamCodec {
public:
    virtual ~StreamCodec() = default;
    virtual void Write(Basis& layer, ARCBase& archive) = 0;
    // A new vector layer (the caller owns it); bad bytes throw ErrBadData.
    virtual Basis* Read(ARCBase& archive) = 0;
};

inline StreamCodec*& InstalledStreamCodec() {
    static StreamCodec* codec = nullptr;
    return codec;
}

}  // namespace VQ::FStroke
