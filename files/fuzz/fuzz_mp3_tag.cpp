// The tag reader over any bytes: it answers, never reads past them.
#include <cstddef>
#include <cstdint>

#include "files/mp3_tag.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Mp3MemorySource source(data, size);
    ID3TAG tag;
    if (tag.Read(source)) {
        (void)tag.GetGenreName();
        (void)tag.GetTitle().size();
    }
    return 0;
}
