// The fractal and the two- and four-colour gradation pictures, each inserted as one floating layer.
#include "app/main_frame.h"

std::optional<bool> CMainFrame::GeneratedCommand(int, CommandAsk) { return std::nullopt; }

void CMainFrame::FillGeneratedMenus(FrameMenus&) {}
