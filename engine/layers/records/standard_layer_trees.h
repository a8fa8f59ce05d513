#pragma once
// The layer trees a new label or picture starts from. Each creator answers
// null when memory runs out.
#include "engine/layers/tree/fbitmap.h"

namespace VQ {

class FBitmapRoot;
class FBitmapGroup;
class FBitmapRGB;
class FBitmapCMYK;

FBitmapRoot* NewRootLayer(int width, int height);
FBitmapGroup* NewGroupLayer(int width, int height);
// Planes of `bits`; withMask adds an all-clear mask, withCompanion a full companion.
FBitmapRGB* NewRGBLayer(int width, int height, bool withMask, bool withCompanion, int bits);
FBitmapCMYK* NewCMYKLayer(int width, int height, bool withMask, bool withCompanion, int bits);
// A root whose children are "Data" (bottom) and "System"; "System" holds the
// hidden "Select" group.
FBitmapRoot* NewStandardDocument(int width, int height);
// The standard document with an unnamed picture layer in "Data".
FBitmapRoot* NewPictureDocument(int width, int height, bool withMask, int bits, bool cmyk);

}  // namespace VQ
