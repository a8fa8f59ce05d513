// The File menu's wizard, template, background, frame and label-file commands.
#include "app/main_frame.h"

std::optional<bool> CMainFrame::FileLabelCommand(int, CommandAsk) { return std::nullopt; }

void CMainFrame::FillFileLabelMenus(FrameMenus&) {}
