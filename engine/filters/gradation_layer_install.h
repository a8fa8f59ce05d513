#pragma once

namespace VQ {

// Registers the gradation layer's record reader, so that stored gradation
// layers are read back rather than skipped, and gives the paint composition
// its view of gradation sources. Called once at start-up.
void InstallGradationLayer();

}  // namespace VQ
