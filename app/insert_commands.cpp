// The Insert menu's fields, system and label information, tag texts, pictures cut to a shape and stamps.
#include "app/main_frame.h"

std::optional<bool> CMainFrame::InsertCommand(int, CommandAsk) { return std::nullopt; }

void CMainFrame::FillInsertMenus(FrameMenus&) {}
