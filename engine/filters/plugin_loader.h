#pragma once
// The module services the plug-in host loads through: the platform installs
// them (platform/plugin_module.h), so the engine names no OS call. Without
// them no module loads.

#include <string>

namespace VQ {

struct PluginModuleLoader {
    // An absolute path inside the program's plug-in folder; null refused.
    void* (*open)(const char* absolutePath) = nullptr;
    void* (*symbol)(void* module, const char* name) = nullptr;
    void (*close)(void* module) = nullptr;
    // The program file's path, given to plug-ins; empty when unknown.
    std::string (*programPath)() = nullptr;
};

inline PluginModuleLoader& InstalledPluginModuleLoader() {
    static PluginModuleLoader loader;
    return loader;
}

// Returns the loader it replaces.
inline PluginModuleLoader SetPluginModuleLoader(const PluginModuleLoader& loader) {
    PluginModuleLoader old = InstalledPluginModuleLoader();
    InstalledPluginModuleLoader() = loader;
    return old;
}

}  // namespace VQ
