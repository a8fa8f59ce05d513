/*
 * Holds one process-wide reader hook; ReadLayerTree forwards to whatever SetLayerTreeReader last
 * installed and throws ErrBadData while none is set.
 */
#include "engine/layers/records/layer_tree_reader.h"

namespace VQ {
namespace {
LayerTreeReader installedReader = nullptr;
}

void SetLayerTreeReader(LayerTreeReader reader) { installedReader = reader; }
LayerTreeReader GetLayerTreeReader() { return installedReader; }

FBitmap* ReadLayerTree(ARCBase& archive, Progress* progress) {
    if (!installedReader) throw ErrBadData;
    return installedReader(archive, progress);
}

}  // namespace VQ
