// The program's build builds the plug-ins it loads, so that a program built
// on its own ("./scripts/run.sh") finds them in its "Plugin" folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace program_build_test {

// What the build tool would run to build the file, from its own graph.
std::string BuildCommandsFor(const std::filesystem::path& target) {
    const std::string command = std::string("\"") + MARROWBY_MAKE_PROGRAM + "\" -C \"" + MARROWBY_BUILD_DIR +
                                "\" -t commands \"" + target.string() + "\" 2>&1";
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

TEST(ProgramBuild, BuildingTheProgramBuildsItsPlugins) {
    if (std::string(MARROWBY_GENERATOR).find("Ninja") == std::string::npos)
        GTEST_SKIP() << "the build graph is read through Ninja";
    const std::filesystem::path program =
        std::filesystem::path(MARROWBY_PROGRAM_BUILD_DIR).lexically_relative(MARROWBY_BUILD_DIR) / "marrowby3";
    const std::string commands = BuildCommandsFor(program);
    ASSERT_NE(commands.find("marrowby3"), std::string::npos) << commands.substr(0, 400);
    for (const char* plugin : {"Plugin/vq_tone.vpf", "Plugin/vq_services.vpf"})
        EXPECT_NE(commands.find(plugin), std::string::npos) << plugin;
}

}  // namespace program_build_test
