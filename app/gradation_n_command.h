#pragma once
// The registered multi-colour gradations the Insert menu's command edits:
// one list for the program run (the command bar holds no presets yet),
// read at the first use from the user's "GradN.VGR", else the installed
// "GradDefault.VGR", at most 48; and the editor's modal run, which tests
// replace.
#include <functional>
#include <vector>

#include "dialogs/gradation_n_model.h"

class ToolGradationNDlg;

namespace gradation_n_command {

inline constexpr std::size_t kPresetLimit = 48;

std::vector<VQ::GradDefinition>& Presets();
// Forgets the list; the next use reads it again.
void ForgetPresets();

// Answers whether the editor ended with OK; none runs it modally.
using DialogRunner = std::function<bool(ToolGradationNDlg&)>;
void SetDialogRunner(DialogRunner runner);

// A preset's angle as presets keep it: a negative one has 360 added once.
std::int32_t PresetAngle(std::int32_t angle);

}  // namespace gradation_n_command
