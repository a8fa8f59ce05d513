// seed_vqf_stream FOLDER
// Writes the seed streams of fuzz_vqf_stream into FOLDER (its corpus is
// engine/layers/fuzz/corpus_vqf_stream): a gray ramp saved with each stream
// version, with and without thumbnail and caller's chunk. Each seed starts
// with the fuzzer's mode byte (0 picture, 1 thumbnail).

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/blend/blend_install.h"
#include "engine/blend/vqf_stream_install.h"
#include "engine/core/archive.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tiles/tiled_bitmap.h"

namespace {

using namespace VQ;

// The fuzzer asks for a caller's chunk of this tag and size.
constexpr std::int32_t kInfoTag = 65536;
constexpr std::int32_t kInfoBytes = 348;

// A gray layer with a horizontal ramp, so that pixels are told apart.
std::unique_ptr<FBitmap> Ramp(int w, int h) {
    std::unique_ptr<FBitmap> layer(FBitmap::CreateNBit(w, h, 0, 8, nullptr));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) layer->SetValueRaw({x, y}, static_cast<std::uint16_t>((x % 256) * 257), false);
    return layer;
}

struct Seed {
    const char* name;
    std::int32_t version;
    bool thumbnail;
    bool withInfo;
};

constexpr Seed kSeeds[] = {{"gray_v0_info", 0, false, true},
                           {"gray_v2_thumbnail", 2, true, false},
                           {"gray_newest_thumbnail_info", kArchiveVersionNewest, true, true}};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seed_vqf_stream FOLDER\n");
        return 2;
    }
    InstallBlendKernels();
    FBitmap::SetNBitMaker(MakeTiledLayer);
    InstallVqfStreamCodec();
    const std::vector<std::uint8_t> info(kInfoBytes, 3);
    std::unique_ptr<FBitmap> layer = Ramp(70, 40);
    for (const Seed& s : kSeeds) {
        BuffArc out(1024, 4096);
        layer->SaveVqf(out, nullptr, s.withInfo ? info.data() : nullptr, kInfoBytes, kInfoTag, s.version, -1,
                       nullptr, s.thumbnail);
        const std::string path = std::string(argv[1]) + "/" + s.name;
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        const char mode = s.thumbnail ? 1 : 0;
        file.write(&mode, 1);
        file.write(reinterpret_cast<const char*>(out.Data()), out.Size());
        if (!file.flush()) {
            std::fprintf(stderr, "%s: cannot write\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
