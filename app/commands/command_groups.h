#pragma once
// The makers of the frame's command groups, one a file; the frame takes them
// from the one table in command_groups.cpp.
#include <memory>

#include "app/frame/command_group.h"

std::unique_ptr<CommandGroup> MakeFileLabelCommands(CMainFrame& frame);
std::unique_ptr<CommandGroup> MakeInsertCommands(CMainFrame& frame);
std::unique_ptr<CommandGroup> MakeGeneratedCommands(CMainFrame& frame);
std::unique_ptr<CommandGroup> MakeGradationNCommand(CMainFrame& frame);
std::unique_ptr<CommandGroup> MakeText3DCommand(CMainFrame& frame);
std::unique_ptr<CommandGroup> MakeArrangeCommands(CMainFrame& frame);
std::unique_ptr<CommandGroup> MakeFilterHelpCommands(CMainFrame& frame);
