// The filter menu and its plug-ins, help, web pages and the image browser.
#include "app/main_frame.h"

std::optional<bool> CMainFrame::FilterHelpCommand(int, CommandAsk) { return std::nullopt; }

void CMainFrame::FillFilterHelpMenus(FrameMenus&) {}
