#pragma once
// The 12-label A4 sheet the sheet-file and printing benchmarks share, and
// the full five-layer design they put on each label.
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "document/label_outline_shapes.h"
#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/stroke_view.h"

// A 12-label A4 sheet, 2 columns x 6 rows of 99.1 x 42.3 mm labels.
inline std::unique_ptr<LFCDData> TwelveLabelSheet() {
    auto sheet = std::make_unique<LFCDData>();
    sheet->paperWidth = 210;
    sheet->paperHeight = 297;
    sheet->category = 4;
    for (int i = 0; i < 12; ++i) {
        auto* r = new LabelRect;
        r->number = i;
        r->shape = kShapeRoundRect;
        r->shapeIndex = 1;
        r->x = 4.65f + (i % 2) * 101.6f;
        r->y = 21.5f + (i / 2) * 42.3f;
        r->width = 99.1f;
        r->height = 42.3f;
        r->bleed = 2;
        sheet->AddRect(r);
    }
    sheet->labelCount = 12;
    return sheet;
}

// The first unit of the model after its first `skip` objects.
inline VQ::FStroke::UnitBez* UnitAfter(VQ::FStroke::Basis& model, int skip) {
    for (VQ::FStroke::Base* b = model.First(); b; b = model.After(b))
        if (skip-- <= 0)
            if (auto* unit = dynamic_cast<VQ::FStroke::UnitBez*>(b)) return unit;
    return nullptr;
}

inline int ObjectCount(VQ::FStroke::Basis& model) {
    int n = 0;
    for (VQ::FStroke::Base* b = model.First(); b; b = model.After(b)) ++n;
    return n;
}

// Background: smooth colour with noise; frame: a band round the label;
// shapes and texts: star outlines on both vector layers. Inked, the shapes'
// outlines get a dark red line and the texts' a dark blue fill, rendered
// into their layers as an edit renders them; otherwise they are bare paths,
// which draw nothing.
inline void DesignLabel(VQ::FBitmapRoot* tree, std::mt19937& rng, bool inked = false) {
    const int w = tree->width, h = tree->height;
    // Background: smooth colour with noise, so that every tile holds data.
    std::vector<std::uint16_t> red(static_cast<std::size_t>(w)), green(red.size()), blue(red.size());
    VQ::Array<const std::uint16_t*> rows(3, 3);
    rows.Add(red.data());
    rows.Add(green.data());
    rows.Add(blue.data());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            red[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>((x * 65535 / w) ^ (rng() & 0x0FFF));
            green[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>((y * 65535 / h) ^ (rng() & 0x0FFF));
            blue[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(rng());
        }
        tree->GetChild(0)->PutRow({0, y}, w, rows, false);
    }
    // Frame: a band round the label.
    VQ::ChannelValues ink;
    ink.Fill(3, 0x2040);
    VQ::TmpPolyPolygon<float> frame(2, 2);
    VQ::TmpPolygon<float> outer(4, 4), inner(4, 4);
    for (auto p : {VQ::TmpPoint<float>{8, 8}, {w - 8.0f, 8}, {w - 8.0f, h - 8.0f}, {8, h - 8.0f}}) outer.Add(p);
    for (auto p : {VQ::TmpPoint<float>{20, 20}, {20, h - 20.0f}, {w - 20.0f, h - 20.0f}, {w - 20.0f, 20}})
        inner.Add(p);
    frame.Add(outer);
    frame.Add(inner);
    tree->GetChild(1)->FillPath(frame, ink, 0xFFFF, false, 0);
    // Shapes and texts: outline paths on both vector layers.
    for (int layer = 2; layer <= 3; ++layer) {
        VQ::FStroke::Basis* model = VectorContent(tree->GetChild(layer));
        for (int k = 0; k < 6; ++k) {
            std::unique_ptr<VQ::FStroke::Basis> star(MakeOutlineShape(4 + k));
            VQ::TmpPolyPolygon<float> paths(2, 2);
            MapShapePoints(*star, 0.1f, 0.05f, 30.0f + 100 * k, 40.0f);
            star->FlattenUnitShapes(paths, true, true);
            for (const auto& flat : paths) {
                VQ::TmpPolygon<float> bezier(flat.Count() * 3 + 1, 16);
                for (const auto& p : flat) {
                    bezier.Add(p);
                    bezier.Add(p);
                    bezier.Add(p);
                }
                bezier.Add(flat[0]);
                const int before = ObjectCount(*model);
                AddClosedBezierPath(*model, bezier);
                VQ::FStroke::UnitBez* first = UnitAfter(*model, before);
                if (!inked || !first) continue;
                auto* colour = new VQ::FStroke::AttrColor;
                const VQ::FColor ink((layer == 2 ? VQ::WRGBColor(0x9000, 0x1000, 0x1000, 0xFFFF)
                                                            : VQ::WRGBColor(0x1000, 0x1000, 0x8000, 0xFFFF)));
                if (layer == 2) {
                    colour->SetLine(new VQ::FStroke::CatColor(ink));
                    colour->firstHalfWidth = colour->secondHalfWidth = 1.5f;
                } else {
                    colour->SetFill(new VQ::FStroke::CatColor(ink));
                }
                model->Insert(colour);
                first->SetAttr(colour, 0);
            }
        }
        if (inked) VQ::RenderStrokeRect(*tree->GetChild(layer), VQ::TmpRect<int>(0, 0, w - 1, h - 1));
    }
}
