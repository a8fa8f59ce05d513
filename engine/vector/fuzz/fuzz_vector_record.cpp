// Feeds arbitrary bytes to the reader of a vector layer's object record, with
// stand-in Bezier unit and picture kinds and the real colour attribute with its
// paint sources, so that references, paths, attribute blocks and the stored
// selection are exercised. A record that reads must walk every
// path, write, and read back to the same bytes, and read the same from a
// growable memory archive.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/testing/test_units.h"
#include "engine/vector/vector_codec.h"

namespace {

using namespace VQ;
using namespace VQ::FStroke;

std::unique_ptr<BuffArc> Record(Basis& layer) {
    auto arc = std::make_unique<BuffArc>(4096, 4096);
    layer.WriteRecord(*arc);
    return arc;
}

Base* ReadBezierStandIn(ARCBase& archive, Basis* owner) {
    std::unique_ptr<Base> unit(testing_vector::ReadAs<testing_vector::TestUnit>(archive, owner));
    if (unit->Kind() != KindUnitBez) throw ErrBadData;
    return unit.release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    // The stand-in unit may answer the mesh kind, which the readers take for
    // a real mesh: mesh records keep the reader installed (none here), and a
    // stand-in that answers a mesh is refused.
    const KindReader mesh = GetKindReader(KindUnitMesh);
    testing_vector::TestKinds kinds(true);
    SetKindReader(KindUnitMesh, mesh);
    SetKindReader(KindUnitBez, ReadBezierStandIn);
    MemArc arc(static_cast<const void*>(data), static_cast<std::int32_t>(size));
    // A growable memory archive is read in place: it must refuse and accept
    // alike and read the same layer.
    BuffArc held(4096, 4096);
    held.Write(data, static_cast<std::int32_t>(size));
    held.SetPos(0);
    std::unique_ptr<Basis> inPlace;
    try {
        inPlace = std::make_unique<Basis>(held, nullptr);
    } catch (Err) {
    }
    std::unique_ptr<Basis> layer;
    try {
        layer = std::make_unique<Basis>(arc, nullptr);
    } catch (Err) {
        if (inPlace) std::abort();
        return 0;
    }
    if (!inPlace) std::abort();
    {
        std::unique_ptr<BuffArc> a = Record(*layer);
        std::unique_ptr<BuffArc> b = Record(*inPlace);
        if (a->Size() != b->Size() || std::memcmp(a->Data(), b->Data(), a->Size()) != 0) std::abort();
    }
    for (Base* b = layer->First(); b; b = layer->After(b)) {
        BaseList path(0, 16);
        b->AddPathTo(path, false);
        b->InSamePath(b->PathFirst());
    }
    std::unique_ptr<BuffArc> first = Record(*layer);
    first->SetPos(0);
    Basis again(*first, nullptr);
    std::unique_ptr<BuffArc> second = Record(again);
    if (first->Size() != second->Size() || std::memcmp(first->Data(), second->Data(), first->Size()) != 0)
        std::abort();
    return 0;
}
