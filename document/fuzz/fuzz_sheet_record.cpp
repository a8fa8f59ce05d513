// Feeds arbitrary bytes to the sheet-definition record reader. A record that
// reads must write and read back equal.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "document/fuzz/fuzz_setup.h"
#include "document/sheet_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    VQ::MemArc in(data, static_cast<std::int32_t>(size));
    std::unique_ptr<LFBaseData> record;
    try {
        record.reset(LFBaseData::ReadRecord(in));
    } catch (VQ::Err) {
        return 0;
    }
    if (!record) return 0;
    VQ::BuffArc out(1024, 1024);
    record->WriteRecord(out);
    out.SetPos(0);
    try {
        std::unique_ptr<LFBaseData> again(LFBaseData::ReadRecord(out));
        if (!again || !again->IsEqual(record.get())) std::abort();
    } catch (VQ::Err) {
        std::abort();
    }
    return 0;
}
