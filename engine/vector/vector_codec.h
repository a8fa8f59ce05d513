#pragma once
// Start-up of the vector library: installs the serial form of vector layers
// into the layer-tree root and the clipboard.

#include "engine/vector/fstroke_basis.h"

namespace VQ::FStroke {

// A layer's object record, and a new layer read from one.
void WriteLayerRecord(ARCBase& archive, Basis* layer);
Basis* ReadLayerRecord(ARCBase& archive);

// Installs the layer record codec, the text fit measurer and the guide
// shape makers.
void InstallVectorCodec();

}  // namespace VQ::FStroke
