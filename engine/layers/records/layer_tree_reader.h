#pragma once
// The layer-record reader, reached through a hook so that readers of
// containers (engine image streams) do not depend on where it is built. The
// layer serialisation installs it at start-up.
#include "engine/core/archive.h"

namespace VQ {

class FBitmap;
class Progress;

// Reads one whole layer record (kind, base fields, body, attached layers and
// children); bad data throws ErrBadData. The caller owns the result.
using LayerTreeReader = FBitmap* (*)(ARCBase& archive, Progress* progress);

void SetLayerTreeReader(LayerTreeReader reader);
LayerTreeReader GetLayerTreeReader();

// Reads a layer tree through the installed reader; without one the data
// cannot be understood and ErrBadData is thrown.
FBitmap* ReadLayerTree(ARCBase& archive, Progress* progress);

}  // namespace VQ
