// Stand-in for the colour-table loader until the colour-management data
// exists: this file provides VQGlobal::LoadColorTables and the host's default
// LoadCMM, and is replaced wholesale by the real loader.
#include "engine/core/host_service.h"

namespace VQ {

void VQGlobal::LoadColorTables() {}

void VQGlobal::Env::LoadCMM(const VQGlobal&, CMMData&) {}

}  // namespace VQ
