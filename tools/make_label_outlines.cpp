// Writes the program's label outline shapes, "LabelFormat0.INI" to
// "LabelFormat30.INI", into a folder (by default resources/Env), each a layer
// tree of the engine's own stream format whose root carries the outline as its
// first vector layer. The shapes come from document/label_outline_shapes.cpp;
// running this again writes the same bytes.
//
//   make_label_outlines [folder]

#include <cstdio>
#include <string>

#include "document/label_outline_shapes.h"
#include "document/label_vector_model.h"
#include "engine/blend/blend_install.h"
#include "engine/blend/vqf_stream_install.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/vector/vector_codec.h"
#include "platform/win_path.h"

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "resources/Env";
    VQ::InstallBlendKernels();
    VQ::FBitmap::SetNBitMaker(VQ::MakeTiledLayer);
    VQ::InstallLayerRecordReaders();
    VQ::FStroke::InstallVectorCodec();
    VQ::InstallVqfStreamCodec();
    InstallLabelVectorModelCodec();
    if (!WriteOutlineShapeFiles(platform::ToSystemPath(folder))) {
        std::fprintf(stderr, "could not write the outline files into %s\n", folder.c_str());
        return 1;
    }
    std::printf("wrote %d outline files into %s\n", kOutlineShapeCount, folder.c_str());
    return 0;
}
