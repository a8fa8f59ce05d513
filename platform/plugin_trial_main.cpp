// The trial program: loads one plug-in file the way the program does at
// start and asks it for its entries, so that a file that crashes or hangs
// the loader or its own start code does so here rather than in the program.
//   marrowby3-plugin-trial filter|picture <real path>
// Exit codes: platform/plugin_trial.h. Nothing it prints is read.
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/filters/plugin_host.h"
#include "platform/plugin_module.h"
#include "platform/plugin_trial.h"
#include "platform/shared_object_check.h"

namespace {

int TryFilter(const std::string& path) {
    platform::SetPluginTrialsRequired(false);  // this is the trial
    platform::InstallPluginModuleLoader();
    platform::PluginRefusal why = platform::PluginRefusal::kNone;
    void* module = platform::OpenPluginModule(path.c_str(), &why);
    if (!module) {
        return why == platform::PluginRefusal::kDamaged || why == platform::PluginRefusal::kLoadFailed
                   ? platform::kTrialDamaged
                   : platform::kTrialRefused;
    }
    platform::ClosePluginModule(module);
    // What the program does to list the module's entries for its menus.
    const VQ::FilterPlugin probe(path.c_str(), 0, 0, true);
    if (!probe.HasModule()) return platform::kTrialRefused;
    for (int i = 0; i < probe.EntryCount(); ++i)
        for (int kind = 1; kind <= 3; ++kind) (void)probe.GetPluginEntryText(i, kind);
    return platform::kTrialLoads;
}

int TryPicture(const std::string& path) {
    platform::SharedObjectFault fault = platform::SharedObjectFault::kNone;
    void* module = platform::LoadSharedObject(path, &fault);
    if (!module) {
        return fault == platform::SharedObjectFault::kNone || platform::IsDamagedSharedObject(fault)
                   ? platform::kTrialDamaged
                   : platform::kTrialRefused;
    }
    int code = platform::kTrialLoads;
    for (const char* name : platform::kPicturePluginExports)
        if (!::dlsym(module, name)) code = platform::kTrialRefused;
    if (code == platform::kTrialLoads) {
        auto info = reinterpret_cast<int (*)(int, char*, int)>(::dlsym(module, "GetPluginInfo"));
        platform::PicturePluginTexts texts;
        if (!platform::ReadPicturePluginTexts(info, &texts)) code = platform::kTrialRefused;
    }
    platform::UnloadSharedObject(module);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    // A plug-in spinning in its start code ends here; a crash leaves no core.
    const rlimit cpu{platform::kTrialCpuSeconds, platform::kTrialCpuSeconds + 1};
    const rlimit core{0, 0};
    ::setrlimit(RLIMIT_CPU, &cpu);
    ::setrlimit(RLIMIT_CORE, &core);
    int code = platform::kTrialUsage;
    if (argc == 3 && argv[2][0] == '/') {
        const std::string kind = argv[1];
        if (kind == "filter") code = TryFilter(argv[2]);
        else if (kind == "picture") code = TryPicture(argv[2]);
    }
    std::fflush(nullptr);
    // No exit handlers: a plug-in's own destructors and the leak report of
    // a sanitizer build would speak for the trial, not for the plug-in.
    ::_exit(code);
}
