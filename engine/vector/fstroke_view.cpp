#include "engine/vector/fstroke_view.h"

#include "engine/vector/fstroke_base.h"
#include "engine/vector/fstroke_basis.h"

#include <functional>
#include <unordered_map>
#include <vector>

namespace VQ::FStroke {

namespace {

// Same left and right edges and one directly above the other, or the same
// top and bottom edges and one directly beside the other.
bool Abut(const TmpRect<float>& a, const TmpRect<float>& b) {
    if (a.x1 == b.x1 && a.x2 == b.x2 && (a.y2 + 1.0f == b.y1 || b.y2 + 1.0f == a.y1)) return true;
    return a.y1 == b.y1 && a.y2 == b.y2 && (a.x2 + 1.0f == b.x1 || b.x2 + 1.0f == a.x1);
}

// The guides of a list by kind and shape bounds: guides that are the same
// have the same kind and positions, so the same bounds. A move changes
// every selected guide; a scan of the whole list for each made that
// quadratic in the figures.
class GuideIndex {
public:
    explicit GuideIndex(const Array<Guide*>& list) {
        for (const Guide* g : list) {
            if (!g) continue;
            if (g->shape)
                byKey_.emplace(KeyOf(*g), g);
            else
                shapeless_.push_back(g);
        }
    }
    bool HasSame(const Guide& guide) const {
        for (const Guide* other : shapeless_)
            if (other->Kind() == guide.Kind() && other->IsSame(guide)) return true;
        if (!guide.shape) return false;
        const auto [first, last] = byKey_.equal_range(KeyOf(guide));
        for (auto it = first; it != last; ++it)
            if (it->second->Kind() == guide.Kind() && it->second->IsSame(guide)) return true;
        return false;
    }

private:
    struct Key {
        std::int32_t kind;
        float x1, y1, x2, y2;
        bool operator==(const Key& o) const {
            return kind == o.kind && x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2;
        }
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            std::size_t h = std::hash<std::int32_t>()(k.kind);
            for (float v : {k.x1, k.y1, k.x2, k.y2}) h = h * 1000003u ^ std::hash<float>()(v);
            return h;
        }
    };
    // -0 and +0 compare equal: both hash as +0. A bound that is not a
    // number never compares equal and may go anywhere.
    static float Plain(float v) { return v + 0.0f; }
    static Key KeyOf(const Guide& g) {
        const TmpRect<float> b = g.shape->ScaledBounds(1.0);
        return {g.Kind(), Plain(b.x1), Plain(b.y1), Plain(b.x2), Plain(b.y2)};
    }
    std::unordered_multimap<Key, const Guide*, KeyHash> byKey_;
    std::vector<const Guide*> shapeless_;
};

// The bounds of the guides of one list that the other lacks.
template <class Add>
void GatherChanged(const Array<Guide*>& from, const GuideIndex& against, Add add) {
    for (const Guide* g : from) {
        if (!g || !g->shape || against.HasSame(*g)) continue;
        const TmpRect<float> b = g->shape->ScaledBounds(1.0);
        if (b.IsValid()) add(b.Normalized());
    }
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
            // Only the whole changed area is wanted here: no merging.
            TmpRect<float> area;
            const auto add = [&area](const TmpRect<float>& r) { area.Union(r); };
            GatherChanged(guideCopies, GuideIndex(fresh), add);
            GatherChanged(fresh, GuideIndex(guideCopies), add);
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
    const auto add = [&out](const TmpRect<float>& r) { out.Add(r); };
    GatherChanged(before, GuideIndex(after), add);
    GatherChanged(after, GuideIndex(before), add);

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
