#pragma once
// The registered multi-colour gradations the Insert menu's command edits: the
// palette's presets, read from the user's "GradN.VGR", else the installed
// "GradDefault.VGR", at most 48, at the first use after each run of the
// editor; and the editor's modal run, which tests replace.
#include <functional>
#include <vector>

#include "dialogs/gradation_n_model.h"

class ToolGradationNDlg;

namespace gradation_n_command {

inline constexpr std::size_t kPresetLimit = 48;

// The palette state's presets, read again at the first use after ForgetPresets.
std::vector<VQ::GradDefinition> Presets();
// Forgets the list; the next use reads it again.
void ForgetPresets();

// Answers whether the editor ended with OK; none runs it modally.
using DialogRunner = std::function<bool(ToolGradationNDlg&)>;
void SetDialogRunner(DialogRunner runner);

}  // namespace gradation_n_command
