// The 3D text picture, inserted as one floating layer.
#include "app/main_frame.h"

std::optional<bool> CMainFrame::Text3DCommand(int, CommandAsk) { return std::nullopt; }

void CMainFrame::FillText3DMenus(FrameMenus&) {}
