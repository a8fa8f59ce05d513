// The guide shapes a vector layer shows for its selection: markers on the
// selected and idle anchors, lines to the shown handles, Bezier guides along
// the selected segments.

#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit.h"
#include "engine/vector/selection_guide_maker.h"

namespace VQ::FStroke {

namespace {

void AddShape(Array<GStroke*>& list, GStroke* shape) {
    if (!shape) return;
    try {
        list.Add(shape);
    } catch (...) {
        delete shape;
        throw;
    }
}

void AddBezierGuides(Array<GStroke*>& list, const BaseList& units) {
    for (Base* b : units) {
        auto* u = static_cast<Unit*>(b);
        if (u->Kind() == KindUnitBez) u->DrawGuide(list, 0);
    }
}

}  // namespace

void Basis::BuildGuides(Array<GStroke*>& guideList, bool withCompanions) {
    // Several views share one list: the first to ask after a change builds it.
    if (!RebuildSelectionLists()) return;
    for (GStroke* g : guideList) delete g;
    guideList.RemoveAll();

    if (SelectionGuideMaker* maker = InstalledSelectionGuideMaker()) {
        for (const BaseList* source : {&activePoints, &activeAnchors})
            for (Base* p : *source) AddShape(guideList, maker->MakePointGuide(static_cast<Pt*>(p), true));
        for (Base* h : shownHandles) {
            auto* handle = static_cast<Pt*>(h);
            BaseList anchors(0, kArrayGrowStep);
            handle->AnchorsOf(anchors);
            for (Base* a : anchors) {
                AddShape(guideList, maker->MakeHandleLine(static_cast<Pt*>(a), handle));
                AddShape(guideList, maker->MakePointGuide(handle, true));
            }
        }
        for (Base* p : idleAnchors) AddShape(guideList, maker->MakePointGuide(static_cast<Pt*>(p), false));
    }
    AddBezierGuides(guideList, activeUnits);
    AddBezierGuides(guideList, pointedUnits);
    if (withCompanions) AddBezierGuides(guideList, pathCompanions);
}

}  // namespace VQ::FStroke
