// The disc-title text file's reader over any bytes as a file's content.
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/disc_title.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const disc_title::DiscInfo info = disc_title::ParseDiscInfo(std::string(reinterpret_cast<const char*>(data), size));
    (void)info.artist.size();
    (void)info.album.size();
    (void)info.titles.size();
    return 0;
}
