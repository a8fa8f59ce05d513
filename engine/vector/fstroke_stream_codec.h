#pragma once
// The serial form of a vector layer as the clipboard carries it. The vector
// library installs the codec; while none is installed, vector layers do not
// travel through the clipboard.

#include "engine/vector/fstroke_basis.h"
