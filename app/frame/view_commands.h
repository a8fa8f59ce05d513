#pragma once
// The zoom list of the tool bar: factors 16 to 0.25 at indexes 0 to 8 and
// fit at index 9, and its zoom-in and zoom-out steps.

inline constexpr int kZoomListCount = 9;
inline constexpr int kZoomFitIndex = 9;
inline constexpr double kZoomFactors[kZoomListCount] = {16, 8, 4, 2, 1.5, 1, 0.75, 0.5, 0.25};

// The index of the next larger (zoomIn) or smaller factor than the current
// zoom; the same index at either end of the list.
int ZoomStepIndex(double currentZoom, bool zoomIn);
