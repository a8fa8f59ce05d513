#pragma once
// What every document fuzz target installs once: the engine's record,
// vector and stream codecs, and a private per-user folder so that nothing
// touches the user's files.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "document/label_vector_model.h"
#include "engine/blend/blend_install.h"
#include "engine/blend/vqf_stream_install.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/vector/vector_codec.h"
#include "platform/jpeg_coding.h"

inline bool InstallDocumentFuzzing() {
    static const bool ready = [] {
        const std::string folder = "/tmp/document_fuzz_user_" + std::to_string(::getpid());
        ::setenv("MARROWBY3_DATA_DIR", folder.c_str(), 1);
        ::setenv("MARROWBY3_PROGRAM_DIR", folder.c_str(), 1);
        VQ::InstallBlendKernels();
        VQ::FBitmap::SetNBitMaker(VQ::MakeTiledLayer);
        VQ::InstallLayerRecordReaders();
        VQ::FStroke::InstallVectorCodec();
        VQ::InstallVqfStreamCodec();
        InstallLabelVectorModelCodec();
        VQ::InstallJpegSerializerCodec();
        return true;
    }();
    return ready;
}
