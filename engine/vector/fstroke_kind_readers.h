#pragma once
// The reading constructors of the object kinds a vector layer stores, by kind
// code. Kinds without a reader are skipped by their record length.

#include <cstdint>

#include "engine/core/archive.h"

namespace VQ::FStroke {

class Base;
class Basis;

using KindReader = Base* (*)(ARCBase& archive, Basis* owner);

// Sets the reader of one of the stored kinds (2, 257, 260, 513 to 516, 768);
// false, and nothing set, for any other code. Null removes it.
bool SetKindReader(std::int32_t kind, KindReader reader);
KindReader GetKindReader(std::int32_t kind);

}  // namespace VQ::FStroke
