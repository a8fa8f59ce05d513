// Feeds arbitrary bytes as a picture file to the decode the picture helper
// runs for the program's picture insert, drop and thumbnails (the Qt reader
// of the format the bytes name, with the program's allocation limit). The first byte chooses how: bit 0 a probe first, bit 1
// a read fitted into a 64 x 64 box, else at the picture's own size. Whatever
// reads must give the size it claims, rows of that width and resolutions that
// are never negative; nothing may crash or take more than the limit.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/image_codec.h"

namespace fuzz_picture_file {

const std::string& ThePath() {
    static const std::string& path =
        *new std::string("/tmp/marrowby_fuzz_picture_" + std::to_string(::getpid()) + ".bin");
    return path;
}

}  // namespace fuzz_picture_file

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzz_picture_file::ThePath;
    if (size < 1 || size > (1u << 20)) return 0;
    std::FILE* f = std::fopen(ThePath().c_str(), "wb");
    if (!f) std::abort();
    if (size > 1 && std::fwrite(data + 1, 1, size - 1, f) != size - 1) std::abort();
    std::fclose(f);
    const int mode = data[0];
    if (mode & 1) {
        platform::ImageFileInfo probed;
        if (platform::ProbeImageFileInProcess(ThePath(), &probed) && (probed.width < 1 || probed.height < 1)) std::abort();
    }
    const int box = (mode & 2) ? 64 : 0;
    platform::ImageFileInfo info;
    int rows = 0;
    platform::DecodeImageFileInProcess(
        ThePath(), box, box,
        [&](const platform::ImageFileInfo& given) {
            info = given;
            if (info.width < 1 || info.height < 1 || info.dotsPerInchX < 0 || info.dotsPerInchY < 0) std::abort();
            if (box && (info.width > box || info.height > box)) std::abort();
            return true;
        },
        [&](int y, const std::uint8_t* bgra, int width) {
            if (y != rows++ || !bgra || width != info.width) std::abort();
        });
    if (rows != 0 && rows != info.height) std::abort();
    std::remove(ThePath().c_str());
    return 0;
}
