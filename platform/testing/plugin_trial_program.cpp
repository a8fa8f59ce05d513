// Test programs run from their own folders, not beside the trial program:
// they find it where the build put it. The program itself only ever looks
// beside its own executable.
#include "platform/plugin_trial.h"

namespace plugin_trial_program_for_tests {

const bool kSet = [] {
    platform::SetPluginTrialProgramForTesting(MARROWBY_PLUGIN_TRIAL_BUILD_PATH);
    return true;
}();

}  // namespace plugin_trial_program_for_tests
