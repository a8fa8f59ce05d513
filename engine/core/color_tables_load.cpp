// Loading the colour-management data for the engine: through the host when
// one is installed, else straight from the file at the engine's path; then
// the tables are built. Data that could not be read builds the program's own
// colour model instead, and the user is told once.

#include "engine/core/color_management.h"

#include "engine/core/core_texts.h"
#include "engine/core/host_service.h"
#include "engine/core/vq_global.h"

namespace VQ {

namespace {

bool gFallbackReported = false;

}  // namespace

void VQGlobal::Env::LoadCMM(const VQGlobal&, CMMData& contents) {
    contents.ReadFile(VQGlobal::GetCmmPath());
}

void VQGlobal::LoadColorTables() {
    CMMData data;
    if (Env* host = GetHost())
        host->LoadCMM(Instance(), data);
    else
        data.ReadFile(GetCmmPath());
    BuildColorTables(data);
    if (ColorTablesUseFallback() && !gFallbackReported) {
        gFallbackReported = true;
        ErrorBox(Texts::ColorTablesFallback);
    }
}

}  // namespace VQ
