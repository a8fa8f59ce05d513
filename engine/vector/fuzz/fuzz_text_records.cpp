// Feeds arbitrary bytes to the reader of text formatting records, record
// after record until the bytes end or one is refused. Every record that
// reads must write, read back and write again to the same bytes.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/vector/fstroke_fat.h"

namespace {

using namespace VQ;
using namespace VQ::FStroke;

std::unique_ptr<BuffArc> Written(const Fat& record) {
    auto arc = std::make_unique<BuffArc>(4096, 4096);
    record.Write(*arc);
    return arc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    MemArc arc(static_cast<const void*>(data), static_cast<std::int32_t>(size));
    while (arc.Remaining() > 0) {
        std::unique_ptr<Fat> record;
        try {
            record.reset(Fat::Read(arc));
        } catch (Err) {
            return 0;
        }
        if (!record) continue;
        std::unique_ptr<BuffArc> first = Written(*record);
        first->SetPos(0);
        std::unique_ptr<Fat> again(Fat::Read(*first));
        std::unique_ptr<BuffArc> second = Written(*again);
        if (first->Size() != second->Size() || std::memcmp(first->Data(), second->Data(), first->Size()) != 0)
            std::abort();
    }
    return 0;
}
