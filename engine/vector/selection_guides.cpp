// The guides a vector layer shows for its selection: markers on the selected
// and idle anchors, lines to the shown handles, Bezier guides along the
// selected segments.

#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_guide.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit.h"
#include "engine/vector/fstroke_unit_bez.h"

namespace VQ::FStroke {

namespace {

// A segment still missing a point (while it is read or built) shows none.
void AddBezierGuides(Array<Guide*>& list, const BaseList& units) {
    for (Base* b : units) {
        if (static_cast<Unit*>(b)->Kind() != KindUnitBez) continue;
        auto* segment = static_cast<UnitBez*>(b);
        const bool whole = segment->points[0] && segment->points[1] && segment->points[2] && segment->points[3];
        if (whole) View::AddOwned<Guide>(list, new GuideBez(segment, 0));
    }
}

}  // namespace

void Basis::BuildGuides(Array<Guide*>& guideList, bool withCompanions) {
    // Several views share one list: the first to ask after a change builds it.
    if (!RebuildSelectionLists()) return;
    View::DeleteShapes(guideList);

    for (const BaseList* source : {&activePoints, &activeAnchors})
        for (Base* p : *source) View::AddOwned<Guide>(guideList, new GuidePt(static_cast<Pt*>(p), 1));
    for (Base* h : shownHandles) {
        auto* handle = static_cast<Pt*>(h);
        BaseList anchors(0, kArrayGrowStep);
        handle->AnchorsOf(anchors);
        for (Base* a : anchors) {
            View::AddOwned<Guide>(guideList, new GuideLine(static_cast<Pt*>(a), handle));
            View::AddOwned<Guide>(guideList, new GuidePt(handle, 1));
        }
    }
    for (Base* p : idleAnchors) View::AddOwned<Guide>(guideList, new GuidePt(static_cast<Pt*>(p), 0));
    AddBezierGuides(guideList, activeUnits);
    AddBezierGuides(guideList, pointedUnits);
    if (withCompanions) AddBezierGuides(guideList, pathCompanions);
}

}  // namespace VQ::FStroke
