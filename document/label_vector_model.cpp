/*
 * Connects label layers' vector content to the engine's layer records: a codec writes and reads
 * the Basis a raster layer carries as a vector layer record, and two helpers build closed cubic
 * outlines into a Basis and move all its points. InstallLabelVectorModelCodec must run before
 * layer records holding such models are written or read.
 */
#include "document/label_vector_model.h"

#include "engine/layers/records/layer_records.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/vector_codec.h"

namespace {

using VQ::FStroke::Base;
using VQ::FStroke::Basis;

class LabelVectorModelCodec : public VQ::VectorModelCodec {
public:
    // Only a Basis can be written; any other vector model throws ErrBadData instead of writing a
    // record that could not be read back.
    void Write(VQ::ARCBase& archive, VQ::FBitmap::VectorModel& model) override {
        auto* basis = dynamic_cast<Basis*>(&model);
        if (!basis) VQ::VQGlobal::Throw(VQ::ErrBadData);
        VQ::FStroke::WriteLayerRecord(archive, basis);
    }
    // The model read back takes the layer's scale when it is positive, so layers 2 and 3 of a
    // label at scale 180 get resolution 180; with no scale the record's own is kept.
    VQ::FBitmap::VectorModel* Read(VQ::ARCBase& archive, VQ::FBitmap& layer) override {
        Basis* basis = VQ::FStroke::ReadLayerRecord(archive);
        if (basis && layer.scale > 0) basis->SetScale(layer.scale);
        return basis;
    }
};

}  // namespace

// The static codec lives for the whole program, so the pointer handed to the engine never dangles.
void InstallLabelVectorModelCodec() {
    static LabelVectorModelCodec codec;
    VQ::SetVectorModelCodec(&codec);
}

Basis* VectorContent(VQ::FBitmap* layer) { return layer ? dynamic_cast<Basis*>(layer->vectorModel) : nullptr; }

void AddClosedBezierPath(Basis& shape, const VQ::TmpPolygon<float>& bezier) {
    // From 3n + 1 points there are n segments: 13 points give 4, and fewer than 4 points give 0,
    // so nothing is added.
    const int segments = (bezier.Count() - 1) / 3;
    if (segments < 1) return;
    VQ::Array<VQ::FStroke::Pt*> points{0, 16};
    // The last anchor is the first one again.
    for (int i = 0; i < segments * 3; ++i) {
        auto* p = new VQ::FStroke::Pt(&shape, bezier[i]);
        shape.Insert(p);
        points.Add(p);
    }
    VQ::Array<VQ::FStroke::UnitBez*> units{0, 16};
    for (int s = 0; s < segments; ++s) {
        const int a = s * 3;
        auto* unit = new VQ::FStroke::UnitBez(points[a], points[a + 1], points[a + 2],
                                              points[(a + 3) % (segments * 3)], &shape);
        shape.Insert(unit);
        units.Add(unit);
    }
    // The segments are linked into a ring; a single segment becomes its own next and previous.
    for (int s = 0; s < segments; ++s) {
        VQ::FStroke::UnitBez* following = units[(s + 1) % segments];
        units[s]->pathNext = following;
        following->pathPrev = units[s];
    }
}

void MapShapePoints(Basis& shape, float scaleX, float scaleY, float moveX, float moveY) {
    // Only Pt entries are moved, both position and provisional so the two stay in step; MarkDirty
    // afterwards makes the shape be taken as changed.
    for (Base* b = shape.First(); b; b = shape.After(b)) {
        if (!b->IsPt()) continue;
        auto* p = static_cast<VQ::FStroke::Pt*>(b);
        p->position = {p->position.x * scaleX + moveX, p->position.y * scaleY + moveY};
        p->provisional = {p->provisional.x * scaleX + moveX, p->provisional.y * scaleY + moveY};
    }
    shape.MarkDirty();
}
