#include "engine/vector/fstroke_view.h"

#include "engine/vector/fstroke_base.h"
#include "engine/vector/fstroke_basis.h"

namespace VQ::FStroke {

namespace {

// Same left and right edges and one directly above the other, or the same
// top and bottom edges and one directly beside the other.
bool Abut(const TmpRect<float>& a, const TmpRect<float>& b) {
    if (a.x1 == b.x1 && a.x2 == b.x2 && (a.y2 + 1.0f == b.y1 || b.y2 + 1.0f == a.y1)) return true;
    return a.y1 == b.y1 && a.y2 == b.y2 && (a.x2 + 1.0f == b.x1 || b.x2 + 1.0f == a.x1);
}

bool HasSame(const Array<GStroke*>& list, const GStroke* shape) {
    for (const GStroke* other : list)
        if (other && other->Kind() == shape->Kind() && other->IsSame(*shape)) return true;
    return false;
}

}  // namespace

View::View(Basis* observed, std::int32_t mode) : guideMode(mode) {
    dirtyRect.SetValid(false);
    Register(observed);
}

void View::Release() {
    DeleteShapes(shown);
    DeleteShapes(drawOnce);
    if (layer) {
        const std::int32_t at = layer->views.Find(this);
        if (at >= 0) layer->views.RemoveAt(at);
    }
    DeleteShapes(guideCopies);
}

void View::Register(Basis* observed) {
    if (layer && layer != observed) {
        const std::int32_t at = layer->views.Find(this);
        if (at >= 0) layer->views.RemoveAt(at);
    }
    layer = observed;
    if (!layer) return;
    if (layer->views.Find(this) < 0) layer->views.Add(this);
    SetDirtyAll(true);
    flag = layer->viewFlag;
}

TmpRect<float> View::BoundsOf(Base* object) { return object->GetBounds(); }

void View::RefreshStrokes() {
    if (!dirtyAll) return;
    if (layer) {
        if (guideMode == 0 || guideMode == 1) layer->BuildGuides(layer->guides, guideMode == 1);
        if (guideMode == 2) layer->BuildUnitGuides(layer->guides);
        Array<GStroke*> fresh(layer->guides.Count(), kArrayGrowStep);
        try {
            for (const GStroke* g : layer->guides)
                if (g) AddOwned(fresh, g->ClonePlaced());
            Array<TmpRect<float>> changed(0, kArrayGrowStep);
            DiffGuides(guideCopies, fresh, changed);
            TmpRect<float> area;
            for (const TmpRect<float>& r : changed) area.Union(r);
            AddDirtyRect(area);
            guideCopies.Reserve(fresh.Count());
        } catch (...) {
            DeleteShapes(fresh);
            throw;
        }
        // Room was made above, so the hand-over cannot fail half way.
        DeleteShapes(guideCopies);
        for (GStroke* g : fresh) guideCopies.Add(g);
        fresh.RemoveAll();
    }
    dirtyAll = 0;
}

void View::CollectGuideShapes(Array<GStroke*>& out, const TmpRect<float>* rect) const {
    if (rect && !rect->IsValid()) return;
    for (const GStroke* g : guideCopies) {
        if (!g) continue;
        if (rect) {
            const TmpRect<float> b = g->ScaledBounds(1.0);
            if (!b.IsValid() || !b.Intersects(*rect)) continue;
        }
        AddOwned(out, g->ClonePlaced());
    }
}

void View::DiffGuides(const Array<GStroke*>& before, const Array<GStroke*>& after, Array<TmpRect<float>>& out) {
    auto gather = [&out](const Array<GStroke*>& from, const Array<GStroke*>& against) {
        for (const GStroke* g : from) {
            if (!g || HasSame(against, g)) continue;
            const TmpRect<float> b = g->ScaledBounds(1.0);
            if (b.IsValid()) out.Add(b.Normalized());
        }
    };
    gather(before, after);
    gather(after, before);

    for (std::int32_t i = 0; i < out.Count(); ++i) {
        for (std::int32_t j = i + 1; j < out.Count(); ++j) {
            if (!out[i].Intersects(out[j]) && !Abut(out[i], out[j])) continue;
            out[i].Union(out[j]);
            out.RemoveAt(j);
            i = -1;  // start again from the first rectangle
            break;
        }
    }
}

}  // namespace VQ::FStroke
