// Feeds arbitrary bytes to the reader of a vector layer holding mesh units,
// with the real point, Bezier, mesh and colour kinds. Every mesh that reads
// is walked through its grid operations, and the layer must write and read
// back to the same bytes.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_unit_mesh.h"

namespace {

using namespace VQ;
using namespace VQ::FStroke;

std::vector<std::uint8_t> Record(Basis& layer) {
    BuffArc arc(4096, 4096);
    layer.WriteRecord(arc);
    return std::vector<std::uint8_t>(arc.Data(), arc.Data() + arc.Size());
}

void Walk(UnitMesh& mesh) {
    mesh.GetBounds();
    TmpPolyPolygon<float> outline(8, 8);
    mesh.GetOutline(outline, 0, false);
    TmpPolygon<float> boundary;
    mesh.GetBoundary(boundary, 0);
    int columns = 0;
    int rows = 0;
    const std::vector<MeshPatch> patches = mesh.BuildPatches(columns, rows, nullptr);
    if (!patches.empty()) {
        float x = 0.5f;
        float y = 0.5f;
        MeshPatch::MapGridPoint(patches.data(), columns, rows, x, y);
        int calls = 0;
        RasterizePatchGrid(
            patches.data(), columns, rows, 3, 3,
            [](void* c, const TmpPoint<float>*, float, float, float, float) { ++*static_cast<int*>(c); }, &calls);
        if (calls != 9) std::abort();
    }
    TmpPolygon<float> quad;
    mesh.GetSimpleQuad(quad, nullptr);
    mesh.HitOutline({0, 0}, 2);
    mesh.HitFill({0, 0});
    TmpPoint<float> align;
    mesh.GetAlignPoint(align, 0, false, 0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    MemArc arc(static_cast<const void*>(data), static_cast<std::int32_t>(size));
    std::unique_ptr<Basis> layer;
    try {
        layer = std::make_unique<Basis>(arc, nullptr);
    } catch (Err) {
        return 0;
    }
    for (Base* b = layer->First(); b; b = layer->After(b))
        if (b->Kind() == KindUnitMesh) Walk(*static_cast<UnitMesh*>(b));
    const std::vector<std::uint8_t> first = Record(*layer);
    MemArc again(static_cast<const void*>(first.data()), static_cast<std::int32_t>(first.size()));
    Basis copy(again, nullptr);
    if (Record(copy) != first) std::abort();
    return 0;
}
