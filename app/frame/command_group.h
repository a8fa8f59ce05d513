#pragma once
// The frame's menu commands live in groups, one file each under
// app/commands/. The frame knows a group only through this interface: it
// makes every group of the table once it is built, asks them in the table's
// order about an id, and lets each add its items to the menus, the status
// prompts and the view's context menu. A group reaches the frame through the
// frame's public members.
#include <memory>
#include <optional>
#include <span>

#include "app/frame/frame_commands.h"

class CMainFrame;
class QMenu;

class CommandGroup {
public:
    virtual ~CommandGroup() = default;
    // Its answer about one of its own ids; nullopt: not one of them.
    virtual std::optional<bool> Answer(int id, CommandAsk ask) = 0;
    // Adds its items to the menus of the resource being built.
    virtual void FillMenus(FrameMenus& menus) = 0;
    // The status-bar prompt (CP932) of one of its items, or null.
    virtual const char* Prompt(int /*id*/) const { return nullptr; }
    // Adds its items to the view's context menu.
    virtual void FillContextMenu(QMenu& /*menu*/) {}
};

using CommandGroupMaker = std::unique_ptr<CommandGroup> (*)(CMainFrame& frame);

// Every group, in the order the frame asks them; the table is kept with the
// groups (app/commands/command_groups.cpp).
std::span<const CommandGroupMaker> CommandGroupTable();
