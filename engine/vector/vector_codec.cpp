#include "engine/vector/vector_codec.h"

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

}  // namespace

void WriteLayerRecord(ARCBase& archive, Basis* layer) { layer->WriteRecord(archive); }

Basis* ReadLayerRecord(ARCBase& archive) { return new Basis(archive, nullptr); }

void InstallVectorCodec() {
    static LayerRecordCodec codec;
    InstalledStreamCodec() = &codec;
    FBitmapRoot::SetVectorLayerCodec(WriteLayerRecord, ReadLayerRecord);
    InstalledTextFitMeasurer() = MeasureTextForFit;
    InstallGuideShapeMakers();
    InstallMeshTextFitting();
    InstallTextLayout();
    InstallStrokeViewMaker();
}

}  // namespace VQ::FStroke
