#include "ui/gradation_editor_route.h"

#include <utility>

namespace gradation_editor {

namespace {

Editor& InstalledGradationEditor() {
    static Editor editor;
    return editor;
}

}  // namespace

Editor SetEditor(Editor editor) { return std::exchange(InstalledGradationEditor(), std::move(editor)); }

std::optional<std::int32_t> Edit(Request& request) {
    // A copy, so an editor that replaces itself while running stays alive.
    const Editor editor = InstalledGradationEditor();
    if (!editor || !request.presets || !request.current) return std::nullopt;
    return editor(request);
}

}  // namespace gradation_editor
