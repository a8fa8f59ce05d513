#pragma once
// The serial-number field's settings live in document/ so the field dialog
// can share them; this name stays for the code that already includes it.
#include "document/number_field_format.h"
