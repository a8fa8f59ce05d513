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

bool HasSame(const Array<Guide*>& list, const Guide* guide) {
    for (const Guide* other : list)
        if (other && other->Kind() == guide->Kind() && other->IsSame(*guide)) return true;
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
        Array<Guide*> fresh(layer->guides.Count(), kArrayGrowStep);
        try {
            for (const Guide* g : layer->guides)
                if (g) AddOwned(fresh, g->Clone());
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
        for (Guide* g : fresh) guideCopies.Add(g);
        fresh.RemoveAll();
    }
    dirtyAll = 0;
}

void View::CollectGuideShapes(Array<GStroke*>& out, const TmpRect<float>* rect) const {
    if (rect && !rect->IsValid()) return;
    for (const Guide* g : guideCopies) {
        if (!g || !g->shape) continue;
        if (rect) {
            const TmpRect<float> b = g->shape->ScaledBounds(1.0);
            if (!b.IsValid() || !b.Intersects(*rect)) continue;
        }
        AddOwned(out, g->shape->ClonePlaced());
    }
}

void View::DiffGuides(const Array<Guide*>& before, const Array<Guide*>& after, Array<TmpRect<float>>& out) {
    auto gather = [&out](const Array<Guide*>& from, const Array<Guide*>& against) {
        for (const Guide* g : from) {
            if (!g || !g->shape || HasSame(against, g)) continue;
            const TmpRect<float> b = g->shape->ScaledBounds(1.0);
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
