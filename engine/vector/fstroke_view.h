#pragma once
// The observer of a vector layer: registers on its layer, hears of changes,
// keeps the feedback shapes commands hand it and copies of the layer's
// guides, and gathers the layer area to redraw. The layer clears `layer`
// when it goes first. View kinds do the drawing.

#include <cstdint>

#include "engine/core/array.h"
#include "engine/core/geometry.h"
#include "engine/vector/fstroke_guide.h"
#include "engine/vector/gstroke.h"

namespace VQ::FStroke {

class Base;
class Basis;

class View {
public:
    // An unregistered view.
    View() = default;
    // Registers on the layer (none: stays unregistered). guideMode picks the
    // guides it shows: 0 selection guides, 1 with path companions, 2 unit
    // guides.
    View(Basis* observed, std::int32_t guideMode);
    View(const View&) = delete;
    View& operator=(const View&) = delete;
    // The virtual operations are defined here so that code which only sees
    // a layer's views (and links no vector code) still has their type.
    virtual ~View() { Release(); }

    // Joins the layer's views once; a view already there is only marked.
    void Register(Basis* observed);

    // The dirty area since last taken, brought up to date with the guides.
    // With margin, a valid answer comes with the screen-pixel margin of the
    // point markers; otherwise the margin is invalid.
    virtual void TakeDirtyRect(TmpRect<float>& rect, TmpRect<float>* margin) {
        if (margin) *margin = TmpRect<float>();
        RefreshStrokes();
        rect = dirtyRect;
        dirtyRect.SetValid(false);
        if (rect.IsValid() && margin) *margin = TmpRect<float>(-3.0f, -3.0f, 5.0f, 5.0f);
    }
    virtual void DrawPaths() {}
    virtual void DrawStrokes() {}
    virtual void DrawItems() {}
    // Drops the shapes drawn once; kinds draw them first.
    virtual void DrawPending() { DeleteShapes(drawOnce); }
    virtual void SetOwnerValue(std::int32_t value) { flag = static_cast<std::uint8_t>(value); }
    virtual void SetActive(std::int32_t value) { active = value; }
    virtual void Refresh() {}
    // Keeps copies of a feedback shape; answers the shapes to draw once.
    virtual std::int32_t AddObject(GStroke* shape) {
        if (shape) {
            AddOwned(shown, shape->ClonePlaced());
            AddOwned(drawOnce, shape->ClonePlaced());
        }
        return drawOnce.Count();
    }
    // Moves the shown shapes to the draw-once list so their area is redrawn.
    virtual void RebuildItems() {
        drawOnce.Reserve(shown.Count());
        for (GStroke* s : shown) AddOwned(drawOnce, s->ClonePlaced());
        DeleteShapes(shown);
    }
    virtual void AddDirtyRect(const TmpRect<float>& rect) {
        if (!rect.IsValid()) return;
        const TmpRect<float> r = rect.Normalized();
        if (!dirtyRect.IsValid())
            dirtyRect = r;
        else
            dirtyRect.Union(r);
    }
    virtual void AddDirtyObject(Base* object) {
        if (object) AddDirtyRect(BoundsOf(object));
    }
    virtual void SetDirtyAll(bool redrawAll) { dirtyAll = redrawAll ? 1 : 0; }
    // Whether a unit's dirty area here is its whole path's, so that one
    // unit a path tells all of it.
    virtual bool TakesWholePaths() const { return false; }

    // Brings the guide copies up to date with the layer while a full
    // refresh is asked for, adding the areas that changed.
    void RefreshStrokes();
    // Copies of the guide shapes meeting rect (borders included); all of
    // them without a rect. The caller owns the copies.
    void CollectGuideShapes(Array<GStroke*>& out, const TmpRect<float>* rect) const;
    // The areas that differ between two guide lists, merged.
    static void DiffGuides(const Array<Guide*>& before, const Array<Guide*>& after, Array<TmpRect<float>>& out);

    // Appends an owned shape or guide; it goes if the list cannot take it.
    template <typename T>
    static void AddOwned(Array<T*>& list, T* item) {
        if (!item) return;
        try {
            list.Add(item);
        } catch (...) {
            delete item;
            throw;
        }
    }
    template <typename T>
    static void DeleteShapes(Array<T*>& list) {
        for (T* s : list) delete s;
        list.RemoveAll();
    }

    std::uint8_t flag = 0;
    Basis* layer = nullptr;
    double scale = 1.0;
    std::int32_t guideMode = 0;
    std::int32_t active = 1;
    Array<GStroke*> drawOnce{0, kArrayGrowStep};
    Array<GStroke*> shown{0, kArrayGrowStep};
    Array<Guide*> guideCopies{300, kArrayGrowStep};
    TmpRect<float> dirtyRect;
    std::int32_t dirtyAll = 0;

private:
    // Deletes the shapes and leaves the layer.
    void Release();
    static TmpRect<float> BoundsOf(Base* object);
};

}  // namespace VQ::FStroke
