// The multi-colour gradation picture, inserted as one floating layer.
#include "app/main_frame.h"

std::optional<bool> CMainFrame::GradationNCommand(int, CommandAsk) { return std::nullopt; }

void CMainFrame::FillGradationNMenus(FrameMenus&) {}
