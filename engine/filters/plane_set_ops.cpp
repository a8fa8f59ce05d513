/*
 * Implements the per-tile plane-set operations. Each one touches only the used handles, with the
 * count clamped by UsedPlaneCount so that an out-of-range count never indexes past kMaxPlanes.
 * Copy, assign and full-weight blend share handles instead of copying samples.
 */
#include "engine/filters/plane_set_ops.h"

#include <algorithm>

namespace VQ {

int UsedPlaneCount(const PixBlk16Planes& planes) {
    // For example, a count of 99 gives kMaxPlanes, and −5 gives 0.
    return std::clamp(planes.count, 0, PixBlk16Planes::kMaxPlanes);
}

void CopyPlanes(PixBlk16Planes& destination, const PixBlk16Planes& source) {
    if (&destination == &source) return;
    const int n = UsedPlaneCount(source);
    destination.count = n;
    // Handles past n are reset to a default PixBlk16, so the destination keeps no stale storage.
    for (int i = 0; i < PixBlk16Planes::kMaxPlanes; ++i) {
        if (i < n)
            destination.plane[i] = source.plane[i];
        else
            destination.plane[i] = PixBlk16();
    }
}

void AssignPlanes(PixBlk16Planes& destination, const PixBlk16Planes& source) {
    if (&destination == &source) return;
    const int n = UsedPlaneCount(source);
    destination.count = n;
    // Unlike CopyPlanes, handles past n keep whatever they held.
    for (int i = 0; i < n; ++i) destination.plane[i] = source.plane[i];
}

void SetPlanesEmpty(PixBlk16Planes& planes) {
    const int n = UsedPlaneCount(planes);
    for (int i = 0; i < n; ++i) planes.plane[i] = PixBlk16::EmptyBlock();
}

bool CollapseAllPlanes(PixBlk16Planes& planes) {
    const int n = UsedPlaneCount(planes);
    for (int i = 0; i < n; ++i) planes.plane[i].CollapseIfUniform();
    // Tests the raw count rather than the clamped one, so any positive count answers true.
    return planes.count >= 1;
}

void SetPlanesDirty(PixBlk16Planes& planes, bool dirty) {
    const int n = UsedPlaneCount(planes);
    for (int i = 0; i < n; ++i) planes.plane[i].SetDirty(dirty);
}

void BlendPlanesToward(PixBlk16Planes& destination, const PixBlk16Planes& source, const PixBlk16& weight) {
    // An empty weight changes nothing, so the function returns before touching either set.
    if (weight.IsEmpty()) return;
    const int n = std::min(UsedPlaneCount(destination), UsedPlaneCount(source));
    if (&destination == &source) return;  // a set blended toward itself stays as it is
    for (int i = 0; i < n; ++i) {
        const PixBlk16& from = source.plane[i];
        // A full uniform weight shares the source handle outright; any other weight mixes per
        // sample through BlendMasked.
        if (weight.IsFullUniform())
            destination.plane[i] = from;
        else
            destination.plane[i].BlendMasked(from.Data(), from.Uniform(), weight);
    }
}

}  // namespace VQ
