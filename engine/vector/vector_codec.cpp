/*
 * Registers how a vector layer is stored: as the stream codec and as the layer-tree root's
 * vector-layer hooks, both writing with Basis::WriteRecord and reading by building a new Basis
 * from the archive. InstallVectorCodec also installs the text, guide-shape, mesh-fitting and
 * stroke-view helpers, and must run before any layer is written or read.
 */
#include "engine/vector/vector_codec.h"

#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_unit_mesh.h"
#include "engine/vector/guide_shapes.h"
#include "engine/vector/stroke_view.h"
#include "engine/vector/text_layout.h"

namespace VQ::FStroke {

namespace {

class LayerRecordCodec : public StreamCodec {
public:
    void Write(Basis& layer, ARCBase& archive) override { layer.WriteRecord(archive); }
    Basis* Read(ARCBase& archive) override { return new Basis(archive, nullptr); }
};

// The root holds its vector layers as FBitmap::VectorModel; each is a layer
// of this library, and anything else cannot be stored.
void WriteRootVectorLayer(ARCBase& archive, FBitmap::VectorModel* layer) {
    auto* basis = dynamic_cast<Basis*>(layer);
    // Any other model kind raises ErrBadData instead of being written.
    if (!basis) VQGlobal::Throw(ErrBadData);
    basis->WriteRecord(archive);
}

FBitmap::VectorModel* ReadRootVectorLayer(ARCBase& archive) { return ReadLayerRecord(archive); }

}  // namespace

void WriteLayerRecord(ARCBase& archive, Basis* layer) { layer->WriteRecord(archive); }

Basis* ReadLayerRecord(ARCBase& archive) { return new Basis(archive, nullptr); }

void InstallVectorCodec() {
    // Static, so repeated installs point at one codec that lives until exit.
    static LayerRecordCodec codec;
    InstalledStreamCodec() = &codec;
    FBitmapRoot::SetVectorLayerCodec(WriteRootVectorLayer, ReadRootVectorLayer);
    InstalledTextFitMeasurer() = MeasureTextForFit;
    InstallGuideShapeMakers();
    InstallMeshTextFitting();
    InstallTextLayout();
    InstallStrokeViewMaker();
}

}  // namespace VQ::FStroke
