// The one table of the frame's command groups: the order in which the frame
// asks them about an id and in which they fill the menus.
#include "app/commands/command_groups.h"

std::span<const CommandGroupMaker> CommandGroupTable() {
    static constexpr CommandGroupMaker kGroups[] = {
        &MakeFileLabelCommands, &MakeInsertCommands, &MakeGeneratedCommands, &MakeGradationNCommand,
        &MakeText3DCommand,     &MakeArrangeCommands, &MakeFilterHelpCommands,
    };
    return kGroups;
}
