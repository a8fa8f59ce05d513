#pragma once
// The shapes of the rotation-centre marker (AddCentreMark, tool_geometry.h):
// the vector library's outline shapes, anchored at the marker's point with
// their screen size fixed, so the marker looks the same at every zoom.

namespace VQ {

// Installs the maker into InstalledCentreMarkMaker(); called at start-up.
void InstallCentreMarkMaker();

}  // namespace VQ
