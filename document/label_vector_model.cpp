#include "document/label_vector_model.h"

#include <cmath>

#include "engine/core/bezier.h"
#include "engine/layers/records/layer_records.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/vector_codec.h"

namespace {

using VQ::FStroke::Base;
using VQ::FStroke::Basis;

class LabelVectorModelCodec : public VQ::VectorModelCodec {
public:
    void Write(VQ::ARCBase& archive, VQ::FBitmap::VectorModel& model) override {
        auto* basis = dynamic_cast<Basis*>(&model);
        if (!basis) VQ::VQGlobal::Throw(VQ::ErrBadData);
        VQ::FStroke::WriteLayerRecord(archive, basis);
    }
    VQ::FBitmap::VectorModel* Read(VQ::ARCBase& archive, VQ::FBitmap& layer) override {
        Basis* basis = VQ::FStroke::ReadLayerRecord(archive);
        if (basis && layer.scale > 0) basis->SetScale(layer.scale);
        return basis;
    }
};

constexpr float kFlattenTolerance = 0.25f;
constexpr int kFlattenDepth = 10;

}  // namespace

void InstallLabelVectorModelCodec() {
    static LabelVectorModelCodec codec;
    VQ::SetVectorModelCodec(&codec);
}

Basis* AttachVectorModel(VQ::FBitmap* layer) {
    if (!layer) return nullptr;
    auto* model = new Basis(nullptr, 0);
    delete layer->vectorModel;
    layer->vectorModel = model;
    model->SetEditable(layer->editable);
    if (layer->scale > 0) model->SetScale(layer->scale);
    return model;
}

Basis* VectorContent(VQ::FBitmap* layer) { return layer ? dynamic_cast<Basis*>(layer->vectorModel) : nullptr; }

void AddClosedBezierPath(Basis& shape, const VQ::TmpPolygon<float>& bezier) {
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
    for (int s = 0; s < segments; ++s) {
        VQ::FStroke::UnitBez* following = units[(s + 1) % segments];
        units[s]->pathNext = following;
        following->pathPrev = units[s];
    }
}

void MapShapePoints(Basis& shape, float scaleX, float scaleY, float moveX, float moveY) {
    for (Base* b = shape.First(); b; b = shape.After(b)) {
        if (!b->IsPt()) continue;
        auto* p = static_cast<VQ::FStroke::Pt*>(b);
        p->position = {p->position.x * scaleX + moveX, p->position.y * scaleY + moveY};
        p->provisional = {p->provisional.x * scaleX + moveX, p->provisional.y * scaleY + moveY};
    }
    shape.MarkDirty();
}

void FlattenShape(Basis& shape, VQ::TmpPolyPolygon<float>& out) {
    for (Base* b = shape.First(); b; b = shape.After(b))
        if (b->IsUnit()) static_cast<VQ::FStroke::Unit*>(b)->drawnMark = 0;
    for (Base* b = shape.First(); b; b = shape.After(b)) {
        if (!b->IsUnit()) continue;
        auto* unit = static_cast<VQ::FStroke::Unit*>(b);
        if (unit->drawnMark) continue;
        VQ::TmpPolyPolygon<float> paths(4, 4);
        unit->GetOutline(paths, 0, true);
        for (const VQ::TmpPolygon<float>& path : paths) {
            if (path.Count() < 4) continue;
            VQ::TmpPolygon<float> flat(64, 64);
            VQ::FlattenBezierPath(path, flat, kFlattenTolerance, kFlattenDepth, true);
            if (flat.Count() >= 3) out.Add(flat);
        }
    }
}

void FillShapeInto(Basis& shape, VQ::FBitmap* layer, const VQ::ChannelValues& values) {
    if (!layer) return;
    VQ::TmpPolyPolygon<float> polygons(8, 8);
    FlattenShape(shape, polygons);
    if (polygons.Count() > 0) layer->FillPath(polygons, values, 0xFFFF, true, 0);
}

void StrokeShapeInto(Basis& shape, VQ::FBitmap* layer, const VQ::ChannelValues& values, float width) {
    if (!layer) return;
    VQ::TmpPolyPolygon<float> polygons(8, 8);
    FlattenShape(shape, polygons);
    const float half = width / 2;
    for (const VQ::TmpPolygon<float>& path : polygons) {
        for (int i = 0; i < path.Count(); ++i) {
            const VQ::TmpPoint<float> a = path[i];
            const VQ::TmpPoint<float> b = path[(i + 1) % path.Count()];
            const float dx = b.x - a.x, dy = b.y - a.y;
            const float length = std::sqrt(dx * dx + dy * dy);
            if (!(length > 0)) continue;
            const float nx = -dy / length * half, ny = dx / length * half;
            VQ::TmpPolygon<float> band(4, 4);
            band.Add({a.x + nx, a.y + ny});
            band.Add({b.x + nx, b.y + ny});
            band.Add({b.x - nx, b.y - ny});
            band.Add({a.x - nx, a.y - ny});
            layer->FillPolygon(band, values, 0xFFFF, true, 1);
        }
    }
}
