#pragma once
// The palette's "new gradation" asks here for the multi-colour gradation
// editor in its 48-slot palette mode; the application installs the editor at
// start-up (tests install a stand-in), so the palettes never reach the
// dialogs themselves.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "generators/grad_definition.h"

class QWidget;

namespace gradation_editor {

struct Request {
    QWidget* parent = nullptr;
    // The presets' definitions, edited in place on OK.
    std::vector<VQ::GradDefinition>* presets = nullptr;
    // The gradation being edited: the editor's current entry, written back on OK.
    VQ::GradDefinition* current = nullptr;
    // The preset selected at the start, -1 for the current entry.
    std::int32_t selected = -1;
};

// On OK the selected preset index (-1: the current, unregistered entry);
// nothing on cancel.
using Editor = std::function<std::optional<std::int32_t>(Request& request)>;

// Answers the editor it replaces; an empty one ends the service.
Editor SetEditor(Editor editor);
// Nothing when no editor is installed or the user cancels.
std::optional<std::int32_t> Edit(Request& request);

}  // namespace gradation_editor
