// The Arrange menu, the object commands of the view's context menu and the grid.
#include "app/main_frame.h"

std::optional<bool> CMainFrame::ArrangeCommand(int, CommandAsk) { return std::nullopt; }

void CMainFrame::FillArrangeMenus(FrameMenus&) {}
