#pragma once
// The engine's structured-storage reader over the platform's compound files.
#include <memory>

#include "engine/layers/records/structured_storage.h"

namespace document {

// Opens a compound file by its system path (CP932, backslashes); null when it
// is not one.
std::unique_ptr<VQ::StructuredStorage> OpenCompoundStorage(const char* systemPath);

// Makes the engine open compound files through OpenCompoundStorage.
void InstallCompoundStorage();

}  // namespace document
