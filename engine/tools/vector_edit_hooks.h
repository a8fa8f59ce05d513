#pragma once
// What the tool engine needs of the vector side: the vector command that a
// vector tool wraps, and the vector edit context that carries events and
// undo into a vector layer.

#include "engine/vector/fstroke_drafter.h"
