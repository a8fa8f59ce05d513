// Feeds arbitrary bytes to the reader of a vector layer's object record, with
// stand-in unit and picture kinds and the real colour attribute with its
// paint sources, so that references, paths, attribute blocks and the stored
// selection are exercised. A record that reads must walk every
// path, write, and read back to the same bytes.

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    testing_vector::TestKinds kinds(true);
    MemArc arc(static_cast<const void*>(data), static_cast<std::int32_t>(size));
    std::unique_ptr<Basis> layer;
    try {
        layer = std::make_unique<Basis>(arc, nullptr);
    } catch (Err) {
        return 0;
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
