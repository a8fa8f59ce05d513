// Feeds arbitrary bytes to the "DialogPos.DAT" reader; what it keeps must
// save and load again.
#include <cstdint>
#include <cstdlib>

#include "document/dialog_pos_store.h"
#include "document/fuzz/fuzz_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 22)) return 0;
    VQ::MemArc in(data, static_cast<std::int32_t>(size));
    DialogPosStore store;
    store.Load(in);
    VQ::BuffArc out(1024, 65536);
    store.Save(out);
    out.SetPos(0);
    DialogPosStore again;
    if (!again.Load(out) || again.Count() != store.Count()) std::abort();
    return 0;
}
