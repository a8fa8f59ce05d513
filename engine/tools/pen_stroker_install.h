#pragma once
// Installs the tool engine's pen stroker for the vector library's strokes
// drawn with a pen (engine/vector/pen_stroker.h).

namespace VQ {

void InstallToolPenStroker();

}  // namespace VQ
