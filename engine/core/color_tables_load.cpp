// Loading the colour-management data for the engine: through the host when
// one is installed, else straight from the file at the engine's path; then
// the tables are built. Data that could not be read builds the program's own
// colour model instead, and the user is told once.

#include "engine/core/color_management.h"

#include "engine/core/host_service.h"
#include "engine/core/vq_global.h"

namespace VQ {

namespace {

// "色管理ファイル「Env\defaultCMM.vcm」を読み込めませんでした。内蔵の色変換表を使います。"
constexpr char kFallbackText[] =
    "\x90\x46\x8a\xc7\x97\x9d\x83\x74\x83\x40\x83\x43\x83\x8b\x81\x75\x45\x6e\x76\x5c\x64\x65"
    "\x66\x61\x75\x6c\x74\x43\x4d\x4d\x2e\x76\x63\x6d\x81\x76\x82\xf0\x93\xc7\x82\xdd\x8d\x9e"
    "\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42\x93\xe0\x91\xa0\x82\xcc"
    "\x90\x46\x95\xcf\x8a\xb7\x95\x5c\x82\xf0\x8e\x67\x82\xa2\x82\xdc\x82\xb7\x81\x42";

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
        ErrorBox(kFallbackText);
    }
}

}  // namespace VQ
