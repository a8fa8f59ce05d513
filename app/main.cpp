#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/qhx_global_env.h"
#include "engine/blend/blend_install.h"
#include "engine/blend/vqf_stream_install.h"
#include "engine/core/vq_global.h"
#include "engine/filters/gradation_layer_install.h"
#include "engine/layers/records/layer_records.h"
#include "engine/tools/filter_tool_engine.h"
#include "engine/vector/vector_codec.h"
#include "platform/jpeg_coding.h"

namespace {

QHXGlobalEnv gHost;

// The folder of the running executable, with a trailing slash.
std::string ProgramFolder() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "./";
    path[n] = '\0';
    std::string folder(path);
    return folder.substr(0, folder.rfind('/') + 1);
}

// Points the engine at the shipped colour-management file and starts it.
void InitColorManagement() {
    const std::string cmmPath = ProgramFolder() + "Env/defaultCMM.vcm";
    if (!VQ::VQGlobal::SetCmmPath(cmmPath.c_str())) {
        std::fprintf(stderr, "colour-management path too long: %s\n", cmmPath.c_str());
    }
    VQ::VQGlobal::Init(&gHost, VQ::VQGlobal::kInitAll);
    VQ::InstallBlendKernels();
    VQ::InstallLayerRecordReaders();
    VQ::FStroke::InstallVectorCodec();
    VQ::InstallGradationLayer();
    VQ::InstallVqfStreamCodec();
    VQ::InstallJpegSerializerCodec();
    VQ::InstallFilterToolEngine();
}

}  // namespace

int main() {
    InitColorManagement();
    return 0;
}
