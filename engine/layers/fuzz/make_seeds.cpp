// Writes the seeds added for the kinds installed at start-up and for the
// clipboard: texture and filter layer records, one with a filter of a
// class the program does not know (corpus_layer_record), and
// engine image streams at the clipboard's archive version
// (corpus_vqf_stream), each led by the byte its target reads first.
//   make_seeds_vq_layers engine/layers/fuzz
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/blend/blend_install.h"
#include "engine/blend/vqf_stream_install.h"
#include "engine/core/archive.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/records/vqf_stream_codec.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_filter.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_texture.h"
#include "engine/layers/tree/filter_pix_blk.h"

namespace {

using namespace VQ;
namespace fs = std::filesystem;

void WriteSeed(const fs::path& path, std::uint8_t lead, const BuffArc& out) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(&lead), 1);
    file.write(reinterpret_cast<const char*>(out.Data()), out.Size());
}

void SaveRecord(const fs::path& folder, const std::string& name, FBitmap& layer, std::int32_t version) {
    BuffArc out(1024, 65536);
    out.SetVersion(version);
    layer.Write(out, nullptr, nullptr, nullptr);
    WriteSeed(folder / name, version == kArchiveVersionNewest ? 5 : static_cast<std::uint8_t>(version), out);
}

// A filter of a class the program's factory does not make, as another
// version of the program would store it: name, then a block of settings.
class UnknownClassFilter : public FilterPixBlk {
public:
    int ProcessBlock(Pinsel*, TmpPoint<int>, PixBlk16Planes&, PixBlk16&, PixBlk16&) override { return 0; }
    void SaveParams(ARCBase& archive) override {
        static const char kName[] = "FilterEmboss";
        archive.WriteInt(static_cast<std::int32_t>(sizeof kName));
        archive.Write(kName, static_cast<std::int32_t>(sizeof kName));
        const std::uint8_t block[] = {1, 0, 0, 0, 1, 100, 0, 0, 0, 0xFF, 0xE0, 0xF5, 0x05, 45, 0, 0, 0, 3, 0, 0, 0};
        archive.WriteInt(static_cast<std::int32_t>(sizeof block));
        archive.Write(block, static_cast<std::int32_t>(sizeof block));
    }
};

FBitmap* Patterned(int w, int h) {
    auto* plane = new FBitmap16Bit(w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) plane->SetValueRaw({x, y}, static_cast<std::uint16_t>(1000 + 100 * y + x), false);
    return plane;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FUZZ_FOLDER\n", argv[0]);
        return 2;
    }
    InstallBlendKernels();
    FBitmap::SetNBitMaker(MakeTiledLayer);
    InstallLayerRecordReaders();
    InstallVqfStreamCodec();
    const fs::path records = fs::path(argv[1]) / "corpus_layer_record";
    const fs::path streams = fs::path(argv[1]) / "corpus_vqf_stream";
    fs::create_directories(records);
    fs::create_directories(streams);

    FBitmapTexture texture(64, 48, 0);
    texture.SetPlane(0, Patterned(10, 10));
    texture.mappingFlags = FBitmapTexture::kMappingWrites | FBitmapTexture::kMappingBilinear;
    texture.SetMapping(1.5f, -2.0f, 33.0f, 0.5f, 3.0f);
    SaveRecord(records, "texture_mapped_v3", texture, 3);
    SaveRecord(records, "texture_v0", texture, 0);
    FBitmapTexture unbounded;
    unbounded.SetPlane(0, Patterned(7, 5));
    SaveRecord(records, "texture_unbounded_newest", unbounded, kArchiveVersionNewest);

    FBitmapFilterPixBlk filter(64, 64, 1);
    filter.AddPlane();
    filter.SetPlane(0, Patterned(64, 64));
    SaveRecord(records, "filter_plane_v2", filter, 2);
    FBitmapFilterPixBlk bare(32, 16, 1);
    SaveRecord(records, "filter_bare_v0", bare, 0);
    FBitmapFilterPixBlk unknown(64, 32, 1);
    unknown.SetFilter(new UnknownClassFilter, true);
    SaveRecord(records, "filter_unknown_class_v2", unknown, 2);

    // What the clipboard carries: version 99999, mark -1, a thumbnail.
    std::unique_ptr<FBitmap> picture(NewRGBLayer(40, 30, true, false, 8));
    for (int x = 0; x < 40; ++x) picture->SetValue({x, x % 30}, static_cast<std::uint16_t>(x * 1500), false);
    BuffArc clip(1024, 65536);
    InstalledVqfStreamCodec()->Save(*picture, clip, kArchiveVersionNewest, -1, true);
    WriteSeed(streams / "clipboard_rgb_thumbnail", 3, clip);
    WriteSeed(streams / "clipboard_rgb_thumbnail_only", 4, clip);
    WriteSeed(streams / "clipboard_rgb_probe", 5, clip);
    return 0;
}
