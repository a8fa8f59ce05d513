#pragma once
// The template genre folder of a sheet category (0 to 23): a CP932 folder
// name such as the courier category's, or an empty text for categories
// without templates and for any other value.
#include <cstdint>

#include "engine/core/vq_string.h"

VQ::String TemplateCategoryFolder(std::int32_t category);
