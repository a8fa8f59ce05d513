// Feeds arbitrary bytes to the gradation definition reader and to the preset
// reader of paint-value data. Whatever the counts claim, reading answers
// without a crash or a large allocation; a definition that reads writes out
// and reads back the same, and a preset that reads makes a paint value whose
// data reads back as the same definition.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/core/paint_value.h"
#include "generators/grad_definition.h"

namespace fuzz_grad_definition {

bool Same(const VQ::GradDefinition& a, const VQ::GradDefinition& b) {
    return a.kind == b.kind && a.angle == b.angle && a.param2 == b.param2 && a.stops.Equals(b.stops);
}

void CheckDefinition(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<VQ::GradDefinition> definition;
    try {
        VQ::MemArc in(data, static_cast<std::int32_t>(size));
        definition = VQ::GradDefinition::Read(in);
    } catch (VQ::Err) {
        return;
    }
    VQ::BuffArc out(256, 4096);
    definition->Write(out);
    VQ::MemArc again(out.Data(), out.Size());
    if (!Same(*VQ::GradDefinition::Read(again), *definition)) std::abort();
}

void CheckPreset(const std::uint8_t* data, std::size_t size) {
    const VQ::VemoGrad preset = VQ::VemoGrad::FromPresetRecord(data, static_cast<std::int32_t>(size));
    if (!preset.Definition()) return;
    std::unique_ptr<VQ::PaintValue> value(preset.MakePaintValue());
    const VQ::VemoGrad back = VQ::VemoGrad::FromPaintValue(*value);
    if (!back.Definition() || !Same(*back.Definition(), *preset.Definition()) || back.angle != preset.angle)
        std::abort();
}

}  // namespace fuzz_grad_definition

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    fuzz_grad_definition::CheckDefinition(data, size);
    fuzz_grad_definition::CheckPreset(data, size);
    return 0;
}
